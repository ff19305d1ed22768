// The performance benchmark: one scripted session of the program in an 80x25 pseudo-terminal
// (start, every drop-down, open a 50-question test, take it, exit), with dialog's menu in
// the same terminal for comparison. Prints a table; it measures, it does not judge.
//
// usage: keldrix_bench [--keys] PROGRAM [DIALOG]   (--keys: one line per key press too)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#include "session.h"

namespace {

using Clock = std::chrono::steady_clock;

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// The program's current system call: ppoll, and whether it has a timeout. Blocked with no
// timeout, it waits for a key (no wait of its own, no Esc pending); with one, it sleeps.
bool InPpoll(pid_t pid, bool& timed) {
#if defined(__x86_64__)
    const char* ppoll = "271";
#elif defined(__aarch64__)
    const char* ppoll = "73";
#else
    const char* ppoll = "";
#endif
    std::ifstream in("/proc/" + std::to_string(pid) + "/syscall");
    std::string number, fds, nfds, timeout;
    in >> number >> fds >> nfds >> timeout;
    timed = timeout != "0x0";
    return number == ppoll;
}

bool WaitingForKey(pid_t pid) {
    bool timed = false;
    return InPpoll(pid, timed) && !timed;
}

// A field of /proc/PID/stat (counted from 1) or a line of /proc/PID/status.
long StatField(pid_t pid, int field) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::istringstream rest(all.substr(all.rfind(')') + 2)); // past the command name
    std::string v;
    for (int i = 3; i <= field; i++) rest >> v;
    return std::atol(v.c_str());
}

long StatusKiB(pid_t pid, const char* key) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::strlen(key));
    return -1;
}

using Screen = std::vector<ScreenCell>;

Screen Snapshot(const TerminalSession& s) {
    Screen out;
    for (int row = 1; row <= 25; row++)
        for (int col = 1; col <= 80; col++) out.push_back(s.Cell(row, col));
    return out;
}

bool SameLook(const ScreenCell& a, const ScreenCell& b) {
    return a.fgIndex == b.fgIndex && a.bgIndex == b.bgIndex && a.bold == b.bold &&
           a.underline == b.underline && a.blink == b.blink && a.reverse == b.reverse;
}

bool SameCell(const ScreenCell& a, const ScreenCell& b) {
    return a.text == b.text && SameLook(a, b);
}

size_t Digits(int n) {
    return std::to_string(n).size();
}

// The shortest SGR sequence from one look to another, in the 16-colour forms.
size_t SgrBytes(const ScreenCell& from, const ScreenCell& to) {
    std::vector<size_t> params;
    if (from.bold != to.bold) params.push_back(to.bold ? 1 : 2);
    if (from.underline != to.underline) params.push_back(to.underline ? 1 : 2);
    if (from.blink != to.blink) params.push_back(to.blink ? 1 : 2);
    if (from.reverse != to.reverse) params.push_back(to.reverse ? 1 : 2);
    if (from.fgIndex != to.fgIndex) params.push_back(2);
    if (from.bgIndex != to.bgIndex) params.push_back(to.bgIndex >= 8 ? 3 : 2);
    if (params.empty()) return 0;
    size_t n = 3 + params.size() - 1;
    for (size_t p : params) n += p;
    return n;
}

// The fewest bytes that bring a terminal from one screen to the next: each changed cell's
// glyph; for each run of changed cells, the cheapest of a cursor move (CUP, CHA, or CR LF
// to the next row's start) and rewriting the unchanged cells before it; an SGR change
// wherever the look differs from the cell written before. The cursor starts where the
// terminal has it (0-based lastRow, lastCol) and sgr is the terminal's SGR state, both
// carried from frame to frame.
size_t MinimumBytes(const Screen& before, const Screen& after, ScreenCell& sgr, int& lastRow,
                    int& lastCol) {
    size_t bytes = 0;
    for (int row = 0; row < 25; row++) {
        for (int col = 0; col < 80; col++) {
            const ScreenCell& c = after[size_t(row * 80 + col)];
            if (SameCell(before[size_t(row * 80 + col)], c)) continue;
            if (row != lastRow || col != lastCol) {
                size_t cup = 4 + Digits(row + 1) + Digits(col + 1);
                size_t cha = 3 + Digits(col + 1);
                size_t gap = row == lastRow && col > lastCol ? size_t(col - lastCol) : 1000;
                size_t crlf = row == lastRow + 1 && col == 0 ? 2 : 1000;
                bytes += std::min({row == lastRow ? cha : cup, gap, crlf});
            }
            bytes += SgrBytes(sgr, c) + c.text.size();
            sgr = c;
            lastRow = row;
            lastCol = col + 1;
        }
    }
    return bytes;
}

