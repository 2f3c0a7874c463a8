// Why a codec operation returned false. The operations keep their bool results; a
// caller that wants to tell the user what went wrong (the command-line converter)
// passes the address of a CodecError and gets the first failing step named.
#pragma once

enum class CodecError {
    None = 0,
    CannotOpen,        // the input can't be opened for reading
    ReadFailed,        // the input can't be read to its end
    NotRegularFile,    // the input is a folder, pipe or device, not a file of known size
    EmptyFile,         // the input has no bytes
    NotBmp,            // no "BM" signature
    BadBmpHeader,      // a reserved word of the BMP file header is not 0
    Compressed,        // compression field is not 0 (RLE or bit-field bitmaps)
    UnsupportedDepth,  // bits per pixel other than 1, 4, 8, 16, 24, 32
    Truncated,         // the bytes end before the header, palette or rows do
    NotZrv,            // no "MP" magic
    OutOfMemory,       // a buffer can't be had, or its size can't be represented
    NoPixels,          // width or height is 0: nothing to write as a BMP
    TooLarge,          // the BMP's 32-bit size fields can't describe the picture
    OutputReadOnly,    // the output exists and is read-only
    OutputNotFile,     // the output path names a folder
    CannotCreate,      // no file can be created in the output's folder
    WriteFailed,       // a write, the flush or the close failed (disk full, I/O error)
    // Pictures in other formats, read by the input layer's libraries.
    DamagedPng,        // libpng refused the file: bad CRC, cut short, bad compressed data
    DamagedJpeg,       // libjpeg refused the file or found its data corrupt
    DamagedGif,        // giflib refused the file, or it has no picture or no colour table
    DamagedWebp,       // libwebp refused the file
    CmykJpeg,          // a CMYK or YCCK JPEG: refused, there is no colour management here
    AnimatedWebp,      // an animated WebP
    PictureTooLarge,   // wider or taller than the 65535 pixels of a ZRV header
    OverMemoryLimit,   // its runs or decoding buffer would pass the documented ceiling
};

// A short English phrase for messages, such as "compressed BMP not supported".
const char* DescribeCodecError(CodecError error);

// Stores `error` when the caller asked for a reason; returns false so that a failing
// step can `return Fail(why, ...)`.
inline bool Fail(CodecError* why, CodecError error) {
    if (why) *why = error;
    return false;
}
