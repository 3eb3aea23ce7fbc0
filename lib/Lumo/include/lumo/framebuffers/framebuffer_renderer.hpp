// Draws the framebuffer pairs of a workload into their render targets with the raster pipelines:
// the texture bindings of the sampled tiles (tile copies from the framebuffer manager, textures
// from the cache), the mapping of N64 rectangles to target pixels with the widescreen options
// (edges anchored by the extended display-list origins, aspect correction, anchored edges snapped
// to whole N64 pixels), the frame's GPU records and descriptor sets, and the recording of each
// pair's clears, draws and compute passes.
//
// One thread uses a renderer at a time; the static helpers are pure. Descriptor sets are rewritten
// by `uploadBuffers` each frame, so a frame is recorded only after the previous one finished on the
// GPU. A draw that has no pipeline (none was made, or no raster shader cache was given) is skipped
// and reported once per renderer; missing textures sample as transparent black.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "lumo/common/buffer_uploader.hpp"
#include "lumo/common/fixed_point_rect.hpp"
#include "lumo/common/render_worker.hpp"
#include "lumo/framebuffers/framebuffer_manager.hpp"
#include "lumo/framebuffers/render_target_manager.hpp"
#include "lumo/shaders/descriptor_sets.hpp"
#include "lumo/shaders/shader_library.hpp"
#include "lumo/textures/texture_cache.hpp"
#include "lumo/workload/framebuffer_pair.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

class RasterShaderCache;

// Origins of the extended display list: 0 the left edge, 512 the centre, 1024 the right edge;
// 2048 and above: none.
constexpr uint16_t kNoOrigin = 2048;

struct ScissorRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool operator==(const ScissorRect&) const = default;
};

// A texture of the cache by slot: the first texture, or the second where the first is missing.
struct TextureSlot {
    tessera::RenderTexture* first = nullptr;
    tessera::RenderTexture* second = nullptr;
};

// What the texture array needs this frame: made again (with `capacity` slots) or kept, and the
// textures to write into its slots.
struct TextureSetUpdate {
    bool remake = false;
    uint32_t capacity = 0;
    std::vector<std::pair<uint32_t, tessera::RenderTexture*>> binds;
};

// One draw of the frame's per-draw GPU records (structured buffer `instanceRenderIndices`).
struct RenderIndices {
    uint32_t instanceIndex = 0;
    uint32_t faceIndicesStart = 0;
    uint32_t rdpTileIndex = 0;
    uint32_t rdpTileCount = 0;
    uint32_t highlightColor = 0;
};
static_assert(sizeof(RenderIndices) == 20);

enum class InstructionKind : uint32_t {
    None = 0,  // closes an open vertex-test-Z pass
    Indexed = 2,
    RawTriangles = 3,
    Rectangle = 4,
    Clear = 5,
    VertexTestZ = 6,
};

// Push constants of the vertex-test-Z pass.
struct VertexTestZParams {
    float resolutionScale[2] = {1.0f, 1.0f};
    uint32_t vertexIndex = 0;
    uint32_t srcIndexStart = 0;
    uint32_t dstIndexStart = 0;
    uint32_t indexCount = 0;
};

// The ubershader's pipeline variant a draw needs, from its other-mode words.
struct UbershaderVariant {
    bool depthTest = false;
    bool depthWrite = false;
    bool coverageAdd = false;
    static UbershaderVariant of(uint32_t otherModeL, uint32_t otherModeH);
    bool operator==(const UbershaderVariant&) const = default;
};

// One step of a pair's recording: a draw, a clear or a vertex-test-Z pass. The n-th instruction of
// the frame belongs to the n-th RenderIndices.
struct Instruction {
    // Every field has its initial value below; an empty constructor lets a new instruction be set up
    // by plain stores instead of first clearing the whole record.
    Instruction() {}

    InstructionKind kind = InstructionKind::None;
    // Draws.
    uint32_t combine[2] = {0, 0};
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t descriptionFlags = 0;
    UbershaderVariant variant;
    const tessera::RenderPipeline* pipeline = nullptr;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {0.0f, 0.0f};
    // A rectangle's width and height in console pixels; 0 for other draws.
    uint32_t rectPixels[2] = {0, 0};
    ScissorRect scissor;
    uint32_t first = 0;
    uint32_t triangleCount = 0;
    // Bit 0: indices from the vertex-test-Z output; bit 1: noise dither passes follow; bit 2: which.
    uint8_t flags = 0;
    // Clears: the rectangle, and the colour or (for a pair without colour target) the depth.
    ScissorRect clearRect;
    float clearColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    float clearDepth = 1.0f;
    bool clearsDepth = false;
    // Vertex-test-Z passes.
    VertexTestZParams testZ;
};

