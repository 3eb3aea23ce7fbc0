// RDP: the texture-load commands, their tracking against the framebuffers, the replay into TMEM and
// the two checks of the background commands.
#include <algorithm>
#include <xxhash.h>

#include "lumo/interpreter/rdp.hpp"
#include "lumo/interpreter/state.hpp"
#include "lumo/interpreter/tmem_loads.hpp"

namespace Lumo {

// The number shown is the current length of the load list, which is the slot appendLoad will fill
// next, so a load has to warn before it is appended. With three loads recorded the text names #3.
// The same index goes into indices[0] to tie the warning to that entry, and it is passed ahead of
// a, b and c because the format's first placeholder takes it.
void RDP::warnLoad(const char* format, uint32_t a, uint32_t b, uint32_t c) {
    Workload& w = state->workload();
    const auto index = static_cast<uint32_t>(w.drawData.loadOperations.size());
    Warning warning(format, index, a, b, c);
    warning.type = 0;
    warning.indices[0] = index;
    w.warnings.push_back(std::move(warning));
}

// Same numbering as the three-value form, for formats with two placeholders after the index.
void RDP::warnLoad(const char* format, uint32_t a, uint32_t b) {
    Workload& w = state->workload();
    const auto index = static_cast<uint32_t>(w.drawData.loadOperations.size());
    Warning warning(format, index, a, b);
    warning.type = 0;
    warning.indices[0] = index;
    w.warnings.push_back(std::move(warning));
}

namespace {

// A load stores its coordinates as the tile's size without marking the draw's textures: a refused
// load changes nothing a draw samples.
void storeLoadSize(LoadTile& tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile.uls = uls;
    tile.ult = ult;
    tile.lrs = lrs;
    tile.lrt = lrt;
}

}  // namespace

// Takes copies of the descriptor and of the texture image as they stand now, because the replay
// runs after later commands may have changed both. The load commands call it after their tracking
// step, so a flush caused by the overlap check is over before the load joins the list.
void RDP::appendLoad(LoadOperationType type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    LoadOperation load;
    load.type = type;
    load.tile = tiles[tile & 7];
    load.texture = texture;
    load.tileIndex = tile & 7;
    load.uls = uls;
    load.ult = ult;
    load.lrs = lrs;
    load.lrt = lrt;
    state->workload().drawData.loadOperations.push_back(load);
    markLoad();
}

// Nothing reaches TMEM here. The command stores its size, registers the RDRAM range it will read
// and records itself; the bytes are copied when replayLoad runs.
void RDP::loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    storeLoadSize(tiles[tile], uls, ult, lrs, lrt);
    // Equal edges still load one column. A reversed s range leaves the new size in the descriptor
    // but is neither tracked nor recorded.
    if (lrs < uls) return;
    const LoadTile& t = tiles[tile];
    if (state->userConfig.developerMode && t.siz != texture.siz)
        warnLoad(
            "Load Operation #%u: RDP::loadTile called with texture image siz %u and tile descriptor #%u with siz "
            "%u. Pixel size mismatch might not work correctly.",
            texture.siz, tile, t.siz);
    // The tracking step reads the coordinates back out of the descriptor, so the size must have
    // been stored by now.
    writeTileLoad(t, texture, true);
    appendLoad(LoadOperationType::Tile, tile, uls, ult, lrs, lrt);
}

// The last argument is no coordinate but the per-word line step. It is kept in the descriptor's
// lrt, where the replay has to look for it.
void RDP::loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt) {
    tile &= 7;
    storeLoadSize(tiles[tile], uls, ult, lrs, dxt);
    // The last texel index may be at most 2047: uls 0 with lrs 2047 passes and loads 2048 texels,
    // lrs 2048 is refused.
    if (lrs < uls || lrs >= 2048) return;
    const LoadTile& t = tiles[tile];
    if (state->userConfig.developerMode && t.siz != texture.siz)
        warnLoad(
            "Load Operation #%u: RDP::loadBlock called with texture image siz %u and tile descriptor #%u with "
            "siz %u. Pixel size mismatch might not work correctly.",
            texture.siz, tile, t.siz);
    writeBlockLoad(t, texture, true);
    appendLoad(LoadOperationType::Block, tile, uls, ult, lrs, dxt);
}

