// The zrv executable run as a process: exit codes, what goes to stdout and stderr,
// and the files it leaves.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "commands_samples.h"
#include "test_files.h"

namespace {

// What one run of zrv left for a test to check. The runners below start from the default status of
// -1 and overwrite it only after an orderly exit, so a process that never started or was killed by
// a signal can't pass for exit code 0, 1 or 2.
struct Outcome {
    int status = -1;  // exit status, or -1 when the process did not exit normally
    std::string out;
    std::string err;
};

// Copies the bytes one for one, with no newline translation of its own, so the tests compare line
// ends exactly.
std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

#ifdef _WIN32
// Arguments are UTF-8 in the tests, while the Windows calls below take UTF-16; going through a
// path object does the conversion.
std::wstring Wide(const std::string& utf8) { return Utf8Path(utf8).wstring(); }

// One argument of a command line as the C runtime's parser reads it back: quotes
// around it when it has blanks or quotes, backslashes doubled only before a quote.
std::wstring QuoteArgument(const std::wstring& argument) {
    // An argument without blanks or quotes passes as it is, even with backslashes, since those are
    // special only before a quote. An empty one must still be quoted, or it would vanish from the
    // command line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) return argument;
    std::wstring quoted = L"\"";
    // Backslashes are held back until the next character shows whether they stand before a quote.
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // A quote needs the pending backslashes doubled plus one more to escape itself; before any
        // other character they stay as counted. For example a\"b has one pending at the quote, so
        // three are written and the result is "a\\\"b".
        quoted.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted.push_back(c);
    }
    quoted.append(backslashes * 2, L'\\');
    quoted.push_back(L'"');
    return quoted;
}