struct KeyResult {
    std::string label;
    size_t bytes = 0, minimum = 0;
    int changedCells = 0;
    double latencyMs = -1; // key written to the first byte of the frame; -1: no frame
    bool loneEsc = false;
};

struct Bench {
    TerminalSession s;
    ScreenCell sgr{};
    std::vector<KeyResult> results;
    Screen shown; // the screen as of the last frame counted, and its cursor (0-based)
    bool cursorShown = true;
    int cursorRow = 0, cursorCol = 0;

    // The minimum for the frames since the last one counted: the screen as it is now
    // against the screen then, and the cursor's visibility and place.
    size_t CountFrame(int& changed) {
        Screen now = Snapshot(s);
        int row = 0, col = 0;
        s.CursorPos(row, col);
        int lastRow = cursorRow, lastCol = cursorCol;
        size_t bytes = MinimumBytes(shown, now, sgr, lastRow, lastCol);
        if (s.cursorVisible && (bytes > 0 || !cursorShown) &&
            (lastRow != row - 1 || lastCol != col - 1))
            bytes += 4 + Digits(row) + Digits(col);
        if (s.cursorVisible != cursorShown) bytes += 6;
        for (size_t i = 0; i < now.size(); i++) changed += !SameCell(shown[i], now[i]);
        shown = now;
        cursorShown = s.cursorVisible;
        cursorRow = row - 1;
        cursorCol = col - 1;
        return bytes;
    }

    // Sends keys and reads until the program waits for the next key with all its output
    // read; records the bytes, the time to the first byte, and the minimum for each frame
    // (a frame is counted whenever the program sleeps or waits with its output all read).
    KeyResult& Press(const std::string& label, const std::string& keys, bool loneEsc = false) {
        if (shown.empty()) {
            shown = Snapshot(s);
            cursorShown = s.cursorVisible;
        }
        size_t start = s.output.size(), counted = start;
        KeyResult r;
        r.label = label;
        r.loneEsc = loneEsc;
        Clock::time_point sent = Clock::now();
        s.Send(keys);
        for (Clock::time_point limit = sent + std::chrono::seconds(10); Clock::now() < limit;) {
            if (s.Read(1)) {
                if (r.latencyMs < 0) r.latencyMs = Ms(s.lastRead - sent);
                continue;
            }
            bool timed = false;
            if (s.PendingInput() != 0 || s.PendingOutput() != 0 || !InPpoll(s.pid, timed)) continue;
            if (s.output.size() > counted) {
                r.minimum += CountFrame(r.changedCells);
                counted = s.output.size();
            }
            if (!timed && !s.Read(2)) break;
        }
        r.bytes = s.output.size() - start;
        if (s.output.size() > counted) r.minimum += CountFrame(r.changedCells);
        results.push_back(r);
        return results.back();
    }
};

double Percentile(std::vector<double> v, double p) {
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    size_t i = size_t(p * double(v.size() - 1) + 0.5);
    return v[std::min(i, v.size() - 1)];
}

double Mean(const std::vector<size_t>& v) {
    double sum = 0;
    for (size_t x : v) sum += double(x);
    return v.empty() ? 0 : sum / double(v.size());
}

// dialog's menu of three items in the same kind of terminal: the bytes of each highlight
// move (Down, Down, Up, Up, as the terminal sends them in its application cursor mode).
std::vector<size_t> DialogMoves(const std::string& dialog, const std::string& dir) {
    std::vector<size_t> moves;
    TerminalSession d;
    TerminalSession::Options o;
    o.dir = dir;
    o.args = {"--menu", "Pick one", "12", "40", "3", "Open", "", "Test", "", "Exit", ""};
    if (!d.Start(dialog, o)) return moves;
    d.Settle(300, 5000);
    for (const char* key : {"\x1bOB", "\x1bOB", "\x1bOA", "\x1bOA"}) {
        d.Send(key);
        moves.push_back(d.Settle(200, 3000));
    }
    return moves;
}

} // namespace

