#pragma once
// Which widget stands for which page of the window. The root view asks for a new one on every page
// change, so a page left behind takes its view state (a search text, a chosen span) with it. Each page
// is one line here.
class QWidget;

namespace vt {
class Model;
struct Page;
}  // namespace vt

namespace vt::ui {

QWidget* makePage(Model& model, const Page& page, QWidget* parent = nullptr);

}  // namespace vt::ui
