// The pseudo-terminal session and its libvterm screen.
#include "session.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

extern "C" {
#include <vterm.h>
}

// The emulator calls these while Feed gives it bytes, and the user pointer that Start registers
// leads each call back to its session. TermProp and Bell record state for the tests to look at,
// and Output sends the emulator's replies down the same pty that carries Send's bytes.
struct SessionCallbacks {
    static int TermProp(VTermProp prop, VTermValue* val, void* user) {
        auto* s = static_cast<TerminalSession*>(user);
        if (prop == VTERM_PROP_ALTSCREEN) s->altScreen = val->boolean;
        if (prop == VTERM_PROP_CURSORVISIBLE) s->cursorVisible = val->boolean;
        if (prop == VTERM_PROP_CURSORSHAPE) s->cursorShape = val->number;
        return 1;
    }
    static int Bell(void* user) {
        static_cast<TerminalSession*>(user)->bells++;
        return 1;
    }
    // What the emulator answers (device attributes, mode reports) goes back to the program.
    static void Output(const char* bytes, size_t n, void* user) {
        auto* s = static_cast<TerminalSession*>(user);
        // Hangup sets master_ to -1; a reply after that has nowhere to go and is dropped.
        if (s->master_ >= 0 && write(s->master_, bytes, n) < 0) {
        }
    }
};

namespace {
// The entries go by position, in the order of libvterm's struct. A null entry leaves that event
// unreported: Cell asks for the screen's contents when needed, so damage is not tracked.
const VTermScreenCallbacks ScreenCallbacks = {
    nullptr, nullptr, nullptr, SessionCallbacks::TermProp, SessionCallbacks::Bell,
    nullptr, nullptr, nullptr,
};

// Encodes one code point in one to four bytes, six bits in each byte after the first: 0xE9 gives
// C3 A9, 0x20AC gives E2 82 AC.
std::string Utf8(uint32_t cp) {
    std::string s;
    if (cp < 0x80) {
        s += char(cp);
    } else if (cp < 0x800) {
        s += char(0xC0 | (cp >> 6));
        s += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        s += char(0xE0 | (cp >> 12));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    } else {
        s += char(0xF0 | (cp >> 18));
        s += char(0x80 | ((cp >> 12) & 0x3F));
        s += char(0x80 | ((cp >> 6) & 0x3F));
        s += char(0x80 | (cp & 0x3F));
    }
    return s;
}
} // namespace

TerminalSession::TerminalSession() = default;

TerminalSession::~TerminalSession() {
    // WaitExit sets pid to -1 once it has reaped the child, so a positive pid is still ours to
    // kill. The wait then leaves no zombie.
    if (pid > 0) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
    if (vt_) vterm_free(vt_);
}

// False means no pty or no fork. A failure in the child shows only later, as exit code 126 (setup)
// or 127 (exec) from WaitExit.
bool TerminalSession::Start(const std::string& program, const Options& options) {
    rows_ = options.rows;
    cols_ = options.cols;
    winsize ws{};
    ws.ws_row = uint16_t(rows_);
    ws.ws_col = uint16_t(cols_);
    if (openpty(&master_, &slave_, nullptr, nullptr, &ws) != 0) return false;
    // Read before the fork, so that the program cannot have changed the settings yet.
    tcgetattr(slave_, &initial);
    vt_ = vterm_new(rows_, cols_);
    vterm_set_utf8(vt_, 1);
    vterm_output_set_callback(vt_, SessionCallbacks::Output, this);
    screen_ = vterm_obtain_screen(vt_);
    vterm_screen_enable_altscreen(screen_, 1);
    vterm_screen_set_callbacks(screen_, &ScreenCallbacks, this);
    vterm_screen_reset(screen_, 1);

    // The program's path as it is here, before the child changes folder.
    std::string path = std::filesystem::absolute(program).string();
    pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        // Only a session leader without a controlling terminal can take one, so setsid must come
        // before TIOCSCTTY.
        setsid();
        ioctl(slave_, TIOCSCTTY, 0);
        dup2(slave_, STDIN_FILENO);
        // Standard error is not redirected: what the program writes there goes where the test's
        // own errors go and never reaches the emulator.
        dup2(slave_, STDOUT_FILENO);
        // A copy of the master left open in the child would keep the terminal alive after Hangup.
        close(master_);
        close(slave_);
        if (chdir(options.dir.c_str()) != 0) _exit(126);
        // Ignored signals stay ignored across exec, and so does the blocked mask cleared below, so
        // whatever the test runner set would otherwise reach the program.
        for (int sig = 1; sig < NSIG; sig++)
            if (sig != SIGKILL && sig != SIGSTOP) signal(sig, SIG_DFL);
        sigset_t none;
        sigemptyset(&none);
        sigprocmask(SIG_SETMASK, &none, nullptr);
        if (options.fileSizeLimit >= 0) {
            rlimit limit{rlim_t(options.fileSizeLimit), rlim_t(options.fileSizeLimit)};
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        // Copied into a string, since clearenv may invalidate what getenv returned.
        std::string search = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
        // A clean environment, but for what sanitizers and the clock need.
        std::vector<std::pair<std::string, std::string>> kept;
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "TZ"})
            if (const char* v = std::getenv(name)) kept.emplace_back(name, v);
        clearenv();
        setenv("PATH", search.c_str(), 1);
        for (auto& [name, value] : kept) setenv(name.c_str(), value.c_str(), 1);
        setenv("TERM", "xterm-256color", 1);
        setenv("LANG", "C.UTF-8", 1);
        // Applied last, so an entry replaces the defaults above. The split is at the first "=":
        // "A=b=c" sets A to "b=c".
        for (const std::string& e : options.env) {
            size_t eq = e.find('=');
            if (eq == std::string::npos)
                unsetenv(e.c_str());
            else
                setenv(e.substr(0, eq).c_str(), e.substr(eq + 1).c_str(), 1);
        }
        std::vector<char*> argv{const_cast<char*>(path.c_str())};
        for (const std::string& a : options.args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(path.c_str(), argv.data());
        _exit(127);
    }
    // The parent keeps slave_ open: Settings and PendingInput ask it, and the master can still be
    // read without a hangup error after the program ends.
    return true;
}

