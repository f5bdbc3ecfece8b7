// The extraction pass of ExtractEntries over the stand-in: files on disk, the
// list's selection, the questions and messages, passwords, overwrite policy,
// the refused names, and every block and handle given back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>

#include "app/SFXgbls.h"
#include "archive/extract.h"
#include "support/archives.h"
#include "support/zipkit.h"
#include "ui/Dialog.h"

using zipkit::CraftedEntry;
using archives::SourceFile;
using Tree = std::map<std::string, std::string>;

namespace {

// Directory marker in a Tree: Files() stores it for every path ending in '/', and Prepare creates
// a folder for any key ending in '/' whatever its value, so "" and kDir work alike in `before`.
const char *const kDir = "<dir>";
// Expected message boxes are written whole, joined as "caption | text" the way Boxes() joins them,
// so each string must match both parts exactly.
const std::string kFinished = "Finished. | All files have been extracted.";
const std::string kNotExtracted = "Error.. | The selected file(s) couldn't get extracted.";
const std::string kUnknown = "Error.. | Unknown compression type";
const std::string kInvalidName = "Error.. | Invalid filename.";
// Relative names appear with backslashes, as the pass reports them: entry "f/x" is expected as
// CannotOpen("f\\x"), which gives "Cannot open file .. | <D>\f\x" after Boxes() swaps the
// destination prefix for <D>.
std::string CannotOpen(const std::string &rel) { return "Cannot open file .. | <D>\\" + rel; }
// Text of the FILEEXIST question. Only the last path component is passed in, so entry "d/x" gives
// Asked("x"), and a folder entry written with a backslash gives Asked("").
std::string Asked(const std::string &name) { return name + "...already exists, overwrite ?"; }

// 100 000 bytes that compress, but not to nothing: several copy chunks and
// deflate windows.
std::string BigText() {
    // Built the same way on every run, so kBig holds the same bytes in every test and process.
    std::string s;
    // The seed is reset on each call, so the sequence of lines, and the content, never change.
    unsigned x = 12345;
    // Stops at the first size of at least 100000, so the text runs slightly longer: the last
    // appended line can pass the mark by a few bytes.
    while (s.size() < 100000) {
        // Unsigned arithmetic wraps modulo 2^32, which is defined behaviour and gives the same
        // sequence on every platform.
        x = x * 1103515245u + 12345u;
        // Numbers below 997 and two suffix variants chosen by bit 8 of x. The repeated words let
        // deflate compress the text, and the varying numbers stop it from shrinking to almost
        // nothing.
        s += "line " + std::to_string(x % 997) + (x & 0x100 ? " alpha\n" : " beta gamma\n");
    }
    return s;
}
// Computed once during static initialisation and shared by the tool file list, the crafted entries
// and the expected trees.
const std::string kBig = BigText();

// Method 0 stores the data and 8 deflates it. A name ending in '/' gives a folder entry. The
// CraftedEntry fields not listed keep their defaults.
CraftedEntry E(const std::string &name, const std::string &data = "", uint16_t method = 0) {
    return {name, data, method};
}

// Captures the entries by value, so the archive is crafted only when RunTable calls zip(), after
// SetUp has reset the globals for that row.
std::function<std::string()> Crafted(std::vector<CraftedEntry> entries) {
    return [entries] { return zipkit::CraftZip(entries); };
}

// Input for the archiving tools. "d/" is listed so that the folder is recorded as its own entry.
std::vector<SourceFile> ToolFiles() {
    return {{"a.txt", "hello world\n"}, {"d/", ""}, {"d/b.txt", kBig}, {"empty", ""}};
}
// What every tool archive must extract to. The folder shows as kDir because Files() marks
// directories that way.
const Tree kToolTree = {
    {"a.txt", "hello world\n"}, {"d/", kDir}, {"d/b.txt", kBig}, {"empty", ""}};

// RunTable sorts both sides of the still-selected comparison, so the order written in a case does
// not affect the result.
std::vector<std::string> Sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// Contents shortened for messages: long ones by their size and CRC.
Tree Summarized(const Tree &tree) {
    // Output keys are the same as the input's, so two trees that are equal stay equal and unequal
    // contents still differ in the failure message.
    Tree out;
    for (const auto &f : tree) {
        char crc[16];
        // Eight hex digits plus the terminator fit in 16 bytes.
        std::snprintf(crc, sizeof crc, "%08x", testutil::Crc32(f.second));
        // Contents of up to 40 bytes stay as they are. kBig, for example, becomes "<size> bytes,
        // crc <8 hex digits>", which keeps a failing EXPECT_EQ readable.
        out[f.first] = f.second.size() <= 40 ? f.second
                                              : std::to_string(f.second.size()) + " bytes, crc " + crc;
    }
    return out;
}

// Modification time expected on every dated file. tm_year counts from 1900 and tm_mon from 0, and
// timegm reads the fields as UTC, so no local time zone takes part.
time_t DosMoment() {  // 4 June 2001 10:35:28, local time = UTC in the stand-in
    struct tm t = {};
    t.tm_year = 101;
    t.tm_mon = 5;
    t.tm_mday = 4;
    t.tm_hour = 10;
    t.tm_min = 35;
    t.tm_sec = 28;
    return timegm(&t);
}

struct PassCase {
    const char *label;
    std::function<std::string()> zip;
    // The default matches the mode SetUp installs, so a row only names the mode when testing
    // another one.
    int mode = OVERWRITE_ALWAYS;
    Tree before;                       // in the destination before the pass ("x/": folder)
    std::vector<std::string> readOnly;  // of `before`
    archives::UserPlay play;
    // A row that leaves this false expects the pass to report failure. Empty vectors below
    // likewise expect no box, no question and no selection at all.
    bool result = false;
    Tree after;                         // the whole destination afterwards
    std::vector<std::string> selected;  // still selected, in list order
    std::vector<std::string> boxes;     // "caption | text", <D> for the destination
    std::vector<std::string> asked;     // what FILEEXIST showed
    // Counts password dialogs shown, including those answered with a wrong or empty password.
    int passwordDialogs = 0;
    std::string heldPassword;           // currentPassword before the pass
    // Runs after Prepare and after the archive is built, just before the pass. RunTable clears the
    // write limit and the close/rename failures afterwards, but a symlink it creates stays in the
    // destination until the next row deletes it.
    std::function<void()> fault;        // set up a failing platform call
};

// The answers are consumed one per FILEEXIST dialog, in order, and dontAsk holds the matching
// checkbox states. Answers({IDOK, IDCANCEL}) therefore answers Yes for the first existing file and
// No for the second.
archives::UserPlay Answers(std::vector<int> answers, std::vector<bool> dontAsk = {}) {
    archives::UserPlay p;
    p.fileExistAnswers = answers;
    p.dontAsk = dontAsk;
    return p;
}
// Each string is typed into one password dialog, in the order the dialogs appear.
archives::UserPlay Passwords(std::vector<std::string> typed) {
    archives::UserPlay p;
    p.passwords = typed;
    return p;
}

// Runs ListAndExtract against a destination under a temporary folder and checks the files,
// selections, boxes and questions it leaves behind.
class ExtractPass : public ::testing::Test {
protected:
    // Also called by hand at the start of each table row and tool case, because the globals the
    // pass reads and changes (mode, password, flags, destination) would otherwise carry over from
    // the previous row.
    void SetUp() override {
        standin::Reset();
        dest = tmp / "dest";
        // Windows form of the destination, used as the extraction directory and as the prefix
        // Boxes() replaces with <D>.
        destWin = standin::WindowsPath(dest);
        SetDest(destWin);
        overwriteMode = OVERWRITE_ALWAYS;
        autoStart = false;
        showFinishedMessage = true;
        currentPassword[0] = 0;
        mainWindow = 0;
    }
    // strncpy leaves no terminator when the source fills the count, so the last byte is cleared
    // explicitly. A longer path is cut to TEXT_BUFFER_SIZE-1 characters.
    void SetDest(const std::string &dir) {
        std::strncpy(extractDir, dir.c_str(), TEXT_BUFFER_SIZE - 1);
        extractDir[TEXT_BUFFER_SIZE - 1] = 0;
    }
    // The sfx object lives until Run returns, and the handle count is taken after it is opened.
    // Only handles the pass itself opens and does not close show up as a difference.
    archives::PassOutcome Run(const std::string &zip, const archives::UserPlay &play) {
        archives::OpenedSfx sfx(tmp / "sfx.exe", zip);
        EXPECT_TRUE(sfx.ok());
        long handles = standin::OpenHandles();
        // liveAfter is read from the outcome. Any value other than zero means a block allocated
        // during the pass was still held when it ended.
        archives::PassOutcome out = archives::ListAndExtract(play);
        EXPECT_EQ(standin::OpenHandles(), handles) << "an output file was left open";
        EXPECT_EQ(out.liveAfter, 0) << "a block of the pass was not released";
        return out;
    }
    // HostTree gives relative paths with a trailing '/' for folders. Folders map to kDir and files
    // to their full contents.
    Tree Files() const {
        Tree t;
        for (const std::string &rel : testutil::HostTree(dest))
            t[rel] = rel.back() == '/' ? kDir : testutil::ReadHostFile(dest + "/" + rel);
        return t;
    }
    // Only a text that begins with destWin is rewritten: "<destWin>\a" becomes "<D>\a". Captions
    // and other texts pass unchanged.
    std::vector<std::string> Boxes(const std::vector<standin::MessageBoxRecord> &boxes) const {
        std::vector<std::string> out;
        for (const auto &b : boxes) {
            std::string text = b.text;
            // compare returns 0 only when the first destWin.size() characters equal destWin.
            if (text.compare(0, destWin.size(), destWin) == 0) text = "<D>" + text.substr(destWin.size());
            out.push_back(b.caption + " | " + text);
        }
        return out;
    }
    // Map keys are sorted, so "d/" comes before "d/x" and each folder is made before the files
    // under it. With an empty tree the destination is not created at all.
    void Prepare(const Tree &before, const std::vector<std::string> &readOnly) {
        for (const auto &f : before) {
            if (f.first.back() == '/')
                testutil::RunCommand("mkdir -p '" + dest + "/" + f.first + "'");
            else
                testutil::WriteHostFile(dest + "/" + f.first, f.second);
        }
        // Permissions are changed after all files are written, since writing a file already made
        // read-only would fail.
        for (const std::string &f : readOnly) chmod((dest + "/" + f).c_str(), 0444);
    }
    // Per row, in this order: reset the globals, delete the destination, lay out `before`, set the
    // mode and held password, build the archive, install the fault, run the pass, clear the
    // faults, then compare.
    void RunTable(const std::vector<PassCase> &cases) {
        for (const PassCase &c : cases) {
            SCOPED_TRACE(c.label);
            // gtest calls SetUp only once per TEST_F, so each row calls it again to reset the
            // globals the previous row's pass changed.
            SetUp();
            testutil::RunCommand("rm -rf '" + dest + "'");
            Prepare(c.before, c.readOnly);
            // overwriteMode is a BYTE while the case stores an int, so the value is narrowed here.
            overwriteMode = (BYTE)c.mode;
            StringCopy(currentPassword, c.heldPassword);
            std::string zip = c.zip();
            ASSERT_FALSE(zip.empty());
            if (c.fault) c.fault();
            archives::PassOutcome out = Run(zip, c.play);
            // Faults are cleared right after the pass, so they cannot affect the next row or the
            // file reads done by the checks below.
            standin::SetWriteLimit(0);
            standin::FailCloseAndRename(false, false);
            EXPECT_EQ(out.result(), c.result);
            EXPECT_EQ(Summarized(Files()), Summarized(c.after));
            EXPECT_EQ(Sorted(out.stillSelected), Sorted(c.selected));
            EXPECT_EQ(Boxes(out.boxes), c.boxes);
            EXPECT_EQ(out.fileExistTexts, c.asked);
            EXPECT_EQ(out.passwordDialogs, c.passwordDialogs);
            // Nothing ever lands beside the destination.
            for (const std::string &rel : testutil::HostTree(tmp.path()))
                EXPECT_TRUE(rel == "sfx.exe" || rel.compare(0, 5, "dest/") == 0) << rel;
        }
    }
    // Bounded by PASSWORD_BUFFER_SIZE, since it is only used for currentPassword. A longer text is
    // cut and always terminated.
    static void StringCopy(char *out, const std::string &text) {
        std::strncpy(out, text.c_str(), PASSWORD_BUFFER_SIZE - 1);
        out[PASSWORD_BUFFER_SIZE - 1] = 0;
    }

