// Every `#include "…"` under src/ against the order of the layers: a file includes from its own area or
// from a layer below it, never from one above or beside it. So an import the wrong way fails here instead
// of being copied by the next piece of code. tools/ and bench/ sit beside the application: src/ never
// includes them. Inside ui/pages each page keeps to its own folder.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/Files.h"

namespace vt {
namespace {

namespace fs = std::filesystem;

// Folders under src/ by layer, lowest first. Areas of one layer (agents, history and alerts; state and
// updates) do not include each other either. The update driver draws nothing: the settings page and the
// shell show it.
struct Layer {
    std::string_view folder;
    int rank;
};
constexpr Layer kLayers[] = {
    {"base", 0},   {"records", 1}, {"fmt", 2},     {"sampler", 3}, {"sampler/linux", 4},
    {"agents", 5}, {"history", 5}, {"alerts", 5},  {"control", 6}, {"state", 7},
    {"updates", 7}, {"ui", 8},     {"app", 9},
};

// The layer of a path relative to src/ ("sampler/linux/CPUReader.h"): the longest folder that holds it.
const Layer* layerOf(std::string_view path) {
    const Layer* best = nullptr;
    for (const Layer& l : kLayers)
        if (path.size() > l.folder.size() && path.substr(0, l.folder.size()) == l.folder &&
            path[l.folder.size()] == '/' && (!best || l.folder.size() > best->folder.size()))
            best = &l;
    return best;
}

// The page folder of a path relative to src/ ("ui/pages/apps/AppRow.cpp" → "apps"); absent for a path
// outside ui/pages/<folder>/.
std::optional<std::string_view> pageOf(std::string_view path) {
    constexpr std::string_view pages = "ui/pages/";
    if (path.substr(0, pages.size()) != pages) return std::nullopt;
    path.remove_prefix(pages.size());
    const size_t slash = path.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    return path.substr(0, slash);
}

// Why a file of ui/pages may not include `included`; absent when it may. A page includes its own folder,
// common/ (what two or more pages use), the kit and the layers below; never another page's folder, so a
// piece that a second page needs moves to common/ instead of being reached for. common/ includes no page,
// and no page includes the window's frame or the tray, which are built over the pages. The frame, the
// tray, tools and tests may include any page's header.
std::optional<std::string> wrongPage(std::string_view file, std::string_view included) {
    const auto from = pageOf(file);
    if (!from && file.substr(0, 9) != "ui/pages/") return std::nullopt;
    if (included.substr(0, 8) == "ui/root/" || included.substr(0, 8) == "ui/tray/")
        return "a page may not include " + std::string(included.substr(0, 7));
    const auto to = pageOf(included);
    if (!from || !to || *to == "common" || *to == *from) return std::nullopt;
    if (*from == "common") return "common/ may not include the " + std::string(*to) + " page's folder";
    return "the " + std::string(*from) + " page may not include the " + std::string(*to) +
           " page's folder (what two pages use lives in common/)";
}

// Why `file` (relative to src/) may not include `included`; absent when it may.
std::optional<std::string> wrongWay(std::string_view file, std::string_view included) {
    const Layer* from = layerOf(file);
    if (!from) return "src/" + std::string(file) + " is in no layer of the table";
    const Layer* to = layerOf(included);
    if (!to) return "\"" + std::string(included) + "\" is no header under src/ (tools and bench are never included)";
    if (to != from && to->rank >= from->rank)
        return std::string(from->folder) + " may not include " + std::string(to->folder);
    return wrongPage(file, included);
}

// The quoted includes of a source text, in order.
std::vector<std::string> quotedIncludes(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + at, end - at);
        at = end + 1;
        size_t hash = line.find_first_not_of(" \t");
        if (hash == std::string_view::npos || line[hash] != '#') continue;
        line.remove_prefix(hash + 1);
        line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
        if (line.substr(0, 7) != "include") continue;
        size_t open = line.find('"');
        size_t close = open == std::string_view::npos ? open : line.find('"', open + 1);
        if (close != std::string_view::npos) out.emplace_back(line.substr(open + 1, close - open - 1));
    }
    return out;
}

TEST(Layers, TheRule) {
    struct Case {
        const char* file;
        const char* included;
        bool allowed;
    };
    const Case cases[] = {
        {"sampler/Sampler.cpp", "sampler/linux/CPUReader.h", false},  // core below its platform layer
        {"sampler/linux/CPUReader.h", "records/Stats.h", true},
        {"sampler/linux/DesktopIndex.cpp", "sampler/ProgramKinds.h", true},
        {"sampler/AppGrouper.cpp", "sampler/ScriptLabel.h", true},
        {"records/Snapshot.h", "fmt/Fmt.h", false},
        {"history/HistoryStore.cpp", "agents/Tail.h", false},  // areas of one layer
        {"control/SnapshotJson.cpp", "probe/LiveLine.h", false},
        {"app/main.cpp", "agents/StatusLineBridge.h", true},
        {"ui/pages/settings/SettingsPage.cpp", "updates/Updates.h", true},
        {"ui/pages/apps/AppRow.cpp", "ui/pages/apps/AppColumns.h", true},
        {"ui/pages/apps/AppsPage.cpp", "ui/pages/common/SyncLater.h", true},
        {"ui/pages/overview/SideColumn.cpp", "ui/pages/alerts/AlertRow.h", false},  // another page's folder
        {"ui/pages/common/EmptyNote.cpp", "ui/pages/agents/AgentText.h", false},
        {"ui/pages/metric/MetricPage.cpp", "ui/root/RootView.h", false},
        {"ui/pages/common/CardStyle.cpp", "ui/tray/TrayIcon.h", false},
        {"ui/root/PageFactory.cpp", "ui/pages/metric/MetricPage.h", true},
        {"ui/tray/MenuPanel.cpp", "ui/pages/overview/AlertCard.h", true},
        {"updates/Updates.cpp", "ui/kit/Theme.h", false},
        {"updates/Updates.cpp", "state/Model.h", false},
        {"tools/probe/main.cpp", "base/Json.h", false},  // not under src/
    };
    for (const Case& c : cases) EXPECT_EQ(!wrongWay(c.file, c.included), c.allowed) << c.file << " → " << c.included;
    EXPECT_EQ(quotedIncludes("#include \"a/b.h\"\n  #  include \"c.h\" // x\n#include <d.h>\n// #include \"e.h\"\n"),
              (std::vector<std::string>{"a/b.h", "c.h"}));
}

TEST(Layers, EveryIncludeUnderSrcGoesDownTheLayers) {
    const fs::path src = VT_SOURCE_DIR;
    std::vector<std::string> wrong;
    size_t checked = 0;
    for (const auto& entry : fs::recursive_directory_iterator(src)) {
        const std::string ext = entry.path().extension().string();
        if (!entry.is_regular_file() || (ext != ".h" && ext != ".cpp" && ext != ".in")) continue;
        const std::string rel = entry.path().lexically_relative(src).generic_string();
        auto text = readFile(entry.path().string());
        ASSERT_TRUE(text) << rel;
        for (const std::string& included : quotedIncludes(*text)) {
            ++checked;
            if (auto why = wrongWay(rel, included)) wrong.push_back("src/" + rel + ": \"" + included + "\": " + *why);
        }
    }
    EXPECT_GT(checked, 0u) << "no include was read under " << src;
    std::string all;
    for (const auto& w : wrong) all += "\n  " + w;
    EXPECT_TRUE(wrong.empty()) << "includes against the layer order:" << all;
}

}  // namespace
}  // namespace vt
