/*
 * Gives each codec error its wording for the user, and tells errors about the output from the
 * others. The two switches are separate lists over the same enum and have to be kept in step:
 * every text that begins with "cannot write:" belongs to a code that IsOutputError accepts, and
 * OutputIsSource is the one accepted code worded differently. Neither function keeps any state, so
 * both can be called at any time and from any thread.
 */
#include "codec/codec_error.h"

namespace vorlix {

// Returns string literals, which last as long as the program: the caller must not free or change
// them, and never gets nullptr. The texts name no file, so a caller that handles several has to
// add the name itself.
const char* DescribeCodecError(CodecError error) {
    // There is no default case, so a compiler that warns about unhandled enumerators can point out
    // a new code that has no text yet.
    switch (error) {
        case CodecError::None: return "no error";
        case CodecError::CannotOpen: return "cannot open";
        case CodecError::ReadFailed: return "cannot be read whole";
        case CodecError::NotRegularFile: return "not a regular file (a folder, pipe or device)";
        case CodecError::EmptyFile: return "empty file";
        case CodecError::NotBmp: return "not a BMP file";
        case CodecError::BadBmpHeader: return "not a BMP file (reserved header words are not 0)";
        case CodecError::Compressed: return "BMP compression not supported (unknown, or not for this depth)";
        case CodecError::UnsupportedDepth: return "depth not supported (only 1, 4, 8, 16, 24 and 32 bits per pixel)";
        // ByteSource::ShortReadReason picks this when the bytes end early without a read error,
        // and ReadFailed when there was one.
        case CodecError::Truncated: return "truncated";
        case CodecError::BadHeaderSize: return "unknown BMP header size";
        case CodecError::JpegInBmp: return "JPEG inside BMP not supported";
        case CodecError::PngInBmp: return "PNG inside BMP not supported";
        case CodecError::HuffmanBmp: return "Huffman-compressed BMP not supported";
        case CodecError::Rle24Bmp: return "RLE24-compressed BMP not supported";
        case CodecError::Depth64: return "64-bit BMP not supported";
        case CodecError::BadBitFields: return "BMP bit fields not supported (a mask is not contiguous or leaves the pixel)";
        case CodecError::NegativeWidth: return "damaged BMP header (negative width)";
        // Concerns the limits of the ZRV format, while TooLarge below concerns those of BMP. Both
        // are about the picture, so IsOutputError returns false for them.
        case CodecError::TooLargeForZrv: return "picture too large for a ZRV file";
        case CodecError::DamagedRle: return "damaged BMP run-length data";
        case CodecError::NotZrv: return "not a ZRV file";
        case CodecError::OutOfMemory: return "not enough memory";
        case CodecError::NoPixels: return "picture has no pixels (width or height is 0)";
        case CodecError::TooLarge: return "picture too large for a BMP file";
        case CodecError::OutputReadOnly: return "cannot write: output is read-only";
        case CodecError::OutputNotFile: return "cannot write: output is a folder";
        case CodecError::CannotCreate: return "cannot write: cannot create a file in the output folder";
        // The reason ByteSink::FailureReason gives unless a sink overrides it. MemorySink doesn't,
        // so a write past its limit is reported with this text too.
        case CodecError::WriteFailed: return "cannot write: write failed (input/output error)";
        case CodecError::OutputIsSource: return "output would replace the source";
        case CodecError::DiskFull: return "cannot write: disk full";
        case CodecError::QuotaExceeded: return "cannot write: disk quota exceeded";
        case CodecError::FileTooLarge: return "cannot write: file too large (file size limit)";
        case CodecError::BrokenPipe: return "cannot write: broken pipe (the reader has gone)";
        case CodecError::ReadOnlyFileSystem: return "cannot write: read-only file system";
        case CodecError::NameTooLong: return "cannot write: output name too long";
        case CodecError::ReplaceDenied: return "cannot write: the folder does not allow replacing the output (sticky folder)";
        case CodecError::FolderNotWritable: return "cannot write: output folder is read-only (the output is replaced by a new file)";
        case CodecError::FolderMissing: return "cannot write: output folder does not exist";
        case CodecError::OutputIsTerminal: return "cannot write: output is a terminal (binary data not written)";
        case CodecError::NoReader: return "cannot write: no reader opened the pipe";
        // The input's counterpart of OutputNotFile, just as NoWriter is of NoReader; only the
        // output's codes count in IsOutputError.
        case CodecError::IsFolder: return "is a folder";
        case CodecError::NoWriter: return "no writer opened the pipe";
        case CodecError::DamagedPng: return "damaged PNG file";
        case CodecError::DamagedJpeg: return "damaged JPEG file";
        case CodecError::DamagedGif: return "damaged GIF file";
        case CodecError::DamagedWebp: return "damaged WebP file";
        case CodecError::DamagedTiff: return "damaged TIFF file";
        case CodecError::CmykJpeg: return "CMYK JPEG not supported";
        case CodecError::AnimatedWebp: return "animated WebP not supported";
        case CodecError::OverMemoryLimit: return "picture needs more memory to convert than its file's size allows";
        case CodecError::OverWorkLimit: return "picture needs more work to decode than its file's size allows";
        case CodecError::FormatNotInBuild: return "PNG, JPEG, GIF and WebP not supported in this build";
        case CodecError::UntrustedLink:
            return "cannot write: the output is another user's link in a shared folder (sticky, writable by all); not followed";
        case CodecError::OthersFileInSharedFolder:
            return "cannot write: the output is another user's file in a shared folder (sticky, writable by all); not replaced";
        case CodecError::LinkLoop: return "cannot write: the output is a link that loops back on itself";
        case CodecError::NoSuchFile: return "no such file";
        case CodecError::PermissionDenied: return "permission denied";
        case CodecError::FolderPermissionDenied: return "cannot write: permission denied in the output folder";
        case CodecError::FormatLibraryMissing: return "cannot load the picture library for this format";
        // A scratch file isn't the output, so this code isn't an output error although it may come
        // from a full disk.
        case CodecError::ScratchFailed: return "cannot hold the picture in a scratch file (temporary folder full or not writable)";
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum; without
    // this return, running off the end of the function would be undefined behaviour.
    return "unknown error";
}

// True where the trouble lies with the destination and not with the picture or its source.
// DiskFull gives true; DamagedPng and PermissionDenied give false, while FolderPermissionDenied,
// which is about the output folder, gives true.
bool IsOutputError(CodecError error) {
    switch (error) {
        case CodecError::OutputReadOnly:
        case CodecError::OutputNotFile:
        case CodecError::CannotCreate:
        case CodecError::WriteFailed:
        case CodecError::OutputIsSource:
        case CodecError::DiskFull:
        case CodecError::QuotaExceeded:
        case CodecError::FileTooLarge:
        case CodecError::BrokenPipe:
        case CodecError::ReadOnlyFileSystem:
        case CodecError::NameTooLong:
        case CodecError::ReplaceDenied:
        case CodecError::FolderNotWritable:
        case CodecError::FolderPermissionDenied:
        case CodecError::FolderMissing:
        case CodecError::OutputIsTerminal:
        case CodecError::NoReader:
        case CodecError::UntrustedLink:
        case CodecError::OthersFileInSharedFolder:
        case CodecError::LinkLoop:
            return true;
        // Takes None and the input errors, but also any code added later: a new output error has
        // to be listed above, as the compiler won't usually warn about it where a default exists.
        default:
            return false;
    }
}

}  // namespace vorlix
