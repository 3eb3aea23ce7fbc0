// dlrun: runs one graphics task through the display-list interpreter the way the render context
// does, on an RDRAM reservation of the program's size, with the State's framebuffer tracking (tile
// copies of drawn framebuffers that later loads read, and their conversions; no GPU, so nothing is
// uploaded), and prints what each submitted frame held:
//
//   dlrun --rdram FILE --dl ADDR (--gbi DIALECT | --ucode TEXT,DATA) [--raw END] [--png FILE]
//         [--tmem FILE]
//
// DIALECT is f3d, f3dge007, f3dpd, f3dwaverace, f3dex, f3dex2, f3dzex2, s2dex, s2dex2 or l3dex2.
// FILE is a big-endian RDRAM image placed at physical address 0. With --raw the task is a raw RDP
// stream from ADDR to END. --tmem writes the 4096 TMEM bytes as the last submitted frame's loads,
// replayed in order, left them. The PNG paints the last frame's last framebuffer pair, colour width × 240:
// triangles flat in their first vertex's colour, fill rectangles in the fill colour, 16-bit RGBA
// texture rectangles from TMEM as the frame's loads up to each draw left it.
//
// With --gpu the frames are drawn by the renderer on the Vulkan device instead, the way the
// program draws them (the submission with render-to-RAM when --rdram-out is given, then the workload
// back end), at --scale S (1) with --samples N (1) per pixel: --png writes the last frame's last
// drawn framebuffer as its render target holds it, --rdram-out writes RDRAM after the read-backs
// (the input image's size, big-endian), and --interp N draws the last two frames as N presented
// frames, weights 1/N to N/N, writing FILE-1.png to FILE-N.png.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <dlfcn.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "interpreter/display_list_fixture.hpp"
#include "kiln/rdram.hpp"
#include "lumo/application/offline_renderer.hpp"
#include "lumo/interpreter/tmem_loads.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "platform/platform.hpp"
#include "tessera/vulkan/vulkan_backend.hpp"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {

// The optional fields tell a missing option from the valid value 0, such as a display list at
// address 0. An empty path means that output is not wanted, and an interp of 0 means no
// interpolation.
struct Options {
    std::string rdram;
    std::optional<uint32_t> dl;
    std::string gbi;
    std::optional<std::pair<uint32_t, uint32_t>> ucode;
    std::optional<uint32_t> rawEnd;
    std::string png;
    std::string tmem;
    bool gpu = false;
    float scale = 1.0f;
    uint32_t samples = 1;
    std::string rdramOut;
    uint32_t interp = 0;
};

// Base 0 lets the prefix choose the notation: "0x80" is 128 and "010" is octal 8. The whole text
// must be used, so "12z" is refused, and "-1" wraps to a 64-bit value above the limit and is
// refused too. Empty text makes stoull throw, which ends in the same empty result.
std::optional<uint32_t> number(const std::string& text) {
    try {
        size_t used = 0;
        const unsigned long long value = std::stoull(text, &used, 0);
        if (used != text.size() || value > 0xFFFFFFFFull) return std::nullopt;
        return static_cast<uint32_t>(value);
    } catch (...) {
        return std::nullopt;
    }
}

void usage() {
    std::fprintf(stderr,
                 "usage: dlrun --rdram FILE --dl ADDR (--gbi DIALECT | --ucode TEXT,DATA) "
                 "[--raw END] [--png FILE] [--tmem FILE] [--gpu [--scale S] [--samples N] [--rdram-out FILE] "
                 "[--interp N]]\n");
}

