// Which desktop entry real processes belong to, in a tree of real programs laid out as they are installed:
// a conda environment, a JDK and a node install under /opt, apps whose entries run a relative script, a
// browser with two web apps. Quitting an app signals every process its entry names, so a claim that is
// not certain ends another program.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>

#include "LiveProcess.h"
#include "base/Files.h"
#include "sampler/linux/AppIdentity.h"
#include "support/TestSupport.h"

namespace vt {
namespace {

// A folder of the build tree, removed with the object. It stands for folders programs are installed
// in, so the index is told that no temporary folder is everyone's: the build tree may lie in one.
class InstallTree {
public:
    InstallTree() {
        std::string pattern = test::built("sampler-tree-XXXXXX");
        if (::mkdtemp(pattern.data())) path_ = pattern;
    }
    ~InstallTree() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    InstallTree(const InstallTree&) = delete;
    InstallTree& operator=(const InstallTree&) = delete;

    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    bool ok() const { return !path_.empty(); }

    // A copy of the waiting program, standing for the program at `rel`.
    std::string program(const std::string& rel) const {
        const std::string to = *this / rel;
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        std::filesystem::copy_file(VT_IDLE_CHILD, to, std::filesystem::copy_options::overwrite_existing);
        ::chmod(to.c_str(), 0755);
        return to;
    }
    // A script (or any file) with `text`, executable.
    std::string file(const std::string& rel, const std::string& text = "") const {
        const std::string to = *this / rel;
        std::filesystem::create_directories(std::filesystem::path(to).parent_path());
        writeFileAtomic(to, text, 0755);
        return to;
    }
    std::string entry(const std::string& id, const std::string& name, const std::string& exec,
                      const std::string& more = "") const {
        return file("usr/share/applications/" + id + ".desktop",
                    "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=" + exec + "\n" + more);
    }

private:
    std::string path_;
};

}  // namespace

TEST(AppIdentityLive, EntriesNameOnlyTheProcessesTheyAreCertainOf) {
    InstallTree tree;
    ASSERT_TRUE(tree.ok());
    // conda: a system entry starts one of the environment's scripts, run by the environment's python
    const std::string python = tree.program("opt/conda/bin/python3.11");
    const std::string ffmpeg = tree.program("opt/conda/bin/ffmpeg");
    const std::string notebook = tree.file("opt/conda/bin/jupyter-notebook", "#!" + python + "\n");
    const std::string jupyter = tree.entry("jupyter-notebook", "Jupyter Notebook", notebook);
    tree.file("home/work/train.py");
    // a JDK: one of its tools has an entry; an app's entry runs its jar with the JDK's java
    const std::string java = tree.program("opt/jdk-21/bin/java");
    const std::string jconsole = tree.program("opt/jdk-21/bin/jconsole");
    const std::string javac = tree.program("opt/jdk-21/bin/javac");
    const std::string jconsoleEntry = tree.entry("jconsole", "JConsole", jconsole);
    const std::string drawJar = tree.file("opt/draw/draw.jar");
    const std::string draw = tree.entry("draw", "Draw", java + " -jar " + drawJar);
    // node: a package's command is a link to its script, run by the install's node
    const std::string node = tree.program("opt/node/bin/node");
    const std::string cli = tree.file("opt/node/lib/node_modules/notes/cli.js", "#!" + node + "\n");
    std::filesystem::create_directories(tree / "opt/node/bin");
    std::filesystem::create_symlink("../lib/node_modules/notes/cli.js", tree / "opt/node/bin/notes");
    const std::string notes = tree.entry("notes", "Notes", tree / "opt/node/bin/notes");
    tree.file("home/x/server.js");
    // entries that run a script by a relative name, from their Path=
    const std::string python3 = tree.program("usr/bin/python3");
    tree.file("opt/botapp/main.py");
    tree.file("home/projects/bot/main.py");
    const std::string bot = tree.entry("bot", "Bot", "python3 main.py", "Path=" + (tree / "opt/botapp") + "\n");
    tree.file("opt/tool/app.jar");
    tree.file("home/projects/tool/app.jar");
    const std::string tool = tree.entry("tool", "Tool", "java -jar app.jar", "Path=" + (tree / "opt/tool") + "\n");
    // a browser started through its wrapper script, and two web apps it installed
    const std::string chrome = tree.program("opt/browser/chrome");
    const std::string wrapper = tree.file("opt/browser/browser", "#!/bin/sh\nexec \"$(dirname \"$0\")/chrome\" \"$@\"\n");
    const std::string browser = tree.entry("browser", "Browser", wrapper + " %U");
    const std::string webA = tree.entry("chrome-aaaa-Default", "Mail",
                                        wrapper + " --profile-directory=Default --app-id=aaaa");
    const std::string webB = tree.entry("chrome-bbbb-Default", "Chat",
                                        wrapper + " --profile-directory=Default --app-id=bbbb");

    struct Case {
        const char* what;
        std::vector<std::string> argv;  // the program (or script) started, and its arguments
        std::string folder;
        std::string exe;    // the program the process then runs
        std::string entry;  // "" for none
    };
    const std::string home = tree / "home";
    const std::vector<Case> cases = {
        {"the entry's script, run through its #! line", {notebook}, home, python, jupyter},
        {"a script of the person's, by the environment's python", {python, "train.py"}, tree / "home/work", python, ""},
        {"the same by its whole path", {python, tree / "home/work/train.py"}, home, python, ""},
        {"a native program of the environment", {ffmpeg, "-i", "x.mkv"}, home, ffmpeg, ""},
        {"the JDK's tool the entry starts", {jconsole}, home, jconsole, jconsoleEntry},
        {"another tool of the JDK", {javac, "Main.java"}, home, javac, ""},
        {"the JDK's java running the app's jar", {java, "-jar", drawJar}, home, java, draw},
        {"the JDK's java running a class of the person's", {java, "-cp", ".", "Main"}, home, java, ""},
        {"a package's command, through its link", {tree / "opt/node/bin/notes"}, home, node, notes},
        {"node running another script", {node, "server.js"}, tree / "home/x", node, ""},
        {"a relative script in the entry's folder", {python3, "main.py"}, tree / "opt/botapp", python3, bot},
        {"a script of that name elsewhere", {python3, "main.py"}, tree / "home/projects/bot", python3, ""},
        {"a relative jar in the entry's folder", {java, "-jar", "app.jar"}, tree / "opt/tool", java, tool},
        {"a jar of that name elsewhere", {java, "-jar", "app.jar"}, tree / "home/projects/tool", java, ""},
        {"the browser", {chrome}, home, chrome, browser},
        {"its helper", {chrome, "--type=renderer", "--lang=en-US"}, home, chrome, browser},
        {"a web app", {chrome, "--profile-directory=Default", "--app-id=aaaa"}, home, chrome, webA},
        {"the other web app", {chrome, "--app-id=bbbb", "--profile-directory=Default"}, home, chrome, webB},
        {"a profile of the browser's", {chrome, "--profile-directory=Default"}, home, chrome, browser},
    };

    DesktopIndex::Options options;
    options.dirs = {tree / "usr/share/applications"};
    options.path = (tree / "usr/bin") + ":" + (tree / "opt/jdk-21/bin");
    options.home = home;
    options.temporary = {};
    DesktopIndex index(options);
    AppIdentity identity(index);
    ProcessSampler sampler;
    sampler.setAppResolver(identity.resolver(sampler));

    std::vector<std::unique_ptr<test::LiveProcess>> running;
    for (const Case& c : cases) running.push_back(std::make_unique<test::LiveProcess>(c.argv, c.folder));
    // Each is known once it runs its program (not the test's, between fork and exec) with a full identity.
    std::map<int32_t, ProcessSample> seen;
    const bool all = test::waitFor([&] {
        for (const auto& p : sampler.sample(false, false)) seen[p.pid] = p;
        for (size_t i = 0; i < cases.size(); ++i) {
            const ProcessIdentity* id = sampler.identity(running[i]->pid());
            if (!id || id->provisional || id->path != cases[i].exe) return false;
        }
        return true;
    });
    ASSERT_TRUE(all) << "not every process came to run its program";
    for (const auto& p : sampler.sample(false, false)) seen[p.pid] = p;
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(seen[running[i]->pid()].appPath.value_or(""), cases[i].entry) << cases[i].what;
}

}  // namespace vt