// Runs zrv with `args` in the folder `cwd`, stdin empty, and collects its output.
Outcome RunZrv(const std::string& cwd, const std::vector<std::string>& args) {
    // The output files go into a folder of their own, apart from `cwd`, so that tests listing
    // their folder see only what zrv itself left there.
    TempDir capture;
    const std::string outPath = capture.File("out"), errPath = capture.File("err");
    std::wstring commandLine = QuoteArgument(Wide(ZRV_BINARY));
    for (const std::string& arg : args) commandLine += L" " + QuoteArgument(Wide(arg));

    // TRUE makes the three handles inheritable. The child gets them only because CreateProcessW is
    // also told to inherit handles; both settings are needed.
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    // Reading from NUL reports the end of input at once, so zrv can't wait for someone to type.
    const HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited,
                                  OPEN_EXISTING, 0, nullptr);
    const HANDLE out = CreateFileW(Wide(outPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                   CREATE_ALWAYS, 0, nullptr);
    const HANDLE err = CreateFileW(Wide(errPath).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited,
                                   CREATE_ALWAYS, 0, nullptr);
    // The three handles take effect only with STARTF_USESTDHANDLES; without that flag the child's
    // output would not reach the capture files.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process{};
    Outcome outcome;
    // With no application name given, Windows takes the program from the first word of the command
    // line, which is why ZRV_BINARY is quoted like an argument. The command line has to be a
    // writable buffer, because CreateProcessW may change it in place. If a handle or the process
    // can't be had, status stays -1.
    if (in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
        CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, Wide(cwd).c_str(),
                       &startup, &process)) {
        // The exit code is final only once the process has ended; asked earlier, Windows would
        // answer STILL_ACTIVE. The process handle must stay open until the code has been read.
        WaitForSingleObject(process.hProcess, INFINITE);
        DWORD status = 0;
        if (GetExitCodeProcess(process.hProcess, &status)) outcome.status = static_cast<int>(status);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The writing handles are closed before the files are read back, since an open that doesn't
    // share writing would fail while they exist.
    for (HANDLE handle : {in, out, err})
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    outcome.out = ReadText(outPath);
    outcome.err = ReadText(errPath);
    return outcome;
}
#else
// Runs zrv with `args` in the folder `cwd`, stdin empty, and collects its output;
// `environment` adds NAME=value settings to the test's own.
Outcome RunZrv(const std::string& cwd, const std::vector<std::string>& args,
               const std::vector<std::string>& environment = {}) {
    TempDir capture;
    const std::string outPath = capture.File("out"), errPath = capture.File("err");
    // The argument vector holds bare pointers into `program` and `copies`, so both must outlive
    // the exec, and `copies` must not grow once pointers into it are taken. The copies exist
    // because execv wants char* and `args` is const.
    std::vector<char*> argv;
    // execv doesn't search PATH and runs after the chdir, so ZRV_BINARY has to be an absolute
    // path; a relative one would be looked up in `cwd`.
    std::string program = ZRV_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // The child starts with a copy of this memory, so the paths and argument pointers prepared
    // above are valid in it too.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The files are opened before the chdir, so their paths are resolved from the test's own
        // working folder and not from `cwd`.
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // A failed setup ends the child with 127, the shells' code for a command that could not be
        // run, which no test here expects. _exit skips the exit handlers and the flushing of stdio
        // buffers inherited from the test process, which could otherwise print its output twice.
        if (in < 0 || out < 0 || err < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
        // putenv keeps the pointer instead of copying the string, which is fine here because
        // `environment` lives until the exec. It runs in the child alone, so the test's own
        // environment is unchanged.
        for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    Outcome outcome;
    int status = 0;
    // The check for a positive pid matters: after a failed fork, waitpid(-1) would wait for any
    // child at all. A run ended by a signal fails WIFEXITED and keeps status -1. Since the wait
    // comes first, the files read next are complete.
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    outcome.out = ReadText(outPath);
    outcome.err = ReadText(errPath);
    return outcome;
}

// Runs zrv with `args` in `cwd` on a terminal of its own (a pseudo-terminal for
// stdin, stdout and stderr), types `typed` into it (the terminal echoes it), and
// collects all that the terminal showed into `out`.
Outcome RunZrvOnTerminal(const std::string& cwd, const std::vector<std::string>& args, const std::string& typed) {
    // Built as in RunZrv: the pointers refer to `program` and `copies`, which have to stay
    // unchanged until the exec.
    std::vector<char*> argv;
    std::string program = ZRV_BINARY;
    argv.push_back(program.data());
    std::vector<std::string> copies(args);
    for (std::string& arg : copies) argv.push_back(arg.data());
    argv.push_back(nullptr);

    // forkpty gives the child the terminal side as stdin, stdout and stderr and leaves the
    // controlling side in `terminal` here. What is written to it arrives as typed keys, and what
    // is read from it is what the screen would show.
    int terminal = -1;
    const pid_t pid = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (pid == 0) {
        if (::chdir(cwd.c_str()) != 0) ::_exit(127);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    // stdout and stderr can't be told apart on a terminal, so both land in `out`. `err` is used
    // only for a failure of this runner to type, which is why callers expect it to be empty.
    Outcome outcome;
    if (pid < 0) return outcome;
    // The keys are sent without waiting for the question; the terminal holds them until zrv reads.
    if (!typed.empty() && ::write(terminal, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
        outcome.err = "could not type into the terminal";
    char buffer[4096];
    // Reading has to come before waitpid: a child that fills the terminal's buffer blocks until
    // someone reads, and would never exit. The loop ends on 0 and on an error alike, because Linux
    // reports EIO rather than end of file once the child's side is closed.
    ssize_t got;
    while ((got = ::read(terminal, buffer, sizeof buffer)) > 0) outcome.out.append(buffer, static_cast<size_t>(got));
    ::close(terminal);
    int status = 0;
    if (::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
    return outcome;
}
#endif

// Help and version are successful answers: exit 0, text on stdout, and no file made in the working
// folder.
TEST(cli, HelpAndVersionOnStdout) {
    TempDir dir;
    const Outcome help = RunZrv(dir.path(), {"--help"});
    EXPECT_EQ(help.status, 0);
    // The help is searched for key fragments, so its wording may change without breaking the test;
    // the version line below is compared whole.
    EXPECT_NE(help.out.find("Usage: zrv"), std::string::npos) << help.out;
    for (const char* command : {"encode", "decode", "info"}) EXPECT_NE(help.out.find(command), std::string::npos);
    EXPECT_EQ(help.err, "");

    const Outcome encodeHelp = RunZrv(dir.path(), {"encode", "--help"});
    EXPECT_EQ(encodeHelp.status, 0);
    EXPECT_NE(encodeHelp.out.find("-o,--output"), std::string::npos) << encodeHelp.out;

    const Outcome version = RunZrv(dir.path(), {"--version"});
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, std::string("zrv ") + VORLIX_VERSION + "\n");
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(dir.List().empty());
}

TEST(cli, UsageErrorsExitWithTwoAndTouchNothing) {
    TempDir dir;
    // Both fixtures are valid pictures, so a run that converted something before checking its
    // arguments would show up as a new file in the final listing.
    WriteFileBytes(dir.File("a.bmp"), SquareBmp());
    WriteFileBytes(dir.File("b.bmp"), RedBlueBmp());
    // In turn: no command, an unknown command, no file, an unknown option, one -o for two files
    // (with encode, then decode), and -o given to info, which writes no file.
    const std::vector<std::vector<std::string>> usages = {
        {},
        {"convert", "a.bmp"},
        {"encode"},
        {"encode", "--fast", "a.bmp"},
        {"encode", "-o", "x.zrv", "a.bmp", "b.bmp"},
        {"decode", "a.bmp", "b.bmp", "-o", "x.bmp"},
        {"info", "-o", "x", "a.bmp"},
    };
    for (const auto& args : usages) {
        // The arguments joined with blanks, shown when a check fails so that the case can be told;
        // it is empty for the case without arguments.
        std::string line;
        for (const auto& arg : args) line += arg + " ";
        const Outcome outcome = RunZrv(dir.path(), args);
        EXPECT_EQ(outcome.status, 2) << line;
        EXPECT_EQ(outcome.out, "") << line;
        EXPECT_NE(outcome.err, "") << line;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "b.bmp"}));
}

// Each usage error says what was wrong, prefixed with the program's name, and where
// to look next, as GNU programs do.
TEST(cli, UsageErrorsSayWhatWasWrong) {
    TempDir dir;
    WriteFileBytes(dir.File("a.bmp"), SquareBmp());
    // `what` is the middle of the expected message; the loop adds the prefix and the closing hint.
    // Some cases fix which error wins: "encode --bogus" also lacks a FILE, yet the option is
    // reported. The a.zrv in the last two doesn't exist, and the run still ends as a usage error
    // with 2, not as a file failure with 1.
    const struct {
        std::vector<std::string> args;
        const char* what;
    } cases[] = {
        {{}, "missing command (encode, decode or info)"},
        {{"convert", "a.bmp"}, "unknown command 'convert'"},
        {{"--bogus"}, "unrecognized option '--bogus'"},
        {{"encode", "--bogus", "a.bmp"}, "unrecognized option '--bogus'"},
        {{"encode", "--bogus"}, "unrecognized option '--bogus'"},
        {{"encode"}, "missing FILE"},
        {{"encode", "a.bmp", "-o"}, "option '--output' needs a value"},
        {{"info", "-o", "x", "a.bmp"}, "unrecognized option '-o'"},
        {{"encode", "-o", "x.zrv", "a.bmp", "a.bmp"}, "-o names one output; give exactly one FILE with it"},
        {{"encode", "--background", "red", "a.bmp"},
         "--background takes a colour as six hex digits RRGGBB, such as ffffff"},
        {{"decode", "--dither", "a.zrv"}, "unrecognized option '--dither'"},
        {{"info", "--dither", "a.zrv"}, "unrecognized option '--dither'"},
    };
    for (const auto& c : cases) {
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        const Outcome outcome = RunZrv(dir.path(), c.args);
        EXPECT_EQ(outcome.status, 2) << line;
        EXPECT_EQ(outcome.out, "") << line;
        // The whole of stderr is compared, so a second message or a missing newline fails too.
        EXPECT_EQ(outcome.err, std::string("zrv: ") + c.what + "\nTry 'zrv --help'.\n") << line;
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp"}));
}

TEST(cli, EncodeAndDecodeWriteBesideTheSource) {
    TempDir dir;
    // The dots in the names are deliberate: only the last extension of the last path component may
    // be replaced. red.blue.zrv has to become red.blue.bmp, and the dot in my.pictures must be
    // left alone.
    MakeFolder(dir.File("my.pictures"));
    WriteFileBytes(dir.File("my.pictures/square.bmp"), SquareBmp());
    WriteFileBytes(dir.File("red.blue.zrv"), RedBlueZrv());
    // This file lies in the working folder, not beside the picture, and is there for the -o run
    // below to replace without -f.
    WriteFileBytes(dir.File("square.zrv"), {'o', 'l', 'd'});

    const Outcome encode = RunZrv(dir.path(), {"encode", "my.pictures/square.bmp"});
    EXPECT_EQ(encode.status, 0);
    EXPECT_EQ(encode.out, "my.pictures/square.bmp -> my.pictures/square.zrv\n");
    EXPECT_EQ(encode.err, "");
    EXPECT_EQ(ReadFileBytes(dir.File("my.pictures/square.zrv")), SquareZrv());

    const Outcome decode = RunZrv(dir.path(), {"decode", "red.blue.zrv"});
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.out, "red.blue.zrv -> red.blue.bmp\n");
    EXPECT_EQ(ReadFileBytes(dir.File("red.blue.bmp")), RedBlueBmp());

    // -o names the output; an existing file there is replaced.
    const Outcome named = RunZrv(dir.path(), {"encode", "-o", "square.zrv", dir.File("my.pictures/square.bmp")});
    EXPECT_EQ(named.status, 0);
    // The line repeats both names as they were given: the full path for the source, the short name
    // for the output.
    EXPECT_EQ(named.out, dir.File("my.pictures/square.bmp") + " -> square.zrv\n");
    EXPECT_EQ(ReadFileBytes(dir.File("square.zrv")), SquareZrv());

    // Also covers options placed after the command and after the file, and the --output=VALUE
    // form. With -q the line for a converted file is dropped.
    const Outcome quiet = RunZrv(dir.path(), {"decode", "-q", "square.zrv", "--output=back.bmp"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "");
    EXPECT_TRUE(FileExists(dir.File("back.bmp")));
}

// An output beside its source that exists already, as gzip treats it: without a
// terminal to ask on it is kept and the file fails; -f or --force replaces it; an
// output named with -o is replaced (above).
TEST(cli, ExistingOutputBesideTheSourceIsReplacedOnlyWhenForced) {
    TempDir dir;
    // logo.bmp and logo.zrv hold different pictures on purpose: converting either over the other
    // changes its bytes, so an unwanted replacement is visible in the comparison.
    WriteFileBytes(dir.File("logo.bmp"), SquareBmp());
    WriteFileBytes(dir.File("logo.zrv"), RedBlueZrv());
    WriteFileBytes(dir.File("new.bmp"), RedBlueBmp());

    // The second case shows that a refusal for one file doesn't stop the others: new.bmp is
    // converted, and the exit code is still 1. In the third, source and output are the same name,
    // and that is reported although the content isn't a ZRV file either.
    const struct {
        std::vector<std::string> args;
        int status;
        std::string out, err;
        Bytes bmp, zrv;  // logo.bmp and logo.zrv afterwards
    } cases[] = {
        {{"decode", "logo.zrv"}, 1, "",
         "zrv: logo.zrv -> logo.bmp: already exists; not replaced (-f replaces it)\n", SquareBmp(), RedBlueZrv()},
        {{"encode", "new.bmp", "logo.bmp"}, 1, "new.bmp -> new.zrv\n",
         "zrv: logo.bmp -> logo.zrv: already exists; not replaced (-f replaces it)\n", SquareBmp(), RedBlueZrv()},
        {{"decode", "logo.bmp"}, 1, "", "zrv: logo.bmp -> logo.bmp: output would replace the source\n", SquareBmp(),
         RedBlueZrv()},
        {{"decode", "-f", "logo.zrv"}, 0, "logo.zrv -> logo.bmp\n", "", RedBlueBmp(), RedBlueZrv()},
        {{"encode", "--force", "logo.bmp"}, 0, "logo.bmp -> logo.zrv\n", "", SquareBmp(), SquareZrv()},
    };
    for (const auto& c : cases) {
        // Both files are put back before each run, because the forced cases overwrite one of them.
        WriteFileBytes(dir.File("logo.bmp"), SquareBmp());
        WriteFileBytes(dir.File("logo.zrv"), RedBlueZrv());
        const Outcome outcome = RunZrv(dir.path(), c.args);
        std::string line;
        for (const auto& arg : c.args) line += arg + " ";
        EXPECT_EQ(outcome.status, c.status) << line;
        EXPECT_EQ(outcome.out, c.out) << line;
        EXPECT_EQ(outcome.err, c.err) << line;
        EXPECT_EQ(ReadFileBytes(dir.File("logo.bmp")), c.bmp) << line;
        EXPECT_EQ(ReadFileBytes(dir.File("logo.zrv")), c.zrv) << line;
    }
    // Written by the second case alone, and not reset by the loop, so it can be checked after it.
    EXPECT_EQ(ReadFileBytes(dir.File("new.zrv")), RedBlueZrv());
}

#ifndef _WIN32
// On a terminal the user is asked, and only y (or yes, Y) replaces.
TEST(cli, ExistingOutputOnATerminalIsReplacedWhenTheUserSaysYes) {
    TempDir dir;
    const std::string question = "zrv: logo.bmp already exists; replace? (y/N) ";
    // A bare Enter takes the default, which is no. "\x04" is Ctrl-D, which a terminal turns into
    // end of input on an empty line, and that counts as no too.
    const struct {
        std::string typed;
        int status;
        bool replaced;
    } cases[] = {
        {"y\n", 0, true}, {"Yes\n", 0, true}, {"n\n", 1, false}, {"\n", 1, false}, {"\x04", 1, false},
    };
    for (const auto& c : cases) {
        WriteFileBytes(dir.File("logo.bmp"), SquareBmp());
        WriteFileBytes(dir.File("logo.zrv"), RedBlueZrv());
        const Outcome outcome = RunZrvOnTerminal(dir.path(), {"decode", "logo.zrv"}, c.typed);
        // Not zrv's stderr but the runner's note; empty means the answer was typed in full.
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.status, c.status) << c.typed;
        EXPECT_NE(outcome.out.find(question), std::string::npos) << outcome.out;
        EXPECT_EQ(ReadFileBytes(dir.File("logo.bmp")), c.replaced ? RedBlueBmp() : SquareBmp()) << c.typed;
        if (!c.replaced) {
            // The terminal turns each \n into \r\n, so the expected text has both. The hint about
            // -f, given when there is no terminal, is absent after a question.
            EXPECT_NE(outcome.out.find("zrv: logo.zrv -> logo.bmp: already exists; not replaced\r\n"),
                      std::string::npos) << outcome.out;
        }
    }
    // Nothing is asked when there is nothing to replace, or with -f.
    std::filesystem::remove(Utf8Path(dir.File("logo.bmp")));
    // The order matters: the first run finds no logo.bmp and creates it, which gives the second
    // run, with -f, an existing file to replace without asking.
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{"decode", "logo.zrv"}, {"decode", "-f", "logo.zrv"}}) {
        const Outcome outcome = RunZrvOnTerminal(dir.path(), args, "");
        EXPECT_EQ(outcome.status, 0);
        EXPECT_EQ(outcome.out.find("replace?"), std::string::npos) << outcome.out;
        EXPECT_EQ(ReadFileBytes(dir.File("logo.bmp")), RedBlueBmp());
    }
}
#endif

