// Two zrv processes writing the same output at the same time, over and over: each
// time the output must be one whole file, byte for byte one of the two that either
// process writes alone, never a mix of both, and no temporary file may remain.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "codec/byte_order.h"
#include "test_files.h"

using namespace vorlix;

extern char** environ;

namespace {

// Sanitizer builds start and run each process many times slower; the plain build
// carries the weight of the repetition.
#if defined(VORLIX_SANITIZE) || defined(__SANITIZE_ADDRESS__)
constexpr int kRounds = 12;
#else
constexpr int kRounds = 50;
#endif

pid_t Spawn(const std::vector<std::string>& args) {
    std::vector<char*> argv;
    for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// Exit status of the process, or -1 when it did not exit normally.
int Wait(pid_t pid) {
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

int RunAlone(const std::vector<std::string>& args) { return Wait(Spawn(args)); }

struct Race {
    const char* command;  // "encode" or "decode"
    const char* sourceExtension;
    const char* outputName;
};

void RunRaces(const Race& race) {
    SCOPED_TRACE(race.command);
    const std::string zrv = VORLIX_ZRV;
    TempDir work;
    TempDir expected;

    // Two sources of different sizes and contents, and what each makes on its own.
    Bytes sources[2] = {NoiseBmp(640, 400, 1), NoiseBmp(480, 300, 2)};
    std::string sourcePaths[2];
    Bytes outputs[2];
    for (int k = 0; k < 2; ++k) {
        const std::string bmp = expected.File("source" + std::to_string(k) + ".bmp");
        WriteFileBytes(bmp, sources[k]);
        std::string source = bmp;
        if (std::string(race.command) == "decode") {
            source = expected.File("source" + std::to_string(k) + ".zrv");
            ASSERT_EQ(RunAlone({zrv, "encode", "-q", "-o", source, bmp}), 0);
        }
        const std::string alone = expected.File("alone" + std::to_string(k));
        ASSERT_EQ(RunAlone({zrv, race.command, "-q", "-o", alone, source}), 0);
        outputs[k] = ReadFileBytes(alone);
        ASSERT_FALSE(outputs[k].empty());
        sourcePaths[k] = work.File(std::string("in") + std::to_string(k) + race.sourceExtension);
        WriteFileBytes(sourcePaths[k], ReadFileBytes(source));
    }
    ASSERT_NE(outputs[0], outputs[1]);
    ASSERT_NE(outputs[0].size(), outputs[1].size());

    const std::string output = work.File(race.outputName);
    const std::vector<std::string> listing = work.List();  // the two sources
    int wins[2] = {0, 0};
    for (int round = 0; round < kRounds; ++round) {
        // Alternate which process starts first; from the second round on an older
        // output exists and is replaced.
        const int first = round % 2;
        const pid_t a = Spawn({zrv, race.command, "-q", "-o", output, sourcePaths[first]});
        const pid_t b = Spawn({zrv, race.command, "-q", "-o", output, sourcePaths[1 - first]});
        const int statusA = Wait(a);
        const int statusB = Wait(b);
        ASSERT_EQ(statusA, 0) << "round " << round;
        ASSERT_EQ(statusB, 0) << "round " << round;

        const Bytes result = ReadFileBytes(output);
        const bool whole0 = result == outputs[0];
        const bool whole1 = result == outputs[1];
        ASSERT_TRUE(whole0 || whole1) << "round " << round << ": a file of " << result.size()
                                      << " bytes that is neither output";
        ++wins[whole0 ? 0 : 1];

        std::vector<std::string> now = work.List();
        std::vector<std::string> want = listing;
        want.push_back(race.outputName);
        std::sort(want.begin(), want.end());
        ASSERT_EQ(now, want) << "round " << round << ": a temporary file was left behind";
    }
    // Which process finishes last is up to the scheduler; reported, not required.
    std::printf("%s: first source's output %d times, second's %d times\n", race.command, wins[0], wins[1]);
}

}  // namespace

TEST(concurrency, TwoEncodersLeaveOneWholeOutput) { RunRaces({"encode", ".bmp", "out.zrv"}); }

TEST(concurrency, TwoDecodersLeaveOneWholeOutput) { RunRaces({"decode", ".zrv", "out.bmp"}); }