// Returns nothing on the first unknown option, missing value or value out of range. An option
// given twice keeps its last value.
std::optional<Options> parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; i++) {
        const std::string arg = argv[i];
        // The one option without a value, so it is handled before the next argument is consumed.
        if (arg == "--gpu") {
            o.gpu = true;
            continue;
        }
        if (i + 1 >= argc) return std::nullopt;
        const std::string value = argv[++i];
        if (arg == "--rdram") {
            o.rdram = value;
        } else if (arg == "--dl") {
            // Assigns and tests in one step; the test asks whether there is a value, so address 0
            // passes.
            if (!(o.dl = number(value))) return std::nullopt;
        } else if (arg == "--gbi") {
            o.gbi = value;
        } else if (arg == "--ucode") {
            const size_t comma = value.find(',');
            if (comma == std::string::npos) return std::nullopt;
            const auto text = number(value.substr(0, comma));
            const auto data = number(value.substr(comma + 1));
            if (!text || !data) return std::nullopt;
            o.ucode = {{*text, *data}};
        } else if (arg == "--raw") {
            if (!(o.rawEnd = number(value))) return std::nullopt;
        } else if (arg == "--png") {
            o.png = value;
        } else if (arg == "--tmem") {
            o.tmem = value;
        } else if (arg == "--scale") {
            const auto scale = number(value);
            // The scale is read by number(), so it is a whole number from 1 to 8; "1.5" is refused
            // there.
            if (!scale || *scale < 1 || *scale > 8) return std::nullopt;
            o.scale = float(*scale);
        } else if (arg == "--samples") {
            const auto samples = number(value);
            if (!samples || (*samples != 1 && *samples != 2 && *samples != 4 && *samples != 8)) return std::nullopt;
            o.samples = *samples;
        } else if (arg == "--rdram-out") {
            o.rdramOut = value;
        } else if (arg == "--interp") {
            const auto frames = number(value);
            if (!frames || *frames < 1 || *frames > 16) return std::nullopt;
            o.interp = *frames;
        } else {
            return std::nullopt;
        }
    }
    // The last comparison demands exactly one of --gbi and --ucode: with neither, both sides are
    // true, and with both, both sides are false.
    if (o.rdram.empty() || !o.dl || o.gbi.empty() == !o.ucode.has_value()) return std::nullopt;
    // The GPU's options need the GPU.
    if (!o.gpu && (o.scale != 1.0f || o.samples != 1 || !o.rdramOut.empty() || o.interp != 0)) return std::nullopt;
    return o;
}

// Receives the interpreter's frames on the CPU path, prints a line for each and keeps what paint()
// needs of the latest one. Two workload slots are used in turn, so beginning the next frame does
// not overwrite the one `last` points to. The pointer is good until that slot is begun again or
// the sink goes.
class PrintingSink : public Lumo::FrameSink {
public:
    explicit PrintingSink(const Lumo::State& state) : state_(state) {}
    Lumo::Workload& beginWorkload(uint64_t id) override {
        // next_ flips between 0 and 1: frame 0 gets slot 0, frame 1 slot 1 and frame 2 slot 0
        // again.
        Lumo::Workload& slot = slots_[next_];
        next_ ^= 1;
        slot.begin(id);
        return slot;
    }
    void submitWorkload(Lumo::Workload& workload) override {
        const Lumo::testing::FrameCounts c = Lumo::testing::countFrame(workload);
        // Tile copies made of what the frame drew and conversions of them, as its pairs start them.
        size_t copies = 0;
        for (uint32_t p = 0; p < workload.fbPairCount; p++) {
            for (const Lumo::FramebufferOperation& op : workload.fbPairs[p].startOperations)
                if (op.type != Lumo::FramebufferOperationType::WriteChanges) copies++;
        }
        std::printf(
            "frame %u pairs=%u projections=%u drawcalls=%u triangles=%u vertices=%u loads=%zu rate=%u copies=%zu\n",
            frame_++, c.pairs, c.projections, c.drawCalls, c.triangles, c.vertices,
            workload.drawData.loadOperations.size(), workload.gameFrameRate, copies);
        last = &workload;
        // The State has replayed this frame's loads: TMEM before them is what the last frame left.
        tmemBefore = tmemAfter_;
        // The order of the two copies matters. After the first frame, tmemBefore is zeros and
        // tmemAfter_ holds that frame's result; after the second, tmemBefore is the first frame's
        // result, from which the second's loads can be replayed.
        tmemAfter_ = state_.rdp->tmem;
    }
    // Null until a frame is submitted, which main checks before painting.
    const Lumo::Workload* last = nullptr;
    Lumo::TMEMBytes tmemBefore = {};

private:
    const Lumo::State& state_;
    Lumo::TMEMBytes tmemAfter_ = {};
    Lumo::Workload slots_[2];
    uint32_t next_ = 0;
    uint32_t frame_ = 0;
};

// An RGBA picture, four bytes per pixel with the top row first. Its creator has to size `rgba` to
// width × height × 4 before anything is painted.
struct Image {
    int width;
    int height;
    std::vector<uint8_t> rgba;