// Per-pair constants of the raster shaders (constant buffer `FbParams`).
struct FramebufferParams {
    float resolution[2] = {0.0f, 0.0f};
    float resolutionScale[2] = {1.0f, 1.0f};
    float horizontalMisalignment = 0.0f;
};
static_assert(sizeof(FramebufferParams) == 20);

// Push constants of the raster pipelines: the draw's instruction (its render indices), a rectangle's
// size in console pixels, and where the projection's normalised coordinates land in the target.
struct RasterParams {
    uint32_t renderIndex = 0;
    uint32_t rectPixels[2] = {0, 0};
    uint32_t padding = 0;
    float screenScale[2] = {1.0f, 1.0f};
    float screenOffset[2] = {0.0f, 0.0f};
};
static_assert(sizeof(RasterParams) == 32);

// What the caller knows of one pair when it asks for its preparation.
struct PairSetup {
    // Makes the pair's constant buffer and descriptor sets; without one only the instructions are
    // prepared.
    RenderWorker* worker = nullptr;
    const Workload* workload = nullptr;
    uint32_t pairIndex = 0;
    // The pair's colour (may be absent) and depth targets with their framebuffers; recording needs them.
    const RenderFramebufferCache::Entry* targets = nullptr;
    // Where the draws' pipelines come from: the specialised shader of a description, or the
    // ubershader; without one the pair's draws are skipped.
    RasterShaderCache* shaderCache = nullptr;
    int32_t nativeWidth = 320;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    float scale[2] = {1.0f, 1.0f};
    float nativeAspect = 4.0f / 3.0f;
    float targetAspect = 4.0f / 3.0f;
    float extendFactor = 0.0f;
    float misalignment = 0.0f;
    bool hasColorTarget = true;
    uint8_t ubershadersOnly = 0;
    uint8_t ditherPassEnabled = 0;
    uint8_t ditherPassVariant = 0;
    // Draws of the pair to prepare; -1: all.
    int32_t maxDraws = -1;
};

// The prepared form of one pair, kept by position across frames.
struct PairRecord {
    // The pair's `FramebufferParams` (a 256-byte constant buffer the CPU writes) and its two sets:
    // with the depth target readable as the background depth, or with the depth dummy there.
    std::unique_ptr<tessera::RenderBuffer> paramsBuffer;
    std::unique_ptr<FramebufferPairDescriptorSet> setWithDepth;
    std::unique_ptr<FramebufferPairDescriptorSet> setWithoutDepth;
    std::vector<std::vector<uint32_t>> runs;
    tessera::RenderViewport viewport;
    const RenderFramebufferCache::Entry* targets = nullptr;
    uint32_t targetWidth = 0;
    uint32_t targetHeight = 0;
    RasterShaderCache* shaderCache = nullptr;
    bool ubershadersOnly = false;
};

// Frame constants of the raster shaders (constant buffer `FrParams`, uploaded as one 12-byte element).
struct FrameParams {
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
};
static_assert(sizeof(FrameParams) == 12);

// Push constants of the RSP process pass.
struct RSPProcessParams {
    uint32_t vertexStart = 0;
    uint32_t vertexCount = 0;
    float prevFrameWeight = 0.0f;
    float curFrameWeight = 1.0f;
};

// The RSP passes that run before a frame's pairs: their constants, filled by the owner before each
// frame, and their descriptor sets. One in the interpreter's state, one per workload-thread
// resource set.
struct RendererDescriptorSets {
    RSPProcessParams processParams;
    uint32_t modifyCount = 0;
    std::unique_ptr<RSPProcessDescriptorSet> processSet;
    std::unique_ptr<RSPModifyDescriptorSet> modifySet;

    explicit RendererDescriptorSets(tessera::RenderDevice* device)
        : processSet(std::make_unique<RSPProcessDescriptorSet>(device)),
          modifySet(std::make_unique<RSPModifyDescriptorSet>(device)) {}

    // Points both passes at a workload whose draw data was uploaded: the process pass transforms the
    // vertices past those an earlier set-up of this frame took (the position output's `used`), which
    // it then claims; the modify pass edits the positions it writes. The weights place the vertices
    // between the previous and the current game frame (1 the current one).
    void setup(DrawData& data, float prevFrameWeight, float curFrameWeight);
};

class FramebufferRenderer {
public:
    struct TileCopyBinding {
        tessera::RenderTexture* texture = nullptr;
        uint32_t slot = 0;
    };
    struct TextureBarrier {
        tessera::RenderTexture* texture = nullptr;
        tessera::RenderTextureLayout layout = tessera::RenderTextureLayout::SHADER_READ;
    };

