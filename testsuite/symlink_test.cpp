// Symbolic links in the start folder: a link whose target stays inside the folder works as the
// file it names; one that leads outside is neither listed nor opened, whichever way it leads.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "errors/errors.h"
#include "fault_helpers.h"
#include "quiz/quiz.h"
#include "shell/shell.h"

namespace fs = std::filesystem;

namespace {
const char* const NotFound = "File name as typed in not found on disk";
const char* const TypeAgain = "Use Open /Open again; type name in correctly";

class Symlinks : public ProgramFaults {
  protected:
    fs::path outside;

    void SetUp() override {
        ProgramFaults::SetUp();
        char tmpl[] = "/tmp/keldrix-outside-XXXXXX";
        // mkdtemp writes the name it chose over the X's, so the template must be a writable array
        // and not a string literal.
        outside = mkdtemp(tmpl);
        fs::create_directory(root / "sub");
        // This folder link is what the "out/FILE" case goes through; sub is there for the "sub/.."
        // and "sub/hop" cases.
        fs::create_symlink(outside, root / "out");
    }
    void TearDown() override {
        std::error_code ec;
        // The error_code form does not throw, so the base TearDown still runs if the removal
        // fails. Links found inside are removed, not followed.
        fs::remove_all(outside, ec);
        ProgramFaults::TearDown();
    }
    static std::string TestBytes() {
        std::string choices[4] = {"cat", "dog", "cow", "hen"};
        return EntryBytes("Animal?", choices, "1");
    }
    // Takes the bytes of the record now in memory, so it has to be called after the append it is
    // compared with.
    static std::string Record() {
        return std::string(reinterpret_cast<const char*>(&Log.ScoreRec), sizeof(ScoreRecord));
    }
    // A link target: "@out/" stands for the outside folder, "@in/" for the start folder.
    std::string Target(const std::string& t) const {
        // A search that may only match at position 0 is a prefix test. substr(5) then drops
        // "@out/", and substr(4) below drops "@in/".
        if (t.rfind("@out/", 0) == 0) return (outside / t.substr(5)).string();
        if (t.rfind("@in/", 0) == 0) return (root / t.substr(4)).string();
        return t;
    }
    // Reads the file directly, without going through the program's own file calls; a missing file
    // gives an empty string.
    std::string Outside(const std::string& name) {
        std::ifstream in(outside / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
};

// The field inside says whether the program must accept the link, which for the chain of 41 is
// false although its last link names a file in the folder.
struct LinkCase {
    const char* what;
    const char* target;
    bool inside;
};

// Where each link leads; the same set for the log and for a test file ("FILE" stands for the
// file's name, "../R" for the folder's own name seen from above).
const LinkCase Links[] = {
    {"absolute, outside", "@out/FILE", false},
    {"relative, outside", "../OUTDIR/FILE", false},
    {"through a folder link that leads outside", "out/FILE", false},
    {"through a link in a subfolder", "sub/hop", false},
    {"through a chain of links ending outside", "CHAIN1", false},
    {"relative, inside", "REAL", true},
    {"absolute, inside", "@in/REAL", true},
    {"through a subfolder and back", "sub/../REAL", true},
    {"out of the folder and back in by its own name", "../ROOT/REAL", true},
    {"a chain of links inside", "CHAIN2", true},
    {"a chain of 40 links, the most one lookup follows", "CHAIN40", true},
    {"a chain of 41 links", "CHAIN41", false},
};
} // namespace

class SymlinkCases : public Symlinks {
  protected:
    // The links of a case, for a file named file; the inside file is REAL.<ext>.
    void MakeLinks(const LinkCase& c, const std::string& link, const std::string& file,
                   const std::string& real) {
        std::string t = Target(c.target);
        // Replaces the first place where the word occurs and leaves the target alone if there is
        // none. For a file victim, "../OUTDIR/FILE" becomes "../", the outside folder's name and
        // "/victim".
        auto replace = [&](const std::string& from, const std::string& to) {
            size_t at = t.find(from);
            if (at != std::string::npos) t.replace(at, from.size(), to);
        };
        replace("OUTDIR", outside.filename().string());
        replace("ROOT", root.filename().string());
        replace("FILE", file);
        replace("REAL", real);
        // These two names must be tested before the general CHAIN branch, which would match them
        // as well and read their number as a length.
        if (t == "CHAIN1") {
            fs::create_symlink("chain.b", root / "chain.a");
            fs::create_symlink(outside / file, root / "chain.b");
            t = "chain.a";
        } else if (t == "CHAIN2") {
            fs::create_symlink("chain.b", root / "chain.a");
            fs::create_symlink("sub/../" + real, root / "chain.b");
            t = "chain.a";
        } else if (t.rfind("CHAIN", 0) == 0) {
            // The link itself and then links chain.1 to chain.<n-1>, the last leading to real.
            int n = std::stoi(t.substr(5));
            auto chain = [](int i) { return std::string("chain.").append(std::to_string(i)); };
            // For n = 40 the loop makes chain.1 to chain.39, the last naming the real file; with
            // the tested link itself that is 40. Linux gives up a lookup after 40 links, so 41
            // fails.
            for (int i = 1; i < n; i++)
                fs::create_symlink(i + 1 < n ? chain(i + 1) : real, root / chain(i));
            t = "chain.1";
        }
        // Made in every case, though only the "sub/hop" target leads through it.
        fs::create_symlink(outside / file, root / "sub" / "hop");
        fs::create_symlink(t, root / link);
    }
};

TEST_F(SymlinkCases, ScoreLogLinkIsWrittenOnlyWhenItStaysInside) {
    for (const LinkCase& c : Links) {
        SCOPED_TRACE(c.what);
        // Each case gets fresh folders, because create_symlink throws when a name such as chain.a
        // is left from the case before. The fixture's own TearDown then matches the last SetUp.
        TearDown();
        SetUp();
        Log.ScoreRec.StudentName.Set("ANNA");
        const std::string victim(62, 'v');
        std::ofstream(outside / "victim", std::ios::binary) << victim;
        WriteFile("REAL.SCR", "");
        MakeLinks(c, ScoreLogName, "victim", "REAL.SCR");
        std::vector<std::string> messages = Shown([] { AppendScore(); });
        // The outside file must be unchanged in every case, accepted or refused.
        EXPECT_EQ(Outside("victim"), victim);
        if (c.inside) {
            EXPECT_EQ(messages, std::vector<std::string>{});
            EXPECT_EQ(ReadFile("REAL.SCR"), Record());
        } else {
            EXPECT_EQ(messages, std::vector<std::string>{NotFound});
            EXPECT_EQ(ReadFile("REAL.SCR"), "");
        }
    }
}

TEST_F(SymlinkCases, TestFileLinkIsListedAndLoadedOnlyWhenItStaysInside) {
    for (const LinkCase& c : Links) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // The outside file holds a valid test, so a refusal cannot come from its contents.
        std::ofstream(outside / "passwd", std::ios::binary) << TestBytes();
        // The extension is not TST, so an entry in the list can come only from the link.
        WriteFile("real.dat", TestBytes());
        MakeLinks(c, "PASSWD.TST", "passwd", "real.dat");
        // With no keys scripted, the dialog stops at its first wait and leaves its list on the
        // page to be read.
        Script({});
        Exec([] { OpenDialog(); });
        EXPECT_EQ(TextAt(5, 13, 12), c.inside ? "PASSWD.TST  " : std::string(12, ' '));
        EXPECT_EQ(TextAt(8, 16, 10), c.inside ? std::string(10, ' ') : "No entries");

        StartUpQuietly();
        shown.clear();
        // Enter ends the name, and the two Escs are there for the two messages of a refusal.
        Script(TypeText("passwd") + std::vector<uint16_t>{13, 27, 27});
        Exec([] { OpenCommand(); });
        EXPECT_EQ(Shell.TestLoaded, c.inside);
        std::vector<std::string> refused{NotFound, TypeAgain};
        EXPECT_EQ(shown, c.inside ? std::vector<std::string>{} : refused);
    }
}
