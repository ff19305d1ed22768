// The terminal backend in a forked child on a pseudo-terminal: raw input through the real
// tty, the type-ahead bound, and the terminal given back on every way out.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

#include "platform/hostseam.h"
#include "platform/terminal.h"
#include "screen/screen.h"

namespace {

constexpr int ChildFailed = 90;

// Child bodies: they run on the backend and report through reportFd.
using Body = void (*)(Backend& backend, int reportFd);

// Every key word the child reads goes to the report, until 'q', then Exit(7).
void EchoKeys(Backend& backend, int reportFd) {
    for (;;) {
        backend.PollKeys(Pc.keys, true);
        while (Pc.keys.count > 0) {
            uint16_t w = Pc.keys.Pop();
            if (write(reportFd, &w, sizeof w) != sizeof w) _exit(ChildFailed);
            if (w == 'q') backend.Exit(7);
        }
    }
}

// Like EchoKeys, but it reports how many keys each read brought.
void CountBatches(Backend& backend, int reportFd) {
    for (;;) {
        backend.PollKeys(Pc.keys, true);
        uint16_t n = uint16_t(Pc.keys.count);
        if (write(reportFd, &n, sizeof n) != sizeof n) _exit(ChildFailed);
        bool quit = false;
        while (Pc.keys.count > 0) quit |= Pc.keys.Pop() == 'q';
        if (quit) backend.Exit(7);
    }
}

// The signals whose default action ends the process, other than the program's own faults: a user's
// shell leaves them at their defaults, and so does the child here.
std::vector<int> EndingSignals() {
    std::vector<int> sigs = {SIGTERM, SIGHUP,    SIGINT,  SIGQUIT,   SIGUSR1,
                             SIGUSR2, SIGALRM,   SIGPIPE, SIGPROF,   SIGIO,
                             SIGPWR,  SIGSTKFLT, SIGXCPU, SIGVTALRM, SIGRTMIN};
    sigs.push_back(SIGRTMIN + 5);
    sigs.push_back(SIGRTMAX);
    return sigs;
}

// A buzz, then as EchoKeys.
void BuzzThenEcho(Backend& backend, int reportFd) {
    Buzz();
    EchoKeys(backend, reportFd);
}

// Two buzzes, then as EchoKeys.
void BuzzTwiceThenEcho(Backend& backend, int reportFd) {
    Buzz();
    Buzz();
    EchoKeys(backend, reportFd);
}

// Each key shown in the page's first cell, then reported as EchoKeys does.
void ShowKeys(Backend& backend, int reportFd) {
    for (;;) {
        backend.PollKeys(Pc.keys, true);
        while (Pc.keys.count > 0) {
            uint16_t w = Pc.keys.Pop();
            Pc.page[0] = uint8_t(w);
            if (write(reportFd, &w, sizeof w) != sizeof w) _exit(ChildFailed);
            if (w == 'q') backend.Exit(7);
        }
    }
}

// As EchoKeys, with the host calls recorded from its start; at 'q' the set of signals that each
// signal wait was given goes to the report (one bit per signal, as HostCallMade has it), then
// Exit(7).
void ReportSignalWaits(Backend& backend, int reportFd) {
    RecordHostCalls(true);
    for (;;) {
        backend.PollKeys(Pc.keys, true);
        while (Pc.keys.count > 0) {
            if (Pc.keys.Pop() != 'q') continue;
            for (const HostCallMade& c : HostCallsMade()) {
                if (c.fn == HostFn::Sigtimedwait &&
                    write(reportFd, &c.signals, sizeof c.signals) != sizeof c.signals)
                    _exit(ChildFailed);
            }
            backend.Exit(7);
        }
    }
}

// The first two rows filled, shown, then as EchoKeys.
void TwoRowsThenEcho(Backend& backend, int reportFd) {
    for (int i = 0; i < 2 * PageCols * 2; i += 2) Pc.page[i] = 'A';
    backend.Present();
    EchoKeys(backend, reportFd);
}

// A look at the keys that does not wait for one, then Exit(7).
void LookOnce(Backend& backend, int) {
    backend.PollKeys(Pc.keys, false);
    backend.Exit(7);
}

// A wait of a minute, then Exit(7).
void WaitAMinute(Backend& backend, int) {
    backend.Delay(60000);
    backend.Exit(7);
}

// A hundred full repaints, each of every cell, then Exit(7): far more than the pty holds
// while nobody reads it.
void FloodFrames(Backend& backend, int) {
    for (int frame = 0; frame < 100; frame++) {
        for (int i = 0; i < PageBytes; i += 2) Pc.page[i] = uint8_t('A' + frame % 26);
        backend.Present();
    }
    backend.Exit(7);
}

struct PtyChild {
    int master = -1, slave = -1, report[2] = {-1, -1};
    pid_t pid = -1;
    std::string output;
    termios before{};
    // Set before Start: the terminal's size and type, and its suspend character.
    int cols = 80, rows = 25;
    const char* term = "xterm-256color";
    int suspendChar = -1;     // -1: as the pty starts (Ctrl+Z)
    tcflag_t outputFlags = 0; // output flags of the user's added to those the pty starts with
    bool nonBlocking = false;
    // Standard output as an open of its own of the terminal, not the one standard input is.
    bool separateOutput = false;
    int output2 = -1; // that open, in the parent too, to see its flags
    const char* locale = "C.UTF-8";
    std::vector<int> ignored; // signals the child starts with ignored

