// The two conversion commands driven through a fake chooser, message box, replace
// question and busy cursor; dropped files; output naming; whole-file loading; the
// reasons ConvertFile gives.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <iterator>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/run_image.h"
#include "commands/commands.h"
#include "commands/dropped_files.h"
#include "commands/natural_order.h"
#include "commands/output_path.h"
#include "commands/replace_question.h"
#include "commands/source_file.h"
#include "files/output_file.h"
#include "commands_samples.h"
#include "test_files.h"

using namespace vorlix;

namespace {

// The error_code overload gives false for a missing path instead of throwing. A folder and a named
// pipe give false too, so callers can use this as the gate before ReadFileBytes, which on a pipe
// without a writer could wait.
bool IsRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(Utf8Path(path), ignored);
}

// Stands in for the desktop program's chooser, message box and busy cursor. It
// answers the chooser with `answer` (cancels when empty) and records everything,
// including the busy count and the output file at the moment a message is shown.
class FakeUi : public CommandUi {
public:
    // Holds its own copies of the request's texts, so that a test can compare them after the
    // command has returned.
    struct Request {
        std::string title, pattern, filter;
    };
    struct Message {
        std::string text;
        MessageIcon icon;
        // The number of busy cursors open at that moment. Zero means that the command ended its
        // cursor before it showed the message.
        int busyWhenShown;
        bool outputExistedWhenShown;
        Bytes outputWhenShown;
    };

    // The full path to hand back. No value means Cancel; a value holding an empty string would
    // still count as a confirmed choice.
    std::optional<std::string> answer;
    bool replace = true;        // the answer to the replace question
    // While this is empty no file is looked at, and each message records a missing output with no
    // bytes.
    std::string watchedOutput;  // read when a message is shown

    std::vector<Request> requests;
    std::vector<Message> messages;
    std::vector<std::string> questions;
    // A sum over the questions, not the last value. `busy` can't go below zero here, so a sum of 0
    // proves that each question came with no busy cursor open.
    int busyWhenAsked = 0;
    int busy = 0;
    int begins = 0;
    // Stays set once an end arrives without a begin. EndBusyCursor leaves `busy` at 0 then, so
    // without this flag the surplus call would leave no trace in the count.
    bool endedBelowZero = false;

    // On Cancel the request is still recorded but `path` is left alone, so a caller that uses the
    // path without looking at the return value shows up.
    bool ChooseFile(const ChooserRequest& request, std::string* path) override {
        requests.push_back({request.title, request.pattern, request.filter});
        if (!answer) return false;
        *path = *answer;
        return true;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        // The file is read here, during the call, and not after the command. A message shown too
        // early would therefore record a missing file or the old bytes, even if the right output
        // were written later.
        const bool exists = !watchedOutput.empty() && IsRegularFile(watchedOutput);
        messages.push_back({text, icon, busy, exists, exists ? ReadFileBytes(watchedOutput) : Bytes{}});
    }
    bool AskToReplace(const std::string& question) override {
        questions.push_back(question);
        busyWhenAsked += busy;
        return replace;
    }
    // One of several: the next of `choices`, or, when they have run out, Replace or
    // Cancel as `replace` says. `remaining` of every question is recorded.
    std::vector<ReplaceChoice> choices;
    // Filled by AskToReplaceOneOf but not by AskToReplace. Both add to `questions`, so an entry
    // there with none here means that the plain Replace or Cancel question was used.
    std::vector<size_t> remainings;
    ReplaceChoice AskToReplaceOneOf(const std::string& question, size_t remaining) override {
        questions.push_back(question);
        remainings.push_back(remaining);
        busyWhenAsked += busy;
        // The question was just recorded, so the size is its number counted from 1. With one
        // choice set, question 1 gives choices[0], while question 2 finds 2 > 1 and falls through
        // to `replace`. The count runs on until the test assigns a new FakeUi.
        if (remainings.size() <= choices.size()) return choices[remainings.size() - 1];
        return {replace ? ReplaceAnswer::Replace : ReplaceAnswer::Cancel, false};
    }
    void BeginBusyCursor() override {
        ++busy;
        ++begins;
    }
    void EndBusyCursor() override {
        if (busy == 0) endedBelowZero = true;
        else --busy;
    }
};

void RunCommand(Direction direction, CommandUi& ui) {
    if (direction == Direction::BmpToZrv) RunBmpToZrvCommand(ui);
    else RunZrvToBmpCommand(ui);
}

// Named pipes without a writer are waited on briefly here; the guard kills the test
// program if a read waits on a pipe regardless. Windows has no pipes in folders and
// its ctest run has a timeout of its own.
struct HangGuard {
    // The alarm's signal ends the whole program by default, so a read that never returns becomes a
    // visible crash after 20 seconds. Create the guard before the first call that may open a pipe.
    HangGuard() {
        SetPipeWaitMilliseconds(100);
#ifndef _WIN32
        ::alarm(20);
#endif
    }
    // Runs on an early return from a failed ASSERT as well. Without cancelling the alarm, a later
    // test that has nothing to do with pipes could be killed by it.
    ~HangGuard() {
#ifndef _WIN32
        ::alarm(0);
#endif
        SetPipeWaitMilliseconds(kDefaultPipeWait);
    }
    // Read once, as a static, and not by each guard's constructor, so that what the destructor
    // puts back is the wait from before the guards shortened it.
    static inline const int kDefaultPipeWait = PipeWaitMilliseconds();
};

// Starts with neither the BMP nor the ZRV signature and is shorter than any sample picture, so a
// conversion that touched the file can't leave the same bytes behind.
const Bytes kOldOutput = {'o', 'l', 'd'};

