#pragma once
// Builds gzip-compressed tar archives in memory for the update tests, including the entries a hostile
// archive would hold (absolute paths, "..", links that lead out, devices).
#include <string>
#include <vector>

namespace vt::test {

struct TarEntry {
    enum class Kind { file, folder, symlink, hardlink, device };
    std::string path;
    Kind kind = Kind::file;
    std::string content;  // file: its bytes; symlink and hardlink: the target
    unsigned mode = 0644;
};

std::string makeTarGz(const std::vector<TarEntry>& entries);

// The tree of a build whose bin/vantory is a shell script that writes `build` into the file named by
// $VANTORY_TEST_REPORT, the way the tests see which build was started.
std::vector<TarEntry> stubBuild(int build);

}  // namespace vt::test
