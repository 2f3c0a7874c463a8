#include "codec/codec_error.h"

const char* DescribeCodecError(CodecError error) {
    switch (error) {
        case CodecError::None: return "no error";
        case CodecError::CannotOpen: return "cannot open";
        case CodecError::ReadFailed: return "cannot be read whole";
        case CodecError::NotRegularFile: return "not a regular file (a folder, pipe or device)";
        case CodecError::EmptyFile: return "empty file";
        case CodecError::NotBmp: return "not a BMP file";
        case CodecError::BadBmpHeader: return "not a BMP file (reserved header words are not 0)";
        case CodecError::Compressed: return "compressed BMP not supported";
        case CodecError::UnsupportedDepth: return "depth not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)";
        case CodecError::Truncated: return "truncated";
        case CodecError::NotZrv: return "not a ZRV file";
        case CodecError::OutOfMemory: return "not enough memory";
        case CodecError::NoPixels: return "picture has no pixels (width or height is 0)";
        case CodecError::TooLarge: return "picture too large for a BMP file";
        case CodecError::OutputReadOnly: return "cannot write: output is read-only";
        case CodecError::OutputNotFile: return "cannot write: output is a folder";
        case CodecError::CannotCreate: return "cannot write: cannot create a file in the output folder";
        case CodecError::WriteFailed: return "cannot write: write failed (disk full?)";
        case CodecError::DamagedPng: return "damaged PNG file";
        case CodecError::DamagedJpeg: return "damaged JPEG file";
        case CodecError::DamagedGif: return "damaged GIF file";
        case CodecError::DamagedWebp: return "damaged WebP file";
        case CodecError::CmykJpeg: return "CMYK JPEG not supported";
        case CodecError::AnimatedWebp: return "animated WebP not supported";
        case CodecError::PictureTooLarge: return "picture too large for a ZRV file";
        case CodecError::OverMemoryLimit: return "picture needs more than 512 MiB to convert";
    }
    return "unknown error";
}
