#pragma once
// The whole content of the main window, built over the application state. The window asks for it once,
// at launch; it inherits the window's theme, which the shell keeps in step with the appearance.
class QWidget;

namespace vt {
class Model;
}

namespace vt::ui {

QWidget* makeRootView(Model& model, QWidget* parent = nullptr);

}  // namespace vt::ui