// One row of the table below, filled by position: a new field goes at the end with a default
// value, or the existing rows have to change. CommandRun reads the fields and derives from them
// which question, message and files to expect.
struct CommandCase {
    const char* name;
    Direction direction;
    // Creates the files in the folder and returns the path the user chooses (relative).
    std::function<std::string(const TempDir&)> prepare;
    std::string output;                // expected output path, relative to the folder
    // The presence of a value also selects the branch of checks: with one the message must
    // announce the output, without one it must be an error and the folder must be unchanged.
    std::optional<Bytes> result;       // the output's bytes on success; none: the command fails
    // On a row that succeeds this makes the command ask and then replace the file. On a row that
    // fails it checks that the three old bytes survive, even though the question was answered with
    // Replace.
    bool outputExistsBefore = false;   // put kOldOutput at the output path first
    const char* note = nullptr;        // the success message's second line, with the warning icon
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of CommandCase.
// Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

// The name and bytes are captured by value because the returned function is kept in a table and
// called long after the arguments of this call are gone.
std::function<std::string(const TempDir&)> Source(std::string name, Bytes bytes) {
    return [name, bytes](const TempDir& dir) {
        WriteFileBytes(dir.File(name), bytes);
        return name;
    };
}

// A ZRV run holds 5 bits of blue: the FF in SquareBmp becomes 1F in SquareZrv, and 1F comes back
// as F8, as RedBlueBmp shows. SquareBmp therefore can't be the result of decoding SquareZrv, and
// the plain ZRV to BMP rows use the red and blue pair, which converts both ways without loss.
const CommandCase kCommandCases[] = {
    {"BmpToZrv", Direction::BmpToZrv, Source("photo.bmp", SquareBmp()), "photo.zrv", SquareZrv()},
    {"ZrvToBmp", Direction::ZrvToBmp, Source("photo.zrv", RedBlueZrv()), "photo.bmp", RedBlueBmp()},
    {"BmpToZrvReplacesOutput", Direction::BmpToZrv, Source("photo.bmp", SquareBmp()), "photo.zrv", SquareZrv(), true},
    {"ZrvToBmpReplacesOutput", Direction::ZrvToBmp, Source("photo.zrv", RedBlueZrv()), "photo.bmp", RedBlueBmp(), true},
    {"SeveralDots", Direction::BmpToZrv, Source("photo.old.bmp", SquareBmp()), "photo.old.zrv", SquareZrv()},
    {"NoDot", Direction::BmpToZrv, Source("photo", SquareBmp()), "photo.zrv", SquareZrv()},
    {"DottedFolder", Direction::BmpToZrv,
     [](const TempDir& dir) {
         // The dot in the folder's name must survive: just the part after the dot in the file's
         // name is exchanged.
         MakeFolder(dir.File("my.pictures"));
         WriteFileBytes(dir.File("my.pictures/photo.bmp"), SquareBmp());
         return std::string("my.pictures/photo.bmp");
     },
     "my.pictures/photo.zrv", SquareZrv()},
    {"DottedFolderNoDotInName", Direction::ZrvToBmp,
     [](const TempDir& dir) {
         MakeFolder(dir.File("my.pictures"));
         // With no dot in the file's name, the last dot of the path is the folder's. Cutting there
         // would give "my.bmp" beside the folder instead of "my.pictures/photo.bmp" in it.
         WriteFileBytes(dir.File("my.pictures/photo"), RedBlueZrv());
         return std::string("my.pictures/photo");
     },
     "my.pictures/photo.bmp", RedBlueBmp()},
    {"Utf8Names", Direction::BmpToZrv,
     [](const TempDir& dir) {
         // Folder and file name both mix dots with characters of several bytes in UTF-8, so this
         // row covers the path arithmetic as well as opening, writing and naming the file in the
         // message.
         MakeFolder(dir.File("Bilder.Ä"));
         WriteFileBytes(dir.File("Bilder.Ä/Grüße.Über.bmp"), SquareBmp());
         return std::string("Bilder.Ä/Grüße.Über.bmp");
     },
     "Bilder.Ä/Grüße.Über.zrv", SquareZrv()},
    // A bitmap that happens to be named like a ZRV file would be replaced by its own
    // conversion: refused, the source kept.
    {"ZrvNamedBitmapKept", Direction::BmpToZrv, Source("photo.zrv", SquareBmp()), "photo.zrv", std::nullopt},

    // Runs that stop short of the picture: decoded, the rest black, the usual message.
    {"ShortZrvDecodesBlack", Direction::ZrvToBmp, Source("photo.zrv", RedOnlyZrv()), "photo.bmp", RedBlackBmp(), false,
     "runs cover 1 of 2 pixels; the rest is black"},
    {"ShortTopDownZrvDecodesBlack", Direction::ZrvToBmp, Source("photo.zrv", RedOnlyTopDownZrv()), "photo.bmp",
     BlackRedBmp(), false, "runs cover 1 of 2 pixels; the rest is black"},
    {"EmptyBmp", Direction::BmpToZrv, Source("photo.bmp", {}), "photo.zrv", std::nullopt},
    {"EmptyZrv", Direction::ZrvToBmp, Source("photo.zrv", {}), "photo.bmp", std::nullopt},
    {"MissingBmp", Direction::BmpToZrv, [](const TempDir&) { return std::string("gone.bmp"); }, "gone.zrv",
     std::nullopt, true},
    {"MissingZrv", Direction::ZrvToBmp, [](const TempDir&) { return std::string("gone.zrv"); }, "gone.bmp",
     std::nullopt, true},
    {"FolderAsBmp", Direction::BmpToZrv,
     [](const TempDir& dir) {
         // The name looks right but the source can't be read. As an old output exists, the row
         // also expects the replace question, and the old bytes must still be there after the
         // failure.
         MakeFolder(dir.File("photo.bmp"));
         return std::string("photo.bmp");
     },
     "photo.zrv", std::nullopt, true},
#ifndef _WIN32
    {"FifoAsBmp", Direction::BmpToZrv,
     [](const TempDir& dir) {
         // No writer ever opens this pipe, so the command must give up by itself; HangGuard
         // shortens that wait to 100 milliseconds.
         MakeFifo(dir.File("photo.bmp"));
         return std::string("photo.bmp");
     },
     "photo.zrv", std::nullopt, true},
    {"FifoAsZrv", Direction::ZrvToBmp,
     [](const TempDir& dir) {
         MakeFifo(dir.File("photo.zrv"));
         return std::string("photo.zrv");
     },
     "photo.bmp", std::nullopt, true},
#endif
    {"NotABmp", Direction::BmpToZrv, Source("photo.bmp", TextBytes()), "photo.zrv", std::nullopt},
    {"CompressedBmp", Direction::BmpToZrv, Source("photo.bmp", CompressedBmp()), "photo.zrv", std::nullopt},
    {"CompressedBmpKeepsOutput", Direction::BmpToZrv, Source("photo.bmp", CompressedBmp()), "photo.zrv",
     std::nullopt, true},
    {"NoZrvSignature", Direction::ZrvToBmp, Source("photo.zrv", SquareBmp()), "photo.bmp", std::nullopt},
    {"NoZrvSignatureKeepsOutput", Direction::ZrvToBmp, Source("photo.zrv", SquareBmp()), "photo.bmp",
     std::nullopt, true},
    // A ZRV file chosen for BMP to ZRV is no bitmap: its own path stays as it was.
    {"ZrvChosenForBmpToZrv", Direction::BmpToZrv, Source("photo.zrv", RedBlueZrv()), "photo.zrv", std::nullopt},
    {"OutputIsFolder", Direction::BmpToZrv,
     [](const TempDir& dir) {
         // A folder at the output path is not something to replace, so no question is expected.
         // The source is a good bitmap, which leaves the write as the step that fails.
         MakeFolder(dir.File("photo.zrv"));
         WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
         return std::string("photo.bmp");
     },
     "photo.zrv", std::nullopt},
    {"OutputIsFolderZrvToBmp", Direction::ZrvToBmp,
     [](const TempDir& dir) {
         // The same obstacle in the other direction, where a valid ZRV is decoded but its bitmap
         // has nowhere to go.
         MakeFolder(dir.File("photo.bmp"));
         WriteFileBytes(dir.File("photo.zrv"), RedBlueZrv());
         return std::string("photo.zrv");
     },
     "photo.bmp", std::nullopt},
};

class CommandRun : public testing::TestWithParam<CommandCase> {};

// Sets up the row's files, records the state of the folder, runs the command once and compares.
// The checks that hold for all rows come first: the questions, one message, a balanced cursor.
// Then the row's `result` decides between the success and the failure checks.
TEST_P(CommandRun, ShowsOneMessageAndLeavesTheRightFiles) {
    const CommandCase& c = GetParam();
    TempDir dir;
    HangGuard guard;
    const std::string output = dir.File(c.output);
    if (c.outputExistsBefore) WriteFileBytes(output, kOldOutput);
    // `prepare` gives a name relative to the folder, while the command and the expected messages
    // work with full paths.
    const std::string chosen = dir.File(c.prepare(dir));
    // Taken after the old output and the source are both in place, so that on failure an equal
    // listing means no file was added or removed, leftovers of a half-done write included.
    const std::vector<std::string> before = dir.List();
    // A missing file, a folder or a pipe is recorded as empty without being opened. Reading the
    // pipe here would block the test itself.
    const Bytes sourceBefore = IsRegularFile(chosen) ? ReadFileBytes(chosen) : Bytes{};
    // Looked up on disk rather than taken from `outputExistsBefore`: in ZrvNamedBitmapKept the
    // source itself stands at the output path, so a question is due although the row put no old
    // output there.
    const bool outputExisted = IsRegularFile(output);

    FakeUi ui;
    ui.answer = chosen;
    ui.watchedOutput = output;
    RunCommand(c.direction, ui);

    // An existing output is replaced only after the question (answered Replace here).
    ASSERT_EQ(ui.questions.size(), outputExisted ? 1u : 0u);
    if (outputExisted) {
        // The command has to use the shared ReplaceQuestion wording; the literal text of that
        // wording is pinned down in ReplaceQuestionNamesEveryFile.
        EXPECT_EQ(ui.questions[0], ReplaceQuestion({output}));
        EXPECT_EQ(ui.busyWhenAsked, 0) << "the question is asked with the normal pointer";
    }
    // Has to be an ASSERT, because the next line takes the first message.
    ASSERT_EQ(ui.messages.size(), 1u);
    const FakeUi::Message& message = ui.messages[0];
    EXPECT_EQ(message.busyWhenShown, 0);
    // One begin is expected on failing rows too: the cursor is shown before the outcome is known,
    // and each failure path has to end it.
    EXPECT_EQ(ui.begins, 1);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.endedBelowZero);

