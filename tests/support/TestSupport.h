#pragma once
// Shared by every test executable.
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace vt::test {

// How long a test waits for a condition before it gives up. A condition that holds ends the wait at
// once; the bound only decides how long a failing test takes, so it is set for a machine several times
// over-committed (scripts/test-busy), where a window, a process or a sample can take many seconds.
inline constexpr int patienceMs = 60'000;
inline constexpr double patience = patienceMs / 1000.0;
// The same, as a deadline the program's own calls take (a tool's run, a call's timeout).
inline constexpr std::chrono::milliseconds patienceSpan{patienceMs};

// A pid no process can have: the kernel's pids stay below 2^22. A made-up process needs one, for a test
// runs among real ones and is one itself: given a small number it can be the test's own pid, a child's,
// or a stranger's, and then it is left out as this program, or read, or signalled.
constexpr int32_t noPid(int32_t n) { return (1 << 22) + n; }

// A fresh folder under $TMPDIR, removed with everything in it when the object goes away.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    // Writes a file (creating its folders) and returns its path.
    std::string write(const std::string& rel, const std::string& content) const;

private:
    std::string path_;
};

// Sets an environment variable for the life of the object and restores the old value after.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // nullptr unsets
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    bool had_ = false;
    std::string old_;
};

// A connected TCP pair over the loopback of `family` (AF_INET or AF_INET6): (client, accepted), both
// the caller's to close; absent when the family has no loopback here (a container without IPv6).
std::optional<std::pair<int, int>> loopbackPair(int family);
// The same through `listener` (a listening TCP socket, which it closes), connected to from here.
std::optional<std::pair<int, int>> pairThrough(int listener);

// tests/fixtures/<rel>
std::string fixture(const std::string& rel);
// A file of the build tree (an executable under test).
std::string built(const std::string& rel);

}  // namespace vt::test
