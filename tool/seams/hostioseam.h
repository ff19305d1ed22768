// The test builds' table of the tool's write calls (hostioseam.cpp, linked in place of
// hostio.cpp): it passes every call on to the host, records the calls a step made, and lets a
// test fail any one of them. Not in the tool.
#pragma once

#include <string>
#include <vector>

#include "hostio.h"

namespace ktool {

// One call as made: its row, the descriptor it worked on (-1 for a call by path), its result
// (a new descriptor, a count, or 0 or -1), the error it left (0 on success) and the paths it
// was given.
struct WriteCallMade {
    WriteFn fn;
    int fd;
    long result;
    int err;
    std::string path, to;
};

// on: records every call from now, the record emptied first; off: stops recording.
void RecordWriteCalls(bool on);
const std::vector<WriteCallMade>& WriteCallsMade();

// The nth call of fn from now fails with err (an errno value) instead of doing its work, once;
// a close still lets go of its descriptor, as Linux's does. Replaces the fault set before for
// fn (err 0 clears it); those of other rows stay.
void FailWriteCall(WriteFn fn, int err, int nth = 1);
void ClearWriteFaults();

// The host function's name: "mkstemp", "open", "fsync", ...
const char* WriteFnName(WriteFn fn);

} // namespace ktool