    if (c.result) {
        // The note is joined with a line break, so a row without one expects exactly one line and
        // a row with one exactly two.
        EXPECT_EQ(message.text, output + " created..." + (c.note ? "\n" + std::string(c.note) : ""));
        EXPECT_EQ(message.icon, c.note ? MessageIcon::Warning : MessageIcon::Information);
        // Uses the state recorded inside ShowMessage, which proves that the finished file was in
        // place before the user was told about it.
        EXPECT_TRUE(message.outputExistedWhenShown);
        EXPECT_EQ(message.outputWhenShown, *c.result);
        EXPECT_EQ(ReadFileBytes(output), *c.result);
        if (chosen != output) {
            EXPECT_EQ(ReadFileBytes(chosen), sourceBefore);
        }
    } else {
        // The first line names the output, the second the reason.
        const std::string head = "ERROR creating " + output + "\n";
        // substr shortens the length when the text is too short, so a wrong message fails the
        // comparison here and the test goes on.
        EXPECT_EQ(message.text.substr(0, head.size()), head);
        // substr throws when its start lies beyond the end of the text. Limiting the start to the
        // text's size turns a message that is too short into an empty reason, which the next check
        // reports.
        const std::string reason = message.text.substr(std::min(head.size(), message.text.size()));
        EXPECT_FALSE(reason.empty());
        // The reason has to stay on one line, so that the whole message is two lines: the output
        // and why it failed.
        EXPECT_EQ(reason.find('\n'), std::string::npos);
        EXPECT_EQ(message.icon, MessageIcon::Error);
        // Nothing was created, and whatever stood at the output path is unchanged.
        EXPECT_EQ(dir.List(), before);
        // The listing compares names alone, so an output that was emptied or overwritten would
        // pass it; the bytes need a check of their own.
        if (c.outputExistsBefore) {
            EXPECT_EQ(ReadFileBytes(output), kOldOutput);
        }
        if (IsRegularFile(chosen)) {
            EXPECT_EQ(ReadFileBytes(chosen), sourceBefore);
        }
    }
}

// GoogleTest builds the test names from this, so each `name` in the table must be unique and made
// of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(commands, CommandRun, testing::ValuesIn(kCommandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(commands, ChooserIsAskedWithTheDirectionsTexts) {
    FakeUi ui;  // cancels
    RunBmpToZrvCommand(ui);
    RunZrvToBmpCommand(ui);
    ASSERT_EQ(ui.requests.size(), 2u);
    EXPECT_EQ(ui.requests[0].title, "Source BMP To ZRV:");
    EXPECT_EQ(ui.requests[0].pattern, "*.bmp");
#ifdef _WIN32
    // Windows reads TIFF too (its own codecs); Linux doesn't.
    EXPECT_EQ(ui.requests[0].filter,
              "BMP Files (*.BMP)|*.BMP|All pictures|*.BMP;*.PNG;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.WEBP;*.TIF;*.TIFF||");
#else
    // Labels and patterns alternate between single bars, several patterns of one label are joined
    // by semicolons, and a double bar ends the list. The first pair is the direction's own format.
    EXPECT_EQ(ui.requests[0].filter, "BMP Files (*.BMP)|*.BMP|All pictures|*.BMP;*.PNG;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.WEBP||");
#endif
    EXPECT_EQ(ui.requests[1].title, "Source ZRV To BMP:");
    EXPECT_EQ(ui.requests[1].pattern, "*.zrv");
    EXPECT_EQ(ui.requests[1].filter, "ZRV Files (*.ZRV)|*.ZRV||");
}

TEST(commands, CancelShowsNothingWritesNothingAndLeavesTheCursor) {
    TempDir dir;
    WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
    FakeUi ui;
    // Starting from 1 makes a stray end visible: it would bring the count to 0, which starting
    // from 0 could not show as a changed count.
    ui.busy = 1;  // a busy cursor begun elsewhere is neither ended nor nested
    RunBmpToZrvCommand(ui);
    RunZrvToBmpCommand(ui);
    EXPECT_EQ(ui.requests.size(), 2u);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.begins, 0);
    EXPECT_EQ(ui.busy, 1);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"photo.bmp"});
}

TEST(commands, ChooseSourceFileSetsThePathOnlyOnConfirmation) {
    FakeUi ui;
    std::string path = "unchanged";
    EXPECT_FALSE(ChooseSourceFile(ui, Direction::BmpToZrv, "Pick:", &path));
    EXPECT_EQ(path, "unchanged");

    // The name ends in .bmp although the direction reads ZRV files. ChooseSourceFile passes the
    // user's choice on as it is; the direction affects the pattern offered, not what is accepted.
    ui.answer = "/pictures/photo.bmp";
    EXPECT_TRUE(ChooseSourceFile(ui, Direction::ZrvToBmp, "Pick:", &path));
    EXPECT_EQ(path, "/pictures/photo.bmp");
    EXPECT_EQ(ui.begins, 0) << "the command begins the busy cursor, after any question";
    EXPECT_EQ(ui.requests.back().title, "Pick:");
    EXPECT_EQ(ui.requests.back().pattern, "*.zrv");
}

// The two rounds use different pictures under one source name, so the bytes of photo.zrv tell
// which round wrote it. The first round finds no output and asks nothing, which is why one
// question is expected in all.
TEST(commands, SameSourceTwiceReplacesTheFirstOutput) {
    TempDir dir;
    const std::string source = dir.File("photo.bmp");
    FakeUi ui;
    ui.answer = source;

    WriteFileBytes(source, SquareBmp());
    RunBmpToZrvCommand(ui);
    EXPECT_EQ(ReadFileBytes(dir.File("photo.zrv")), SquareZrv());

    WriteFileBytes(source, RedBlueBmp());
    RunBmpToZrvCommand(ui);
    EXPECT_EQ(ReadFileBytes(dir.File("photo.zrv")), RedBlueZrv());

    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[1].text, dir.File("photo.zrv") + " created...");
    EXPECT_EQ(ui.questions, std::vector<std::string>{"photo.zrv already exists. Replace it?\n" + dir.File("photo.zrv")});
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"photo.bmp", "photo.zrv"}));
}

// The steps feed each other: the first turns good.bmp into good.zrv, replacing the sample written
// above, the fourth turns that back into good.bmp, and the last converts it again. The fake
// answers Replace each time, so no step stops at a question.
TEST(commands, BusyCursorBalancedOverManyCommands) {
    TempDir dir;
    WriteFileBytes(dir.File("good.bmp"), SquareBmp());
    WriteFileBytes(dir.File("bad.bmp"), TextBytes());
    WriteFileBytes(dir.File("good.zrv"), RedBlueZrv());
    FakeUi ui;
    struct Step {
        Direction direction;
        std::optional<std::string> answer;
    };
    const Step steps[] = {
        {Direction::BmpToZrv, dir.File("good.bmp")}, {Direction::BmpToZrv, dir.File("bad.bmp")},
        {Direction::ZrvToBmp, std::nullopt},         {Direction::ZrvToBmp, dir.File("good.zrv")},
        {Direction::ZrvToBmp, dir.File("gone.zrv")}, {Direction::BmpToZrv, dir.File("good.bmp")},
    };
    for (const Step& step : steps) {
        ui.answer = step.answer;
        RunCommand(step.direction, ui);
        EXPECT_EQ(ui.busy, 0);
    }
    // Six steps less the cancelled one, which has no path to convert. The two failing steps count
    // like the successful ones.
    EXPECT_EQ(ui.begins, 5);
    EXPECT_EQ(ui.messages.size(), 5u);
    EXPECT_FALSE(ui.endedBelowZero);
    for (const FakeUi::Message& message : ui.messages) EXPECT_EQ(message.busyWhenShown, 0);
}

struct PathCase {
    const char* source;
    const char* extension;
    const char* output;
};

