// Arbitrary bytes as a PNG, JPEG, GIF or WebP file, through the picture formats layer
// alone (DecodePicture and the libraries under it), within a small work budget:
// - a refusal gives a reason of the picture formats (a picture's own fault or its
//   budget), never one that tells of a fault in the layer, such as rows miscounted;
// - a picture taken is a run image that covers its picture exactly, row by row;
// - a picture taken within the small budget is taken the same, run for run, with
//   a larger budget (the budget only refuses, it never changes a result),
//   and a second time with the same budget (nothing carries over between pictures).
// Inputs that announce no picture format are left to fuzz_encode.
#include <cstdint>
#include <cstring>

#include "codec/run_image.h"
#include "fuzz_pictures.h"

using namespace vorlix;

namespace {

PictureOptions SmallBudget() { return SmallPictureBudget({0x12, 0x9A, 0xF0}); }

// Four times as much of each, a budget that a picture within the small one must not
// notice.
PictureOptions LargerBudget() {
    PictureOptions options = SmallBudget();
    options.maxRunBytes *= 4;
    options.maxPictureBufferBytes *= 4;
    options.maxWork *= 4;
    return options;
}

bool PictureReason(CodecError why) {
    switch (why) {
        case CodecError::DamagedPng:
        case CodecError::DamagedJpeg:
        case CodecError::DamagedGif:
        case CodecError::DamagedWebp:
        case CodecError::CmykJpeg:
        case CodecError::AnimatedWebp:
        case CodecError::TooLargeForZrv:
        case CodecError::OverMemoryLimit:
        case CodecError::OverWorkLimit:
        case CodecError::OutOfMemory:
            return true;
        default:
            return false;
    }
}

bool Same(const RunImage& a, const RunImage& b) {
    return a.width == b.width && a.height == b.height && a.flags == b.flags && a.runCount == b.runCount &&
           (a.runCount == 0 || std::memcmp(a.runs, b.runs, size_t{a.runCount} * sizeof(PixelRun)) == 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const PictureFormat format = SniffPictureFormat(data, size);
    if (format == PictureFormat::Bmp || format == PictureFormat::Unknown) return 0;

    const PictureOptions small = SmallBudget();
    OwnedRunImage image;
    CodecError why = CodecError::None;
    if (!DecodePicture(&image, data, size, small, &why)) {
        FUZZ_CHECK(PictureReason(why));
        return 0;  // the runs made before the refusal are released with the image
    }
    FUZZ_CHECK(why == CodecError::None);
    CheckRows(image);

    OwnedRunImage again;
    FUZZ_CHECK(DecodePicture(&again, data, size, small, nullptr));
    FUZZ_CHECK(Same(image, again));

    OwnedRunImage larger;
    FUZZ_CHECK(DecodePicture(&larger, data, size, LargerBudget(), nullptr));
    FUZZ_CHECK(Same(image, larger));
    return 0;
}