// Runs that stop short of the picture: decoded with the rest black, a warning on
// stderr (also with -q), exit 0; `info` counts the same pixels.
TEST(cli, ShortZrvDecodesWithAWarning) {
    TempDir dir;
    // The short file comes first and a complete one second, to show that the warning names the
    // right file and doesn't keep the next one from being decoded.
    WriteFileBytes(dir.File("short.zrv"), RedOnlyZrv());
    WriteFileBytes(dir.File("whole.zrv"), RedBlueZrv());

    const Outcome decode = RunZrv(dir.path(), {"decode", "short.zrv", "whole.zrv"});
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.out, "short.zrv -> short.bmp\nwhole.zrv -> whole.bmp\n");
    EXPECT_EQ(decode.err, "zrv: short.zrv: runs cover 1 of 2 pixels; the rest is black\n");
    EXPECT_EQ(ReadFileBytes(dir.File("short.bmp")), RedBlackBmp());
    EXPECT_EQ(ReadFileBytes(dir.File("whole.bmp")), RedBlueBmp());

    // -q silences the line for the converted file but not the warning, so a quiet run still tells
    // that pixels are missing.
    const Outcome quiet = RunZrv(dir.path(), {"decode", "-q", "-o", "again.bmp", "short.zrv"});
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    EXPECT_EQ(quiet.err, "zrv: short.zrv: runs cover 1 of 2 pixels; the rest is black\n");
    EXPECT_EQ(ReadFileBytes(dir.File("again.bmp")), RedBlackBmp());

    const Outcome info = RunZrv(dir.path(), {"info", "short.zrv"});
    EXPECT_EQ(info.status, 0);
    EXPECT_NE(info.out.find("  pixels covered: 1 of 2 (1 x 2), 1 not covered (decoded as black)\n"), std::string::npos)
        << info.out;
}

