/*
 * Checks how a value is looked up by key in the text of a desktop entry, given here as strings
 * rather than files.
 */
#include <gtest/gtest.h>

#include "base/DesktopEntry.h"

namespace vt {
namespace {

TEST(DesktopEntry, ValuesOfTheMainGroup) {
    // The doubled backslashes leave two-character escapes such as \s and \; in the entry, which
    // the lookup must decode. The line without an equals sign must not keep it from reaching the
    // second Icon.
    const std::string text =
        "# a comment\n"
        "[Desktop Entry]\n"
        "Name = Files \n"
        "Icon=org.example.Files\n"
        "Comment=Tab\\tand\\sspace\\\\ back\\;slash\n"
        "broken line\n"
        "Icon=org.example.Files2\n"
        "[Desktop Action new]\n"
        "Icon=not-this-one\n"
        "Exec=also-not\n";
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"Name", "Files"},
        {"Icon", "org.example.Files2"},  // the last one of the group
        {"Comment", "Tab\tand space\\ back;slash"},
        {"Exec", std::nullopt},          // only in another group
        {"Type", std::nullopt},
    };
    for (const auto& [key, value] : cases) EXPECT_EQ(DesktopEntry::value(text, key), value) << key;
    // Keys before the group do not count.
    EXPECT_EQ(DesktopEntry::value("Icon=x\n[Desktop Entry]\nName=y\n", "Icon"), std::nullopt);
    EXPECT_EQ(DesktopEntry::value("", "Icon"), std::nullopt);
}

}  // namespace
}  // namespace vt
