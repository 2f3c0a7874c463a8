// The GdkPixbuf loader module for ZRV pictures (libpixbufloader-zrv.so): the glue
// between GdkPixbuf's module interface and ZrvPictureLoader, which does the work.
//
// GdkPixbuf finds the module through its loaders.cache, picks it for image/x-zrv
// (by the *.zrv glob or the "MP" magic of the MIME database, or by the weak "MP"
// signature below) and calls either `load` with a whole file or begin_load,
// load_increment and stop_load with the bytes as they arrive.
#define GDK_PIXBUF_ENABLE_BACKEND
#include <gdk-pixbuf/gdk-pixbuf-io.h>
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <cstdio>
#include <memory>
#include <new>

#include "pixbuf/zrv_picture.h"

namespace vorlix {

namespace {

// One load: the core, the pixbuf it fills, and GdkPixbuf's callbacks.
class PixbufTarget : public PictureTarget {
public:
    PixbufTarget(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                 GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData)
        : sizeFunc_(sizeFunc), preparedFunc_(preparedFunc), updatedFunc_(updatedFunc), userData_(userData) {}
    ~PixbufTarget() override {
        if (pixbuf_) g_object_unref(pixbuf_);
    }

    void ChooseSize(uint32_t fullWidth, uint32_t fullHeight, uint32_t* width, uint32_t* height) override {
        if (!sizeFunc_) return;
        gint w = static_cast<gint>(fullWidth);
        gint h = static_cast<gint>(fullHeight);
        sizeFunc_(&w, &h, userData_);
        *width = w < 0 ? 0 : static_cast<uint32_t>(w);
        *height = h < 0 ? 0 : static_cast<uint32_t>(h);
    }

    uint8_t* MakeRaster(uint32_t width, uint32_t height, size_t stride) override {
        // Zeroed memory: black until rows arrive, and the kernel's zero pages until
        // they are written.
        guchar* pixels = static_cast<guchar*>(g_try_malloc0_n(height, stride));
        if (!pixels) return nullptr;
        pixbuf_ = gdk_pixbuf_new_from_data(pixels, GDK_COLORSPACE_RGB, FALSE, 8, static_cast<int>(width),
                                           static_cast<int>(height), static_cast<int>(stride),
                                           [](guchar* block, gpointer) { g_free(block); }, nullptr);
        if (!pixbuf_) {
            g_free(pixels);
            return nullptr;
        }
        if (preparedFunc_) preparedFunc_(pixbuf_, nullptr, userData_);
        return pixels;
    }

    void RowsReady(uint32_t first, uint32_t count) override {
        if (updatedFunc_)
            updatedFunc_(pixbuf_, 0, static_cast<int>(first), gdk_pixbuf_get_width(pixbuf_), static_cast<int>(count),
                         userData_);
    }