TEST(cli, OneBadFileAmongSeveralFailsAloneWithExitOne) {
    TempDir dir;
    WriteFileBytes(dir.File("a.bmp"), SquareBmp());
    // The bad file stands between two good ones, so c.zrv proves that the run went on after the
    // failure.
    WriteFileBytes(dir.File("bad.bmp"), TextBytes());
    WriteFileBytes(dir.File("c.bmp"), RedBlueBmp());

    const Outcome outcome = RunZrv(dir.path(), {"encode", "a.bmp", "bad.bmp", "c.bmp"});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "a.bmp -> a.zrv\nc.bmp -> c.zrv\n");
    EXPECT_EQ(outcome.err, "zrv: bad.bmp: not a BMP file\n");
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), SquareZrv());
    EXPECT_EQ(ReadFileBytes(dir.File("c.zrv")), RedBlueZrv());
    EXPECT_FALSE(FileExists(dir.File("bad.zrv")));
}

// Every failure gets one line on stderr naming the file and the reason, and leaves
// no output behind.
TEST(cli, FailureLines) {
    TempDir dir;
    // empty, cut and readonly exist both as .bmp and as .zrv, so each is the other's output beside
    // the source. Without -f such a case could stop at "already exists" before reaching the reason
    // under test.
    WriteFileBytes(dir.File("empty.bmp"), {});
    WriteFileBytes(dir.File("empty.zrv"), {});
    MakeFolder(dir.File("folder.bmp"));
#ifdef _WIN32
    // A device stands where a named pipe does on POSIX.
    const char* const pipe = "NUL";
#else
    const char* const pipe = "pipe.zrv";
    MakeFifo(dir.File(pipe));
#endif
    WriteFileBytes(dir.File("text.bmp"), TextBytes());
    WriteFileBytes(dir.File("rle.bmp"), CompressedBmp());
    WriteFileBytes(dir.File("two.bmp"), TwoBitBmp());
    WriteFileBytes(dir.File("cut.bmp"), CutBmp());
    WriteFileBytes(dir.File("bmp.zrv"), SquareBmp());
    // One byte less than a valid file: the start is intact, and the loss shows only at the very
    // end.
    Bytes cutZrv = RedBlueZrv();
    cutZrv.pop_back();
    WriteFileBytes(dir.File("cut.zrv"), cutZrv);
    WriteFileBytes(dir.File("good.bmp"), SquareBmp());
    // A folder stands exactly where the output of good.bmp would go.
    MakeFolder(dir.File("good.zrv"));
    WriteFileBytes(dir.File("readonly.bmp"), RedBlueBmp());
    WriteFileBytes(dir.File("readonly.zrv"), {'o', 'l', 'd'});
    // The call replaces all permission bits, leaving none for writing. On POSIX the folder's
    // permissions, not the file's, decide whether a file may be replaced by renaming, so this
    // refusal isn't something every way of writing would give.
    std::filesystem::permissions(dir.File("readonly.zrv"), std::filesystem::perms::owner_read |
                                                              std::filesystem::perms::group_read |
                                                              std::filesystem::perms::others_read);
    // Taken after the last fixture is made and compared after the loop, so an output or temporary
    // file left by any of the cases is noticed.
    const std::vector<std::string> before = dir.List();
#ifndef _WIN32
    ::setenv("ZRV_PIPE_WAIT", "0.2", 1);  // the pipe has no writer: give up soon
#endif

    const struct {
        const char* command;
        std::string file;
        std::string line;
        const char* option = nullptr;  // before the file
    } cases[] = {
        {"encode", "missing.bmp", "zrv: missing.bmp: no such file\n"},
        {"encode", "empty.bmp", "zrv: empty.bmp: empty file\n", "-f"},
        // -f where the fixtures hold the output beside the source: the reason, not the
        // refusal to replace, is what these cases look at.
        {"decode", "empty.zrv", "zrv: empty.zrv: empty file\n", "-f"},
        {"encode", "folder.bmp", "zrv: folder.bmp: is a folder\n"},
#ifdef _WIN32
        // A device is read as a stream, and NUL ends at once.
        {"decode", pipe, "zrv: NUL: not a ZRV file\n"},
#else
        {"decode", pipe, "zrv: pipe.zrv: no writer opened the pipe\n"},
#endif
        {"encode", "text.bmp", "zrv: text.bmp: not a BMP file\n"},
        {"encode", "rle.bmp", "zrv: rle.bmp: BMP compression not supported (unknown, or not for this depth)\n"},
        {"encode", "two.bmp",
         "zrv: two.bmp: depth not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)\n"},
        {"encode", "cut.bmp", "zrv: cut.bmp: truncated\n", "-f"},
        {"decode", "bmp.zrv", "zrv: bmp.zrv: not a ZRV file\n"},
        {"decode", "cut.zrv", "zrv: cut.zrv: truncated\n", "-f"},
        {"encode", "good.bmp", "zrv: good.bmp -> good.zrv: cannot write: output is a folder\n"},
        {"encode", "readonly.bmp", "zrv: readonly.bmp -> readonly.zrv: cannot write: output is read-only\n", "-f"},
        {"info", "bmp.zrv", "zrv: bmp.zrv: not a ZRV file\n"},
    };
    for (const auto& c : cases) {
        // The option, where a case has one, goes between the command and the file; a null option
        // must not become an argument.
        const Outcome outcome = RunZrv(dir.path(), c.option ? std::vector<std::string>{c.command, c.option, c.file}
                                                            : std::vector<std::string>{c.command, c.file});
        EXPECT_EQ(outcome.status, 1) << c.file;
        EXPECT_EQ(outcome.out, "") << c.file;
        EXPECT_EQ(outcome.err, c.line);
    }
    EXPECT_EQ(dir.List(), before);
    // The listing compares names alone, so the content of the protected file is checked
    // separately.
    EXPECT_EQ(ReadText(dir.File("readonly.zrv")), "old");
}

