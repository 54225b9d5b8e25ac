#include "agents/HeldFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Files.h"
#include "sampler/linux/ProcFds.h"

namespace vt {

std::optional<std::vector<HeldFile>> heldFiles(int32_t pid, std::string_view folder, std::string_view suffix) {
    std::vector<HeldFile> out;
    if (pid <= 0 || folder.empty()) return std::nullopt;
    const int proc = ::open("/proc", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (proc < 0) return std::nullopt;
    const std::string fds = std::to_string(pid) + "/fd/";
    const bool listed = forEachFdLink(proc, pid, [&](int fd, std::string_view link) {
        if (link.size() <= folder.size() || !startsWith(link, folder) || link[folder.size()] != '/' ||
            !link.ends_with(suffix))
            return;
        HeldFile held;
        // Through the descriptor itself: the file it holds, whatever has become of its path since.
        struct stat st{};
        if (::fstatat(proc, (fds + std::to_string(fd)).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode)) {
            held.device = st.st_dev;
            held.inode = st.st_ino;
        }
        out.push_back(std::move(held));
    });
    ::close(proc);
    if (!listed) return std::nullopt;
    return out;
}

}  // namespace vt
