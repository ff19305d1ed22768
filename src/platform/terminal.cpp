// The terminal backend: the emulated PC on the terminal of standard input and output. This
// file is the tty plumbing: setting the terminal up, its size, input and the waits; what is
// written comes from the frame writer, what is read goes through the key decoder, and which
// signals reach the waits is the signal policy's (termsignals.h).
#include "platform/terminal.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <poll.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "platform/hostcalls.h"
#include "platform/termenv.h"
#include "platform/termframe.h"
#include "platform/termkeys.h"
#include "platform/termsignals.h"

namespace {

using namespace termsig;

// The exit code when the terminal goes away (end of input, hang-up, I/O error).
constexpr int TerminalGoneCode = 1;
// How long the exit waits for the terminal's answers to the start-up queries, so that a
// late answer does not land in the shell.
constexpr int ReplyWaitMs = 100;
// A held Esc is given as a key this much before its timeout, so that the frame it causes
// is on the terminal within the timeout and not just after it.
constexpr int64_t EscFrameAllowanceMs = 1;
// Length of the Linux console's bell for a tone that no wait follows.
constexpr int DefaultBellMs = 125;
// How long a terminal smaller than the page has to answer the window-size request by
// resizing, before the notice shows.
constexpr int ResizeWaitMs = 500;

// The monotonic clock in microseconds; the key decoder counts in whole milliseconds.
int64_t NowUs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

int64_t NowMs() {
    return NowUs() / 1000;
}

timespec UsToTimespec(int64_t us) {
    return timespec{time_t(us / 1000000), long(us % 1000000) * 1000L};
}

class TerminalBackend final : public Backend {
  public:
    bool Start(char* error, size_t errorSize);

    bool ColourDisplay() override { return abilities_.colour; }
    void Present() override { Show(DefaultBellMs); }
    void PollKeys(KeyBuffer& keys, bool block) override;
    void Delay(uint16_t ms) override;
    void Tone(uint16_t hz) override;
    void ToneOff() override;
    std::tm LocalTime(int& hundredths) override;
    [[noreturn]] void Exit(int code) override;

  private:
    void TakeTerminal(bool query);
    void GiveBack();
    void Show(int bellMs);
    void Send(const std::string& bytes);
    void ReadInput(KeyBuffer& keys, int64_t timeoutUs);
    void MoveDecoded(KeyBuffer& keys);
    void ServiceSignals();
    void Suspend();
    void QuerySize();
    bool Small() const { return cols_ > 0 && rows_ > 0 && (cols_ < PageCols || rows_ < PageRows); }
    void AskForPageSize();
    void FeedInput(const uint8_t* bytes, ssize_t n, int64_t now);
    void WaitWhileSmall(KeyBuffer& keys);
    void Sleep(const timespec* timeout);
    [[noreturn]] void TerminalGone();
    [[noreturn]] void EndBySignal(int sig);

