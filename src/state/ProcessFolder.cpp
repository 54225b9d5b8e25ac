#include "state/ProcessFolder.h"

#include <filesystem>
#include <string_view>
#include <vector>

#include "base/Files.h"
#include "sampler/ScriptLabel.h"
#include "sampler/linux/DesktopIndex.h"
#include "sampler/linux/ProcStat.h"
#include "sampler/linux/ProcessSampler.h"

namespace vt {

std::optional<std::string> processFolder(const ProcessSample& p, const SysRoot& root) {
    if (p.pid <= 0 || p.startTicks == 0) return std::nullopt;
    const std::string dir = root.procPath(std::to_string(p.pid));
    char buf[1024];
    const ssize_t n = readInto((dir + "/stat").c_str(), buf, sizeof buf);
    const auto stat = n > 0 ? parseProcStat(std::string_view(buf, static_cast<size_t>(n))) : std::nullopt;
    if (!stat || stat->startTicks != p.startTicks) return std::nullopt;
    std::optional<std::string> folder = ProcessSampler::workingFolder(p.pid, root);
    // Two runs of one script label are as often one script run from two folders as two scripts of
    // one name run from one: the script's own folder tells both apart.
    const std::string_view exe = p.path.empty() ? std::string_view(p.name) : std::string_view(p.path);
    if (ScriptLabel::isInterpreter(lowered(std::filesystem::path(exe).filename().string()))) {
        const std::vector<std::string> args = ProcessSampler::arguments(p.pid, root);
        // An interpreter always has its own name among its arguments; none means it was read inside its
        // exec, before they are set, and the folder it works in may not be its script's.
        if (args.empty()) return std::nullopt;
        const std::string script = DesktopIndex::target(exe, args, true, folder.value_or(""));
        if (startsWith(script, "/")) {
            std::string parent = std::filesystem::path(script).parent_path().string();
            if (parent != "/") return parent;
        }
    }
    return folder;
}

}  // namespace vt
