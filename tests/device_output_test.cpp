// Outputs for firmware: C headers holding a ZRV file or raw pixel words, and raw
// RGB565 in both byte orders. The headers are compiled with the system's C compiler
// (as C99 with every warning an error, and as C++) into a program that prints the
// array, which must hold exactly the bytes of the file zrv writes otherwise.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "codec/byte_sink.h"
#include "codec/c_array.h"
#include "codec/rgb565_write.h"
#include "codec_test_support.h"
#include "test_files.h"

namespace {

TEST(device_output, CIdentifiers) {
    const struct {
        const char* path;
        const char* name;
    } derived[] = {
        {"logo.h", "logo"},         {"out/Logo_Small.H", "Logo_Small"}, {"my-logo 2.h", "my_logo_2"},
        {"a__b.h", "a_b"},          {"2x.h", "zrv_2x"},                 {"int.h", "zrv_int"},
        {"-", "zrv_picture"},       {"\xC3\xA4.h", "zrv_picture"},      {"dir.v2/pic", "pic"},
        {"_hidden.h", "hidden"},    {"logo.tar.h", "logo_tar"},
    };
    for (const auto& c : derived) {
        EXPECT_EQ(CIdentifierFrom(c.path), c.name) << c.path;
        EXPECT_TRUE(IsCIdentifier(CIdentifierFrom(c.path))) << c.path;
    }
    for (const char* good : {"logo", "Logo_2", "x", "a_b_c"}) EXPECT_TRUE(IsCIdentifier(good)) << good;
    for (const char* bad : {"", "_x", "2x", "a__b", "int", "class", "a-b", "a b", "na\xC3\xAFve", "x;"})
        EXPECT_FALSE(IsCIdentifier(bad)) << bad;
}

TEST(device_output, CommentEscapes) {
    // Nothing of these may end the comment, join a line or form a trigraph.
    for (const std::string name : {"a*/b", "end*", "/*x", "back\\", "tri?\?/", "new\nline", "q\"uote", "\x01\xFF"}) {
        const std::string escaped = EscapeForComment(name);
        EXPECT_EQ(escaped.find("*/"), std::string::npos) << escaped;
        EXPECT_EQ(escaped.find_first_of("*?\"\n"), std::string::npos) << escaped;
        for (const char c : escaped) EXPECT_TRUE(c >= 0x20 && c <= 0x7E) << escaped;
    }
    EXPECT_EQ(EscapeForComment("logo 2.png"), "logo 2.png");
    EXPECT_EQ(EscapeForComment("a*/b"), "a\\x2A/b");
}

TEST(device_output, RawWordsTopRowFirstInBothByteOrders) {
    // Runs red, green, blue, white in a 2 x 2 picture; with flags bit 0 set the first
    // row of the runs (red, green) is the bottom row.
    const Runs runs = {{1, 0xF800}, {1, 0x07E0}, {1, 0x001F}, {1, 0xFFFF}};
    const struct {
        uint16_t flags;
        bool bigEndian;
        const char* bytes;
    } cases[] = {
        {7, false, "1F 00 FF FF 00 F8 E0 07"},
        {7, true, "00 1F FF FF F8 00 07 E0"},
        {6, false, "00 F8 E0 07 1F 00 FF FF"},
        {6, true, "F8 00 07 E0 00 1F FF FF"},
    };
    for (const auto& c : cases) {
        RunImage image = MakeImage(2, 2, c.flags, runs);
        ImageGuard guard{&image};
        MemorySink out;
        ASSERT_TRUE(WriteRgb565(out, &image, c.bigEndian));
        EXPECT_EQ(Bytes(out.data(), out.data() + out.size()), FromHex(c.bytes)) << c.flags << " " << c.bigEndian;
    }
}

TEST(device_output, RawWordsRefuseWhatHasNoRasterToShow) {
    const struct {
        uint16_t width, height;
        Runs runs;
        CodecError why;
    } cases[] = {
        {0, 4, {{4, 1}}, CodecError::NoPixels},
        {4, 0, {{4, 1}}, CodecError::NoPixels},
        // Three of four pixels: a header's size alone never decides a raster.
        {2, 2, {{3, 1}}, CodecError::Truncated},
        {65535, 65535, {{255, 1}}, CodecError::Truncated},
    };
    for (const auto& c : cases) {
        RunImage image = MakeImage(c.width, c.height, 7, c.runs);
        ImageGuard guard{&image};
        MemorySink out;
        CodecError why = CodecError::None;
        EXPECT_FALSE(WriteRgb565(out, &image, false, &why));
        EXPECT_EQ(why, c.why);
        EXPECT_EQ(out.size(), 0u);
    }
}

// ---- zrv itself, and the headers compiled

// The command's exit status through the shell; -1 when it did not exit normally.
int Run(const std::string& command) {
    const int status = std::system((command + " 2>/dev/null").c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const std::string& text) {
    std::string out = "'";
    for (const char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Compiles a program that includes `header` and writes its array `name` to `out`;
// C99 strict, or C++. The macros must agree with the array and the picture.
bool CompileAndDump(const TempDir& dir, const std::string& header, const std::string& name, const std::string& macro,
                    bool cplusplus, const std::string& out, uint32_t width, uint32_t height) {
    const std::string program = dir.File(cplusplus ? "dump.cpp" : "dump.c");
    const std::string text = "#include <stdio.h>\n#include \"" + header + "\"\n"
                             "int main(void) {\n"
                             "  FILE *f = fopen(\"" + out + "\", \"wb\");\n"
                             "  if (sizeof " + name + " != " + macro + "_SIZE) return 3;\n"
                             "  if (" + macro + "_WIDTH != " + std::to_string(width) + " || " + macro + "_HEIGHT != " +
                             std::to_string(height) + ") return 4;\n"
                             "  return f && fwrite(" + name + ", 1, sizeof " + name + ", f) == sizeof " + name +
                             " && fclose(f) == 0 ? 0 : 2;\n}\n";
    WriteFileBytes(program, Bytes(text.begin(), text.end()));
    const std::string compiler = cplusplus ? "c++ -std=c++17" : "cc -std=c99";
    const std::string binary = dir.File("dump");
    if (Run(compiler + " -Wall -Wextra -Wpedantic -Werror -o " + Quoted(binary) + " " + Quoted(program)) != 0)
        return false;
    return Run(Quoted(binary)) == 0;
}

int Zrv(const std::vector<std::string>& args) {
    std::string command = ZRV_BINARY;
    for (const std::string& arg : args) command.append(1, ' ').append(Quoted(arg));
    return Run(command + " >/dev/null");
}

class DeviceOutputFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // 3 x 2, bottom-up: a row of red, green, blue under a row of white, black, grey.
        picture = dir.File("logo.bmp");
        WriteFileBytes(picture, MakeBmp(24, 3, 2, {},
                                        FromHex("00 00 FF 00 FF 00 FF 00 00 000000"
                                                "FF FF FF 00 00 00 80 80 80 000000")));
        ASSERT_EQ(Zrv({"encode", "-q", "-o", dir.File("logo.zrv"), picture}), 0);
        zrv = ReadFileBytes(dir.File("logo.zrv"));
        ASSERT_FALSE(zrv.empty());
    }
    TempDir dir;
    std::string picture;
    Bytes zrv;
};

TEST_F(DeviceOutputFiles, EncodedHeaderHoldsTheZrvFile) {
    const struct {
        std::vector<std::string> args;
        const char* header;
        const char* name;
        const char* macro;
    } cases[] = {
        {{"-o", "logo.h"}, "logo.h", "logo", "LOGO"},
        {{"--to", "c", "-o", "my-logo.txt"}, "my-logo.txt", "my_logo", "MY_LOGO"},
        {{"--to", "C", "--name", "splash", "-o", "other.h"}, "other.h", "splash", "SPLASH"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"encode", "-q"};
        for (const std::string& a : c.args) args.push_back(a == c.header ? dir.File(a) : a);
        args.push_back(picture);
        ASSERT_EQ(Zrv(args), 0) << c.header;
        for (const bool cplusplus : {false, true}) {
            const std::string out = dir.File("dumped");
            ASSERT_TRUE(CompileAndDump(dir, dir.File(c.header), c.name, c.macro, cplusplus, out, 3, 2))
                << c.header << (cplusplus ? " as C++" : " as C");
            EXPECT_EQ(ReadFileBytes(out), zrv) << c.header;
        }
    }
}

TEST_F(DeviceOutputFiles, AnySourceNameLeavesTheCommentIntact) {
    // A name holds no '/', but a '*' next to the comment's own text, a backslash before
    // a line break, a trigraph or a quote would do harm as well.
    const std::string odd = dir.File("*we*ird \\\n?\?( \"name\"*");
    WriteFileBytes(odd, ReadFileBytes(picture));
    ASSERT_EQ(Zrv({"encode", "-q", "--to", "c", "-o", dir.File("odd*.h"), odd}), 0);
    const std::string out = dir.File("dumped");
    ASSERT_TRUE(CompileAndDump(dir, dir.File("odd*.h"), "odd", "ODD", false, out, 3, 2));
    EXPECT_EQ(ReadFileBytes(out), zrv);
}

TEST_F(DeviceOutputFiles, RawWordsAndTheirHeader) {
    // Top row first: white, black, grey; then red, green, blue.
    const Bytes little = FromHex("FF FF 00 00 10 84 00 F8 E0 07 1F 00");
    const Bytes big = FromHex("FF FF 00 00 84 10 F8 00 07 E0 00 1F");
    for (const bool bigEndian : {false, true}) {
        std::vector<std::string> raw = {"decode", "-q", "--to", "rgb565", "-o", dir.File("logo.bin")};
        std::vector<std::string> header = {"decode", "-q", "--to", "c", "-o", dir.File("words.h")};
        if (bigEndian) raw.push_back("--big-endian"), header.push_back("--big-endian");
        raw.push_back(dir.File("logo.zrv"));
        header.push_back(dir.File("logo.zrv"));
        ASSERT_EQ(Zrv(raw), 0);
        EXPECT_EQ(ReadFileBytes(dir.File("logo.bin")), bigEndian ? big : little);
        ASSERT_EQ(Zrv(header), 0);
        const std::string out = dir.File("dumped");
        ASSERT_TRUE(CompileAndDump(dir, dir.File("words.h"), "words", "WORDS", false, out, 3, 2));
        EXPECT_EQ(ReadFileBytes(out), bigEndian ? big : little);
    }
    // Named after the source when no -o is given; logo.bin exists, so only with -f.
    EXPECT_EQ(Zrv({"decode", "-q", "--to", "rgb565", dir.File("logo.zrv")}), 1);
    ASSERT_EQ(Zrv({"decode", "-q", "-f", "--to", "rgb565", dir.File("logo.zrv")}), 0);
    EXPECT_EQ(ReadFileBytes(dir.File("logo.bin")), little);
}

TEST_F(DeviceOutputFiles, FailuresLeaveNoHeaderAndUsageErrorsTouchNothing) {
    const std::string header = dir.File("kept.h");
    WriteFileBytes(header, FromHex("41 42"));
    const std::string junk = dir.File("junk.bmp");
    WriteFileBytes(junk, FromHex("42 4D 00 01"));
    EXPECT_EQ(Zrv({"encode", "-q", "-o", header, junk}), 1);
    EXPECT_EQ(Zrv({"encode", "-q", "-o", dir.File("new.h"), junk}), 1);
    EXPECT_FALSE(FileExists(dir.File("new.h")));
    // Runs short of the picture: no raster is made up, nothing written.
    WriteFileBytes(dir.File("short.zrv"), FromHex("4D 50 01 00 00 00 02 00 02 00 00 00 07 00 03 1F 00"));
    EXPECT_EQ(Zrv({"decode", "-q", "--to", "c", "-o", header, dir.File("short.zrv")}), 1);
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"encode", "--name", "2bad", "-o", header, picture},
             {"encode", "--name", "int", "-o", header, picture},
             {"encode", "--name", "logo", "-o", dir.File("x.zrv"), picture},
             {"decode", "--big-endian", "-o", header + ".bmp", dir.File("logo.zrv")},
             {"decode", "--to", "rgb", "-o", header, dir.File("logo.zrv")},
         })
        EXPECT_EQ(Zrv(args), 2) << args[1];
    EXPECT_EQ(ReadFileBytes(header), FromHex("41 42"));
    EXPECT_FALSE(FileExists(dir.File("x.zrv")));
    EXPECT_FALSE(FileExists(header + ".bmp"));
}

}  // namespace
