// zrv against the real file system, as a careful user and an attacker use it: outputs
// that are devices, pipes, links and hard links; owners and modes; the same file as
// source and output; signals and limits during a write; standard input, standard
// output and named pipes; full and read-only file systems; names a terminal would act
// on. Every case runs the converter as a process and looks at what it left.
//
// Cases that need a second user (nobody) or a file system of their own (tmpfs) need
// root, as in CI, and are skipped otherwise.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "codec/byte_order.h"
#include "commands_samples.h"
#include "test_files.h"

using namespace vorlix;

namespace {

#if defined(VORLIX_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

std::string ReadText(const std::string& path) {
    const Bytes bytes = ReadFileBytes(path);
    return std::string(bytes.begin(), bytes.end());
}

// ---- Running zrv ------------------------------------------------------------------

struct Invocation {
    std::vector<std::string> args;
    std::string cwd = ".";
    int in = -1;                  // standard input; /dev/null when -1
    int out = -1;                 // standard output; captured when -1
    bool asNobody = false;        // run as user nobody, group nogroup
    bool namedTemporary = false;  // O_TMPFILE made to fail (LD_PRELOAD)
    rlim_t fileSizeLimit = RLIM_INFINITY;
    rlim_t dataLimit = RLIM_INFINITY;  // RLIMIT_DATA: the heap and private mappings
    std::vector<std::pair<std::string, std::string>> env = {{"ZRV_PIPE_WAIT", "0.3"}};
};

struct Outcome {
    int status = -1;  // exit status, -1 when killed
    int signal = 0;   // the signal that ended it
    std::string out, err;
    long peakKiB = 0;
};

class Process {
public:
    explicit Process(const Invocation& run) {
        outPath_ = capture_.File("out");
        errPath_ = capture_.File("err");
        std::vector<std::string> args = run.args;
        args.insert(args.begin(), ZRV_BINARY);
        pid_ = ::fork();
        if (pid_ != 0) return;
        // The child: only async-signal-safe steps would be strictly right here, but
        // the test program is single-threaded at this point.
        const int in = run.in >= 0 ? run.in : ::open("/dev/null", O_RDONLY);
        const int out = run.out >= 0 ? run.out : ::open(outPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (in < 0 || out < 0 || err < 0 || ::chdir(run.cwd.c_str()) != 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        for (int s : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGALRM, SIGXCPU}) ::signal(s, SIG_DFL);
        for (const auto& [name, value] : run.env) ::setenv(name.c_str(), value.c_str(), 1);
        if (run.namedTemporary) {
            ::setenv("LD_PRELOAD", NO_TMPFILE_PRELOAD, 1);
            ::setenv("ASAN_OPTIONS", "verify_asan_link_order=0:allocator_may_return_null=1", 1);
        }
        rlimit limit{run.fileSizeLimit, run.fileSizeLimit};
        if (run.fileSizeLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(126);
        const rlimit data{run.dataLimit, run.dataLimit};
        if (run.dataLimit != RLIM_INFINITY && ::setrlimit(RLIMIT_DATA, &data) != 0) ::_exit(126);
        const rlimit noCore{0, 0};  // signals that dump core leave no core file among the outputs
        ::setrlimit(RLIMIT_CORE, &noCore);
        if (run.asNobody && (::setgroups(0, nullptr) != 0 || ::setgid(kNoGroup) != 0 || ::setuid(kNobody) != 0))
            ::_exit(126);
        std::vector<char*> argv;
        for (std::string& arg : args) argv.push_back(arg.data());
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }

    pid_t pid() const { return pid_; }

    Outcome Wait() {
        Outcome outcome;
        int status = 0;
        rusage usage{};
        if (::wait4(pid_, &status, 0, &usage) == pid_) {
            if (WIFEXITED(status)) outcome.status = WEXITSTATUS(status);
            if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
            outcome.peakKiB = usage.ru_maxrss;
        }
        outcome.out = ReadText(outPath_);
        outcome.err = ReadText(errPath_);
        return outcome;
    }

private:
    TempDir capture_;
    std::string outPath_, errPath_;
    pid_t pid_ = -1;
};

Outcome RunZrv(const Invocation& run) { return Process(run).Wait(); }

// ---- Pictures -----------------------------------------------------------------------

// A one-colour ZRV of width x height: tiny, but its BMP is large.
Bytes FlatZrv(uint16_t width, uint16_t height) {
    Bytes z(14, 0);
    z[0] = 'M';
    z[1] = 'P';
    PutU16(&z[6], width);
    PutU16(&z[8], height);
    PutU16(&z[12], 7);
    uint32_t runs = 0;
    for (uint32_t row = 0; row < height; ++row) {
        for (uint32_t left = width; left != 0;) {
            const uint8_t count = static_cast<uint8_t>(left < 255 ? left : 255);
            z.push_back(count);
            z.push_back(0x1F);
            z.push_back(0x00);
            left -= count;
            ++runs;
        }
    }
    PutU32(&z[2], runs);
    return z;
}

struct FileInfo {
    bool exists = false;
    struct stat st {};
};

FileInfo Lstat(const std::string& path) {
    FileInfo info;
    info.exists = ::lstat(path.c_str(), &info.st) == 0;
    return info;
}

// Names in `folder` that look like our temporary files.
std::vector<std::string> Leftovers(const std::string& folder) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(".vorlix-", 0) == 0) found.push_back(name);
    }
    return found;
}

// A folder others may enter, for cases run as nobody.
void OpenToAll(const TempDir& dir) { ::chmod(dir.path().c_str(), 0755); }

// Writes `bytes` and then `zeros` zero bytes into the write end `fd` from a thread,
// then closes it. The zeros are made a piece at a time: a large stream held in this
// process would count in the peak memory of every child forked meanwhile.
std::thread Feed(int fd, Bytes bytes, size_t zeros = 0) {
    return std::thread([fd, bytes = std::move(bytes), zeros] {
        // A reader that stops early (zrv refusing the input) ends the feeding with
        // EPIPE; SIGPIPE, blocked in this thread, does not end the test program.
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
        auto put = [fd](const uint8_t* data, size_t size) {
            while (size != 0) {
                const ssize_t n = ::write(fd, data, size);
                if (n <= 0) return false;
                data += n;
                size -= static_cast<size_t>(n);
            }
            return true;
        };
        static const uint8_t kZeros[65536] = {};
        bool open = put(bytes.data(), bytes.size());
        for (size_t left = zeros; open && left != 0;) {
            const size_t n = left < sizeof kZeros ? left : sizeof kZeros;
            open = put(kZeros, n);
            left -= n;
        }
        ::close(fd);
    });
}

// Reads the read end `fd` to its end from a thread, into `*into`.
std::thread Drain(int fd, Bytes* into) {
    return std::thread([fd, into] {
        uint8_t piece[65536];
        ssize_t n;
        while ((n = ::read(fd, piece, sizeof piece)) > 0) into->insert(into->end(), piece, piece + n);
        ::close(fd);
    });
}

class Files : public testing::Test {
protected:
    void SetUp() override {
        WriteFileBytes(dir.File("a.bmp"), SquareBmp());
        WriteFileBytes(dir.File("b.zrv"), RedBlueZrv());
    }
    TempDir dir;
};

