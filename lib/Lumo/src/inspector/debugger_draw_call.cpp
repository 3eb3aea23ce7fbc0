// The debugger's draw-call node (Debugger::drawDrawCallNode): what the renderer recorded for one draw,
// and the actions on it (a draw-call key for the preset editor, TMEM and shader dumps to files the user
// picks).
//
// The workload's arrays are read through bounds-checked accessors: a call whose ranges point past the
// arrays shows zeros rather than reading out of range.
#include <algorithm>
#include <array>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <imgui.h>
#include <string>
#include <string_view>
#include <vector>

#include "Lumo/replacement_database.hpp"
#include "lumo/configuration/app_paths.hpp"
#include "lumo/configuration/presets.hpp"
#include "lumo/framebuffers/color_conversions.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/inspector/debugger.hpp"
#include "lumo/inspector/debugger_text.hpp"
#include "lumo/shaders/raster_shader.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// Shows one recorded draw as a collapsible ImGui node. drawDrawCallNode finds the call, follows a
// pending selection, sets the hover colour and, if the header is open, passes the call to the free
// functions above it, which draw a section each. Those functions leave the call unchanged; the
// node itself writes the highlight colour, the caller's mod key and the createMod flag, and the
// dump buttons write files. Mode words are decoded with shifts and masks, and the name tables have
// four entries to match two-bit fields. Pushes, indents and opened tree nodes must be undone on
// each path out, because ImGui keeps them on stacks.
template <typename T>
T elementAt(const std::vector<T>& values, uint64_t index) {
    // The index is 64 bits wide so that callers can add offsets without wrapping, and the result
    // is a copy so that a fresh T{} can stand in for a missing element. With four elements, index
    // 3 gives the last one and index 4 gives T{}, which is zero for numbers.
    return index < values.size() ? values[index] : T{};
}

// The blender's selectors of one cycle, from other mode low.
struct BlenderCycle {
    // p and m index kBlenderColorInputs, a indexes kBlenderAInputs and b indexes kBlenderBInputs.
    // Together they describe p * a + m * b.
    uint32_t p = 0;
    uint32_t a = 0;
    uint32_t m = 0;
    uint32_t b = 0;
};

// Picks four two-bit fields out of the word. For 0x00500000, bits 22 and 20 are set, so m is 1 in
// both cycles and the other selectors are 0.
BlenderCycle blenderCycle(uint32_t otherModeL, uint32_t cycle) {
    // Cycle 1's selectors sit two bits below cycle 0's.
    const uint32_t shift = cycle == 0 ? 2 : 0;
    return {(otherModeL >> (28 + shift)) & 3u, (otherModeL >> (24 + shift)) & 3u, (otherModeL >> (20 + shift)) & 3u,
            (otherModeL >> (16 + shift)) & 3u};
}

// How the renderer can emulate a draw's blender: the cycles it uses and computes, whether plain
// fixed-function blending does, and otherwise the approximation it picks.
struct BlenderAnalysis {
    // 2 for cycle type 1, 1 for cycle type 0, and 0 for the copy and fill types.
    int32_t cyclesUsed = 0;
    // Equal to cyclesUsed with force blend on, otherwise one less but not below 0.
    int32_t cyclesComputed = 0;
    int32_t simpleEmulation = 0;
    // Chosen only when simpleEmulation is 0; it stays 0 when neither known pattern matches.
    int32_t approximation = 0;
    // Per cycle, like the two arrays below; entries of cycles that are not computed stay 0.
    int32_t passthrough[2] = {};
    // Set when B is neither zero nor one minus A and the cycle is no passthrough, so the two
    // weights may add up to more than one.
    int32_t numeratorOverflow[2] = {};
    int32_t usesFramebuffer[2] = {};
};