int main(int argc, char** argv) {
    bool perKey = argc > 1 && std::strcmp(argv[1], "--keys") == 0;
    if (perKey) {
        argv++;
        argc--;
    }
    if (argc < 2) {
        std::fprintf(stderr, "usage: keldrix_bench [--keys] PROGRAM [DIALOG]\n");
        return 2;
    }
    std::string dialog = argc > 2 ? argv[2] : "/usr/bin/dialog";
    std::string dir = MakeTempFolder(".", {});
    WriteTestFile(dir + "/FIFTY.TST", 50);
    std::ofstream(dir + "/PLOXE.SCR");

    Bench b;
    TerminalSession::Options o;
    o.dir = dir;
    if (!b.s.Start(argv[1], o)) return 1;
    if (!b.s.WaitUntil([&] { return b.s.RowHas(3, "Open  Test  Exit") && WaitingForKey(b.s.pid); },
                       10000)) {
        std::fprintf(stderr, "keldrix_bench: the menu did not come: %s%s\n",
                     DescribeStatus(b.s.WaitExit(0)).c_str(), b.s.Screen().c_str());
        return 1;
    }

    // Ten seconds at the menu, waiting for a key.
    long ticks0 = StatField(b.s.pid, 14) + StatField(b.s.pid, 15);
    b.s.Settle(10000, 10000);
    long idleTicks = StatField(b.s.pid, 14) + StatField(b.s.pid, 15) - ticks0;

    std::vector<size_t> barMoves;
    for (const char* key : {"\x1b[C", "\x1b[C", "\x1b[D", "\x1b[D"})
        barMoves.push_back(b.Press("bar move", key).bytes);
    for (const char* key : {"\r", "\x1b[C", "\x1b[C", "\x1b[D", "\x1b[D"})
        b.Press("drop-down", key);
    b.Press("Esc", "\x1b", true);
    for (int i = 0; i < 4; i++) {
        b.Press("drop-down", "\r");
        b.Press("Esc", "\x1b", true);
    }
    b.Press("drop-down", "\r");
    b.Press("Open", "\r");
    for (char c : std::string("fifty")) b.Press("typing", std::string(1, c));
    b.Press("load", "\r");
    b.Press("drop-down", "t");
    b.Press("Test", "\r");
    for (char c : std::string("Bench")) b.Press("typing", std::string(1, c));
    b.Press("name", "\r");
    for (int i = 0; i < 50; i++) b.Press("answer", "1");
    long peakKiB = StatusKiB(b.s.pid, "VmHWM:");
    b.Press("drop-down", "e");
    b.s.Send("\r");
    int status = b.s.WaitExit(5000);

    size_t bytes = 0, minimum = 0, oneCellMax = 0;
    double worst = 0;
    std::vector<double> latencies, escLatencies;
    for (const KeyResult& r : b.results) {
        if (perKey)
            std::printf("%-10s %6zu bytes, minimum %6zu, %4d cells changed, %7.3f ms\n",
                        r.label.c_str(), r.bytes, r.minimum, r.changedCells, r.latencyMs);
        bytes += r.bytes;
        minimum += r.minimum;
        if (r.minimum > 0) worst = std::max(worst, double(r.bytes) / double(r.minimum));
        if (r.changedCells == 1) oneCellMax = std::max(oneCellMax, r.bytes);
        if (r.latencyMs < 0) continue;
        (r.loneEsc ? escLatencies : latencies).push_back(r.latencyMs);
    }
    std::vector<size_t> dialogMoves = DialogMoves(dialog, dir);
    std::filesystem::remove_all(dir);

    std::printf("KELDRIX benchmark: one scripted session in an 80x25 pseudo-terminal "
                "(TERM=xterm-256color), %zu key presses\n\n",
                b.results.size());
    std::printf("| Measure | Result | Goal |\n|---|---|---|\n");
    std::printf("| Bytes written per key press (mean) | %.1f | |\n",
                double(bytes) / double(b.results.size()));
    std::printf("| Bytes against the minimum for the changed cells (whole session) | %.2f x | "
                "at most 1.25 x |\n",
                double(bytes) / double(minimum));
    std::printf("| Same, the worst single key press | %.2f x | |\n", worst);
    std::printf("| Largest output for a one-cell change | %zu bytes | no full repaint |\n",
                oneCellMax);
    double ours = Mean(barMoves), theirs = Mean(dialogMoves);
    std::printf("| Menu highlight move: KELDRIX's bar | %.1f bytes | |\n", ours);
    if (theirs > 0) {
        std::printf("| Menu highlight move: `dialog --menu` | %.1f bytes | |\n", theirs);
        std::printf("| KELDRIX against dialog | %.2f | at most 0.35 |\n", ours / theirs);
    } else {
        std::printf("| Menu highlight move: `dialog --menu` | not measured (%s) | |\n",
                    dialog.c_str());
    }
    std::printf("| CPU time while waiting at the menu for 10 s | %ld clock ticks | 0 |\n",
                idleTicks);
    std::printf("| Key-to-frame latency, median / 99th percentile (%zu keys) | %.3f / %.3f ms "
                "| median under 0.5 ms |\n",
                latencies.size(), Percentile(latencies, 0.5), Percentile(latencies, 0.99));
    std::printf("| Lone Esc to its frame, median / worst (%zu presses) | %.1f / %.1f ms | "
                "at most 50 ms |\n",
                escLatencies.size(), Percentile(escLatencies, 0.5), Percentile(escLatencies, 1.0));
    std::printf("| Peak resident memory | %ld KiB | |\n", peakKiB);
    std::printf("\nThe session ended with %s.\n", DescribeStatus(status).c_str());
    return 0;
}
