#include "sampler/ScriptLabel.h"

#include <algorithm>

#include "base/Files.h"
#include "base/PlainText.h"
#include "sampler/ProgramKinds.h"

namespace vt::ScriptLabel {

namespace {

std::string_view lastComponent(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// The name without its last extension, as a file name's stem: a leading dot does not start an extension.
std::string_view stem(std::string_view base) {
    size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return base;
    return base.substr(0, dot);
}

std::string fromNodeModules(std::string_view a) {
    constexpr std::string_view marker = "/node_modules/";
    size_t at = a.rfind(marker);
    if (at == std::string_view::npos) return {};
    std::vector<std::string_view> parts;
    for (std::string_view part : split(a.substr(at + marker.size()), '/'))
        if (!part.empty()) parts.push_back(part);
    if (parts.empty()) return {};
    if (parts[0] == ".bin" && parts.size() > 1) return std::string(parts[1]);
    if (parts[0].front() == '@') return std::string(parts[0].substr(1));
    return std::string(parts[0]);
}

}  // namespace

const std::unordered_set<std::string_view>& interpreters() {
    static const std::unordered_set<std::string_view> names{"node", "bun",  "deno", "python", "python3",
                                                            "ruby", "php",  "java", "perl",   "uvicorn"};
    return names;
}

bool isInterpreter(std::string_view low) {
    if (startsWith(low, "python")) return true;
    if (interpreters().count(low)) return true;
    // Distributions install versioned names (ruby3.1, php8.2) next to or instead of the plain ones.
    size_t end = low.size();
    while (end > 0 && ((low[end - 1] >= '0' && low[end - 1] <= '9') || low[end - 1] == '.')) --end;
    if (end == low.size() || end == 0) return false;
    if (low[end] < '0' || low[end] > '9') return false;  // the version starts with a digit
    return interpreters().count(low.substr(0, end)) > 0;
}

bool runsCode(std::string_view program, std::string_view option) {
    std::string_view letters;  // the options that take code, by the interpreter's family
    if (startsWith(program, "python")) letters = "c";
    else if (startsWith(program, "node") || startsWith(program, "bun")) letters = "ep";
    else if (startsWith(program, "ruby")) letters = "e";
    else if (startsWith(program, "perl")) letters = "eE";
    else if (startsWith(program, "php")) letters = "r";
    else if (ProgramKinds::isShell(program)) letters = "c";
    if (letters.empty()) return false;
    if (letters == "ep" && (option == "--eval" || option == "--print")) return true;
    if (option.size() < 2 || option[0] != '-' || option[1] == '-') return false;
    for (char c : option.substr(1))
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))) return false;
    return letters.find(option.back()) != std::string_view::npos;
}

namespace {

// The label as the command line gives it: a script's text or a process's own title may hold anything.
std::string label(std::string_view path, const std::vector<std::string>& args) {
    std::string_view exe = lastComponent(path);
    if (!args.empty()) {
        const std::string& first = args[0];
        if (!first.empty() && first.find('/') == std::string::npos && first != exe && !isInterpreter(lower(first)))
            return first;  // a process that set its own title keeps it
    }
    std::string low = lower(exe);
    if (!isInterpreter(low)) return std::string(exe);
    std::string runtime = startsWith(low, "python") ? "python3" : low;

    for (size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "-m" && i + 1 < args.size()) {
            if (args[i + 1] == "http.server") return "python3 http.server";
            return args[i + 1];
        }
        // A one-liner's code says little as a name and changes with every edit: the command that runs it
        // reads best.
        if (runsCode(low, a)) return runtime + " " + a;
        if (startsWith(a, "-")) continue;
        if (std::string pkg = fromNodeModules(a); !pkg.empty()) return pkg;
        std::string_view base = lastComponent(a);
        if (base == "manage.py") return "django";
        std::string_view s = stem(base);
        return s.empty() ? runtime : std::string(s);
    }
    return runtime;
}

// `text` as a name is shown, without the blanks around it.
std::string named(std::string_view text) { return std::string(trim(shownName(text))); }

}  // namespace

std::string describe(std::string_view path, const std::vector<std::string>& args) {
    // A title made of escape sequences would be the row's name and key as it stands; what is left of it
    // once shown is, or else what runs it: the label its program alone gives.
    if (std::string shown = named(label(path, args)); !shown.empty()) return shown;
    return named(label(path, {}));
}

}  // namespace vt::ScriptLabel
