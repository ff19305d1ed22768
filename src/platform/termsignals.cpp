// The terminal backend's signal policy. The signals that only ask something of the program
// (stop, continue, resize, and every signal sent to end it) stay blocked while the program runs
// and are let in only while it waits for input or sleeps, where their handlers set a flag and
// the wait acts on it. So a frame is never cut by a signal, and the program is never ended
// half-way through writing a file. A crash signal cannot wait: its handler gives the terminal
// back at once and passes the signal on. A signal that was ignored when the program started
// stays ignored. SIGXFSZ is ignored, so that a write past the file-size limit fails as a short
// write that the program reports, instead of ending it half-way through a record.
#include "platform/termsignals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace termsig {

// State the signal handlers reach: set up before any handler is installed.
volatile sig_atomic_t gotStop, gotCont, gotResize, endSignal;

namespace {

// Stop, continue and resize: handled at the next wait.
const int JobSignals[] = {SIGTSTP, SIGCONT, SIGWINCH};
// Signals whose default action ends the process and that someone sends on purpose: the
// program ends at its next wait, with the terminal given back and the signal's own status.
// The real-time signals, numbered only at run time, belong here too.
const int EndSignals[] = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT, SIGUSR1, SIGUSR2,  SIGALRM,
                          SIGPIPE, SIGVTALRM, SIGPROF, SIGIO,   SIGPWR,  SIGSTKFLT};
// Faults of the program itself, and the CPU-time limit (a program that spins never reaches
// a wait): given back at once, in the handler.
const int CrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS, SIGXCPU};

volatile sig_atomic_t terminalTaken; // the terminal is in our mode and must be given back
termios userTermios;
int userInFlags = -1, userOutFlags = -1; // the file status flags of the terminal as found
char restoreText[128];
size_t restoreLength;
struct sigaction crashPrevious[sizeof CrashSignals / sizeof CrashSignals[0]];
sigset_t flagSet; // the signals whose handler sets a flag

extern "C" void OnFlagSignal(int sig) {
    if (sig == SIGTSTP)
        gotStop = 1;
    else if (sig == SIGCONT)
        gotCont = 1;
    else if (sig == SIGWINCH)
        gotResize = 1;
    else
        endSignal = sig;
}

extern "C" void OnCrashSignal(int sig) {
    GiveBackNow();
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++) {
        if (CrashSignals[i] == sig) sigaction(sig, &crashPrevious[i], nullptr);
    }
    raise(sig); // delivered to the previous handler (or the default) once this one returns
}

void AtExitGiveBack() {
    GiveBackNow();
}

bool IgnoredAtStart(int sig) {
    struct sigaction current {};
    return sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN;
}

// The flag signals that were not ignored at start.
sigset_t BuildFlagSet() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : JobSignals) sigaddset(&set, sig);
    for (int sig : EndSignals)
        if (!IgnoredAtStart(sig)) sigaddset(&set, sig);
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; sig++)
        if (!IgnoredAtStart(sig)) sigaddset(&set, sig);
    if (IgnoredAtStart(SIGTSTP)) sigdelset(&set, SIGTSTP); // no job control to come back to
    return set;
}

void InstallFlagHandler(int sig) {
    struct sigaction sa {};
    sa.sa_handler = OnFlagSignal;
    sa.sa_mask = flagSet;
    sigaction(sig, &sa, nullptr);
}

void InstallHandlers() {
    for (int sig = 1; sig <= SIGRTMAX; sig++)
        if (sigismember(&flagSet, sig) == 1) InstallFlagHandler(sig);
    for (size_t i = 0; i < sizeof CrashSignals / sizeof CrashSignals[0]; i++) {
        struct sigaction sa {};
        sa.sa_handler = OnCrashSignal;
        sigfillset(&sa.sa_mask);
        sigaction(CrashSignals[i], &sa, &crashPrevious[i]);
    }
    signal(SIGXFSZ, SIG_IGN);
}

} // namespace

void InstallSignalPolicy(sigset_t& waitMask) {
    flagSet = BuildFlagSet();
    sigprocmask(SIG_BLOCK, &flagSet, &waitMask);
    for (int sig = 1; sig <= SIGRTMAX; sig++)
        if (sigismember(&flagSet, sig) == 1) sigdelset(&waitMask, sig);
    InstallHandlers();
    std::atexit(AtExitGiveBack);
}

bool StopHandled() {
    return sigismember(&flagSet, SIGTSTP) == 1;
}

void ReinstallStopHandler() {
    InstallFlagHandler(SIGTSTP);
}

void TakeDefaultAction(int sig) {
    signal(sig, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(sig);
    sigprocmask(SIG_BLOCK, &set, nullptr);
}

bool ReadUserTerminal() {
    return tcgetattr(STDIN_FILENO, &userTermios) == 0;
}

const termios& UserTerminal() {
    return userTermios;
}

// A terminal left non-blocking by an earlier program would make a full output queue or a
// slow read an error: blocking while the program has it. Both flags are read before either
// is changed, since standard input and output often share one open terminal.
void SaveFileFlags() {
    userInFlags = fcntl(STDIN_FILENO, F_GETFL);
    userOutFlags = fcntl(STDOUT_FILENO, F_GETFL);
}

void MakeBlocking() {
    if (userInFlags >= 0) fcntl(STDIN_FILENO, F_SETFL, userInFlags & ~O_NONBLOCK);
    if (userOutFlags >= 0) fcntl(STDOUT_FILENO, F_SETFL, userOutFlags & ~O_NONBLOCK);
}

void SetRestoreText(bool linuxConsole, int cols, int rows) {
    std::string text = "\x1b[0m\x1b[?25h";
    // The cursor in the user's own style; the Linux console has its own sequence, and its
    // bell's pitch and length go back to the defaults.
    text += linuxConsole ? "\x1b[?0c\x1b[10]\x1b[11]" : "\x1b[0 q";
    if (cols > 0 && rows > 0)
        text += "\x1b[8;" + std::to_string(rows) + ";" + std::to_string(cols) + "t";
    text += "\x1b[?7h\x1b[?1049l\x1b[0m";
    std::memcpy(restoreText, text.data(), text.size());
    restoreLength = text.size();
}

void MarkTaken() {
    terminalTaken = 1;
}

bool Taken() {
    return terminalTaken != 0;
}

void GiveBackNow() {
    if (!terminalTaken) return;
    terminalTaken = 0;
    WriteAll(restoreText, restoreLength);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &userTermios);
    if (userInFlags >= 0) fcntl(STDIN_FILENO, F_SETFL, userInFlags);
    if (userOutFlags >= 0) fcntl(STDOUT_FILENO, F_SETFL, userOutFlags);
}

bool WriteAll(const char* text, size_t length) {
    while (length > 0) {
        ssize_t n = write(STDOUT_FILENO, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        text += n;
        length -= size_t(n);
    }
    return true;
}

} // namespace termsig