// PNG out and back in: the PNG that decode writes has the ZRV's pixels, so encoding
// it gives the same ZRV file; pictures are told by content, whatever their name. On
// Windows through the system's codecs.
TEST(cli, PngOutAndPicturesIn) {
    TempDir dir;
    WriteFileBytes(dir.File("red.blue.zrv"), RedBlueZrv());
    const Outcome decode = RunZrv(dir.path(), {"decode", "--to", "png", "red.blue.zrv"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_EQ(decode.out, "red.blue.zrv -> red.blue.png\n");
    const Bytes png = ReadFileBytes(dir.File("red.blue.png"));
    // An assertion that ends the test, because the next line reads eight bytes and would run past
    // the end of a shorter file.
    ASSERT_GE(png.size(), 8u);
    // The eight bytes every PNG file starts with.
    EXPECT_EQ(Bytes(png.begin(), png.begin() + 8), FromHex("89 50 4E 47 0D 0A 1A 0A"));

    // Here the output's extension selects PNG without --to, and upper case counts as well. Byte
    // equality with the first file also requires that the same input gives the same PNG each time.
    const Outcome byName = RunZrv(dir.path(), {"decode", "-q", "-o", "named.PNG", "red.blue.zrv"});
    EXPECT_EQ(byName.status, 0) << byName.err;
    EXPECT_EQ(ReadFileBytes(dir.File("named.PNG")), png);

    WriteFileBytes(dir.File("picture.bmp"), png);  // a PNG under a BMP name
    for (const char* source : {"red.blue.png", "picture.bmp"}) {
        // The picture has only red and blue pixels, so a background of ff00ff that got into them
        // would change the ZRV bytes. back.zrv may be replaced in the second round because -o
        // names it.
        const Outcome encode = RunZrv(dir.path(), {"encode", "-q", "-o", "back.zrv", "--background", "ff00ff", source});
        EXPECT_EQ(encode.status, 0) << source << ": " << encode.err;
        EXPECT_EQ(ReadFileBytes(dir.File("back.zrv")), RedBlueZrv()) << source;
    }

    // The PNG signature (8 bytes) and the IHDR chunk (25) end at byte 33, so 40 bytes stop inside
    // the 8-byte head of the next chunk. The file is still recognised as PNG but can't be decoded.
    WriteFileBytes(dir.File("cut.png"), Bytes(png.begin(), png.begin() + 40));
    const Outcome cut = RunZrv(dir.path(), {"encode", "cut.png"});
    EXPECT_EQ(cut.status, 1);
#ifdef _WIN32
    // rfind with position 0 tests for a prefix; the error number after 0x is left open.
    EXPECT_EQ(cut.err.rfind("zrv: cut.png: damaged PNG file (Windows Imaging Component error 0x", 0), 0u) << cut.err;
#else
    EXPECT_EQ(cut.err, "zrv: cut.png: damaged PNG file (the file ends early)\n");
#endif
    EXPECT_FALSE(FileExists(dir.File("cut.zrv")));

    const std::vector<std::string> before = dir.List();
    // Five digits instead of six, a colour name, a format --to doesn't accept, and --to given to
    // encode. All are usage errors, found without writing a file.
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"encode", "--background", "12345", "red.blue.png"},
             {"encode", "--background", "red", "red.blue.png"},
             {"decode", "--to", "gif", "red.blue.zrv"},
             {"encode", "--to", "png", "red.blue.png"}}) {
        const Outcome usage = RunZrv(dir.path(), args);
        EXPECT_EQ(usage.status, 2) << args[1] << " " << args[2];
        EXPECT_NE(usage.err, "");
    }
    EXPECT_EQ(dir.List(), before);
}