    GdkPixbuf* Pixbuf() const { return pixbuf_; }

private:
    GdkPixbufModuleSizeFunc sizeFunc_;
    GdkPixbufModulePreparedFunc preparedFunc_;
    GdkPixbufModuleUpdatedFunc updatedFunc_;
    gpointer userData_;
    GdkPixbuf* pixbuf_ = nullptr;
};

struct LoadContext {
    PixbufTarget target;
    ZrvPictureLoader loader;
    LoadContext(GdkPixbufModuleSizeFunc s, GdkPixbufModulePreparedFunc p, GdkPixbufModuleUpdatedFunc u,
                gpointer data)
        : target(s, p, u, data), loader(&target) {}
};

// The GError for a failed load: which failure, and for a picture too large its size
// and the limit.
void SetError(GError** error, PictureError why, const ZrvPictureLoader& loader) {
    GdkPixbufError code = GDK_PIXBUF_ERROR_CORRUPT_IMAGE;
    if (why == PictureError::OutOfMemory || why == PictureError::TooLarge) code = GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY;
    if (why == PictureError::NoSize) code = GDK_PIXBUF_ERROR_FAILED;
    if (why == PictureError::TooLarge) {
        const ZrvHeader& h = loader.Header();
        const uint32_t width = loader.AskedWidth(), height = loader.AskedHeight();
        if (width != h.width || height != h.height) {
            // A smaller size was asked for already: only a smaller one still would do.
            const double gib = static_cast<double>(RasterStride(width) * height) / (1 << 30);
            g_set_error(error, GDK_PIXBUF_ERROR, code,
                        "ZRV picture of %u x %u pixels needs %.1f GiB at the %u x %u asked for, more than the "
                        "loader's limit of %u MiB",
                        unsigned{h.width}, unsigned{h.height}, gib, unsigned{width}, unsigned{height},
                        static_cast<unsigned>(kMaxRasterBytes >> 20));
            return;
        }
        const double gib = static_cast<double>(RasterStride(h.width) * h.height) / (1 << 30);
        g_set_error(error, GDK_PIXBUF_ERROR, code,
                    "ZRV picture of %u x %u pixels needs %.1f GiB at full size, more than the loader's "
                    "limit of %u MiB; load it at a smaller size",
                    unsigned{h.width}, unsigned{h.height}, gib, static_cast<unsigned>(kMaxRasterBytes >> 20));
        return;
    }
    if (why == PictureError::Truncated && loader.HasHeader()) {
        const ZrvHeader& h = loader.Header();
        g_set_error(error, GDK_PIXBUF_ERROR, code,
                    "ZRV: file is truncated: the header announces %u runs, %" G_GUINT64_FORMAT " bytes of them are missing",
                    unsigned{h.runCount}, static_cast<guint64>(loader.RunBytesMissing()));
        return;
    }
    g_set_error(error, GDK_PIXBUF_ERROR, code, "ZRV: %s", DescribePictureError(why));
}

gpointer BeginLoad(GdkPixbufModuleSizeFunc sizeFunc, GdkPixbufModulePreparedFunc preparedFunc,
                   GdkPixbufModuleUpdatedFunc updatedFunc, gpointer userData, GError** error) {
    std::unique_ptr<LoadContext> context(new (std::nothrow) LoadContext(sizeFunc, preparedFunc, updatedFunc, userData));
    if (!context)
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_INSUFFICIENT_MEMORY, "ZRV: not enough memory");
    return context.release();  // GdkPixbuf holds it until StopLoad
}

gboolean LoadIncrement(gpointer data, const guchar* bytes, guint size, GError** error) {
    auto* context = static_cast<LoadContext*>(data);
    PictureError why;
    if (context->loader.Feed(bytes, size, &why)) return TRUE;
    SetError(error, why, context->loader);
    return FALSE;
}

gboolean StopLoad(gpointer data, GError** error) {
    const std::unique_ptr<LoadContext> context(static_cast<LoadContext*>(data));  // the load ends here
    PictureError why;
    const bool ok = context->loader.Finish(&why);
    if (!ok) SetError(error, why, context->loader);
    return ok ? TRUE : FALSE;
}

GdkPixbuf* Load(FILE* file, GError** error) {
    LoadContext context(nullptr, nullptr, nullptr, nullptr);
    PictureError why = PictureError::None;
    guchar chunk[1 << 16];
    size_t got;
    bool ok = true;
    while (ok && (got = std::fread(chunk, 1, sizeof chunk, file)) != 0) ok = context.loader.Feed(chunk, got, &why);
    if (ok && std::ferror(file)) {
        g_set_error_literal(error, GDK_PIXBUF_ERROR, GDK_PIXBUF_ERROR_FAILED, "ZRV: the file cannot be read");
        return nullptr;
    }
    if (ok) ok = context.loader.Finish(&why);
    if (!ok) {
        SetError(error, why, context.loader);
        return nullptr;
    }
    return GDK_PIXBUF(g_object_ref(context.target.Pixbuf()));
}

}  // namespace

}  // namespace vorlix

using namespace vorlix;

extern "C" {

G_MODULE_EXPORT void fill_vtable(GdkPixbufModule* module);
G_MODULE_EXPORT void fill_info(GdkPixbufFormat* info);

void fill_vtable(GdkPixbufModule* module) {
    module->load = Load;
    module->begin_load = BeginLoad;
    module->load_increment = LoadIncrement;
    module->stop_load = StopLoad;
}

void fill_info(GdkPixbufFormat* info) {
    // Two letters are a weak signature (a text file may start with "MP"): low
    // relevance, so that any loader with a surer match wins.
    static GdkPixbufModulePattern signature[] = {
        {const_cast<char*>("MP"), nullptr, 20},
        {nullptr, nullptr, 0},
    };
    static const gchar* mimeTypes[] = {"image/x-zrv", nullptr};
    static const gchar* extensions[] = {"zrv", nullptr};
    info->name = const_cast<gchar*>("zrv");
    info->signature = signature;
    info->description = const_cast<gchar*>("ZRV run-length RGB565 picture");
    info->mime_types = const_cast<gchar**>(mimeTypes);
    info->extensions = const_cast<gchar**>(extensions);
    info->flags = GDK_PIXBUF_FORMAT_THREADSAFE;
    info->license = const_cast<gchar*>("Vorlix");
}

}  // extern "C"
