#include "sampler/linux/Cgroup.h"

#include "base/Files.h"

namespace vt::cgroup {

namespace {

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::optional<std::string> parse(std::string_view text) {
    std::optional<std::string_view> unified, named;
    while (!text.empty()) {
        size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text = nl == std::string_view::npos ? std::string_view{} : text.substr(nl + 1);
        // hierarchy-ID:controller-list:path; the path itself may hold colons.
        size_t a = line.find(':');
        if (a == std::string_view::npos) continue;
        size_t b = line.find(':', a + 1);
        if (b == std::string_view::npos) continue;
        std::string_view id = line.substr(0, a), controllers = line.substr(a + 1, b - a - 1);
        std::string_view path = line.substr(b + 1);
        if (id == "0" && controllers.empty()) unified = path;
        else if (controllers == "name=systemd") named = path;
    }
    auto usable = [](std::optional<std::string_view> p) { return p && !p->empty() && *p != "/"; };
    if (usable(unified)) return std::string(*unified);
    if (usable(named)) return std::string(*named);
    return std::nullopt;
}

std::optional<std::string> read(const SysRoot& root, int32_t pid) {
    char buf[4096];
    std::string path = root.procPath(std::to_string(pid) + "/cgroup");
    ssize_t n = readInto(path.c_str(), buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    return parse(std::string_view(buf, static_cast<size_t>(n)));
}

std::string_view leaf(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string unescape(std::string_view name) {
    std::string out;
    out.reserve(name.size());
    for (size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '\\' && i + 3 < name.size() && name[i + 1] == 'x') {
            int hi = hexDigit(name[i + 2]), lo = hexDigit(name[i + 3]);
            if (hi >= 0 && lo >= 0) {
                out.push_back(static_cast<char>(hi * 16 + lo));
                i += 3;
                continue;
            }
        }
        out.push_back(name[i]);
    }
    return out;
}

}  // namespace vt::cgroup