    // Copied from the texture cache each frame; tile copies take the free slots from the back first.
    std::vector<uint32_t> textureIndices;
    std::vector<TextureSlot> textures;
    std::vector<tessera::RenderTexture*> textureReplacements;
    std::vector<uint32_t> freeSlots;
    uint32_t textureCount = 0;
    uint32_t textureCacheGeneration = 0;
    uint32_t useReplacements = 0;
    // What the texture array holds: its capacity, the texture index bound in each slot (0 where a
    // tile copy was bound last), and the generation and replacement switch it was bound with.
    uint32_t textureSetCapacity = 0;
    std::vector<uint32_t> boundTextureIndices;
    TextureCache::State cacheState;
    // The workload's output buffers of this frame (from uploadBuffers), which vertex-test-Z passes write.
    const OutputBuffer* frameOutputBuffers = nullptr;
    uint32_t boundGeneration = 0;
    uint32_t boundReplacements = 0;
    std::vector<TileCopyBinding> tileCopyBindings;
    std::vector<TextureBarrier> textureBarriers;
    std::vector<Instruction> instructions;
    std::vector<RenderIndices> instanceRenderIndices;
    std::vector<PairRecord> pairRecords;
    uint32_t pairCount = 0;

    tessera::RenderDevice* device = nullptr;
    const ShaderLibrary* shaderLibrary = nullptr;
    std::unique_ptr<BufferUploader> uploader;
    std::vector<BufferUploader*> workloadUploaders;
    std::vector<BufferUploader::Upload> uploads;
    std::unique_ptr<tessera::RenderTexture> colorDummy;
    std::unique_ptr<tessera::RenderTexture> depthDummy;
    std::unique_ptr<tessera::RenderTextureView> colorDummyView;
    std::unique_ptr<tessera::RenderTextureView> depthDummyView;
    bool colorDummyReady = false;
    bool depthDummyReady = false;
    uint32_t frameCount = 0;
    uint32_t viewUbershaders = 0;
    float ditherNoiseStrength = 1.0f;
    FrameParams frameParams;
    BufferPair renderIndicesBuffer;
    BufferPair frameParamsBuffer;
    std::unique_ptr<RendererCommonDescriptorSet> commonSet;
    std::unique_ptr<RSPVertexTestZDescriptorSet> testZSet;

    // The textures each collected tile samples: its image and the TMEM image raw-TMEM sampling
    // reads; null where it has none, and the slot then samples a dummy.
    struct TileTextures {
        const tessera::RenderTexture* image = nullptr;
        const tessera::RenderTexture* tmem = nullptr;
        bool operator==(const TileTextures&) const = default;
    };
    std::vector<TileTextures> tileTextures;
    // Without descriptor indexing a textured draw binds its tiles, in order, into eight fixed slots:
    // set 1 their images, set 2 their TMEM images. Draws that follow one another with the same
    // textures share a pair of sets. The pool keeps its sets across frames; entry 0 holds only dummies
    // and serves draws that sample nothing.
    struct DrawTextureSets {
        std::unique_ptr<TextureArrayDescriptorSet> images;
        std::unique_ptr<TextureArrayDescriptorSet> tmem;
    };
    std::vector<DrawTextureSets> drawTextureSets;
    uint32_t drawTextureSetsUsed = 0;
    // The pool entry each instruction binds (0 for those that bind none).
    std::vector<uint32_t> instructionTextureSets;
    // Sampled where a slot has nothing: a 1 × 1 transparent black image and a one-byte TMEM of 0,
    // filled from a zeroed upload buffer on the first frame.
    std::unique_ptr<tessera::RenderTexture> imageDummy;
    std::unique_ptr<tessera::RenderTexture> tmemDummy;
    std::unique_ptr<tessera::RenderBuffer> zeroUpload;
    bool samplingDummiesReady = false;
    // Bound for a per-draw record array the workload has no buffer for, so that every binding the
    // raster programs declare is valid; nothing reads it.
    std::unique_ptr<tessera::RenderBuffer> emptyRecords;
    // The draw data of this frame (from uploadBuffers): the vertex and index buffers of the draws.
    const DrawData* frameData = nullptr;
    bool reportedMissingBuffers = false;

    // Without a device only the CPU-side preparation works (tests of the mapping rules use it).
    FramebufferRenderer() = default;
    FramebufferRenderer(tessera::RenderDevice* device, const ShaderLibrary* shaderLibrary);
    ~FramebufferRenderer();
    FramebufferRenderer(const FramebufferRenderer&) = delete;
    FramebufferRenderer& operator=(const FramebufferRenderer&) = delete;

