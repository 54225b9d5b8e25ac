#pragma once
// The settings file of the desktop build: QSettings in INI form at $XDG_CONFIG_HOME/Vantory/Vantory.conf
// (by default ~/.config/Vantory/Vantory.conf), private to the user (folder 0700, file 0600). Every
// value is one text; each write is synced to the file at once. Main thread only. A settings file that is
// no regular file (a FIFO would hold the launch for ever once Qt opened it) is left alone: the settings
// then live in memory for this run.
#include <memory>
#include <string>

#include "state/MemorySettingsStore.h"
#include "state/SettingsStore.h"

class QSettings;

namespace vt {

class IniSettingsStore final : public SettingsStore {
public:
    explicit IniSettingsStore(std::string path = defaultPath());
    ~IniSettingsStore() override;
    IniSettingsStore(const IniSettingsStore&) = delete;
    IniSettingsStore& operator=(const IniSettingsStore&) = delete;

    static std::string defaultPath();
    const std::string& path() const { return path_; }
    bool usesFile() const { return settings_ != nullptr; }

    std::optional<std::string> value(std::string_view key) const override;
    void setValue(std::string_view key, std::string_view text) override;

private:
    void keepPrivate() const;

    std::string path_;
    std::unique_ptr<QSettings> settings_;  // absent when the file is left alone
    MemorySettingsStore memory_;           // the settings then
};

}  // namespace vt