// Classifies cycle 0, then cycle 1 if it is computed, and combines the two. For low word
// 0x00504000 and high word 0x00100000, two cycles are used and force blend computes both. Each has
// p 0, a 0, m 1 and b 0, so both read the framebuffer and neither is a passthrough. Simple
// emulation therefore fails, and approximation 1 is picked.
BlenderAnalysis analyzeBlender(uint32_t otherModeL, uint32_t otherModeH) {
    BlenderAnalysis result;
    const uint32_t cycleType = (otherModeH >> 20) & 3u;
    result.cyclesUsed = cycleType == 1 ? 2 : (cycleType == 0 ? 1 : 0);
    const bool forceBlend = (otherModeL & (1u << 14)) != 0;
    // Without force blend the last cycle is not computed, so one used cycle becomes 0 and two
    // become 1. The max keeps copy and fill from reaching -1.
    result.cyclesComputed = forceBlend ? result.cyclesUsed : std::max(result.cyclesUsed - 1, 0);
    // With nothing to blend, the per-cycle fields keep their zeros.
    if (result.cyclesComputed == 0) {
        result.simpleEmulation = 1;
        return result;
    }

    const BlenderCycle c0 = blenderCycle(otherModeL, 0);
    // Stays true for a passthrough and for B as one minus A, the cases whose weights fit ordinary
    // blending.
    bool plain0 = true;
    // A zero weight leaves at most one product, and with B as one minus A and equal colours, p * a
    // + p * (1 - a) is just p. Either way an input comes through unblended.
    if (c0.a == 3 || c0.b == 3 || (c0.b == 0 && c0.p == c0.m)) {
        result.passthrough[0] = 1;
    } else if (c0.b != 0) {
        result.numeratorOverflow[0] = 1;
        plain0 = false;
    }
    result.usesFramebuffer[0] = (c0.p == 1 || c0.m == 1) ? 1 : 0;
    if (result.cyclesComputed == 1) {
        // A single cycle is simple if its weights are plain. It is also simple if it leaves the
        // framebuffer alone, since the shader can then compute the whole sum itself.
        result.simpleEmulation = (plain0 || result.usesFramebuffer[0] == 0) ? 1 : 0;
        return result;
    }

    const BlenderCycle c1 = blenderCycle(otherModeL, 1);
    if (c1.a == 3 || c1.b == 3 || (c1.b == 0 && c1.p == c1.m)) {
        result.passthrough[1] = 1;
    } else if (c1.b != 0) {
        result.numeratorOverflow[1] = 1;
    }
    result.usesFramebuffer[1] = (c1.p == 1 || c1.m == 1) ? 1 : 0;
    const bool fb0 = result.usesFramebuffer[0] != 0;
    // Fixed-function blending reads the framebuffer once, after the shader. The first cycle may
    // therefore read it only as a passthrough, because a real blend there would have to feed the
    // second cycle. The second cycle fails only when it both reads the framebuffer and can
    // overflow.
    const bool simple = (plain0 || !fb0) && (result.passthrough[0] != 0 || !(fb0 && plain0)) &&
                        !(result.numeratorOverflow[1] != 0 && result.usesFramebuffer[1] != 0);
    result.simpleEmulation = simple ? 1 : 0;
    if (!simple) {
        // This test has to come first: the selectors it accepts also meet the looser condition
        // below, which would give them approximation 2.
        if (c0.m == 1 && c1.m == 1 && c0.p == 0 && c0.a == 0 && c0.b == 0 && c1.p == 0 && c1.a == 0 && c1.b == 0) {
            result.approximation = 1;
        } else if (c0.m == 1 && c1.m == 1 && c0.b == 0 && c1.b == 0 && c1.p == 0 && c0.p != 1) {
            result.approximation = 2;
        }
    }
    return result;
}

// The tables are indexed by raw two-bit selectors, so their order is fixed by the hardware
// encoding. Entry 0 is the combiner's colour in the first cycle and the first cycle's result in
// the second.
const char* const kBlenderColorInputs[4] = {"CC_OR_BLENDER", "FRAMEBUFFER_COLOR", "BLEND_COLOR", "FOG_COLOR"};
const char* const kBlenderAInputs[4] = {"CC_ALPHA", "FOG_ALPHA", "SHADE_ALPHA", "ZERO"};
const char* const kBlenderBInputs[4] = {"ONE_MINUS_A", "FRAMEBUFFER_ALPHA", "ONE", "ZERO"};

// The end pointer is passed because a string_view need not be null-terminated, and the text is not
// read as a format string.
void labelledName(const char* label, std::string_view name) {
    ImGui::TextUnformatted(label);
    ImGui::SameLine();
    ImGui::TextUnformatted(name.data(), name.data() + name.size());
}

void matrixRows(const float4x4& matrix) {
    ImGui::Indent();
    for (int row = 0; row < 4; row++) {
        ImGui::Text("%f %f %f %f", matrix.m[row][0], matrix.m[row][1], matrix.m[row][2], matrix.m[row][3]);
    }
    ImGui::Unindent();
}

// Corners are fixed point with two fractional bits, so the raw value 6 is shown as 6 (1.50).
void cornerLines(uint16_t uls, uint16_t ult, uint16_t lrs, uint16_t lrt) {
    ImGui::Text("Upper left S %u (%0.2f)", uls, uls / 4.0f);
    ImGui::Text("Upper left T %u (%0.2f)", ult, ult / 4.0f);
    ImGui::Text("Lower right S %u (%0.2f)", lrs, lrs / 4.0f);
    ImGui::Text("Lower right T %u (%0.2f)", lrt, lrt / 4.0f);
}

// The lines a load operation and a texture tile share for their tile descriptor.
void addressingAndShiftLines(const LoadTile& tile) {
    labelledName("Addressing S", textureAddressingName(tile.cms));
    labelledName("Addressing T", textureAddressingName(tile.cmt));
    ImGui::Text("Mask S %u", tile.masks);
    ImGui::Text("Mask T %u", tile.maskt);
    ImGui::Text("Shift S %u", tile.shifts);
    ImGui::Text("Shift T %u", tile.shiftt);
    cornerLines(tile.uls, tile.ult, tile.lrs, tile.lrt);
    labelledName("Color format:", colorFormatName(tile.fmt));
    labelledName("Pixel size:", pixelSizeName(tile.siz));
    ImGui::Text("Line %u", tile.line);
    ImGui::Text("TMEM %u", tile.tmem);
    ImGui::Text("Palette %u", tile.palette);
}