    ~PtyChild() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        for (int fd : {master, slave, output2, report[0], report[1]})
            if (fd >= 0) close(fd);
    }

    // controlling: the pty is the controlling terminal of the child's own session, so that
    // closing it sends a hang-up. Otherwise the child only sees the end of input, and sits
    // in a process group of its own in our session, which a stop signal can stop (in a
    // session of its own nobody could continue it, so the kernel would not).
    void Start(Body body, bool controlling = true) {
        winsize ws{};
        ws.ws_row = uint16_t(rows);
        ws.ws_col = uint16_t(cols);
        ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, &ws), 0);
        ASSERT_EQ(pipe(report), 0);
        if (suspendChar >= 0 || outputFlags != 0) {
            termios t{};
            tcgetattr(slave, &t);
            if (suspendChar >= 0) t.c_cc[VSUSP] = cc_t(suspendChar);
            t.c_oflag |= outputFlags;
            tcsetattr(slave, TCSANOW, &t);
        }
        ASSERT_EQ(tcgetattr(slave, &before), 0);
        if (separateOutput) {
            output2 = open(ptsname(master), O_RDWR | O_NOCTTY);
            ASSERT_GE(output2, 0);
        }
        if (nonBlocking) {
            for (int fd : {slave, output2}) {
                if (fd >= 0) {
                    ASSERT_EQ(fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK), 0);
                }
            }
        }
        pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) RunChild(body, controlling);
        close(report[1]);
        report[1] = -1;
    }

    [[noreturn]] void RunChild(Body body, bool controlling) {
        rlimit noCore{0, 0}; // the crash tests leave no core file behind
        setrlimit(RLIMIT_CORE, &noCore);
        if (controlling) {
            setsid();
            ioctl(slave, TIOCSCTTY, 0);
        } else {
            setpgid(0, 0);
        }
        for (int sig : EndingSignals()) signal(sig, SIG_DFL);
        signal(SIGXFSZ, SIG_DFL);
        for (int sig : ignored) signal(sig, SIG_IGN);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        dup2(slave, STDIN_FILENO);
        dup2(output2 >= 0 ? output2 : slave, STDOUT_FILENO);
        close(master);
        close(report[0]);
        setenv("TERM", term, 1);
        setenv("LC_ALL", locale, 1);
        char error[200];
        Backend* backend = OpenTerminalBackend(error, sizeof error);
        if (!backend) _exit(ChildFailed);
        PowerOn(*backend, "/");
        body(*backend, report[1]);
        _exit(ChildFailed);
    }

    // Reads what the child writes for up to ms, or until needle has come (after from).
    bool Read(int ms, const char* needle = nullptr, size_t from = 0) {
        for (int waited = 0; waited < ms; waited += 10) {
            if (needle && output.find(needle, from) != std::string::npos) return true;
            pollfd pfd{master, POLLIN, 0};
            if (poll(&pfd, 1, 10) > 0) {
                char buf[4096];
                ssize_t n = read(master, buf, sizeof buf);
                if (n > 0) output.append(buf, size_t(n));
            }
        }
        return needle && output.find(needle, from) != std::string::npos;
    }

    // Waits for the start-up queries and answers the device-attributes one.
    void AnswerQueries() {
        ASSERT_TRUE(Read(2000, "\x1b[c"));
        Send("\x1b[?62;22c");
    }

    // Starts body and waits until the first frame is out.
    void StartToFirstFrame(Body body, bool controlling = true) {
        Start(body, controlling);
        AnswerQueries();
        ASSERT_TRUE(Read(2000, "\x1b[2J")) << "first frame";
    }

    void Send(const std::string& bytes) {
        ASSERT_EQ(write(master, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    }

    // The child's wait status once it has ended (or stopped, with untraced), or -1.
    int Wait(int ms, bool untraced = false) {
        for (int waited = 0; waited < ms; waited += 10) {
            int status = 0;
            pid_t r = waitpid(pid, &status, WNOHANG | (untraced ? WUNTRACED : 0));
            if (r == pid) {
                if (!WIFSTOPPED(status)) pid = -1;
                Read(50); // what it wrote last
                return status;
            }
            Read(10);
        }
        return -1;
    }

    // Whether the child has reported anything within ms.
    bool ReportWaiting(int ms) {
        pollfd pfd{report[0], POLLIN, 0};
        return poll(&pfd, 1, ms) > 0;
    }

    // Up to n reports, as they come within ms.
    std::vector<uint16_t> TakeReports(size_t n, int ms) {
        std::vector<uint16_t> out;
        uint16_t w;
        while (out.size() < n && ReportWaiting(ms) && read(report[0], &w, sizeof w) == sizeof w)
            out.push_back(w);
        return out;
    }

    // Plays the terminal that changes its size.
    void Resize(int newCols, int newRows) {
        winsize ws{};
        ws.ws_row = uint16_t(newRows);
        ws.ws_col = uint16_t(newCols);
        ASSERT_EQ(ioctl(master, TIOCSWINSZ, &ws), 0);
    }

    template <typename T> std::vector<T> Reports() {
        std::vector<T> out;
        T v;
        while (read(report[0], &v, sizeof v) == sizeof v) out.push_back(v);
        return out;
    }

    termios Now() {
        termios t{};
        tcgetattr(slave, &t);
        return t;
    }
};

bool SameTermios(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// What every way out must have written last: main screen, cursor shown in the user's style.
void ExpectGivenBack(const PtyChild& child) {
    size_t left = child.output.rfind("\x1b[?1049l");
    ASSERT_NE(left, std::string::npos) << "main screen";
    size_t shown = child.output.rfind("\x1b[?25h");
    EXPECT_NE(shown, std::string::npos);
    EXPECT_NE(child.output.rfind("\x1b[0 q"), std::string::npos) << "user's cursor style";
    EXPECT_LT(child.output.rfind("\x1b[?1049h"), left);
}

// A stopped program has given the terminal back; continued, it sets it up again and repaints.
void ExpectStoppedThenRepaintedOnContinue(PtyChild& child) {
    int status = child.Wait(3000, true);
    ASSERT_TRUE(WIFSTOPPED(status)) << status;
    EXPECT_TRUE(SameTermios(child.Now(), child.before)) << "cooked while stopped";
    ExpectGivenBack(child);
    child.output.clear();
    kill(child.pid, SIGCONT);
    EXPECT_TRUE(child.Read(2000, "\x1b[2J")) << "set up again and repainted";
    EXPECT_EQ(child.Now().c_lflag & ICANON, 0u);
}

TEST(TerminalPty, RefusesWhenNotATerminal) {
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[0], STDIN_FILENO);
        char error[200] = "";
        Backend* backend = OpenTerminalBackend(error, sizeof error);
        _exit(backend == nullptr && std::strstr(error, "terminal") && !std::strchr(error, '\n')
                  ? 0
                  : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    close(fds[0]);
    close(fds[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

TEST(TerminalPty, RawKeysThroughTheTtyThenExit) {
    PtyChild child;
    ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys));
    termios raw = child.Now();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO | ISIG), 0u);
    EXPECT_EQ(raw.c_iflag & (IXON | ICRNL), 0u);
    // Ctrl+S, Enter, Ctrl+C (the break word), both Backspaces, an arrow cut in two, é.
    child.Send("\x13\r\x03\x7f\x08\x1b[");
    usleep(5000);
    child.Send("A\xc3\xa9\x1b");
    usleep(150000); // a lone Esc
    child.Send("q");
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
    EXPECT_EQ(child.Reports<uint16_t>(),
              (std::vector<uint16_t>{19, 13, 0, 8, 8, 0x4800, 130, 27, 'q'}));
    EXPECT_TRUE(SameTermios(child.Now(), child.before));
    ExpectGivenBack(child);
}

TEST(TerminalPty, TypeAheadTakesNoMoreThanItHolds) {
    PtyChild child;
    child.Start(CountBatches);
    child.AnswerQueries();
    child.Send(std::string(200, 'a') + "q");
    int status = child.Wait(5000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    int total = 0;
    for (uint16_t n : child.Reports<uint16_t>()) {
        EXPECT_LE(n, KeyBufferSize);
        total += n;
    }
    EXPECT_EQ(total, 201) << "what did not fit waited in the tty, nothing was lost";
}

// Every signal that ends the process by default, sent while the program waits for a key: the
// terminal given back, then the signal's own end, so the exit status is the signal's.
TEST(TerminalPty, EndSignalsGiveTheTerminalBack) {
    for (int sig : EndingSignals()) {
        SCOPED_TRACE(strsignal(sig));
        PtyChild child;
        ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys));
        kill(child.pid, sig);
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFSIGNALED(status)) << strsignal(sig) << " " << status;
        EXPECT_EQ(WTERMSIG(status), sig);
        EXPECT_TRUE(SameTermios(child.Now(), child.before)) << strsignal(sig);
        ExpectGivenBack(child);
    }
}

