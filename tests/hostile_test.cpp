// Hostile input files: headers that promise more than the file holds, sizes whose
// products overflow 32 bits, files cut short. Each goes through a whole conversion
// and must be refused by checking, never by running out of memory, leaving no file
// behind. Peak memory of one conversion of any such small input stays under 64 MiB.
// A ZRV file of a few bytes may validly declare a picture of gigabytes (its runs
// stop short, the rest is black): such a case is accepted and streamed, and here
// stopped by a file-size limit of 64 MiB, which fails its write like a full disk.
//
// Memory is measured in a forked child per case: its address space may grow by at
// most 64 MiB (so a large allocation that is never touched still counts), and its
// peak resident size is read with getrusage. Sanitizer builds reserve terabytes of
// shadow memory and inflate every allocation, so there the cases run in-process
// without the memory limits (the sanitizers then check every read instead).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "codec/byte_order.h"
#include "codec/zrv_file.h"
#include "commands/commands.h"
#include "test_files.h"

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define VORLIX_UNDER_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(VORLIX_SANITIZE)
#define VORLIX_UNDER_SANITIZER 1
#endif

// gtest prints the reason by name in failure messages.
static void PrintTo(CodecError error, std::ostream* out) { *out << DescribeCodecError(error); }

namespace {

constexpr long kMemoryLimitBytes = 64L << 20;
constexpr rlim_t kFileSizeLimitBytes = rlim_t{64} << 20;

// Outputs larger than kFileSizeLimitBytes fail their write (EFBIG) instead of
// filling the disk; SIGXFSZ, which would end the process, is ignored. Only the soft
// limit is lowered, so that the in-process variant can restore it.
class FileSizeLimit {
public:
    FileSizeLimit() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = std::min(kFileSizeLimitBytes, saved_.rlim_max);
        setrlimit(RLIMIT_FSIZE, &lowered);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = SIG_DFL;
};

// ---- Building hostile files ------------------------------------------------------

// The 54 header bytes of a BMP with the given fields; everything else as a
// well-behaved writer would set it (offset and sizes are never trusted anyway).
Bytes BmpHeader(uint16_t width, uint16_t height, uint16_t bits, uint32_t compression = 0) {
    Bytes b(kBmpHeaderBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    PutU32(&b[10], 54);
    PutU32(&b[14], 40);
    PutU32(&b[18], width);
    PutU32(&b[22], height);
    PutU16(&b[26], 1);
    PutU16(&b[28], bits);
    PutU32(&b[30], compression);
    return b;
}

// Appends `count` bytes of a varied pattern, so that rows are not one long run.
Bytes& Fill(Bytes& b, size_t count) {
    const size_t start = b.size();
    b.resize(start + count);
    for (size_t i = 0; i < count; ++i) b[start + i] = static_cast<uint8_t>(i * 7 + 3);
    PutU32(&b[2], static_cast<uint32_t>(b.size()));  // file size, as a writer would
    return b;
}

Bytes Bmp(uint16_t width, uint16_t height, uint16_t bits, size_t bytesAfterHeader) {
    Bytes b = BmpHeader(width, height, bits);
    return Fill(b, bytesAfterHeader);
}

// A ZRV header and `runs` runs of `count` pixels; `runCount` is what the header says.
Bytes Zrv(uint32_t runCount, uint16_t width, uint16_t height, size_t runs, uint8_t count = 255) {
    Bytes z(kZrvHeaderBytes, 0);
    z[0] = 'M';
    z[1] = 'P';
    PutU32(&z[2], runCount);
    PutU16(&z[6], width);
    PutU16(&z[8], height);
    PutU16(&z[12], 7);
    for (size_t i = 0; i < runs; ++i) {
        z.push_back(count);
        z.push_back(static_cast<uint8_t>(i));
        z.push_back(static_cast<uint8_t>(i >> 8));
    }
    return z;
}

// The same file with flags bit 0 clear: the runs start at the top row.
Bytes TopDown(Bytes z) {
    z[12] = 6;
    return z;
}

Bytes Cut(Bytes b, size_t size) {
    b.resize(size);
    return b;
}

// ---- Running one conversion --------------------------------------------------------

struct Outcome {
    bool converted = false;
    CodecError why = CodecError::None;
    long peakRssBytes = -1;  // -1: not measured
    long startRssBytes = 0;  // this process's resident size when the child began, which the child shares
    bool childFailed = false;
};

bool RunConversion(Direction direction, const std::string& source, const std::string& output,
                   CodecError* why) {
    *why = CodecError::None;
    FileSizeLimit limit;
    return ConvertFile(direction, source, output, why);
}

#ifndef VORLIX_UNDER_SANITIZER

// Address space (field 0 of /proc/self/statm) or resident size (field 1), in bytes.
long StatmBytes(int field) {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    long pages[2] = {0, 0};
    if (statm) {
        if (std::fscanf(statm, "%ld %ld", &pages[0], &pages[1]) != 2) pages[0] = pages[1] = 0;
        std::fclose(statm);
    }
    return pages[field] * sysconf(_SC_PAGESIZE);
}

long AddressSpaceBytes() { return StatmBytes(0); }

// The child lets its address space grow by at most the limit and reports the result
// through its exit status: 0 converted, 100 + the reason when refused.
Outcome Convert(Direction direction, const std::string& source, const std::string& output,
                long memoryLimit = kMemoryLimitBytes) {
    Outcome outcome;
    outcome.startRssBytes = StatmBytes(1);
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        const long base = AddressSpaceBytes();
        if (base > 0) {
            const rlim_t limit = static_cast<rlim_t>(base + memoryLimit);
            const rlimit address{limit, limit};
            setrlimit(RLIMIT_AS, &address);
        }
        CodecError why;
        const bool converted = RunConversion(direction, source, output, &why);
        _exit(converted ? 0 : 100 + static_cast<int>(why));
    }
    int status = 0;
    rusage usage{};
    if (child < 0 || wait4(child, &status, 0, &usage) != child || !WIFEXITED(status) ||
        (WEXITSTATUS(status) != 0 && WEXITSTATUS(status) < 100)) {
        outcome.childFailed = true;
        return outcome;
    }
    outcome.converted = WEXITSTATUS(status) == 0;
    outcome.why = outcome.converted ? CodecError::None : static_cast<CodecError>(WEXITSTATUS(status) - 100);
    outcome.peakRssBytes = usage.ru_maxrss * 1024L;  // reported in KiB on Linux
    return outcome;
}

#else

Outcome Convert(Direction direction, const std::string& source, const std::string& output,
                long memoryLimit = kMemoryLimitBytes) {
    (void)memoryLimit;
    Outcome outcome;
    outcome.converted = RunConversion(direction, source, output, &outcome.why);
    return outcome;
}

#endif

// ---- The table ---------------------------------------------------------------------

enum class Expect {
    Refused,         // by checking the header against the bytes
    Converted,       // valid: the output is written
    StoppedAtLimit,  // valid, but its output passes the file-size limit: the write fails
};

struct HostileCase {
    const char* name;
    Direction direction;
    Bytes bytes;
    Expect expect;
};

std::vector<HostileCase> Cases() {
    const auto toZrv = Direction::BmpToZrv;
    const auto toBmp = Direction::ZrvToBmp;
    // 1 KiB ZRV: 336 runs of 255 pixels, the most pixels such a small file can cover.
    const size_t maxRuns = (1024 - kZrvHeaderBytes) / 3;
    return {
        // Dimensions far beyond the bytes present.
        {"bmp 65535 x 65535, 24 bits, in 300 bytes", toZrv, Bmp(65535, 65535, 24, 246), Expect::Refused},
        {"bmp 65535 x 65535, 1 bit, palette and 300 bytes of rows", toZrv, Bmp(65535, 65535, 1, 308), Expect::Refused},
        {"bmp 65535 x 1, 1 bit: one row of 8 KiB in 100 bytes", toZrv, Bmp(65535, 1, 1, 108), Expect::Refused},
        // Sizes whose products wrap around in 32 bits.
        {"bmp 32768 x 32768, 32 bits: rows of 2^32 bytes, 0 in 32 bits", toZrv, Bmp(32768, 32768, 32, 300), Expect::Refused},
        {"bmp 65535 x 32768, 16 bits: rows of 2^32 bytes, 0 in 32 bits", toZrv, Bmp(65535, 32768, 16, 300), Expect::Refused},
        {"zrv runCount 0x55555556: 3 x runCount is 2 in 32 bits", toBmp, Zrv(0x55555556, 4, 4, 0), Expect::Refused},
        {"zrv runCount 0x555555AB: 3 x runCount is 513 in 32 bits, 171 runs present", toBmp,
         Zrv(0x555555AB, 16, 16, 171), Expect::Refused},
        // Palettes and rows cut short.
        {"bmp 8 bits, file ends inside the palette", toZrv, Bmp(4, 4, 8, 500), Expect::Refused},
        {"bmp 4 bits, file ends inside the palette", toZrv, Bmp(4, 4, 4, 40), Expect::Refused},
        {"bmp 1 bit, file ends inside the palette", toZrv, Bmp(8, 1, 1, 5), Expect::Refused},
        {"bmp 24 bits, last row cut in the middle", toZrv, Bmp(16, 8, 24, 7 * 48 + 24), Expect::Refused},
        {"bmp 1 bit, third row cut in the middle", toZrv, Bmp(200, 3, 1, 8 + 2 * 28 + 10), Expect::Refused},
        {"bmp cut inside the information header", toZrv, Cut(Bmp(4, 4, 24, 64), 40), Expect::Refused},
        // ZRV headers that promise runs or pixels the file doesn't hold.
        {"zrv runCount 0xFFFFFFFF in a 14-byte file", toBmp, Zrv(0xFFFFFFFF, 2, 1, 0), Expect::Refused},
        {"zrv runs cut in the middle of a run", toBmp, Cut(Zrv(4, 2, 2, 4, 1), 14 + 7), Expect::Refused},
        {"zrv cut inside the header", toBmp, Cut(Zrv(0, 1, 1, 0), 13), Expect::Refused},
        {"zrv 65535 x 65535 without runs", toBmp, Zrv(0, 65535, 65535, 0), Expect::Refused},
        // Tiny files that declare huge pictures: valid, black where no run reaches,
        // streamed until the file-size limit fails the write.
        {"zrv 65535 x 21845 without runs: a 4 GiB BMP from 14 bytes", toBmp, Zrv(0, 65535, 21845, 0),
         Expect::StoppedAtLimit},
        {"zrv 65535 x 21845 with 336 runs of 255", toBmp, Zrv(maxRuns, 65535, 21845, maxRuns), Expect::StoppedAtLimit},
        {"zrv 30000 x 30000 in 14 bytes: a 2.7 GB BMP", toBmp, Zrv(0, 30000, 30000, 0), Expect::StoppedAtLimit},
        {"zrv 30000 x 30000 in 14 bytes, top-down: the last band placed first", toBmp,
         TopDown(Zrv(0, 30000, 30000, 0)), Expect::StoppedAtLimit},
        // The largest pictures that inputs under 1 KiB can hold: converted, within the limit.
        {"bmp 1 bit, 32 x 240, 1 KiB: 8 pixels a byte", toZrv, Bmp(32, 240, 1, 8 + 240 * 4), Expect::Converted},
        {"zrv 336 runs of 255 cover 255 x 336", toBmp, Zrv(maxRuns, 255, maxRuns, maxRuns), Expect::Converted},
        {"zrv 4000 x 4000 without runs: a 48 MB black BMP from 14 bytes", toBmp, Zrv(0, 4000, 4000, 0),
         Expect::Converted},
    };
}

void CheckCase(const HostileCase& c, const std::string& folder) {
    SCOPED_TRACE(c.name);
    const bool fromBmp = c.direction == Direction::BmpToZrv;
    const std::string source = folder + (fromBmp ? "/in.bmp" : "/in.zrv");
    const std::string output = folder + (fromBmp ? "/in.zrv" : "/in.bmp");
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    WriteFileBytes(source, c.bytes);
    ASSERT_LT(c.bytes.size(), 1024u);

    const Outcome outcome = Convert(c.direction, source, output);
    ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
    EXPECT_EQ(outcome.converted, c.expect == Expect::Converted) << "reason: " << DescribeCodecError(outcome.why);
    if (c.expect == Expect::Refused) {
        EXPECT_NE(outcome.why, CodecError::None);
        // Refused by checking the header against the bytes, not by failing to allocate.
        EXPECT_NE(outcome.why, CodecError::OutOfMemory);
        EXPECT_NE(outcome.why, CodecError::WriteFailed);
    } else if (c.expect == Expect::StoppedAtLimit) {
        EXPECT_EQ(outcome.why, CodecError::WriteFailed);
    }
    if (outcome.peakRssBytes >= 0) {
        EXPECT_LT(outcome.peakRssBytes, kMemoryLimitBytes);
    }

    // Nothing is left behind but the source, and the output when converted.
    std::set<std::string> expected = {std::filesystem::path(source).filename().string()};
    if (c.expect == Expect::Converted) expected.insert(std::filesystem::path(output).filename().string());
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, expected);
}

}  // namespace

