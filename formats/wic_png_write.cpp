// PNG output on Windows through the system's PNG encoder (the Windows Imaging
// Component). The encoder writes into the files layer's new file through a COM
// stream, so the output appears whole or not at all as with libpng; the rows go to it
// a band of about 1 MiB at a time, so memory stays at a band whatever the picture's
// size.
#include "formats/png_write.h"

#include <windows.h>
// After windows.h, which they build on.
#include <objbase.h>
#include <wincodec.h>

#include <algorithm>
#include <new>

#include "codec/pixels.h"
#include "codec/run_image.h"
#include "formats/wic_com.h"
#include "formats/wic_output_stream.h"

namespace vorlix {

namespace {

constexpr size_t kBandBytes = size_t{1} << 20;

}  // namespace

// Declared in the order they are made: the COM objects go before COM itself ends.
struct PngRowWriter::Wic {
    ComScope com;
    ComRef<IWICImagingFactory> factory;
    ComRef<IStream> stream;
    ComRef<IWICBitmapEncoder> encoder;
    ComRef<IWICBitmapFrameEncode> frame;
    OwnedBlock<uint8_t> band;  // rows of B, G, R bytes, top row first
    UINT stride = 0;           // bytes of one row
    UINT bandRows = 0;         // rows that the band holds
    UINT rowsInBand = 0;       // rows in it that the encoder has not had yet
};

PngRowWriter::PngRowWriter() = default;
PngRowWriter::~PngRowWriter() = default;

bool PngRowWriter::Open(const char* path, uint16_t width, uint16_t height, CodecError* why, std::string*) {
    if (width == 0 || height == 0) return Fail(why, CodecError::NoPixels);
    width_ = width;
    wic_.reset(new (std::nothrow) Wic);
    if (!wic_) return Fail(why, CodecError::OutOfMemory);
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                reinterpret_cast<void**>(wic_->factory.put()))) ||
        FAILED(wic_->factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, wic_->encoder.put())))
        return Fail(why, CodecError::FormatNotInBuild);
    wic_->stride = UINT{width} * 3;  // at most 196605
    wic_->bandRows = static_cast<UINT>(std::clamp<size_t>(kBandBytes / wic_->stride, 1, height));
    if (!wic_->band.Resize(size_t{wic_->bandRows} * wic_->stride)) return Fail(why, CodecError::OutOfMemory);

    if (!out_.Open(path, why)) return false;
    *wic_->stream.put() = NewOutputFileStream(&out_);
    if (!wic_->stream) return Fail(why, CodecError::OutOfMemory);
    WICPixelFormatGUID pixels = GUID_WICPixelFormat24bppBGR;
    if (FAILED(wic_->encoder->Initialize(wic_->stream.get(), WICBitmapEncoderNoCache)) ||
        FAILED(wic_->encoder->CreateNewFrame(wic_->frame.put(), nullptr)) ||
        FAILED(wic_->frame->Initialize(nullptr)) || FAILED(wic_->frame->SetSize(width, height)) ||
        FAILED(wic_->frame->SetPixelFormat(&pixels)))
        return Fail(why, out_.WriteFailure());  // the file's own reason (a full disk...)
    // The encoder names the format it takes instead when it can't take this one.
    if (!IsEqualGUID(pixels, GUID_WICPixelFormat24bppBGR)) return Fail(why, CodecError::FormatNotInBuild);
    return true;
}

bool PngRowWriter::WriteRow(const uint16_t* pixels, CodecError* why) {
    uint8_t* to = wic_->band.get() + size_t{wic_->rowsInBand} * wic_->stride;
    for (uint32_t x = 0; x < width_; ++x, to += 3) {
        to[0] = PixelBlue(pixels[x]);
        to[1] = PixelGreen(pixels[x]);
        to[2] = PixelRed(pixels[x]);
    }
    if (++wic_->rowsInBand < wic_->bandRows) return true;
    wic_->rowsInBand = 0;
    if (FAILED(wic_->frame->WritePixels(wic_->bandRows, wic_->stride, wic_->bandRows * wic_->stride, wic_->band.get())))
        return Fail(why, out_.WriteFailure());
    return true;
}

bool PngRowWriter::Commit(CodecError* why) {
    const UINT rows = wic_->rowsInBand;
    wic_->rowsInBand = 0;
    if ((rows != 0 && FAILED(wic_->frame->WritePixels(rows, wic_->stride, rows * wic_->stride, wic_->band.get()))) ||
        FAILED(wic_->frame->Commit()) || FAILED(wic_->encoder->Commit()))
        return Fail(why, out_.WriteFailure());
    // The encoder is done with the stream: nothing writes into the file after this.
    wic_->frame.Reset();
    wic_->encoder.Reset();
    wic_->stream.Reset();
    return out_.Commit(why);
}

}  // namespace vorlix
