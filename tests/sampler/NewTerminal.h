#pragma once
// A new pseudo-terminal for a process a test starts, taken between fork and exec, where only calls that
// are safe in a signal handler may be made.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdint>

namespace vt::test {

// Writes a number's decimal digits into `out`, which has room for them; returns their end.
inline char* decimal(uint32_t n, char* out) {
    char reversed[10];
    int count = 0;
    do reversed[count++] = static_cast<char>('0' + n % 10);
    while ((n /= 10) != 0);
    while (count > 0) *out++ = reversed[--count];
    return out;
}

// A session of its own with a new pseudo-terminal as its controlling terminal (the first terminal a
// session leader opens becomes it) and its standard input, as a terminal window's shell or a container's
// first process has it. Both ends stay open across exec, so the terminal lasts while the process runs.
inline void takeTerminal() {
    ::setsid();
    const int master = ::open("/dev/ptmx", O_RDWR | O_NOCTTY);
    int unlock = 0;
    unsigned number = 0;
    if (master < 0 || ::ioctl(master, TIOCSPTLCK, &unlock) != 0 || ::ioctl(master, TIOCGPTN, &number) != 0)
        ::_exit(124);
    char path[24] = "/dev/pts/";
    *decimal(number, path + 9) = '\0';
    const int terminal = ::open(path, O_RDWR);
    if (terminal < 0 || ::dup2(terminal, 0) < 0) ::_exit(124);
}

}  // namespace vt::test