// A signal ignored when the program starts (nohup, a background job) stays ignored.
TEST(TerminalPty, SignalsIgnoredAtStartStayIgnored) {
    PtyChild child;
    child.ignored = {SIGHUP, SIGUSR1, SIGRTMIN};
    ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys));
    for (int sig : child.ignored) kill(child.pid, sig);
    EXPECT_EQ(child.Wait(200), -1) << "still running";
    child.Send("q");
    int status = child.Wait(3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

// A crash signal is handled at once, wherever the program is: the terminal given back, then
// the signal passed on (to the sanitizers' handler where they run), with its own previous
// action, also where another crash signal was ignored when the program started.
TEST(TerminalPty, CrashSignalsGiveTheTerminalBack) {
    const struct {
        int sig;
        std::vector<int> ignored;
    } cases[] = {{SIGSEGV, {}}, {SIGABRT, {}}, {SIGXCPU, {SIGSYS}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(strsignal(c.sig));
        PtyChild child;
        child.ignored = c.ignored;
        ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys));
        kill(child.pid, c.sig);
        int status = child.Wait(5000);
        ASSERT_NE(status, -1) << "ended";
        EXPECT_FALSE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_TRUE(SameTermios(child.Now(), child.before));
        ExpectGivenBack(child);
    }
}

