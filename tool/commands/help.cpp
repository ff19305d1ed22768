// help: the tool's help, or one command's.
#include "cli.h"
#include "commands/command.h"

namespace ktool {

namespace {

// Gives the same text as COMMAND --help, since both come from CommandHelp. "help help" works too,
// as this command is in the table that FindCommand searches.
int RunHelp(const Call& call) {
    if (call.operands.empty()) {
        call.out << ToolHelp();
        return ExitOk;
    }
    if (call.operands.size() > 1) return WrongCall(call.err, "help", "one command only");
    const CommandSpec* c = FindCommand(call.operands[0]);
    if (!c) return WrongCall(call.err, "help", "no command " + call.operands[0]);
    call.out << CommandHelp(*c);
    return ExitOk;
}

} // namespace

// With no options of its own, its help still lists -h, --help, which CommandHelp adds.
const CommandSpec HelpCommand = {
    .name = "help",
    .operands = "[COMMAND]",
    .summary = "this text, or a command's",
    .usage = "[COMMAND]",
    .about = "Shows the tool's help, or the help of COMMAND.\n",
    .options = {},
    .exitStatus = "0 shown, 2 no such command or more than one.",
    .run = RunHelp,
};

} // namespace ktool