// A selected node opens with the rest of the path and scrolls to the top; its siblings close.
void followSelection(bool openSelection, bool selected) {
    // With no selection pending, nodes keep the state the user gave them.
    if (!openSelection) return;
    // Call this directly before the node it is for: the scroll uses the current cursor position,
    // and the open state applies to the next item submitted.
    if (selected) ImGui::SetScrollHereY(0.0f);
    ImGui::SetNextItemOpen(selected, ImGuiCond_Always);
}

std::filesystem::path askSavePath(const char* filterName, const char* extension) {
    return NativeDialogs::saveFile({{filterName, extension}});
}

// A file that cannot be opened is skipped; the dump is a debugging aid with no error channel.
void writeFile(const std::filesystem::path& path, const char* bytes, size_t size, std::ios::openmode mode) {
    // An existing file is replaced, since trunc empties it on opening. The caller's mode decides
    // between binary and text.
    std::ofstream out(path, mode | std::ios::out | std::ios::trunc);
    if (!out) return;
    out.write(bytes, static_cast<std::streamsize>(size));
}

void dumpTMEM(TextureCache* cache, uint64_t hash, uint64_t frame) {
    if (cache == nullptr) return;
    // The bytes are copied under the use lock, which keeps the index's texture alive; the lock is not
    // held across the dialog, which blocks until the user answers.
    std::vector<uint8_t> bytes;
    cache->incrementLock();
    TextureCache::Use use;
    const Texture* texture = cache->useTexture(hash, frame, use) ? cache->getTextureRecord(use.index) : nullptr;
    if (texture != nullptr) bytes = texture->bytesTMEM;
    cache->decrementLock();
    // The pointer is only compared here and not followed, because the lock that kept the texture
    // alive has been released.
    if (texture == nullptr) return;
    const std::filesystem::path path = askSavePath("BIN Files", "bin");
    // An empty path ends the dump without creating a file.
    if (path.empty()) return;
    writeFile(path, reinterpret_cast<const char*>(bytes.data()), bytes.size(), std::ios::binary);
}

void drawLoadOperation(const LoadOperation& operation) {
    ImGui::TextUnformatted("Texture");
    ImGui::Indent();
    ImGui::Text("Address: 0x%08X", operation.texture.address);
    labelledName("Color format:", colorFormatName(operation.texture.fmt));
    labelledName("Pixel size:", pixelSizeName(operation.texture.siz));
    ImGui::Text("Width: %u", operation.texture.width);
    ImGui::Unindent();

    ImGui::TextUnformatted("Tile");
    ImGui::Indent();
    addressingAndShiftLines(operation.tile);
    ImGui::Unindent();

    ImGui::TextUnformatted("Operation");
    ImGui::Indent();
    ImGui::TextUnformatted("Type:");
    // Tile and TLUT loads have the same layout and differ only in the name. A type outside the
    // three cases leaves the line with no name after it.
    switch (operation.type) {
        case LoadOperationType::Tile:
        case LoadOperationType::TLUT:
            ImGui::SameLine();
            ImGui::TextUnformatted(operation.type == LoadOperationType::Tile ? "Tile" : "TLUT");
            ImGui::Text("Tile #%u", operation.tileIndex);
            cornerLines(operation.uls, operation.ult, operation.lrs, operation.lrt);
            break;
        case LoadOperationType::Block:
            ImGui::SameLine();
            ImGui::TextUnformatted("Block");
            ImGui::Text("Tile #%u", operation.tileIndex);
            ImGui::Text("Upper left S %u (%0.2f)", operation.uls, operation.uls / 4.0f);
            ImGui::Text("Upper left T %u (%0.2f)", operation.ult, operation.ult / 4.0f);
            ImGui::Text("Lower right S %u (%0.2f)", operation.lrs, operation.lrs / 4.0f);
            // For a block load this field holds the DXT step and not a T coordinate, so it is
            // printed raw and without the division by four.
            ImGui::Text("DXT %u", operation.lrt);
            break;
        default:
            break;
    }
    ImGui::Unindent();
}

void drawCombinerNode(const DrawCall& call) {
    // The first argument is a fixed ID kept apart from the label, so the node stays open when the
    // numbers change from one draw list to the next. TreePop belongs only to a node that opened,
    // hence the early return; the nodes below follow the same pattern.
    if (!ImGui::TreeNode("Combine", "Combine: %u %u", call.combineL, call.combineH)) return;
    const uint32_t combine[2] = {call.combineL, call.combineH};
    for (uint32_t cycle = 0; cycle < 2; cycle++) {
        ImGui::Text("Cycle #%u:", cycle);
        ImGui::Indent();
        // The flag selects the second cycle's formula. The returned string lives until the end of
        // the statement, which is long enough for ImGui to format it.
        ImGui::Text("Color: %s", colorCombinerFormula(combine, cycle == 1).c_str());
        ImGui::Text("Alpha: %s", alphaCombinerFormula(combine, cycle == 1).c_str());
        ImGui::Unindent();
    }
    ImGui::TreePop();
}

