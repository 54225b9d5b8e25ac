/* A runtime in the shape of Electron's: one executable that the main process of an app runs on the
   app's archive or folder, and that runs itself again as helpers told apart by --type=: a zygote that
   starts two renderers, and a GPU helper. Every process then waits to be ended. */
#include <string.h>
#include <unistd.h>

static char self[4096];

static void helper(const char* type) {
    if (fork() == 0) {
        execl(self, self, type, (char*)0);
        _exit(127);
    }
}

int main(int argc, char** argv) {
    const char* type = 0;
    for (int i = 1; i < argc; ++i)
        if (strncmp(argv[i], "--type=", 7) == 0) type = argv[i] + 7;
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    if (n <= 0) return 1;
    self[n] = 0;
    if (!type) {
        helper("--type=zygote");
        helper("--type=gpu-process");
    } else if (strcmp(type, "zygote") == 0) {
        helper("--type=renderer");
        helper("--type=renderer");
    }
    for (;;) pause();
}