// The extension starts at the last dot of the file's name, never at a dot in a folder. A dot at
// the end is replaced, not doubled: "photo." gives "photo.zrv". A name that is nothing but an
// extension loses all of it, so ".photo" gives ".zrv".
TEST(commands, MakeOutputPath) {
    const PathCase cases[] = {
        {"photo.bmp", ".zrv", "photo.zrv"},
        {"/home/ann/photo.bmp", ".zrv", "/home/ann/photo.zrv"},
        {"/home/ann/photo.old.bmp", ".zrv", "/home/ann/photo.old.zrv"},
        {"/home/ann/photo", ".zrv", "/home/ann/photo.zrv"},
        {"/home/ann/my.pictures/photo", ".bmp", "/home/ann/my.pictures/photo.bmp"},
        {"/home/ann/my.pictures/photo.zrv", ".bmp", "/home/ann/my.pictures/photo.bmp"},
        {"photo.", ".zrv", "photo.zrv"},
        {"/home/ann/.photo", ".zrv", "/home/ann/.zrv"},
        {"/bilder.ä/Grüße", ".zrv", "/bilder.ä/Grüße.zrv"},
        {"/bilder/Grüße.Über.bmp", ".zrv", "/bilder/Grüße.Über.zrv"},
        {"/日本.写真/猫.bmp", ".zrv", "/日本.写真/猫.zrv"},
#ifdef _WIN32
        {"C:\\my.pictures\\photo", ".zrv", "C:\\my.pictures\\photo.zrv"},
        {"C:\\pictures\\photo.bmp", ".zrv", "C:\\pictures\\photo.zrv"},
#else
        // A backslash is an ordinary character of a file name here.
        {"/home/ann/my.pictures\\photo", ".zrv", "/home/ann/my.zrv"},
#endif
    };
    for (const PathCase& c : cases) EXPECT_EQ(MakeOutputPath(c.source, c.extension), c.output) << c.source;
}

TEST(commands, LoadWholeFileReadsEveryByte) {
    TempDir dir;
    Bytes bytes(100000);
    // The first term alone would repeat every 256 bytes. Adding i / 256 shifts each block: byte 0
    // is 0, and byte 256 is 1792 + 1, which is 1 in eight bits. A block that is read twice,
    // skipped or put in the wrong place therefore changes the comparison.
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    WriteFileBytes(dir.File("a"), bytes);

    OwnedBlock<uint8_t> buffer;
    ASSERT_TRUE(buffer.Resize(3));  // a block the owner already holds is reused
    CodecError why = CodecError::None;
    EXPECT_EQ(LoadWholeFile(&buffer, dir.File("a").c_str(), &why), bytes.size());
    EXPECT_EQ(why, CodecError::None);
    // The comparison below does arithmetic on this pointer, so a null one has to stop the test
    // here.
    ASSERT_NE(buffer.get(), nullptr);
    EXPECT_EQ(Bytes(buffer.get(), buffer.get() + bytes.size()), bytes);
}

// A return of 0 means failure, which is why an empty file can't count as loaded: `why` separates
// it from the other refusals. In each case the owner must be left without a block.
TEST(commands, LoadWholeFileRefusals) {
    TempDir dir;
    WriteFileBytes(dir.File("empty"), {});
    MakeFolder(dir.File("folder"));
#ifndef _WIN32
    MakeFifo(dir.File("fifo"));
#endif
    // In force before the loop, so that opening the pipe, which has no writer, gives up after 100
    // milliseconds.
    HangGuard guard;
    const struct {
        const char* name;
        CodecError why;
    } cases[] = {
        {"empty", CodecError::EmptyFile},
        {"missing", CodecError::NoSuchFile},
        {"folder", CodecError::IsFolder},
#ifndef _WIN32
        {"fifo", CodecError::NoWriter},
#endif
    };
    for (const auto& c : cases) {
        OwnedBlock<uint8_t> buffer;
        CodecError why = CodecError::None;
        EXPECT_EQ(LoadWholeFile(&buffer, dir.File(c.name).c_str(), &why), 0u) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(buffer.get(), nullptr) << c.name;
    }
}

// Each source is broken in one way, so the reason returned shows which step refused it. The rows
// share the unused name "out", except for the two that aim a good source at the folder "taken" to
// reach the writing step.
TEST(commands, ConvertFileNamesTheFailingStep) {
    TempDir dir;
    WriteFileBytes(dir.File("empty.bmp"), {});
    WriteFileBytes(dir.File("text.bmp"), TextBytes());
    WriteFileBytes(dir.File("rle.bmp"), CompressedBmp());
    WriteFileBytes(dir.File("two.bmp"), TwoBitBmp());
    WriteFileBytes(dir.File("cut.bmp"), CutBmp());
    WriteFileBytes(dir.File("good.bmp"), SquareBmp());
    WriteFileBytes(dir.File("bmp.zrv"), SquareBmp());
    WriteFileBytes(dir.File("good.zrv"), RedBlueZrv());
    Bytes cutZrv = RedBlueZrv();
    // The header still announces two runs, but the second one has lost its last byte.
    cutZrv.pop_back();
    WriteFileBytes(dir.File("cut.zrv"), cutZrv);
    MakeFolder(dir.File("folder.bmp"));
    MakeFolder(dir.File("taken"));
    // Taken once for all rows: a row that left "out" or a temporary file behind would make the
    // comparison after the loop fail.
    const std::vector<std::string> before = dir.List();

    const struct {
        Direction direction;
        const char* source;
        const char* output;
        CodecError why;
    } cases[] = {
        {Direction::BmpToZrv, "missing.bmp", "out", CodecError::NoSuchFile},
        {Direction::BmpToZrv, "missing/x.bmp", "out", CodecError::NoSuchFile},
        {Direction::BmpToZrv, "folder.bmp", "out", CodecError::IsFolder},
        {Direction::BmpToZrv, "empty.bmp", "out", CodecError::EmptyFile},
        {Direction::BmpToZrv, "text.bmp", "out", CodecError::NotBmp},
        {Direction::BmpToZrv, "rle.bmp", "out", CodecError::Compressed},
        {Direction::BmpToZrv, "two.bmp", "out", CodecError::UnsupportedDepth},
        {Direction::BmpToZrv, "cut.bmp", "out", CodecError::Truncated},
        {Direction::BmpToZrv, "good.bmp", "taken", CodecError::OutputNotFile},
        {Direction::ZrvToBmp, "missing.zrv", "out", CodecError::NoSuchFile},
        {Direction::ZrvToBmp, "empty.bmp", "out", CodecError::EmptyFile},  // the same reason both ways
        {Direction::ZrvToBmp, "folder.bmp", "out", CodecError::IsFolder},
        {Direction::ZrvToBmp, "bmp.zrv", "out", CodecError::NotZrv},
        {Direction::ZrvToBmp, "cut.zrv", "out", CodecError::Truncated},
        {Direction::ZrvToBmp, "good.zrv", "taken", CodecError::OutputNotFile},
    };
    for (const auto& c : cases) {
        // Reset for each row, so that a call that fails without giving a reason can't pass with
        // the reason of the row before.
        CodecError why = CodecError::None;
        EXPECT_FALSE(ConvertFile(c.direction, dir.File(c.source), dir.File(c.output), &why)) << c.source;
        EXPECT_EQ(why, c.why) << c.source << " -> " << c.output;
    }
    EXPECT_EQ(dir.List(), before);

    // A success after the failures, with the same output name, shows that "out" itself could be
    // written and did not cause the refusals.
    CodecError why = CodecError::None;
    EXPECT_TRUE(ConvertFile(Direction::ZrvToBmp, dir.File("good.zrv"), dir.File("out"), &why));
    EXPECT_EQ(ReadFileBytes(dir.File("out")), RedBlueBmp());
}