TEST(TerminalPty, StopAndContinueFromOutside) {
    PtyChild child;
    ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys, false));
    kill(child.pid, SIGTSTP);
    ASSERT_NO_FATAL_FAILURE(ExpectStoppedThenRepaintedOnContinue(child));
    // Set up once after the continue, even as keys come (and with no second query, whose
    // answer could come after the end and land in the shell).
    child.Send("x");
    EXPECT_EQ(child.TakeReports(1, 3000), std::vector<uint16_t>{'x'});
    child.Read(200);
    size_t setUp = child.output.find("\x1b[?1049h");
    ASSERT_NE(setUp, std::string::npos);
    EXPECT_EQ(child.output.find("\x1b[?1049h", setUp + 1), std::string::npos) << "set up twice";
    EXPECT_EQ(child.output.find("\x1b[c"), std::string::npos) << "asked again";
    kill(child.pid, SIGTSTP); // a second stop is handled as the first was
    ASSERT_NO_FATAL_FAILURE(ExpectStoppedThenRepaintedOnContinue(child));
    child.Send("q");
    int status = child.Wait(3000);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

// A terminal left non-blocking by an earlier program: blocking while the program runs, so a
// full output queue waits rather than fails, and non-blocking again after; also where standard
// input and output are two opens of the terminal, each with flags of its own.
TEST(TerminalPty, NonBlockingTerminalBlocksWhileRunning) {
    for (bool separate : {false, true}) {
        SCOPED_TRACE(separate ? "two opens" : "one open");
        PtyChild child;
        child.nonBlocking = true;
        child.separateOutput = separate;
        child.Start(FloodFrames);
        usleep(300000); // nobody reads: the output queue fills
        for (int fd : {child.slave, child.output2}) {
            if (fd >= 0) {
                EXPECT_EQ(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "blocking while it runs";
            }
        }
        int status = child.Wait(10000);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 7) << "every frame written";
        for (int fd : {child.slave, child.output2}) {
            if (fd >= 0) {
                EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0) << "the flag as it was found";
            }
        }
        ExpectGivenBack(child);
    }
}

