// Fonts: FreeType faces registered under family names, sized instances with glyph caches, and the
// glyph atlas that the render interface receives as textures.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "uiengine/types.h"

namespace uiengine {

class RenderInterface;

// The largest font size in pixels; larger sizes are drawn at this one. A glyph beyond the size of
// an atlas page is not drawn anyway.
constexpr float kMaxFontSize = 2048.0f;

struct FontMetrics {
    float ascent = 0.0f;        // above the baseline, pixels
    float descent = 0.0f;       // below the baseline, pixels (positive)
    float line_spacing = 0.0f;  // the face's natural line height
    float x_height = 0.0f;
};

struct GlyphInfo {
    float advance = 0.0f;
    int bitmap_left = 0;  // from the pen position to the bitmap's left edge
    int bitmap_top = 0;   // from the baseline up to the bitmap's top edge
    int width = 0;
    int height = 0;
    int page = -1;  // atlas page; -1 when the glyph has no pixels (a space)
    float u0 = 0, v0 = 0, u1 = 0, v1 = 0;
};

// Glyph bitmaps packed into RGBA pages (white, coverage in alpha); each page becomes a texture.
class GlyphAtlas {
public:
    static constexpr int kPageSize = 512;
    ~GlyphAtlas();
    // Places a coverage bitmap and fills the glyph's page and texture coordinates.
    void add(const uint8_t* coverage, int width, int height, int pitch, GlyphInfo& glyph);
    // The texture of a page, made or remade through the render interface when its pixels changed.
    TextureHandle texture(int page, RenderInterface* render);
    int num_pages() const { return static_cast<int>(pages_.size()); }
    // Forgets textures (for example when the render interface goes away).
    void release_textures(RenderInterface* render);
    // Releases the textures of pages that were remade during an earlier frame. A page remade in the
    // middle of a frame keeps its old texture until then, because geometry drawn earlier in the
    // frame may still use it.
    void release_retired(RenderInterface* render);

private:
    struct Page {
        std::vector<uint8_t> pixels = std::vector<uint8_t>(kPageSize * kPageSize * 4, 0);
        int shelf_y = 0, shelf_height = 0, cursor_x = 0;
        TextureHandle texture = 0;
        bool has_texture = false;
        bool dirty = true;
    };
    std::vector<Page> pages_;
    std::vector<TextureHandle> retired_;
};

class FontDatabase;
struct FontFace;

// One face at one pixel size.
class FontInstance {
public:
    const FontMetrics& metrics() const { return metrics_; }
    int size() const { return size_; }
    // The glyph of a code point, from the face or, when it lacks it, from the first fallback face
    // that has it; the face's missing-glyph shape otherwise.
    const GlyphInfo& glyph(char32_t code_point);
    // Width of a UTF-8 text: advances plus letter-spacing after every character.
    float string_width(std::string_view utf8, float letter_spacing);

private:
    friend class FontDatabase;
    FontDatabase* database_ = nullptr;
    FontFace* face_ = nullptr;
    int size_ = 0;
    bool embolden_ = false;  // a bold weight asked of a face that has only lighter ones
    FontMetrics metrics_;
    std::unordered_map<char32_t, GlyphInfo> glyphs_;
};

class FontDatabase {
public:
    FontDatabase();
    ~FontDatabase();
    FontDatabase(const FontDatabase&) = delete;
    FontDatabase& operator=(const FontDatabase&) = delete;

    // Registers a face from a file. The family, weight (100 to 900) and style (0 normal, 1 italic)
    // come from the file unless given (family non-empty, weight > 0, style >= 0). Fallback faces are
    // consulted, in load order, for glyphs that a text's own face lacks. False (with the reason in
    // `error`) for a file FreeType cannot open.
    bool load_face(const std::string& path, bool fallback = false, const std::string& family = {}, int weight = 0,
                   int style = -1, std::string* error = nullptr);
    bool load_face_from_memory(std::vector<uint8_t> data, bool fallback = false, const std::string& family = {},
                               int weight = 0, int style = -1, std::string* error = nullptr);
    size_t num_faces() const { return faces_.size(); }

    // The instance that best matches (family case-insensitive, then style, then the nearest weight);
    // an unknown family uses the first face that is not a fallback. Null when no face is loaded. A weight
    // of 600 or more from a face of under 600 is drawn emboldened.
    FontInstance* get_instance(std::string_view family, int style, int weight, float size_px);

    GlyphAtlas& atlas() { return atlas_; }

private:
    friend class FontInstance;
    bool add_face(std::unique_ptr<FontFace> face, std::string* error);
    bool render_glyph(FontFace* face, int size, bool embolden, char32_t code_point, GlyphInfo& out,
                      bool require_present);

    void* library_ = nullptr;  // FT_Library
    std::vector<std::unique_ptr<FontFace>> faces_;
    std::map<std::tuple<FontFace*, int, bool>, std::unique_ptr<FontInstance>> instances_;
    GlyphAtlas atlas_;
};

}  // namespace uiengine