// The names carry no extension, so nothing but the content can decide. Before each expected
// success `direction` holds the opposite value, so a call that returned true without setting it
// would be noticed.
TEST(commands, DirectionFromContent) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), SquareBmp());
    WriteFileBytes(dir.File("b"), RedBlueZrv());
    WriteFileBytes(dir.File("c"), TextBytes());
    // A single byte, the first of the BMP signature: too short to match, and the check must not
    // look past the end.
    WriteFileBytes(dir.File("d"), {'B'});
    // Just the opening bytes of PNG, JPEG, GIF and WebP files. They can't be decoded as pictures,
    // which shows that the direction is told from the signature alone.
    const Bytes pictures[] = {
        FromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D"), FromHex("FF D8 FF E0"), {'G', 'I', 'F', '8', '9', 'a'},
        {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'E', 'B', 'P'}};
    for (size_t i = 0; i < std::size(pictures); ++i) WriteFileBytes(dir.File("p" + std::to_string(i)), pictures[i]);
    // Begins with RIFF like the WebP sample above but names another kind in bytes 8 to 11, so
    // matching the first four bytes is not enough.
    WriteFileBytes(dir.File("f"), {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'});
#ifndef _WIN32
    MakeFifo(dir.File("e"));
#endif
    HangGuard guard;

    Direction direction = Direction::ZrvToBmp;
    EXPECT_TRUE(DirectionFromContent(dir.File("a"), &direction));
    EXPECT_EQ(direction, Direction::BmpToZrv);
    EXPECT_TRUE(DirectionFromContent(dir.File("b"), &direction));
    EXPECT_EQ(direction, Direction::ZrvToBmp);
    for (size_t i = 0; i < std::size(pictures); ++i) {
        direction = Direction::ZrvToBmp;
        EXPECT_TRUE(DirectionFromContent(dir.File("p" + std::to_string(i)), &direction)) << i;
        EXPECT_EQ(direction, Direction::BmpToZrv) << i;
    }
    // "e" is the pipe; where none is created it is one more missing file, so the row holds on both
    // systems.
    for (const char* name : {"c", "d", "e", "f", "missing"}) EXPECT_FALSE(DirectionFromContent(dir.File(name), &direction)) << name;
}

// ---------------------------------------------------------------------------
// Replacing an existing output.

TEST(commands, CancelKeepsTheExistingOutputAndShowsNothing) {
    // The case that cost users their originals: converting photo.zrv back over the
    // 24-bit photo.bmp that it was made from.
    const struct {
        Direction direction;
        const char* source;
        Bytes sourceBytes;
        const char* output;
    } cases[] = {
        {Direction::ZrvToBmp, "photo.zrv", SquareZrv(), "photo.bmp"},
        {Direction::BmpToZrv, "photo.bmp", SquareBmp(), "photo.zrv"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // A new folder for each round, because the source of one round has the name of the other's
        // output.
        TempDir dir;
        WriteFileBytes(dir.File(c.source), c.sourceBytes);
        WriteFileBytes(dir.File(c.output), kOldOutput);
        FakeUi ui;
        ui.answer = dir.File(c.source);
        ui.replace = false;
        RunCommand(c.direction, ui);
        EXPECT_EQ(ui.questions, std::vector<std::string>{std::string(c.output) + " already exists. Replace it?\n" +
                                                         dir.File(c.output)});
        EXPECT_TRUE(ui.messages.empty());
        // The question comes before the busy cursor, so Cancel leaves nothing to end.
        EXPECT_EQ(ui.begins, 0);
        EXPECT_EQ(ReadFileBytes(dir.File(c.output)), kOldOutput);
        EXPECT_EQ(ReadFileBytes(dir.File(c.source)), c.sourceBytes);
        // The source and the old output and nothing else: no temporary file was left by a
        // conversion begun before the question.
        EXPECT_EQ(dir.List().size(), 2u);
    }
}

TEST(commands, NoQuestionWithoutAnExistingFile) {
    TempDir dir;
    WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
    MakeFolder(dir.File("folder.zrv"));  // a folder is not replaced: the write fails
    WriteFileBytes(dir.File("folder.bmp"), SquareBmp());
    FakeUi ui;
    // Makes an unwanted question harmful: it would be answered with Cancel, and the message
    // expected below would be missing.
    ui.replace = false;
    for (const char* source : {"photo.bmp", "folder.bmp"}) {
        ui.answer = dir.File(source);
        RunBmpToZrvCommand(ui);
    }
    EXPECT_TRUE(ui.questions.empty());
    ASSERT_EQ(ui.messages.size(), 2u);
    EXPECT_EQ(ui.messages[0].text, dir.File("photo.zrv") + " created...");
    EXPECT_EQ(ui.messages[1].text, "ERROR creating " + dir.File("folder.zrv") + "\ncannot write: output is a folder");
}

// One file is named twice, by its bare name in the question and by its path below. From two files
// on, the first line gives their number and each path has a line of its own.
TEST(commands, ReplaceQuestionNamesEveryFile) {
    EXPECT_EQ(ReplaceQuestion({"/home/me/art/photo.bmp"}),
              "photo.bmp already exists. Replace it?\n/home/me/art/photo.bmp");
    EXPECT_EQ(ReplaceQuestion({"photo.bmp"}), "photo.bmp already exists. Replace it?\nphoto.bmp");
    EXPECT_EQ(ReplaceQuestion({"/a/one.zrv", "/b/two.bmp"}),
              "2 files already exist. Replace them?\n/a/one.zrv\n/b/two.bmp");

    TempDir dir;
    WriteFileBytes(dir.File("file"), kOldOutput);
    MakeFolder(dir.File("folder"));
    EXPECT_TRUE(OutputExists(dir.File("file")));
    for (const char* name : {"folder", "missing"}) EXPECT_FALSE(OutputExists(dir.File(name))) << name;
#ifndef _WIN32
    // Windows has no pipes in folders, and its symbolic links need a privilege.
    MakeFifo(dir.File("fifo"));
    ASSERT_EQ(::symlink(dir.File("file").c_str(), dir.File("link").c_str()), 0);
    ASSERT_EQ(::symlink(dir.File("gone").c_str(), dir.File("dangling").c_str()), 0);
    // A link counts as what it points to: the one to a regular file would be replaced, the
    // dangling one has nothing behind it. Like folders and pipes, the dangling link brings up no
    // question.
    EXPECT_TRUE(OutputExists(dir.File("link")));
    for (const char* name : {"fifo", "dangling"}) EXPECT_FALSE(OutputExists(dir.File(name))) << name;
#endif
}

// The second line of a failed conversion's message: the command-line converter's
// words for each kind of failure.
TEST(commands, FailureMessageGivesTheReason) {
    struct ReasonCase {
        const char* name;
        Direction direction;
        const char* source;
        Bytes bytes;
        const char* output;
        const char* reason;
    };
    Bytes cutZrv = RedBlueZrv();
    cutZrv.pop_back();
    const ReasonCase cases[] = {
        {"text named .bmp", Direction::BmpToZrv, "notes.bmp", TextBytes(), "notes.zrv", "not a BMP file"},
        {"compressed BMP", Direction::BmpToZrv, "rle.bmp", CompressedBmp(), "rle.zrv", "BMP compression not supported (unknown, or not for this depth)"},
        {"2-bit BMP", Direction::BmpToZrv, "two.bmp", TwoBitBmp(),
         "two.zrv", "depth not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)"},
        {"damaged ZRV", Direction::ZrvToBmp, "cut.zrv", cutZrv, "cut.bmp", "truncated"},
        {"BMP chosen as ZRV", Direction::ZrvToBmp, "photo.zrv", SquareBmp(), "photo.bmp", "not a ZRV file"},
        {"empty", Direction::BmpToZrv, "empty.bmp", {}, "empty.zrv", "empty file"},
        {"read-only output", Direction::BmpToZrv, "photo.bmp", SquareBmp(), "photo.zrv",
         "cannot write: output is read-only"},
    };
    for (const ReasonCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row gets a folder of its own, since photo.zrv is a source in one row and an output
        // in another.
        TempDir dir;
        WriteFileBytes(dir.File(c.source), c.bytes);
        // An output can be made read-only once it exists, so this row needs an old file first.
        // That file brings up the replace question, which the fake answers with Replace, and so
        // the refusal comes from the write and not from Cancel.
        if (std::string(c.name) == "read-only output") {
            WriteFileBytes(dir.File(c.output), kOldOutput);
            ASSERT_EQ(::chmod(dir.File(c.output).c_str(), 0444), 0);
        }
        FakeUi ui;
        ui.answer = dir.File(c.source);
        RunCommand(c.direction, ui);
        ASSERT_EQ(ui.messages.size(), 1u);
        EXPECT_EQ(ui.messages[0].text, "ERROR creating " + dir.File(c.output) + "\n" + c.reason);
    }
}

#ifndef _WIN32
namespace {

// These ids serve twice, as the owner given to the locked folder and as the user the child
// becomes. They have to agree, or the test would no longer show what happens to a folder's own
// user.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Runs `body` as an ordinary user and gives back what it returns: root, which the
// permission bits don't stop, runs it as nobody in a child whose answer comes back
// through a pipe. False when root can't become nobody here.
bool RunAsOrdinaryUser(const std::function<std::string()>& body, std::string* result) {
    // An ordinary user runs the body in this process, so what it captured by reference is really
    // changed. In the forked child below such changes would be lost, so a body should hand back
    // all its findings in the returned string.
    if (::geteuid() != 0) {
        *result = body();
        return true;
    }
    int ends[2];
    if (::pipe(ends) != 0) return false;
    const pid_t child = ::fork();
    if (child < 0) return false;
    if (child == 0) {
        ::close(ends[0]);
        // The order matters: once the user id is given up, the process may no longer change its
        // groups. The exit code 77 stands for none of this being allowed; any code but 0 makes the
        // parent return false.
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0) ::_exit(77);
        // _exit below keeps the child from returning into the test runner, which would otherwise
        // go on with the remaining tests in two processes, and from flushing output buffers copied
        // from the parent.
        const std::string answer = body();
        // A partial write counts as a failure, so that the parent doesn't take half an answer for
        // the whole.
        const bool sent = ::write(ends[1], answer.data(), answer.size()) == static_cast<ssize_t>(answer.size());
        ::_exit(sent ? 0 : 1);
    }
    ::close(ends[1]);
    result->clear();
    char piece[512];
    // The loop ends when read returns 0, and that takes the closing of every copy of the write
    // end: the parent's was closed above, the child's closes when it exits. Waiting for the child
    // comes after reading, as a child stuck on a full pipe would never exit.
    ssize_t got;
    while ((got = ::read(ends[0], piece, sizeof piece)) > 0) result->append(piece, static_cast<size_t>(got));
    ::close(ends[0]);
    int status = 0;
    // True when the child ended by itself with code 0. Failing to become nobody, a short write and
    // a crash all give false, and `result` may then hold part of an answer.
    return ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

// A folder that takes no new file. Windows folders have no write bit to clear.
TEST(commands, LockedOutputFolderGivesTheReason) {
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // others may enter
    MakeFolder(dir.File("locked"));
    // The source has to be written while the folder still takes new files; the write bit goes
    // afterwards.
    WriteFileBytes(dir.File("locked/photo.bmp"), SquareBmp());
    // The user's own folder, so that only its missing write bit stops the write.
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(dir.File("locked").c_str(), kNobody, kNoGroup), 0);
    }
    // Reading and entering stay allowed, so the source can be opened and creating the output is
    // the step that is refused.
    ASSERT_EQ(::chmod(dir.File("locked").c_str(), 0555), 0);
    std::string text;
    const bool ran = RunAsOrdinaryUser(
        [&] {
            FakeUi ui;
            ui.answer = dir.File("locked/photo.bmp");
            RunBmpToZrvCommand(ui);
            // An assertion that failed in the forked child would not be counted by the parent. The
            // number of messages is therefore returned as text and fails the comparison there.
            if (ui.messages.size() != 1) return std::to_string(ui.messages.size()) + " messages";
            return ui.messages[0].text;
        },
        &text);
    ::chmod(dir.File("locked").c_str(), 0755);
    // The write bit is given back before this line can leave the test, since without it the files
    // in the folder couldn't be deleted when `dir` cleans up.
    if (!ran) GTEST_SKIP() << "needs an ordinary user (root could not become nobody)";
    EXPECT_EQ(text, "ERROR creating " + dir.File("locked/photo.zrv") +
                        "\ncannot write: permission denied in the output folder");
    EXPECT_EQ(ListFolder(dir.File("locked")), std::vector<std::string>{"photo.bmp"});
}
#endif

// ---------------------------------------------------------------------------
// Dropped files.

class DroppedFiles : public testing::Test {
protected:
    // GoogleTest builds the fixture anew for each test, so the folder starts empty and `ui`
    // without records.
    TempDir dir;
    FakeUi ui;
    DropOutcome outcome = DropOutcome::NothingDropped;

    // Drops the named files of the folder; the text of the one message.
    std::string Drop(const std::vector<std::string>& names) {
        std::vector<std::string> paths;
        for (const auto& name : names) paths.push_back(dir.File(name));
        outcome = ConvertDroppedFiles(ui, paths);
        EXPECT_EQ(ui.busy, 0);
        EXPECT_FALSE(ui.endedBelowZero);
        EXPECT_EQ(ui.busyWhenAsked, 0);
        // The fatal ASSERT macros need a function that returns void, so the failure is added by
        // hand. Returning an empty text avoids reading a message that isn't there. Messages add up
        // in `ui`, so a test that drops twice has to clear them or assign a new FakeUi in between.
        if (ui.messages.size() != 1) {
            ADD_FAILURE() << ui.messages.size() << " messages";
            return "";
        }
        EXPECT_EQ(ui.messages[0].busyWhenShown, 0);
        return ui.messages[0].text;
    }
};

TEST_F(DroppedFiles, EachIsConvertedTheWayItsContentSays) {
    WriteFileBytes(dir.File("one.bmp"), SquareBmp());
    WriteFileBytes(dir.File("two.zrv"), RedBlueZrv());
    WriteFileBytes(dir.File("three.picture"), SquareBmp());  // the name plays no part
    // The lines follow the names, not the order of the drop: one, three, two.
    EXPECT_EQ(Drop({"one.bmp", "two.zrv", "three.picture"}),
              "3 created\n" + dir.File("one.zrv") + " created...\n" + dir.File("three.zrv") + " created...\n" +
                  dir.File("two.bmp") + " created...");
    EXPECT_EQ(outcome, DropOutcome::AllCreated);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(ui.begins, 1) << "one busy cursor for the whole drop";
    EXPECT_EQ(ReadFileBytes(dir.File("one.zrv")), SquareZrv());
    EXPECT_EQ(ReadFileBytes(dir.File("two.bmp")), RedBlueBmp());
    EXPECT_EQ(ReadFileBytes(dir.File("three.zrv")), SquareZrv());
}

// With a single file there is no counting line, and the reason for a failure stands on a line of
// its own instead of in brackets.
TEST_F(DroppedFiles, OneFileGetsTheButtonsMessage) {
    WriteFileBytes(dir.File("good.bmp"), SquareBmp());
    EXPECT_EQ(Drop({"good.bmp"}), dir.File("good.zrv") + " created...");
    // Drop expects exactly one message in all, so the first one has to go before the second drop.
    ui.messages.clear();
    WriteFileBytes(dir.File("rle.bmp"), CompressedBmp());
    EXPECT_EQ(Drop({"rle.bmp"}), "ERROR creating " + dir.File("rle.zrv") +
                                      "\nBMP compression not supported (unknown, or not for this depth)");
    EXPECT_EQ(outcome, DropOutcome::SomeFailed);
}

TEST_F(DroppedFiles, FailuresAreListedBeforeTheSuccesses) {
    WriteFileBytes(dir.File("good.bmp"), SquareBmp());
    WriteFileBytes(dir.File("notes.txt"), TextBytes());
    WriteFileBytes(dir.File("cut.bmp"), CutBmp());
    WriteFileBytes(dir.File("empty.bmp"), {});
    // The drop order is mixed on purpose to differ from the expected one, where the failures are
    // sorted among themselves. Two forms appear: cut.bmp is recognised as a bitmap and so has an
    // output to name, while the missing, empty and text files give no direction, and their lines
    // name the source.
    const std::string text = Drop({"notes.txt", "good.bmp", "cut.bmp", "absent.zrv", "empty.bmp"});
    EXPECT_EQ(text, "1 created, 4 failed\n"
                    "ERROR: " + dir.File("absent.zrv") + " cannot be read (no such file)\n" +
                        "ERROR creating " + dir.File("cut.zrv") + " (truncated)\n" +
                        "ERROR: " + dir.File("empty.bmp") + " (empty file)\n" +
                        "ERROR: " + dir.File("notes.txt") +
                        " is not a picture that Vorlix reads (BMP, PNG, JPEG, GIF, WebP or ZRV)\n" +
                        dir.File("good.zrv") + " created...");
    EXPECT_EQ(outcome, DropOutcome::SomeFailed);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Error);
    EXPECT_FALSE(FileExists(dir.File("cut.zrv")));
}