// Unlike the other two commands this one refuses nothing. A palette load with an empty span is
// dropped by the tracking in writeTLUTLoad, yet it is still appended and replayed.
void RDP::loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    tile &= 7;
    storeLoadSize(tiles[tile], uls, ult, lrs, lrt);
    const LoadTile& t = tiles[tile];
    if (state->userConfig.developerMode) {
        // Size codes double the texel from 4 bits at code 0, so 2 stands for 16 bits, the size of
        // a palette entry.
        if (texture.siz != 2)
            warnLoad(
                "Load Operation #%u: RDP::loadTLUT called with incorrect texture image siz %u. Loading TLUTs "
                "that don't use 16-bit formats might not work correctly.",
                texture.siz, 0);
        if (t.siz != 0)
            warnLoad(
                "Load Operation #%u: RDP::loadTLUT called with incorrect tile descriptor #%u with siz %u. "
                "Loading TLUTs that don't use 4-bit formats as their tile size might not work correctly.",
                tile, t.siz);
    }
    writeTLUTLoad(t, texture, true);
    appendLoad(LoadOperationType::TLUT, tile, uls, ult, lrs, lrt);
}

// Serves two moments. While commands are interpreted, trackOnly makes it flush overlapping draws
// and register the range; during the replay it copies from RDRAM into TMEM and tracks nothing.
void RDP::writeTileLoad(const LoadTile& tile, const TextureImage& image, bool trackOnly) {
    if (!trackOnly) {
        writeTileLoadToTMEM(tmem, state->rdram, tile, image);
        return;
    }
    const LoadSpan span = tileLoadSpan(tile, image, tile.uls, tile.ult, tile.lrs, tile.lrt);
    // Rows counted the console's way would be unsigned: lrt below ult would track billions of rows.
    if (span.rows < 1 || span.words == 0) return;
    // Runs before trackLoad because it may close the current framebuffer pair, and the load
    // belongs after that pair.
    checkLoadOverlap(span.start, span.end);
    const uint32_t rows = static_cast<uint32_t>(span.rows);
    FramebufferTracker::LoadTracking track;
    track.type = LoadOperationType::Tile;
    track.tmemStart = tile.tmem;
    track.tmemWords = (tile.line * 8u * (rows - 1) + span.words * (span.split ? 4u : 8u)) >> 3;
    // Word addresses wrap at 512, or at 256 when the load is split over the two halves.
    track.mask = span.split ? 255 : 511;
    track.start = span.start;
    track.end = span.end;
    track.lineWidth = static_cast<uint32_t>(tile.line) << ((span.split ? 5 : 4) - (tile.siz & 3));
    track.height = rows;
    track.split = span.split;
    state->framebufferTracker().trackLoad(track);
}

// A block is one run of words without rows, so lineWidth and height of the tracking record are
// left at their defaults.
void RDP::writeBlockLoad(const LoadTile& tile, const TextureImage& image, bool trackOnly) {
    if (!trackOnly) {
        writeBlockLoadToTMEM(tmem, state->rdram, tile, image);
        return;
    }
    // The same limits as in loadBlock, repeated so that the span below is never computed from a
    // reversed or overlong range, whoever calls.
    if (tile.lrs < tile.uls || tile.lrs >= 2048) return;
    const LoadSpan span = blockLoadSpan(tile, image, tile.uls, tile.ult, tile.lrs);
    checkLoadOverlap(span.start, span.end);
    FramebufferTracker::LoadTracking track;
    track.type = LoadOperationType::Block;
    track.tmemStart = tile.tmem;
    // In a split load each half receives half the bytes: 512 words occupy 256 word addresses.
    track.tmemWords = (span.words << (span.split ? 2 : 3)) >> 3;
    track.mask = span.split ? 255 : 511;
    track.start = span.start;
    track.end = span.end;
    track.split = span.split;
    state->framebufferTracker().trackLoad(track);
}