void TerminalSession::Feed(const char* bytes, size_t n) {
    output.append(bytes, n);
    vterm_input_write(vt_, bytes, n);
}

bool TerminalSession::Read(int ms) {
    if (master_ < 0) {
        // With the master closed there is nothing to poll; sleeping keeps the callers' timed loops
        // from spinning.
        usleep(useconds_t(ms) * 1000);
        return false;
    }
    pollfd pfd{master_, POLLIN, 0};
    if (poll(&pfd, 1, ms) <= 0 || !(pfd.revents & POLLIN)) return false;
    lastRead = std::chrono::steady_clock::now();
    char buf[16384];
    ssize_t n = read(master_, buf, sizeof buf);
    if (n <= 0) return false;
    Feed(buf, size_t(n));
    return true;
}

int TerminalSession::PendingInput() const {
    int n = 0;
    ioctl(slave_, FIONREAD, &n);
    return n;
}

int TerminalSession::PendingOutput() const {
    int n = 0;
    if (master_ >= 0) ioctl(master_, FIONREAD, &n);
    return n;
}

void TerminalSession::Send(const std::string& bytes) {
    if (write(master_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) {
        std::fprintf(stderr, "session: short write to the terminal\n");
    }
}

// done() is tested before the first read and again after the last, so even ms = 0 allows one read.
bool TerminalSession::WaitUntil(const std::function<bool()>& done, int ms) {
    for (int waited = 0; waited <= ms; waited += 5) {
        if (done()) return true;
        Read(5);
    }
    return done();
}

size_t TerminalSession::Settle(int quietMs, int maxMs) {
    size_t before = output.size();
    int quiet = 0;
    // Any output starts the quiet count again. Settle(20, 500) ends after four empty reads in a
    // row, or after 100 reads.
    for (int waited = 0; waited < maxMs && quiet < quietMs; waited += 5)
        quiet = Read(5) ? 0 : quiet + 5;
    return output.size() - before;
}

ScreenCell TerminalSession::Cell(int row, int col) const {
    VTermScreenCell c{};
    vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
    ScreenCell out{};
    // A cell may hold a base character and combining marks; all go into the text, in order.
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && c.chars[i]; i++) out.text += Utf8(c.chars[i]);
    if (out.text.empty()) out.text.push_back(' ');
    out.fgDefault = VTERM_COLOR_IS_DEFAULT_FG(&c.fg);
    out.bgDefault = VTERM_COLOR_IS_DEFAULT_BG(&c.bg);
    out.fgIndex = VTERM_COLOR_IS_INDEXED(&c.fg) && !out.fgDefault ? c.fg.indexed.idx : -1;
    out.bgIndex = VTERM_COLOR_IS_INDEXED(&c.bg) && !out.bgDefault ? c.bg.indexed.idx : -1;
    // The conversion overwrites its argument with RGB, so it works on copies, after the index and
    // default flags were taken from c.
    VTermColor fg = c.fg, bg = c.bg;
    vterm_screen_convert_color_to_rgb(screen_, &fg);
    vterm_screen_convert_color_to_rgb(screen_, &bg);
    out.fg = uint32_t(fg.rgb.red << 16 | fg.rgb.green << 8 | fg.rgb.blue);
    out.bg = uint32_t(bg.rgb.red << 16 | bg.rgb.green << 8 | bg.rgb.blue);
    out.bold = c.attrs.bold;
    out.underline = c.attrs.underline != 0;
    out.blink = c.attrs.blink;
    out.reverse = c.attrs.reverse;
    return out;
}

