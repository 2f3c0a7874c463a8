// PNG through libpng's row interface: png_read_row, row after row as they inflate;
// interlaced pictures through png_set_interlace_handling into one picture buffer,
// since only their last pass completes the rows.

#include <csetjmp>
#include <cstring>

#include "codec/zrv_header.h"
#include "formats/png_library.h"
#include "formats/png_read.h"
#include "formats/row_feeder.h"

namespace vorlix {

namespace {

// libpng's functions: DecodePng opens the library before any step that calls them.
const PngFunctions& Libpng() { return *OpenLibpng(nullptr); }

uint32_t GetBigU32(const uint8_t* at) {
    return uint32_t{at[0]} << 24 | uint32_t{at[1]} << 16 | uint32_t{at[2]} << 8 | at[3];
}

// The largest chunk libpng may allocate for (text, ICC profiles and the like) and the
// most ancillary chunks it keeps: generous for real files, small next to a picture.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t{8} << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;
constexpr uint64_t kDeflateMaxRatio = 1032;

struct PngSource {
    const uint8_t* bytes;
    size_t size;
    size_t at;
};

// How the file's own rows become 8-bit B, G, R (and A) rows: the rows come from
// libpng as stored (packed samples, 16-bit samples big-endian), so that a row equal
// to the one above can be known from its few stored bytes, before any expansion.
struct Expansion {
    int colourType = 0;
    int bits = 8;
    bool alpha = false;              // output B, G, R, A
    uint8_t table[256][4] = {};      // palette and grey of up to 8 bits: B, G, R, A of each sample
    bool keyed = false;              // grey or RGB with a tRNS colour
    uint16_t key[3] = {};            // that colour, at the file's depth (grey in key[0])
};

struct PngJob {
    RunImage* image = nullptr;
    PictureOptions options;
    png_structp png = nullptr;
    png_infop info = nullptr;
    PngSource source{};
    RowFeeder feeder;
    Expansion expansion;
    uint8_t* stored = nullptr;  // the file's own rows: two, or all of an interlaced picture
    std::string* detail = nullptr;