void RDP::writeTLUTLoad(const LoadTile& tile, const TextureImage& image, bool trackOnly) {
    if (!trackOnly) {
        writeTLUTLoadToTMEM(tmem, state->rdram, tile, image);
        return;
    }
    const LoadSpan span = tlutLoadSpan(tile, image, tile.uls, tile.ult, tile.lrs, tile.lrt);
    if (span.rows < 1 || span.entries < 1) return;
    checkLoadOverlap(span.start, span.end);
    const auto rows = static_cast<uint32_t>(span.rows);
    // The cast follows the test above, so a negative count cannot turn into a huge one. For 256
    // entries in one unsplit row the size below is 256 * 2 >> 3 = 64 words.
    const auto entries = static_cast<uint32_t>(span.entries);
    FramebufferTracker::LoadTracking track;
    track.type = LoadOperationType::TLUT;
    track.tmemStart = tile.tmem;
    // Two bytes per entry (one when split), not the eight the write fills.
    track.tmemWords = (tile.line * 32u * (rows - 1) + (entries << (span.split ? 0 : 1))) >> 3;
    track.mask = span.split ? 255 : 511;
    track.start = span.start;
    track.end = span.end;
    track.split = span.split;
    state->framebufferTracker().trackLoad(track);
}

// Works from the copies inside the recorded load, not from the current tiles and texture.
// RendererSubmission::texturePass calls it in list order, which matters because later loads
// overwrite earlier ones in TMEM.
void RDP::replayLoad(const LoadOperation& load) {
    // Keyed by the TMEM word where the load begins, so the texture tracker can find the latest
    // load for an address. A second load to the same word replaces the first.
    lastLoads[load.tile.tmem & 511] = load;
    switch (load.type) {
        case LoadOperationType::Tile:
            writeTileLoad(load.tile, load.texture, false);
            break;
        case LoadOperationType::Block:
            writeBlockLoad(load.tile, load.texture, false);
            break;
        case LoadOperationType::TLUT:
            writeTLUTLoad(load.tile, load.texture, false);
            break;
    }
}

// Compares the bytes a load will read, from start up to but excluding end, with the rows the
// current pair has drawn. On an overlap the pair is closed, so that the load comes after the
// drawing it depends on.
void RDP::checkLoadOverlap(uint32_t start, uint32_t end) {
    Workload& w = state->workload();
    if (w.fbPairCount == 0) return;
    const FramebufferPair& pair = state->currentPair();
    const FixedPointRect& drawn = pair.drawColorArea;
    if (drawn.isEmpty()) return;
    // Size code 2 at width 320 gives (320 << 2) >> 1 = 640 bytes.
    const uint32_t pairRowBytes = (static_cast<uint32_t>(pair.colorWidth) << pair.colorSiz) >> 1;
    // Tests whole rows and ignores the area's left and right edges, so it may report an overlap
    // where the load reads beside the drawn pixels, but it misses none within those rows.
    const auto overlaps = [&](uint32_t base, uint32_t rowBytes, const FixedPointRect& area) {
        // Clamping top to zero and bottom to top keeps both casts below from seeing a negative
        // number.
        const int32_t top = std::max(area.top(false), 0);
        const int32_t bottom = std::max(area.bottom(true), top);
        // Summed in 64 bits, so a high address plus many rows cannot wrap round to a low one.
        const uint64_t from = base + static_cast<uint64_t>(rowBytes) * static_cast<uint32_t>(top);
        const uint64_t to = from + static_cast<uint64_t>(rowBytes) * static_cast<uint32_t>(bottom - top);
        return from < end && to > start;
    };
    if (overlaps(pair.colorAddress, pairRowBytes, drawn)) {
        colorImageChanged = true;
        // The pending draw is flushed while its pair is still the current one; the pair is closed
        // after it.
        state->flushDrawCall();
        state->flushFramebufferPair(FlushReason::SamplesColor);
        return;
    }
    // Depth that was merely tested leaves memory unchanged, so a load may read it without closing
    // the pair.
    if (pair.depthWrite == 0 || pair.drawDepthArea.isEmpty()) return;
    // Depth takes two bytes a pixel and shares the colour image's width.
    if (overlaps(pair.depthAddress, static_cast<uint32_t>(pair.colorWidth) * 2, pair.drawDepthArea)) {
        depthImageChanged = true;
        state->flushDrawCall();
        state->flushFramebufferPair(colorImageChanged ? FlushReason::SamplesColor : FlushReason::SamplesDepth);
    }
}

