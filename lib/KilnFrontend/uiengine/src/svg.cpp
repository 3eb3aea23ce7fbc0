/*
 * Parses vector images with librsvg and draws them through a Cairo surface into straight-alpha
 * RGBA bytes. natural_size and rasterise both go through load, so whichever asks first parses the
 * file and the other reuses it. Failed loads are cached as well, so a missing file isn't tried
 * again until release_all empties the map. The parsed handle is shared between draws, and each
 * draw sets its own colour on it before rendering.
 */
#include "svg.h"

#include <cairo.h>
#include <cstdio>
#include <vector>

#include <librsvg/rsvg.h>

namespace uiengine {

// Owns one reference to the handle and drops it when the map lets go of the entry. The size means
// something only when ok is true.
struct SvgCache::Entry {
    RsvgHandle* handle = nullptr;
    Vector2f size;
    bool ok = false;
    ~Entry() {
        if (handle) g_object_unref(handle);
    }
};

// Defined here because the map's unique_ptr needs the full Entry type to destroy it, and the
// header only declares it.
SvgCache::SvgCache() = default;
SvgCache::~SvgCache() = default;

// The map keeps ownership; the pointer stays good until release_all. The key is the path as
// written, so two spellings of one file are parsed twice.
SvgCache::Entry* SvgCache::load(const std::string& path) {
    auto it = entries_.find(path);
    if (it != entries_.end()) return it->second.get();
    auto entry = std::make_unique<Entry>();
    GError* error = nullptr;
    entry->handle = rsvg_handle_new_from_file(path.c_str(), &error);
    if (error) g_error_free(error);
    if (entry->handle) {
        gdouble w = 0, h = 0;
        if (rsvg_handle_get_intrinsic_size_in_pixels(entry->handle, &w, &h) && w > 0 && h > 0) {
            entry->size = {bounded(static_cast<float>(w)), bounded(static_cast<float>(h))};
        } else {
            // Without width and height attributes the view box gives the proportions.
            gboolean has_w, has_h, has_vb;
            RsvgLength lw, lh;
            RsvgRectangle vb;
            rsvg_handle_get_intrinsic_dimensions(entry->handle, &has_w, &lw, &has_h, &lh, &has_vb, &vb);
            // A view box of 0 0 24 24 gives 24 by 24; without a usable one the size falls back to
            // 16 by 16.
            if (has_vb && vb.width > 0 && vb.height > 0)
                entry->size = {bounded(static_cast<float>(vb.width)), bounded(static_cast<float>(vb.height))};
            else
                entry->size = {16.0f, 16.0f};
        }
        entry->ok = true;
    }
    Entry* raw = entry.get();
    entries_[path] = std::move(entry);
    return raw;
}

bool SvgCache::natural_size(const std::string& path, Vector2f& size) {
    Entry* e = load(path);
    if (!e || !e->ok) return false;
    size = e->size;
    return true;
}

bool SvgCache::rasterise(const std::string& path, int width, int height, Colourb colour, std::vector<uint8_t>& rgba) {
    Entry* e = load(path);
    // The 8192 limit also keeps the int arithmetic below in range: 8192 * 8192 * 4 is 268435456.
    if (!e || !e->ok || width <= 0 || height <= 0 || width > 8192 || height > 8192) return false;
    char css[96];
    std::snprintf(css, sizeof css, "svg { color: rgb(%d, %d, %d); }", colour.red, colour.green, colour.blue);
    GError* error = nullptr;
    rsvg_handle_set_stylesheet(e->handle, reinterpret_cast<const guint8*>(css), std::char_traits<char>::length(css),
                               &error);
    // A rejected style sheet doesn't stop the drawing. The pointer must be null again before the
    // render call can report through it.
    if (error) {
        g_error_free(error);
        error = nullptr;
    }
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(surface);
        return false;
    }
    cairo_t* cr = cairo_create(surface);
    RsvgRectangle viewport{0, 0, static_cast<double>(width), static_cast<double>(height)};
    bool ok = rsvg_handle_render_document(e->handle, cr, &viewport, &error);
    if (error) g_error_free(error);
    cairo_destroy(cr);
    // Pending drawing has to reach memory before the pixels are read directly.
    cairo_surface_flush(surface);
    if (ok) {
        const unsigned char* data = cairo_image_surface_get_data(surface);
        int stride = cairo_image_surface_get_stride(surface);
        rgba.assign(static_cast<size_t>(width * height * 4), 0);
        for (int y = 0; y < height; ++y) {
            // Rows are stepped by Cairo's stride, which may be wider than width * 4. Each pixel is
            // a native-endian word with alpha in the top byte, so shifts work on either byte
            // order.
            const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * stride);
            for (int x = 0; x < width; ++x) {
                uint32_t px = row[x];
                uint8_t a = static_cast<uint8_t>(px >> 24);
                uint8_t* out = &rgba[static_cast<size_t>((y * width + x) * 4)];
                // Skipping keeps the zeros from assign and avoids dividing by zero. Otherwise,
                // with alpha 128 a stored red of 64 becomes (64 * 255 + 64) / 128 = 128; adding
                // half of alpha rounds to nearest.
                if (a == 0) continue;
                // Cairo stores premultiplied colour; the render interface takes straight alpha.
                out[0] = static_cast<uint8_t>(std::min(255u, (((px >> 16) & 0xFF) * 255u + a / 2) / a));
                out[1] = static_cast<uint8_t>(std::min(255u, (((px >> 8) & 0xFF) * 255u + a / 2) / a));
                out[2] = static_cast<uint8_t>(std::min(255u, ((px & 0xFF) * 255u + a / 2) / a));
                out[3] = a;
            }
        }
    }
    cairo_surface_destroy(surface);
    return ok;
}

// Only parsed files are held here, so the renderer isn't needed; the next request reads from disk
// again.
void SvgCache::release_all(RenderInterface* /*render*/) { entries_.clear(); }

}  // namespace uiengine
