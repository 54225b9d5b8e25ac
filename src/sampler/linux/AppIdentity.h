#pragma once
// Which desktop app a process belongs to, the part an app bundle plays elsewhere: a sandboxed process by
// its sandbox, an interpreter's by what it runs, any other by its program or the app folder that holds it,
// and the first process of a desktop launch by the scope its launcher put it in.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/SysRoot.h"
#include "sampler/linux/DesktopIndex.h"
#include "sampler/linux/ProcessSampler.h"

namespace vt {

class AppIdentity {
public:
    // What is known of one process.
    struct Facts {
        std::string exe;                          // resolved program path ("" when unreadable)
        std::optional<std::string> cgroup;        // its cgroup path
        std::optional<std::string> parentCgroup;  // its parent's (absent when the parent is unknown)
        std::optional<std::string> flatpakApp;    // the app ID of the flatpak sandbox it runs in
        // Its argument vector and working folder; needed only where the desktop index says so
        // (DesktopIndex::needsArguments, needsFolder), and else left empty.
        std::vector<std::string> args;
        std::optional<std::string> folder;
    };

    explicit AppIdentity(DesktopIndex& index) : index_(index) {}

    // The path of the process's desktop entry, or absent.
    std::optional<std::string> resolve(const Facts& facts) const;
    // The path-only form: the desktop entry whose program is `path` or whose app folder holds it.
    std::optional<std::string> outermostApp(std::string_view path) const;

    // The facts besides the program path, from /proc/<pid>/cgroup, /proc/<ppid>/cgroup, the sandbox's
    // /.flatpak-info (readable for the user's own processes), /proc/<pid>/cmdline and /proc/<pid>/cwd.
    static Facts read(const SysRoot& root, int32_t pid, int32_t ppid, std::string exe);
    // The facts of a process the process sampler knows, with its parent's when known.
    static Facts facts(const ProcessIdentity& process, const ProcessIdentity* parent, const SysRoot& root);

    // What the process sampler asks for each new process; rescans the desktop entries when they changed.
    // The sampler reads (and keeps) a process's arguments for it only when they may name its app, and its
    // working folder only when what it runs is a relative path.
    ProcessSampler::AppResolver resolver(ProcessSampler& sampler, SysRoot root = SysRoot::real());

    // The app of a flatpak sandbox from its .flatpak-info text ("[Application]" name=).
    static std::optional<std::string> flatpakInfoApp(std::string_view text);
    // "app-flatpak-<AppID>-<n>.scope" → AppID.
    static std::optional<std::string> flatpakScopeApp(std::string_view leaf);
    // "snap.<snap>.<app>-<uuid>.scope", "snap.<snap>.<app>.service" → (snap, app).
    static std::optional<std::pair<std::string, std::string>> snapUnitApp(std::string_view leaf);
    // The IDs an "app-[<launcher>-]<AppID>-<random>.scope" or "app-[<launcher>-]<AppID>[@<random>].service"
    // may name, the whole first, then without the launcher.
    static std::vector<std::string> scopeIds(std::string_view leaf);

private:
    const DesktopIndex::Entry* sandbox(const Facts& facts) const;

    static std::optional<std::string> readFlatpakApp(const SysRoot& root, int32_t pid);

    DesktopIndex& index_;
};

}  // namespace vt
