// Both writers replace their output whole or not at all: a failed write leaves an
// existing output byte for byte as it was and no temporary file in its folder.
//
// Writes are made to fail for real, part-way through the new file:
// - on POSIX systems with a file-size limit (RLIMIT_FSIZE, SIGXFSZ ignored): the
//   kernel then refuses to grow any file past the limit with EFBIG, as a full disk
//   would, and this works for root too, where permission bits don't;
// - on Windows, which has no such limit, on a small volume named by the environment
//   variable VORLIX_TEST_SMALL_VOLUME (the Wine run mounts one), filled up by another
//   file to its last 4 KiB: the writes then fail with a full disk. Without the
//   variable those tests are skipped.
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>

#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "files/codec_files.h"
#include "files/output_file.h"
#include "files/picture_blocks.h"
#include "codec_test_support.h"

using namespace vorlix;

namespace {

#ifdef _WIN32
// A fresh folder on the small volume, and a filler file beside it that takes all
// of the volume's free space but `room` bytes while writes are to fail.
class FailingFolder {
public:
    FailingFolder() {
        const char* volume = std::getenv("VORLIX_TEST_SMALL_VOLUME");
        if (!volume || !*volume) return;
        volume_ = volume;
        std::random_device entropy;
        path_ = volume_ + "/case-" + std::to_string(entropy());
        if (!CreateFolder(path_)) path_.clear();
    }
    ~FailingFolder() {
        Stop();
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(Utf8Path(path_), ignored);
    }
    bool available() const { return !path_.empty(); }
    static const char* WhyUnavailable() {
        return "no small volume to fill (VORLIX_TEST_SMALL_VOLUME; the Wine run mounts one as root)";
    }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    std::vector<std::string> List() const { return ListFolder(path_); }
    CodecError Reason() const { return CodecError::DiskFull; }

    // Fills the volume, then gives back the last 4 KiB (a page of a tmpfs), so that a
    // new file takes its first bytes and fails on the others.
    bool Start() {
        filler_ = CreateFileW(Utf8Path(volume_ + "/filler").wstring().c_str(), GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (filler_ == INVALID_HANDLE_VALUE) return false;
        static const char kBlock[65536] = {};
        uint64_t size = 0;
        for (DWORD piece = sizeof kBlock; piece != 0;) {
            DWORD written = 0;
            if (WriteFile(filler_, kBlock, piece, &written, nullptr) && written != 0) {
                size += written;
            } else {
                piece /= 2;
            }
        }
        LARGE_INTEGER end;
        end.QuadPart = static_cast<LONGLONG>(size > 4096 ? size - 4096 : 0);
        return size > 4096 && SetFilePointerEx(filler_, end, nullptr, FILE_BEGIN) && SetEndOfFile(filler_);
    }
    void Stop() {
        if (filler_ == INVALID_HANDLE_VALUE) return;
        CloseHandle(filler_);
        filler_ = INVALID_HANDLE_VALUE;
        DeleteFileW(Utf8Path(volume_ + "/filler").wstring().c_str());
    }

private:
    std::string volume_, path_;
    HANDLE filler_ = INVALID_HANDLE_VALUE;
};
#else
// A temporary folder, and a file-size limit of 100 bytes while writes are to fail.
class FailingFolder {
public:
    ~FailingFolder() { Stop(); }
    bool available() const { return true; }
    static const char* WhyUnavailable() { return ""; }
    std::string File(const std::string& name) const { return dir_.File(name); }
    std::vector<std::string> List() const { return dir_.List(); }
    CodecError Reason() const { return CodecError::FileTooLarge; }