    // Does not check its coordinates: the fill functions and paintTexturedRect clip to the picture
    // first.
    void put(int x, int y, const uint8_t (&color)[4]) {
        std::memcpy(&rgba[4 * (static_cast<size_t>(y) * width + x)], color, 4);
    }
    void fillTriangle(const float (&x)[3], const float (&y)[3], const uint8_t (&color)[4]) {
        // A coordinate that is infinite or NaN has no int equivalent, so such a triangle is
        // dropped before the bounding box is converted.
        for (int i = 0; i < 3; i++)
            if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return;
        // Twice the signed area of the triangle a, b, p. Its sign tells on which side of the edge
        // from a to b the point lies.
        const auto edge = [](float ax, float ay, float bx, float by, float px, float py) {
            return (bx - ax) * (py - ay) - (by - ay) * (px - ax);
        };
        const float area = edge(x[0], y[0], x[1], y[1], x[2], y[2]);
        // A degenerate triangle covers nothing, and its area is the divisor below.
        if (area == 0.0f) return;
        // The box is clipped to the picture. A triangle wholly off one side leaves the start past
        // the end, so the loops don't run.
        const int x0 = std::max(0.0f, std::floor(std::min({x[0], x[1], x[2]})));
        const int x1 = std::min(width - 1.0f, std::ceil(std::max({x[0], x[1], x[2]})));
        const int y0 = std::max(0.0f, std::floor(std::min({y[0], y[1], y[2]})));
        const int y1 = std::min(height - 1.0f, std::ceil(std::max({y[0], y[1], y[2]})));
        for (int py = y0; py <= y1; py++) {
            for (int px = x0; px <= x1; px++) {
                const float cx = px + 0.5f, cy = py + 0.5f;
                // Dividing by the signed area makes the three values positive inside for either
                // winding. For (0,0), (4,0), (0,4) the area term is 16, and the centre of pixel
                // (0,0) gives 0.75, 0.125 and 0.125.
                const float e0 = edge(x[1], y[1], x[2], y[2], cx, cy) / area;
                const float e1 = edge(x[2], y[2], x[0], y[0], cx, cy) / area;
                const float e2 = edge(x[0], y[0], x[1], y[1], cx, cy) / area;
                // Zero counts as inside, so a pixel centre on an edge shared by two triangles is
                // painted by both and keeps the later colour.
                if (e0 >= 0 && e1 >= 0 && e2 >= 0) put(px, py, color);
            }
        }
    }
    void fillRect(const Lumo::FixedPointRect& r, const uint8_t (&color)[4]) {
        // The end columns and rows are exclusive after clipping, so a rectangle outside the
        // picture or with no extent paints nothing.
        const int x0 = std::max(0, r.left(false)), x1 = std::min(width, r.right(true));
        const int y0 = std::max(0, r.top(false)), y1 = std::min(height, r.bottom(true));
        for (int py = y0; py < y1; py++)
            for (int px = x0; px < x1; px++) put(px, py, color);
    }
};

// The fill colour as the colour image holds it: RGBA 5551 for 16-bit images.
void fillColorBytes(uint32_t c, uint8_t siz, uint8_t (&color)[4]) {
    // A 16-bit image uses the low half of the fill register. 0xF801F801 gives 0xF801, whose top
    // five bits are 31, so red becomes 255 with green and blue 0. Other sizes take red, green and
    // blue from the top three bytes.
    if (siz == 2) {
        const uint32_t h = c & 0xFFFF;
        color[0] = static_cast<uint8_t>(((h >> 11) & 31) * 255 / 31);
        color[1] = static_cast<uint8_t>(((h >> 6) & 31) * 255 / 31);
        color[2] = static_cast<uint8_t>(((h >> 1) & 31) * 255 / 31);
    } else {
        color[0] = static_cast<uint8_t>(c >> 24);
        color[1] = static_cast<uint8_t>(c >> 16);
        color[2] = static_cast<uint8_t>(c >> 8);
    }
    color[3] = 255;
}

// The RGBA16 texel of a tile at (s, t) in TMEM, 5-bit channels widened as (c << 3) | (c >> 2); odd
// rows have their 32-bit halves swapped as the loads left them.
void tmemTexel(const Lumo::TMEMBytes& tmem, const Lumo::LoadTile& tile, int32_t s, int32_t t, uint8_t (&color)[4]) {
    // The tile's corner is in quarter texels, so shifting by 2 makes it whole before it is
    // subtracted. The result counts rows and columns from the start of the tile in TMEM.
    const int32_t row = t - (tile.ult >> 2), column = s - (tile.uls >> 2);
    const uint32_t address =
        (tile.tmem * 8u + static_cast<uint32_t>(row) * tile.line * 8u + static_cast<uint32_t>(column) * 2u) ^
        ((row & 1) != 0 ? 4u : 0u);
    // The high byte comes first. Masking both addresses wraps them within the 4096 bytes, which
    // also keeps coordinates outside the tile within the array.
    const uint32_t texel = static_cast<uint32_t>(tmem[address & 0xFFF]) << 8 | tmem[(address + 1) & 0xFFF];
    const auto widen = [](uint32_t c) { return static_cast<uint8_t>((c << 3) | (c >> 2)); };
    color[0] = widen((texel >> 11) & 31);
    color[1] = widen((texel >> 6) & 31);
    color[2] = widen((texel >> 1) & 31);
    // The texel's lowest bit, its alpha, is left out and the pixel is painted opaque.
    color[3] = 255;
}