TEST(hostile, SmallFilesAreRefusedWithBoundedMemory) {
    TempDir dir;
    for (const HostileCase& c : Cases()) CheckCase(c, dir.File("case"));
}

// Inputs found by fuzzing, kept as files. Every file in the folder must be listed,
// so that a new one can't be added without saying what it must do.
TEST(hostile, FuzzFindingsStayFixed) {
    const std::string crashers = std::string(VORLIX_TEST_DATA) + "/crashers";
    struct Finding {
        const char* file;
        Direction direction;
        Expect expect;
    };
    const Finding findings[] = {
        // 259 x 63488 pixels but only three runs: a 49 MB BMP, black but for the runs,
        // streamed without the 32 MiB raster that once had to be allocated for it.
        {"zrv_runs_short_of_picture.zrv", Direction::ZrvToBmp, Expect::Converted},
    };

    std::set<std::string> listed;
    TempDir dir;
    for (const Finding& f : findings) {
        listed.insert(f.file);
        const Bytes bytes = ReadFileBytes(crashers + "/" + f.file);
        ASSERT_FALSE(bytes.empty()) << f.file;
        CheckCase({f.file, f.direction, bytes, f.expect}, dir.File("case"));
    }
    std::set<std::string> present;
    for (const auto& entry : std::filesystem::directory_iterator(crashers))
        present.insert(entry.path().filename().string());
    EXPECT_EQ(present, listed);
}