void TerminalSession::CursorPos(int& row, int& col) const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
    row = pos.row + 1;
    col = pos.col + 1;
}

std::string TerminalSession::Row(int row) const {
    std::string s;
    for (int col = 1; col <= cols_; col++) s += Cell(row, col).text;
    return s;
}

bool TerminalSession::RowHas(int row, const std::string& text) const {
    // Finds bytes, not columns, and never text that wraps onto the next row.
    return Row(row).find(text) != std::string::npos;
}

std::string TerminalSession::Screen() const {
    std::string s = "\n";
    for (int row = 1; row <= rows_; row++) s += Row(row) + "|\n";
    return s;
}

bool TerminalSession::ScreenHas(const std::string& text) const {
    for (int row = 1; row <= rows_; row++)
        if (RowHas(row, text)) return true;
    return false;
}

int TerminalSession::WaitExit(int ms) {
    for (int waited = 0; waited <= ms; waited += 5) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            // The system may reuse a reaped pid, so the destructor must not kill it.
            pid = -1;
            Settle(20, 500); // the last bytes it wrote
            return status;
        }
        // Keeps draining the pty: a program blocked on a full terminal buffer could never exit.
        Read(5);
    }
    return -1;
}

termios TerminalSession::Settings() const {
    termios t{};
    tcgetattr(slave_, &t);
    return t;
}

void TerminalSession::Resize(int cols, int rows) {
    winsize ws{};
    ws.ws_row = uint16_t(rows);
    ws.ws_col = uint16_t(cols);
    rows_ = rows;
    cols_ = cols;
    vterm_set_size(vt_, rows, cols);
    // A changed size makes the kernel send SIGWINCH to the foreground process group. The emulator
    // and rows_/cols_ change with it, so that Row and Screen cover the same cells.
    ioctl(master_, TIOCSWINSZ, &ws);
}

void TerminalSession::Signal(int sig) {
    kill(pid, sig);
}

void TerminalSession::Hangup() {
    close(master_);
    master_ = -1;
}

std::string DescribeStatus(int status) {
    std::ostringstream s;
    // Tested first, because WaitExit's -1 is no wait status. A real status of 256 reads as exit
    // code 1.
    if (status == -1)
        s << "still running";
    else if (WIFEXITED(status))
        s << "exit code " << WEXITSTATUS(status);
    else if (WIFSIGNALED(status))
        s << "killed by " << strsignal(WTERMSIG(status));
    else
        s << "status " << status;
    return s.str();
}

std::string MakeTempFolder(const std::string& from, const std::vector<std::string>& files) {
    std::string pattern = (std::filesystem::temp_directory_path() / "keldrix-e2e-XXXXXX");
    // mkdtemp replaces the X's in place, so pattern then holds the real name. An empty result
    // means failure; removing the folder is left to the caller.
    if (!mkdtemp(pattern.data())) return "";
    for (const std::string& f : files)
        std::filesystem::copy_file(std::filesystem::path(from) / f,
                                   std::filesystem::path(pattern) / f);
    return pattern;
}

bool SameSettings(const termios& a, const termios& b) {
    // Compared field by field, so that padding and the separate speed fields play no part.
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    // A file that cannot be opened gives an empty string, just as an empty file does.
    s << in.rdbuf();
    return s.str();
}

// One counted-string field: its length byte, then its characters padded with zeros.
static void PutField(std::string& out, const std::string& text, size_t capacity) {
    // text must fit in capacity, and capacity in one byte. The field always takes capacity + 1
    // bytes.
    out += char(text.size());
    out += text;
    out.append(capacity - text.size(), '\0');
}

void WriteTestFile(const std::string& path, int questions) {
    std::string bytes;
    for (int i = 1; i <= questions; i++) {
        // Each question takes 75 + 4 * 26 + 2 = 181 bytes, so three make a file of 543.
        PutField(bytes, "Question " + std::to_string(i) + ": which is right?", 74);
        PutField(bytes, "right " + std::to_string(i), 25);
        PutField(bytes, "wrong one", 25);
        PutField(bytes, "wrong two", 25);
        PutField(bytes, "wrong three", 25);
        PutField(bytes, "1", 1);
    }
    std::ofstream(path, std::ios::binary) << bytes;
}