#if defined(__GLIBC__) && defined(VORLIX_LAZY_PICTURE_LIBRARIES)
// The picture libraries are opened only for pictures of their format: converting BMP
// and ZRV files loads none of them, a PNG loads libpng alone. The loader's own log
// (LD_DEBUG=files) names every library a process opens.
TEST(cli, PictureLibrariesAreLoadedOnlyForTheirPictures) {
    TempDir dir;
    WriteFileBytes(dir.File("red.blue.zrv"), RedBlueZrv());
    // These runs make the inputs for the cases below, so the test stops here if either fails.
    ASSERT_EQ(RunZrv(dir.path(), {"decode", "-q", "-o", "red.blue.bmp", "red.blue.zrv"}).status, 0);
    ASSERT_EQ(RunZrv(dir.path(), {"decode", "-q", "--to", "png", "-o", "red.blue.png", "red.blue.zrv"}).status, 0);
    const char* const libraries[] = {"libpng", "libjpeg", "libgif", "libwebp"};
    struct Case {
        std::vector<std::string> args;
        const char* loaded;  // the one picture library the process opens, or none
    };
    const Case cases[] = {
        {{"encode", "-q", "-f", "-o", "out.zrv", "red.blue.bmp"}, nullptr},
        {{"decode", "-q", "-f", "-o", "out.bmp", "red.blue.zrv"}, nullptr},
        {{"info", "red.blue.zrv"}, nullptr},
        {{"encode", "-q", "-f", "-o", "out.zrv", "red.blue.png"}, "libpng"},
        {{"decode", "-q", "-f", "--to", "png", "-o", "out.png", "red.blue.zrv"}, "libpng"},
    };
    for (const Case& c : cases) {
        // The loader writes its log to the process's stderr, so `err` is full of log lines here
        // and is searched instead of compared.
        const Outcome outcome = RunZrv(dir.path(), c.args, {"LD_DEBUG=files"});
        SCOPED_TRACE(c.args[0] + " " + c.args.back());
        EXPECT_EQ(outcome.status, 0);
        // Guards against an empty proof: without a log no library would be found, and the cases
        // expecting none would pass for the wrong reason.
        ASSERT_NE(outcome.err.find("file=libc.so.6"), std::string::npos) << "no loader log:\n" << outcome.err;
        for (const char* library : libraries) {
            const bool expected = c.loaded && std::string(c.loaded) == library;
            // Only the start of the file name is matched, so a name with a version in it, such as
            // libpng16.so.16, counts as libpng.
            EXPECT_EQ(outcome.err.find(std::string("file=") + library) != std::string::npos, expected) << library;
        }
    }
    // Two cases write out.zrv; what is checked is the later one, encoded from the PNG.
    EXPECT_EQ(ReadFileBytes(dir.File("out.zrv")), RedBlueZrv());
}
#endif