    TermAbilities abilities_{};
    TermScreen screen_;
    KeyDecoder decoder_;
    std::string frame_;
    sigset_t waitMask_{}; // the signal mask while waiting: the flag signals let in
    int cols_ = 0, rows_ = 0;
    int foundCols_ = 0, foundRows_ = 0; // the size before the program asked for another
    bool sizeAsked_ = false;
    bool noticeShown_ = false;
    bool queried_ = false;
    bool speakerOn_ = false;
    int suspendKey_ = -1; // the terminal's suspend character, -1 when it is turned off
    uint16_t bellHz_ = 0; // a tone that started and has not rung yet
};

bool TerminalBackend::Start(char* error, size_t errorSize) {
    if (!ReadUserTerminal()) {
        std::snprintf(error, errorSize, "keldrix: cannot read the terminal's settings: %s",
                      std::strerror(errno));
        return false;
    }
    bool utf8 = LocaleIsUtf8();
    abilities_ = DetectAbilities(std::getenv("TERM"), std::getenv("COLORTERM"),
                                 std::getenv("NO_COLOR"), utf8);
    decoder_ = KeyDecoder(utf8);
    SetRestoreText(abilities_.linuxConsole, 0, 0);
    InstallSignalPolicy(waitMask_);
    SaveFileFlags();
    // With ISIG off the suspend character arrives as a byte; it stops the program as the
    // terminal would have, unless the user turned it off or stopping is ignored.
    cc_t suspend = UserTerminal().c_cc[VSUSP];
    if (suspend != _POSIX_VDISABLE && StopHandled()) suspendKey_ = suspend;
    TakeTerminal(true);
    return true;
}

void TerminalBackend::TakeTerminal(bool query) {
    termios raw = UserTerminal();
    raw.c_iflag &=
        ~tcflag_t(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF);
    raw.c_oflag &= ~tcflag_t(OPOST);
    raw.c_lflag &= ~tcflag_t(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    raw.c_cflag &= ~tcflag_t(CSIZE | PARENB);
    raw.c_cflag |= CS8;
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    MakeBlocking();
    MarkTaken();
    // Alternate screen, autowrap off, cursor hidden until a frame places it.
    std::string setup = "\x1b[?1049h\x1b[?7l\x1b[?25l";
    if (query) {
        // Ask whether synchronized output is there (not on the Linux console, which would
        // show the query), then the device attributes that every terminal answers.
        if (!abilities_.linuxConsole) setup += "\x1b[?2026$p";
        setup += "\x1b[c";
        queried_ = true;
    }
    Send(setup);
    screen_ = TermScreen{};
    noticeShown_ = false;
    QuerySize();
    AskForPageSize();
}

// A terminal smaller than the page is asked to resize its text area to the page's size (no
// dimension smaller than it is), and given a moment to do it; many terminals ignore the
// request, and then the notice shows. Where the request changed the size, the size as found
// goes back on every way out. The Linux console's size is its video mode's: not asked.
void TerminalBackend::AskForPageSize() {
    if (!Small() || abilities_.linuxConsole) return;
    if (!sizeAsked_) {
        foundCols_ = cols_;
        foundRows_ = rows_;
        sizeAsked_ = true;
    }
    char ask[40];
    std::snprintf(ask, sizeof ask, "\x1b[8;%d;%dt", std::max(rows_, PageRows),
                  std::max(cols_, PageCols));
    Send(ask);
    // The resize comes as SIGWINCH, which is blocked here: taken straight from the queue.
    sigset_t resize;
    sigemptyset(&resize);
    sigaddset(&resize, SIGWINCH);
    int64_t until = NowUs() + int64_t(ResizeWaitMs) * 1000;
    for (int64_t left = until - NowUs(); Small() && left > 0; left = until - NowUs()) {
        timespec ts = UsToTimespec(left);
        if (Host.sigtimedwait(&resize, nullptr, &ts) == SIGWINCH) QuerySize();
    }
    if (cols_ != foundCols_ || rows_ != foundRows_)
        SetRestoreText(abilities_.linuxConsole, foundCols_, foundRows_);
}

// The terminal given back on a way out: the answers to our queries and every key still
// pending are read and dropped first, so that none of them reaches the shell.
void TerminalBackend::GiveBack() {
    if (!Taken()) return;
    int64_t until = NowMs() + ReplyWaitMs;
    for (;;) {
        bool waitForReply = queried_ && !decoder_.attributesReplied;
        int64_t timeout = waitForReply ? until - NowMs() : 0;
        pollfd pfd{STDIN_FILENO, POLLIN, 0};
        if (poll(&pfd, 1, int(timeout > 0 ? timeout : 0)) <= 0 || !(pfd.revents & POLLIN)) break;
        uint8_t buf[256];
        ssize_t n = read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++) decoder_.Feed(buf[i], NowMs());
        uint16_t dropped;
        while (decoder_.Next(dropped)) {
        }
    }
    GiveBackNow();
}

void TerminalBackend::Send(const std::string& bytes) {
    if (!bytes.empty() && !WriteAll(bytes.data(), bytes.size())) TerminalGone();
}

void TerminalBackend::QuerySize() {
    winsize ws{};
    if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0) {
        cols_ = ws.ws_col;
        rows_ = ws.ws_row;
    }
}

