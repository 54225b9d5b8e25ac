#pragma once
// The card at the foot of the sidebar that says the history is being kept and for how long. Its dot
// lights once the first sample is in; a click on it opens the settings, where the period is chosen.
// When the history cannot record, it says so and why, and its dot stays dim.
#include <cstdint>

#include "ui/kit/Buttons.h"

namespace vt {
class Model;
}

namespace vt::ui {

class Lab;
class Text;

class RecordingCard final : public PlainButton {
public:
    explicit RecordingCard(Model& model, QWidget* parent = nullptr);

    // 30 → "30 days", 90 → "90 days", 180 → "6 months", anything else "a year".
    static QString period(int64_t retentionDays);
    static QString sentence(int64_t retentionDays);
    static constexpr int padding = 10;
    static constexpr double dotSize = 6;
    static double dotOpacity(bool hasData) { return hasData ? 1.0 : 0.3; }

    const Text* sentenceText() const { return sentence_; }
    const Lab* caption() const { return caption_; }
    double dotOpacity() const;

    void sync();

protected:
    bool event(QEvent* e) override;
    void paintEvent(QPaintEvent*) override;

private:
    Model& model;
    Lab* caption_ = nullptr;
    QWidget* dot_;
    Text* sentence_;
};

}  // namespace vt::ui
