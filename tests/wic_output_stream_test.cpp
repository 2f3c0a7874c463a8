// The COM stream that the Windows Imaging Component's encoders write into: appends go
// to the whole-or-nothing output file, a seek back overwrites in place, a seek past
// the end leaves a gap of zeros, and nothing appears under the output's name before
// the file is committed. An output that can't seek (NUL) refuses a write after a
// seek back instead of putting the bytes in the wrong place.
#include <gtest/gtest.h>

#include <cstring>

#include "files/output_file.h"
#include "formats/wic_output_stream.h"
#include "test_files.h"

namespace vorlix {
namespace {

struct StreamRef {
    explicit StreamRef(IStream* stream) : stream(stream) {}
    ~StreamRef() {
        if (stream) stream->Release();
    }
    IStream* stream;
};

HRESULT Put(IStream* stream, const char* text, ULONG* written = nullptr) {
    return stream->Write(text, static_cast<ULONG>(std::strlen(text)), written);
}

uint64_t SeekTo(IStream* stream, int64_t offset, DWORD origin) {
    LARGE_INTEGER move;
    move.QuadPart = offset;
    ULARGE_INTEGER at;
    at.QuadPart = ~uint64_t{0};
    EXPECT_EQ(stream->Seek(move, origin, &at), S_OK);
    return at.QuadPart;
}

TEST(wic_output_stream, WritesSeeksAndCommits) {
    TempDir dir;
    const std::string path = dir.File("out.png");
    OutputFile out;
    ASSERT_TRUE(out.Open(path.c_str(), nullptr));
    StreamRef ref(NewOutputFileStream(&out));
    IStream* stream = ref.stream;
    ASSERT_NE(stream, nullptr);

    ULONG written = 0;
    EXPECT_EQ(Put(stream, "header..", &written), S_OK);
    EXPECT_EQ(written, 8u);
    EXPECT_EQ(Put(stream, "rows"), S_OK);
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_CUR), 12u);
    EXPECT_EQ(SeekTo(stream, 6, STREAM_SEEK_SET), 6u);
    EXPECT_EQ(Put(stream, "OK"), S_OK);                  // overwrites in place
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_CUR), 8u);
    EXPECT_EQ(Put(stream, "RO"), S_OK);                  // still inside: overwrites
    EXPECT_EQ(SeekTo(stream, 0, STREAM_SEEK_END), 12u);  // the end stayed
    EXPECT_EQ(Put(stream, "!"), S_OK);                   // appends
    EXPECT_EQ(SeekTo(stream, 2, STREAM_SEEK_END), 15u);  // past the end
    EXPECT_EQ(Put(stream, "end"), S_OK);
    LARGE_INTEGER back;
    back.QuadPart = -100;
    EXPECT_NE(stream->Seek(back, STREAM_SEEK_CUR, nullptr), S_OK);  // before the start
    STATSTG stat;
    EXPECT_EQ(stream->Stat(&stat, STATFLAG_NONAME), S_OK);
    EXPECT_EQ(stat.cbSize.QuadPart, 18u);
    char byte;
    ULONG read = 1;
    EXPECT_NE(stream->Read(&byte, 1, &read), S_OK);  // written, never read
    EXPECT_EQ(read, 0u);
    EXPECT_EQ(stream->Commit(STGC_DEFAULT), S_OK);

    EXPECT_FALSE(FileExists(path)) << "the stream's Commit must not name the file";
    ASSERT_TRUE(out.Commit(nullptr));
    const std::string expected("header" "OK" "RO" "ws" "!" "\0\0" "end", 18);  // rows' "ro" became "RO"
    EXPECT_EQ(ReadFileBytes(path), Bytes(expected.begin(), expected.end()));
}

TEST(wic_output_stream, UncommittedLeavesNothing) {
    TempDir dir;
    {
        OutputFile out;
        ASSERT_TRUE(out.Open(dir.File("out.png").c_str(), nullptr));
        StreamRef ref(NewOutputFileStream(&out));
        EXPECT_EQ(Put(ref.stream, "half a picture"), S_OK);
    }
    EXPECT_EQ(dir.List(), std::vector<std::string>{});
}

TEST(wic_output_stream, NoSeekingBackOnADevice) {
    OutputFile out;
    ASSERT_TRUE(out.Open("NUL", nullptr));
    StreamRef ref(NewOutputFileStream(&out));
    EXPECT_EQ(Put(ref.stream, "header"), S_OK);
    EXPECT_EQ(SeekTo(ref.stream, 2, STREAM_SEEK_SET), 2u);
    ULONG written = 99;
    EXPECT_NE(Put(ref.stream, "xx", &written), S_OK);
    EXPECT_EQ(written, 0u);
}

}  // namespace
}  // namespace vorlix
