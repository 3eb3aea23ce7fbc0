// The RDP half of the display-list interpreter: the rasteriser registers the game sets through
// display-list commands (TMEM image, texture image, tiles, colour and depth images, combiner and
// other modes, constant colours with their push/pop stacks, scissor, conversion and key), and the
// primitives that bypass the RSP: fill and texture rectangles and raw RDP triangles. Setters store
// values and mark the draw attribute they change in the State; nothing is rasterised here.
//
// Owned by the State, Gfx Thread only, no locks, no errors reported: pushes past 16 entries and pops
// of the last entry are ignored.
#pragma once

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "lumo/common/fixed_point_rect.hpp"
#include "lumo/common/float4.hpp"
#include "lumo/interpreter/gbi.hpp"
#include "lumo/interpreter/saturating.hpp"
#include "lumo/textures/load_operation.hpp"

namespace Lumo {

class State;

// Places rectangles and scissors against the colour image's edges: an origin below 2048 moves x by
// (colour image width × origin) >> 8; offsets and the clamp box are in 10.2 fixed point.
// Texel bounds of texture coordinates, as a draw's tiles keep them: truncated minimum, next whole
// texel for the maximum, both saturated.
struct TexelBounds {
    int32_t minS, minT, maxS, maxT;
};

// The texture coordinates that a draw's triangles and rectangles have reached, kept as floats until
// the draw's tiles take them, once per draw: truncation and the ceiling keep their order, so the
// texel bounds of the smallest and largest coordinates are those of all of them. Comparisons pass a
// NaN by, so it is noted apart; it saturates to the top in both bounds.
struct TexcoordRange {
    static constexpr float kInfinity = std::numeric_limits<float>::infinity();
    float min[2] = {kInfinity, kInfinity};
    float max[2] = {-kInfinity, -kInfinity};
    bool nan[2] = {false, false};

    void add(float s, float t) {
        min[0] = std::min(min[0], s);
        min[1] = std::min(min[1], t);
        max[0] = std::max(max[0], s);
        max[1] = std::max(max[1], t);
        // The sum is NaN whenever either is (and for opposite infinities, which the second look sorts out).
        if (std::isnan(s + t)) {
            nan[0] = nan[0] || std::isnan(s);
            nan[1] = nan[1] || std::isnan(t);
        }
    }
    // The smallest and largest of several coordinates, none of them NaN, at once.
    void addRange(float minS, float minT, float maxS, float maxT) {
        min[0] = std::min(min[0], minS);
        min[1] = std::min(min[1], minT);
        max[0] = std::max(max[0], maxS);
        max[1] = std::max(max[1], maxT);
    }
    // The bounds of every coordinate added; with none, bounds that widen nothing.
    TexelBounds bounds() const {
        TexelBounds b = {saturatedTrunc(min[0]), saturatedTrunc(min[1]), saturatedCeil(max[0]), saturatedCeil(max[1])};
        if (nan[0]) b.maxS = INT32_MAX;
        if (nan[1]) b.maxT = INT32_MAX;
        return b;
    }
};

struct ExtendedAlignment {
    uint16_t leftOrigin = 2048;
    uint16_t rightOrigin = 2048;
    int32_t leftOffset = 0;
    int32_t topOffset = 0;
    int32_t rightOffset = 0;
    int32_t bottomOffset = 0;
    int32_t minX = INT_MIN;
    int32_t minY = INT_MIN;
    int32_t maxX = INT_MAX;
    int32_t maxY = INT_MAX;
};

class RDP {
public:
    struct ColorImage {
        uint32_t address = 0;
        uint8_t fmt = 0;
        uint8_t siz = 0;
        uint16_t width = 0;
    };
    struct OtherModeWords {
        uint32_t l = 0;
        uint32_t h = 0;
    };
    // A raw command cut at the end of one stream, completed by the next.
    struct PartialCommand {
        uint32_t buffered = 0;
        uint32_t missing = 0;
        alignas(8) std::array<uint8_t, 256> bytes = {};
    };
    template <typename T>
    struct Stack {
        std::array<T, 16> entries = {};
        int32_t depth = 1;
        T& current() { return entries[depth - 1]; }
        const T& current() const { return entries[depth - 1]; }
        bool push() {
            if (depth > 15) return false;
            entries[depth] = entries[depth - 1];
            depth++;
            return true;
        }
        bool pop() {
            if (depth < 2) return false;
            depth--;
            return true;
        }
    };
    struct Scissor {
        FixedPointRect rect;
        uint8_t mode = 0;
        uint16_t leftOrigin = 2048;
        uint16_t rightOrigin = 2048;
    };

