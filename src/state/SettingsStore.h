#pragma once
// Where the settings live, as text under a key. The INI file the desktop build uses loses types on the
// way back (a number returns as text, a one-element list as a plain string, an empty list as nothing),
// so every value is written as text of our own making and decoded by the plain functions of Settings.h.
#include <optional>
#include <string>
#include <string_view>

namespace vt {

class SettingsStore {
public:
    virtual ~SettingsStore() = default;
    // Absent when the key holds nothing (or nothing that reads back as one text).
    virtual std::optional<std::string> value(std::string_view key) const = 0;
    // Written through at once: a crash right after loses nothing.
    virtual void setValue(std::string_view key, std::string_view text) = 0;
};

}  // namespace vt