// A stop that cannot be caught (SIGSTOP) while a frame waits for room in a full terminal cuts
// the frame's write short; after the continue the rest of the frame follows, not its start
// again: the bytes are those of a run that was never stopped.
TEST(TerminalPty, StopMidFrameWritesTheRestAfterTheContinue) {
    std::string written[2];
    for (int stops : {0, 3}) {
        SCOPED_TRACE(stops);
        PtyChild child;
        child.Start(FloodFrames);
        for (int i = 0; i < stops; i++) {
            usleep(100000); // nobody reads: the write waits for room
            kill(child.pid, SIGSTOP);
            ASSERT_TRUE(WIFSTOPPED(child.Wait(3000, true))); // what it wrote is read meanwhile
            kill(child.pid, SIGCONT);
        }
        int status = child.Wait(10000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        written[stops > 0] = child.output;
    }
    EXPECT_TRUE(written[1] == written[0])
        << written[1].size() << " bytes, " << written[0].size() << " without the stops";
}

// A buzz's two tones: on the Linux console each at its own pitch and length, elsewhere one
// bell for the whole buzz, and one for each buzz; no bell without a tone. The synchronized-output
// query is not sent to the Linux console, which would show it.
TEST(TerminalPty, BuzzOnTheConsoleAndElsewhere) {
    const struct {
        const char* term;
        Body body;
        std::vector<std::string> bells; // what comes before each BEL, in order
    } cases[] = {
        {"linux", BuzzThenEcho, {"\x1b[10;440]\x1b[11;120]", "\x1b[10;350]\x1b[11;120]"}},
        {"xterm-256color", BuzzThenEcho, {""}},
        {"xterm-256color", BuzzTwiceThenEcho, {"", ""}},
        {"xterm-256color", EchoKeys, {}},
        {"linux", EchoKeys, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.term + std::to_string(c.bells.size()));
        PtyChild child;
        child.term = c.term;
        ASSERT_NO_FATAL_FAILURE(child.Start(c.body));
        child.AnswerQueries();
        child.Send("q");
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << c.term << " " << status;
        std::vector<std::string> bells;
        for (size_t at = child.output.find('\a'); at != std::string::npos;
             at = child.output.find('\a', at + 1)) {
            std::string before = child.output.substr(0, at);
            size_t pitch = before.rfind("\x1b[10;");
            bells.push_back(pitch == std::string::npos ? "" : before.substr(pitch));
        }
        EXPECT_EQ(bells, c.bells) << c.term;
        bool console = std::strcmp(c.term, "linux") == 0;
        EXPECT_EQ(child.output.find("\x1b[?2026$p") == std::string::npos, console) << c.term;
    }
}

// The frames reach the terminal as written, whatever the user's output settings: a line's end
// not doubled (ONLCR, on by default) nor a carriage return made a new line (OCRNL).
TEST(TerminalPty, FramesReachTheTerminalAsWritten) {
    for (tcflag_t flags : {tcflag_t(0), tcflag_t(OCRNL)}) {
        SCOPED_TRACE(flags);
        PtyChild child;
        child.outputFlags = flags;
        ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(TwoRowsThenEcho));
        const std::string secondRow = "\r\n" + std::string(PageCols, 'A');
        ASSERT_TRUE(child.Read(2000, secondRow.c_str())) << child.output;
        child.Send("q");
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(child.output.find("\r\r"), std::string::npos);
        EXPECT_EQ(child.output.find("\n\n"), std::string::npos);
    }
}

// The terminal's suspend character, pressed in the program, stops it as the terminal would:
// the terminal given back while stopped, the page repainted after the continue. Where the
// suspend character is another key, or turned off, or stopping is ignored, Ctrl+Z is a key.
TEST(TerminalPty, SuspendKeyStopsUnlessTurnedOff) {
    const struct {
        int vsusp;           // -1: as the pty starts (Ctrl+Z)
        bool stopIgnored;    // SIGTSTP ignored at start
        const char* stopKey; // the key that stops, or nullptr
    } cases[] = {
        {-1, false, "\x1a"},
        {0x19, false, "\x19"},
        {_POSIX_VDISABLE, false, nullptr},
        {-1, true, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.vsusp);
        PtyChild child;
        child.suspendChar = c.vsusp;
        if (c.stopIgnored) child.ignored = {SIGTSTP};
        ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys, false));
        std::vector<uint16_t> keys;
        if (!c.stopKey || c.stopKey[0] != 0x1a) {
            child.Send("\x1a");
            keys.push_back(26);
        }
        if (c.stopKey) {
            child.Send(c.stopKey);
            ASSERT_NO_FATAL_FAILURE(ExpectStoppedThenRepaintedOnContinue(child));
        } else {
            EXPECT_EQ(child.Wait(200, true), -1) << "not stopped";
        }
        child.Send("q");
        keys.push_back('q');
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(child.Reports<uint16_t>(), keys);
    }
}

