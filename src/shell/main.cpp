// The process entry on a real terminal: the folder the program starts in is drive C:.
// The program reads no arguments; `keldrix --version` alone prints the version for
// packagers and scripts before anything touches the terminal.
#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "platform/terminal.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("keldrix (KELDRIX) %s\n", KELDRIX_VERSION);
        return 0;
    }
    char error[256];
    Backend* backend = OpenTerminalBackend(error, sizeof error);
    if (!backend) {
        std::fprintf(stderr, "%s\n", error);
        return 1;
    }
    char cwd[4096];
    if (!getcwd(cwd, sizeof cwd)) {
        cwd[0] = '.';
        cwd[1] = 0;
    }
    PowerOn(*backend, cwd);
    ResetProgramData();
    ProgramEntry();
}
