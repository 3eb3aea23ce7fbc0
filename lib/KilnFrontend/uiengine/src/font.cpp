#include "uiengine/font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <cmath>
#include <cstring>

#include "string_utils.h"
#include "uiengine/render_interface.h"

namespace uiengine {

struct FontFace {
    FT_Face face = nullptr;
    std::vector<uint8_t> data;  // keeps memory faces alive
    std::string family;         // lower case
    int weight = 400;
    int style = 0;
    bool fallback = false;
    ~FontFace() {
        if (face) FT_Done_Face(face);
    }
};

// ---------------------------------------------------------------------------------------------
// Atlas

GlyphAtlas::~GlyphAtlas() = default;

void GlyphAtlas::add(const uint8_t* coverage, int width, int height, int pitch, GlyphInfo& glyph) {
    const int pad = 1;
    int w = width + pad, h = height + pad;
    if (w > kPageSize || h > kPageSize) return;  // a glyph larger than a page is not drawn
    Page* page = pages_.empty() ? nullptr : &pages_.back();
    if (page && page->cursor_x + w > kPageSize) {
        page->shelf_y += page->shelf_height;
        page->shelf_height = 0;
        page->cursor_x = 0;
    }
    if (!page || page->shelf_y + h > kPageSize) {
        pages_.emplace_back();
        page = &pages_.back();
    }
    int x = page->cursor_x, y = page->shelf_y;
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            uint8_t* px = &page->pixels[static_cast<size_t>(((y + row) * kPageSize + x + col) * 4)];
            px[0] = px[1] = px[2] = 255;
            px[3] = coverage[row * pitch + col];
        }
    page->cursor_x += w;
    page->shelf_height = std::max(page->shelf_height, h);
    page->dirty = true;
    glyph.page = static_cast<int>(pages_.size()) - 1;
    glyph.u0 = static_cast<float>(x) / kPageSize;
    glyph.v0 = static_cast<float>(y) / kPageSize;
    glyph.u1 = static_cast<float>(x + width) / kPageSize;
    glyph.v1 = static_cast<float>(y + height) / kPageSize;
}

TextureHandle GlyphAtlas::texture(int page_index, RenderInterface* render) {
    if (page_index < 0 || page_index >= num_pages() || !render) return 0;
    Page& page = pages_[static_cast<size_t>(page_index)];
    if (page.dirty || !page.has_texture) {
        if (page.has_texture) retired_.push_back(page.texture);
        page.has_texture = render->generate_texture(page.texture, page.pixels.data(), {kPageSize, kPageSize});
        if (!page.has_texture) page.texture = 0;
        page.dirty = false;
    }
    return page.texture;
}

void GlyphAtlas::release_retired(RenderInterface* render) {
    if (render)
        for (TextureHandle h : retired_) render->release_texture(h);
    retired_.clear();
}

void GlyphAtlas::release_textures(RenderInterface* render) {
    release_retired(render);
    for (Page& page : pages_) {
        if (page.has_texture && render) render->release_texture(page.texture);
        page.has_texture = false;
        page.dirty = true;
    }
}

// ---------------------------------------------------------------------------------------------
// Database

FontDatabase::FontDatabase() {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) library_ = lib;
}

FontDatabase::~FontDatabase() {
    instances_.clear();
    faces_.clear();
    if (library_) FT_Done_FreeType(static_cast<FT_Library>(library_));
}

namespace {

void read_face_properties(FontFace& f, const std::string& family, int weight, int style) {
    FT_Face face = f.face;
    f.family = to_lower(family.empty() ? (face->family_name ? face->family_name : "") : family);
    if (weight > 0) {
        f.weight = weight;
    } else {
        const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        if (os2 && os2->usWeightClass >= 100 && os2->usWeightClass <= 1000)
            f.weight = os2->usWeightClass;
        else
            f.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    }
    f.style = style >= 0 ? style : ((face->style_flags & FT_STYLE_FLAG_ITALIC) ? 1 : 0);
}

}  // namespace

bool FontDatabase::add_face(std::unique_ptr<FontFace> face, std::string* /*error*/) {
    faces_.push_back(std::move(face));
    return true;
}

bool FontDatabase::load_face(const std::string& path, bool fallback, const std::string& family, int weight, int style,
                             std::string* error) {
    if (!library_) {
        if (error) *error = "FreeType could not be initialised";
        return false;
    }
    auto f = std::make_unique<FontFace>();
    FT_Error e = FT_New_Face(static_cast<FT_Library>(library_), path.c_str(), 0, &f->face);
    if (e != 0 || !f->face) {
        f->face = nullptr;
        if (error) *error = "cannot open font face '" + path + "' (FreeType error " + std::to_string(e) + ")";
        return false;
    }
    if (!FT_IS_SCALABLE(f->face)) {
        if (error) *error = "font face '" + path + "' is not scalable";
        return false;
    }
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    f->fallback = fallback;
    read_face_properties(*f, family, weight, style);
    return add_face(std::move(f), error);
}