    bool Start() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = saved_;
        limit.rlim_cur = 100;
        limited_ = true;
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    void Stop() {
        if (!limited_) return;
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
        limited_ = false;
    }

private:
    TempDir dir_;
    rlimit saved_{};
    void (*oldHandler_)(int) = SIG_DFL;
    bool limited_ = false;
};
#endif

using Writer = std::function<bool(const std::string& path, const RunImage&, CodecError*)>;

struct WriterCase {
    const char* name;
    Writer write;
};

const WriterCase kWriters[] = {
    {"WriteZrvFile", [](const std::string& p, const RunImage& i, CodecError* why) { return WriteZrvFile(p.c_str(), &i, why); }},
    {"WriteBitmap24", [](const std::string& p, const RunImage& i, CodecError* why) { return WriteBitmap24(p.c_str(), &i, why); }},
};

// A picture whose ZRV and BMP files both take about `runs` x 3 bytes or more.
RunImage Picture(uint16_t width, uint16_t height) {
    Runs runs;
    for (uint32_t i = 0; i < uint32_t{width} * height; ++i) runs.push_back({1, static_cast<int>(i * 0x9E37)});
    return MakeImage(width, height, 7, runs);
}

const Bytes kOldContent = FromHex("4F 4C 44 20 63 6F 6E 74 65 6E 74 0A");  // "OLD content\n"

mode_t ModeOf(const std::string& path) {
    struct stat info {};
    ::stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

}  // namespace

TEST(codec_failed_write, ExistingOutputKeptAndNoTemporaryLeft) {
    if (!FailingFolder().available()) GTEST_SKIP() << FailingFolder::WhyUnavailable();
    // Small files fail when the buffer is flushed at the end; large ones while the
    // bytes are still being written. Both must leave the old output as it was.
    struct Size {
        const char* name;
        uint16_t width, height;
    };
    const Size sizes[] = {
        {"fails at the flush", 60, 30},         // ~5.4 KB, inside the stream buffer
        {"fails during the writes", 700, 700},  // ~1.5 MB, past the stream buffer
    };
    for (const WriterCase& writer : kWriters) {
        for (const Size& size : sizes) {
            SCOPED_TRACE(::testing::Message() << writer.name << ", " << size.name);
            FailingFolder dir;
            const std::string out = dir.File("out.img");
            WriteFileBytes(out, kOldContent);
            RunImage image = Picture(size.width, size.height);
            ImageGuard guard{&image};
            CodecError why = CodecError::None;
            ASSERT_TRUE(dir.Start());
            const bool ok = writer.write(out, image, &why);
            dir.Stop();
            EXPECT_FALSE(ok);
            EXPECT_EQ(why, dir.Reason());
            EXPECT_EQ(ReadFileBytes(out), kOldContent);
            EXPECT_EQ(dir.List(), std::vector<std::string>{"out.img"});

            // Without the limit the same write goes through and replaces the file.
            ASSERT_TRUE(writer.write(out, image, nullptr));
            EXPECT_GT(ReadFileBytes(out).size(), 5000u);
            EXPECT_EQ(dir.List(), std::vector<std::string>{"out.img"});
        }
    }
}

TEST(codec_failed_write, NoOutputBeforeMeansNoneAfter) {
    if (!FailingFolder().available()) GTEST_SKIP() << FailingFolder::WhyUnavailable();
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        FailingFolder dir;
        RunImage image = Picture(60, 30);
        ImageGuard guard{&image};
        ASSERT_TRUE(dir.Start());
        const bool ok = writer.write(dir.File("out.img"), image, nullptr);
        dir.Stop();
        EXPECT_FALSE(ok);
        EXPECT_TRUE(dir.List().empty());
    }
}

TEST(codec_failed_write, ReadOnlyOutputLeftAlone) {
    // Mode 0444: refused, as opening it for writing would be (root included), and
    // neither content nor mode changes.
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        const std::string out = dir.File("out.img");
        WriteFileBytes(out, kOldContent);
        ASSERT_EQ(::chmod(out.c_str(), 0444), 0);
        RunImage image = Picture(2, 2);
        ImageGuard guard{&image};
        CodecError why = CodecError::None;
        EXPECT_FALSE(writer.write(out, image, &why));
        EXPECT_EQ(why, CodecError::OutputReadOnly);
        EXPECT_EQ(ReadFileBytes(out), kOldContent);
        EXPECT_EQ(ModeOf(out), 0444u);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"out.img"});
    }
}