// ---- Outputs: what the output path names ----------------------------------------

struct OutputCase {
    const char* name;
    // Prepares the folder; returns the output path to give with -o (relative).
    std::function<std::string(const TempDir&)> prepare;
    int status;
    const char* error;  // the stderr line after "zrv: a.bmp -> OUT: ", or "" on success
    // Checks what the run left (the converted bytes are SquareZrv()).
    std::function<void(const TempDir&)> check;
};

const OutputCase kOutputCases[] = {
    {"NewName", [](const TempDir&) { return std::string("new.zrv"); }, 0, "",
     [](const TempDir& d) { EXPECT_EQ(ReadFileBytes(d.File("new.zrv")), SquareZrv()); }},
    {"DevNull", [](const TempDir&) { return std::string("/dev/null"); }, 0, "",
     [](const TempDir&) {
         const FileInfo info = Lstat("/dev/null");
         EXPECT_TRUE(S_ISCHR(info.st.st_mode)) << "the device node was replaced";
     }},
    {"SymlinkToAnotherFolder",
     [](const TempDir& d) {
         MakeFolder(d.File("other"));
         WriteFileBytes(d.File("other/target.zrv"), {'o', 'l', 'd'});
         ::symlink("other/target.zrv", d.File("link.zrv").c_str());
         return std::string("link.zrv");
     },
     0, "",
     [](const TempDir& d) {
         EXPECT_TRUE(S_ISLNK(Lstat(d.File("link.zrv")).st.st_mode)) << "the link was replaced";
         EXPECT_EQ(ReadFileBytes(d.File("other/target.zrv")), SquareZrv());
         EXPECT_TRUE(Leftovers(d.File("other")).empty());
     }},
    {"SymlinkChainAbsolute",
     [](const TempDir& d) {
         WriteFileBytes(d.File("target.zrv"), {'o', 'l', 'd'});
         ::symlink(d.File("target.zrv").c_str(), d.File("one.zrv").c_str());
         ::symlink("one.zrv", d.File("two.zrv").c_str());
         return std::string("two.zrv");
     },
     0, "",
     [](const TempDir& d) {
         EXPECT_TRUE(S_ISLNK(Lstat(d.File("one.zrv")).st.st_mode));
         EXPECT_TRUE(S_ISLNK(Lstat(d.File("two.zrv")).st.st_mode));
         EXPECT_EQ(ReadFileBytes(d.File("target.zrv")), SquareZrv());
     }},
    {"DanglingSymlink",
     [](const TempDir& d) {
         MakeFolder(d.File("other"));
         ::symlink("other/made.zrv", d.File("link.zrv").c_str());
         return std::string("link.zrv");
     },
     0, "",
     [](const TempDir& d) {
         EXPECT_TRUE(S_ISLNK(Lstat(d.File("link.zrv")).st.st_mode));
         EXPECT_EQ(ReadFileBytes(d.File("other/made.zrv")), SquareZrv());
     }},
    {"HardLinkGetsANewFile",
     [](const TempDir& d) {
         WriteFileBytes(d.File("first.zrv"), {'o', 'l', 'd'});
         ::link(d.File("first.zrv").c_str(), d.File("second.zrv").c_str());
         return std::string("first.zrv");
     },
     0, "",
     [](const TempDir& d) {
         EXPECT_EQ(ReadFileBytes(d.File("first.zrv")), SquareZrv());
         EXPECT_EQ(ReadText(d.File("second.zrv")), "old");  // the other name keeps the old file
     }},
    {"Folder",
     [](const TempDir& d) {
         MakeFolder(d.File("out.zrv"));
         return std::string("out.zrv");
     },
     1, "cannot write: output is a folder", [](const TempDir&) {}},
    {"SourceItself", [](const TempDir&) { return std::string("a.bmp"); }, 1, "output would replace the source",
     [](const TempDir& d) { EXPECT_EQ(ReadFileBytes(d.File("a.bmp")), SquareBmp()); }},
    {"HardLinkToTheSource",
     [](const TempDir& d) {
         ::link(d.File("a.bmp").c_str(), d.File("alias.zrv").c_str());
         return std::string("alias.zrv");
     },
     1, "output would replace the source",
     [](const TempDir& d) { EXPECT_EQ(ReadFileBytes(d.File("alias.zrv")), SquareBmp()); }},
    {"SymlinkToTheSource",
     [](const TempDir& d) {
         ::symlink("a.bmp", d.File("link.zrv").c_str());
         return std::string("link.zrv");
     },
     1, "output would replace the source",
     [](const TempDir& d) { EXPECT_EQ(ReadFileBytes(d.File("a.bmp")), SquareBmp()); }},
    {"FifoWithoutReader",
     [](const TempDir& d) {
         MakeFifo(d.File("pipe.zrv"));
         return std::string("pipe.zrv");
     },
     1, "cannot write: no reader opened the pipe", [](const TempDir&) {}},
    {"NameTooLong", [](const TempDir&) { return std::string(300, 'n') + ".zrv"; }, 1,
     "cannot write: output name too long", [](const TempDir&) {}},
    {"MissingFolder", [](const TempDir&) { return std::string("missing/out.zrv"); }, 1,
     "cannot write: output folder does not exist", [](const TempDir&) {}},
    {"SelfLoopingLink",
     [](const TempDir& d) {
         ::symlink("loop.zrv", d.File("loop.zrv").c_str());
         return std::string("loop.zrv");
     },
     1, "cannot write: the output is a link that loops back on itself",
     [](const TempDir& d) { EXPECT_TRUE(S_ISLNK(Lstat(d.File("loop.zrv")).st.st_mode)); }},
    {"LinksInACircle",
     [](const TempDir& d) {
         ::symlink("two.zrv", d.File("one.zrv").c_str());
         ::symlink("one.zrv", d.File("two.zrv").c_str());
         return std::string("one.zrv");
     },
     1, "cannot write: the output is a link that loops back on itself", [](const TempDir&) {}},
    {"LinkThroughALoopingFolder",
     [](const TempDir& d) {
         ::symlink("loop", d.File("loop").c_str());
         return std::string("loop/out.zrv");
     },
     1, "cannot write: the output is a link that loops back on itself", [](const TempDir&) {}},
};

class OutputKinds : public testing::TestWithParam<OutputCase> {};

TEST_P(OutputKinds, WrittenAsTheNameAsks) {
    const OutputCase& c = GetParam();
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        TempDir dir;
        WriteFileBytes(dir.File("a.bmp"), SquareBmp());
        const std::string output = c.prepare(dir);
        Invocation run{{"encode", "-o", output, "a.bmp"}, dir.path()};
        run.namedTemporary = named;
        const Outcome outcome = RunZrv(run);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        if (*c.error) {
            EXPECT_EQ(outcome.err, "zrv: a.bmp -> " + output + ": " + c.error + "\n");
            EXPECT_EQ(outcome.out, "");
        } else {
            EXPECT_EQ(outcome.err, "");
            EXPECT_EQ(outcome.out, "a.bmp -> " + output + "\n");
        }
        c.check(dir);
        EXPECT_TRUE(Leftovers(dir.path()).empty());
    }
}