bool FontDatabase::load_face_from_memory(std::vector<uint8_t> data, bool fallback, const std::string& family,
                                         int weight, int style, std::string* error) {
    if (!library_) {
        if (error) *error = "FreeType could not be initialised";
        return false;
    }
    auto f = std::make_unique<FontFace>();
    f->data = std::move(data);
    FT_Error e = FT_New_Memory_Face(static_cast<FT_Library>(library_), f->data.data(),
                                    static_cast<FT_Long>(f->data.size()), 0, &f->face);
    if (e != 0 || !f->face) {
        f->face = nullptr;
        if (error) *error = "cannot read font face from memory (FreeType error " + std::to_string(e) + ")";
        return false;
    }
    if (!FT_IS_SCALABLE(f->face)) {
        if (error) *error = "font face is not scalable";
        return false;
    }
    FT_Select_Charmap(f->face, FT_ENCODING_UNICODE);
    f->fallback = fallback;
    read_face_properties(*f, family, weight, style);
    return add_face(std::move(f), error);
}

FontInstance* FontDatabase::get_instance(std::string_view family, int style, int weight, float size_px) {
    if (faces_.empty()) return nullptr;
    std::string fam = to_lower(trim(family));
    FontFace* best = nullptr;
    int best_score = 0;
    auto consider = [&](bool by_family) {
        for (auto& f : faces_) {
            if (by_family && f->family != fam) continue;
            if (!by_family && f->fallback) continue;
            int score = (f->style == style ? 0 : 10000) + std::abs(f->weight - weight);
            if (!best || score < best_score) {
                best = f.get();
                best_score = score;
            }
        }
    };
    consider(true);
    if (!best) {
        // An unknown family takes the family of the first regular face.
        std::string first;
        for (auto& f : faces_)
            if (!f->fallback) {
                first = f->family;
                break;
            }
        if (first.empty()) first = faces_.front()->family;
        fam = first;
        consider(true);
    }
    if (!best) best = faces_.front().get();
    int size = std::isnan(size_px) ? 1 : static_cast<int>(std::lround(std::clamp(size_px, 1.0f, kMaxFontSize)));
    const bool embolden = weight >= 600 && best->weight < 600;
    auto key = std::make_tuple(best, size, embolden);
    auto it = instances_.find(key);
    if (it != instances_.end()) return it->second.get();
    auto inst = std::unique_ptr<FontInstance>(new FontInstance());
    inst->database_ = this;
    inst->face_ = best;
    inst->size_ = size;
    inst->embolden_ = embolden;
    FT_Set_Pixel_Sizes(best->face, 0, static_cast<FT_UInt>(size));
    const FT_Size_Metrics& m = best->face->size->metrics;
    inst->metrics_.ascent = static_cast<float>(m.ascender) / 64.0f;
    inst->metrics_.descent = static_cast<float>(-m.descender) / 64.0f;
    inst->metrics_.line_spacing = static_cast<float>(m.height) / 64.0f;
    FT_UInt x_index = FT_Get_Char_Index(best->face, 'x');
    if (x_index && FT_Load_Glyph(best->face, x_index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) == 0)
        inst->metrics_.x_height = static_cast<float>(best->face->glyph->metrics.height) / 64.0f;
    FontInstance* raw = inst.get();
    instances_.emplace(key, std::move(inst));
    return raw;
}

bool FontDatabase::render_glyph(FontFace* f, int size, bool embolden, char32_t code_point, GlyphInfo& out,
                                bool require_present) {
    FT_UInt index = FT_Get_Char_Index(f->face, code_point);
    if (index == 0 && require_present) return false;
    FT_Set_Pixel_Sizes(f->face, 0, static_cast<FT_UInt>(size));
    if (FT_Load_Glyph(f->face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT) != 0) return false;
    FT_GlyphSlot slot = f->face->glyph;
    FT_Pos extra = 0;
    if (embolden && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // Thickens the outline by a 24th of the em, as a bold cut of a text face roughly does.
        extra = FT_MulFix(f->face->units_per_EM, f->face->size->metrics.y_scale) / 24;
        FT_Outline_Embolden(&slot->outline, extra);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return false;
    out = GlyphInfo{};
    out.advance = static_cast<float>(slot->advance.x + extra) / 64.0f;
    const FT_Bitmap& bm = slot->bitmap;
    out.bitmap_left = slot->bitmap_left;
    out.bitmap_top = slot->bitmap_top;
    out.width = static_cast<int>(bm.width);
    out.height = static_cast<int>(bm.rows);
    if (bm.width > 0 && bm.rows > 0 && bm.pixel_mode == FT_PIXEL_MODE_GRAY && bm.pitch > 0)
        atlas_.add(bm.buffer, out.width, out.height, bm.pitch, out);
    return true;
}

const GlyphInfo& FontInstance::glyph(char32_t code_point) {
    auto it = glyphs_.find(code_point);
    if (it != glyphs_.end()) return it->second;
    GlyphInfo info;
    bool found = database_->render_glyph(face_, size_, embolden_, code_point, info, true);
    if (!found) {
        for (auto& f : database_->faces_) {
            if (!f->fallback || f.get() == face_) continue;
            if (database_->render_glyph(f.get(), size_, embolden_, code_point, info, true)) {
                found = true;
                break;
            }
        }
    }
    if (!found) database_->render_glyph(face_, size_, embolden_, code_point, info, false);
    return glyphs_.emplace(code_point, info).first->second;
}

float FontInstance::string_width(std::string_view utf8, float letter_spacing) {
    float w = 0.0f;
    size_t i = 0;
    while (i < utf8.size()) {
        char32_t c = utf8_next(utf8, i);
        w += glyph(c).advance + letter_spacing;
    }
    return w;
}

}  // namespace uiengine
