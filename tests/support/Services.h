#pragma once
// Real services for tests, each private to the test that starts it and stopped (by pid) when the object
// goes away: a background process, a private D-Bus with a mock BlueZ, a private X display, a private
// sound server.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

#include "support/TestSupport.h"

namespace vt::test {

class BackgroundProcess {
public:
    // `env` entries ("NAME=value") are added to the inherited environment. Standard output goes to the
    // file `output` when one is named (created or emptied), else to /dev/null, and standard error to the
    // file `errors` in the same way.
    BackgroundProcess(const std::string& path, const std::vector<std::string>& args,
                      const std::vector<std::string>& env = {}, const std::string& output = "",
                      const std::string& errors = "");
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;
    pid_t pid() const { return pid_; }
    bool running() const;
    void stop();
    // Waits up to `seconds` for the process to end by itself: its exit status (128 + the signal when a
    // signal ended it), or absent when it still runs.
    std::optional<int> waitExit(double seconds);

private:
    pid_t pid_ = -1;
};

// Waits up to `seconds` for `ready` to hold, checking every 20 ms.
bool waitFor(double seconds, const std::function<bool()>& ready);
inline bool waitFor(const std::function<bool()>& ready, double seconds = patience) { return waitFor(seconds, ready); }

// A dbus-daemon of our own; `address()` is what DBUS_SYSTEM_BUS_ADDRESS / DBUS_SESSION_BUS_ADDRESS take.
// `env` entries ("NAME=value") are added to the daemon's environment, and so to the services it starts
// on demand (the accessibility bus keeps its socket in the XDG_RUNTIME_DIR it is given). It listens at
// `socket`, by default in a temporary folder of its own.
//
// An `accessibility` bus is the accessibility bus of the programs of a test, and their session bus too:
// it tells a program asking for the accessibility bus that it is that bus and that a screen reader is
// on, the accessibility registry starts on it on demand, and it admits any user without asking who they
// are. A session bus admits only its own user, and the tests' ordinary user (see asUser in the
// end-to-end harness), which a program runs as when the tests run as root, has no account to run a bus
// under; this one lets that program and the tests' tools, run as root, meet. Only those who may enter
// the folder of `socket` reach it, so `socket` goes in a folder of the test's own (0700).
class PrivateBus {
public:
    enum class Kind { session, accessibility };
    // `screenReaderOn` false: an accessibility bus that says no screen reader runs yet.
    explicit PrivateBus(const std::vector<std::string>& env = {}, const std::string& socket = "",
                        Kind kind = Kind::session, bool screenReaderOn = true);
    bool ok() const { return ok_; }
    const std::string& address() const { return address_; }
    // Starts python3-dbusmock with `template` on this bus as its system bus, or as its session bus with
    // `session`. `parameters` is the template's JSON object of parameters ("" for none).
    std::unique_ptr<BackgroundProcess> startMock(const std::string& templ, bool session = false,
                                                 const std::string& parameters = "");

private:
    TempDir dir_;
    std::string address_;
    std::unique_ptr<BackgroundProcess> daemon_;
    std::unique_ptr<BackgroundProcess> pointer_;  // an accessibility bus's org.a11y.Bus
    bool ok_ = false;
};

// An X server of our own (Xvfb, one 1280 × 800 screen, no window manager); `display()` is what DISPLAY
// takes.
class PrivateDisplay {
public:
    PrivateDisplay();
    bool ok() const { return ok_; }
    const std::string& display() const { return display_; }
    // Whether the server still runs, and what it said: for a test's report where a client could not
    // open the display.
    std::string state() const;

private:
    TempDir dir_;
    std::string display_;
    std::string log_;
    std::unique_ptr<BackgroundProcess> server_;
    bool ok_ = false;
};

// A pulseaudio of our own with one null sink ("nulls"); `server()` is what PULSE_SERVER takes.
class PrivateSoundServer {
public:
    PrivateSoundServer();
    bool ok() const { return ok_; }
    const std::string& server() const { return server_; }
    std::vector<std::string> clientEnv() const;

private:
    TempDir dir_;
    std::string server_;
    std::unique_ptr<BackgroundProcess> daemon_;
    bool ok_ = false;
};

}  // namespace vt::test
