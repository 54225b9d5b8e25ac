#pragma once
// The sensors and sound page: five temperatures, each fan, the battery, the batteries of connected
// Bluetooth devices and the processes using sound, all from the newest published sample, with the
// °C/°F switch in its header. The name of the sound output device is taken each time the page comes on
// screen: what the sound reader last learnt at once, then the sound server's own answer, asked off the
// main thread (nothing here waits on the server).
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "records/Stats.h"
#include "ui/pages/common/SyncLater.h"

namespace vt {
class Model;
class SerialQueue;
}

namespace vt::ui {

class BatteryTile;
class BluetoothPanel;
class EmptyNote;
class FanTile;
class PageHeader;
class Segmented;
class SoundPanel;
class Stack;
class TempRow;

class SensorsPage final : public QWidget {
public:
    explicit SensorsPage(Model& model, QWidget* parent = nullptr);
    ~SensorsPage() override;

    static QString eyebrow(const std::vector<Fan>& fans);    // "Sensors", "Fans resting", "Fans 1,240 rpm · …"
    static QString subtitle(const SensorStat& sensors);      // the hottest sensor, or that there is none
    static constexpr int fansWidth = 300;

    // As if the page had just come on screen with this output device.
    void setOutputDevice(std::optional<QString> name);
    // Whether the sound server's answer about the output device, asked as the page came on screen, is
    // still to come (it then replaces what the page shows).
    bool askingOutputDevice() const { return asking_; }

    const PageHeader* header() const { return header_; }
    Segmented* unitPicker() const { return unit_; }
    // The five rows, those of temperatures the computer does not share hidden.
    const std::array<TempRow*, 5>& tempRows() const { return temps_; }
    const QWidget* noTemperatures() const { return noTemps_; }
    const EmptyNote* noFans() const { return noFans_; }
    std::vector<const FanTile*> fanTiles() const;
    const BatteryTile* batteryTile() const { return battery_; }
    const BluetoothPanel* bluetooth() const { return bluetooth_; }
    const SoundPanel* sound() const { return sound_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void sync();
    // Asks the sound server for the output device and shows its answer, unless the page has gone off
    // screen by then.
    void askOutputDevice();

    Model& model;
    SyncLater later_{this, [this] { sync(); }};
    PageHeader* header_;
    Segmented* unit_;
    std::array<TempRow*, 5> temps_{};
    QWidget* noTemps_;  // in place of the rows where the computer shares no temperature
    Stack* fans_;
    EmptyNote* noFans_;
    std::vector<FanTile*> fanTiles_;
    size_t fansShown_ = 0;
    BatteryTile* battery_;
    BluetoothPanel* bluetooth_;
    SoundPanel* sound_;
    std::unique_ptr<SerialQueue> deviceQueue_;  // made at the first ask
    bool asking_ = false;
};

}  // namespace vt::ui