INSTANTIATE_TEST_SUITE_P(files, OutputKinds, testing::ValuesIn(kOutputCases),
                         [](const testing::TestParamInfo<OutputCase>& info) { return info.param.name; });

TEST_F(Files, FifoOutputGetsTheStream) {
    MakeFifo(dir.File("pipe.zrv"));
    Bytes got;
    std::thread reader([&] {
        const int fd = ::open(dir.File("pipe.zrv").c_str(), O_RDONLY);
        if (fd >= 0) Drain(fd, &got).join();
    });
    const Outcome outcome = RunZrv({{"encode", "-o", "pipe.zrv", "a.bmp"}, dir.path()});
    reader.join();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(got, SquareZrv());
    EXPECT_TRUE(S_ISFIFO(Lstat(dir.File("pipe.zrv")).st.st_mode));
}

TEST_F(Files, OwnerGroupAndModeOfAReplacedFileKept) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to hand a file to another user";
    // Root replaces nobody's set-user-ID file: owner, group and every mode bit stay.
    WriteFileBytes(dir.File("owned.zrv"), {'o', 'l', 'd'});
    ASSERT_EQ(::chown(dir.File("owned.zrv").c_str(), kNobody, kNoGroup), 0);
    ASSERT_EQ(::chmod(dir.File("owned.zrv").c_str(), 04750), 0);
    Outcome outcome = RunZrv({{"encode", "-o", "owned.zrv", "a.bmp"}, dir.path()});
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    FileInfo info = Lstat(dir.File("owned.zrv"));
    EXPECT_EQ(info.st.st_uid, kNobody);
    EXPECT_EQ(info.st.st_gid, kNoGroup);
    EXPECT_EQ(info.st.st_mode & 07777, 04750u);
    EXPECT_EQ(ReadFileBytes(dir.File("owned.zrv")), SquareZrv());

    // Nobody replaces root's writable set-group-ID file in a folder nobody may write:
    // the owner can't be kept, so the set-ID bit goes with it; the other bits stay.
    OpenToAll(dir);
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNoGroup), 0);
    WriteFileBytes(dir.File("roots.zrv"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.File("roots.zrv").c_str(), 02666), 0);
    Invocation run{{"encode", "-o", "roots.zrv", "a.bmp"}, dir.path()};
    run.asNobody = true;
    outcome = RunZrv(run);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    info = Lstat(dir.File("roots.zrv"));
    EXPECT_EQ(info.st.st_uid, kNobody);
    EXPECT_EQ(info.st.st_mode & 07777, 0666u);
}

// While the new content is written, neither the output nor a temporary file may be
// readable by others when the output is 0600: watched by listing the folder as fast
// as possible during a large write, with either kind of temporary file.
TEST_F(Files, PrivateOutputNeverReadableByOthersDuringTheWrite) {
    WriteFileBytes(dir.File("big.zrv"), FlatZrv(4000, 3000));  // a 36 MB BMP
    WriteFileBytes(dir.File("secret.bmp"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.File("secret.bmp").c_str(), 0600), 0);
    for (bool named : {false, true}) {
        SCOPED_TRACE(named ? "named temporary file" : "unnamed temporary file");
        Invocation run{{"decode", "-o", "secret.bmp", "big.zrv"}, dir.path()};
        run.namedTemporary = named;
        Process process(run);
        int seen = 0, exposed = 0;
        for (int status = 0; ::waitpid(process.pid(), &status, WNOHANG) == 0;) {
            for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
                struct stat info;
                if (::lstat(entry.path().c_str(), &info) != 0) continue;
                const std::string name = entry.path().filename().string();
                if (name.rfind(".vorlix-", 0) == 0) ++seen;
                if ((name == "secret.bmp" || name.rfind(".vorlix-", 0) == 0) && (info.st_mode & 077) != 0) ++exposed;
            }
        }
        EXPECT_EQ(exposed, 0);
        // The unnamed file gets a temporary name only for the moment before its rename.
        if (named) {
            EXPECT_GT(seen, 0) << "the named temporary file was never seen: nothing was checked";
        }
        EXPECT_EQ(Lstat(dir.File("secret.bmp")).st.st_mode & 07777, 0600u);
        EXPECT_GT(Lstat(dir.File("secret.bmp")).st.st_size, 30'000'000);
    }
}

// Standard output opened on the source itself (1<>FILE) is the source, as -o with its
// name would be; an empty output name is a usage error, not "beside the source".
TEST_F(Files, StandardOutputOnTheSourceAndAnEmptyOutputName) {
    for (const char* command : {"encode", "decode"}) {
        SCOPED_TRACE(command);
        const std::string source = std::string(command) == "encode" ? "a.bmp" : "b.zrv";
        const Bytes before = ReadFileBytes(dir.File(source));
        const int both = ::open(dir.File(source).c_str(), O_RDWR);
        ASSERT_GE(both, 0);
        Invocation run{{command, "-o", "-", source}, dir.path()};
        run.out = both;
        Outcome outcome = RunZrv(run);
        ::close(both);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, "zrv: " + source + " -> -: output would replace the source\n");
        EXPECT_EQ(ReadFileBytes(dir.File(source)), before);

        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {command, "-o", "", source}, {command, "--output", "", source}}) {
            outcome = RunZrv({args, dir.path()});
            EXPECT_EQ(outcome.status, 2);
            EXPECT_EQ(outcome.err.rfind("zrv: -o needs an output name", 0), 0u) << outcome.err;
        }
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "b.zrv"}));
    }
}

// ---- Signals and limits ----------------------------------------------------------

// True once `pid` holds a file open for writing in `folder` other than the inputs:
// the output is being written.
bool Writing(pid_t pid, const std::string& folder) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(fds, ignored)) {
        char target[4096];
        const ssize_t n = ::readlink(entry.path().c_str(), target, sizeof target - 1);
        if (n <= 0) continue;
        const std::string path(target, static_cast<size_t>(n));
        if (path.rfind(folder + "/", 0) == 0 && path.find("big.zrv") == std::string::npos) return true;
    }
    return false;
}

TEST_F(Files, SignalDuringALargeWriteLeavesNoTemporaryFile) {
    WriteFileBytes(dir.File("big.zrv"), FlatZrv(4000, 4000));  // a 48 MB BMP
    WriteFileBytes(dir.File("big.bmp"), {'o', 'l', 'd'});
    struct SignalCase {
        int signal;
        bool named;
    };
    // SIGKILL can't be handled: only an unnamed file is sure to vanish with it.
    const SignalCase cases[] = {{SIGINT, false}, {SIGTERM, false}, {SIGHUP, false}, {SIGKILL, false},
                                {SIGINT, true},  {SIGTERM, true},  {SIGHUP, true},  {SIGQUIT, true},
                                {SIGXCPU, true}, {SIGUSR1, true},  {SIGALRM, true}};
    for (const SignalCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << strsignal(c.signal) << (c.named ? ", named" : ", unnamed"));
        bool caught = false;
        for (int attempt = 0; attempt < 10 && !caught; ++attempt) {
            Invocation run{{"decode", "-q", "-f", "big.zrv"}, dir.path()};
            run.namedTemporary = c.named;
            Process process(run);
            while (!Writing(process.pid(), dir.path())) {
                int status;
                if (::waitpid(process.pid(), &status, WNOHANG) != 0) break;  // missed: done already
            }
            ::kill(process.pid(), c.signal);
            const Outcome outcome = process.Wait();
            caught = outcome.signal == c.signal;
            // Whether caught during the write or finished before: never a leftover.
            EXPECT_TRUE(Leftovers(dir.path()).empty());
            if (caught) {
                EXPECT_EQ(ReadText(dir.File("big.bmp")), "old");
            }
            WriteFileBytes(dir.File("big.bmp"), {'o', 'l', 'd'});
        }
        EXPECT_TRUE(caught) << "the write was never caught in progress";
        EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "b.zrv", "big.bmp", "big.zrv"}));
    }
}

