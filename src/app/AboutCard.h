#pragma once
// "About Vantory": a small window in the window's palette with the program's mark, its name and its
// version with the build ("Version 1.0 (1)"), wide enough for the desktop to show its whole title in the
// title bar. It is not modal; Escape or the window's close button puts it away.
#include <QDialog>

namespace vt {

class AboutCard final : public QDialog {
public:
    explicit AboutCard(QWidget* parent = nullptr);

    // Room for "About Vantory" in a title bar beside the desktop's buttons, at the usual title fonts.
    static constexpr int cardWidth = 320;
    // The line under the name, as shown.
    static QString versionLine();

protected:
    void paintEvent(QPaintEvent*) override;
};

}  // namespace vt