    explicit RDP(State* state);

    void reset();
    void endFrame();
    void setRDPGBI(const GBI* gbi) { rdpGBI = gbi; }

    void setColorImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setDepthImage(uint32_t address);
    void setTextureImage(uint8_t fmt, uint8_t siz, uint16_t width, uint32_t address);
    void setCombine(uint64_t command);
    void setTile(uint8_t tile, uint8_t fmt, uint8_t siz, uint16_t line, uint16_t tmem, uint8_t palette, uint8_t cmt,
                 uint8_t cms, uint8_t maskt, uint8_t masks, uint8_t shiftt, uint8_t shifts);
    void setTileSize(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // Texture loads: at the command only the tile size changes, the load is tracked against the
    // framebuffers and appended to the workload; TMEM is filled when the State replays the frame's
    // loads at submission (`replayLoad`), so TMEM before each draw is what the console had.
    void loadTile(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void loadBlock(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t dxt);
    void loadTLUT(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    // With trackOnly the load's RDRAM range is checked and tracked; otherwise TMEM is written.
    void writeTileLoad(const LoadTile& tile, const TextureImage& image, bool trackOnly);
    void writeBlockLoad(const LoadTile& tile, const TextureImage& image, bool trackOnly);
    void writeTLUTLoad(const LoadTile& tile, const TextureImage& image, bool trackOnly);
    // Stores the load in `lastLoads` at its TMEM word and writes it into TMEM.
    void replayLoad(const LoadOperation& load);
    // Stores the load in `lastLoads` only: for a load whose every TMEM word a later one writes again
    // before anything reads TMEM.
    void recordReplayedLoad(const LoadOperation& load) { lastLoads[load.tile.tmem & 511] = load; }
    // Ends the current framebuffer pair when RDRAM [start, end) overlaps what it has drawn, so a
    // load never reads pixels that are still only on the GPU.
    void checkLoadOverlap(uint32_t start, uint32_t end);
    // For the background commands: whether a tile load of this area would read a tracked
    // framebuffer, and whether the texture cache replaces the RDRAM it would read (its hash is
    // written to hashOut, except when lrs < uls).
    bool canLoadFromFramebuffer(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    bool checkLoadReplacement(uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt, uint8_t fmt,
                              uint8_t siz, uint16_t a, uint16_t b, uint64_t* hashOut);
    void setEnvColor(uint32_t rgba);
    void setBlendColor(uint32_t rgba);
    void setFogColor(uint32_t rgba);
    void setPrimColor(uint8_t lodFraction, uint8_t minLevel, uint32_t rgba);
    void setFillColor(uint32_t color);
    void setPrimDepth(uint16_t z, uint16_t deltaZ);
    void setOtherMode(uint32_t h, uint32_t l);
    void setScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void extendedScissor(uint8_t mode, int32_t ulx, int32_t uly, int32_t lrx, int32_t lry,
                         const ExtendedAlignment& alignment);
    void setConvert(int32_t k0, int32_t k1, int32_t k2, int32_t k3, int32_t k4, int32_t k5);
    void setKeyR(uint32_t centerR, uint32_t scaleR, uint32_t widthR);
    void setKeyGB(uint32_t centerG, uint32_t scaleG, uint32_t widthG, uint32_t centerB, uint32_t scaleB);
    void setRectAlignment(const ExtendedAlignment& alignment) { rectAlignment = alignment; }
    void setScissorAlignment(const ExtendedAlignment& alignment) { scissorAlignment = alignment; }
    void setRectFlags(uint8_t flags) { rectFlags = flags; }
    void setExtendedFlagsBit0(bool value);
    void setExtendedFlagsBits1To2(uint8_t value);
    void setExtendedFlagsBit3(bool value);
    void setTileReplacementHash(uint8_t tile, uint64_t hash);
    void clearTileReplacementHash(uint8_t tile);

    void pushCombine() { combineStack.push(); }
    void pushEnvColor() { envColorStack.push(); }
    void pushPrimColor();
    void pushBlendColor() { blendColorStack.push(); }
    void pushFogColor() { fogColorStack.push(); }
    void pushFillColor() { fillColorStack.push(); }
    void pushScissor() { scissorStack.push(); }
    void popCombine();
    void popEnvColor();
    void popPrimColor();
    void popBlendColor();
    void popFogColor();
    void popFillColor();
    void popScissor();

    // A colour or depth image set since the last draw closes the current pair and begins the next.
    void checkFramebufferPair() {
        if (colorImageChanged || depthImageChanged) beginFramebufferPair();
    }
    int32_t shiftByOrigin(int32_t x, uint16_t origin) const;

    // Primitives.
    void fillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry);
    void extendedFillRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, const ExtendedAlignment& alignment);
    void texRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, uint16_t s, uint16_t t,
                 uint16_t dsdx, uint16_t dtdy, bool flip);
    void extendedTexRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, uint8_t tile, uint16_t s, uint16_t t,
                         uint16_t dsdx, uint16_t dtdy, bool flip, const ExtendedAlignment& alignment);
    void drawRect(int32_t ulx, int32_t uly, int32_t lrx, int32_t lry, int16_t s, int16_t t, int16_t dsdx, int16_t dtdy,
                  bool flip, const ExtendedAlignment& alignment);
    void drawTriangles(uint32_t count, const float* positions, const float* texcoords, const float* colors,
                       uint8_t tile, uint8_t levels);
    // Texture coordinates widen the draw's tiles once per draw: a triangle's corners and a
    // rectangle's only widen the pending range, whose texel bounds `flushTileBounds` merges into the
    // tiles of the draw. The State flushes them before it closes a draw or records new tiles, so the
    // tiles that a coordinate was meant for are the ones it reaches.
    void updateTileBounds(float s, float t) { pendingTexcoords.add(s, t); }
    // A triangle's three corners (s, t each).
    void updateTileBounds(const float* tc0, const float* tc1, const float* tc2);
    void flushTileBounds();