TEST_F(Files, FileSizeLimitFailsOneFileAndTheBatchGoesOn) {
    WriteFileBytes(dir.File("big.bmp"), NoiseBmp(300, 200));  // a 180 KB ZRV
    WriteFileBytes(dir.File("big.zrv"), {'o', 'l', 'd'});
    Invocation run{{"encode", "-f", "big.bmp", "a.bmp"}, dir.path()};
    run.fileSizeLimit = 100'000;
    const Outcome outcome = RunZrv(run);
    EXPECT_EQ(outcome.signal, 0) << "killed by " << strsignal(outcome.signal);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "zrv: big.bmp -> big.zrv: cannot write: file too large (file size limit)\n");
    EXPECT_EQ(outcome.out, "a.bmp -> a.zrv\n");
    EXPECT_EQ(ReadText(dir.File("big.zrv")), "old");
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), SquareZrv());
    EXPECT_TRUE(Leftovers(dir.path()).empty());

    // The other writers, each past the limit while it writes (more than the 64 KiB
    // that the output's buffer gathers), give the file's reason as well.
    ASSERT_EQ(RunZrv({{"encode", "-o", "noise.zrv", "big.bmp"}, dir.path()}).status, 0);
    const struct {
        std::vector<std::string> args;
        const char* output;
    } writers[] = {
        {{"decode", "-o", "noise-out.bmp", "noise.zrv"}, "noise-out.bmp"},       // 180 KB of BMP rows
        {{"decode", "--to", "rgb565", "-o", "noise.bin", "noise.zrv"}, "noise.bin"},  // 120 KB of words at once
    };
    for (const auto& w : writers) {
        Invocation limited{w.args, dir.path()};
        limited.fileSizeLimit = 100'000;
        const Outcome failed = RunZrv(limited);
        EXPECT_EQ(failed.status, 1) << w.output;
        EXPECT_EQ(failed.err, std::string("zrv: noise.zrv -> ") + w.output +
                                  ": cannot write: file too large (file size limit)\n");
        EXPECT_FALSE(FileExists(dir.File(w.output))) << w.output;
    }
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

TEST_F(Files, ClosedStandardOutputMidBatch) {
    WriteFileBytes(dir.File("c.bmp"), RedBlueBmp());
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);  // as `| head -0`: the reader is gone
    Invocation run{{"encode", "a.bmp", "c.bmp"}, dir.path()};
    run.out = fds[1];
    const Outcome outcome = RunZrv(run);
    ::close(fds[1]);
    EXPECT_EQ(outcome.signal, 0) << "killed by " << strsignal(outcome.signal);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "zrv: cannot write to standard output\n");
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")), SquareZrv());
    EXPECT_EQ(ReadFileBytes(dir.File("c.zrv")), RedBlueZrv());

    // The picture itself to a closed pipe: that file's failure line.
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    run = {{"encode", "-o", "-", "a.bmp"}, dir.path()};
    run.out = fds[1];
    const Outcome stream = RunZrv(run);
    ::close(fds[1]);
    EXPECT_EQ(stream.status, 1);
    EXPECT_EQ(stream.err, "zrv: a.bmp -> -: cannot write: broken pipe (the reader has gone)\n");

    // From a pipe into a pipe: the ZRV file goes through a scratch file, whose copy
    // (180 KB, more than the output's buffer) meets the closed pipe.
    int in[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    std::thread feeder = Feed(in[1], NoiseBmp(300, 200));
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    ::close(fds[0]);
    run = {{"encode", "-o", "-", "-"}, dir.path()};
    run.in = in[0];
    run.out = fds[1];
    const Outcome copied = RunZrv(run);
    ::close(fds[1]);
    ::close(in[0]);
    feeder.join();
    EXPECT_EQ(copied.status, 1);
    EXPECT_EQ(copied.err, "zrv: - -> -: cannot write: broken pipe (the reader has gone)\n");
}

TEST_F(Files, HelpAndVersionToAFullDevice) {
    for (const char* flag : {"--help", "--version"}) {
        const int full = ::open("/dev/full", O_WRONLY);
        if (full < 0) GTEST_SKIP() << "no /dev/full";
        Invocation run{{flag}, dir.path()};
        run.out = full;
        const Outcome outcome = RunZrv(run);
        ::close(full);
        EXPECT_EQ(outcome.status, 1) << flag;
        EXPECT_EQ(outcome.err, "zrv: cannot write to standard output\n") << flag;
    }
}

// ---- Standard input, standard output, named pipes --------------------------------

TEST_F(Files, StandardInputAndOutput) {
    // encode - -o FILE, from a pipe.
    int fds[2];
    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
    std::thread feeder = Feed(fds[1], SquareBmp());
    Invocation run{{"encode", "-o", "from-pipe.zrv", "-"}, dir.path()};
    run.in = fds[0];
    Outcome outcome = RunZrv(run);
    ::close(fds[0]);
    feeder.join();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out, "- -> from-pipe.zrv\n");
    EXPECT_EQ(ReadFileBytes(dir.File("from-pipe.zrv")), SquareZrv());

    // decode - -o -: a pipe in, a pipe out, no text line in the stream.
    int in[2], out[2];
    ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    feeder = Feed(in[1], RedBlueZrv());
    Bytes got;
    std::thread drainer = Drain(out[0], &got);
    run = {{"decode", "-o", "-", "-"}, dir.path()};
    run.in = in[0];
    run.out = out[1];
    outcome = RunZrv(run);
    ::close(in[0]);
    ::close(out[1]);
    feeder.join();
    drainer.join();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(got, RedBlueBmp());

    // info - from a file given as standard input.
    const int file = ::open(dir.File("b.zrv").c_str(), O_RDONLY);
    run = {{"info", "-"}, dir.path()};
    run.in = file;
    outcome = RunZrv(run);
    ::close(file);
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(outcome.out.rfind("-\n  width: 2\n  height: 1\n", 0), 0u) << outcome.out;

    // Without -o, standard input has no name to derive an output from.
    outcome = RunZrv({{"encode", "-"}, dir.path()});
    EXPECT_EQ(outcome.status, 2);
    EXPECT_NE(outcome.err.find("-o"), std::string::npos);
}

