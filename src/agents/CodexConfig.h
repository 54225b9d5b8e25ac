#pragma once
// The model Codex's settings (config.toml in its home) choose for an interface that names none: the
// `model` of the profile it names (`-p`), else of the default `profile`, else the top-level `model`.
// Read again only when the file changes.
#include <ctime>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "records/AgentSession.h"

namespace vt {

class CodexConfig {
public:
    // `root`: Codex's folder.
    explicit CodexConfig(std::string root);

    // The model an interface started with `launch` uses, as far as its command line and the settings say.
    std::optional<std::string> model(const CodexLaunch& launch);

    // The settings' models from the text of a config.toml: the top-level one under "", each profile's
    // under its name, and the default profile's name under "\x01profile" (for tests).
    static std::map<std::string, std::string> models(std::string_view toml);

private:
    std::string path_;
    std::optional<std::pair<timespec, off_t>> read_;  // the file's change time and size when read
    std::map<std::string, std::string> models_;
};

}  // namespace vt
