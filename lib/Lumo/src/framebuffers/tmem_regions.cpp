// Tile copies and TMEM tracking: which TMEM words hold pixels of which framebuffer rectangle, the
// lookup a draw makes, and the handing out of tile-copy ids.
#include <algorithm>

#include "lumo/framebuffers/framebuffer_manager.hpp"

namespace Lumo {

// Maps the bytes [loadStart, loadEnd) of a load onto a pixel rectangle of fb, with right and
// bottom exclusive. With lineWidth and height given, the rectangle has that size; with zeros it is
// worked out from the byte count, as for a block load. It is then clipped to the image and to the
// bytes loaded. On false, out is left untouched.
bool FramebufferManager::makeFramebufferTile(const Framebuffer& fb, uint32_t loadStart, uint32_t loadEnd,
                                             uint32_t lineWidth, uint32_t height, FramebufferTile& out) {
    const uint32_t rowBytes = fb.widthToBytes(fb.width);
    // A record without whole rows has nothing a load could map onto (and stepping by zero bytes
    // would never reach the image).
    if (rowBytes == 0) return false;
    uint64_t a = loadStart;
    // A load that begins before the image is moved forward by whole rows, which keeps its column.
    // With 640-byte rows, a start 1280 bytes early moves by two rows to pixel 0, and one 100 bytes
    // early moves by one row to byte 540 of row 0.
    if (a < fb.addressStart) a += (uint64_t(fb.addressStart - a) + rowBytes - 1) / rowBytes * rowBytes;
    if (a >= fb.addressEnd || loadEnd <= a) return false;

    const uint32_t offset = uint32_t(a) - fb.addressStart;
    // Gives 0, 1, 2 and 4 bytes for siz 0 to 3. Four-bit images yield 0 and are refused, as is a
    // start in the middle of a pixel.
    const uint32_t bytesPerPixel = (1u << fb.siz) >> 1;
    if (bytesPerPixel == 0 || offset % bytesPerPixel != 0) return false;

    const uint32_t top = offset / rowBytes;
    const uint32_t inRow = offset % rowBytes;
    const uint32_t left = inRow / bytesPerPixel;
    uint32_t right = lineWidth != 0 ? left + lineWidth : (rowBytes - inRow) / bytesPerPixel + inRow / bytesPerPixel;
    uint32_t bottom;
    if (height != 0) {
        bottom = top + height;
    } else {
        // A load shorter than a row still counts as one. Several rows that start in mid-row would
        // wrap from one row's end to the next row's start, which is no rectangle.
        const uint32_t rows = std::max<uint32_t>((loadEnd - uint32_t(a)) / rowBytes, 1);
        if (inRow != 0 && rows > 1) return false;
        bottom = top + rows;
    }
    // A partly loaded last row counts: with 640-byte rows, a load that ends 700 bytes into the
    // image gives (700 + 639) / 640 = 2 rows.
    const uint32_t drawnEnd = std::min(loadEnd, fb.addressEnd) - fb.addressStart;
    right = std::min(right, fb.width);
    bottom = std::min({bottom, fb.height, (drawnEnd + rowBytes - 1) / rowBytes});
    if (bottom <= top || right <= left) return false;

    out = FramebufferTile{};
    out.address = fb.addressStart;
    out.siz = fb.siz;
    out.fmt = fb.fmt;
    out.left = left;
    out.top = top;
    out.right = right;
    out.bottom = bottom;
    // Keeps the requested line width even where the right edge was clipped, because lookups
    // compare it with the line width of the draw. A 64-pixel line clipped to 20 pixels still
    // records 64.
    out.lineWidth = lineWidth != 0 ? lineWidth : right - left;
    out.ditherIndex = fb.mostUsedDitherIndex();
    return true;
}

// Records a load of size words, once per half of TMEM when split is set. Nothing already there is
// removed, so clearTMEMRegion has to run first for the same range or regions would overlap. The
// pointers in created let the caller fill in the tile and its id, and hold until the region is
// erased.
void FramebufferManager::insertTMEMRegions(uint32_t address, uint32_t tmemStart, uint32_t size, uint32_t mask,
                                           bool split, bool fromFramebuffer, std::vector<TMEMRegion*>* created) {
    if (created != nullptr) created->clear();
    for (uint32_t half = 0; half < (split ? 2u : 1u); half++) {
        TMEMRegion region;
        region.start = half * 256 + (tmemStart & mask);
        region.end = region.start + size;
        region.tile.address = address;
        region.fromFramebuffer = fromFramebuffer;
        tmemRegions.push_back(region);
        if (created != nullptr) created->push_back(&tmemRegions.back());
    }
}

// Removes the words [s, e) from the recorded regions, trimming, splitting or erasing those that
// overlap. The loop appends to tmemRegions while it holds an iterator and a reference, so the
// container must keep both valid on push_back.
void FramebufferManager::clearTMEMRange(uint32_t s, uint32_t e) {
    for (auto it = tmemRegions.begin(); it != tmemRegions.end();) {
        TMEMRegion& r = *it;
        if (!(r.start < e && r.end > s)) {
            ++it;
            continue;
        }
        if (r.start >= s && r.end <= e) {
            it = tmemRegions.erase(it);
            continue;
        }
        // What is left of a partly overwritten region no longer matches its tile copy.
        r.tile = FramebufferTile{};
        if (r.start > s && r.end > e) {
            r.start = e;
        } else if (r.start < s && r.end <= e) {
            r.end = s;
        } else {
            // The region reaches past e and starts at or before s, so it is cut in two, and the
            // tail keeps the tile id. If it starts exactly at s, the head is empty and is erased:
            // clearing [10, 20) from [10, 40) leaves just [20, 40).
            TMEMRegion tail = r;
            tail.start = e;
            tmemRegions.push_back(tail);
            r.end = s;
            if (r.end <= r.start) {
                it = tmemRegions.erase(it);
                continue;
            }
        }
        ++it;
    }
}

// Here mask is the ring size less one, 511 for all of TMEM or 255 for a split load.
void FramebufferManager::clearTMEMRegion(uint32_t start, uint32_t size, uint32_t mask) {
    const uint32_t s = start & mask;
    const uint32_t ring = mask + 1;
    // A ring of half of TMEM is a split load, which writes both halves: each copy of the range is
    // cleared, or regions recorded in the upper half would pile up over one another.
    for (uint32_t base = 0; base < 512; base += ring) {
        if (s + size > ring) {
            clearTMEMRange(base + s, base + ring);
            // The part past the ring's end continues at its start: start 500 with size 20 clears
            // [500, 512) and then [0, 8). The bound s keeps a load larger than the ring from
            // clearing words twice.
            clearTMEMRange(base, base + std::min(size - (ring - s), s));
        } else {
            clearTMEMRange(base + s, base + s + size);
        }
    }
}

// Only the flags go. Regions and their tiles stay, so a later lookup can still find a tile copy.
void FramebufferManager::resetTMEMRegionFlags() {
    for (TMEMRegion& region : tmemRegions) region.fromFramebuffer = false;
}

// Finds a tile copy that holds the whole range [tmemStart, tmemEnd) and can be read with the
// draw's format. The first region that covers the range with a tile decides: if its line width
// can't be matched, the search ends without an id. The fromFramebuffer flag is looser, as a
// partial overlap is enough to set it.
TileCopyLookup FramebufferManager::findTileCopyInTMEM(uint32_t tmemStart, uint32_t tmemEnd, uint32_t lineWidth,
                                                      uint8_t siz, uint8_t fmt, bool checkUpperHalf,
                                                      uint32_t palette) const {
    TileCopyLookup result;
    const bool rgba32 = siz == 3 && fmt == 0;
    for (const TMEMRegion& r : tmemRegions) {
        if (!result.fromFramebuffer && r.fromFramebuffer && r.start < tmemEnd && r.end > tmemStart) {
            result.fromFramebuffer = true;
        }
        if (r.tile.isEmpty() || !(r.start <= tmemStart && r.end >= tmemEnd)) continue;

        const FramebufferTile& tile = r.tile;
        bool reinterpret;
        if (siz == 2 && tile.siz == 2) {
            // Colour and depth images of 16 bits hold the same bytes.
            const bool same = tile.fmt == fmt || (fmt == 0 && tile.fmt == 5) || (fmt == 5 && tile.fmt == 0);
            reinterpret = !same;
        } else {
            reinterpret = tile.siz == 1 || tile.fmt != fmt;
        }
        uint32_t width = tile.right - tile.left;
        uint32_t lw = lineWidth;
        // Line widths must describe the same number of bytes. A 16-bit tile 160 pixels wide read
        // as 8-bit needs a line of 160 << 1 = 320, and its width doubles; an 8-bit tile of 320
        // read as 16-bit needs 160, and its width halves.
        if (tile.lineWidth == lineWidth && tile.siz == siz) {
        } else if (tile.lineWidth < lineWidth && tile.siz > siz) {
            if ((tile.lineWidth << (tile.siz - siz)) != lineWidth) return result;
            width <<= (tile.siz - siz);
            reinterpret = true;
        } else if (tile.lineWidth > lineWidth && tile.siz < siz) {
            if ((lineWidth << (siz - tile.siz)) != tile.lineWidth) return result;
            width >>= (siz - tile.siz);
            lw = tile.lineWidth >> (siz - tile.siz);
            reinterpret = true;
        } else {
            return result;
        }
        if (rgba32) {
            // A 32-bit texel is split between the two halves of TMEM, so the same tile must also
            // sit exactly 256 words higher. If the upper half was overwritten, the copy no longer
            // matches what a draw would read.
            const bool twin = std::any_of(tmemRegions.begin(), tmemRegions.end(), [&](const TMEMRegion& other) {
                return other.tileId == r.tileId && other.start == r.start + 256 && other.end == r.end + 256;
            });
            if (!twin) return result;
        }
        result.tileId = r.tileId;
        result.width = width;
        result.height = tile.bottom - tile.top;
        result.lineWidth = lw;
        result.siz = tile.siz;
        result.fmt = tile.fmt;
        result.reinterpret = reinterpret;
        return result;
    }

    // Looks at the upper half just for the flag, never for a tile. A 32-bit read checks its own
    // range 256 words up, a 4-bit read the 16 words of its palette (palette 3 is [304, 320)), and
    // other sizes the whole upper half.
    if (checkUpperHalf && !result.fromFramebuffer) {
        uint32_t start, end;
        if (rgba32) {
            start = tmemStart + 256;
            end = tmemEnd + 256;
        } else if (siz != 0) {
            start = 256;
            end = 512;
        } else {
            start = 256 + 16 * palette;
            end = start + 16;
        }
        for (const TMEMRegion& r : tmemRegions) {
            if (r.fromFramebuffer && r.start < end && r.end > start) {
                result.fromFramebuffer = true;
                break;
            }
        }
    }
    return result;
}

// Hands out the id of a tile copy for this generation. An entry already used in it is passed over,
// since its contents are still needed; an older one that fits is taken again.
uint64_t FramebufferManager::useTileCopy(uint32_t width, uint32_t height) {
    const uint32_t roundedWidth = FramebufferChangePool::roundUpTo32(width);
    const uint32_t roundedHeight = FramebufferChangePool::roundUpTo32(height);
    // An entry without a texture fits any size: set-up makes the texture. The interpreter's manager
    // hands out ids whose textures the executing thread's manager makes, so its own entries never
    // get one; without this it would add entries every frame.
    for (auto& [id, copy] : tileCopies) {
        const bool fits =
            copy.texture == nullptr || (copy.textureWidth == roundedWidth && copy.textureHeight == roundedHeight);
        if (copy.generation != tileCopyGeneration && fits) {
            copy.width = width;
            copy.height = height;
            copy.generation = tileCopyGeneration;
            return id;
        }
    }
    // The map is ordered by id, so its last key is the largest and the new id is unused. Ids start
    // at 1, which leaves 0 for a lookup that found nothing.
    const uint64_t id = tileCopies.empty() ? 1 : tileCopies.rbegin()->first + 1;
    TileCopy& copy = tileCopies[id];
    copy.id = id;
    copy.width = width;
    copy.height = height;
    copy.generation = tileCopyGeneration;
    return id;
}

}  // namespace Lumo