// A ZRV of width x height with `flags`, whose runs cover `pixels` pixels (fewer than
// the picture: the rest is black; more: the surplus is ignored), in runs of noisy
// counts (0 included) and colours from the generator state `start`.
Bytes NoisyZrv(uint16_t width, uint16_t height, uint16_t flags, uint64_t pixels, uint32_t start) {
    Bytes z(14, 0);
    z[0] = 'M';
    z[1] = 'P';
    PutU16(&z[6], width);
    PutU16(&z[8], height);
    PutU16(&z[12], flags);
    uint32_t state = start, runs = 0;
    for (uint64_t placed = 0; placed < pixels; ++runs) {
        state = state * 1103515245u + 12345u;
        const uint8_t count = static_cast<uint8_t>(std::min<uint64_t>(pixels - placed, (state >> 16) % 256));
        z.insert(z.end(), {count, static_cast<uint8_t>(state >> 8), static_cast<uint8_t>(state >> 24)});
        placed += count;
    }
    PutU32(&z[2], runs);
    return z;
}

// A ZRV gives the same picture however it comes and goes: as a PNG (from a file or a
// pipe) it holds the pixels of its BMP file, black where no run reaches, and from a
// pipe into a pipe or a named pipe its BMP is the file's. Checked by encoding the PNG
// again: its ZRV decodes to the same BMP.
TEST_F(Files, ZrvToPngAndToPipesAsToAFile) {
    const struct {
        const char* name;
        Bytes zrv;
    } cases[] = {
        {"short bottom-up", NoisyZrv(37, 29, 7, 37 * 12 + 5, 1)},
        {"short top-down", NoisyZrv(37, 29, 6, 37 * 12 + 5, 2)},
        {"full top-down", NoisyZrv(40, 30, 0, 40 * 30, 3)},
        {"full bottom-up, runs past the end", NoisyZrv(40, 30, 1, 40 * 30 + 700, 4)},
        {"bottom-up in several bands", NoisyZrv(700, 1900, 7, 700 * 1700, 5)},
        {"top-down in several bands", NoisyZrv(700, 1900, 6, 700 * 1900, 6)},
        {"one pixel", NoisyZrv(1, 1, 7, 1, 7)},
        {"no runs", NoisyZrv(9, 5, 7, 0, 8)},
    };
    auto decodeFrom = [&](const Bytes& zrv, bool fromPipe, const std::string& output, int out = -1) {
        Invocation run{{"decode", "-q", "-o", output, fromPipe ? "-" : "in.zrv"}, dir.path()};
        int fds[2] = {-1, -1};
        std::thread feeder;
        if (fromPipe) {
            EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            feeder = Feed(fds[1], zrv);
            run.in = fds[0];
        }
        run.out = out;
        const Outcome outcome = RunZrv(run);
        if (fromPipe) {
            ::close(fds[0]);
            feeder.join();
        }
        return outcome;
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("in.zrv"), c.zrv);
        ASSERT_EQ(decodeFrom(c.zrv, false, "ref.bmp").status, 0);
        const Bytes bmp = ReadFileBytes(dir.File("ref.bmp"));
        for (bool fromPipe : {false, true}) {
            SCOPED_TRACE(fromPipe ? "from a pipe" : "from a file");
            ::unlink(dir.File("out.png").c_str());
            const Outcome png = decodeFrom(c.zrv, fromPipe, "out.png");
            EXPECT_EQ(png.status, 0) << png.err;
            EXPECT_EQ(RunZrv({{"encode", "-q", "-o", "back.zrv", "out.png"}, dir.path()}).status, 0);
            EXPECT_EQ(RunZrv({{"decode", "-q", "-o", "back.bmp", "back.zrv"}, dir.path()}).status, 0);
            EXPECT_TRUE(ReadFileBytes(dir.File("back.bmp")) == bmp) << "the PNG's pixels are not the BMP's";
        }
        // Into a pipe and a named pipe, from a pipe.
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        Bytes piped;
        std::thread drainer = Drain(out[0], &piped);
        const Outcome toPipe = decodeFrom(c.zrv, true, "-", out[1]);
        ::close(out[1]);
        drainer.join();
        EXPECT_EQ(toPipe.status, 0) << toPipe.err;
        EXPECT_TRUE(piped == bmp) << piped.size() << " bytes against " << bmp.size();

        ::unlink(dir.File("pipe.bmp").c_str());
        MakeFifo(dir.File("pipe.bmp"));
        Bytes fromFifo;
        std::thread reader([&] {
            const int fd = ::open(dir.File("pipe.bmp").c_str(), O_RDONLY);
            if (fd >= 0) Drain(fd, &fromFifo).join();
        });
        const Outcome toFifo = decodeFrom(c.zrv, true, "pipe.bmp");
        reader.join();
        EXPECT_EQ(toFifo.status, 0) << toFifo.err;
        EXPECT_TRUE(fromFifo == bmp) << fromFifo.size() << " bytes against " << bmp.size();
    }
    EXPECT_TRUE(Leftovers(dir.path()).empty());
}