void drawOtherModeLowNode(const DrawCall& call) {
    const uint32_t l = call.otherModeL;
    if (!ImGui::TreeNode("Other mode low", "Other mode low: %u", l)) return;
    static const char* const kAlphaCompare[4] = {"Alpha compare: G_AC_NONE", "Alpha compare: G_AC_THRESHOLD",
                                                 "Alpha compare: UNKNOWN", "Alpha compare: G_AC_DITHER"};
    static const char* const kCoverageDestination[4] = {
        "Coverage destination: CVG_DST_CLAMP", "Coverage destination: CVG_DST_WRAP",
        "Coverage destination: CVG_DST_FULL", "Coverage destination: CVG_DST_SAVE"};
    static const char* const kZMode[4] = {"Z mode: ZMODE_OPA", "Z mode: ZMODE_INTER", "Z mode: ZMODE_XLU",
                                          "Z mode: ZMODE_DEC"};
    const auto bit = [l](uint32_t index) { return static_cast<int>((l >> index) & 1u); };
    // As an example, a low half of 0x2078 has bits 3, 4, 5, 6 and 13 set. It reads as
    // anti-aliasing, Z compare, Z update and alpha coverage select on, with ZMODE_OPA and
    // CVG_DST_CLAMP from the zero fields.
    ImGui::TextUnformatted(kAlphaCompare[l & 3u]);
    ImGui::TextUnformatted(kCoverageDestination[(l >> 8) & 3u]);
    ImGui::Text("Coverage multiply alpha: %d", bit(12));
    ImGui::Text("Alpha coverage select: %d", bit(13));
    ImGui::Text("Color on coverage: %d", bit(7));
    ImGui::Text("Anti-aliasing enabled: %d", bit(3));
    ImGui::TextUnformatted(bit(2) != 0 ? "Z source: G_ZS_PRIM" : "Z source: G_ZS_PIXEL");
    ImGui::Text("Z compare: %d", bit(4));
    ImGui::Text("Z update: %d", bit(5));
    ImGui::TextUnformatted(kZMode[(l >> 10) & 3u]);
    ImGui::Text("Force blender: %d", bit(14));

    // The high word is needed too, because it holds the cycle type that says how many blender
    // cycles run.
    const BlenderAnalysis blender = analyzeBlender(l, call.otherModeH);
    ImGui::Text("Blender cycles used: %d", blender.cyclesUsed);
    ImGui::Text("Blender cycles computed: %d", blender.cyclesComputed);
    ImGui::Text("Blender simple emulation: %d", blender.simpleEmulation);
    if (blender.simpleEmulation == 0) ImGui::Text("Blender approximation: %d", blender.approximation);
    // Both cycles are listed whatever the cycle type is, so selectors may appear here for a cycle
    // that is not computed.
    for (int32_t cycle = 0; cycle < 2; cycle++) {
        const BlenderCycle selectors = blenderCycle(l, static_cast<uint32_t>(cycle));
        const char* p = kBlenderColorInputs[selectors.p];
        const char* m = kBlenderColorInputs[selectors.m];
        const char* a = kBlenderAInputs[selectors.a];
        const char* b = kBlenderBInputs[selectors.b];
        ImGui::Text("Cycle #%d:", cycle);
        ImGui::Indent();
        ImGui::Text("P: %s", p);
        ImGui::Text("M: %s", m);
        ImGui::Text("A: %s", a);
        ImGui::Text("B: %s", b);
        ImGui::Text("Color = (%s * %s + %s * %s)", p, a, m, b);
        // The division by the sum of the weights belongs to the last computed cycle only. With
        // cyclesComputed at 0 the comparison is against -1, and neither cycle shows it.
        if (cycle == blender.cyclesComputed - 1) {
            ImGui::SameLine();
            ImGui::Text(" / (%s + %s)", a, b);
        }
        // These flags are the inputs to the decision on simple emulation, so they are shown only
        // when it came out negative.
        if (blender.simpleEmulation == 0) {
            ImGui::Text("Passthrough: %d", blender.passthrough[cycle]);
            ImGui::Text("Numerator can overflow: %d", blender.numeratorOverflow[cycle]);
            ImGui::Text("Uses framebuffer color: %d", blender.usesFramebuffer[cycle]);
        }
        ImGui::Unindent();
    }
    ImGui::TreePop();
}