// A texture rectangle sampled from TMEM, one texel per pixel step of its texture coordinates.
bool paintTexturedRect(Image& image, const Lumo::DrawData& data, const Lumo::DrawCall& draw,
                       const Lumo::TMEMBytes& tmem) {
    // False means that nothing was painted, and paintDraw then falls back to the fill colour. That
    // covers draws without a usable tile and tiles other than 16-bit RGBA.
    if (draw.textureOn == 0 || draw.tileCount == 0 || draw.tileIndex >= data.callTiles.size()) return false;
    const Lumo::DrawCallTile& tile = data.callTiles[draw.tileIndex];
    if (tile.valid == 0 || tile.tile.fmt != 0 || tile.tile.siz != 2) return false;
    const size_t v = draw.triangleIndexStart;
    // Four vertices of two floats have to be present, as the fourth one is read below.
    if (2 * (v + 4) > data.triTcFloats.size()) return false;
    // The first and fourth vertices give the coordinates at opposite corners; everything between
    // is interpolated from those two.
    const float s0 = data.triTcFloats[2 * v], t0 = data.triTcFloats[2 * v + 1];
    const float s1 = data.triTcFloats[2 * (v + 3)], t1 = data.triTcFloats[2 * (v + 3) + 1];
    const Lumo::FixedPointRect& r = draw.rect;
    const int left = r.left(true), top = r.top(true);
    // At least 1, because both are divisors in the interpolation.
    const int w = std::max(1, r.right(true) - left), h = std::max(1, r.bottom(true) - top);
    uint8_t color[4];
    for (int py = std::max(0, r.top(false)); py < std::min(image.height, r.bottom(true)); py++) {
        for (int px = std::max(0, r.left(false)); px < std::min(image.width, r.right(true)); px++) {
            // With s0 = 0, s1 = 32 and a width of 32, the pixel five columns in gets s = 5. The
            // coordinate is floored afterwards, so -0.5 goes to texel -1 where a plain cast would
            // give 0.
            const float s = s0 + (s1 - s0) * static_cast<float>(px - left) / static_cast<float>(w);
            const float t = t0 + (t1 - t0) * static_cast<float>(py - top) / static_cast<float>(h);
            tmemTexel(tmem, tile.tile, static_cast<int32_t>(std::floor(s)), static_cast<int32_t>(std::floor(t)), color);
            image.put(px, py, color);
        }
    }
    return true;
}

// Rectangles take the texture path first and the fill colour if that declines. Triangles come from
// one of two vertex layouts, and in both the first vertex's colour is used for the whole triangle.
void paintDraw(Image& image, const Lumo::DrawData& data, const Lumo::Projection& projection, const Lumo::DrawCall& draw,
               uint8_t colorSiz, const Lumo::TMEMBytes& tmem) {
    uint8_t color[4];
    if (projection.type == Lumo::ProjectionType::Rectangle) {
        if (paintTexturedRect(image, data, draw, tmem)) return;
        fillColorBytes(draw.fillColor, colorSiz, color);
        image.fillRect(draw.rect, color);
        return;
    }
    for (uint32_t t = 0; t < draw.triangleCount; t++) {
        float x[3], y[3];
        // This projection type stores three consecutive vertices per triangle, with no index list.
        // The others go through faceIndices to the screen positions.
        if (projection.type == Lumo::ProjectionType::Triangle) {
            const size_t v = static_cast<size_t>(draw.triangleIndexStart) + 3 * static_cast<size_t>(t);
            // The position test covers all three vertices, the colour test just the first, which
            // is the one read. Falling short ends the whole draw, since later triangles lie
            // further along the same arrays.
            if (4 * (v + 3) > data.triPosFloats.size() || 4 * (v + 1) > data.triColorFloats.size()) return;
            for (int k = 0; k < 3; k++) {
                x[k] = data.triPosFloats[4 * (v + k)];
                y[k] = data.triPosFloats[4 * (v + k) + 1];
            }
            for (int k = 0; k < 3; k++)
                color[k] = static_cast<uint8_t>(std::clamp(data.triColorFloats[4 * v + k], 0.0f, 1.0f) * 255.0f);
        } else {
            const size_t f = static_cast<size_t>(draw.faceIndicesStart) + 3 * t;
            if (f + 3 > data.faceIndices.size()) return;
            for (int k = 0; k < 3; k++) {
                const uint32_t index = data.faceIndices[f + k];
                x[k] = data.posScreen[index][0];
                y[k] = data.posScreen[index][1];
            }
            // The vertex bytes are used as stored, with no lighting applied.
            for (int k = 0; k < 3; k++) color[k] = data.normColBytes[4 * data.faceIndices[f] + k];
        }
        color[3] = 255;
        image.fillTriangle(x, y, color);
    }
}

