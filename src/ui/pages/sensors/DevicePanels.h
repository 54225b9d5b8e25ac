#pragma once
// The two panels that end the sensors page: connected Bluetooth devices with their battery levels, and
// the processes playing sound or using the microphone with the current output device under them. Rows
// are kept by identity (a device's name, a process's pid), so a process that keeps playing keeps its
// bars moving across samples.
#include <QString>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "records/Stats.h"
#include "ui/kit/core/ListSync.h"

namespace vt::ui {

class AppIcon;
class Meter;
class SoundBars;
class Stack;
class Text;

class BluetoothRow final : public QWidget {
public:
    explicit BluetoothRow(QWidget* parent = nullptr);
    void setDevice(const BluetoothDevice& device);
    static QColor color(int percent);  // coral below 20 %
    static constexpr int meterWidth = 60, levelWidth = 40;
    const Text* name() const { return name_; }
    const Meter* meter() const { return meter_; }
    const Text* level() const { return level_; }

private:
    Text* name_;
    Meter* meter_;
    Text* level_;
};

// SensorsPage.bluetoothPanel(_:) in its panel.
class BluetoothPanel final : public QWidget {
public:
    explicit BluetoothPanel(QWidget* parent = nullptr);
    ~BluetoothPanel() override;
    void setDevices(const std::vector<BluetoothDevice>& devices);
    const Text* emptyText() const { return empty_; }
    const std::vector<BluetoothRow*>& rows() const { return rows_; }
    // Two devices of one name are told apart by their place among the devices of that name.
    static std::vector<std::string> keys(const std::vector<BluetoothDevice>& devices);

private:
    QWidget* emptyRow_;
    Text* empty_;
    Stack* list_;
    std::unique_ptr<ListSync<std::string, BluetoothRow>> sync_;
    std::vector<BluetoothRow*> rows_;
};

class SoundRow final : public QWidget {
public:
    explicit SoundRow(QWidget* parent = nullptr);
    void setUse(const AudioUse& use);
    static QString status(const AudioUse& use);
    const SoundBars* bars() const { return bars_; }
    const Text* name() const { return name_; }
    const Text* statusText() const { return status_; }

private:
    SoundBars* bars_;
    AppIcon* icon_;
    Text* name_;
    Text* status_;
};

// SensorsPage.soundPanel(_:) in its panel, with the output device the page hands it.
class SoundPanel final : public QWidget {
public:
    explicit SoundPanel(QWidget* parent = nullptr);
    ~SoundPanel() override;
    void setUses(const std::vector<AudioUse>& uses);
    void setOutputDevice(const std::optional<QString>& name);
    const Text* emptyText() const { return empty_; }
    const Text* outputText() const { return output_; }
    const std::vector<SoundRow*>& rows() const { return rows_; }

private:
    QWidget* emptyRow_;
    Text* empty_;
    Stack* list_;
    QWidget* outputRow_;
    Text* output_;
    std::unique_ptr<ListSync<int32_t, SoundRow>> sync_;
    std::vector<SoundRow*> rows_;
};

}  // namespace vt::ui
