#pragma once
// The two families the interface is set in, carried in the program's own resources: Geist for text,
// Geist Mono for captions, tags, figures and the tray readings. When the faces cannot be loaded every
// font falls back to the system's sans or monospaced font at the same size and weight.
#include <QFont>
#include <QString>
#include <string_view>

namespace vt::ui {

// The nine weights a view can ask for, lightest first.
enum class Weight { ultraLight, thin, light, regular, medium, semibold, bold, heavy, black };

namespace Typeface {
// Adds the Geist faces found in `dir` (the embedded resources by default) for this process only and
// then decides `available()`. Files that are missing or unreadable are passed over silently.
void registerFonts(const QString& dir = QStringLiteral(":/fonts"));
// True once registration has made "Geist" Regular usable. Decided by registerFonts, never before it,
// so reading it early cannot pin it to false for the rest of the run.
bool available();
}  // namespace Typeface

// One face of the families, as the tables below pick it.
struct Face {
    std::string_view name;    // "Geist-Medium"
    std::string_view family;  // "Geist"
    std::string_view style;   // "Medium"
    QFont::Weight weight;     // the face's own weight, so Qt matches it exactly
    bool operator==(const Face&) const = default;
};

namespace Font {
enum class Table { ui, mono, menuMono };
// The face a weight maps to in each table (not Qt's nearest-weight match, which differs: it would
// pick SemiBold for mono black).
Face face(Table table, Weight w);
// The system weight for the fallback fonts.
QFont::Weight qtWeight(Weight w);

// Text in Geist at exactly `size` points (one point is one device-independent pixel).
QFont ui(double size, Weight w = Weight::regular);
// Captions, tags and figures in Geist Mono.
QFont mono(double size, Weight w = Weight::regular);
// Titles and big figures: Geist Medium.
QFont display(double size);
// The tray readings. Tries the face itself on every call instead of trusting `available()`.
QFont menuMono(double size, Weight w = Weight::medium);
}  // namespace Font

}  // namespace vt::ui
