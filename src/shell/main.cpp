// The process entry on a real terminal: the folder the program starts in is drive C:.
#include <unistd.h>

#include <cstdio>

#include "platform/terminal.h"
#include "shell/shell.h"

int main() {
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
