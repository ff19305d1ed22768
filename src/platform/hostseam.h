// The test builds' host-call table (hostseam.cpp, linked in place of hostcalls.cpp): it passes
// every call on to the host and lets a test fail any call, run a procedure before the calls
// of each kind, and record the calls a step made. Not in the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/hostcalls.h"

// The calls that make up the steps of the record files and the search: the open of the folder
// for its listing (an openat of a folder), the open of a file (the walk's openat of its last
// name), its lock, a read, a write, the sync at its close, and the close of a file so opened.
enum class HostCall : uint8_t { List, Open, Lock, Read, Write, Flush, Close };

// The next count calls of the kind fail with the host error err (an errno value) instead of
// doing their work; a close still lets go of the descriptor, as Linux's does. A new fault
// replaces the one set before (also one of FailHostCall); count 0 clears it.
void InjectHostFault(HostCall call, int err, int count = 1);

// The nth call of fn from now fails with err, once, or with fromThenOn that one and every
// later one. Replaces the fault set before. The search's looks at a long run of files come
// from several threads at once: they count in the order they reach the table, which is not
// the files' order.
void FailHostCall(HostFn fn, int err, int nth = 1, bool fromThenOn = false);

// A procedure run before each call of a kind (nullptr: none), so that a test can change a file
// at a chosen moment of an operation, or set a fault for the call about to be made.
using HostCallHook = void (*)(HostCall call);
void SetHostCallHook(HostCallHook hook);

// The monotonic clock that the table gives (clock_gettime of CLOCK_MONOTONIC) starts at 0 on a
// fresh machine and stands still; this puts it us microseconds further on, so that a test lets
// time pass.
void AdvanceHostClock(uint32_t us);

// A procedure run before each call of the row fn (nullptr: none; one row at a time), from the
// thread that makes the call.
void SetHostFnHook(HostFn fn, void (*hook)());

// One call as made: its row, the descriptor it worked on (the folder's for an openat or
// fstatat, -1 for an open by path), its result (a new descriptor, a count, a signal, or 0 or
// -1), the path it was given, if any, and for a signal wait the signals of the set it was
// given (bit n-1 for signal n, signals 1 to 64).
struct HostCallMade {
    HostFn fn;
    int fd;
    long result;
    std::string path;
    uint64_t signals = 0;
};
// on: records every call from now, the record emptied first; off: stops recording.
void RecordHostCalls(bool on);
const std::vector<HostCallMade>& HostCallsMade();
// The host function's name: "open", "openat", "close", "read", ...
const char* HostFnName(HostFn fn);
