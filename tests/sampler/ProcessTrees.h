#pragma once
// Real process trees for the tests of whose work a process is: each process runs a given program as a
// given user, leads a session of its own or not, on a terminal of its own or not, and carries a login
// uid or not. A tree is left to the system as a daemon is (its starter exits), or started inside a pid
// namespace of its own under an init of the test's (a stand-in, or a real process manager), with /proc
// mounted for that namespace, so that init and the daemons it starts are the test's own. Every process
// goes when the object does.
#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "NewTerminal.h"
#include "base/Files.h"
#include "support/Services.h"

namespace vt::test {

// One process of a tree: what it runs, the user it takes once it has started its children (which start
// as root), whether it leads a session of its own, and the login uid it is given, written as
// pam_loginuid writes it at a login.
struct Spec {
    std::vector<std::string> argv;  // an absolute program path first
    uint32_t uid = 0;
    bool leader = false;
    std::optional<uint32_t> login = {};
    std::vector<Spec> children = {};
    std::vector<std::string> env = {};  // its whole environment; empty: the test's
    std::string output = {};            // a file for its standard output and error; empty: the test's
    // It leads a session of its own on a new terminal, as a terminal window's or a login's shell does;
    // it holds the terminal's other end itself, so the terminal lasts while it runs.
    bool terminal = false;
};

class Trees {
public:
    // The person whose programs the trees run.
    static constexpr uint32_t person = 1000;

    // The processes of programs under `folder` are the trees' (found by their executable when they go).
    explicit Trees(std::string folder) : folder_(std::move(folder)) {}
    ~Trees() {
        if (init_ > 0) ::kill(init_, SIGKILL);  // ends everything in its namespace
        test::waitFor(test::patience, [&] { return killCopies() == 0; });
    }
    Trees(const Trees&) = delete;
    Trees& operator=(const Trees&) = delete;

    void start(const Spec& spec) {
        Node root = prepare(spec);
        const pid_t starter = ::fork();
        if (starter == 0) {
            if (::fork() == 0) become(root);
            ::_exit(0);
        }
        if (starter > 0) ::waitpid(starter, nullptr, 0);
    }

    // Starts a pid namespace of its own (needs root): its first process, a session leader logged in as
    // nobody, mounts its /proc, starts each of `daemons` as its child, then becomes `init` (which may
    // start more). False when the namespace cannot be had here.
    bool startNamespace(const Spec& init, const std::vector<Spec>& daemons) {
        Node first = prepare(init);
        std::vector<Node> started;
        for (const Spec& d : daemons) started.push_back(prepare(d));
        int told[2];
        if (::pipe2(told, O_CLOEXEC) != 0) return false;
        const pid_t outer = ::fork();
        if (outer == 0) {
            pid_t pid = -1;
            if (::unshare(CLONE_NEWPID | CLONE_NEWNS) == 0) pid = ::fork();
            if (pid == 0) {
                ::setsid();
                if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
                    ::mount("proc", "/proc", "proc", MS_NOSUID | MS_NODEV | MS_NOEXEC, nullptr) != 0)
                    ::_exit(1);
                setLoginUid(4294967295u);  // started at boot, by nobody's login
                for (const Node& d : started)
                    if (::fork() == 0) become(d);
                become(first);
            }
            (void)!::write(told[1], &pid, sizeof pid);
            ::_exit(0);
        }
        ::close(told[1]);
        pid_t pid = -1;
        const bool read = outer > 0 && ::read(told[0], &pid, sizeof pid) == static_cast<ssize_t>(sizeof pid);
        ::close(told[0]);
        if (outer > 0) ::waitpid(outer, nullptr, 0);
        if (!read || pid <= 0) return false;
        init_ = pid;
        // It is up once it has mounted its /proc and become init: it runs another program than this one.
        const std::string self = readLink("/proc/self/exe").value_or("");
        return test::waitFor(test::patience, [&] {
            const std::string exe = readLink("/proc/" + std::to_string(pid) + "/exe").value_or(self);
            return exe != self;
        });
    }

    // The host's pid of the namespace's init; 0 when none was started.
    pid_t init() const { return init_ > 0 ? init_ : 0; }

    // Programs named for what they stand for, in the folder: copies of a shell under `names`, and sudo,
    // a runner that stays the parent of what it runs as sudo does (timeout, under sudo's name). False when
    // they cannot be made.
    bool makePrograms(const std::vector<std::string>& names) const {
        std::error_code ec;
        for (const std::string& name : names) std::filesystem::copy_file("/bin/dash", folder_ + "/" + name, ec);
        std::filesystem::copy_file("/usr/bin/timeout", folder_ + "/sudo", ec);
        const std::string never = folder_ + "/never";
        return !ec && ::mkfifo(never.c_str(), 0666) == 0 && ::chmod(never.c_str(), 0666) == 0;
    }
    // The command by which the program `name` of makePrograms waits for ever, on a pipe nobody opens for
    // writing.
    std::vector<std::string> waits(const std::string& name) const {
        return {folder_ + "/" + name, "-c", "read x < " + folder_ + "/never"};
    }

private:
    // A spec with its argument vector ready, so nothing is allocated between fork and exec.
    struct Node {
        const Spec* spec;
        std::vector<char*> argv, env;
        std::vector<Node> children;
    };

    static Node prepare(const Spec& spec) {
        Node n{&spec, {}, {}, {}};
        for (const auto& a : spec.argv) n.argv.push_back(const_cast<char*>(a.c_str()));
        n.argv.push_back(nullptr);
        for (const auto& e : spec.env) n.env.push_back(const_cast<char*>(e.c_str()));
        n.env.push_back(nullptr);
        for (const auto& c : spec.children) n.children.push_back(prepare(c));
        return n;
    }

    static void setLoginUid(uint32_t uid) {
        const int fd = ::open("/proc/self/loginuid", O_WRONLY | O_CLOEXEC);
        if (fd < 0) return;
        char text[10];
        (void)!::write(fd, text, static_cast<size_t>(decimal(uid, text) - text));
        ::close(fd);
    }

    [[noreturn]] static void become(const Node& n) {
        if (n.spec->terminal) takeTerminal();
        else if (n.spec->leader) ::setsid();
        if (n.spec->login) setLoginUid(*n.spec->login);
        if (!n.spec->output.empty()) {
            const int fd = ::open(n.spec->output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (fd < 0 || ::dup2(fd, 1) < 0 || ::dup2(fd, 2) < 0) ::_exit(125);
        }
        for (const Node& c : n.children)
            if (::fork() == 0) become(c);
        if (n.spec->uid != 0 && (::setgroups(0, nullptr) != 0 || ::setgid(n.spec->uid) != 0 ||
                                 ::setuid(n.spec->uid) != 0))
            ::_exit(126);
        if (n.spec->env.empty()) ::execv(n.argv[0], n.argv.data());
        else ::execve(n.argv[0], n.argv.data(), n.env.data());
        ::_exit(127);
    }

    int killCopies() const {
        int killed = 0;
        for (const std::string& name : listDir("/proc")) {
            if (name.empty() || name[0] < '0' || name[0] > '9') continue;
            auto exe = readLink("/proc/" + name + "/exe");
            if (exe && startsWith(*exe, folder_ + "/") && ::kill(std::stoi(name), SIGKILL) == 0) ++killed;
        }
        return killed;
    }

    std::string folder_;
    pid_t init_ = -1;
};

}  // namespace vt::test
