// Pictures on Windows through the system's own codecs, the Windows Imaging Component:
// PNG, JPEG, GIF, TIFF (and WebP where Windows has its decoder), each decoded to 8-bit
// B,G,R,A rows and taken by the same RowFeeder as the Linux readers' rows, so that the
// same pixels give the same runs.
//
// What differs from the Linux readers is the decoders' own work: JPEG's IDCT and
// upsampling round differently from libjpeg-turbo's, so a JPEG's colours may be off by
// a step or two; 16-bit PNG channels are cut to 8 bits by the system's converter.
// GIF: the first frame on a canvas of the logical screen, as on Linux. TIFF: the first
// page. CMYK pictures are refused (CmykJpeg for a JPEG, DamagedTiff for a TIFF).
#include "formats/picture_read.h"

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <propvarutil.h>
#include <wincodec.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>

#include "codec/zrv_header.h"
#include "formats/row_feeder.h"
#include "formats/wic_com.h"

namespace vorlix {

namespace {

struct Format {
    CodecError damaged;  // what a refusal by the decoder is called
    bool logicalScreen;  // GIF: the frame lies on a canvas of the logical screen
};

bool Damaged(const Format& format, HRESULT result, CodecError* why, std::string* detail) {
    char words[64];
    std::snprintf(words, sizeof words, "Windows Imaging Component error 0x%08lX", static_cast<unsigned long>(result));
    *detail = words;
    return Fail(why, format.damaged);
}

// A 16-bit unsigned number from a metadata reader, by its query ("/logscrdesc/Width").
bool ReadNumber(IWICMetadataQueryReader* reader, const wchar_t* query, uint32_t* value) {
    PROPVARIANT variant;
    PropVariantInit(&variant);
    const bool got = SUCCEEDED(reader->GetMetadataByName(query, &variant)) && variant.vt == VT_UI2;
    if (got) *value = variant.uiVal;
    PropVariantClear(&variant);
    return got;
}

// Where a GIF's first frame lies on the logical screen, and the screen's size (grown
// to hold the frame). False leaves the canvas as the frame itself.
void GifCanvas(IWICBitmapDecoder* decoder, IWICBitmapFrameDecode* frame, uint32_t frameWidth, uint32_t frameHeight,
               uint32_t* left, uint32_t* top, uint32_t* width, uint32_t* height) {
    *left = *top = 0;
    *width = frameWidth;
    *height = frameHeight;
    ComRef<IWICMetadataQueryReader> screen, image;
    uint32_t screenWidth = 0, screenHeight = 0, frameLeft = 0, frameTop = 0;
    if (FAILED(decoder->GetMetadataQueryReader(screen.put())) || FAILED(frame->GetMetadataQueryReader(image.put())))
        return;
    if (!ReadNumber(screen.get(), L"/logscrdesc/Width", &screenWidth) ||
        !ReadNumber(screen.get(), L"/logscrdesc/Height", &screenHeight) ||
        !ReadNumber(image.get(), L"/imgdesc/Left", &frameLeft) || !ReadNumber(image.get(), L"/imgdesc/Top", &frameTop))
        return;
    *left = frameLeft;
    *top = frameTop;
    *width = std::max(screenWidth, frameLeft + frameWidth);
    *height = std::max(screenHeight, frameTop + frameHeight);
}

bool DecodeWithWic(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options,
                   const Format& format, CodecError* why, std::string* detail) {
    if (size > UINT_MAX) return Fail(why, CodecError::OverMemoryLimit);
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    HRESULT result = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                      reinterpret_cast<void**>(factory.put()));
    if (FAILED(result)) {
        *detail = "the Windows Imaging Component is not available";
        return Fail(why, CodecError::FormatNotInBuild);
    }
    ComRef<IWICStream> stream;
    if (FAILED(result = factory->CreateStream(stream.put())) ||
        FAILED(result = stream->InitializeFromMemory(const_cast<BYTE*>(bytes), static_cast<DWORD>(size))))
        return Damaged(format, result, why, detail);
    ComRef<IWICBitmapDecoder> decoder;
    result = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
    if (result == WINCODEC_ERR_COMPONENTNOTFOUND) {
        *detail = "Windows has no decoder for it";
        return Fail(why, CodecError::FormatNotInBuild);
    }
    if (FAILED(result)) return Damaged(format, result, why, detail);
    ComRef<IWICBitmapFrameDecode> frame;
    if (FAILED(result = decoder->GetFrame(0, frame.put()))) return Damaged(format, result, why, detail);

