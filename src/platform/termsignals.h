// The terminal backend's signal policy, and the terminal as it was found, which every way out
// gives back (a crash signal's handler among them). The backend (terminal.cpp) waits with the
// flag signals let in and acts on the flags their handlers set.
#pragma once

#include <csignal>
#include <cstddef>
#include <termios.h>

namespace termsig {

// Set by the flag signals' handlers; the backend's waits act on them and clear them.
extern volatile sig_atomic_t gotStop, gotCont, gotResize, endSignal;

// Blocks the flag signals and installs every handler; waitMask becomes the signal mask to wait
// with (the one found, with the flag signals let in). The terminal is given back at exit.
void InstallSignalPolicy(sigset_t& waitMask);
// Whether a stop is handled (false when SIGTSTP was ignored at start: no job control).
bool StopHandled();
// The stop's flag handler again, after TakeDefaultAction(SIGTSTP) put the default back.
void ReinstallStopHandler();
// The signal's own action (stop or end), taken now, with the signal blocked again if the
// process goes on.
void TakeDefaultAction(int sig);

// The terminal's settings as found; false, with errno, when they cannot be read.
bool ReadUserTerminal();
const termios& UserTerminal();
// The file status flags of standard input and output as found, and blocking while the program
// has the terminal.
void SaveFileFlags();
void MakeBlocking();
// The text that gives the terminal back; cols and rows, when not 0, are the size to put back.
void SetRestoreText(bool linuxConsole, int cols, int rows);
// The terminal is in the program's mode from now and must be given back.
void MarkTaken();
bool Taken();
// The terminal back as it was found: modes, main screen, cursor, termios. Safe in a signal
// handler.
void GiveBackNow();
// Writes all of text to standard output; false when the terminal refuses. Safe in a signal
// handler.
bool WriteAll(const char* text, size_t length);

} // namespace termsig