TEST(codec_failed_write, FolderOrMissingFolderRefused) {
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        ASSERT_TRUE(CreateFolder(dir.File("sub")));
        RunImage image = Picture(2, 2);
        ImageGuard guard{&image};

        CodecError why = CodecError::None;
        EXPECT_FALSE(writer.write(dir.File("sub"), image, &why));
        EXPECT_EQ(why, CodecError::OutputNotFile);

        EXPECT_FALSE(writer.write(dir.File("missing/out.img"), image, &why));
        EXPECT_EQ(why, CodecError::FolderMissing);

        EXPECT_EQ(dir.List(), std::vector<std::string>{"sub"});
        EXPECT_TRUE(std::filesystem::is_empty(dir.File("sub")));
    }
}

TEST(codec_failed_write, WritableOutputReplacedKeepingItsMode) {
    for (const WriterCase& writer : kWriters) {
        SCOPED_TRACE(writer.name);
        TempDir dir;
        const std::string out = dir.File("out.img");
        WriteFileBytes(out, Bytes(5000, 0xAB));  // longer than the new content
#ifdef _WIN32
        // Windows has no permission bits; a hidden file stays hidden.
        ASSERT_TRUE(SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_HIDDEN));
#else
        ASSERT_EQ(::chmod(out.c_str(), 0640), 0);
#endif
        RunImage image = Picture(2, 1);
        ImageGuard guard{&image};
        ASSERT_TRUE(writer.write(out, image, nullptr));
        const Bytes now = ReadFileBytes(out);
        EXPECT_EQ(now.size(), std::string(writer.name) == "WriteZrvFile" ? 14u + 6u : 54u + 8u);
#ifdef _WIN32
        EXPECT_EQ(GetFileAttributesA(out.c_str()) & FILE_ATTRIBUTE_HIDDEN, DWORD{FILE_ATTRIBUTE_HIDDEN});
#else
        EXPECT_EQ(ModeOf(out), 0640u);
#endif
        EXPECT_EQ(dir.List(), std::vector<std::string>{"out.img"});
    }
}

TEST(codec_failed_write, RelativeOutputPathWritesInTheWorkingFolder) {
    // A bare file name has no folder part: the temporary file goes to the working
    // folder, beside the output.
    TempDir dir;
    const std::filesystem::path previous = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
    RunImage image = Picture(2, 1);
    const bool zrv = WriteZrvFile("out.zrv", &image);
    const bool bmp = WriteBitmap24("out.bmp", &image);
    ClearRunImage(&image);
    std::filesystem::current_path(previous);
    EXPECT_TRUE(zrv);
    EXPECT_TRUE(bmp);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"out.bmp", "out.zrv"}));
}

TEST(codec_output_file, UncommittedFileLeavesNothingBehind) {
    TempDir dir;
    const std::string out = dir.File("out.img");
    WriteFileBytes(out, kOldContent);
    {
        OutputFile file;
        ASSERT_TRUE(file.Open(out.c_str(), nullptr));
        file.Write("new content", 11);
    }
    EXPECT_EQ(ReadFileBytes(out), kOldContent);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"out.img"});
}

TEST(codec_output_file, ReservedSpaceIsNotContent) {
    // The room a writer asks for ahead is a hint: the file holds what was written,
    // whether the hint was more (a writer that stopped short) or less.
    const size_t sizes[][2] = {{size_t{4} << 20, 11}, {11, 11}, {5, 11}};
    for (const auto& [reserved, written] : sizes) {
        SCOPED_TRACE(reserved);
        TempDir dir;
        const std::string out = dir.File("out.img");
        WriteFileBytes(out, kOldContent);
        OutputFile file;
        ASSERT_TRUE(file.Open(out.c_str(), nullptr));
        file.Reserve(reserved);
        file.Write("new content", written);
        ASSERT_TRUE(file.Commit(nullptr));
        EXPECT_EQ(ReadFileBytes(out), Bytes(reinterpret_cast<const uint8_t*>("new content"),
                                            reinterpret_cast<const uint8_t*>("new content") + written));
    }
}