// Keys that come while the suspend key gives the terminal back (it waits there for the late
// answer to its queries) are dropped with it: they do not come after the continue. Also where
// they take more than one read there, the last one shorter: nothing past what a read brought is
// taken as input (an Esc held from there would come as a key after the continue).
TEST(TerminalPty, KeysAtTheSuspendAreDropped) {
    const struct {
        bool answered;           // the queries answered before the suspend key
        std::string first, then; // the suspend key and what comes with it, what comes after
    } cases[] = {
        {false, "\x1a", "xy\x1b[?62;22c"},
        {true, "\x1a" + std::string(KeyBufferSize - 1, 'x') + std::string(256, '\x1b') + "yyyy",
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answered ? "answered" : "not answered");
        PtyChild child;
        if (c.answered) {
            ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys, false));
        } else {
            child.Start(EchoKeys, false);
            ASSERT_TRUE(child.Read(2000, "\x1b[2J")) << "first frame";
        }
        child.Send(c.first);
        if (!c.then.empty()) {
            usleep(20000);
            child.Send(c.then);
        }
        ASSERT_NO_FATAL_FAILURE(ExpectStoppedThenRepaintedOnContinue(child));
        child.Send("q");
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(child.Reports<uint16_t>(), std::vector<uint16_t>{'q'});
    }
}

// A terminal smaller than the page is asked for the page's size (no more than it lacks);
// one that answers by resizing shows the page at once and gets its own size back at the end.
TEST(TerminalPty, SmallTerminalAskedForThePageSizeAndGivenItsSizeBack) {
    const struct {
        int cols, rows;
        const char* request; // nullptr: none
        const char* term;
    } cases[] = {
        {80, 24, "\x1b[8;25;80t", "xterm-256color"},
        {100, 20, "\x1b[8;25;100t", "xterm-256color"},
        {70, 30, "\x1b[8;30;80t", "xterm-256color"},
        {80, 25, nullptr, "xterm-256color"},
        {0, 24, nullptr, "xterm-256color"}, // a width it does not give: taken as large enough
        {80, 24, nullptr, "linux"},         // the console's size is its video mode's: the notice
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.cols) + "x" + std::to_string(c.rows) + " " + c.term);
        PtyChild child;
        child.cols = c.cols;
        child.rows = c.rows;
        child.term = c.term;
        ASSERT_NO_FATAL_FAILURE(child.Start(EchoKeys));
        if (c.request) {
            ASSERT_TRUE(child.Read(2000, c.request)) << child.output;
            child.Resize(std::max(c.cols, 80), std::max(c.rows, 25));
        }
        child.AnswerQueries();
        ASSERT_TRUE(child.Read(2000, "\x1b[2J"));
        child.Read(100);
        bool small = !c.request && c.cols > 0 && (c.cols < 80 || c.rows < 25);
        EXPECT_EQ(child.output.find("80x25") != std::string::npos, small) << "the notice";
        if (!c.request) {
            EXPECT_EQ(child.output.find("\x1b[8;"), std::string::npos) << "no request";
        }
        if (small) child.Resize(80, 25);
        child.Send("q");
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        if (c.request) {
            std::string back =
                "\x1b[8;" + std::to_string(c.rows) + ";" + std::to_string(c.cols) + "t";
            size_t at = child.output.rfind(back);
            ASSERT_NE(at, std::string::npos) << "the size as found";
            EXPECT_GT(at, child.output.rfind("\x1b[?25l")) << "after the last frame";
        }
    }
}

// A terminal that took the page's size on request, made small again while the program was
// stopped and resized again on the request after the continue, gets back at the end the size
// it had when the program started, not the one it had at the continue. The waits for the
// continue and for the resize take their own signal alone: any other waiting there (one sent
// to end the program) is left for the program to act on.
TEST(TerminalPty, ResizedWhileStoppedGetsTheSizeFoundAtStartBack) {
    PtyChild child;
    child.rows = 24;
    ASSERT_NO_FATAL_FAILURE(child.Start(ReportSignalWaits, false));
    ASSERT_TRUE(child.Read(2000, "\x1b[8;25;80t")) << child.output;
    // Not the terminal of the child's session: each resize is told to it by hand.
    child.Resize(80, 25);
    kill(child.pid, SIGWINCH);
    ASSERT_NO_FATAL_FAILURE(child.AnswerQueries());
    ASSERT_TRUE(child.Read(2000, "\x1b[2J")) << "first frame";
    kill(child.pid, SIGTSTP);
    ASSERT_TRUE(WIFSTOPPED(child.Wait(3000, true)));
    EXPECT_NE(child.output.find("\x1b[8;24;80t"), std::string::npos) << "its size while stopped";
    child.Resize(70, 20);
    size_t mark = child.output.size();
    kill(child.pid, SIGCONT);
    ASSERT_TRUE(child.Read(2000, "\x1b[8;25;80t", mark)) << "asked again";
    child.Resize(80, 25);
    kill(child.pid, SIGWINCH);
    ASSERT_TRUE(child.Read(2000, "\x1b[2J", mark)) << "the page again";
    child.Send("q");
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    size_t back = child.output.rfind("\x1b[8;24;80t");
    ASSERT_NE(back, std::string::npos) << "the size as found";
    EXPECT_GT(back, child.output.rfind("\x1b[?25l")) << "after the last frame";
    EXPECT_EQ(child.output.find("\x1b[8;20;70t"), std::string::npos);
    auto only = [](int sig) { return uint64_t(1) << (sig - 1); };
    std::vector<uint64_t> waits = child.Reports<uint64_t>();
    ASSERT_GE(waits.size(), 2u) << "the continue's wait, then the resize's";
    EXPECT_EQ(waits[0], only(SIGCONT));
    for (size_t i = 1; i < waits.size(); i++) EXPECT_EQ(waits[i], only(SIGWINCH)) << i;
}