// A BMP through a pipe gives what the same bytes give from a file: the same ZRV
// file, into a file or standard output, or the same refusal with nothing written.
// Bottom-up rows and RLE data are streamed from the pipe; top-down rows and top-down
// RLE data are read whole; rules that depend on the file's size (rows that must be
// there, a pixel-array offset that must lie inside the file) are settled at the end.
TEST_F(Files, BmpFromPipeAsFromFile) {
    auto rle = [](uint16_t bits, int32_t height, const char* data) {
        Bytes palette;
        for (uint32_t k = 0; k < (1u << bits); ++k) palette.insert(palette.end(), {uint8_t(k * 37), uint8_t(k * 91), uint8_t(255 - k), 0});
        Bytes bmp = MakeBmp(bits, 7, 4, palette, FromHex(data));
        bmp[30] = bits == 8 ? 1 : 2;
        PutU32(&bmp[22], static_cast<uint32_t>(height));
        return bmp;
    };
    auto withU32 = [](Bytes bytes, size_t at, uint32_t value) {
        PutU32(&bytes[at], value);
        return bytes;
    };
    // 24-bit rows behind 2000 bytes of something else: the offset lies past the first bytes.
    Bytes gap = MakeBmp(24, 4, 3, {}, Bytes(2000 + 48, 0x5A));
    PutU32(&gap[10], 54 + 2000);
    // The same with rows of 1200 bytes, cut inside the gap: too short for them behind the headers.
    Bytes wide = MakeBmp(24, 400, 3, {}, Bytes(5000 + 3600, 0x5A));
    PutU32(&wide[10], 54 + 5000);
    wide.resize(3000);
    const Bytes square = SquareBmp();
    const struct {
        const char* name;
        Bytes bmp;
    } cases[] = {
        {"24-bit", square},
        {"24-bit top-down", withU32(square, 22, static_cast<uint32_t>(-static_cast<int32_t>(GetU32(&square[22]))))},
        {"24-bit, rows cut short", Bytes(square.begin(), square.end() - 1)},
        {"rows behind a gap", gap},
        {"offset past the end: rows behind the headers", withU32(gap, 10, 100000)},
        {"offset past the end of a cut file: rows behind the headers", Bytes(gap.begin(), gap.begin() + 1500)},
        {"offset past the end of a cut file, rows missing", wide},
        {"RLE8", rle(8, 4, "03 01 02 02 00 00 00 03 05 06 07 00 00 02 01 01 04 09 00 00 00 01")},
        {"RLE4", rle(4, 4, "07 12 00 00 00 05 12 34 50 00 00 00 00 02 02 01 03 AB 00 01")},
        {"RLE8 top-down", rle(8, -4, "07 01 00 00 07 02 00 01")},
        {"RLE8 damaged", rle(8, 4, "09 01 00 01")},
        {"RLE8 stops short", rle(8, 4, "07 01 00 00")},
        {"not a BMP", TextBytes()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFileBytes(dir.File("f.bmp"), c.bmp);
        const Outcome fromFile = RunZrv({{"encode", "-q", "-o", "ref.zrv", "f.bmp"}, dir.path()});
        const bool made = fromFile.status == 0;
        const Bytes expected = made ? ReadFileBytes(dir.File("ref.zrv")) : Bytes();
        // The refusal names the source: "-" in place of f.bmp.
        std::string reason = fromFile.err;
        if (!made) {
            ASSERT_EQ(reason.rfind("zrv: f.bmp", 0), 0u) << reason;
            reason.replace(5, 5, "-");
        }

        for (const bool pipeIn : {false, true}) {
            for (const bool toStdout : {false, true}) {
                SCOPED_TRACE(std::string(pipeIn ? "pipe" : "file") + (toStdout ? " to standard output" : " to a file"));
                if (!pipeIn && !toStdout) continue;  // the reference itself
                std::remove(dir.File("out.zrv").c_str());
                Invocation run{{"encode", "-q", "-o", toStdout ? "-" : "out.zrv", pipeIn ? "-" : "f.bmp"}, dir.path()};
                int fds[2] = {-1, -1};
                std::thread feeder;
                if (pipeIn) {
                    ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
                    feeder = Feed(fds[1], c.bmp);
                    run.in = fds[0];
                }
                const Outcome outcome = RunZrv(run);
                if (pipeIn) {
                    ::close(fds[0]);
                    feeder.join();
                }
                EXPECT_EQ(outcome.status, fromFile.status) << outcome.err;
                EXPECT_EQ(outcome.err, pipeIn ? reason : fromFile.err);
                const Bytes got = toStdout ? Bytes(outcome.out.begin(), outcome.out.end())
                                           : (made ? ReadFileBytes(dir.File("out.zrv")) : Bytes());
                EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
                if (!toStdout && !made) EXPECT_FALSE(std::filesystem::exists(dir.File("out.zrv")));
            }
        }
    }
}

TEST_F(Files, BinaryNeverWrittenToATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    Invocation run{{"encode", "-o", "-", "a.bmp"}, dir.path()};
    run.out = terminal;
    const Outcome outcome = RunZrv(run);
    ::close(terminal);
    ::close(master);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "zrv: a.bmp -> -: cannot write: output is a terminal (binary data not written)\n");
}

TEST_F(Files, NamedPipeSources) {
    // A writer that comes later is waited for.
    MakeFifo(dir.File("in.bmp"));
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const int fd = ::open(dir.File("in.bmp").c_str(), O_WRONLY);
        if (fd >= 0) Feed(fd, SquareBmp()).join();
    });
    Invocation run{{"encode", "in.bmp"}, dir.path()};
    run.env = {{"ZRV_PIPE_WAIT", "20"}};
    Outcome outcome = RunZrv(run);
    writer.join();
    EXPECT_EQ(outcome.status, 0) << outcome.err;
    EXPECT_EQ(ReadFileBytes(dir.File("in.zrv")), SquareZrv());

    // No writer at all: refused after the wait, for every command.
    MakeFifo(dir.File("none.zrv"));
    for (const char* command : {"encode", "decode", "info"}) {
        const auto start = std::chrono::steady_clock::now();
        outcome = RunZrv({{command, "none.zrv"}, dir.path()});
        EXPECT_EQ(outcome.status, 1) << command;
        EXPECT_EQ(outcome.err, "zrv: none.zrv: no writer opened the pipe\n") << command;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10)) << command;
    }

    // A folder is named as one.
    MakeFolder(dir.File("pictures"));
    outcome = RunZrv({{"info", "pictures"}, dir.path()});
    EXPECT_EQ(outcome.err, "zrv: pictures: is a folder\n");
}

// A pipe is held in memory only as far as its bytes arrived, and only as far as the
// picture needs: `info` not at all, a BMP a band at a time.
TEST_F(Files, PipeMemoryBoundedByWhatArrived) {
    if (kUnderSanitizer) GTEST_SKIP() << "peak memory means nothing under the sanitizers";
    struct PipeCase {
        const char* name;
        std::vector<std::string> args;
        Bytes head;           // sent first
        size_t zeros;         // then this many zero bytes
        int status;
        long maxPeakKiB;
    };
    Bytes hugeRuns = FromHex("4D 50 FF FF FF FF 10 00 10 00 00 00 07 00");  // 4 G runs announced
    Bytes manyRuns = FromHex("4D 50 00 00 00 04 FF FF FF FF 00 00 07 00");  // 64 M runs: 192 MB
    Bytes hugeBmp = FromHex("42 4D FF FF FF FF 00 00 00 00 36 00 00 00 28 00 00 00 00 40 00 00 00 40 00 00"
                            "01 00 18 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
    Bytes bigBmp = hugeBmp;  // 4096 x 4096, 24 bits: all of its rows are sent
    PutU32(&bigBmp[18], 4096);
    PutU32(&bigBmp[22], 4096);
    const PipeCase cases[] = {
        {"decode, 4 G runs announced, 16 MB sent", {"decode", "-o", "out.bmp", "-"}, hugeRuns, 16 << 20, 1, 64 << 10},
        {"info, 192 MB of runs", {"info", "-"}, manyRuns, 192u << 20, 0, 16 << 10},
        {"encode, 3 GB BMP announced, 16 MB sent", {"encode", "-o", "out.zrv", "-"}, hugeBmp, 16 << 20, 1, 16 << 10},
        {"encode, 48 MB BMP streamed", {"encode", "-o", "big.zrv", "-"}, bigBmp, size_t{3} * 4096 * 4096, 0, 16 << 10},
    };
    // A child's peak memory (ru_maxrss) starts from what this process held when it
    // forked, which the kernel carries over the exec: where this process is larger than
    // a bound (all of this program's tests in one run), that figure says nothing. The
    // same bound as a limit on the child's memory holds in any case: under it, the
    // conversion ends as without it, not for want of memory.
    rusage self{};
    ::getrusage(RUSAGE_SELF, &self);
    for (const PipeCase& c : cases) {
        for (const bool limited : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (limited ? ", under a memory limit" : ""));
            int fds[2];
            ASSERT_EQ(::pipe2(fds, O_CLOEXEC), 0);
            std::thread feeder = Feed(fds[1], c.head, c.zeros);
            Invocation run{c.args, dir.path()};
            run.in = fds[0];
            if (limited) run.dataLimit = rlim_t(c.maxPeakKiB) << 10;
            const Outcome outcome = RunZrv(run);
            ::close(fds[0]);
            feeder.join();
            EXPECT_EQ(outcome.status, c.status) << outcome.err;
            EXPECT_EQ(outcome.err.find("not enough memory"), std::string::npos) << outcome.err;
            if (!limited && self.ru_maxrss < c.maxPeakKiB) EXPECT_LT(outcome.peakKiB, c.maxPeakKiB);
        }
    }
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.bmp", "b.zrv", "big.zrv"}));  // no output of a failure
}