void drawOtherModeHighNode(const DrawCall& call) {
    const uint32_t h = call.otherModeH;
    if (!ImGui::TreeNode("Other mode high", "Other mode high: %u", h)) return;
    static const char* const kCycleType[4] = {"G_CYC_1CYCLE", "G_CYC_2CYCLE", "G_CYC_COPY", "G_CYC_FILL"};
    static const char* const kTextureFilter[4] = {"G_TF_POINT", "Unknown", "G_TF_BILERP", "G_TF_AVERAGE"};
    static const char* const kTextureDetail[4] = {"G_TD_CLAMP", "G_TD_SHARPEN", "G_TD_DETAIL",
                                                  "G_TD_SHARPEN | G_TD_DETAIL"};
    static const char* const kTextureLUT[4] = {"G_TT_NONE", "Unknown", "G_TT_RGBA16", "G_TT_IA16"};
    static const char* const kAlphaDither[4] = {"G_AD_PATTERN", "G_AD_NOTPATTERN", "G_AD_NOISE", "G_AD_DISABLE"};
    static const char* const kRGBDither[4] = {"G_CD_MAGICSQ", "G_CD_BAYER", "G_CD_NOISE", "G_CD_DISABLE"};
    // For 0x00102000, bits 20 and 21 give cycle type 1, G_CYC_2CYCLE, and bits 12 and 13 give
    // filter 2, G_TF_BILERP. The remaining fields are zero and show their first names.
    labelledName("Cycle type:", kCycleType[(h >> 20) & 3u]);
    labelledName("Texture filtering:", kTextureFilter[(h >> 12) & 3u]);
    labelledName("Texture detail:", kTextureDetail[(h >> 17) & 3u]);
    labelledName("Texture LUT:", kTextureLUT[(h >> 14) & 3u]);
    labelledName("Alpha Dither:", kAlphaDither[(h >> 4) & 3u]);
    labelledName("RGB Dither:", kRGBDither[(h >> 6) & 3u]);
    ImGui::Text("Combiner key: %s", (h & (1u << 8)) != 0 ? "G_CK_KEY" : "G_CK_NONE");
    ImGui::Text("Texture LOD: %s", (h & (1u << 16)) != 0 ? "G_TL_LOD" : "G_TL_TILE");
    ImGui::Text("Texture perspective: %s", (h & (1u << 19)) != 0 ? "G_TP_PERSP" : "G_TP_NONE");
    ImGui::TreePop();
}

void drawGeometryModeNode(const DrawCall& call) {
    const uint32_t g = call.geometryMode;
    if (!ImGui::TreeNode("Geometry mode", "Geometry mode: %u", g)) return;
    const auto bit = [g](uint32_t index) { return static_cast<int>((g >> index) & 1u); };
    ImGui::Text("Lighting: %d", bit(17));
    ImGui::Text("Point lighting: %d", bit(22));
    ImGui::Text("Texture gen: %d", bit(18));
    ImGui::Text("Texture gen linear: %d", bit(19));
    ImGui::Text("Fog: %d", bit(16));
    // The cull and smooth shading bits are found through masks stored with the call, unlike the
    // flags above, which have fixed positions.
    ImGui::Text("Cull flags: %u", g & call.cullMask);
    ImGui::Text("Shading: %u", (g >> 2) & 1u);
    ImGui::Text("Shading smooth: %u", (g & call.shadeSmoothMask) != 0 ? 1u : 0u);
    ImGui::TreePop();
}

void drawColors(const DrawCall& call, const FramebufferPair& pair) {
    const RDPParams& params = call.rdpParams;
    const float* prim = params.primColor;
    ImGui::Text("Prim color: %f %f %f %f", prim[0], prim[1], prim[2], prim[3]);
    ImGui::Text("Prim LOD (Frac/Min): %f %f", params.primLOD[0], params.primLOD[1]);
    ImGui::Text("Prim depth (Z/DZ): %f %f", params.primDepth[0], params.primDepth[1]);
    const float* env = params.envColor;
    ImGui::Text("Env color: %f %f %f %f", env[0], env[1], env[2], env[3]);
    const float* fog = params.fogColor;
    ImGui::Text("Fog color: %f %f %f %f", fog[0], fog[1], fog[2], fog[3]);
    // The fill register is read in the format of the pair's colour image. Size 3 is 32 bits per
    // pixel and uses the whole word; otherwise the low half is taken as one 16-bit pixel, so
    // 0xF801F801 is decoded from 0xF801.
    const float4 fill = pair.colorSiz == 3 ? rgba8ToFloat4(call.fillColor)
                                           : rgba16ToFloat4(static_cast<uint16_t>(call.fillColor & 0xFFFFu));
    ImGui::Text("Fill color: %f %f %f %f", fill.x, fill.y, fill.z, fill.w);
    const float* blend = params.blendColor;
    ImGui::Text("Blend color: %f %f %f %f", blend[0], blend[1], blend[2], blend[3]);
    const int32_t* k = params.convertK;
    ImGui::Text("Convert K: %d %d %d %d %d %d", k[0], k[1], k[2], k[3], k[4], k[5]);
    ImGui::Text("Key center: %f %f %f", params.keyCenter[0], params.keyCenter[1], params.keyCenter[2]);
    ImGui::Text("Key scale: %f %f %f", params.keyScale[0], params.keyScale[1], params.keyScale[2]);
    ImGui::Text("Scissor: %d %d %d %d", call.scissor.ulx, call.scissor.uly, call.scissor.lrx, call.scissor.lry);
    ImGui::Text("Scissor Mode: %u", call.scissorMode);
}

// Calls `line` with every index of [first, first + count) whose line is in view: a call of thousands of
// triangles must not format all its lines every frame. While ImGui logs, every line is shown.
template <typename Line>
void clippedLines(uint64_t first, uint64_t count, Line&& line) {
    // The clipper measures one row and assumes the same height for the rest, so `line` must emit
    // exactly one line of text per index.
    ImGuiListClipper clipper;
    // ImGui counts rows in int, so a larger count is cut to INT_MAX before the cast, where it
    // could turn negative.
    clipper.Begin(static_cast<int>(std::min<uint64_t>(count, INT_MAX)));
    while (clipper.Step()) {
        // Rows are numbered from zero but `line` gets the absolute index: with first at 300, rows
        // 2 to 4 become 302 to 304.
        for (int i = clipper.DisplayStart; i < clipper.DisplayEnd; i++) line(first + static_cast<uint64_t>(i));
    }
}

