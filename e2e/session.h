// A program run in a pseudo-terminal, with its output fed to a real terminal emulator
// (libvterm) whose answers go back to the program, as a terminal's would. The screen is read
// back cell by cell: characters, colours and attributes as a person would see them.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

struct VTerm;
struct VTermScreen;

struct ScreenCell {
    std::string text;     // UTF-8; a space for an empty cell
    uint32_t fg, bg;      // 0xRRGGBB as the emulator paints them
    int fgIndex, bgIndex; // palette index when set by index, -1 for RGB or the default
    bool fgDefault, bgDefault;
    bool bold, underline, blink, reverse;
};

class TerminalSession {
  public:
    struct Options {
        std::vector<std::string> env; // NAME=value, set on top of a clean environment
        std::string dir;              // the program's working folder
        int cols = 80, rows = 25;
        std::vector<std::string> args; // after the program's name
        long fileSizeLimit = -1;       // bytes (RLIMIT_FSIZE); -1 for none
    };

    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Starts program (with options.args) in a new session whose controlling terminal is the pty,
    // with TERM=xterm-256color and LANG=C.UTF-8 unless the options say otherwise (an entry
    // without "=" unsets that variable), and every signal at its default, unblocked, as a
    // user's shell leaves them.
    bool Start(const std::string& program, const Options& options);
    void Send(const std::string& bytes);
    // Reads once what the program wrote, waiting up to ms for it; false when nothing came.
    bool Read(int ms);
    int PendingInput() const;  // bytes sent that the program has not read yet
    int PendingOutput() const; // bytes the program wrote that are not read yet
    // Reads the program's output into the emulator until done() holds or ms pass.
    bool WaitUntil(const std::function<bool()>& done, int ms);
    // Reads until ms pass with no output (or maxMs in all); the bytes that came.
    size_t Settle(int quietMs, int maxMs);
    // Row text (1-based, as the program counts rows), the trailing spaces kept.
    std::string Row(int row) const;
    bool RowHas(int row, const std::string& text) const;
    bool ScreenHas(const std::string& text) const;
    std::string Screen() const;               // every row, for failure messages
    ScreenCell Cell(int row, int col) const;  // 1-based
    void CursorPos(int& row, int& col) const; // the emulator's cursor, 1-based
    // Waits for the child to end; its wait status, or -1 when it is still running.
    int WaitExit(int ms);
    termios Settings() const; // the terminal's settings now
    void Resize(int cols, int rows);
    void Signal(int sig);
    void Hangup(); // the terminal goes away: the pty's master closes

    termios initial{};  // the settings before the program started
    std::string output; // every byte the program wrote
    bool altScreen = false, cursorVisible = true;
    int cursorShape = 0;                            // libvterm's VTERM_PROP_CURSORSHAPE value
    int bells = 0;                                  // BEL characters the emulator rang
    std::chrono::steady_clock::time_point lastRead; // when output last came, before decoding
    pid_t pid = -1;

  private:
    void Feed(const char* bytes, size_t n);
    friend struct SessionCallbacks;

    int master_ = -1, slave_ = -1;
    VTerm* vt_ = nullptr;
    VTermScreen* screen_ = nullptr;
    int rows_ = 25, cols_ = 80;
};

// Wait statuses in words, for failure messages.
std::string DescribeStatus(int status);
// A fresh folder under the system's temporary folder, with a copy of each named file of from.
std::string MakeTempFolder(const std::string& from, const std::vector<std::string>& files);
bool SameSettings(const termios& a, const termios& b);
std::string ReadFile(const std::string& path);
// A test file of the given number of questions, whose right answer is always choice 1.
void WriteTestFile(const std::string& path, int questions);