// A ZRV file whose runs stop short converts with the rest black; the message says so
// under the created line, in zrv's words, with the warning icon, however it came.
TEST_F(DroppedFiles, DamagedZrvIsReportedUnderTheCreatedLine) {
    WriteFileBytes(dir.File("short.zrv"), RedOnlyZrv());
    WriteFileBytes(dir.File("whole.zrv"), RedBlueZrv());
    const std::string damaged = "runs cover 1 of 2 pixels; the rest is black";

    FakeUi button;
    button.answer = dir.File("short.zrv");
    RunZrvToBmpCommand(button);
    ASSERT_EQ(button.messages.size(), 1u);
    EXPECT_EQ(button.messages[0].text, dir.File("short.bmp") + " created...\n" + damaged);
    EXPECT_EQ(button.messages[0].icon, MessageIcon::Warning);
    EXPECT_EQ(ReadFileBytes(dir.File("short.bmp")), RedBlackBmp());
    // Removed so that the drop below has to make the file again without a question; the earlier
    // result could otherwise be taken for the new one.
    std::filesystem::remove(Utf8Path(dir.File("short.bmp")));

    EXPECT_EQ(Drop({"short.zrv"}), dir.File("short.bmp") + " created...\n" + damaged);
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);
    // A damaged but converted file counts as created: the outcome is the same as for whole files,
    // and the icon and the note carry the warning.
    EXPECT_EQ(outcome, DropOutcome::AllCreated);
    std::filesystem::remove(Utf8Path(dir.File("short.bmp")));

    ui.messages.clear();
    // In a list each file keeps to one line, so the note moves into brackets after "created..."
    // instead of below it. One damaged file is enough to give the whole message the warning icon.
    EXPECT_EQ(Drop({"whole.zrv", "short.zrv"}), "2 created\n" + dir.File("short.bmp") + " created... (" + damaged +
                                                    ")\n" + dir.File("whole.bmp") + " created...");
    EXPECT_EQ(ui.messages[0].icon, MessageIcon::Warning);

    // A whole file keeps the plain message.
    FakeUi plain;
    // whole.bmp exists since the drop above, so this run goes through the replace question as
    // well.
    plain.answer = dir.File("whole.zrv");
    plain.replace = true;
    RunZrvToBmpCommand(plain);
    ASSERT_EQ(plain.messages.size(), 1u);
    EXPECT_EQ(plain.messages[0].text, dir.File("whole.bmp") + " created...");
    EXPECT_EQ(plain.messages[0].icon, MessageIcon::Information);
}

