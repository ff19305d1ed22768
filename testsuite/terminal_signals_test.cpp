// The terminal backend's signal policy, set up in a forked child: the flag signals wait while
// the program runs and come in only while it waits, and a signal's default action leaves it
// blocked again when the process goes on.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/termsignals.h"

namespace {

// Bits of the child's exit status: what was wrong.
enum : int {
    NotBlocked = 1,      // a flag signal comes in while the program runs
    NotLetIn = 2,        // the wait's mask keeps a flag signal out
    CameEarly = 4,       // a signal sent while running was handled before the wait
    NotHandled = 8,      // the wait did not take the pending signal
    UnblockedAfter = 16, // a default action left its signal, or another, let in
    SizeLimitKills = 32, // SIGXFSZ not ignored
    FoundBlockLost = 64, // a signal blocked when the program started is let in at the wait
    MaskChanged = 128,   // a default action left the mask other than it found it
};

// Leaves the stack below the caller full of ones, as deeper calls leave it dirty, so that a
// signal set used before it is emptied shows.
[[gnu::noinline]] void DirtyTheStack() {
    volatile unsigned char junk[16384];
    for (auto& b : junk) b = 0xFF;
}

bool SameMask(const sigset_t& a, const sigset_t& b) {
    for (int sig = 1; sig <= SIGRTMAX; sig++)
        if (sigismember(&a, sig) != sigismember(&b, sig)) return false;
    return true;
}

int CheckPolicy() {
    int wrong = 0;
    // At their defaults, as a user's shell leaves them (the suite may run under nohup).
    const int checked[] = {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGUSR1};
    for (int sig : checked) signal(sig, SIG_DFL);
    signal(SIGRTMIN, SIG_DFL);
    signal(SIGRTMAX, SIG_DFL);
    // Blocked by whoever started the program: two flag signals, and SIGCHLD, which is none.
    sigset_t found;
    sigemptyset(&found);
    for (int sig : {SIGTERM, SIGRTMAX, SIGCHLD}) sigaddset(&found, sig);
    sigprocmask(SIG_BLOCK, &found, nullptr);
    sigset_t wait;
    termsig::InstallSignalPolicy(wait);
    if (sigismember(&wait, SIGCHLD) != 1) wrong |= FoundBlockLost;
    sigset_t running;
    sigprocmask(SIG_BLOCK, nullptr, &running);
    for (int sig : {SIGTERM, SIGHUP, SIGINT, SIGWINCH, SIGTSTP, SIGCONT, SIGRTMIN, SIGRTMAX}) {
        if (sigismember(&running, sig) != 1) wrong |= NotBlocked;
        if (sigismember(&wait, sig) != 0) wrong |= NotLetIn;
    }
    struct sigaction xfsz {};
    sigaction(SIGXFSZ, nullptr, &xfsz);
    if (xfsz.sa_handler != SIG_IGN) wrong |= SizeLimitKills;
    DirtyTheStack();
    termsig::TakeDefaultAction(SIGWINCH); // ignored by default: the process goes on
    sigset_t after;
    sigprocmask(SIG_BLOCK, nullptr, &after);
    if (sigismember(&after, SIGWINCH) != 1 || sigismember(&after, SIGTERM) != 1)
        wrong |= UnblockedAfter;
    if (!SameMask(after, running)) wrong |= MaskChanged;
    raise(SIGUSR1);
    if (termsig::endSignal != 0) wrong |= CameEarly;
    sigset_t pending;
    sigpending(&pending);
    if (!(wrong & NotLetIn) && sigismember(&pending, SIGUSR1) == 1) sigsuspend(&wait);
    if (termsig::endSignal != SIGUSR1) wrong |= NotHandled;
    return wrong;
}

TEST(TerminalSignals, FlagSignalsWaitForTheWait) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(CheckPolicy());
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
