/*
 * Recognises a picture by its first bytes and has it decoded under limits scaled to the file's
 * size. DecodePicture joins the steps: BudgetFor tightens the caller's limits, SniffPictureFormat
 * names the format, and DecodeFormat, which differs between builds, decodes or refuses it.
 */
#include "formats/picture_read.h"

#include <algorithm>
#include <cstring>


namespace vorlix {

PictureFormat SniffPictureFormat(const uint8_t* bytes, size_t size) {
    // The size test comes first, so memcmp stays within the bytes: a 10-byte file starting with
    // RIFF fails the WEBP test, which needs 8 + 4 = 12.
    auto startsWith = [&](size_t at, const char* text, size_t length) {
        return size >= at + length && std::memcmp(bytes + at, text, length) == 0;
    };
    if (startsWith(0, "\x89PNG\r\n\x1a\n", 8)) return PictureFormat::Png;
    if (startsWith(0, "\xFF\xD8\xFF", 3)) return PictureFormat::Jpeg;
    if (startsWith(0, "GIF87a", 6) || startsWith(0, "GIF89a", 6)) return PictureFormat::Gif;
    if (startsWith(0, "RIFF", 4) && startsWith(8, "WEBP", 4)) return PictureFormat::Webp;
    if (startsWith(0, "BM", 2)) return PictureFormat::Bmp;
#ifdef VORLIX_READS_TIFF
    if (startsWith(0, "II*\0", 4) || startsWith(0, "MM\0*", 4)) return PictureFormat::Tiff;
#endif
    return PictureFormat::Unknown;
}

const char* PicturePatterns() {
#ifdef VORLIX_READS_TIFF
    return "*.PNG;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.WEBP;*.TIF;*.TIFF";
#else
    return "*.PNG;*.JPG;*.JPEG;*.JPE;*.JFIF;*.GIF;*.WEBP";
#endif
}

PictureOptions BudgetFor(const PictureOptions& options, size_t size) {
    PictureOptions budgeted = options;
    // The floor is applied before the caller's limits below, so a small file gets a workable
    // budget but never more than the caller allowed.
    const uint64_t bytes = std::max<uint64_t>(kMinBudgetBytes, uint64_t{size} * kBudgetBytesPerFileByte);
    budgeted.maxRunBytes = static_cast<size_t>(std::min<uint64_t>(options.maxRunBytes, bytes));
    budgeted.maxPictureBufferBytes = static_cast<size_t>(std::min<uint64_t>(options.maxPictureBufferBytes, bytes));
    budgeted.maxWork = std::min(options.maxWork, std::max(kMinWork, uint64_t{size} * kWorkPerFileByte));
    return budgeted;
}

bool DecodePicture(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& given,
                   CodecError* why, std::string* detail) {
    const PictureOptions options = BudgetFor(given, size);
    std::string ignored;
    if (!detail) detail = &ignored;
    detail->clear();
    return DecodeFormat(SniffPictureFormat(bytes, size), image, bytes, size, options, why, detail);
}

}  // namespace vorlix
