#pragma once
// Settings held in memory only: for tests, for tools that must not touch the user's file, and for a run
// whose settings file is left alone.
#include <map>
#include <string>

#include "state/SettingsStore.h"

namespace vt {

class MemorySettingsStore final : public SettingsStore {
public:
    std::optional<std::string> value(std::string_view key) const override {
        auto it = values.find(std::string(key));
        if (it == values.end()) return std::nullopt;
        return it->second;
    }
    void setValue(std::string_view key, std::string_view text) override { values[std::string(key)] = text; }

    std::map<std::string, std::string> values;
};

}  // namespace vt
