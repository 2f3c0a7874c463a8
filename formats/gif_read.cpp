// GIF through giflib's line interface: the records up to the first picture (a
// graphics control block before it may name a transparent index), then that
// picture's lines with DGifGetLine as they are decompressed. Interlaced pictures
// store their lines in four passes and are collected in one buffer of indices.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>

#include "codec/zrv_header.h"
#include "formats/gif_read.h"
#include "formats/row_feeder.h"
#include "formats/shared_library.h"

#define VORLIX_GIF_FUNCTIONS(X)                                                                                   \
    X(DGifOpen) X(DGifCloseFile) X(DGifGetRecordType) X(DGifGetExtension) X(DGifGetExtensionNext)                \
    X(DGifExtensionToGCB) X(DGifGetImageDesc) X(DGifGetLine) X(GifErrorString)

namespace vorlix {

namespace {

struct GifFunctions {
    VORLIX_GIF_FUNCTIONS(VORLIX_LIBRARY_MEMBER)
};

// giflib's functions, the library opened on the first call (formats/shared_library.h).
const GifFunctions* OpenLibgif(std::string* detail) {
    return OpenLibraryOnce<GifFunctions>(VORLIX_LIBGIF_SONAME, VORLIX_LIBRARY_FILL(VORLIX_GIF_FUNCTIONS), detail);
}

// The same in the steps that run once DecodeGif has opened it.
const GifFunctions& Libgif() { return *OpenLibgif(nullptr); }

struct GifSource {
    const uint8_t* bytes;
    size_t size;
    size_t at;
};

int ReadBytes(GifFileType* gif, GifByteType* to, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    const size_t n = std::min(static_cast<size_t>(std::max(count, 0)), source->size - source->at);
    std::memcpy(to, source->bytes + source->at, n);
    source->at += n;
    return static_cast<int>(n);
}

struct GifJob {
    GifFileType* gif = nullptr;
    GifSource source{};
    RowFeeder feeder;
    uint8_t* lines = nullptr;  // one frame line, or the whole frame when interlaced

    ~GifJob() {
        if (gif) Libgif().DGifCloseFile(gif, nullptr);
        ResizeBuffer(&lines, 0);
    }
};

bool Damaged(const GifJob& job, CodecError* why, std::string* detail, const char* words = nullptr) {
    // giflib names the step that failed; when the bytes ran out, that is the cause.
    if (job.source.at == job.source.size) words = "the file ends early";
    if (!words && job.gif) words = Libgif().GifErrorString(job.gif->Error);
    if (words) *detail = words;
    return Fail(why, CodecError::DamagedGif);
}

}  // namespace

bool DecodeGif(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
               std::string* detail) {
    if (!OpenLibgif(detail)) return Fail(why, CodecError::FormatLibraryMissing);
    GifJob job;
    job.source = {bytes, size, 0};
    int error = 0;
    job.gif = Libgif().DGifOpen(&job.source, ReadBytes, &error);
    if (!job.gif) return Damaged(job, why, detail, Libgif().GifErrorString(error));
    GifFileType* gif = job.gif;

    // The records before the first picture.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record;
        if (Libgif().DGifGetRecordType(gif, &record) != GIF_OK) return Damaged(job, why, detail);
        if (record == IMAGE_DESC_RECORD_TYPE) break;
        if (record == TERMINATE_RECORD_TYPE) return Damaged(job, why, detail, "no picture in the file");
        if (record != EXTENSION_RECORD_TYPE) return Damaged(job, why, detail, "unknown record");
        int code = 0;
        GifByteType* block = nullptr;
        if (Libgif().DGifGetExtension(gif, &code, &block) != GIF_OK) return Damaged(job, why, detail);
        if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
            GraphicsControlBlock control;
            if (Libgif().DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
        }
        while (block)
            if (Libgif().DGifGetExtensionNext(gif, &block) != GIF_OK) return Damaged(job, why, detail);
    }
    if (Libgif().DGifGetImageDesc(gif) != GIF_OK) return Damaged(job, why, detail);

