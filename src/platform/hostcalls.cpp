// The program's host-call table: the host's own functions, nothing in between. Test builds
// link hostseam.cpp instead of this file.
#include "platform/hostcalls.h"

const HostCalls& Host = HostRealCalls;

void ResetHostCalls() {}
