// A program for the quit path to end: it does nothing until a signal ends it. Started by the tests
// under a name of its own (a copy of this file), so it is the one app of that name; with --ignore-term
// it survives SIGTERM, and only a forced quit (SIGKILL) ends it. It says "ready" and its pid once its
// handlers are in place.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--ignore-term") == 0) std::signal(SIGTERM, SIG_IGN);
    std::printf("ready %d\n", static_cast<int>(::getpid()));
    std::fflush(stdout);
    for (;;) ::pause();
}
