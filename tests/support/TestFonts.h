#pragma once
// The fonts a UI test sees, whatever else the machine has installed. Text that a face of its own cannot
// draw (a Chinese name, an emoji, a symbol) is drawn from whatever fonts the system holds, and their
// metrics move lines, widths and pixels: a run sees one named set so that its outcome cannot depend on
// the machine, and CI runs the drawing tests under each set.
//
//  - bare: DejaVu's core faces, which the package depends on: a minimal install, where many
//    scripts have no font at all;
//  - desktop (VT_TEST_FONTS=desktop): the fonts a Debian desktop commonly has (Noto with its CJK and
//    colour emoji, Droid's fallback, DejaVu, Liberation and the URW faces that printing pulls in), as
//    far as they are installed; scripts/deps installs them.
//
// The machine's own rules (hinting, aliases, fallback order) stay in force; only the fonts outside the
// set are left out.
#include <string>

namespace vt::test {

enum class FontSet { bare, desktop };

// VT_TEST_FONTS: "desktop" chooses the desktop set; absent or empty, the bare one. Anything else is a
// mistake of the caller's and ends the run.
FontSet fontSetFromEnvironment();

// Writes a fontconfig file into `folder` that shows only `set`, and points FONTCONFIG_FILE at it (for
// this process and the ones it starts). Call before anything reads a font.
void pinFonts(FontSet set, const std::string& folder);

}  // namespace vt::test