void drawVertexContents(const DrawCall& call, const DrawData& data) {
    if (!ImGui::TreeNode("Vertex contents")) return;
    // Three indices per triangle; the 3ull makes the product 64-bit, so a large triangle count
    // does not wrap.
    clippedLines(call.faceIndicesStart, 3ull * call.triangleCount, [&](uint64_t n) {
        // n is a place in the index array and v the vertex found there. For v = 5 the line reads
        // posFloats 15 to 17, tcFloats 10 and 11, and normColBytes 20 to 23, while arrays with one
        // entry per vertex are read at 5.
        const uint32_t v = elementAt(data.faceIndices, n);
        const std::array<float, 4> transformed = elementAt(data.posTransformed, v);
        const std::array<float, 4> screen = elementAt(data.posScreen, v);
        ImGui::Text(
            "#%u: INDEX %u POS %0.2f %0.2f %0.2f TC %0.2f %0.2f NORM/COL %u %u %u %u VIEWPROJ %u WORLD %u FOG %u "
            "LIGHT %u/%u LOOKAT %u POS_TF %0.2f %0.2f %0.2f %0.2f POS_SCR %0.2f %0.2f %0.4f",
            static_cast<uint32_t>(n), v, elementAt(data.posFloats, 3ull * v), elementAt(data.posFloats, 3ull * v + 1),
            elementAt(data.posFloats, 3ull * v + 2), elementAt(data.tcFloats, 2ull * v),
            elementAt(data.tcFloats, 2ull * v + 1), elementAt(data.normColBytes, 4ull * v),
            elementAt(data.normColBytes, 4ull * v + 1), elementAt(data.normColBytes, 4ull * v + 2),
            elementAt(data.normColBytes, 4ull * v + 3), elementAt(data.viewProjIndices, v),
            elementAt(data.worldIndices, v), elementAt(data.fogIndices, v), elementAt(data.lightIndices, v),
            elementAt(data.lightCounts, v), elementAt(data.lookAtIndices, v), transformed[0], transformed[1],
            transformed[2], transformed[3], screen[0], screen[1], screen[2]);
    });
    ImGui::TreePop();
}

void drawModelMatrix(const DrawData& data, uint32_t matrix, bool first) {
    ImGui::Text(first ? "Min matrix segmented address: 0x%08X" : "Max matrix segmented address: 0x%08X",
                elementAt(data.worldTransformSegmentedAddresses, matrix));
    ImGui::Text(first ? "Min matrix physical address: 0x%08X" : "Max matrix physical address: 0x%08X",
                elementAt(data.worldTransformPhysicalAddresses, matrix));
    if (first) ImGui::TextUnformatted("Min matrix group:");
    // A matrix does not hold its group directly: this entry is a slot in transformGroups, looked
    // up in a second step.
    const uint32_t slot = elementAt(data.worldTransformGroupIndices, matrix);
    ImGui::Indent();
    ImGui::TextUnformatted(transformGroupText(elementAt(data.transformGroups, slot)).c_str());
    ImGui::Unindent();
    ImGui::TextUnformatted(first ? "Min matrix:" : "Max matrix:");
    matrixRows(elementAt(data.worldTransforms, matrix));
}

void drawTriangleContents(const DrawCall& call, const DrawData& data) {
    if (!ImGui::TreeNode("Triangle contents")) return;
    // These vertices are not indexed, so n addresses the attribute arrays itself. For n = 10 the
    // position is at 40 to 43, the texture coordinate at 20 and 21, and the colour at 40 to 43.
    clippedLines(call.triangleIndexStart, 3ull * call.triangleCount, [&](uint64_t n) {
        ImGui::Text("#%u: POS %0.3f %0.3f %0.3f %0.3f TC %0.3f %0.3f COL %0.3f %0.3f %0.3f %0.3f",
                    static_cast<uint32_t>(n), elementAt(data.triPosFloats, 4 * n),
                    elementAt(data.triPosFloats, 4 * n + 1), elementAt(data.triPosFloats, 4 * n + 2),
                    elementAt(data.triPosFloats, 4 * n + 3), elementAt(data.triTcFloats, 2 * n),
                    elementAt(data.triTcFloats, 2 * n + 1), elementAt(data.triColorFloats, 4 * n),
                    elementAt(data.triColorFloats, 4 * n + 1), elementAt(data.triColorFloats, 4 * n + 2),
                    elementAt(data.triColorFloats, 4 * n + 3));
    });
    ImGui::TreePop();
}