// Draws in the order they were recorded, each after the loads recorded before it, from TMEM as the
// previous frame left it.
void paint(const Lumo::Workload& w, const std::string& path, const Lumo::RDRAMView& rdram, Lumo::TMEMBytes tmem) {
    // The TMEM bytes were passed by value, so the replay below leaves the sink's copy as it was.
    if (w.fbPairCount == 0) {
        std::fprintf(stderr, "dlrun: the last frame has no framebuffer pair to paint\n");
        return;
    }
    const Lumo::FramebufferPair& pair = w.fbPairs[w.fbPairCount - 1];
    // A width of at least 1 keeps the picture from being empty when the pair has no colour width.
    Image image{std::max<int>(1, pair.colorWidth), 240, {}};
    image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
    // Starts from opaque black, so places no draw touches show as black and not as transparent.
    for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
    // A draw with its projection and pair number, kept together so that sorting does not lose
    // where it came from. The pointers lead into the workload, which has to outlive the list.
    struct Placed {
        const Lumo::Projection* projection;
        const Lumo::DrawCall* draw;
        uint32_t pair;
    };
    std::vector<Placed> draws;
    for (uint32_t q = 0; q < w.fbPairCount; q++)
        for (uint32_t p = 0; p < w.fbPairs[q].projectionCount; p++)
            for (uint32_t d = 0; d < w.fbPairs[q].projections[p].drawCallCount; d++)
                draws.push_back({&w.fbPairs[q].projections[p], &w.fbPairs[q].projections[p].drawCalls[d], q});
    // Walking pairs and projections need not give the recorded order, while the TMEM replay
    // depends on it; callIndex restores that order across the whole frame.
    std::sort(draws.begin(), draws.end(),
              [](const Placed& a, const Placed& b) { return a.draw->callIndex < b.draw->callIndex; });
    const std::vector<Lumo::LoadOperation>& loads = w.drawData.loadOperations;
    for (const Placed& placed : draws) {
        const Lumo::DrawCall& draw = *placed.draw;
        // The sum is taken in 64 bits so that a large start and count cannot wrap round, and the
        // second test stops at the end of the recorded loads.
        for (uint64_t i = draw.loadIndex;
             i < static_cast<uint64_t>(draw.loadIndex) + draw.loadCount && i < loads.size(); i++)
            Lumo::replayLoadToTMEM(tmem, rdram, loads[i]);
        // Draws of earlier pairs are not painted, but their loads were replayed above, because
        // later draws may sample what those loads left in TMEM.
        if (placed.pair == w.fbPairCount - 1)
            paintDraw(image, w.drawData, *placed.projection, draw, pair.colorSiz, tmem);
    }
    if (stbi_write_png(path.c_str(), image.width, image.height, 4, image.rgba.data(), image.width * 4) == 0)
        std::fprintf(stderr, "dlrun: cannot write %s\n", path.c_str());
}

// Matches the whole name, case included. The empty name that goes with --ucode matches nothing,
// which main accepts in that case.
std::optional<Lumo::GBIType> dialectNamed(const std::string& name) {
    using Lumo::GBIType;
    static const std::pair<const char*, GBIType> kNames[] = {
        {"f3d", GBIType::F3D},         {"f3dge007", GBIType::F3DGE007},
        {"f3dpd", GBIType::F3DPD},     {"f3dwaverace", GBIType::F3DWaveRace},
        {"f3dex", GBIType::F3DEX},     {"f3dex2", GBIType::F3DEX2},
        {"f3dzex2", GBIType::F3DZEX2}, {"s2dex", GBIType::S2DEX},
        {"s2dex2", GBIType::S2DEX2},   {"l3dex2", GBIType::L3DEX2},
    };
    for (const auto& [text, type] : kNames)
        if (name == text) return type;
    return std::nullopt;
}

