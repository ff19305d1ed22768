// keldrix-tool: the teacher's companion to the KELDRIX test program.
#include <cstdlib>
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    int status =
        ktool::RunTool(args, std::cout, std::cerr, ktool::OutputWidth(1, std::getenv("COLUMNS")));
    std::cout.flush();
    if (!std::cout) {
        std::cerr << "keldrix-tool: cannot write the output\n";
        return ktool::ExitBadData;
    }
    return status;
}
