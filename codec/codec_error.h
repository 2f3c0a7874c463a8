// Why a codec operation returned false. The operations keep their bool results; a
// caller that wants to tell the user what went wrong (the command-line converter)
// passes the address of a CodecError and gets the first failing step named.
#pragma once

namespace vorlix {

enum class CodecError {
    None = 0,
    CannotOpen,        // the input can't be opened for reading
    ReadFailed,        // the input can't be read to its end
    NotRegularFile,    // the input is a folder, pipe or device, not a file of known size
    EmptyFile,         // the input has no bytes
    NotBmp,            // no "BM" signature
    BadBmpHeader,      // a reserved word of the BMP file header is not 0
    Compressed,        // a BMP compression that is unknown, or not one for the file's depth
    UnsupportedDepth,  // bits per pixel other than 1, 4, 8, 16, 24, 32
    Truncated,         // the bytes end before the header, palette or rows do
    BadHeaderSize,     // a BMP information header size that no writer uses
    JpegInBmp,         // BMP compression 4: the pixels are a JPEG file
    PngInBmp,          // BMP compression 5: the pixels are a PNG file
    HuffmanBmp,        // OS/2 Huffman 1D compression
    Rle24Bmp,          // OS/2 RLE24 compression
    Depth64,           // 64 bits per pixel
    BadBitFields,      // a bit-field mask that is not contiguous or leaves the pixel
    NegativeWidth,     // the BMP's width is below 0
    TooLargeForZrv,    // width or height above 65535
    DamagedRle,        // RLE data that runs or moves out of the picture, or stops short of it
    NotZrv,            // no "MP" magic
    OutOfMemory,       // a buffer can't be had, or its size can't be represented
    NoPixels,          // width or height is 0: nothing to write as a BMP
    TooLarge,          // the BMP's 32-bit size fields can't describe the picture
    OutputReadOnly,    // the output exists and is read-only
    OutputNotFile,     // the output path names a folder
    CannotCreate,      // no file can be created in the output's folder
    WriteFailed,       // a write, the flush or the close failed for another reason (I/O error)
    OutputIsSource,    // the output names the source itself (same file, also through a link)
    DiskFull,          // ENOSPC: no space left on the output's file system
    QuotaExceeded,     // EDQUOT: the user's disk quota is used up
    FileTooLarge,      // EFBIG: past the file-size limit (ulimit -f) or the file system's
    BrokenPipe,        // EPIPE: the output is a pipe whose reader has gone
    ReadOnlyFileSystem,  // EROFS: the output's file system is mounted read-only
    NameTooLong,       // ENAMETOOLONG: the output's name or path is too long
    ReplaceDenied,     // the folder refuses the rename over the output (sticky folder, EPERM/EACCES)
    FolderNotWritable,  // the output is writable but its folder is not, and replacing it needs a new file there
    FolderMissing,     // the output's folder does not exist
    OutputIsTerminal,  // binary data would go to a terminal
    NoReader,          // the output is a named pipe that no one opened for reading in time
    IsFolder,          // the input is a folder
    NoWriter,          // the input is a named pipe that no one opened for writing in time
    // Pictures in other formats, read by the input layer's libraries.
    DamagedPng,        // libpng refused the file: bad CRC, cut short, bad compressed data
    DamagedJpeg,       // libjpeg refused the file or found its data corrupt
    DamagedGif,        // giflib refused the file, or it has no picture or no colour table
    DamagedWebp,       // libwebp refused the file
    DamagedTiff,       // the system's TIFF decoder refused the file (Windows)
    CmykJpeg,          // a CMYK or YCCK JPEG: refused, there is no colour management here
    AnimatedWebp,      // an animated WebP
    OverMemoryLimit,   // its runs or decoding buffer would pass the documented ceiling
    FormatNotInBuild,  // PNG, JPEG, GIF or WebP in a build without the picture libraries
    ScratchFailed,     // a scratch file in the temporary folder could not be made or written
    // Outputs in shared folders, refused as the kernel's protected_symlinks and
    // protected_regular refuse them, and links that never end.
    UntrustedLink,     // a link in a sticky world-writable folder, owned by neither us nor the folder's owner
    OthersFileInSharedFolder,  // another user's file in a sticky world-writable folder
    LinkLoop,          // the output's links loop (ELOOP)
    OverWorkLimit,     // decoding would take more work than the file's size allows (a hostile file)
    NoSuchFile,        // the input does not exist (ENOENT, also a missing folder on its path)
    PermissionDenied,  // the input may not be read (EACCES, EPERM)
    FolderPermissionDenied,  // no new file may be created in the output's folder (EACCES, EPERM)
    FormatLibraryMissing,  // the library that reads or writes the format (libpng, ...) can't be loaded
};

// A short English phrase for messages, such as "compressed BMP not supported".
const char* DescribeCodecError(CodecError error);

// True for the errors that concern the output rather than the source (a full disk,
// a read-only output folder, the output being the source itself): a message about
// one names both files.
bool IsOutputError(CodecError error);

// Stores `error` when the caller asked for a reason; returns false so that a failing
// step can `return Fail(why, ...)`.
inline bool Fail(CodecError* why, CodecError error) {
    if (why) *why = error;
    return false;
}

}  // namespace vorlix
