// The two conversion commands driven through a fake chooser, message box and busy
// cursor; output naming; whole-file loading; the reasons ConvertFile gives.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "codec/run_image.h"
#include "commands/commands.h"
#include "commands_samples.h"
#include "test_files.h"

namespace {

bool IsRegularFile(const std::string& path) {
    std::error_code ignored;
    return std::filesystem::is_regular_file(path, ignored);
}

// Stands in for the desktop program's chooser, message box and busy cursor. It
// answers the chooser with `answer` (cancels when empty) and records everything,
// including the busy count and the output file at the moment a message is shown.
class FakeUi : public CommandUi {
public:
    struct Request {
        std::string title, pattern, filter;
    };
    struct Message {
        std::string text;
        MessageIcon icon;
        int busyWhenShown;
        bool outputExistedWhenShown;
        Bytes outputWhenShown;
    };

    std::optional<std::string> answer;
    std::string watchedOutput;  // read when a message is shown

    std::vector<Request> requests;
    std::vector<Message> messages;
    int busy = 0;
    int begins = 0;
    bool endedBelowZero = false;

    bool ChooseFile(const ChooserRequest& request, std::string* path) override {
        requests.push_back({request.title, request.pattern, request.filter});
        if (!answer) return false;
        *path = *answer;
        return true;
    }
    void ShowMessage(const std::string& text, MessageIcon icon) override {
        const bool exists = !watchedOutput.empty() && IsRegularFile(watchedOutput);
        messages.push_back({text, icon, busy, exists, exists ? ReadFileBytes(watchedOutput) : Bytes{}});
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

// Kills the test program if a read waits on a pipe instead of refusing it.
struct HangGuard {
    HangGuard() { ::alarm(20); }
    ~HangGuard() { ::alarm(0); }
};

const Bytes kOldOutput = {'o', 'l', 'd'};

struct CommandCase {
    const char* name;
    Direction direction;
    // Creates the files in the folder and returns the path the user chooses (relative).
    std::function<std::string(const TempDir&)> prepare;
    std::string output;                // expected output path, relative to the folder
    std::optional<Bytes> result;       // the output's bytes on success; none: the command fails
    bool outputExistsBefore = false;   // put kOldOutput at the output path first
};

void PrintTo(const CommandCase& c, std::ostream* out) { *out << c.name; }

std::function<std::string(const TempDir&)> Source(std::string name, Bytes bytes) {
    return [name, bytes](const TempDir& dir) {
        WriteFileBytes(dir.File(name), bytes);
        return name;
    };
}

const CommandCase kCommandCases[] = {
    {"BmpToZrv", Direction::BmpToZrv, Source("photo.bmp", SquareBmp()), "photo.zrv", SquareZrv()},
    {"ZrvToBmp", Direction::ZrvToBmp, Source("photo.zrv", RedBlueZrv()), "photo.bmp", RedBlueBmp()},
    {"BmpToZrvReplacesOutput", Direction::BmpToZrv, Source("photo.bmp", SquareBmp()), "photo.zrv", SquareZrv(), true},
    {"ZrvToBmpReplacesOutput", Direction::ZrvToBmp, Source("photo.zrv", RedBlueZrv()), "photo.bmp", RedBlueBmp(), true},
    {"SeveralDots", Direction::BmpToZrv, Source("photo.old.bmp", SquareBmp()), "photo.old.zrv", SquareZrv()},
    {"NoDot", Direction::BmpToZrv, Source("photo", SquareBmp()), "photo.zrv", SquareZrv()},
    {"DottedFolder", Direction::BmpToZrv,
     [](const TempDir& dir) {
         MakeFolder(dir.File("my.pictures"));
         WriteFileBytes(dir.File("my.pictures/photo.bmp"), SquareBmp());
         return std::string("my.pictures/photo.bmp");
     },
     "my.pictures/photo.zrv", SquareZrv()},
    {"DottedFolderNoDotInName", Direction::ZrvToBmp,
     [](const TempDir& dir) {
         MakeFolder(dir.File("my.pictures"));
         WriteFileBytes(dir.File("my.pictures/photo"), RedBlueZrv());
         return std::string("my.pictures/photo");
     },
     "my.pictures/photo.bmp", RedBlueBmp()},
    {"Utf8Names", Direction::BmpToZrv,
     [](const TempDir& dir) {
         MakeFolder(dir.File("Bilder.Ä"));
         WriteFileBytes(dir.File("Bilder.Ä/Grüße.Über.bmp"), SquareBmp());
         return std::string("Bilder.Ä/Grüße.Über.bmp");
     },
     "Bilder.Ä/Grüße.Über.zrv", SquareZrv()},
    // A bitmap that happens to be named like a ZRV file is read whole, then replaced.
    {"ZrvNamedBitmapReplaced", Direction::BmpToZrv, Source("photo.zrv", SquareBmp()), "photo.zrv", SquareZrv()},

    // Runs that stop short of the picture: decoded, the rest black, the usual message.
    {"ShortZrvDecodesBlack", Direction::ZrvToBmp, Source("photo.zrv", RedOnlyZrv()), "photo.bmp", RedBlackBmp()},
    {"ShortTopDownZrvDecodesBlack", Direction::ZrvToBmp, Source("photo.zrv", RedOnlyTopDownZrv()), "photo.bmp",
     BlackRedBmp()},
    {"EmptyBmp", Direction::BmpToZrv, Source("photo.bmp", {}), "photo.zrv", std::nullopt},
    {"EmptyZrv", Direction::ZrvToBmp, Source("photo.zrv", {}), "photo.bmp", std::nullopt},
    {"MissingBmp", Direction::BmpToZrv, [](const TempDir&) { return std::string("gone.bmp"); }, "gone.zrv",
     std::nullopt, true},
    {"MissingZrv", Direction::ZrvToBmp, [](const TempDir&) { return std::string("gone.zrv"); }, "gone.bmp",
     std::nullopt, true},
    {"FolderAsBmp", Direction::BmpToZrv,
     [](const TempDir& dir) {
         MakeFolder(dir.File("photo.bmp"));
         return std::string("photo.bmp");
     },
     "photo.zrv", std::nullopt, true},
    {"FifoAsBmp", Direction::BmpToZrv,
     [](const TempDir& dir) {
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
         MakeFolder(dir.File("photo.zrv"));
         WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
         return std::string("photo.bmp");
     },
     "photo.zrv", std::nullopt},
    {"OutputIsFolderZrvToBmp", Direction::ZrvToBmp,
     [](const TempDir& dir) {
         MakeFolder(dir.File("photo.bmp"));
         WriteFileBytes(dir.File("photo.zrv"), RedBlueZrv());
         return std::string("photo.zrv");
     },
     "photo.bmp", std::nullopt},
};

class CommandRun : public testing::TestWithParam<CommandCase> {};

TEST_P(CommandRun, ShowsOneMessageAndLeavesTheRightFiles) {
    const CommandCase& c = GetParam();
    TempDir dir;
    HangGuard guard;
    const std::string output = dir.File(c.output);
    if (c.outputExistsBefore) WriteFileBytes(output, kOldOutput);
    const std::string chosen = dir.File(c.prepare(dir));
    const std::vector<std::string> before = dir.List();
    const Bytes sourceBefore = IsRegularFile(chosen) ? ReadFileBytes(chosen) : Bytes{};

    FakeUi ui;
    ui.answer = chosen;
    ui.watchedOutput = output;
    RunCommand(c.direction, ui);

    ASSERT_EQ(ui.messages.size(), 1u);
    const FakeUi::Message& message = ui.messages[0];
    EXPECT_EQ(message.busyWhenShown, 0);
    EXPECT_EQ(ui.begins, 1);
    EXPECT_EQ(ui.busy, 0);
    EXPECT_FALSE(ui.endedBelowZero);

    if (c.result) {
        EXPECT_EQ(message.text, output + " created...");
        EXPECT_EQ(message.icon, MessageIcon::Information);
        EXPECT_TRUE(message.outputExistedWhenShown);
        EXPECT_EQ(message.outputWhenShown, *c.result);
        EXPECT_EQ(ReadFileBytes(output), *c.result);
        if (chosen != output) {
            EXPECT_EQ(ReadFileBytes(chosen), sourceBefore);
        }
    } else {
        EXPECT_EQ(message.text, "ERROR creating " + output);
        EXPECT_EQ(message.icon, MessageIcon::Error);
        // Nothing was created, and whatever stood at the output path is unchanged.
        EXPECT_EQ(dir.List(), before);
        if (c.outputExistsBefore) {
            EXPECT_EQ(ReadFileBytes(output), kOldOutput);
        }
        if (IsRegularFile(chosen)) {
            EXPECT_EQ(ReadFileBytes(chosen), sourceBefore);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(commands, CommandRun, testing::ValuesIn(kCommandCases),
                         [](const testing::TestParamInfo<CommandCase>& info) { return info.param.name; });

TEST(commands, ChooserIsAskedWithTheDirectionsTexts) {
    FakeUi ui;  // cancels
    RunBmpToZrvCommand(ui);
    RunZrvToBmpCommand(ui);
    ASSERT_EQ(ui.requests.size(), 2u);
    EXPECT_EQ(ui.requests[0].title, "Source BMP To ZRV:");
    EXPECT_EQ(ui.requests[0].pattern, "*.bmp");
    EXPECT_EQ(ui.requests[0].filter, "BMP Files (*.BMP)|*.BMP||");
    EXPECT_EQ(ui.requests[1].title, "Source ZRV To BMP:");
    EXPECT_EQ(ui.requests[1].pattern, "*.zrv");
    EXPECT_EQ(ui.requests[1].filter, "ZRV Files (*.ZRV)|*.ZRV||");
}

TEST(commands, CancelShowsNothingWritesNothingAndLeavesTheCursor) {
    TempDir dir;
    WriteFileBytes(dir.File("photo.bmp"), SquareBmp());
    FakeUi ui;
    ui.busy = 1;  // a busy cursor begun elsewhere is neither ended nor nested
    RunBmpToZrvCommand(ui);
    RunZrvToBmpCommand(ui);
    EXPECT_EQ(ui.requests.size(), 2u);
    EXPECT_TRUE(ui.messages.empty());
    EXPECT_EQ(ui.begins, 0);
    EXPECT_EQ(ui.busy, 1);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"photo.bmp"});
}

TEST(commands, ChooseSourceFileBeginsTheBusyCursorOnlyOnConfirmation) {
    FakeUi ui;
    std::string path = "unchanged";
    EXPECT_FALSE(ChooseSourceFile(ui, Direction::BmpToZrv, "Pick:", &path));
    EXPECT_EQ(path, "unchanged");
    EXPECT_EQ(ui.busy, 0);

    ui.answer = "/pictures/photo.bmp";
    EXPECT_TRUE(ChooseSourceFile(ui, Direction::ZrvToBmp, "Pick:", &path));
    EXPECT_EQ(path, "/pictures/photo.bmp");
    EXPECT_EQ(ui.busy, 1);
    EXPECT_EQ(ui.requests.back().title, "Pick:");
    EXPECT_EQ(ui.requests.back().pattern, "*.zrv");
}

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
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"photo.bmp", "photo.zrv"}));
}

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
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + i / 256);
    WriteFileBytes(dir.File("a"), bytes);

    uint8_t* buffer = nullptr;
    ASSERT_TRUE(ResizeBuffer(&buffer, 3));  // a block the slot already holds is reused
    CodecError why = CodecError::None;
    EXPECT_EQ(LoadWholeFile(&buffer, dir.File("a").c_str(), &why), bytes.size());
    EXPECT_EQ(why, CodecError::None);
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(Bytes(buffer, buffer + bytes.size()), bytes);
    ResizeBuffer(&buffer, 0);
}