// A picture far larger than a chunk of runs (256 KiB) or a band of rows (1 MiB):
// 4096 x 1024, every pixel a run of its own (a 12 MB ZRV file, a 12 MB BMP). A
// converter that held the runs and a raster would need 20 MB; the stream decodes it
// with its address space growing by less than 16 MiB, in both row orders.
TEST(hostile, LargePictureDecodesInBoundedMemory) {
    // Without the memory limits (sanitizer builds) only the pixels are checked, on
    // fewer rows.
#ifdef VORLIX_UNDER_SANITIZER
    constexpr uint16_t kWidth = 4096, kHeight = 128;
#else
    constexpr uint16_t kWidth = 4096, kHeight = 1024;
#endif
    constexpr long kStreamLimitBytes = 16L << 20;
    TempDir dir;
    for (uint16_t flags : {7, 6}) {
        SCOPED_TRACE(flags);
        Bytes zrv = Zrv(uint32_t{kWidth} * kHeight, kWidth, kHeight, 0);
        zrv[12] = static_cast<uint8_t>(flags);
        zrv.reserve(kZrvHeaderBytes + size_t{3} * kWidth * kHeight);
        for (uint32_t i = 0; i < uint32_t{kWidth} * kHeight; ++i) {
            const uint16_t value = static_cast<uint16_t>(i * 2654435761u >> 16);
            zrv.insert(zrv.end(), {1, static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8)});
        }
        const std::string source = dir.File("big.zrv"), output = dir.File("big.bmp");
        WriteFileBytes(source, zrv);
        Bytes().swap(zrv);  // the child's resident size starts from this process's

        const Outcome outcome = Convert(Direction::ZrvToBmp, source, output, kStreamLimitBytes);
        ASSERT_FALSE(outcome.childFailed) << "the conversion crashed or was killed";
        ASSERT_TRUE(outcome.converted) << DescribeCodecError(outcome.why);
        if (outcome.peakRssBytes >= 0) {
            EXPECT_LT(outcome.peakRssBytes - outcome.startRssBytes, kStreamLimitBytes);
        }

        // Every pixel where it belongs: row y of the runs is file row y (bit 0 set)
        // or height - 1 - y (clear); stride 12288, no pad.
        const Bytes bmp = ReadFileBytes(output);
        ASSERT_EQ(bmp.size(), 54u + 12288u * kHeight);
        uint32_t wrong = 0;
        for (uint32_t y = 0; y < kHeight; ++y) {
            const uint32_t fileRow = (flags & 1) ? y : kHeight - 1 - y;
            const uint8_t* p = bmp.data() + 54 + size_t{fileRow} * 12288;
            for (uint32_t x = 0; x < kWidth; ++x, p += 3) {
                const uint16_t v = static_cast<uint16_t>((y * kWidth + x) * 2654435761u >> 16);
                wrong += p[0] != ((v & 0x1F) << 3) || p[1] != (((v >> 5) & 0x3F) << 2) || p[2] != ((v >> 11) << 3);
            }
        }
        EXPECT_EQ(wrong, 0u);
    }
}