#ifndef _WIN32
TEST(codec_output_file, SpaceSetAsideAheadOfTheWritesIsGivenBack) {
    // A writer that doesn't tell its size gets room set aside ahead of its writes;
    // what lies past the end when it commits goes back to the file system, and the
    // file holds the bytes written: appends of every size, then a write at the start.
    struct Case {
        uint64_t reserved;  // Reserve asked for first (0: none)
        size_t pieces;
        size_t piece;
    };
    const Case cases[] = {
        {0, 1, 11},                        // far less than one step ahead
        {0, 300, 70000},                   // 20 MB of direct writes: several steps
        {0, 5000, 3000},                   // buffered appends
        {uint64_t{64} << 20, 10, 100000},  // a Reserve far past what came
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pieces * c.piece);
        TempDir dir;
        const std::string out = dir.File("out.img");
        OutputFile file;
        ASSERT_TRUE(file.Open(out.c_str(), nullptr));
        if (c.reserved != 0) file.Reserve(c.reserved);
        Bytes expected;
        Bytes piece(c.piece);
        for (size_t i = 0; i < c.pieces; ++i) {
            std::fill(piece.begin(), piece.end(), static_cast<uint8_t>(i * 7 + 1));
            file.Write(piece.data(), piece.size());
            expected.insert(expected.end(), piece.begin(), piece.end());
        }
        ASSERT_TRUE(file.WriteAt(0, "head", 4));
        std::copy_n("head", 4, expected.begin());
        ASSERT_TRUE(file.Commit(nullptr));
        EXPECT_EQ(ReadFileBytes(out), expected);
        struct stat info = {};
        ASSERT_EQ(stat(out.c_str(), &info), 0);
        // Its blocks: the size's own, not a step of room more.
        EXPECT_LE(static_cast<uint64_t>(info.st_blocks) * 512, static_cast<uint64_t>(info.st_size) + (1u << 20));
    }
}
#endif

#ifdef __linux__
// Pages of `path` in the page cache, by mincore on a mapping of the whole file.
size_t CachedPages(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    struct stat info = {};
    ::fstat(fd, &info);
    const size_t size = static_cast<size_t>(info.st_size);
    void* map = ::mmap(nullptr, size, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map == MAP_FAILED) return 0;
    const size_t page = static_cast<size_t>(::sysconf(_SC_PAGESIZE));
    std::vector<unsigned char> resident((size + page - 1) / page);
    size_t cached = 0;
    if (::mincore(map, size, resident.data()) == 0)
        for (unsigned char bits : resident) cached += bits & 1;
    ::munmap(map, size);
    return cached;
}

// The page cache's count of an open file's dirty pages (cachestat); -1 where the
// kernel has no such call.
long long DirtyPages(int fd) {
    struct {
        uint64_t offset = 0, length = 0;  // the whole file
    } range;
    struct {
        uint64_t cached, dirty, writeback, evicted, recentlyEvicted;
    } pages = {};
    if (::syscall(451, fd, &range, &pages, 0) != 0) return -1;
    return static_cast<long long>(pages.dirty);
}

TEST(codec_output_file, CleanCacheOfTheReplacedFileIsLetGoDirtyCacheKept) {
    // The new file is to take the memory of the old one's clean pages; pages not yet
    // written back are left alone (dropping them would first write out a file about
    // to go).
    for (const bool clean : {true, false}) {
        SCOPED_TRACE(clean ? "clean" : "dirty");
        TempDir dir;
        const std::string out = dir.File("out.img");
        WriteFileBytes(out, Bytes(size_t{1} << 20, 0x5a));
        const int kept = ::open(out.c_str(), O_RDONLY | O_CLOEXEC);  // the old file, after its replacement
        ASSERT_GE(kept, 0);
        if (clean) ASSERT_EQ(::fsync(kept), 0);
        if (DirtyPages(kept) < 0) {
            ::close(kept);
            GTEST_SKIP() << "this kernel can't tell clean pages from dirty ones (cachestat)";
        }
        (void)ReadFileBytes(out);  // all of it in the cache
        const std::string old = "/proc/self/fd/" + std::to_string(kept);
        const size_t before = CachedPages(old);
        ASSERT_GT(before, 200u);
        // The system's own write-back (other tests filling the page cache) may clean
        // the pages first; then there is no dirty case to see.
        const long long dirty = DirtyPages(kept);
        if (!clean && static_cast<size_t>(dirty) < before) {
            ::close(kept);
            GTEST_SKIP() << "the file was written back before it was replaced";
        }
        OutputFile file;
        ASSERT_TRUE(file.Open(out.c_str(), nullptr));
        if (clean) {
            EXPECT_LT(CachedPages(old), before / 8);
        } else {
            // Not a page dropped, nor sent to the disk.
            EXPECT_EQ(CachedPages(old), before);
            EXPECT_EQ(DirtyPages(kept), dirty);
        }
        file.Write("new", 3);
        ASSERT_TRUE(file.Commit(nullptr));
        EXPECT_EQ(ReadFileBytes(out), Bytes({'n', 'e', 'w'}));
        ::close(kept);
    }
}
#endif

