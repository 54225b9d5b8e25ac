#pragma once
// Names that other programs' files give (a model's display name, a session's name) are shown on one
// line: in Claude Code's status row and on the agents' cards. A control character in one (a line feed, a
// tab, an escape sequence's ESC) would break that line or drive the terminal, so each becomes a space.
#include <string>
#include <string_view>

namespace vt {

// `text` with every control character (U+0000-U+001F, U+007F, U+0080-U+009F) replaced by one space.
std::string withoutControls(std::string_view text);

}  // namespace vt