TEST(commands, LoadWholeFileRefusals) {
    TempDir dir;
    WriteFileBytes(dir.File("empty"), {});
    MakeFolder(dir.File("folder"));
    MakeFifo(dir.File("fifo"));
    HangGuard guard;
    const struct {
        const char* name;
        CodecError why;
    } cases[] = {
        {"empty", CodecError::EmptyFile},
        {"missing", CodecError::CannotOpen},
        {"folder", CodecError::NotRegularFile},
        {"fifo", CodecError::NotRegularFile},
    };
    for (const auto& c : cases) {
        uint8_t* buffer = nullptr;
        CodecError why = CodecError::None;
        EXPECT_EQ(LoadWholeFile(&buffer, dir.File(c.name).c_str(), &why), 0u) << c.name;
        EXPECT_EQ(why, c.why) << c.name;
        EXPECT_EQ(buffer, nullptr) << c.name;
    }
}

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
    cutZrv.pop_back();
    WriteFileBytes(dir.File("cut.zrv"), cutZrv);
    MakeFolder(dir.File("folder.bmp"));
    MakeFolder(dir.File("taken"));
    const std::vector<std::string> before = dir.List();

    const struct {
        Direction direction;
        const char* source;
        const char* output;
        CodecError why;
    } cases[] = {
        {Direction::BmpToZrv, "missing.bmp", "out", CodecError::CannotOpen},
        {Direction::BmpToZrv, "folder.bmp", "out", CodecError::NotRegularFile},
        {Direction::BmpToZrv, "empty.bmp", "out", CodecError::EmptyFile},
        {Direction::BmpToZrv, "text.bmp", "out", CodecError::NotBmp},
        {Direction::BmpToZrv, "rle.bmp", "out", CodecError::Compressed},
        {Direction::BmpToZrv, "two.bmp", "out", CodecError::UnsupportedDepth},
        {Direction::BmpToZrv, "cut.bmp", "out", CodecError::Truncated},
        {Direction::BmpToZrv, "good.bmp", "taken", CodecError::OutputNotFile},
        {Direction::ZrvToBmp, "missing.zrv", "out", CodecError::CannotOpen},
        {Direction::ZrvToBmp, "folder.bmp", "out", CodecError::NotRegularFile},
        {Direction::ZrvToBmp, "bmp.zrv", "out", CodecError::NotZrv},
        {Direction::ZrvToBmp, "cut.zrv", "out", CodecError::Truncated},
        {Direction::ZrvToBmp, "good.zrv", "taken", CodecError::OutputNotFile},
    };
    for (const auto& c : cases) {
        CodecError why = CodecError::None;
        EXPECT_FALSE(ConvertFile(c.direction, dir.File(c.source), dir.File(c.output), &why)) << c.source;
        EXPECT_EQ(why, c.why) << c.source << " -> " << c.output;
    }
    EXPECT_EQ(dir.List(), before);

    CodecError why = CodecError::None;
    EXPECT_TRUE(ConvertFile(Direction::ZrvToBmp, dir.File("good.zrv"), dir.File("out"), &why));
    EXPECT_EQ(ReadFileBytes(dir.File("out")), RedBlueBmp());
}

TEST(commands, DirectionFromContent) {
    TempDir dir;
    WriteFileBytes(dir.File("a"), SquareBmp());
    WriteFileBytes(dir.File("b"), RedBlueZrv());
    WriteFileBytes(dir.File("c"), TextBytes());
    WriteFileBytes(dir.File("d"), {'B'});
    MakeFifo(dir.File("e"));
    HangGuard guard;

    Direction direction = Direction::ZrvToBmp;
    EXPECT_TRUE(DirectionFromContent(dir.File("a"), &direction));
    EXPECT_EQ(direction, Direction::BmpToZrv);
    EXPECT_TRUE(DirectionFromContent(dir.File("b"), &direction));
    EXPECT_EQ(direction, Direction::ZrvToBmp);
    for (const char* name : {"c", "d", "e", "missing"}) EXPECT_FALSE(DirectionFromContent(dir.File(name), &direction)) << name;
}

}  // namespace
