#include <gtest/gtest.h>

#include "codec/bmp_encode.h"
#include "codec/bmp_write.h"
#include "codec/zrv_file.h"
#include "test_files.h"

TEST(codec, WorkedExamplesRoundTrip) {
    // The 70-byte 2 x 2 24-bit bitmap.
    Bytes bmp = FromHex("42 4D 46 00 00 00 00 00 00 00 36 00 00 00 28 00 00 00 02 00 00 00 02 00 00 00 01 00 18 00"
                        "00 00 00 00 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
                        "FF 00 00 FF 00 00 00 00  FF 00 00 00 00 FF 00 00");
    ASSERT_EQ(bmp.size(), 70u);
    RunImage image;
    ASSERT_TRUE(EncodeBitmap(&image, bmp.data(), bmp.size()));
    EXPECT_EQ(image.runCount, 3u);
    TempDir dir;
    ASSERT_TRUE(WriteZrvFile(dir.File("a.zrv").c_str(), &image));
    EXPECT_EQ(ReadFileBytes(dir.File("a.zrv")),
              FromHex("4D 50 03 00 00 00 02 00 02 00 00 00 07 00 02 1F 00 01 1F 00 01 00 F8"));
    ClearRunImage(&image);
    ASSERT_TRUE(ReadZrvFile(&image, dir.File("a.zrv").c_str()));
    ASSERT_TRUE(WriteBitmap24(dir.File("b.bmp").c_str(), &image));
    ClearRunImage(&image);
    EXPECT_EQ(dir.List(), (std::vector<std::string>{"a.zrv", "b.bmp"}));
}