    // Start of a frame: empties the frame's lists, keeps its two parameters and makes the dummy
    // targets when missing (at the given multisampling).
    void resetFramebuffers(RenderWorker* worker, bool viewUbershaders, float ditherNoiseStrength,
                           const tessera::RenderMultisampling& multisampling);
    // Hands the frame's render indices and constants to the uploader, points the raster shaders'
    // common set and the vertex-test-Z set at this frame's buffers (those that exist), and writes the
    // texture sets the frame's draws bind. After the pairs were prepared and the textures collected.
    void uploadBuffers(RenderWorker* worker, const DrawData& data);
    // Records what precedes the pairs: the dummies' first transitions, the uploads' barriers and
    // copies, the RSP process and modify passes (when `rsp` is given) and the sampled textures'
    // move to shader read. `outputBuffers` are the workload's (indexed by OutputBufferIndex).
    void recordSetup(RenderWorker* worker, const std::vector<BufferUploader*>& uploaders, RendererDescriptorSets* rsp,
                     const OutputBuffer* outputBuffers);
    void waitForUploaders();
    void incrementFrameCount() { frameCount += 1; }
    // When the multisampling changes.
    void destroyDummyTextures();

    // The writes the texture array needs after textures were collected: slots are rewritten only
    // when the cache's generation changed and then only where the index changed; tile copies are
    // bound every frame and their slots go back to the cache's texture at its next change.
    TextureSetUpdate updateTextureBindings();

    // Start of a frame: no instructions, no prepared pairs.
    void resetInstructions();
    // Prepares one pair (in pair order) and appends its instructions. Pipelines stay null until the
    // raster shader cache provides them; each instruction carries the ubershader variant it needs.
    void prepareFramebufferPairs(const PairSetup& setup);
    // Records the pair prepared as number `pairIndex` of this frame: its targets made writable and
    // set, then its runs. Clears are recorded; a draw whose pipeline is not there yet is skipped
    // (reported once per renderer). The targets are marked as needing a resolve afterwards.
    void recordFramebufferPair(RenderWorker* worker, uint32_t pairIndex);
    // A vertex-test-Z pass: the depth drawn so far decides which face indices the next draws read.
    void recordVertexTestZ(RenderWorker* worker, const PairRecord& record, const Instruction& instruction,
                           bool multisampled, const std::function<void()>& makeDepthReadable);
    // The pair's constant buffer (made on first use) written, and its two sets pointed at the targets.
    void writePairResources(const PairSetup& setup, PairRecord& record);
    bool reportedMissingPipeline = false;

    // The pipeline a draw instruction is recorded with; null when there is none.
    const tessera::RenderPipeline* pipelineFor(const Instruction& instruction, const PairRecord& record) const;
    // Sets the vertex buffers (and the index buffer) of a draw of `kind`; false when the frame lacks them.
    bool setDrawBuffers(tessera::RenderCommandList* list, InstructionKind kind, bool testZIndices) const;
    // The pool's sets for this frame's textured draws (or the shared array's slots), written.
    void writeTextureSets();
    void bindTextureSet(tessera::RenderCommandList* list, uint32_t poolIndex);

    // Takes this frame's copy of the cache's slots (after the cache finished its uploads) and forgets
    // last frame's tile-copy bindings and barriers.
    void copyTextureCacheState(TextureCache& textureCache);
    // Fills entry i of `gpuTiles` (and of `tileTextures`) for every valid tile i of the workload's
    // whole tile array. A tile copy the manager no longer holds is bound as a texture the cache
    // lacks, never with the stale binding of an earlier frame.
    void collectTextures(const DrawCallTile* tiles, uint32_t count, GPUTile* gpuTiles,
                         const FramebufferManager& framebuffers, TextureCache* textureCache, uint64_t frame);

    // Where an edge with origin `origin` stays when elements move toward the target's edges by
    // `extendFactor` (0 not at all, 1 fully), in N64 pixels of an image `nativeWidth` wide.
    static float edgeAnchor(uint16_t origin, int32_t nativeWidth, float extendFactor);
    static int32_t edgeAnchorPixels(uint16_t origin, int32_t nativeWidth, float extendFactor);
    // A 10.2 rectangle in target pixels; anchored edges are snapped to whole N64 pixels (scale.y
    // target pixels) and moved by the target's misalignment. A null rectangle maps to nothing.
    static ScissorRect mapScissor(const FixedPointRect& rect, const float scale[2], int32_t nativeWidth, float aspect,
                                  float extendFactor, int32_t misalignment, uint16_t leftOrigin, uint16_t rightOrigin);
};

}  // namespace Lumo