// One frame in one write: the changed cells, the cursor, and the bell of a tone that has
// just started. While the terminal is too small only the notice is written, once.
void TerminalBackend::Show(int bellMs) {
    frame_.clear();
    if (Small()) {
        if (!noticeShown_) WriteSizeNotice(cols_, rows_, frame_);
        noticeShown_ = true;
        screen_ = TermScreen{};
        bellHz_ = 0;
        Send(frame_);
        return;
    }
    noticeShown_ = false;
    abilities_.sync = decoder_.syncReply >= 1 && decoder_.syncReply <= 3;
    WriteFrame(screen_, PageView{Pc.page, Pc.videoMode, Pc.cursorShape, Pc.cursorCol, Pc.cursorRow},
               abilities_, frame_);
    if (bellHz_ != 0) {
        if (abilities_.linuxConsole) {
            char pitch[48];
            std::snprintf(pitch, sizeof pitch, "\x1b[10;%d]\x1b[11;%d]", int(bellHz_),
                          bellMs < 1      ? 1
                          : bellMs > 2000 ? 2000
                                          : bellMs);
            frame_ += pitch;
        }
        frame_ += '\a';
        bellHz_ = 0;
    }
    Send(frame_);
}

void TerminalBackend::MoveDecoded(KeyBuffer& keys) {
    uint16_t word;
    while (keys.Free() > 0 && decoder_.Next(word)) keys.Push(word);
}

// Waits up to timeoutUs microseconds (-1: for ever) for input and decodes it, reading no more bytes
// than the type-ahead buffer has room for: the rest stays in the terminal's own input queue.
void TerminalBackend::ReadInput(KeyBuffer& keys, int64_t timeoutUs) {
    MoveDecoded(keys);
    if (keys.Free() == 0 || decoder_.Queued() > 0) return;
    pollfd pfd{STDIN_FILENO, POLLIN, 0};
    timespec ts = UsToTimespec(timeoutUs < 0 ? 0 : timeoutUs);
    int r = ppoll(&pfd, 1, timeoutUs < 0 ? nullptr : &ts, &waitMask_);
    if (r < 0) {
        if (errno != EINTR) TerminalGone();
        ServiceSignals();
        return;
    }
    int64_t now = NowMs();
    if (r > 0 && (pfd.revents & POLLIN)) {
        uint8_t buf[KeyBufferSize];
        ssize_t n = read(STDIN_FILENO, buf, size_t(keys.Free()));
        if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) TerminalGone();
        FeedInput(buf, n, now);
    } else if (r > 0) {
        TerminalGone(); // hang-up or error without data
    }
    decoder_.Expire(now + EscFrameAllowanceMs);
    MoveDecoded(keys);
    ServiceSignals(); // a signal can come in with the input, not only instead of it
}

// Input bytes into the decoder. The keys before the suspend key count; what follows it is
// dropped, as the terminal's own suspend flushes its input.
void TerminalBackend::FeedInput(const uint8_t* bytes, ssize_t n, int64_t now) {
    for (ssize_t i = 0; i < n && !gotStop; i++) {
        if (bytes[i] == suspendKey_)
            gotStop = 1;
        else
            decoder_.Feed(bytes[i], now);
    }
}

// While the notice is up, keys wait (decoded, then in the terminal's own queue) until the page
// is shown; only the break key acts at once, so that Ctrl+C still ends the program. Returns
// after a signal (a resize among them) or some input.
void TerminalBackend::WaitWhileSmall(KeyBuffer& keys) {
    // Each byte gives at most two keys (a held Esc and its own).
    int room = (KeyDecoder::QueueSize - decoder_.Queued()) / 2;
    pollfd pfd{STDIN_FILENO, short(room > 0 ? POLLIN : 0), 0};
    int r = ppoll(&pfd, 1, nullptr, &waitMask_);
    if (r < 0) {
        if (errno != EINTR) TerminalGone();
        ServiceSignals();
        return;
    }
    if (!(pfd.revents & POLLIN)) TerminalGone(); // hang-up or error without data
    uint8_t buf[KeyDecoder::QueueSize];
    ssize_t n = read(STDIN_FILENO, buf, size_t(room));
    if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN)) TerminalGone();
    FeedInput(buf, n, NowMs());
    if (decoder_.TakeBreak()) keys.Push(BreakKeyWord);
    ServiceSignals(); // a signal can come in with the input, not only instead of it
}