// ---- Batches --------------------------------------------------------------------

TEST_F(Files, TwoSourcesOneOutput) {
    WriteFileBytes(dir.File("logo.bmp"), SquareBmp());
    WriteFileBytes(dir.File("logo.BMP"), RedBlueBmp());
    MakeFolder(dir.File("real"));
    WriteFileBytes(dir.File("real/x.bmp"), RedBlueBmp());
    ::symlink("real", dir.File("alias").c_str());
    const Outcome outcome = RunZrv({{"encode", "logo.bmp", "logo.BMP", "real/x.bmp", "alias/x.bmp"}, dir.path()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "logo.bmp -> logo.zrv\nreal/x.bmp -> real/x.zrv\n");
    EXPECT_EQ(outcome.err,
              "zrv: logo.BMP -> logo.zrv: same output as logo.bmp\n"
              "zrv: alias/x.bmp -> alias/x.zrv: same output as real/x.bmp\n");
    EXPECT_EQ(ReadFileBytes(dir.File("logo.zrv")), SquareZrv());  // the first one's
}

// ---- Names ----------------------------------------------------------------------

TEST_F(Files, NamesPrintedTerminalSafe) {
    const struct {
        std::string name;
        std::string shown;
    } cases[] = {
        {"plain Grüße.bmp", "plain Grüße.bmp"},
        {"two\nlines.bmp", "two\\nlines.bmp"},
        {"\033]0;title\a.bmp", "\\033]0;title\\a.bmp"},
        {"\033[2J.bmp", "\\033[2J.bmp"},
        {"caf\xE9.bmp", "caf\\xE9.bmp"},                  // Latin-1, not UTF-8
        {"c1\xC2\x9B" "31m.bmp", "c1\\xC2\\x9B31m.bmp"},  // a C1 control in UTF-8
        {"back\\slash.bmp", "back\\\\slash.bmp"},
        {"del\x7f.bmp", "del\\177.bmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        TempDir d;
        WriteFileBytes(d.File(c.name), SquareBmp());
        const std::string stem = c.shown.substr(0, c.shown.size() - 4);
        Outcome outcome = RunZrv({{"encode", c.name}, d.path()});
        EXPECT_EQ(outcome.status, 0) << outcome.err;
        EXPECT_EQ(outcome.out, c.shown + " -> " + stem + ".zrv\n");
        WriteFileBytes(d.File(c.name), TextBytes());
        outcome = RunZrv({{"encode", "-f", c.name}, d.path()});
        EXPECT_EQ(outcome.err, "zrv: " + c.shown + ": not a BMP file\n");
        outcome = RunZrv({{"info", c.name}, d.path()});
        EXPECT_EQ(outcome.err, "zrv: " + c.shown + ": not a ZRV file\n");
    }
}

// ---- Reasons: file systems and folders that refuse ------------------------------

// A tmpfs of its own, mounted for one test.
class OwnFileSystem {
public:
    OwnFileSystem(const std::string& at, const char* options) : at_(at) {
        MakeFolder(at);
        mounted_ = ::mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0;
    }
    ~OwnFileSystem() {
        if (mounted_) ::umount2(at_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool MakeReadOnly() {
        return ::mount("tmpfs", at_.c_str(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

private:
    std::string at_;
    bool mounted_ = false;
};

TEST_F(Files, FullDiskAndReadOnlyFileSystem) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a file system";
    OwnFileSystem small(dir.File("small"), "size=64k");
    if (!small.mounted()) GTEST_SKIP() << "tmpfs can't be mounted here";
    WriteFileBytes(dir.File("big.bmp"), NoiseBmp(200, 200));  // a 120 KB ZRV
    WriteFileBytes(dir.File("small/big.zrv"), {'o', 'l', 'd'});
    Outcome outcome = RunZrv({{"encode", "-o", "small/big.zrv", "big.bmp"}, dir.path()});
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "zrv: big.bmp -> small/big.zrv: cannot write: disk full\n");
    EXPECT_EQ(ReadText(dir.File("small/big.zrv")), "old");
    EXPECT_TRUE(Leftovers(dir.File("small")).empty());

    ASSERT_TRUE(small.MakeReadOnly());
    for (const char* output : {"small/big.zrv", "small/new.zrv"}) {
        outcome = RunZrv({{"encode", "-o", output, "a.bmp"}, dir.path()});
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, std::string("zrv: a.bmp -> ") + output + ": cannot write: read-only file system\n");
    }
    EXPECT_EQ(ReadText(dir.File("small/big.zrv")), "old");
}

// The reason for a source that can't be opened is the kernel's: one that may not be
// read is not reported like one that is missing.
TEST_F(Files, SourceThatMayNotBeReadSaysPermissionDenied) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    OpenToAll(dir);
    WriteFileBytes(dir.File("secret.bmp"), SquareBmp());
    ASSERT_EQ(::chmod(dir.File("secret.bmp").c_str(), 0600), 0);
    const struct {
        const char* source;
        const char* line;
    } cases[] = {
        {"secret.bmp", "zrv: secret.bmp: permission denied\n"},
        {"gone.bmp", "zrv: gone.bmp: no such file\n"},
    };
    for (const auto& c : cases) {
        Invocation run{{"encode", "-o", "out.zrv", c.source}, dir.path()};
        run.asNobody = true;
        const Outcome outcome = RunZrv(run);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.err, c.line);
    }
    EXPECT_FALSE(FileExists(dir.File("out.zrv")));
}

TEST_F(Files, FoldersThatRefuseAReplacement) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    OpenToAll(dir);
    // A sticky folder (as /tmp): nobody may write root's file but not rename over it.
    MakeFolder(dir.File("sticky"));
    ASSERT_EQ(::chmod(dir.File("sticky").c_str(), 01777), 0);
    WriteFileBytes(dir.File("sticky/out.zrv"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.File("sticky/out.zrv").c_str(), 0666), 0);
    // A folder nobody may not write, holding a file that nobody may.
    MakeFolder(dir.File("closed"));
    WriteFileBytes(dir.File("closed/out.zrv"), {'o', 'l', 'd'});
    ASSERT_EQ(::chmod(dir.File("closed/out.zrv").c_str(), 0666), 0);
    ::chmod(dir.File("a.bmp").c_str(), 0644);

    const struct {
        const char* output;
        const char* reason;
    } cases[] = {
        {"sticky/out.zrv", "cannot write: the folder does not allow replacing the output (sticky folder)"},
        {"closed/out.zrv", "cannot write: output folder is read-only (the output is replaced by a new file)"},
        {"closed/new.zrv", "cannot write: permission denied in the output folder"},
    };
    for (bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.output << (named ? ", named" : ", unnamed"));
            Invocation run{{"encode", "-o", c.output, "a.bmp"}, dir.path()};
            run.asNobody = true;
            run.namedTemporary = named;
            const Outcome outcome = RunZrv(run);
            EXPECT_EQ(outcome.status, 1);
            EXPECT_EQ(outcome.err, std::string("zrv: a.bmp -> ") + c.output + ": " + c.reason + "\n");
        }
    }
    EXPECT_EQ(ReadText(dir.File("sticky/out.zrv")), "old");
    EXPECT_EQ(ReadText(dir.File("closed/out.zrv")), "old");
    EXPECT_TRUE(Leftovers(dir.File("sticky")).empty());
    EXPECT_EQ(std::filesystem::directory_iterator(dir.File("closed"))->path().filename(), "out.zrv");
}