#ifdef _WIN32
// On Windows the system's codecs read pictures: a PNG cut short after its header is
// refused as damaged, in WIC's words. Nothing is left behind.
TEST(cli, WindowsPicturesDamaged) {
    TempDir dir;
    // Sixteen bytes: the signature, the length 13 and the name IHDR, with none of the 13 data
    // bytes. That is enough to be told as PNG despite the .bmp name.
    WriteFileBytes(dir.File("picture.bmp"), FromHex("89 50 4E 47 0D 0A 1A 0A 00 00 00 0D 49 48 44 52"));
    const std::vector<std::string> before = dir.List();
    const Outcome encode = RunZrv(dir.path(), {"encode", "picture.bmp"});
    EXPECT_EQ(encode.status, 1);
    EXPECT_EQ(encode.err.rfind("zrv: picture.bmp: damaged PNG file (Windows Imaging Component error 0x", 0), 0u)
        << encode.err;
    EXPECT_EQ(dir.List(), before);
}
#endif

// A PNG that can't be written leaves nothing: not the output, not a new file beside
// it, and an existing output as it was; the reasons are the BMP output's.
TEST(cli, PngOutputFailingLeavesNothing) {
    TempDir dir;
    WriteFileBytes(dir.File("red.blue.zrv"), RedBlueZrv());
    Bytes cut = RedBlueZrv();
    cut.pop_back();  // the last run one byte short
    WriteFileBytes(dir.File("cut.zrv"), cut);
    WriteFileBytes(dir.File("old.png"), {'o', 'l', 'd'});
    MakeFolder(dir.File("folder.png"));
    const std::vector<std::string> before = dir.List();
    // The first two cases fail while reading the source, with a new output and with an existing
    // one; the last two fail on the output itself. A missing output folder is reported, not
    // created.
    const struct {
        std::vector<std::string> args;
        const char* err;
    } cases[] = {
        {{"decode", "--to", "png", "cut.zrv"}, "zrv: cut.zrv: truncated\n"},
        {{"decode", "-o", "old.png", "cut.zrv"}, "zrv: cut.zrv: truncated\n"},
        {{"decode", "-o", "folder.png", "red.blue.zrv"},
         "zrv: red.blue.zrv -> folder.png: cannot write: output is a folder\n"},
        {{"decode", "-o", "missing/out.png", "red.blue.zrv"},
         "zrv: red.blue.zrv -> missing/out.png: cannot write: output folder does not exist\n"},
    };
    for (const auto& c : cases) {
        const Outcome decode = RunZrv(dir.path(), c.args);
        EXPECT_EQ(decode.status, 1) << c.args[2];
        EXPECT_EQ(decode.err, c.err);
    }
    EXPECT_EQ(dir.List(), before);
    // The listing shows only that old.png is still there; this shows that it wasn't touched.
    EXPECT_EQ(ReadText(dir.File("old.png")), "old");
}