    const Scissor& scissor() const { return scissorStack.current(); }

    State* state;
    std::array<uint8_t, 4096> tmem = {};
    // For each TMEM word address, the last load replayed there.
    std::array<LoadOperation, 512> lastLoads = {};
    TextureImage texture;
    std::array<LoadTile, 8> tiles = {};
    std::array<uint64_t, 8> tileReplacementHashes = {};
    ColorImage colorImage;
    bool colorImageChanged = false;
    uint32_t depthImage = 0;
    bool depthImageChanged = false;
    ExtendedAlignment rectAlignment;
    ExtendedAlignment scissorAlignment;
    uint8_t rectFlags = 0;
    uint32_t extendedFlags = 0;
    const GBI* rdpGBI = nullptr;
    std::array<uint8_t, 256> commandLengths = {};
    OtherModeWords otherMode;
    Stack<std::array<uint32_t, 2>> combineStack;
    Stack<float4> envColorStack;
    Stack<float4> primColorStack;
    std::array<float4, 16> primLODStack = {};  // shares the prim colour depth
    Stack<float4> primDepthStack;
    Stack<float4> blendColorStack;
    Stack<float4> fogColorStack;
    Stack<uint32_t> fillColorStack;
    Stack<Scissor> scissorStack;
    int32_t convertK[6] = {};
    float4 keyCenter;
    float4 keyScale;
    PartialCommand partial;
    // Scratch vertex arrays of the raw triangle decoder, kept between calls.
    std::vector<float> scratchPositions;
    std::vector<float> scratchTexcoords;
    std::vector<float> scratchColors;

    TexcoordRange pendingTexcoords;

private:
    void beginFramebufferPair();
    uint32_t maskAddress(uint32_t address) const;
    void markLoad();
    void appendLoad(LoadOperationType type, uint8_t tile, uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt);
    void warnLoad(const char* format, uint32_t a, uint32_t b, uint32_t c);
    void warnLoad(const char* format, uint32_t a, uint32_t b);
};

}  // namespace Lumo