TEST_F(DroppedFiles, PipesAndFoldersAreRefusedWithoutWaiting) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows has no named pipes in folders";
#else
    MakeFifo(dir.File("pipe.bmp"));
    MakeFolder(dir.File("folder.zrv"));
    HangGuard guard;
    // Both are refused for being no regular file, in the same words. The button's command instead
    // waits a moment for a pipe's writer.
    EXPECT_EQ(Drop({"pipe.bmp", "folder.zrv"}),
              "0 created, 2 failed\nERROR: " + dir.File("folder.zrv") +
                  " cannot be read (not a regular file (a folder, pipe or device))\nERROR: " + dir.File("pipe.bmp") +
                  " cannot be read (not a regular file (a folder, pipe or device))");
#endif
}

TEST_F(DroppedFiles, NoDroppedFileIsOverwritten) {
    // photo.bmp would become photo.zrv and photo.zrv photo.bmp: neither is written,
    // and nothing is asked. disguised.zrv holds a BMP, whose output would be itself.
    WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
    WriteFileBytes(dir.File("photo.zrv"), RedBlueZrv());
    WriteFileBytes(dir.File("disguised.zrv"), SquareBmp());
    // The lines name outputs but are sorted by source. photo.bmp comes before photo.zrv, so the
    // line for its output photo.zrv stands above the one for photo.bmp.
    const std::string text = Drop({"photo.bmp", "photo.zrv", "disguised.zrv"});
    EXPECT_EQ(text, "0 created, 3 failed\n"
                    "ERROR creating " + dir.File("disguised.zrv") + " (it would replace a dropped file)\n" +
                        "ERROR creating " + dir.File("photo.zrv") + " (it would replace a dropped file)\n" +
                        "ERROR creating " + dir.File("photo.bmp") + " (it would replace a dropped file)");
    EXPECT_TRUE(ui.questions.empty());
    EXPECT_EQ(ReadFileBytes(dir.File("photo.bmp")), SquareBmp());
    EXPECT_EQ(ReadFileBytes(dir.File("photo.zrv")), RedBlueZrv());
    EXPECT_EQ(ReadFileBytes(dir.File("disguised.zrv")), SquareBmp());
}

TEST_F(DroppedFiles, TwoSourcesOfOneOutputAndRepeatedPaths) {
    WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
    WriteFileBytes(dir.File("photo"), RedBlueBmp());
    // In natural order "photo" comes first, and so is the one converted.
    const std::string text = Drop({"photo.bmp", "photo.bmp", "photo"});
    EXPECT_EQ(text, "1 created, 1 failed\nERROR creating " + dir.File("photo.zrv") +
                        " (it was made from another dropped file)\n" + dir.File("photo.zrv") + " created...");
    // The two sources hold different pictures, so these bytes show that the file came from "photo"
    // and that photo.bmp did not overwrite it.
    EXPECT_EQ(ReadFileBytes(dir.File("photo.zrv")), RedBlueZrv());
}