// A terminal that ignores the request: the notice says what is needed and how; keys typed
// meanwhile wait until the page is shown, but for the break key, which still ends the program.
TEST(TerminalPty, NoticeHoldsTheKeysUntilThePageShows) {
    // The waits for what must come are long, so a loaded machine or a sanitizer build never
    // fails them; they end as soon as it comes.
    PtyChild child;
    child.rows = 24;
    ASSERT_NO_FATAL_FAILURE(child.Start(EchoKeys));
    child.AnswerQueries();
    ASSERT_TRUE(child.Read(10000, "at least 80x25")) << child.output;
    child.Send("a\x1b[A");
    EXPECT_FALSE(child.ReportWaiting(300)) << "keys wait while the notice is up";
    child.Resize(80, 25);
    EXPECT_EQ(child.TakeReports(2, 10000), (std::vector<uint16_t>{'a', 0x4800}));
    size_t mark = child.output.size();
    child.Resize(80, 24);
    ASSERT_TRUE(child.Read(10000, "at least 80x25", mark));
    mark = child.output.size();
    child.Resize(79, 24); // still too small: the notice again, with the size now
    ASSERT_TRUE(child.Read(10000, "this one is 79x24", mark));
    child.Send("\x03");
    EXPECT_EQ(child.TakeReports(1, 10000), std::vector<uint16_t>{0}) << "the break acts at once";
    child.Send("q");
    EXPECT_FALSE(child.ReportWaiting(200));
    child.Read(200);
    size_t again = child.output.find("at least 80x25", mark);
    EXPECT_EQ(child.output.find("at least 80x25", again + 1), std::string::npos)
        << "the notice written once while the size stays";
    child.Resize(80, 25);
    int status = child.Wait(10000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    EXPECT_EQ(child.Reports<uint16_t>(), std::vector<uint16_t>{'q'});
    EXPECT_EQ(child.output.find("\x1b[8;24;80t"), std::string::npos)
        << "the size was never changed by the program";
    EXPECT_EQ(child.output.find('\a'), std::string::npos) << "no tone, no bell";
    ExpectGivenBack(child);
}

// More keys than the type-ahead buffer holds, typed while the notice is up: the break still
// acts while the decoder has room for it, and the rest reach the program in order, none lost,
// once the page shows (what does not fit waits in the terminal's own queue).
TEST(TerminalPty, ManyKeysWaitWhileTheNoticeIsUp) {
    PtyChild child;
    child.rows = 24;
    ASSERT_NO_FATAL_FAILURE(child.Start(EchoKeys));
    child.AnswerQueries();
    ASSERT_TRUE(child.Read(10000, "at least 80x25")) << child.output;
    child.Send(std::string(30, 'a') + "\x03");
    EXPECT_EQ(child.TakeReports(1, 10000), std::vector<uint16_t>{0}) << "the break acts at once";
    child.Send(std::string(40, 'b'));
    EXPECT_FALSE(child.ReportWaiting(300)) << "keys wait while the notice is up";
    child.Resize(80, 25);
    EXPECT_EQ(child.TakeReports(40, 10000), std::vector<uint16_t>(40, 'b'));
    child.Send("q");
    int status = child.Wait(10000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

// The suspend key while the notice is up stops the program too; after the continue the
// notice is shown again.
TEST(TerminalPty, SuspendKeyWhileTheNoticeIsUp) {
    PtyChild child;
    child.rows = 24;
    ASSERT_NO_FATAL_FAILURE(child.Start(EchoKeys, false));
    child.AnswerQueries();
    ASSERT_TRUE(child.Read(10000, "at least 80x25")) << child.output;
    child.Send("\x1a");
    ASSERT_NO_FATAL_FAILURE(ExpectStoppedThenRepaintedOnContinue(child));
    EXPECT_TRUE(child.Read(10000, "at least 80x25")) << "the notice again";
    // (No resize reaches a terminal that is no one's controlling one: the break ends it.)
    child.Send("\x03");
    EXPECT_EQ(child.TakeReports(1, 10000), std::vector<uint16_t>{0}) << "running again";
}

// A resize that leaves the terminal large enough repaints the whole page: the terminal may
// have moved or cleared what it showed.
TEST(TerminalPty, ResizeRepaintsThePage) {
    PtyChild child;
    ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys));
    child.Read(100);
    size_t mark = child.output.size();
    child.Resize(100, 30);
    EXPECT_TRUE(child.Read(5000, "\x1b[2J", mark)) << "repainted";
    child.Send("q");
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
}

// The end of input (the terminal closed) ends the program at once: while it waits for a key,
// and while it waits at its exit for the answer to its queries.
TEST(TerminalPty, EndOfInputEndsAtOnce) {
    for (bool exiting : {false, true}) {
        SCOPED_TRACE(exiting ? "at the exit" : "waiting for a key");
        PtyChild child;
        if (exiting) {
            child.Start(EchoKeys, false);
            ASSERT_TRUE(child.Read(2000, "\x1b[2J")) << "first frame";
            child.Send("q"); // the queries left unanswered: the exit waits for the answer
            usleep(20000);
        } else {
            ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys, false));
        }
        close(child.master);
        close(child.slave);
        child.master = child.slave = -1;
        int status = child.Wait(2000);
        ASSERT_TRUE(WIFEXITED(status)) << "ended, not spinning: " << status;
        if (!exiting) {
            EXPECT_EQ(WEXITSTATUS(status), 1);
        }
    }
}

