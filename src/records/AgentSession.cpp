#include "records/AgentSession.h"

#include "base/SupportFolder.h"

namespace vt {

std::string shortFolder(const std::string& folder, const std::string& home) {
    std::string h = home;
    while (h.size() > 1 && h.back() == '/') h.pop_back();
    if (h.empty() || h == "/") return folder;
    if (folder.compare(0, h.size(), h) != 0) return folder;
    if (folder.size() == h.size()) return "~";
    if (folder[h.size()] != '/') return folder;
    return "~" + folder.substr(h.size());
}

std::string AgentSession::shortFolder() const {
    if (!folder) return "";
    return vt::shortFolder(*folder, homeFolder());
}

}  // namespace vt