// Names outside ASCII pass from the command line to the file system and back to
// the output lines unchanged; on Windows '\\' separates folders as '/' does.
TEST(cli, AnyFileNameOnTheCommandLine) {
    TempDir dir;
    // The folder name has a dot as well as an umlaut, so the extension must again be taken from
    // the last component. The cat in the other file name lies outside the basic plane: four bytes
    // in UTF-8 and a surrogate pair in UTF-16.
    MakeFolder(dir.File("Ordner ä.1"));
    WriteFileBytes(dir.File("Ordner ä.1/Grüße 猫.bmp"), SquareBmp());
    WriteFileBytes(dir.File("Дом 🐱.zrv"), RedBlueZrv());

    const Outcome encode = RunZrv(dir.path(), {"encode", "Ordner ä.1/Grüße 猫.bmp"});
    EXPECT_EQ(encode.status, 0) << encode.err;
    EXPECT_EQ(encode.out, "Ordner ä.1/Grüße 猫.bmp -> Ordner ä.1/Grüße 猫.zrv\n");
    EXPECT_EQ(ReadFileBytes(dir.File("Ordner ä.1/Grüße 猫.zrv")), SquareZrv());

    const Outcome decode = RunZrv(dir.path(), {"decode", "Дом 🐱.zrv", "-o", "Ordner ä.1/Ωμέγα.bmp"});
    EXPECT_EQ(decode.status, 0) << decode.err;
    EXPECT_EQ(decode.out, "Дом 🐱.zrv -> Ordner ä.1/Ωμέγα.bmp\n");
    EXPECT_EQ(ReadFileBytes(dir.File("Ordner ä.1/Ωμέγα.bmp")), RedBlueBmp());

    const Outcome missing = RunZrv(dir.path(), {"encode", "Ordner ä.1/fehlt ö.bmp"});
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err, "zrv: Ordner ä.1/fehlt ö.bmp: no such file\n");
#ifdef _WIN32
    // -f is needed because the first run already wrote the .zrv beside this picture.
    const Outcome back = RunZrv(dir.path(), {"encode", "-q", "-f", "Ordner ä.1\\Grüße 猫.bmp"});
    EXPECT_EQ(back.status, 0) << back.err;
    EXPECT_EQ(ListFolder(dir.File("Ordner ä.1")),
              (std::vector<std::string>{"Grüße 猫.bmp", "Grüße 猫.zrv", "Ωμέγα.bmp"}));
    // An absolute path with a drive letter and backslashes only.
    std::string windowsPath = dir.File("Ordner ä.1/Grüße 猫.bmp");
    for (char& c : windowsPath)
        if (c == '/') c = '\\';
    const Outcome absolute = RunZrv(dir.path(), {"encode", "-f", windowsPath});
    EXPECT_EQ(absolute.status, 0) << absolute.err;
    // Dropping four characters removes ".bmp"; the output line has to keep the backslashes as
    // given.
    EXPECT_EQ(absolute.out, windowsPath + " -> " + windowsPath.substr(0, windowsPath.size() - 4) + ".zrv\n");
#endif
    // Nothing but the two fixtures at the top: the outputs went into the subfolder, and no name
    // was split or garbled into an extra entry.
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"Ordner ä.1", "Дом 🐱.zrv"}));
}

TEST(cli, InfoDescribesZrvFiles) {
    TempDir dir;
    WriteFileBytes(dir.File("square.zrv"), SquareZrv());
    // 5 x 3 with no runs: nothing covered; and bit 0 of the flags clear.
    WriteFileBytes(dir.File("empty.zrv"), FromHex("4D 50 00 00 00 00 05 00 03 00 01 00 06 00"));
    // 1 x 1 whose runs cover 3 pixels.
    WriteFileBytes(dir.File("over.zrv"), FromHex("4D 50 02 00 00 00 01 00 01 00 00 00 07 00 02 00 F8 01 1F 00"));

    // A file whose runs cover too few or too many pixels is described, not refused: exit 0 and
    // nothing on stderr.
    const Outcome outcome = RunZrv(dir.path(), {"info", "square.zrv", "empty.zrv", "over.zrv"});
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // The sizes follow 14 bytes plus 3 per run: 23, 14 and 20. The BMP size is 54 bytes plus rows
    // padded to a multiple of four: 5 x 3 has 15 bytes a row, padded to 16, so 54 + 48 = 102, and
    // 14 of 102 is 13.7%. The square gives 54 + 2 * 8 = 70.
    EXPECT_EQ(outcome.out,
              "square.zrv\n"
              "  width: 2\n"
              "  height: 2\n"
              "  flags: 0x0007 (first row is the bottom row)\n"
              "  runs: 3\n"
              "  pixels covered: 4 of 4 (2 x 2)\n"
              "  file size: 23 bytes\n"
              "  as 24-bit BMP: 70 bytes (this file is 32.9% of it)\n"
              "empty.zrv\n"
              "  width: 5\n"
              "  height: 3\n"
              "  flags: 0x0006 (first row is the top row)\n"
              "  runs: 0\n"
              "  pixels covered: 0 of 15 (5 x 3), 15 not covered (decoded as black)\n"
              "  file size: 14 bytes\n"
              "  as 24-bit BMP: 102 bytes (this file is 13.7% of it)\n"
              "over.zrv\n"
              "  width: 1\n"
              "  height: 1\n"
              "  flags: 0x0007 (first row is the bottom row)\n"
              "  runs: 2\n"
              "  pixels covered: 3 of 1 (1 x 1), 2 beyond the picture (ignored)\n"
              "  file size: 20 bytes\n"
              "  as 24-bit BMP: 58 bytes (this file is 34.5% of it)\n");

    // The missing file comes first, so the description of the second shows that info goes on after
    // a failure while still ending with 1.
    const Outcome mixed = RunZrv(dir.path(), {"info", "missing.zrv", "square.zrv"});
    EXPECT_EQ(mixed.status, 1);
    EXPECT_EQ(mixed.err, "zrv: missing.zrv: no such file\n");
    EXPECT_EQ(mixed.out.rfind("square.zrv\n", 0), 0u) << mixed.out;
}

}  // namespace
