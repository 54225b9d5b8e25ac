#pragma once
// The desktop entry format: the .desktop files that give an installed application its name, its program
// and its icon. Only the text is read here; where the files live is the caller's business.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vt::DesktopEntry {

// Calls `onKey` with each key and raw (still escaped) value of the [Desktop Entry] group, in file order,
// both trimmed. Only that group describes the entry: reading stops at the group after it. Comments and
// lines without "=" are passed over.
void forEachKey(std::string_view text, const std::function<void(std::string_view key, std::string_view value)>& onKey);
// Undoes the value escapes \s \n \t \r; any other escaped character ("\\", "\;") stands for itself.
std::string unescape(std::string_view value);
// The unescaped value of `key` in the [Desktop Entry] group (the last one when it repeats).
std::optional<std::string> value(std::string_view text, std::string_view key);

}  // namespace vt::DesktopEntry