    // sfx.exe and heap.exe are written here beside dest. That is why the check after each row
    // allows sfx.exe next to the destination.
    testutil::TempDir tmp{"sfx-pass"};
    std::string dest, destWin;
};

// ---- archives of real tools ------------------------------------------------------------

TEST_F(ExtractPass, ToolArchives) {
    // Tool archives take no table row, because each must extract to kToolTree with a single
    // Finished box.
    struct ToolCase {
        const char *label;
        std::function<std::string()> zip;
        std::vector<std::string> passwords;
    };
    std::vector<ToolCase> cases = {
        {"Info-ZIP deflated", [] { return archives::InfoZip(ToolFiles()); }, {}},
        {"Info-ZIP stored", [] { return archives::InfoZip(ToolFiles(), "-0"); }, {}},
        {"Info-ZIP -P", [] { return archives::InfoZip(ToolFiles(), "-P secret"); }, {"secret"}},
        {"Info-ZIP -P stored", [] { return archives::InfoZip(ToolFiles(), "-0 -P secret"); },
         {"secret"}},
        {"7z", [] { return archives::SevenZip(ToolFiles()); }, {}},
        {"7z ZipCrypto", [] { return archives::SevenZip(ToolFiles(), "-mem=ZipCrypto -psecret"); },
         {"secret"}},
        {"Python stored", [] { return archives::PythonZip(ToolFiles(), "stored"); }, {}},
        {"Python deflated", [] { return archives::PythonZip(ToolFiles(), "deflated"); }, {}},
    };
    // Each tool case resets the globals and deletes the destination, so every extraction starts
    // from nothing.
    for (const ToolCase &c : cases) {
        SCOPED_TRACE(c.label);
        SetUp();
        testutil::RunCommand("rm -rf '" + dest + "'");
        std::string zip = c.zip();
        ASSERT_FALSE(zip.empty());
        archives::PassOutcome out = Run(zip, Passwords(c.passwords));
        EXPECT_TRUE(out.result());
        EXPECT_EQ(Summarized(Files()), Summarized(kToolTree));
        EXPECT_EQ(Boxes(out.boxes), std::vector<std::string>{kFinished});
        // One question for the whole archive: later entries use the held password.
        EXPECT_EQ(out.passwordDialogs, c.passwords.empty() ? 0 : 1);
        // Only files are checked. The folder "d/" is not expected to carry the entry's time.
        for (const char *file : {"a.txt", "d/b.txt", "empty"}) {
            struct stat st;
            ASSERT_EQ(stat((dest + "/" + file).c_str(), &st), 0);
            // Every tool archive must record this time for each file and the pass must apply it,
            // so a mismatch names the file.
            EXPECT_EQ(st.st_mtime, DosMoment()) << file;
        }
    }
}

// ---- the pass, case by case ------------------------------------------------------------

TEST_F(ExtractPass, Entries) {
    // Flag value 8 sets general-purpose bit 3, so the walk meets descriptor records after the
    // data. Together with the nine-byte extra fields, this checks that the offsets skip both
    // correctly.
    CraftedEntry described = E("a", "alpha"), twice = E("b", kBig, 8), odd = E("c", "gamma");
    described.flags = twice.flags = 8;
    described.descriptors = 1;
    twice.descriptors = 2;
    described.extra = twice.extra = "123456789";
    // A signature value that differs from the usual local header value. The row expects this entry
    // to extract normally all the same.
    odd.signature = 0x50000000;
    CraftedEntry badCrc = E("a", "alpha");
    // setCrc writes the given CRC instead of the one computed from the data, so the check after
    // decoding fails.
    badCrc.setCrc = true;
    badCrc.crc = 0x12345678;
    // Method 6 is not one the pass decodes. The row expects it to stop the pass with the
    // unknown-compression box.
    CraftedEntry method6 = E("m6", "zz", 6);

    std::vector<PassCase> cases = {
        {.label = "stored, deflated, folder, empty file",
         .zip = Crafted({E("a", "alpha"), E("d/"), E("d/b", kBig, 8), E("e")}),
         .result = true,
         .after = {{"a", "alpha"}, {"d/", kDir}, {"d/b", kBig}, {"e", ""}},
         .boxes = {kFinished}},
        {.label = "descriptors, 9-byte extra fields, 00 00 00 50",
         .zip = Crafted({described, twice, odd}),
         .result = true,
         .after = {{"a", "alpha"}, {"b", kBig}, {"c", "gamma"}},
         .boxes = {kFinished}},
        {.label = "a NUL inside the name ends it",
         .zip = Crafted({E(std::string("ab\0cd", 5), "x")}),
         .result = true,
         .after = {{"ab", "x"}},
         .boxes = {kFinished}},
        {.label = "wrong CRC: the file stays as written, the entry selected",
         .zip = Crafted({badCrc, E("b", "beta")}),
         .after = {{"a", "alpha"}, {"b", "beta"}},
         .selected = {"a"},
         .boxes = {kNotExtracted}},
        // An existing file is replaced only by a complete entry, through a
        // temporary file that never stays behind; a new file keeps what came.
        {.label = "an existing file survives a wrong CRC",
         .zip = Crafted({badCrc, E("b", "beta")}), .before = {{"a", "old"}, {"b", "old"}},
         .after = {{"a", "old"}, {"b", "beta"}}, .selected = {"a"}, .boxes = {kNotExtracted}},
        {.label = "an existing file survives a short write",
         .zip = Crafted({E("a", "alpha")}), .before = {{"a", "old"}},
         .after = {{"a", "old"}}, .selected = {"a"}, .boxes = {kNotExtracted},
         .fault = [] { standin::SetWriteLimit(2); }},
        {.label = "an existing file survives a refused rename",
         .zip = Crafted({E("a", "alpha")}), .before = {{"a", "old"}},
         .after = {{"a", "old"}}, .selected = {"a"}, .boxes = {CannotOpen("a"), kNotExtracted},
         .fault = [] { standin::FailCloseAndRename(false, true); }},
        // A large entry goes through its temporary name too: a run ended or
        // failing half-way leaves nothing under the name, and the next run
        // takes a plain file left under the temporary name for its own.
        {.label = "a new large file's refused rename leaves nothing",
         .zip = Crafted({E("big", kBig, 8)}), .after = {}, .selected = {"big"},
         .boxes = {CannotOpen("big"), kNotExtracted},
         .fault = [] { standin::FailCloseAndRename(false, true); }},
        {.label = "leftover temporary files are reclaimed, for a new file and a kept one",
         .zip = Crafted({E("big", kBig, 8), E("k", kBig)}), .mode = OVERWRITE_NEVER,
         .before = {{"big~tvx", "stale"}, {"k", "old"}, {"k~tvx", "stale"}},
         .result = true, .after = {{"big", kBig}, {"k", "old"}}, .boxes = {kFinished}},
        {.label = "a folder or a link under the temporary name is left alone",
         .zip = Crafted({E("d", kBig), E("l", kBig, 8)}), .before = {{"d~tvx/", ""}, {"keep", "k"}},
         .after = {{"d~tvx/", kDir}, {"keep", "k"}}, .selected = {"d", "l"},
         .boxes = {CannotOpen("d~tvx"), CannotOpen("l~tvx"), kNotExtracted},
         .fault = [this] { ASSERT_EQ(symlink((dest + "/keep").c_str(), (dest + "/l~tvx").c_str()), 0); }},
        {.label = "a file that fails to close is not done",
         .zip = Crafted({E("a", "alpha"), E("b", "beta")}), .before = {{"b", "old"}},
         .after = {{"a", "alpha"}, {"b", "old"}}, .selected = {"a", "b"},
         .boxes = {"Cannot close the file | <D>\\a", "Cannot close the file | <D>\\b", kNotExtracted},
         .fault = [] { standin::FailCloseAndRename(true, false); }},
        {.label = "a file entry naming a directory is not done, whatever the mode",
         .zip = Crafted({E("d", "x"), E("e/", "")}), .mode = OVERWRITE_NEVER,
         .before = {{"d/", ""}, {"e/", ""}},
         .after = {{"d/", kDir}, {"e/", kDir}}, .selected = {"d"},
         .boxes = {CannotOpen("d"), kNotExtracted}},
        {.label = "the same name twice: each copy takes its own item",
         .zip = Crafted({E("a", "one"), E("a", "two")}), .result = true,
         .after = {{"a", "two"}}, .boxes = {kFinished}},
        {.label = "method 6 ends the pass, an empty file remains",
         .zip = Crafted({E("a", "alpha"), method6, E("c", "gamma")}),
         .after = {{"a", "alpha"}, {"m6", ""}},
         .selected = {"c", "m6"},
         .boxes = {kUnknown}},
        {.label = "a name Windows refuses",
         .zip = Crafted({E("a|b", "x"), E("ok", "fine")}),
         .after = {{"ok", "fine"}},
         .selected = {"a|b"},
         .boxes = {CannotOpen("a|b"), kNotExtracted}},
        {.label = "names leaving the destination",
         .zip = Crafted({E("../up", "x"), E("d/../../up2", "x"), E("/abs", "x"), E("\\abs2", "x"),
                         E("C:drive", "x"), E("f:stream", "x"), E("...\\x", "x"),
                         E(".. /y", "x"), E("ok", "fine"), E("..hidden", "h"), E("a..b", "ab")}),
         .after = {{"ok", "fine"}, {"..hidden", "h"}, {"a..b", "ab"}},
         .selected = {"...\\x", ".. /y", "../up", "/abs", "C:drive", "\\abs2", "d/../../up2",
                      "f:stream"},
         .boxes = {CannotOpen("..\\up"), CannotOpen("d\\..\\..\\up2"), CannotOpen("\\abs"),
                   CannotOpen("\\abs2"), CannotOpen("C:drive"), CannotOpen("f:stream"),
                   CannotOpen("...\\x"), CannotOpen(".. \\y"), kNotExtracted}},
        {.label = "a path longer than MAX_PATH",
         .zip = Crafted({E(std::string(250, 'n'), "x"), E("ok", "fine")}),
         .after = {{"ok", "fine"}},
         .selected = {std::string(250, 'n')},
         .boxes = {CannotOpen(std::string(250, 'n')), kNotExtracted}},
        {.label = "a name longer than the name buffer",
         .zip = Crafted({E("a", "alpha"), E(std::string(259, 'n'), "x"), E("c", "gamma")}),
         .after = {{"a", "alpha"}},
         .boxes = {kInvalidName}},
        {.label = "nothing selected",
         .zip = Crafted({E("a", "alpha"), E("b", "beta")}),
         .play = [] { archives::UserPlay p; p.selectNone = true; return p; }(),
         .selected = {},
         .boxes = {}},
        {.label = "part of the list selected",
         .zip = Crafted({E("a", "alpha"), E("b", "beta"), E("c", "gamma")}),
         .play = [] { archives::UserPlay p; p.deselect = {"b"}; return p; }(),
         .result = true,
         .after = {{"a", "alpha"}, {"c", "gamma"}},
         .boxes = {kFinished}},
        {.label = "a file where a folder should be",
         .zip = Crafted({E("a", "alpha"), E("f/x", "x"), E("z", "zeta")}),
         .before = {{"f", "plain file"}},
         .after = {{"a", "alpha"}, {"f", "plain file"}, {"z", "zeta"}},
         .selected = {"f/x"},
         .boxes = {CannotOpen("f\\x"), kNotExtracted}},
        {.label = "a folder that cannot be made stops the walk",
         .zip = Crafted({E("a", "alpha"), E("f/g/x", "x"), E("z", "zeta")}),
         .before = {{"f", "plain file"}},
         .after = {{"a", "alpha"}, {"f", "plain file"}},
         .selected = {"f/g/x", "z"},
         .boxes = {"Error in directory .. | <D>\\f\\g", kNotExtracted}},
        {.label = "streamed deflate, sizes only in the descriptor",
         .zip = [] { return archives::Bsdtar({{"a.txt", "hello world\n"}}); },
         .after = {{"a.txt", ""}},
         .selected = {"a.txt"},
         .boxes = {kNotExtracted}},
        {.label = "stored with the CRC only in the descriptor",
         .zip = [] { return archives::Bsdtar(ToolFiles(), "--options zip:compression=store"); },
         .after = {{"a.txt", "hello world\n"}, {"d/", kDir}, {"empty", ""}},
         // Streamed: the walk cannot size them, so none passes, the empty one
         // neither; the large one leaves nothing under its name.
         .selected = {"a.txt", "d/b.txt", "empty"},
         .boxes = {kNotExtracted}},
    };
    // Each row runs in isolation, and a failure is reported under its label by SCOPED_TRACE.
    RunTable(cases);
}

// Damaged data, lengths at their limits, and the order of the steps of one entry.
TEST_F(ExtractPass, EdgeEntries) {
    // The longest destination path that fits MAX_PATH (259 characters) and the
    // first one that does not.
    std::string fits(259 - destWin.size() - 1, 'f'), over(260 - destWin.size() - 1, 'o');
    // Keeps `over` below the 259-character name that gives "Invalid filename.", so its refusal can
    // only come from the full path length. With a 40-character destWin, fits would be 218
    // characters and over 219.
    ASSERT_LT(over.size(), 256u);
    // b is stored and 100000 bytes long, so cutting the file partway through its data leaves a
    // truncated entry.
    std::string cutZip = zipkit::CraftZip({E("a", "alpha"), E("b", kBig)});
    // 30-byte local header, 1-byte name and 5 bytes for "a", then 30 + 1 for b's header and name,
    // so the file ends exactly 1000 bytes into b's data.
    cutZip.resize(30 + 1 + 5 + 30 + 1 + 1000);
    CraftedEntry badDeflate = E("x", "hello", 8);
    badDeflate.rawStored = std::string("\x07\x00", 2);  // a block of the reserved type 3
    // Encrypted with an unsupported method. The row checks that the password dialog opens before
    // the method is rejected.
    CraftedEntry lockedUnknown = E("m", "zz", 6);
    lockedUnknown.password = "pw";
    // Encrypted and already present in the destination. With OVERWRITE_NEVER the password is still
    // asked before the file counts as kept.
    CraftedEntry lockedExisting = E("a", "alpha", 8);
    lockedExisting.password = "pw";
    // Each entry has its own password. After "first" is accepted, the second entry must ask again.
    CraftedEntry one = E("one", "1111"), two = E("two", "2222", 8);
    one.password = "first";
    two.password = "second";
    CraftedEntry dressed = E("s", "plain");  // encrypted, stored, extra field and descriptor
    dressed.password = "pw";
    dressed.flags = 8;
    dressed.extra = "123456789";
    dressed.descriptors = 1;
    // Three passwords that both entries of this archive refuse, so the row can fail the second
    // entry three times without a chance match of the check byte.
    const std::vector<std::string> refused = zipkit::RefusedPasswords(zipkit::CraftZip({one, two}), 3);

    std::vector<PassCase> cases = {
        {.label = "a path of 259 characters is written",
         .zip = Crafted({E(fits, "x")}), .result = true, .after = {{fits, "x"}},
         .boxes = {kFinished}},
        // Its replacement, the path and "~tvx", would not fit.
        {.label = "an existing file at 259 characters is not replaced",
         .zip = Crafted({E(fits, "x"), E("ok", "fine")}), .before = {{fits, "old"}},
         .after = {{fits, "old"}, {"ok", "fine"}}, .selected = {fits},
         .boxes = {CannotOpen(fits), kNotExtracted}},
        // The link's target is outside the destination and missing: nothing is
        // written through the link (the check after the table sees outside it).
        {.label = "a dangling link in the way is not written through",
         .zip = Crafted({E("a", "alpha"), E("ok", "fine")}), .before = {{"keep", "k"}},
         .after = {{"a", ""}, {"keep", "k"}, {"ok", "fine"}}, .selected = {"a"},
         .boxes = {CannotOpen("a"), kNotExtracted},
         .fault = [this] { ASSERT_EQ(symlink((tmp / "outside").c_str(), (dest + "/a").c_str()), 0); }},
        {.label = "a path of 260 characters is refused",
         .zip = Crafted({E(over, "x"), E("ok", "fine")}), .after = {{"ok", "fine"}},
         .selected = {over}, .boxes = {CannotOpen(over), kNotExtracted}},
        {.label = "parent references at the end and alone",
         .zip = Crafted({E("x/..", "x"), E("..", "x"), E("ok", "fine")}),
         .after = {{"ok", "fine"}},
         .selected = {"..", "x/.."},
         .boxes = {CannotOpen("x\\.."), CannotOpen(".."), kNotExtracted}},
        // The system trims a name's last dots and spaces: "." and "newdir/."
        // would name a folder, "b " the file "b"; none of them is written.
        {.label = "file names ending in a dot or a space are refused",
         .zip = Crafted({E(".", "x"), E("newdir/.", "x"), E("other/ ", "y"), E("b ", "z"),
                         E("ok", "fine")}),
         .before = {{"newdir/", kDir}, {"other/", kDir}},
         .after = {{"newdir/", kDir}, {"other/", kDir}, {"ok", "fine"}},
         .selected = {".", "b ", "newdir/.", "other/ "},
         .boxes = {CannotOpen("."), CannotOpen("newdir\\."), CannotOpen("other\\ "),
                   CannotOpen("b "), kNotExtracted}},
        // Wildcards would make the existence test match the files beside them,
        // and in don't-overwrite mode the entry would pass for kept.
        {.label = "wildcard names are refused, whatever matches them",
         .zip = Crafted({E("*", "x"), E("a?", "y"), E("ok", "fine")}), .mode = OVERWRITE_NEVER,
         .before = {{"ab", "old"}},
         .after = {{"ab", "old"}, {"ok", "fine"}}, .selected = {"*", "a?"},
         .boxes = {CannotOpen("*"), CannotOpen("a?"), kNotExtracted}},
        // Windows opens a device for these names in any folder, and the device
        // answers the existence test; the other characters no file name holds.
        {.label = "device names and characters no file name holds are refused",
         .zip = Crafted({E("nul.txt", "x"), E("a/Com1.log", "x"), E("con .", "x"), E("LPT9", "x"),
                         E("d/conout$.x/e", "x"), E("readme<", "x"), E("q\"x", "x"), E("t\tx", "x"),
                         E("com10", "c"), E("console", "k"), E("nul_x", "n"),
                         // The code page's superscripts 1, 2 and 3 are device digits too.
                         E("COM\xB9", "s"), E("com\xB2.txt", "s"), E("LPT\xB3", "s"),
                         E("lpt\xB9 .log", "s"), E("com\xB4", "4"),
                         // And in UTF-8: C2 B9, C2 B2, C2 B3.
                         E("com\xC2\xB9.txt", "u"), E("LPT\xC2\xB3", "u"), E("con\xC2\xB9", "c")}),
         .mode = OVERWRITE_NEVER, .before = {{"readme", "old"}},
         .after = {{"readme", "old"}, {"com10", "c"}, {"console", "k"}, {"nul_x", "n"},
                   {"com\xB4", "4"}, {"con\xC2\xB9", "c"}},
         .selected = {"a/Com1.log", "con .", "d/conout$.x/e", "LPT9", "nul.txt", "q\"x", "readme<",
                      "t\tx", "COM\xB9", "com\xB2.txt", "LPT\xB3", "lpt\xB9 .log", "com\xC2\xB9.txt",
                      "LPT\xC2\xB3"},
         .boxes = {CannotOpen("nul.txt"), CannotOpen("a\\Com1.log"), CannotOpen("con ."),
                   CannotOpen("LPT9"), CannotOpen("d\\conout$.x\\e"), CannotOpen("readme<"),
                   CannotOpen("q\"x"), CannotOpen("t\tx"), CannotOpen("COM\xB9"),
                   CannotOpen("com\xB2.txt"), CannotOpen("LPT\xB3"), CannotOpen("lpt\xB9 .log"),
                   CannotOpen("com\xC2\xB9.txt"), CannotOpen("LPT\xC2\xB3"), kNotExtracted}},
        {.label = "file cut inside a large entry: nothing under its name, entry selected",
         .zip = [cutZip] { return cutZip; },
         .after = {{"a", "alpha"}},
         .selected = {"b"}, .boxes = {kNotExtracted}},
        {.label = "a deflate stream the decoder refuses",
         .zip = Crafted({badDeflate, E("z", "zeta")}),
         .after = {{"x", ""}, {"z", "zeta"}}, .selected = {"x"}, .boxes = {kNotExtracted}},
        {.label = "the password comes before the method check",
         .zip = Crafted({lockedUnknown, E("z", "zeta")}), .play = Passwords({"pw"}),
         .after = {{"m", ""}}, .selected = {"m", "z"}, .boxes = {kUnknown},
         .passwordDialogs = 1},
        {.label = "the password comes before the existence test",
         .zip = Crafted({lockedExisting}), .mode = OVERWRITE_NEVER, .before = {{"a", "old"}},
         .play = Passwords({"pw"}),
         .result = true, .after = {{"a", "old"}}, .boxes = {kFinished}, .passwordDialogs = 1},
        {.label = "three wrong passwords for the second entry stop there",
         .zip = Crafted({one, two, E("c", "gamma")}),
         .play = Passwords({"first", refused[0], refused[1], refused[2]}),
         .after = {{"one", "1111"}}, .selected = {"c", "two"}, .passwordDialogs = 4},
        {.label = "encrypted, stored, with extra field and descriptor",
         .zip = Crafted({dressed, E("z", "zeta")}), .play = Passwords({"pw"}),
         .result = true, .after = {{"s", "plain"}, {"z", "zeta"}}, .boxes = {kFinished},
         .passwordDialogs = 1},
    };
    // Same procedure as the other tables. The final check also sees outside the destination, such
    // as a dangling link's target.
    RunTable(cases);
}

// A DOS date that names no day sets no time: the file keeps the time it was
// written at; the next entry still gets its own.
TEST_F(ExtractPass, ImpossibleDosDate) {
    // A DOS date of zero has day 0 and month 0, which names no day, so the pass must leave the
    // write time alone.
    CraftedEntry undated = E("u", "undated");
    undated.modDate = 0;
    undated.modTime = 0;
    // The file system's own clock brackets the pass: files written just before
    // and just after it (the system clock and file times may round differently).
    auto writtenNow = [this](const std::string &name) {
        // Written into tmp, beside dest, so the host file system stamps the time with the same
        // clock as the extracted file.
        testutil::WriteHostFile(tmp / name, "");
        struct stat st;
        // A failed stat returns -1. The bracket checks below then fail instead of passing by
        // accident.
        return stat((tmp / name).c_str(), &st) == 0 ? st.st_mtime : (time_t)-1;
    };
    time_t before = writtenNow("before");
    // The second entry keeps the default date, so it shows that a bad date on one entry does not
    // stop the next from being stamped.
    archives::PassOutcome out = Run(zipkit::CraftZip({undated, E("d", "dated")}), {});
    time_t after = writtenNow("after");
    EXPECT_TRUE(out.result());
    struct stat st;
    ASSERT_EQ(stat((dest + "/u").c_str(), &st), 0);
    // The undated file may only carry a time between the two markers, that is, the time it was
    // written during the pass.
    EXPECT_GE(st.st_mtime, before);
    EXPECT_LE(st.st_mtime, after);
    ASSERT_EQ(stat((dest + "/d").c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, DosMoment());
}

// ---- existing files and the overwrite policy ----------------------------------------------

TEST_F(ExtractPass, OverwritePolicy) {
    // Lambdas shared by several rows. Each row calls them again, so every pass reads a freshly
    // crafted archive.
    auto ab = Crafted({E("a", "alpha"), E("b", "beta")});
    auto abc = Crafted({E("a", "alpha"), E("b", "beta"), E("c", "gamma")});
    std::vector<PassCase> cases = {
        {.label = "always overwrites",
         .zip = ab, .mode = OVERWRITE_ALWAYS, .before = {{"a", "old"}},
         .result = true, .after = {{"a", "alpha"}, {"b", "beta"}}, .boxes = {kFinished}},
        {.label = "never: every file kept and counted done",
         .zip = ab, .mode = OVERWRITE_NEVER, .before = {{"a", "old"}, {"b", "old"}},
         .result = true, .after = {{"a", "old"}, {"b", "old"}}, .boxes = {kFinished}},
        {.label = "confirm, No",
         .zip = ab, .mode = OVERWRITE_CONFIRM, .before = {{"a", "old"}}, .play = Answers({IDCANCEL}),
         .result = true, .after = {{"a", "old"}, {"b", "beta"}}, .boxes = {kFinished},
         .asked = {Asked("a")}},
        {.label = "confirm, Yes",
         .zip = ab, .mode = OVERWRITE_CONFIRM, .before = {{"a", "old"}}, .play = Answers({IDOK}),
         .result = true, .after = {{"a", "alpha"}, {"b", "beta"}}, .boxes = {kFinished},
         .asked = {Asked("a")}},
        {.label = "confirm, Yes and don't ask again",
         .zip = abc, .mode = OVERWRITE_CONFIRM, .before = {{"a", "old"}, {"b", "old"}},
         .play = Answers({IDOK}, {true}),
         .result = true, .after = {{"a", "alpha"}, {"b", "beta"}, {"c", "gamma"}},
         .boxes = {kFinished}, .asked = {Asked("a")}},
        {.label = "confirm, No and don't ask again",
         .zip = abc, .mode = OVERWRITE_CONFIRM, .before = {{"a", "old"}, {"b", "old"}},
         .play = Answers({IDCANCEL}, {true}),
         .result = true, .after = {{"a", "old"}, {"b", "old"}, {"c", "gamma"}},
         .boxes = {kFinished}, .asked = {Asked("a")}},
        {.label = "read-only file in the way",
         .zip = ab, .mode = OVERWRITE_ALWAYS, .before = {{"a", "old"}}, .readOnly = {"a"},
         .after = {{"a", "old"}, {"b", "beta"}}, .selected = {"a"},
         .boxes = {CannotOpen("a"), kNotExtracted}},
        {.label = "confirm, Yes then No",
         .zip = abc, .mode = OVERWRITE_CONFIRM, .before = {{"a", "old"}, {"b", "old"}},
         .play = Answers({IDOK, IDCANCEL}),
         .result = true, .after = {{"a", "alpha"}, {"b", "old"}, {"c", "gamma"}},
         .boxes = {kFinished}, .asked = {Asked("a"), Asked("b")}},
        {.label = "confirm asks with the file's own name, not its folder",
         .zip = Crafted({E("d/x", "new")}), .mode = OVERWRITE_CONFIRM, .before = {{"d/x", "old"}},
         .play = Answers({IDCANCEL}),
         .result = true, .after = {{"d/", kDir}, {"d/x", "old"}}, .boxes = {kFinished},
         .asked = {Asked("x")}},
        {.label = "never, with a read-only file in the way: kept, done",
         .zip = ab, .mode = OVERWRITE_NEVER, .before = {{"a", "old"}}, .readOnly = {"a"},
         .result = true, .after = {{"a", "old"}, {"b", "beta"}}, .boxes = {kFinished}},
        {.label = "confirm, Yes over a read-only file: cannot open",
         .zip = ab, .mode = OVERWRITE_CONFIRM, .before = {{"a", "old"}}, .readOnly = {"a"},
         .play = Answers({IDOK}),
         .after = {{"a", "old"}, {"b", "beta"}}, .selected = {"a"},
         .boxes = {CannotOpen("a"), kNotExtracted}, .asked = {Asked("a")}},
        {.label = "folder entries ask nothing",
         .zip = Crafted({E("d/"), E("d/x", "x")}), .mode = OVERWRITE_CONFIRM, .before = {{"d/", ""}},
         .result = true, .after = {{"d/", kDir}, {"d/x", "x"}}, .boxes = {kFinished}},
        {.label = "a file entry naming a folder: not asked, not done",
         .zip = Crafted({E("d", "data")}), .mode = OVERWRITE_CONFIRM, .before = {{"d/", ""}},
         .play = Answers({IDOK}), .after = {{"d/", kDir}}, .selected = {"d"},
         .boxes = {CannotOpen("d"), kNotExtracted}},
        {.label = "a backslash folder entry over a folder: asked with no name",
         .zip = Crafted({E("d\\")}), .mode = OVERWRITE_CONFIRM, .before = {{"d/", ""}},
         .play = Answers({IDCANCEL}),
         .result = true, .after = {{"d/", kDir}}, .boxes = {kFinished}, .asked = {Asked("")}},
        {.label = "the same, Yes",
         .zip = Crafted({E("d\\")}), .mode = OVERWRITE_CONFIRM, .before = {{"d/", ""}},
         .play = Answers({IDOK}),
         .result = true, .after = {{"d/", kDir}}, .boxes = {kFinished}, .asked = {Asked("")}},
    };
    // RunTable resets overwriteMode from each row, so a row that changes it through "don't ask
    // again" does not leak into the next.
    RunTable(cases);
}

// A No answer with "don't ask again" must leave overwriteMode set to OVERWRITE_NEVER after the
// pass, which is why b is kept without a second question.
TEST_F(ExtractPass, DontAskAgainChangesTheMode) {
    Prepare({{"a", "old"}, {"b", "old"}}, {});
    overwriteMode = OVERWRITE_CONFIRM;
    Run(zipkit::CraftZip({E("a", "alpha"), E("b", "beta")}), Answers({IDCANCEL}, {true}));
    EXPECT_EQ(overwriteMode, OVERWRITE_NEVER);
}

// ---- passwords -----------------------------------------------------------------------------

// A wrong password whose check byte happens to match the entry's encryption
// header (the tests' own cipher finds it; the product must agree).
std::string CheckByteCollision(const std::string &encryptionHeader, uint8_t checkByte,
                               const std::string &right) {
    // Tries "w0", "w1", and so on. With a one-in-256 chance per candidate, a match usually turns
    // up within a few hundred tries, far below the limit.
    for (int i = 0; i < 100000; i++) {
        std::string candidate = "w" + std::to_string(i);
        // The correct password itself is skipped, because it passes the check without being an
        // impostor.
        if (candidate != right && zipkit::PassesCheck(encryptionHeader, candidate, checkByte))
            return candidate;
    }
    // An empty result means no candidate matched. The caller asserts against it.
    return "";
}

TEST_F(ExtractPass, Passwords) {
    // One archive for every case, and wrong passwords that each of its entries
    // refuses: zip makes a new encryption header every time, and any password
    // passes the one-byte check by chance once in 256.
    const std::string infoZip = archives::InfoZip(ToolFiles(), "-P secret");
    // Info-ZIP may be missing or may fail. An empty archive would make every later row
    // meaningless.
    ASSERT_FALSE(infoZip.empty());
    // Returns the one archive built above, so RefusedPasswords and every row work on the same
    // encryption headers.
    auto info = [infoZip] { return infoZip; };
    const std::vector<std::string> wrong = zipkit::RefusedPasswords(infoZip, 3);
    CraftedEntry plainA = E("a", "alpha"), lockedB = E("b", kBig, 8), plainC = E("c", "gamma");
    lockedB.password = "pw";
    CraftedEntry one = E("one", "1111"), two = E("two", "2222", 8);
    one.password = "first";
    two.password = "second";
    // Bit 3 makes the check byte come from the modification time instead of the CRC, which the
    // "flag bit 3" row exercises.
    CraftedEntry timed = E("t", "timed", 8);
    timed.flags = 8;
    timed.password = "pw";

    CraftedEntry victim = E("v", kBig, 8);
    victim.password = "right";
    // Check byte computed from the entry's flags, the CRC of kBig and its modification time, the
    // same inputs the entry's encryption uses.
    uint8_t victimCheck = zipkit::CheckByte(victim.flags, testutil::Crc32(kBig), victim.modTime);
    std::string stored = zipkit::Encrypt(testutil::RawDeflate(kBig), "right", victimCheck);
    // The first 12 bytes of the encrypted data are the encryption header. The search runs against
    // this header.
    std::string impostor = CheckByteCollision(stored.substr(0, 12), victimCheck, "right");
    // Without an impostor, the row that must fail on the CRC after passing the check byte could
    // not be written.
    ASSERT_FALSE(impostor.empty());

    std::vector<PassCase> cases = {
        {.label = "wrong, then right", .zip = info, .play = Passwords({wrong[0], "secret"}),
         .result = true, .after = kToolTree, .boxes = {kFinished}, .passwordDialogs = 2},
        {.label = "three wrong: no message, nothing written, all selected",
         .zip = info, .play = Passwords(wrong),
         .selected = {"a.txt", "d/", "d/b.txt", "empty"}, .passwordDialogs = 3},
        {.label = "three empty", .zip = info, .play = Passwords({"", "", ""}),
         .selected = {"a.txt", "d/", "d/b.txt", "empty"}, .passwordDialogs = 3},
        {.label = "the held password asks nobody", .zip = info,
         .result = true, .after = kToolTree, .boxes = {kFinished}, .heldPassword = "secret"},
        {.label = "a wrong held password is tried first", .zip = info,
         .play = Passwords({"secret"}),
         .result = true, .after = kToolTree, .boxes = {kFinished}, .passwordDialogs = 1,
         .heldPassword = wrong[2]},
        {.label = "plain entries need none", .zip = Crafted({plainA, lockedB, plainC}),
         .play = Passwords({"pw"}),
         .result = true, .after = {{"a", "alpha"}, {"b", kBig}, {"c", "gamma"}},
         .boxes = {kFinished}, .passwordDialogs = 1},
        {.label = "two entries, two passwords", .zip = Crafted({one, two}),
         .play = Passwords({"first", "second"}),
         .result = true, .after = {{"one", "1111"}, {"two", "2222"}}, .boxes = {kFinished},
         .passwordDialogs = 2},
        {.label = "flag bit 3: checked against the time", .zip = Crafted({timed}),
         .play = Passwords({"pw"}),
         .result = true, .after = {{"t", "timed"}}, .boxes = {kFinished}, .passwordDialogs = 1},
        {.label = "a wrong password passing the check byte fails the CRC",
         .zip = Crafted({victim}), .play = Passwords({impostor}),
         .after = {}, .selected = {"v"}, .boxes = {kNotExtracted},
         .passwordDialogs = 1},
    };
    // Rows share the archive built once above, but each run restores currentPassword from its own
    // heldPassword.
    RunTable(cases);
}

TEST_F(ExtractPass, ThreeWrongPasswordsKeepTheLastTyped) {
    // A separate test because RunTable does not check currentPassword after the pass.
    std::string zip = archives::InfoZip(ToolFiles(), "-P secret");
    std::vector<std::string> wrong = zipkit::RefusedPasswords(zip, 3);
    Run(zip, Passwords(wrong));
    // After three refusals the held password is the last one typed, not the previous value or an
    // empty string.
    EXPECT_STREQ(currentPassword, wrong[2].c_str());
    // Nothing was written, so the destination folder was not even created.
    EXPECT_FALSE(testutil::HostExists(dest));
}

// ---- the destination ------------------------------------------------------------------------

TEST_F(ExtractPass, DriveRootDestination) {
    // The pass sees the destination as the root of drive X:.
    standin::MapDrive('X', dest);
    testutil::RunCommand("mkdir -p '" + dest + "'");
    // A destination of "X:\\" also loses its trailing backslash, as the later check on extractDir
    // expects.
    SetDest("X:\\");
    archives::PassOutcome out = Run(zipkit::CraftZip({E("a", "alpha"), E("d/b", "beta")}), {});
    EXPECT_TRUE(out.result());
    EXPECT_EQ(Summarized(Files()), Summarized((Tree{{"a", "alpha"}, {"d/", kDir}, {"d/b", "beta"}})));
    // The pass rewrites the global extractDir itself.
    EXPECT_STREQ(extractDir, "X:");
}

TEST_F(ExtractPass, TrailingBackslashIsDropped) {
    // A trailing backslash on an ordinary folder is dropped from extractDir before use, and the
    // files still land in the folder.
    SetDest(destWin + "\\");
    archives::PassOutcome out = Run(zipkit::CraftZip({E("a", "alpha")}), {});
    EXPECT_TRUE(out.result());
    EXPECT_EQ(std::string(extractDir), destWin);
    EXPECT_EQ(Summarized(Files()), Summarized((Tree{{"a", "alpha"}})));
}

// ---- closing messages, retries ----------------------------------------------------------------

TEST_F(ExtractPass, FinishedBoxFlags) {
    // Variant 0 sets autoStart with showFinishedMessage on, and variant 1 clears both. Either way
    // a successful pass shows no Finished box.
    for (int variant = 0; variant < 2; variant++) {
        // Resets the flags and the destination between variants. dest is not deleted, so variant 1
        // overwrites variant 0's file under the default OVERWRITE_ALWAYS.
        SetUp();
        autoStart = variant == 0;
        showFinishedMessage = variant == 1 ? false : true;
        archives::PassOutcome out = Run(zipkit::CraftZip({E("a", "alpha")}), {});
        EXPECT_TRUE(out.result());
        EXPECT_TRUE(out.boxes.empty());
    }
}

TEST_F(ExtractPass, RetryProcessesWhatIsLeft) {
    // The read-only file makes the first pass fail on a, while b is extracted.
    Prepare({{"a", "old"}}, {"a"});
    archives::UserPlay play;
    play.extractionPasses = 2;
    std::string a = dest + "/a";
    // Makes a writable again between the two passes, so the second pass can replace it.
    play.betweenPasses = [a] { chmod(a.c_str(), 0644); };
    archives::PassOutcome out = Run(zipkit::CraftZip({E("a", "alpha"), E("b", "beta")}), play);
    // The second pass only handles what stayed selected, entry a, and succeeds. b is not written
    // twice.
    EXPECT_EQ(out.results, (std::vector<bool>{false, true}));
    // The first pass shows the open failure and the summary error, and the second shows only
    // Finished.
    EXPECT_EQ(Boxes(out.boxes), (std::vector<std::string>{CannotOpen("a"), kNotExtracted, kFinished}));
    EXPECT_EQ(Summarized(Files()), Summarized((Tree{{"a", "alpha"}, {"b", "beta"}})));
}

// ---- failing heap ------------------------------------------------------------------------------

// Every allocation of a pass failing in turn: never a crash, never a block or
// handle kept, and the entry whose phase failed stays selected.
TEST_F(ExtractPass, EveryAllocationMayFail) {
    // The third entry is encrypted and currentPassword is preset to "pw", so a successful run
    // needs no dialog while still going through the decryption path.
    CraftedEntry locked = E("c", kBig, 8);
    locked.password = "pw";
    std::string zip = zipkit::CraftZip({E("a", "alpha"), E("b", kBig, 8), locked});
    bool sawSuccess = false;
    // n counts successful allocations before the first failure. The loop ends at the first n where
    // the whole pass succeeds, which must happen within 40.
    for (int n = 0; n < 40 && !sawSuccess; n++) {
        SCOPED_TRACE(n);
        // Resets the globals for each attempt. The destination is not deleted, so a successful
        // attempt overwrites files left by earlier partial ones.
        SetUp();
        StringCopy(currentPassword, "pw");
        archives::OpenedSfx sfx(tmp / "heap.exe", zip);
        long handles = standin::OpenHandles();
        // The baseline is taken after the sfx is opened, so only blocks the pass itself keeps
        // count as leaks.
        long live = standin::LiveAllocations();
        standin::FailAllocationAfter(n);
        archives::PassOutcome out = archives::ListAndExtract({});
        // A value of -1 turns failure injection off before the checks, so the test's own
        // allocations cannot fail.
        standin::FailAllocationAfter(-1);
        EXPECT_EQ(standin::LiveAllocations(), live);
        EXPECT_EQ(standin::OpenHandles(), handles);
        // Only a run that reports success must have written all three files in full. Failing runs
        // only need to give back every block and handle.
        if (out.result()) {
            sawSuccess = true;
            EXPECT_EQ(Summarized(Files()), Summarized((Tree{{"a", "alpha"}, {"b", kBig}, {"c", kBig}})));
        }
    }
    EXPECT_TRUE(sawSuccess);
}

}  // namespace