// An answer to the start-up queries that comes only as the program ends is read and dropped
// there: nothing is left for the shell.
TEST(TerminalPty, LateAnswerIsNotLeftForTheShell) {
    PtyChild child;
    child.Start(EchoKeys, false);
    ASSERT_TRUE(child.Read(2000, "\x1b[2J")) << "first frame";
    child.Send("q");
    usleep(20000);
    child.Send("\x1b[?62;22c");
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    termios t = child.Now(); // out of canonical mode, where a part line would not count
    t.c_lflag &= ~tcflag_t(ICANON);
    ASSERT_EQ(tcsetattr(child.slave, TCSANOW, &t), 0);
    int waiting = -1;
    ASSERT_EQ(ioctl(child.slave, FIONREAD, &waiting), 0);
    EXPECT_EQ(waiting, 0) << "bytes left in the terminal's input";
}

// A look at the keys returns at once when none is there.
TEST(TerminalPty, LookingAtTheKeysDoesNotWait) {
    PtyChild child;
    child.Start(LookOnce); // the queries left unanswered: no input at all
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFEXITED(status)) << "returned without a key: " << status;
    EXPECT_EQ(WEXITSTATUS(status), 7);
}

// A signal sent during a wait ends the wait and the program, as it would while it waits for a key.
TEST(TerminalPty, SignalEndsADelay) {
    PtyChild child;
    ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(WaitAMinute));
    kill(child.pid, SIGTERM);
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    ExpectGivenBack(child);
}

// Outside a UTF-8 locale each byte above 127 is one Latin-1 character.
TEST(TerminalPty, Latin1KeysOutsideAUtf8Locale) {
    PtyChild child;
    child.locale = "C";
    ASSERT_NO_FATAL_FAILURE(child.StartToFirstFrame(EchoKeys));
    child.Send("\xe9q");
    int status = child.Wait(3000);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
    EXPECT_EQ(child.Reports<uint16_t>(), (std::vector<uint16_t>{130, 'q'}));
}

// The terminal's answer to the synchronized-output query: the frames are wrapped in it where
// the mode is there (set, reset or permanently set), not where it is unsupported.
TEST(TerminalPty, SynchronizedOutputWhereTheTerminalHasIt) {
    const struct {
        const char* reply;
        bool sync;
    } cases[] = {
        {"\x1b[?2026;1$y", true},
        {"\x1b[?2026;2$y", true},
        {"\x1b[?2026;4$y", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply + 1);
        PtyChild child;
        child.Start(ShowKeys);
        ASSERT_TRUE(child.Read(2000, "\x1b[c"));
        child.Send(std::string(c.reply) + "\x1b[?62;22c");
        ASSERT_TRUE(child.Read(2000, "\x1b[2J"));
        size_t mark = child.output.size();
        child.Send("x");
        EXPECT_EQ(child.TakeReports(1, 3000), std::vector<uint16_t>{'x'});
        child.Send("q");
        int status = child.Wait(3000);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 7) << status;
        EXPECT_EQ(child.output.find("\x1b[?2026h", mark) != std::string::npos, c.sync);
    }
}

} // namespace