void dumpShader(const DrawCall& call, bool pixelShader) {
    // One description yields both shaders, and the choice between them is made only when the file
    // is written.
    const RasterShaderText text = RasterShader::generateShaderText(call.shaderDescription);
    const std::filesystem::path path = askSavePath("HLSL", "hlsl");
    if (path.empty()) return;
    const std::string& shader = pixelShader ? text.pixelShader : text.vertexShader;
    // The empty mode leaves out the binary flag, so the source is written as text with the
    // platform's line endings. The TMEM dump passes binary because its bytes must not be altered.
    writeFile(path, shader.data(), shader.size(), std::ios::openmode{});
}

ReplacementShift replacementShiftOfDraw(uint32_t otherModeH) {
    // Only filtered draws get the automatic shift: point-sampled and copied draws read whole texels.
    const uint32_t filter = (otherModeH >> 12) & 3u;
    const uint32_t cycleType = (otherModeH >> 20) & 3u;
    // 0x00102000 has filter 2 and cycle type 1 and gets Auto. 0x00202000 has the same filter but
    // cycle type 2, copy, and gets None, as does a draw with filter 0.
    return filter != 0 && cycleType != 2 ? ReplacementShift::Auto : ReplacementShift::None;
}

}  // namespace

void Debugger::drawDrawCallNode(Workload& workload, uint32_t pairIndex, uint32_t projectionIndex, uint32_t callIndex,
                                bool projectionHovered, FramebufferManager& framebuffers,
                                TextureReplacementPanel& replacementPanel, DrawCallKey& newModKey, bool& createMod) {
    // The three index checks come before the first ImGui call, so these returns have nothing to
    // pop.
    if (pairIndex >= workload.fbPairs.size()) return;
    FramebufferPair& pair = workload.fbPairs[pairIndex];
    if (projectionIndex >= pair.projections.size()) return;
    Projection& projection = pair.projections[projectionIndex];
    if (callIndex >= projection.drawCalls.size()) return;
    DrawCall& call = projection.drawCalls[callIndex];
    const DrawData& data = workload.drawData;

    // The widgets inside have the same labels for each call, and a collapsing header adds no ID
    // scope of its own. Without this push, two open calls would share their buttons and node
    // states.
    ImGui::PushID(static_cast<int>(callIndex));
    followSelection(openSelection, selectsCall(pairIndex, projectionIndex, callIndex));
    const std::string label = "Call #" + std::to_string(callIndex);
    const bool open = ImGui::CollapsingHeader(label.c_str());
    // IsItemHovered refers to the last item, so this must stay right after the header. It also
    // stands before the early return, so that a closed header still highlights its draw.
    if (projectionHovered || ImGui::IsItemHovered()) call.highlightColor = kHighlightColor;
    if (!open) {
        ImGui::PopID();
        return;
    }

    ImGui::Indent();
    if (ImGui::Button("Create draw call mod")) {
        // The key belongs to the caller and may hold hashes from an earlier draw; clearing it
        // keeps them out of slots that this call does not fill.
        std::fill(std::begin(newModKey.tmemHashes), std::end(newModKey.tmemHashes), 0ull);
        // The slot is the position within the call, and tiles beyond the eighth are left out. With
        // tileIndex 40 and tileCount 2, entries 40 and 41 go to slots 0 and 1, and the others stay
        // 0.
        const uint32_t tiles = std::min(call.tileCount, 8u);
        for (uint32_t t = 0; t < tiles; t++) {
            // A tile-copy id goes into the key like a hash: the preset then names that copy.
            const uint64_t hash = elementAt(data.callTiles, uint64_t(call.tileIndex) + t).textureHash;
            if (hash != 0) newModKey.tmemHashes[t] = hash;
        }
        newModKey.combineL = call.combineL;
        newModKey.combineH = call.combineH;
        newModKey.otherModeL = call.otherModeL;
        newModKey.otherModeH = call.otherModeH;
        newModKey.geometryMode = call.geometryMode;
        // Only raised here; Debugger::draw lowers it at the start of each frame.
        createMod = true;
    }

    if (call.drawAttributes.any()) {
        ImGui::TextUnformatted("Draw Attributes Changed");
        ImGui::Indent();
        for (uint32_t bit = 0; bit < 28; bit++) {
            if (call.drawAttributes.isSet(bit)) ImGui::TextUnformatted(drawAttributeName(bit));
        }
        ImGui::Unindent();
    }

    if (projection.type == ProjectionType::Rectangle) {
        ImGui::NewLine();
        const FixedPointRect& rect = call.rect;
        // Rectangle corners have two fractional bits as well: raw 1280 is 320.00.
        ImGui::Text("Rect: %d %d %d %d (%0.2f %0.2f %0.2f %0.2f)", rect.ulx, rect.uly, rect.lrx, rect.lry,
                    rect.ulx / 4.0f, rect.uly / 4.0f, rect.lrx / 4.0f, rect.lry / 4.0f);
        // The raw value is the sign-extended word, so a negative step shows as a large number.
        ImGui::Text("Dsdx: %u (%0.6f)", static_cast<uint32_t>(int32_t{call.rectDsdx}), call.rectDsdx / 1024.0f);
        // The steps have ten fractional bits, so raw 1024 is 1.000000, and a step of -1024 prints
        // as 4294966272 (-1.000000).
        ImGui::Text("Dtdy: %u (%0.6f)", static_cast<uint32_t>(int32_t{call.rectDtdy}), call.rectDtdy / 1024.0f);
    }

    ImGui::NewLine();
    ImGui::Text("Triangle count: %u", call.triangleCount);

    // Draws that use a viewport have indexed vertices and model matrices to show. The others have
    // only final triangle vertices, kept in separate arrays.
    if (projection.usesViewport()) {
        ImGui::Text("Face Indices Start: %u", call.faceIndicesStart);
        drawVertexContents(call, data);
        if (ImGui::TreeNode("Min/Max model matrix", "Min/Max model matrix: %u/%u", call.minWorldMatrix,
                            call.maxWorldMatrix)) {
            drawModelMatrix(data, call.minWorldMatrix, true);
            drawModelMatrix(data, call.maxWorldMatrix, false);
            ImGui::TreePop();
        }
        ImGui::NewLine();
    } else {
        drawTriangleContents(call, data);
    }

    for (uint32_t l = 0; l < call.loadCount; l++) {
        ImGui::PushID(static_cast<int>(l));
        // The selection stores an index into the whole workload's array, while the label shows the
        // position within the call. With loadIndex 12, the third operation is labelled #2 and
        // matches a selection of 14.
        const uint64_t operationIndex = uint64_t(call.loadIndex) + l;
        // The sign is tested before the cast, because -1, which means no selection, would become a
        // huge unsigned number. The tile loop below does the same.
        followSelection(openSelection,
                        selectedLoadOperation >= 0 && operationIndex == static_cast<uint64_t>(selectedLoadOperation));
        if (ImGui::TreeNode("Load operation", "Load operation #%d:", static_cast<int>(l))) {
            drawLoadOperation(elementAt(data.loadOperations, operationIndex));
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    for (uint32_t t = 0; t < call.tileCount; t++) {
        ImGui::PushID(static_cast<int>(t));
        const uint64_t tileIndex = uint64_t(call.tileIndex) + t;
        followSelection(openSelection,
                        selectedTextureTile >= 0 && tileIndex == static_cast<uint64_t>(selectedTextureTile));
        if (ImGui::TreeNode("Texture tile", "Texture tile #%d:", static_cast<int>(t))) {
            const DrawCallTile tile = elementAt(data.callTiles, tileIndex);
            addressingAndShiftLines(tile.tile);
            ImGui::Text("Sample Width %u", tile.sampleWidth);
            ImGui::Text("Sample Height %u", tile.sampleHeight);
            // The bounds are shown only when the maximum is not below the minimum on both axes; an
            // inverted range holds no coordinates.
            if (tile.maxTexcoord[0] >= tile.minTexcoord[0] && tile.maxTexcoord[1] >= tile.minTexcoord[1]) {
                ImGui::Text("Min Texcoord: %d %d", tile.minTexcoord[0], tile.minTexcoord[1]);
                ImGui::Text("Max Texcoord: %d %d", tile.maxTexcoord[0], tile.maxTexcoord[1]);
            }
            // For a tile copy, textureHash is the ID of the copy and not a hash of texture data,
            // so it is looked up among the framebuffer copies, and the replacement panel is left
            // out.
            if (tile.usesTileCopy != 0) {
                const auto found = framebuffers.tileCopies.find(tile.textureHash);
                // The end test must come first, since the node's label already reads the found
                // entry. An ID with no copy shows nothing.
                if (found != framebuffers.tileCopies.end() &&
                    ImGui::TreeNode("Tile Copy", "Tile Copy ID %llu", static_cast<unsigned long long>(found->first))) {
                    const TileCopy& copy = found->second;
                    ImGui::Text("Address %u / 0x%X", copy.address, copy.address);
                    ImGui::Text("Left %u", copy.left);
                    ImGui::Text("Top %u", copy.top);
                    ImGui::Text("Width %u", copy.width);
                    ImGui::Text("Height %u", copy.height);
                    ImGui::TreePop();
                }
            } else {
                replacementPanel.draw(tile.textureHash, replacementShiftOfDraw(call.otherModeH));
            }
            // The workload's id is passed as the frame of the cache lookup. A hash for which the
            // cache has no texture ends the dump before a dialog opens.
            if (ImGui::Button("Dump TMEM")) dumpTMEM(replacementPanel.textureCache, tile.textureHash, workload.id);
            ImGui::TreePop();
        }
        ImGui::PopID();
    }

    drawCombinerNode(call);
    drawOtherModeLowNode(call);
    drawOtherModeHighNode(call);
    drawGeometryModeNode(call);
    drawColors(call, pair);

    // Each result is stored before either is tested. Joined directly with ||, a press on the first
    // button would skip the second one, which would then vanish for that frame.
    const bool dumpPixelShader = ImGui::Button("Dump Pixel Shader");
    const bool dumpVertexShader = ImGui::Button("Dump Vertex Shader");
    // Both pressed in one frame gives one file, so one dialog: the pixel shader's.
    if (dumpPixelShader || dumpVertexShader) dumpShader(call, dumpPixelShader);
    // Closes the indent and the ID opened at the top, so that the next call starts from the same
    // state.
    ImGui::Unindent();
    ImGui::PopID();
}

}  // namespace Lumo
