// JPEG through libjpeg-turbo's scanline interface, a row at a time, decoded straight
// to B, G, R. Errors leave the library by longjmp, as its documentation describes,
// never by its default exit().
#include <cstdio>  // jpeglib.h needs FILE and size_t first

#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

#include "codec/zrv_header.h"
#include "formats/jpeg_read.h"
#include "formats/row_feeder.h"
#include "formats/shared_library.h"

#define VORLIX_JPEG_FUNCTIONS(X)                                                                               \
    X(jpeg_std_error) X(jpeg_CreateDecompress) X(jpeg_destroy_decompress) X(jpeg_mem_src) X(jpeg_read_header) \
    X(jpeg_start_decompress) X(jpeg_read_scanlines)

namespace vorlix {

namespace {

struct JpegFunctions {
    VORLIX_JPEG_FUNCTIONS(VORLIX_LIBRARY_MEMBER)
};

// libjpeg's functions, the library opened on the first call (formats/shared_library.h).
const JpegFunctions* OpenLibjpeg(std::string* detail) {
    return OpenLibraryOnce<JpegFunctions>(VORLIX_LIBJPEG_SONAME, VORLIX_LIBRARY_FILL(VORLIX_JPEG_FUNCTIONS), detail);
}

// The same in the steps that run once DecodeJpeg has opened it.
const JpegFunctions& Libjpeg() { return *OpenLibjpeg(nullptr); }

// Progressive files can ask for any number of scans, each a pass over the whole
// coefficient buffer: more than this is taken for a hostile file.
constexpr int kMaxScans = 500;

struct JpegJob {
    RunImage* image = nullptr;
    PictureOptions options;
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump;
    bool created = false;
    CodecError error = CodecError::DamagedJpeg;
    RowFeeder feeder;
    std::string* detail = nullptr;
    int lastScan = 0;    // the scan whose blocks were counted last
    uint64_t work = 0;   // blocks of the scans so far, times 64 pixels

    ~JpegJob() {
        if (created) Libjpeg().jpeg_destroy_decompress(&cinfo);
    }
};

JpegJob* JobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

[[noreturn]] void Leave(j_common_ptr cinfo) {
    JpegJob* job = JobOf(cinfo);
    if (job->detail->empty()) {
        char message[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, message);
        *job->detail = message;
    }
    std::longjmp(job->jump, 1);
}

void OnErrorExit(j_common_ptr cinfo) {
    // Without a backing store, libjpeg reports its memory ceiling this way.
    if (cinfo->err->msg_code == JERR_NO_BACKING_STORE) JobOf(cinfo)->error = CodecError::OverMemoryLimit;
    Leave(cinfo);
}

// Warnings are corrupt data (a file cut short, a bad Huffman code), which libjpeg
// would paper over with grey: refused. Stray bytes between markers harm nothing.
void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) Leave(cinfo);
}

// Each scan of a progressive file passes over the blocks of its components: their
// sum is the decoding's work, which a small file of many scans over a large picture
// could make out of all proportion to its size.
void OnProgress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    JpegJob* job = JobOf(common);
    if (cinfo->input_scan_number > kMaxScans) {
        *job->detail = "more than 500 scans";
        std::longjmp(job->jump, 1);
    }
    if (cinfo->input_scan_number == job->lastScan) return;
    job->lastScan = cinfo->input_scan_number;
    for (int i = 0; i < cinfo->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        const jpeg_component_info* component = cinfo->cur_comp_info[i];
        if (component) job->work += uint64_t{component->width_in_blocks} * component->height_in_blocks * 64;
    }
    if (job->work > job->options.maxWork) {
        job->error = CodecError::OverWorkLimit;
        std::longjmp(job->jump, 1);
    }
}

// The library part; errors longjmp back into this frame, so nothing here needs a
// destructor.
bool ReadJpeg(JpegJob* job, const uint8_t* bytes, size_t size, CodecError* why) {
    jpeg_decompress_struct* cinfo = &job->cinfo;
    if (setjmp(job->jump)) return Fail(why, job->error);

    cinfo->err = Libjpeg().jpeg_std_error(&job->errors);
    job->errors.error_exit = OnErrorExit;
    job->errors.emit_message = OnMessage;
    cinfo->client_data = job;  // kept by jpeg_create_decompress, which may fail already
    Libjpeg().jpeg_CreateDecompress(cinfo, JPEG_LIB_VERSION, sizeof *cinfo);
    job->created = true;
    job->progress.progress_monitor = OnProgress;
    cinfo->progress = &job->progress;
    // Progressive pictures keep every coefficient in memory: bounded like any other
    // picture buffer (there is no backing store, so more is an error).
    cinfo->mem->max_memory_to_use = static_cast<long>(job->options.maxPictureBufferBytes);

    Libjpeg().jpeg_mem_src(cinfo, bytes, static_cast<unsigned long>(size));
    Libjpeg().jpeg_read_header(cinfo, TRUE);
    if (!FitsZrv(cinfo->image_width, cinfo->image_height)) return Fail(why, CodecError::TooLargeForZrv);
    if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK)
        return Fail(why, CodecError::CmykJpeg);
    cinfo->out_color_space = JCS_EXT_BGR;
    Libjpeg().jpeg_start_decompress(cinfo);

    RowFeeder& feeder = job->feeder;
    if (!feeder.Begin(job->image, static_cast<uint16_t>(cinfo->output_width),
                      static_cast<uint16_t>(cinfo->output_height), RowLayout::Bgr, job->options, why))
        return false;
    if (cinfo->output_components != 3) ERREXIT(cinfo, JERR_CONVERSION_NOTIMPL);
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* row = feeder.Row();
        if (Libjpeg().jpeg_read_scanlines(cinfo, &row, 1) != 1) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        if (!feeder.Push(row, why)) return false;
    }
    return feeder.Finish(why);
}

}  // namespace

bool DecodeJpeg(RunImage* image, const uint8_t* bytes, size_t size, const PictureOptions& options, CodecError* why,
                std::string* detail) {
    if (!OpenLibjpeg(detail)) return Fail(why, CodecError::FormatLibraryMissing);
    JpegJob job;
    job.image = image;
    job.options = options;
    job.detail = detail;
    return ReadJpeg(&job, bytes, size, why);
}

}  // namespace vorlix
