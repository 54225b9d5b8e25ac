#include "agents/ModelName.h"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "base/Files.h"

namespace vt {
namespace {

bool isWholeNumber(std::string_view s) {
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) s.remove_prefix(1);
    if (s.empty() || s.size() > 18) return false;  // 18 digits always fit in 64 bits
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

std::string modelName(const std::string& id) {
    std::string rest;
    rest.reserve(id.size());
    for (size_t at = 0; at < id.size();) {
        if (id.compare(at, 7, "claude-") == 0) {
            at += 7;
        } else {
            rest += id[at++];
        }
    }
    std::vector<std::string_view> parts;
    for (std::string_view p : split(rest, '-'))
        if (!p.empty()) parts.push_back(p);
    if (!parts.empty() && parts.back().size() == 8 && isWholeNumber(parts.back())) parts.pop_back();  // a date
    if (parts.empty()) return id;

    // The family is the first word; older ids put the version first ("3-5-haiku"), so a leading number
    // does not make a family when a word follows.
    size_t family = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (!isWholeNumber(parts[i])) {
            family = i;
            break;
        }
    }
    std::string name(parts[family]);
    name[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(name[0])));
    std::string version;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i == family || !isWholeNumber(parts[i])) continue;
        if (!version.empty()) version += '.';
        version += parts[i];
    }
    return version.empty() ? name : name + " " + version;
}

}  // namespace vt