TEST(picture_blocks, BuffersStartOnAHugePageAndGrowAndGoAsAnyBlock) {
    // Blocks of a buffer's size start on a huge page boundary (where the system has
    // them); every block keeps its bytes when it grows or shrinks.
    const PictureBlocks blocks;
    const size_t sizes[] = {1000, size_t{192} << 10, size_t{1} << 20, size_t{2} << 20, (size_t{3} << 20) + 1,
                            size_t{8} << 20};
    for (const size_t size : sizes) {
        SCOPED_TRACE(size);
        OwnedBlock<uint8_t> block(&blocks);
        ASSERT_TRUE(block.Resize(size));
#ifdef __linux__
        const bool buffer = size >= (size_t{192} << 10) && size < (size_t{4} << 20);
        if (buffer && ::sysconf(_SC_PAGESIZE) == 4096)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(block.get()) % (uintptr_t{2} << 20), 0u);
#endif
        for (size_t i = 0; i < size; i += 4093) block.get()[i] = static_cast<uint8_t>(i / 4093 + 1);
        block.get()[size - 1] = 0xA5;
        ASSERT_TRUE(block.Resize(size * 2 + 5));
        for (size_t i = 0; i < size; i += 4093) ASSERT_EQ(block.get()[i], static_cast<uint8_t>(i / 4093 + 1));
        EXPECT_EQ(block.get()[size - 1], 0xA5);
        ASSERT_TRUE(block.Resize(size / 2 + 1));
        EXPECT_EQ(block.get()[0], 1);
    }
}

TEST(codec_output_file, AnyFileNameIsWrittenAndReadUnderItsOwnName) {
    // UTF-8 names outside any one code page; on Windows they must reach the file
    // system through the wide-character calls to keep their spelling.
    const char* const names[] = {
        "Grüße aus Köln.zrv",
        "猫の写真 2.zrv",
        "Ωμέγα-Дом-🐱.zrv",
        "a;b,c=d+e[1]{2}'f'.zrv",
    };
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TempDir dir;
        ASSERT_TRUE(CreateFolder(dir.File("Ordner ä")));
        const std::string zrv = dir.File(std::string("Ordner ä/") + name);
        RunImage image = Picture(3, 2);
        ImageGuard guard{&image};
        ASSERT_TRUE(WriteZrvFile(zrv.c_str(), &image));
        ASSERT_TRUE(WriteBitmap24((zrv + ".bmp").c_str(), &image));
        // Replacing the file goes through the same names.
        ASSERT_TRUE(WriteZrvFile(zrv.c_str(), &image));

        RunImage back;
        ImageGuard backGuard{&back};
        ASSERT_TRUE(ReadZrvFile(&back, zrv.c_str()));
        EXPECT_EQ(RunsOf(back), RunsOf(image));
        EXPECT_EQ(ReadFileBytes(zrv + ".bmp").size(), 54u + 2 * 12);
        EXPECT_EQ(dir.List(), std::vector<std::string>{"Ordner ä"});
        EXPECT_EQ(ListFolder(dir.File("Ordner ä")), (std::vector<std::string>{name, std::string(name) + ".bmp"}));
    }
}