// The parts build on each other's files: a.zrv and b.bmp hold the old bytes until a part replaces
// them, and c.zrv is missing at first. Each part sets up again just what the one before it
// changed.
TEST_F(DroppedFiles, EachExistingOutputIsAskedAboutBeforeAnythingIsConverted) {
    WriteFileBytes(dir.File("a.bmp"), SquareBmp());
    WriteFileBytes(dir.File("b.zrv"), RedBlueZrv());
    WriteFileBytes(dir.File("c.bmp"), SquareBmp());
    WriteFileBytes(dir.File("a.zrv"), kOldOutput);
    WriteFileBytes(dir.File("b.bmp"), kOldOutput);
    const std::vector<std::string> bothQuestions = {"a.zrv already exists. Replace it?\n" + dir.File("a.zrv"),
                                                    "b.bmp already exists. Replace it?\n" + dir.File("b.bmp")};

    // Cancel on the first: nothing of the drop is converted, nothing is shown.
    ui.replace = false;
    // Called directly because Drop demands one message, and a cancelled drop shows none.
    outcome = ConvertDroppedFiles(ui, {dir.File("a.bmp"), dir.File("b.zrv"), dir.File("c.bmp")});
    EXPECT_EQ(outcome, DropOutcome::Cancelled);
    EXPECT_EQ(ui.questions, std::vector<std::string>{bothQuestions[0]});
    // The number of questions still to come after this one: b.bmp is left, while c.zrv doesn't
    // exist and isn't counted.
    EXPECT_EQ(ui.remainings, std::vector<size_t>{1});
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.begins, 0);
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), kOldOutput);
    EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), kOldOutput);
    EXPECT_FALSE(FileExists(dir.File("c.zrv"))) << "Cancel converts none of the drop";

    // Replace, then Cancel on the second: still nothing converted.
    ui = FakeUi();
    // The second field is the "apply to all" answer. Left false, it brings up the question for
    // b.bmp, where Cancel also takes back the Replace already given for a.zrv.
    ui.choices = {{CommandUi::ReplaceAnswer::Replace, false}, {CommandUi::ReplaceAnswer::Cancel, false}};
    outcome = ConvertDroppedFiles(ui, {dir.File("a.bmp"), dir.File("b.zrv"), dir.File("c.bmp")});
    EXPECT_EQ(outcome, DropOutcome::Cancelled);
    EXPECT_EQ(ui.questions, bothQuestions);
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), kOldOutput);
    EXPECT_FALSE(FileExists(dir.File("c.zrv")));

    // Skip the first, replace the second: the summary counts the skipped one.
    ui = FakeUi();
    ui.choices = {{CommandUi::ReplaceAnswer::Skip, false}, {CommandUi::ReplaceAnswer::Replace, false}};
    EXPECT_EQ(Drop({"a.bmp", "b.zrv", "c.bmp"}), "2 created, 1 skipped\n" + dir.File("a.zrv") +
                                                     " not replaced (skipped)\n" + dir.File("b.bmp") +
                                                     " created...\n" + dir.File("c.zrv") + " created...");
    EXPECT_EQ(ui.questions, bothQuestions);
    EXPECT_EQ(ui.remainings, (std::vector<size_t>{1, 0}));
    // Skipping is the user's decision and not a failure, so the outcome is the same as when all
    // files are converted.
    EXPECT_EQ(outcome, DropOutcome::AllCreated);
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), kOldOutput);
    EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), RedBlueBmp());

    // Skip with "apply to all" on the first: the second is not asked about.
    WriteFileBytes(dir.File("b.bmp"), kOldOutput);
    // The part before created c.zrv. If it stayed, it would be a third existing output, and the
    // skip for all would cover it too, giving 0 created and 3 skipped.
    std::filesystem::remove(Utf8Path(dir.File("c.zrv")));
    ui = FakeUi();
    ui.choices = {{CommandUi::ReplaceAnswer::Skip, true}};
    EXPECT_EQ(Drop({"a.bmp", "b.zrv", "c.bmp"}), "1 created, 2 skipped\n" + dir.File("a.zrv") +
                                                     " not replaced (skipped)\n" + dir.File("b.bmp") +
                                                     " not replaced (skipped)\n" + dir.File("c.zrv") + " created...");
    // A second question would have run past `choices` and been answered with Replace, so this line
    // and the old bytes in b.bmp both show that the first answer was carried over.
    EXPECT_EQ(ui.questions, std::vector<std::string>{bothQuestions[0]});
    EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), kOldOutput);

    // Replace with "apply to all": both replaced after one question.
    std::filesystem::remove(Utf8Path(dir.File("c.zrv")));
    ui = FakeUi();
    ui.choices = {{CommandUi::ReplaceAnswer::Replace, true}};
    EXPECT_EQ(Drop({"a.bmp", "b.zrv", "c.bmp"}), "3 created\n" + dir.File("a.zrv") + " created...\n" +
                                                     dir.File("b.bmp") + " created...\n" + dir.File("c.zrv") +
                                                     " created...");
    // Here the files can't tell the difference, since the fake would have answered a second
    // question with Replace anyway; the list of questions is the real proof.
    EXPECT_EQ(ui.questions, std::vector<std::string>{bothQuestions[0]});
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), SquareZrv());
    EXPECT_EQ(ReadFileBytes(dir.File("b.bmp")), RedBlueBmp());

    // One file alone is asked about as after a button: Replace or Cancel only.
    ui = FakeUi();
    ui.replace = false;
    outcome = ConvertDroppedFiles(ui, {dir.File("a.bmp")});
    EXPECT_EQ(outcome, DropOutcome::Cancelled);
    EXPECT_EQ(ui.questions, std::vector<std::string>{bothQuestions[0]});
    EXPECT_TRUE(ui.remainings.empty()) << "one file: no Skip, no apply to all";
}

// Compared character by character, "beach 10" would come before "beach 2", because '1' sorts below
// '2'. The digits have to be taken as whole numbers.
TEST_F(DroppedFiles, ListedInNaturalOrder) {
    for (const char* name : {"beach 10.bmp", "beach 2.bmp", "beach 1.bmp"}) WriteFileBytes(dir.File(name), SquareBmp());
    EXPECT_EQ(Drop({"beach 10.bmp", "beach 2.bmp", "beach 1.bmp"}),
              "3 created\n" + dir.File("beach 1.zrv") + " created...\n" + dir.File("beach 2.zrv") + " created...\n" +
                  dir.File("beach 10.zrv") + " created...");
}

// Digits are compared as numbers and the rest as text. For "a01b" and "a1c" the numbers are equal,
// so b before c decides. "IMG_0100" is not less than "IMG_099", as 100 is more than 99. An equal
// pair gives false, which sorting requires, and the leading zeros settle what would otherwise be a
// tie.
TEST(commands, NaturalOrder) {
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"beach 2", "beach 10", true},
        {"beach 10", "beach 2", false},
        {"beach 2", "beach 2", false},
        {"a9", "a10", true},
        {"a09", "a10", true},
        {"a1", "a01", true},  // equal numbers: fewer leading zeros first
        {"a01", "a1", false},
        {"a01b", "a1c", true},  // the text after the number counts before the zeros
        {"a1", "a1b", true},
        {"a1b", "a1", false},
        {"b", "a2", false},
        {"x99999999999999999999999", "x100000000000000000000000", true},  // beyond 64 bits
        {"photo.bmp", "photo2.bmp", true},
        {"IMG_0100", "IMG_099", false},
        {"", "a", true},
        {"a", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(DroppedFiles, ManyFilesAreSummedUpFirst) {
    std::vector<std::string> names;
    for (int i = 0; i < 60; ++i) {
        names.push_back("picture" + std::to_string(i) + ".bmp");
        // True for 7 and 37, so two of the sixty files are text and fail.
        WriteFileBytes(dir.File(names.back()), i % 30 == 7 ? TextBytes() : SquareBmp());
    }
    const std::string text = Drop(names);
    EXPECT_EQ(text.substr(0, text.find('\n')), "58 created, 2 failed");
    // One summary line and sixty file lines make 61 lines, and the last has no line break after
    // it.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 60);
    // The two failures come right under the summary, before the 58 successes.
    EXPECT_EQ(text.find("\nERROR: " + dir.File("picture7.bmp")), text.find('\n'));
    EXPECT_NE(text.find("\nERROR: " + dir.File("picture37.bmp")), std::string::npos);
    // The search text includes the dots, so the "58 created," of the summary doesn't match and the
    // first hit is a success line.
    EXPECT_LT(text.find("picture37.bmp"), text.find("created..."));
}

// An empty list must not produce a message such as "0 created", nor make the cursor flicker.
TEST_F(DroppedFiles, NothingDroppedShowsNothing) {
    EXPECT_EQ(ConvertDroppedFiles(ui, {}), DropOutcome::NothingDropped);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.begins, 0);
}

#ifdef _WIN32
// Windows' sources that are not files on disk: a device, a live named pipe, a pipe
// nobody serves. Each is refused at once, without reading or waiting.
// A device is read as a stream (NUL ends at once); a pipe's name that no server
// offers fails to open at once rather than waiting.
TEST(commands, WindowsDevicesAndPipes) {
    // The two functions can differ: NUL yields no bytes, which LoadWholeFile reports as an empty
    // file and ConvertFile as a missing ZRV signature.
    const struct {
        std::string path;
        CodecError load;
        CodecError convert;
    } cases[] = {
        {"NUL", CodecError::EmptyFile, CodecError::NotZrv},
        {"\\\\.\\pipe\\vorlix-test-nobody", CodecError::NoSuchFile, CodecError::NoSuchFile},  // as Windows says
    };
    for (const auto& c : cases) {
        OwnedBlock<uint8_t> buffer;
        CodecError why = CodecError::None;
        EXPECT_EQ(LoadWholeFile(&buffer, c.path.c_str(), &why), 0u) << c.path;
        EXPECT_EQ(why, c.load) << c.path;
        // Set back so that the reason given by LoadWholeFile can't stand in for one that
        // ConvertFile failed to set.
        why = CodecError::None;
        EXPECT_FALSE(ConvertFile(Direction::ZrvToBmp, c.path, "unused.bmp", &why)) << c.path;
        EXPECT_EQ(why, c.convert) << c.path;
    }
    // This output name is relative, so it would appear in the working folder and not in a TempDir
    // that cleans up after itself.
    EXPECT_FALSE(FileExists("unused.bmp"));
}
#endif

}  // namespace