void TerminalBackend::PollKeys(KeyBuffer& keys, bool block) {
    Show(DefaultBellMs);
    if (!Small()) ReadInput(keys, 0);
    while (block && keys.count == 0) {
        if (Small()) {
            WaitWhileSmall(keys);
            if (!Small()) MoveDecoded(keys); // the keys that waited
            continue;
        }
        // For ever, or until a held Esc is due to count as a key of its own (timed to the
        // microsecond, so that its frame comes within the timeout).
        int64_t deadline = decoder_.Deadline();
        int64_t dueUs = (deadline - EscFrameAllowanceMs) * 1000;
        ReadInput(keys, deadline < 0 ? -1 : std::max<int64_t>(0, dueUs - NowUs()));
    }
}

void TerminalBackend::Delay(uint16_t ms) {
    Show(ms);
    int64_t until = NowUs() + int64_t(ms) * 1000;
    for (int64_t left = int64_t(ms) * 1000; left > 0; left = until - NowUs()) {
        timespec ts = UsToTimespec(left);
        Sleep(&ts);
    }
}

// Waits for a signal or the timeout (nullptr: none). No events asked for: only a hang-up or
// an error ends the sleep early.
void TerminalBackend::Sleep(const timespec* timeout) {
    pollfd pfd{STDIN_FILENO, 0, 0};
    int r = ppoll(&pfd, 1, timeout, &waitMask_);
    if (r != 0 && !(r < 0 && errno == EINTR)) TerminalGone();
    ServiceSignals(); // also when the timeout and a signal came together
}

// The Linux console sounds every tone at its own pitch, for as long as the wait after it;
// elsewhere the bell has a sound of its own, so a sequence of tones rings it once.
void TerminalBackend::Tone(uint16_t hz) {
    if (!speakerOn_ || abilities_.linuxConsole) bellHz_ = hz;
    speakerOn_ = true;
}

void TerminalBackend::ToneOff() {
    speakerOn_ = false;
    bellHz_ = 0; // a tone that no wait followed was too short to hear
}

std::tm TerminalBackend::LocalTime(int& hundredths) {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    std::tm t{};
    localtime_r(&ts.tv_sec, &t);
    hundredths = int(ts.tv_nsec / 10000000);
    return t;
}

void TerminalBackend::ServiceSignals() {
    if (endSignal) EndBySignal(endSignal);
    if (gotStop) {
        gotStop = 0;
        Suspend();
    }
    if (gotCont) {
        // Whoever had the terminal meanwhile may have changed it: set it up again.
        gotCont = 0;
        TakeTerminal(false);
        Show(DefaultBellMs);
    }
    if (gotResize) {
        gotResize = 0;
        QuerySize();
        screen_ = TermScreen{};
        noticeShown_ = false;
        Show(DefaultBellMs);
    }
}

// A stop (from outside, or the suspend key): the terminal given back, the process stopped as
// the signal's own action would; on the continue, the terminal set up again and the page
// shown in full.
void TerminalBackend::Suspend() {
    GiveBack();
    TakeDefaultAction(SIGTSTP);
    ReinstallStopHandler();
    // The continue that woke us is pending (blocked); take it here rather than set up twice.
    sigset_t cont;
    sigemptyset(&cont);
    sigaddset(&cont, SIGCONT);
    timespec now{};
    Host.sigtimedwait(&cont, nullptr, &now);
    gotCont = 1;
}

void TerminalBackend::Exit(int code) {
    GiveBack();
    std::exit(code);
}

void TerminalBackend::TerminalGone() {
    RunEndProc(EndCause::TerminalGone, 0);
    GiveBackNow(); // as far as it still can be: the terminal may not answer
    std::exit(TerminalGoneCode);
}

// A signal sent to end the program: the program's end procedure (a rated result is stored
// there), the terminal given back, then the signal's own action.
void TerminalBackend::EndBySignal(int sig) {
    RunEndProc(EndCause::Signal, sig);
    GiveBack();
    TakeDefaultAction(sig);
    std::exit(128 + sig);
}

} // namespace

Backend* OpenTerminalBackend(char* error, size_t errorSize) {
    if (!isatty(STDIN_FILENO) || !isatty(STDOUT_FILENO)) {
        std::snprintf(error, errorSize, "keldrix: standard input and output must be a terminal");
        return nullptr;
    }
    static TerminalBackend backend;
    if (!backend.Start(error, errorSize)) return nullptr;
    return &backend;
}
