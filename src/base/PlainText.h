#pragma once
// Names that other programs' files give (a model's display name, a session's name) are shown on one
// line: in Claude Code's status row and on the agents' cards. A control character in one (a line feed, a
// tab) would break that line, so each becomes a space; an escape sequence would drive the terminal, and
// its parameters read as litter once its ESC is gone ("[2J", "]0;title"), so it is dropped whole.
// Names the window draws are also kept from reordering themselves or the text around them.
#include <string>
#include <string_view>

namespace vt {

// `text` without its escape sequences (CSI with its parameters, OSC and the other control strings up to
// their terminator, ESC with its final byte) and with every other control character (U+0000-U+001F,
// U+007F, U+0080-U+009F) replaced by one space.
std::string withoutControls(std::string_view text);

// A name from outside (an app's, a process's, a device's) as the window draws it: without controls, the
// line and paragraph separators (U+2028, U+2029) as spaces too, and without the invisible marks that
// reorder text: the bidi embeddings and overrides (U+202A-U+202E), isolates (U+2066-U+2069) and the
// direction marks (U+200E, U+200F, U+061C), and without the characters that take no room: the zero width
// space (U+200B), the word joiner and its kin (U+2060-U+206F), the zero width no-break space (U+FEFF), the
// soft hyphen (U+00AD), the Mongolian vowel separator (U+180E), and the zero width joiner and non-joiner
// (U+200C, U+200D) where they join nothing (beside ASCII or at an end). So "safe\u202Egpj.exe" reads
// "safegpj.exe", as its bytes run, and not "safeexe.jpg", and "s6\u200Bcase" reads as "s6case" does.
std::string shownName(std::string_view text);
// Whether shownName would give `text` back unchanged; cheap for the usual name.
bool shownAsIs(std::string_view text);

}  // namespace vt
