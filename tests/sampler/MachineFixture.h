#pragma once
// The fixture machines under tests/fixtures/linux/<machine>: their proc, sys and dev trees.
#include <filesystem>
#include <fstream>
#include <string>

#include "base/SysRoot.h"
#include "support/TestSupport.h"

namespace vt::test {

inline SysRoot machine(const std::string& name) { return SysRoot::at(fixture("linux/" + name)); }

// A writable copy of a fixture machine, for tests that move counters between reads.
class MachineCopy {
public:
    explicit MachineCopy(const std::string& name) {
        std::filesystem::copy(fixture("linux/" + name), dir_.path(),
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::copy_symlinks);
        root_ = SysRoot::at(dir_.path());
    }
    const SysRoot& root() const { return root_; }
    // Replaces a file of the copy ("sys/block/sda/stat").
    void write(const std::string& rel, const std::string& content) const { dir_.write(rel, content + "\n"); }
    void remove(const std::string& rel) const { std::filesystem::remove_all(dir_ / rel); }

private:
    TempDir dir_;
    SysRoot root_;
};

}  // namespace vt::test