// A question with a side effect: the overlap check may flush the current pair before the tracker
// is asked, so that pixels still being drawn are taken into account. The descriptor's stored size
// is left alone.
bool RDP::canLoadFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    if (lrs < uls || !state->emulatorConfig.copyWithGPU) return false;
    const LoadTile& t = tiles[tile & 7];
    const LoadSpan span = tileLoadSpan(t, texture, uls, ult, lrs, lrt);
    if (span.rows < 1) return false;
    checkLoadOverlap(span.start, span.end);
    const uint32_t lineWidth = static_cast<uint32_t>(t.line) << ((span.split ? 5 : 4) - (t.siz & 3));
    return state->framebufferTracker().canLoadFromFramebuffer(span.start, span.end, lineWidth,
                                                              static_cast<uint32_t>(span.rows));
}

// Hashes the RDRAM bytes a load would read together with its format values, then looks the hash up
// among the replacements. It neither stores a size nor records a load.
bool RDP::checkLoadReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t fmt,
                               uint8_t siz, uint16_t a, uint16_t b, uint64_t* hashOut) {
    // Both spans are checked: either one reversed would make the hashed length wrap to gigabytes.
    if (lrs < uls || lrt < ult) return false;
    const LoadTile& t = tiles[tile & 7];
    // Drops the two fraction bits: 124 becomes texel 31.
    const uint32_t s0 = (uls >> 2) & 0x3FFF, t0 = (ult >> 2) & 0x3FFF;
    const uint32_t s1 = (lrs >> 2) & 0x3FFF, t1 = (lrt >> 2) & 0x3FFF;
    const uint32_t rowBytes = loadRowBytes(texture);
    // The offset into the row uses the image's texel size: s0 = 8 with size code 2 is (8 << 2) >>
    // 1 = 16 bytes.
    const uint32_t start = texture.address + ((s0 << texture.siz) >> 1) + rowBytes * t0;
    // Runs from the first word of the first row to the last word of the last row, including image
    // bytes that lie between the loaded columns. For 32 by 32 texels of 16 bits in a 64-byte row:
    // (31 >> 2) * 8 + 64 * 31 + 8 = 2048.
    const uint64_t length =
        (static_cast<uint64_t>((s1 - s0) >> (4 - (t.siz & 3))) * 8) + static_cast<uint64_t>(rowBytes) * (t1 - t0) + 8;
    XXH3_state_t* hasher = XXH3_createState();
    if (hasher == nullptr) return false;
    XXH3_64bits_reset(hasher);
    // Bytes past RDRAM hash as nothing: the image is what RDRAM holds of it.
    const uint64_t inside = start < state->rdram.size() ? std::min<uint64_t>(length, state->rdram.size() - start) : 0;
    if (inside > 0) XXH3_64bits_update(hasher, state->rdram.bytes(start, static_cast<uint32_t>(inside)), inside);
    // The same bytes read in another format are another texture, so the format joins the hash. The
    // byte order is spelled out, and changing it would change the hashes that replacements are
    // found by.
    const uint8_t extra[6] = {fmt,
                              siz,
                              static_cast<uint8_t>(a),
                              static_cast<uint8_t>(a >> 8),
                              static_cast<uint8_t>(b),
                              static_cast<uint8_t>(b >> 8)};
    XXH3_64bits_update(hasher, extra, sizeof extra);
    const uint64_t hash = XXH3_64bits_digest(hasher);
    XXH3_freeState(hasher);
    // Handed out even when no replacement exists. On the early returns above it stays untouched,
    // so a caller must not read it after those.
    if (hashOut != nullptr) *hashOut = hash;
    TextureReplacements* replacements = state->textureReplacements();
    return replacements != nullptr && replacements->hasReplacement(hash);
}

}  // namespace Lumo