// A sticky folder that all may write, as /tmp: another user's link there is not
// followed and another user's file not replaced, unless the folder is theirs; the
// runner's own links and files, and links pointing at others' files, work as anywhere.
TEST_F(Files, SharedFolderLinksAndFilesOfOtherUsers) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    OpenToAll(dir);
    ::chmod(dir.File("a.bmp").c_str(), 0644);
    const std::string untrustedLink =
        "cannot write: the output is another user's link in a shared folder (sticky, writable by all); not followed";
    const std::string othersFile =
        "cannot write: the output is another user's file in a shared folder (sticky, writable by all); not replaced";
    // A shared folder and one owned by nobody, both sticky and writable by all; root's
    // private file and a folder for nobody's own targets.
    auto makeShared = [&](const std::string& name, uid_t owner) {
        MakeFolder(dir.File(name));
        ASSERT_EQ(::chown(dir.File(name).c_str(), owner, owner == 0 ? 0 : kNoGroup), 0);
        ASSERT_EQ(::chmod(dir.File(name).c_str(), 01777), 0);
    };
    auto makeFile = [&](const std::string& name, uid_t owner, mode_t mode) {
        WriteFileBytes(dir.File(name), {'o', 'l', 'd'});
        ASSERT_EQ(::chown(dir.File(name).c_str(), owner, owner == 0 ? 0 : kNoGroup), 0);
        ASSERT_EQ(::chmod(dir.File(name).c_str(), mode), 0);
    };
    auto makeLink = [&](const std::string& target, const std::string& name, uid_t owner) {
        ASSERT_EQ(::symlink(target.c_str(), dir.File(name).c_str()), 0);
        ASSERT_EQ(::lchown(dir.File(name).c_str(), owner, owner == 0 ? 0 : kNoGroup), 0);
    };
    makeShared("shared", 0);
    makeShared("nobodys", kNobody);
    MakeFolder(dir.File("mine"));
    ASSERT_EQ(::chown(dir.File("mine").c_str(), kNobody, kNoGroup), 0);
    makeFile("secret", 0, 0600);
    makeFile("mine/own.zrv", kNobody, 0644);
    makeFile("plain.zrv", kNobody, 0640);
    makeLink("../secret", "shared/attack.zrv", kNobody);
    makeLink(dir.File("made-by-root.zrv"), "shared/dangling.zrv", kNobody);
    makeLink("../secret", "shared/chain.zrv", 0);
    makeLink("attack.zrv", "shared/via-roots-link.zrv", 0);  // root's link to nobody's link
    makeFile("shared/theirs.zrv", kNobody, 0666);
    makeLink("../secret", "nobodys/folder-owners.zrv", kNobody);
    makeLink("../mine/own.zrv", "shared/nobodys-own.zrv", kNobody);
    makeLink("../plain.zrv", "shared/roots-link.zrv", 0);
    makeFile("shared/roots.zrv", 0, 0644);
    makeFile("nobodys/file.zrv", kNobody, 0644);

    const struct {
        const char* output;
        bool asNobody;
        std::string error;       // "" when converted
        const char* written;     // the file that must hold the result, or ""
    } cases[] = {
        // The attacks: root led through nobody's link, or made to replace nobody's file.
        {"shared/attack.zrv", false, untrustedLink, ""},
        {"shared/dangling.zrv", false, untrustedLink, ""},
        {"shared/via-roots-link.zrv", false, untrustedLink, ""},
        {"shared/theirs.zrv", false, othersFile, ""},
        // What the kernel allows: the folder owner's link, one's own link and file,
        // root's link to another user's file outside the shared folder.
        {"nobodys/folder-owners.zrv", false, "", "secret"},
        {"shared/nobodys-own.zrv", true, "", "mine/own.zrv"},
        {"shared/roots-link.zrv", false, "", "plain.zrv"},
        {"shared/chain.zrv", false, "", "secret"},
        {"shared/roots.zrv", false, "", "shared/roots.zrv"},
        {"nobodys/file.zrv", false, "", "nobodys/file.zrv"},
        {"shared/new.zrv", true, "", "shared/new.zrv"},
    };
    for (bool named : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message() << c.output << (c.asNobody ? " as nobody" : " as root")
                                              << (named ? ", named" : ", unnamed"));
            makeFile("secret", 0, 0600);
            Invocation run{{"encode", "-o", c.output, "a.bmp"}, dir.path()};
            run.asNobody = c.asNobody;
            run.namedTemporary = named;
            const Outcome outcome = RunZrv(run);
            if (c.error.empty()) {
                EXPECT_EQ(outcome.status, 0) << outcome.err;
                EXPECT_EQ(ReadFileBytes(dir.File(c.written)), SquareZrv());
            } else {
                EXPECT_EQ(outcome.status, 1);
                EXPECT_EQ(outcome.err, std::string("zrv: a.bmp -> ") + c.output + ": " + c.error + "\n");
            }
        }
        for (const char* name : {"shared/theirs.zrv"}) {
            EXPECT_EQ(ReadText(dir.File(name)), "old");
            EXPECT_EQ(Lstat(dir.File(name)).st.st_uid, kNobody);
        }
        EXPECT_FALSE(Lstat(dir.File("made-by-root.zrv")).exists);
        // Replaced files kept their owners.
        EXPECT_EQ(Lstat(dir.File("plain.zrv")).st.st_uid, kNobody);
        EXPECT_EQ(Lstat(dir.File("plain.zrv")).st.st_mode & 07777, 0640u);
        EXPECT_EQ(Lstat(dir.File("nobodys/file.zrv")).st.st_uid, kNobody);
        for (const char* folder : {"shared", "nobodys", "mine"}) EXPECT_TRUE(Leftovers(dir.File(folder)).empty());
    }
    // The attack left root's file alone (its last state is from the loop's reset).
    makeFile("secret", 0, 0600);
    const Outcome attack = RunZrv({{"encode", "-o", "shared/attack.zrv", "a.bmp"}, dir.path()});
    EXPECT_EQ(attack.status, 1);
    EXPECT_EQ(ReadText(dir.File("secret")), "old");
    EXPECT_EQ(Lstat(dir.File("secret")).st.st_mode & 07777, 0600u);
}

}  // namespace