    UINT frameWidth = 0, frameHeight = 0;
    if (FAILED(result = frame->GetSize(&frameWidth, &frameHeight))) return Damaged(format, result, why, detail);
    WICPixelFormatGUID pixels;
    if (FAILED(result = frame->GetPixelFormat(&pixels))) return Damaged(format, result, why, detail);
    if (IsEqualGUID(pixels, GUID_WICPixelFormat32bppCMYK) || IsEqualGUID(pixels, GUID_WICPixelFormat64bppCMYK) ||
        IsEqualGUID(pixels, GUID_WICPixelFormat40bppCMYKAlpha) || IsEqualGUID(pixels, GUID_WICPixelFormat80bppCMYKAlpha)) {
        if (format.damaged == CodecError::DamagedJpeg) return Fail(why, CodecError::CmykJpeg);
        *detail = "CMYK not supported";
        return Fail(why, format.damaged);
    }
    uint32_t left = 0, top = 0, width = frameWidth, height = frameHeight;
    if (format.logicalScreen) GifCanvas(decoder.get(), frame.get(), frameWidth, frameHeight, &left, &top, &width, &height);
    if (!FitsZrv(width, height)) return Fail(why, CodecError::TooLargeForZrv);
    if (width == 0 || height == 0) return Damaged(format, E_FAIL, why, detail);

    ComRef<IWICFormatConverter> converter;
    if (FAILED(result = factory->CreateFormatConverter(converter.put())) ||
        FAILED(result = converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                              nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return Damaged(format, result, why, detail);

    RowFeeder feeder;
    if (!feeder.Begin(image, static_cast<uint16_t>(width), static_cast<uint16_t>(height), RowLayout::Bgra, options,
                      why))
        return false;
    const UINT frameStride = frameWidth * 4;  // at most 65535 * 4: no wrap
    for (uint32_t y = 0; y < height; ++y) {
        uint8_t* row = feeder.Row();
        const bool inFrame = y >= top && y - top < frameHeight;
        if (width != frameWidth || !inFrame) std::memset(row, 0, size_t{width} * 4);  // transparent canvas
        if (inFrame) {
            const WICRect line = {0, static_cast<INT>(y - top), static_cast<INT>(frameWidth), 1};
            if (FAILED(result = converter->CopyPixels(&line, frameStride, frameStride, row + size_t{left} * 4)))
                return Damaged(format, result, why, detail);
        }
        if (!feeder.Push(row, why)) return false;
    }
    return feeder.Finish(why);
}

}  // namespace

bool DecodeFormat(PictureFormat format, RunImage* image, const uint8_t* bytes, size_t size,
                  const PictureOptions& options, CodecError* why, std::string* detail) {
    // What a decoder's refusal is called in each format; GIF's frame lies on its screen.
    auto decode = [&](CodecError damaged, bool logicalScreen) {
        return DecodeWithWic(image, bytes, size, options, {damaged, logicalScreen}, why, detail);
    };
    switch (format) {
        case PictureFormat::Png: return decode(CodecError::DamagedPng, false);
        case PictureFormat::Jpeg: return decode(CodecError::DamagedJpeg, false);
        case PictureFormat::Gif: return decode(CodecError::DamagedGif, true);
        case PictureFormat::Webp: return decode(CodecError::DamagedWebp, false);
        case PictureFormat::Tiff: return decode(CodecError::DamagedTiff, false);
        case PictureFormat::Bmp:
        case PictureFormat::Unknown: break;
    }
    return Fail(why, CodecError::NotBmp);
}

}  // namespace vorlix