// The texture's pixels as RGBA bytes, opaque (the alpha channel holds coverage); empty when the
// read-back fails. The interface copies only into textures, so the copy is recorded natively.
std::vector<uint8_t> readBack(tessera::RenderDevice* device, Lumo::RenderWorker& worker,
                              tessera::RenderTexture* texture, uint32_t width, uint32_t height) {
    using namespace tessera;
    // Four bytes per pixel, multiplied in 64 bits. The texture has to have a format of that size
    // for the copy to fit.
    const uint64_t size = uint64_t(width) * height * 4;
    RenderBufferDesc desc;
    desc.size = size;
    desc.heapType = RenderHeapType::READBACK;
    std::unique_ptr<RenderBuffer> buffer = device->createBuffer(desc);
    if (buffer == nullptr) return {};
    RenderCommandList* list = worker.commandList.get();
    list->begin();
    // The image must be in the copy-source layout before the copy command, which names that same
    // layout.
    const RenderTextureBarrier toSource = {texture, RenderTextureLayout::COPY_SOURCE};
    const RenderBufferBarrier toDestination = {buffer.get(), RenderBufferAccessBit::WRITE};
    list->barriers(RenderBarrierStage::COPY, &toDestination, 1, &toSource, 1);
    VkBufferImageCopy region = {};
    // Row length and height equal to the extent mean tightly packed rows, as the PNG writer's
    // stride of width × 4 expects.
    region.bufferRowLength = width;
    region.bufferImageHeight = height;
    region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
    region.imageExtent = {width, height, 1};
    vkCmdCopyImageToBuffer(static_cast<VulkanCommandList*>(list)->vk, static_cast<VulkanTexture*>(texture)->vk,
                           VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, static_cast<VulkanBuffer*>(buffer.get())->vk, 1,
                           &region);
    // Makes the copied bytes visible to reads, and so has to come after the copy in the list.
    const RenderBufferBarrier toHost = {buffer.get(), RenderBufferAccessBit::READ};
    list->barriers(RenderBarrierStage::COPY, &toHost, 1, nullptr, 0);
    list->end();
    worker.execute();
    // The buffer holds the pixels once the submitted list has finished, so mapping waits for that.
    worker.wait();
    std::vector<uint8_t> bytes(size);
    const void* mapped = buffer->map();
    if (mapped == nullptr) return {};
    std::memcpy(bytes.data(), mapped, size);
    buffer->unmap();
    // Sets the fourth byte of each pixel, from index 3 in steps of 4.
    for (size_t p = 3; p < bytes.size(); p += 4) bytes[p] = 255;
    return bytes;
}

// Writes the last drawn framebuffer of `w` as its render target holds it.
void writeTarget(Lumo::OfflineRenderer& renderer, tessera::RenderDevice* device, const Lumo::Workload& w,
                 const Options& o, const std::string& path) {
    // Walks back from the last pair to the first one that drew something. The index is signed so
    // that the loop can pass 0 and end, and a frame with no pairs starts at -1.
    for (int32_t p = int32_t(w.fbPairCount) - 1; p >= 0; p--) {
        const Lumo::FramebufferPair& pair = w.fbPairs[size_t(p)];
        if (pair.drawColorArea.isNull() || pair.drawColorArea.isEmpty()) continue;
        Lumo::RenderTarget* target = renderer.resolvedTarget(pair.colorAddress, pair.colorWidth, pair.colorSiz);
        // Leaves the loop without trying earlier pairs and ends at the message below.
        if (target == nullptr) break;
        const float scale[2] = {o.scale, o.scale};
        // The height comes from the bottom of the drawn area, not from a fixed screen size, and is
        // scaled together with the width.
        const Lumo::ScaledSize size = Lumo::RenderTarget::computeScaledSize(
            pair.colorWidth, uint32_t(std::max(pair.drawColorArea.bottom(true), 0)), scale);
        const std::vector<uint8_t> rgba =
            readBack(device, renderer.worker(), target->getResolvedTexture(), size.width, size.height);
        // The empty test comes first, so a failed read-back does not reach the PNG writer with no
        // data.
        if (rgba.empty() ||
            stbi_write_png(path.c_str(), int(size.width), int(size.height), 4, rgba.data(), int(size.width) * 4) == 0)
            std::fprintf(stderr, "dlrun: cannot write %s\n", path.c_str());
        return;
    }
    std::fprintf(stderr, "dlrun: the last frame drew no framebuffer to write\n");
}

