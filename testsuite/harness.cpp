// Shared scaffolding for the suite.
#include "harness.h"

#include <unistd.h>

#include <fstream>
#include <sstream>

#include "errors/errors.h"
#include "fresh_machine.h"
#include "platform/machine.h"
#include "quiz/quiz.h"
#include "screen/screen.h"
#include "shell/shell.h"

// Gives each test a temporary folder as its drive and a machine in its load-time state. A test
// writes files there, queues keys, runs program code under RunHeadless and then reads characters
// and attributes back from the shared text page. Calling SetUp again removes the old folder before
// making another.
void Headless::SetUp() {
    if (!root.empty()) TearDown(); // tests that start over call SetUp again
    char templ[] = "/tmp/keldrix-suite-XXXXXX";
    root = mkdtemp(templ);
    PowerOnMachine();
}

// Owner rights come back first, since a test may have taken them from the folder and it could not
// be emptied. Errors are ignored, so a second call on a folder already gone does no harm.
void Headless::TearDown() {
    std::error_code ec;
    std::filesystem::permissions(root, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(root, ec);
}

void Headless::PowerOnMachine(bool colour) {
    FreshMachine(pc, root.c_str(), colour);
}

void Headless::StartUpQuietly(bool colour) {
    PowerOnMachine(colour);
    InstallCritHandler();
    StartUp();
}

// Replaces any keys left over and rewinds to the first.
void Headless::Script(std::vector<uint16_t> keys) {
    pc.script = std::move(keys);
    pc.next = 0;
}

RunResult Headless::RunProgram() {
    return RunHeadless([] { ProgramEntry(); });
}
// Takes a plain function pointer, so a lambda passed here cannot capture.
RunResult Headless::Exec(void (*fn)()) {
    return RunHeadless(fn);
}

void Headless::WriteFile(const std::string& name, const std::string& bytes) {
    std::ofstream(root / name, std::ios::binary) << bytes;
}

// A file that cannot be opened reads as an empty string.
std::string Headless::ReadFile(const std::string& name) {
    std::ifstream in(root / name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Columns and rows count from 1, with 80 two-byte cells a row: column 8, row 16 is 15 * 160 + 14 =
// 2414.
static int Offset(int col, int row) {
    return (row - 1) * 160 + (col - 1) * 2;
}
uint8_t CharAt(int col, int row) {
    return Pc.page[Offset(col, row)];
}
uint8_t AttrAt(int col, int row) {
    return Pc.page[Offset(col, row) + 1];
}

std::string TextAt(int col, int row, int count) {
    std::string s;
    for (int i = 0; i < count; i++) s += char(Pc.page[Offset(col, row) + 2 * i]);
    return s;
}

std::vector<uint8_t> AttrsAt(int col, int row, int count) {
    std::vector<uint8_t> a;
    for (int i = 0; i < count; i++) a.push_back(Pc.page[Offset(col, row) + 2 * i + 1]);
    return a;
}

// The attribute is the word's high byte: 0x1F20 gives 0x1F.
std::vector<uint8_t> Repeated(int count, uint16_t attrWord) {
    return std::vector<uint8_t>(size_t(count), uint8_t(attrWord >> 8));
}

std::vector<uint8_t> PageCopy() {
    return std::vector<uint8_t>(Pc.page, Pc.page + PageBytes);
}

// A length byte, then N bytes padded with zeros; text must not exceed N, or the field grows.
template <int N> static std::string Field(const std::string& text) {
    std::string f(1 + N, '\0');
    f[0] = char(text.size());
    f.replace(1, text.size(), text);
    return f;
}

// A record is 75 + 4 * 26 + 2 = 181 bytes.
std::string EntryBytes(const std::string& question, const std::string choices[4],
                       const std::string& answer) {
    std::string r = Field<74>(question);
    for (int j = 0; j < 4; j++) r += Field<25>(choices[j]);
    return r + Field<1>(answer);
}

std::vector<uint16_t> operator+(std::vector<uint16_t> a, const std::vector<uint16_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
