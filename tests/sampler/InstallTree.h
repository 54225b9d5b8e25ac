#pragma once
// A tree of installed programs for the tests of which app a process belongs to: copies of a program that
// only waits (tests/sampler/IdleChild.cpp) under the names of the programs they stand for, scripts and
// desktop entries, in a folder of the build tree.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "base/Files.h"
#include "support/TestSupport.h"

namespace vt::test {

// A folder of the build tree, removed with the object. It stands for folders programs are installed
// in, so the index of a test is told that no temporary folder is everyone's: the build tree may lie in
// one. A program run beside the test (the harness) knows the temporary folders for what they are, so
// where the build tree lies in one, the tree goes in the person's cache folder instead.
class InstallTree {
public:
    InstallTree() {
        std::string pattern = base() + "/sampler-tree-XXXXXX";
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
    static std::string base() {
        const std::string build = built("");
        for (const char* temporary : {"/tmp/", "/var/tmp/", "/dev/shm/"})
            if (startsWith(build, temporary)) {
                const char* cache = std::getenv("XDG_CACHE_HOME");
                const char* home = std::getenv("HOME");
                const std::string folder = (cache && *cache == '/' ? std::string(cache)
                                                                   : std::string(home ? home : "") + "/.cache") +
                                           "/vantory-tests";
                std::error_code ec;
                std::filesystem::create_directories(folder, ec);
                return folder;
            }
        return build.substr(0, build.find_last_not_of('/') + 1);
    }

    std::string path_;
};

}  // namespace vt::test
