// A program that waits until it is killed, whatever it is called and whatever arguments it is given.
// The sampler's live tests copy it into fixture trees under the names of the programs it stands for (an
// interpreter, a browser, a runtime's tools), so the processes they watch are real and their command
// lines the ones in question.
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

int main() {
    // Gone with the test that started it, even when that one is killed.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() == 1) return 0;
    for (;;) ::pause();
}