// Puts the number before the extension: "out.png" and 2 give "out-2.png". A name without ".png"
// gets it added, so "out" gives the same.
std::string framePath(const std::string& png, uint32_t frame) {
    const size_t dot = png.rfind(".png");
    const std::string stem = dot == std::string::npos ? png : png.substr(0, dot);
    return stem + "-" + std::to_string(frame) + ".png";
}

// Records the task with the offline renderer, presents the last few frames and writes the outputs
// asked for. `dialect` must hold a value unless --ucode was given, which main has checked. The
// result is the exit status, 1 when there is no device.
int runOnGPU(const Options& o, uint8_t* rdram, size_t imageSize, std::optional<Lumo::GBIType> dialect) {
    // The CPU driver stays loaded after the device goes, so that the leak checker can name (and the
    // project's suppressions skip) what it keeps for the process's life.
    dlopen("libvulkan_lvp.so", RTLD_NOW | RTLD_NODELETE);
    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createVulkanInterface();
    std::unique_ptr<tessera::RenderDevice> device = renderInterface ? renderInterface->createDevice() : nullptr;
    if (device == nullptr) {
        std::fprintf(stderr, "dlrun: no Vulkan device\n");
        return 1;
    }
    Lumo::ShaderLibrary library(false, false);
    library.setupCommonShaders(renderInterface.get(), device.get());
    {
        Lumo::OfflineRendererSettings settings;
        settings.scale = o.scale;
        settings.sampleCount = o.samples;
        settings.threaded = false;
        Lumo::OfflineRenderer renderer(renderInterface.get(), device.get(), &library,
                                       Lumo::RDRAMView(rdram, kiln::kRdramCommittedSize), settings);
        // Drawn framebuffers are written back to RDRAM just when the user wants RDRAM as an
        // output.
        renderer.state().emulatorConfig.renderToRAM = !o.rdramOut.empty();
        if (o.ucode) {
            // The mask keeps the low 26 bits, which turns a virtual address into a physical one:
            // 0x80123456 becomes 0x00123456. The display list and raw end addresses are treated
            // alike.
            renderer.interpreter().setupMicrocode(o.ucode->first & 0x3FFFFFF, o.ucode->second & 0x3FFFFFF, true);
        } else {
            renderer.interpreter().startTaskWithDialect(*dialect);
        }
        const uint32_t dl = *o.dl & 0x3FFFFFF;
        if (o.rawEnd) {
            renderer.recordRDPFrame(dl, *o.rawEnd & 0x3FFFFFF);
        } else {
            renderer.recordFrame(dl);
        }
        const std::vector<Lumo::Workload*> frames = renderer.recordedFrames();
        if (frames.empty()) std::fprintf(stderr, "dlrun: the task submitted no frame\n");
        uint32_t set = 0;
        // At most the last four frames are presented: with ten recorded, the loop starts at index
        // 6.
        const size_t first = frames.size() > 4 ? frames.size() - 4 : 0;
        for (size_t f = first; f < frames.size(); f++) {
            const bool last = f + 1 == frames.size();
            // Earlier frames are presented once at full weight even with --interp, so that the
            // last one has predecessors to build on.
            if (!last || o.interp == 0) {
                renderer.present(*frames[f], set, 1.0f);
                if (last && !o.png.empty()) writeTarget(renderer, device.get(), *frames[f], o, o.png);
            } else {
                // Starts at 1 and ends at the full weight: for 4 the weights are 0.25, 0.5, 0.75
                // and 1. These presents share one set.
                for (uint32_t i = 1; i <= o.interp; i++) {
                    renderer.present(*frames[f], set, float(i) / float(o.interp));
                    if (!o.png.empty()) writeTarget(renderer, device.get(), *frames[f], o, framePath(o.png, i));
                }
            }
            // Switches between sets 0 and 1 from one recorded frame to the next.
            set ^= 1;
        }
    }
    if (!o.rdramOut.empty()) {
        std::ofstream out(o.rdramOut, std::ios::binary);
        // Steps by whole words. The size was rounded up to a multiple of 4 by main, so a last
        // partial word is written in full.
        for (size_t a = 0; a < imageSize; a += 4) {
            const uint32_t w = kiln::read32(rdram, kiln::kKseg0Base + a);
            // Splits the word with its high byte first, so the file has the byte order of the
            // input image whatever the host's own order is.
            const char bytes[4] = {char(w >> 24), char(w >> 16), char(w >> 8), char(w)};
            out.write(bytes, 4);
        }
        if (!out) std::fprintf(stderr, "dlrun: cannot write %s\n", o.rdramOut.c_str());
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::optional<Options> options = parse(argc, argv);
    const std::optional<Lumo::GBIType> dialect = options ? dialectNamed(options->gbi) : std::nullopt;
    // A missing dialect is an error just when no microcode was given. Status 2 stands for bad
    // arguments, 1 for a file, memory or device that could not be had.
    if (!options || (!options->ucode && !dialect)) {
        usage();
        return 2;
    }
    std::ifstream file(options->rdram, std::ios::binary);
    if (!file) {
        std::fprintf(stderr, "dlrun: cannot read %s\n", options->rdram.c_str());
        return 1;
    }
    // The extra parentheses round the first iterator keep the line from being read as a function
    // declaration.
    const std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Checked before the copy, which would otherwise run past the part of the reservation that is
    // opened for access.
    if (image.size() > kiln::kRdramCommittedSize) {
        std::fprintf(stderr, "dlrun: %s is larger than RDRAM\n", options->rdram.c_str());
        return 1;
    }
    // Reserves the full address range, then opens the committed part at its start for reading and
    // writing.
    auto* rdram = static_cast<uint8_t*>(platform::reserve_memory(kiln::kRdramReservedSize));
    if (rdram == nullptr ||
        !platform::protect_memory(rdram, kiln::kRdramCommittedSize, platform::Protection::read_write)) {
        std::fprintf(stderr, "dlrun: cannot reserve RDRAM\n");
        return 1;
    }
    kiln::copy_to_rdram(rdram, kiln::kKseg0Base, image.data(), image.size());
    if (options->gpu) {
        // Rounds the size up to whole words for the RDRAM output: 5 bytes become 8.
        const int status = runOnGPU(*options, rdram, (image.size() + 3) / 4 * 4, dialect);
        // The renderer that used this memory was destroyed inside runOnGPU, so it can be released
        // now.
        platform::release_memory(rdram, kiln::kRdramReservedSize);
        return status;
    }
    {
        // Declared before the State, which is given its address, so that it outlives it. The
        // enclosing block ends the State, the sink and the interpreter before RDRAM is released.
        uint32_t miInterrupt = 0;
        Lumo::Interpreter interpreter;
        Lumo::State state(Lumo::RDRAMView(rdram, kiln::kRdramCommittedSize), &miInterrupt, [] {});
        PrintingSink sink(state);
        interpreter.setState(&state);
        // The sink has to be in place before any list is processed, as it supplies the workloads
        // that frames are recorded into.
        state.setFrameSink(&sink);
        state.rsp->reset();
        if (options->ucode) {
            interpreter.setupMicrocode(options->ucode->first & 0x3FFFFFF, options->ucode->second & 0x3FFFFFF, true);
            if (interpreter.currentGBI == nullptr) std::fprintf(stderr, "dlrun: the microcode is not recognised\n");
        } else {
            interpreter.startTaskWithDialect(*dialect);
        }
        const uint32_t dl = *options->dl & 0x3FFFFFF;
        if (options->rawEnd)
            interpreter.processRDPLists(dl, *options->rawEnd & 0x3FFFFFF);
        else
            interpreter.processDisplayLists(dl);
        if (sink.last == nullptr) std::fprintf(stderr, "dlrun: the task submitted no frame\n");
        // Passes TMEM from before the last frame, since paint() replays that frame's loads itself;
        // the State's current TMEM already contains them.
        if (!options->png.empty() && sink.last != nullptr)
            paint(*sink.last, options->png, state.rdram, sink.tmemBefore);
        // Does not depend on a submitted frame: without one, the file still gets whatever the
        // State's TMEM holds.
        if (!options->tmem.empty()) {
            std::ofstream out(options->tmem, std::ios::binary);
            out.write(reinterpret_cast<const char*>(state.rdp->tmem.data()),
                      static_cast<std::streamsize>(state.rdp->tmem.size()));
            if (!out) std::fprintf(stderr, "dlrun: cannot write %s\n", options->tmem.c_str());
        }
    }
    platform::release_memory(rdram, kiln::kRdramReservedSize);
    return 0;
}