    const GifImageDesc& frame = gif->Image;
    if (frame.Left < 0 || frame.Top < 0 || frame.Width < 0 || frame.Height < 0)
        return Damaged(job, why, detail, "bad picture position");
    const uint32_t left = static_cast<uint32_t>(frame.Left);
    const uint32_t top = static_cast<uint32_t>(frame.Top);
    const uint32_t frameWidth = static_cast<uint32_t>(frame.Width);
    const uint32_t frameHeight = static_cast<uint32_t>(frame.Height);
    const uint32_t width = std::max<uint32_t>(static_cast<uint32_t>(std::max(gif->SWidth, 0)), left + frameWidth);
    const uint32_t height = std::max<uint32_t>(static_cast<uint32_t>(std::max(gif->SHeight, 0)), top + frameHeight);
    if (!FitsZrv(width, height)) return Fail(why, CodecError::TooLargeForZrv);
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors) return Damaged(job, why, detail, "no colour table");

    // B, G, R of every index: the colour table's, black past its end, the background
    // for the transparent index.
    uint8_t colours[256][3] = {};
    for (int k = 0; k < std::min(map->ColorCount, 256); ++k) {
        colours[k][0] = map->Colors[k].Blue;
        colours[k][1] = map->Colors[k].Green;
        colours[k][2] = map->Colors[k].Red;
    }
    const Background& background = options.background;
    const uint8_t back[3] = {background.blue, background.green, background.red};
    if (transparent >= 0 && transparent < 256) std::memcpy(colours[transparent], back, 3);

    // The work: each frame row is decompressed and laid on a screen row; the rows
    // outside the frame are copies of one background row, in proportion to their runs.
    if (uint64_t{frameHeight} * std::max(width, frameWidth) > options.maxWork) return Fail(why, CodecError::OverWorkLimit);

    // The frame's lines: one at a time, or all of them for an interlaced frame. An
    // LZW code takes at least 3 bits and stands for at most 4096 pixels, which tells
    // a file too short for its frame before a buffer is made for it.
    const uint64_t bytesLeft = job.source.size - job.source.at;
    if (frame.Interlace && uint64_t{frameWidth} * frameHeight > (bytesLeft * 8 / 3 + 1) * 4096)
        return Damaged(job, why, detail, "the file is too short for its picture");
    PictureOptions budget = options;
    size_t lineBytes = 0;
    if (!PictureBufferBytes(frameWidth, frame.Interlace ? frameHeight : 1, &budget, &lineBytes, why)) return false;
    if (!ResizeBuffer(&job.lines, lineBytes)) return Fail(why, CodecError::OutOfMemory);

    RowFeeder& feeder = job.feeder;
    if (!feeder.Begin(image, static_cast<uint16_t>(width), static_cast<uint16_t>(height), RowLayout::Bgr, budget,
                      why))
        return false;
    if (frame.Interlace && frameWidth != 0) {
        static const uint32_t kStart[] = {0, 4, 2, 1};
        static const uint32_t kStep[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (uint32_t y = kStart[pass]; y < frameHeight; y += kStep[pass])
                if (Libgif().DGifGetLine(gif, job.lines + size_t{y} * frameWidth, frame.Width) != GIF_OK)
                    return Damaged(job, why, detail);
    }

    bool backgroundBefore = false;  // the row taken last is all background
    for (uint32_t y = 0; y < height; ++y) {
        const bool inFrame = y >= top && y - top < frameHeight && frameWidth != 0;
        if (!inFrame && backgroundBefore) {
            if (!feeder.Repeat(why)) return false;
            continue;
        }
        backgroundBefore = !inFrame;
        uint8_t* row = feeder.Row();
        const uint8_t* indices = nullptr;
        if (inFrame && frame.Interlace) {
            indices = job.lines + size_t{y - top} * frameWidth;
        } else if (inFrame) {
            if (Libgif().DGifGetLine(gif, job.lines, frame.Width) != GIF_OK) return Damaged(job, why, detail);
            indices = job.lines;
        }
        uint8_t* to = row;
        for (uint32_t x = 0; x < width; ++x, to += 3) {
            const bool inside = indices && x >= left && x - left < frameWidth;
            std::memcpy(to, inside ? colours[indices[x - left]] : back, 3);
        }
        if (!feeder.Push(row, why)) return false;
    }
    return feeder.Finish(why);
}

}  // namespace vorlix
