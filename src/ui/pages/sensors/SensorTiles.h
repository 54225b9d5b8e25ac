#pragma once
// The pieces of the sensors page's first row and its battery tile: a temperature row (label, bar on a
// 0–105 °C scale, figure), a fan's pastel tile, and the battery's pastel tile with its state line and its
// health, cycles and temperature. Colours are decided on °C whatever unit the figures are shown in.
#include <QColor>
#include <QString>
#include <QWidget>
#include <optional>

#include "records/Stats.h"

namespace vt::ui {

class Lab;
class Meter;
class Text;
class TileFigure;

// SensorsPage.tempRow(_:_:).
class TempRow final : public QWidget {
public:
    explicit TempRow(const QString& label, QWidget* parent = nullptr);
    void setCelsius(std::optional<double> celsius);
    static double fraction(std::optional<double> celsius);  // of 105 °C
    static QColor color(std::optional<double> celsius);     // coral from 90 °C
    static QString value(std::optional<double> celsius);    // Fmt.temperature, or "–"
    static constexpr int labelWidth = 150, valueWidth = 52;
    const Text* label() const { return label_; }
    const Meter* meter() const { return meter_; }
    const Text* valueText() const { return value_; }

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    Text* label_;
    Meter* meter_;
    Text* value_;
    QWidget* rule_;
};

// A fan's pink tile: "Fan 1" (or left and right for a pair), its speed and where it lies between the
// fan's slowest and fastest.
class FanTile final : public QWidget {
public:
    explicit FanTile(QWidget* parent = nullptr);
    void setFan(const Fan& fan, size_t index, size_t count);
    static QString caption(size_t index, size_t count);
    const Lab* captionLab() const { return caption_; }
    const Text* speed() const { return speed_; }
    const Meter* meter() const { return meter_; }

private:
    Lab* caption_;
    Text* speed_;
    Meter* meter_;
};

// SensorsPage.batteryTile(_:) in its aqua tile, 250 points wide.
class BatteryTile final : public QWidget {
public:
    explicit BatteryTile(QWidget* parent = nullptr);
    void setBattery(const BatteryStat& battery);
    static QString state(const BatteryStat& battery);
    struct Values {
        QString health, cycles, temperature;
        bool operator==(const Values&) const = default;
    };
    static Values values(const BatteryStat& battery);
    static constexpr int tileWidth = 250;
    const Text* percent() const { return percent_; }
    const Text* stateText() const { return state_; }
    Values shown() const;

private:
    Text* percent_;
    Text* state_;
    Text* health_;
    Text* cycles_;
    Text* temperature_;
};

}  // namespace vt::ui