    ~PngJob() {
        if (png) Libpng().png_destroy_read_struct(&png, &info, nullptr);
        ResizeBuffer(&stored, 0);
    }
};

void ReadBytes(png_structp png, png_bytep to, size_t count) {
    auto* source = static_cast<PngSource*>(Libpng().png_get_io_ptr(png));
    if (count > source->size - source->at) Libpng().png_error(png, "the file ends early");
    std::memcpy(to, source->bytes + source->at, count);
    source->at += count;
}

void OnError(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(Libpng().png_get_error_ptr(png));
    if (job->detail->empty()) *job->detail = message;
    Libpng().png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

void PrepareExpansion(png_structp png, png_infop info, Expansion* e) {
    e->colourType = Libpng().png_get_color_type(png, info);
    e->bits = Libpng().png_get_bit_depth(png, info);
    png_bytep transAlpha = nullptr;
    int transCount = 0;
    png_color_16p transColour = nullptr;
    const bool trns = Libpng().png_get_tRNS(png, info, &transAlpha, &transCount, &transColour) != 0;
    e->alpha = (e->colourType & PNG_COLOR_MASK_ALPHA) || trns;

    if (e->colourType == PNG_COLOR_TYPE_PALETTE) {
        // Indices past the palette are black, past the tRNS entries opaque, as libpng's
        // own expansion has them.
        png_colorp palette = nullptr;
        int entries = 0;
        Libpng().png_get_PLTE(png, info, &palette, &entries);
        for (int k = 0; k < 256; ++k) {
            if (k < entries) {
                e->table[k][0] = palette[k].blue;
                e->table[k][1] = palette[k].green;
                e->table[k][2] = palette[k].red;
            }
            e->table[k][3] = trns && k < transCount ? transAlpha[k] : 255;
        }
    } else if (e->colourType == PNG_COLOR_TYPE_GRAY && e->bits <= 8) {
        // Samples of 1, 2 and 4 bits scaled to 8 by repeating their bits: v * 255 / max.
        const int max = (1 << e->bits) - 1;
        for (int v = 0; v <= max; ++v) {
            const uint8_t grey = static_cast<uint8_t>(v * 255 / max);
            e->table[v][0] = e->table[v][1] = e->table[v][2] = grey;
            e->table[v][3] = trns && transColour->gray == v ? 0 : 255;
        }
    } else if (trns && transColour) {
        e->keyed = true;
        if (e->colourType == PNG_COLOR_TYPE_GRAY) {
            e->key[0] = transColour->gray;
        } else {
            e->key[0] = transColour->red;
            e->key[1] = transColour->green;
            e->key[2] = transColour->blue;
        }
    }
}

// One stored row to B, G, R (and A).
void Expand(const Expansion& e, const uint8_t* from, uint8_t* to, uint32_t width) {
    const size_t step = e.alpha ? 4 : 3;
    const bool wide = e.bits == 16;
    const uint32_t sampleBytes = wide ? 2 : 1;
    auto sample = [&](const uint8_t* at) -> uint16_t { return wide ? static_cast<uint16_t>(at[0] << 8 | at[1]) : at[0]; };
    switch (e.colourType) {
        case PNG_COLOR_TYPE_PALETTE:
        case PNG_COLOR_TYPE_GRAY:
            if (e.bits <= 8) {
                const uint32_t bits = static_cast<uint32_t>(e.bits);
                const uint32_t mask = (1u << bits) - 1;
                for (uint32_t x = 0; x < width; ++x, to += step) {
                    const uint32_t bit = x * bits;
                    const uint8_t* colour = e.table[(from[bit >> 3] >> (8 - bits - (bit & 7))) & mask];
                    std::memcpy(to, colour, step);
                }
            } else {
                for (uint32_t x = 0; x < width; ++x, to += step, from += 2) {
                    to[0] = to[1] = to[2] = from[0];
                    if (e.alpha) to[3] = e.keyed && sample(from) == e.key[0] ? 0 : 255;
                }
            }
            return;
        case PNG_COLOR_TYPE_GRAY_ALPHA:
            for (uint32_t x = 0; x < width; ++x, to += 4, from += 2 * sampleBytes) {
                to[0] = to[1] = to[2] = from[0];
                to[3] = from[sampleBytes];
            }
            return;
        case PNG_COLOR_TYPE_RGB:
            for (uint32_t x = 0; x < width; ++x, to += step, from += 3 * sampleBytes) {
                to[0] = from[2 * sampleBytes];
                to[1] = from[sampleBytes];
                to[2] = from[0];
                if (e.alpha)
                    to[3] = e.keyed && sample(from) == e.key[0] && sample(from + sampleBytes) == e.key[1] &&
                                    sample(from + 2 * sampleBytes) == e.key[2]
                                ? 0
                                : 255;
            }
            return;
        case PNG_COLOR_TYPE_RGB_ALPHA:
            for (uint32_t x = 0; x < width; ++x, to += 4, from += 4 * sampleBytes) {
                to[0] = from[2 * sampleBytes];
                to[1] = from[sampleBytes];
                to[2] = from[0];
                to[3] = from[3 * sampleBytes];
            }
            return;
    }
}

// The library part. libpng reports errors by a longjmp back into this frame, so no
// object here needs a destructor; what lives across the jump is in `job`.
bool ReadPng(PngJob* job, CodecError* why) {
    png_structp png = job->png;
    png_infop info = job->info;
    if (setjmp(VORLIX_PNG_JMPBUF(Libpng(), png))) return Fail(why, CodecError::DamagedPng);

    Libpng().png_set_read_fn(png, &job->source, ReadBytes);
    Libpng().png_set_user_limits(png, kZrvMaxSide, kZrvMaxSide);
    Libpng().png_set_chunk_cache_max(png, kMaxCachedChunks);
    Libpng().png_set_chunk_malloc_max(png, kMaxChunkBytes);
    // Nothing but the picture is used: every chunk that is not IHDR, PLTE, tRNS, IDAT
    // or IEND is skipped as it is read (its CRC still checked), never kept or
    // inflated, so that text and profiles of any number cost only their reading.
    Libpng().png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
#ifdef PNG_IGNORE_ADLER32
    // Every IDAT's bytes are already guarded by its CRC, which is checked; the deflate
    // stream's own Adler-32 over the inflated rows would cost a quarter of the time of
    // a picture of one colour (hundreds of megabytes of rows from a file under 1 MiB).
    Libpng().png_set_option(png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    Libpng().png_read_info(png, info);

    const png_uint_32 width = Libpng().png_get_image_width(png, info);
    const png_uint_32 height = Libpng().png_get_image_height(png, info);
    const size_t storedBytes = Libpng().png_get_rowbytes(png, info);
    Expansion& expansion = job->expansion;
    PrepareExpansion(png, info, &expansion);

    // A deflate stream unfolds to at most 1032 times its size, so a file too short
    // for its picture can be known before a picture buffer is made for it.
    const uint64_t left = job->source.size - job->source.at;
    if (Libpng().png_get_interlace_type(png, info) != PNG_INTERLACE_NONE &&
        uint64_t{storedBytes} * height / 2 > kDeflateMaxRatio * left)
        Libpng().png_error(png, "the file is too short for its picture");

    const int passes = Libpng().png_set_interlace_handling(png);
    Libpng().png_read_update_info(png, info);

    // The stored rows: two alternating ones, or the whole picture when interlaced.
    size_t bytes = 0;
    if (!PictureBufferBytes(storedBytes, passes == 1 ? 2 : height, &job->options, &bytes, why)) return false;
    if (!ResizeBuffer(&job->stored, bytes)) return Fail(why, CodecError::OutOfMemory);

    RowFeeder& feeder = job->feeder;
    if (!feeder.Begin(job->image, static_cast<uint16_t>(width), static_cast<uint16_t>(height),
                      expansion.alpha ? RowLayout::Bgra : RowLayout::Bgr, job->options, why))
        return false;
    // The work: a row read costs one unit (more when interlaced: every pass reads
    // each row), a row that differs from the one above its width in units, since it
    // is expanded and encoded pixel by pixel. A row equal to the one above costs only
    // its comparison and its runs, already bounded by their memory.
    uint64_t work = 0;
    const auto spend = [&](uint64_t units) {
        work += units;
        return work <= job->options.maxWork;
    };
    if (passes != 1) {
        if (!spend(uint64_t{height} * passes)) return Fail(why, CodecError::OverWorkLimit);
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y) Libpng().png_read_row(png, job->stored + y * storedBytes, nullptr);
    }

    const uint8_t* previous = nullptr;
    for (png_uint_32 y = 0; y < height; ++y) {
        uint8_t* stored = job->stored + (passes == 1 ? (y & 1) : y) * storedBytes;
        if (passes == 1) Libpng().png_read_row(png, stored, nullptr);
        if (previous && std::memcmp(stored, previous, storedBytes) == 0) {
            if (!spend(1)) return Fail(why, CodecError::OverWorkLimit);
            if (!feeder.Repeat(why)) return false;
        } else {
            if (!spend(1 + uint64_t{width})) return Fail(why, CodecError::OverWorkLimit);
            uint8_t* row = feeder.Row();
            Expand(expansion, stored, row, width);
            if (!feeder.Push(row, why)) return false;
        }
        previous = stored;
    }
    return feeder.Finish(why);
}

}  // namespace

bool DecodePng(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
               std::string* detail) {
    // The size from IHDR, where every valid file has it, before libpng is involved:
    // pictures a ZRV header can't describe are refused with that reason.
    constexpr size_t kIhdrEnd = 8 + 8 + 8;
    if (size >= kIhdrEnd && std::memcmp(bytes + 12, "IHDR", 4) == 0) {
        const uint32_t width = GetBigU32(bytes + 16);
        const uint32_t height = GetBigU32(bytes + 20);
        if (!FitsZrv(width, height)) return Fail(why, CodecError::TooLargeForZrv);
    }

    if (!OpenLibpng(detail)) return Fail(why, CodecError::FormatLibraryMissing);
    PngJob job;
    job.image = image;
    job.options = options;
    job.source = {bytes, size, 0};
    job.detail = detail;
    job.png = Libpng().png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
    if (!job.png) return Fail(why, CodecError::OutOfMemory);
    job.info = Libpng().png_create_info_struct(job.png);
    if (!job.info) return Fail(why, CodecError::OutOfMemory);
    return ReadPng(&job, why);
}

}  // namespace vorlix
