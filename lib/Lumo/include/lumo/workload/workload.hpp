// Everything the renderer records for one frame of the game's display lists: the vertex and
// per-draw arrays the GPU consumes, the framebuffer pairs with their projections and draws, the
// warnings raised while interpreting, and the GPU buffers those arrays are uploaded into.
//
// The display-list interpreter fills a workload on the Gfx Thread; at the full sync it is handed to
// the workload ring and from then on only the workload thread touches it, until the ring wraps and
// the interpreter begins it again. No locks: ownership passes with the ring slot. Arrays, pair
// storage and GPU buffers are kept across `reset`, so a frame that fits the previous one reuses all
// of it. The one cross-thread step is the upload: the arrays must not change until the buffer
// uploader's `wait` has returned.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <tuple>
#include <utility>
#include <vector>

#include "lumo/common/buffer_pair.hpp"
#include "lumo/common/buffer_uploader.hpp"
#include "lumo/common/math_types.hpp"
#include "lumo/shaders/shader_description.hpp"
#include "lumo/textures/load_operation.hpp"
#include "lumo/workload/draw_call.hpp"
#include "lumo/workload/framebuffer_change.hpp"
#include "lumo/workload/framebuffer_pair.hpp"
#include "lumo/workload/free_camera.hpp"
#include "lumo/workload/matrix_group.hpp"
#include "lumo/workload/rdram_snapshot_store.hpp"

namespace Lumo {

// The RDP tile descriptor of one sampled tile, in the layout the shaders read (stride 64).
struct RDPTile {
    uint32_t fmt = 0;
    uint32_t siz = 0;
    uint32_t stride = 0;   // tile line × 8, bytes
    uint32_t address = 0;  // TMEM address × 8, bytes
    uint32_t palette = 0;
    uint32_t masks = 0;  // 1 << mask, or 0 without a mask
    uint32_t maskt = 0;
    float shifts = 0.0f;  // coordinate scale of the 4-bit shift code
    float shiftt = 0.0f;
    float uls = 0.0f;  // 10.2 fixed point units
    float ult = 0.0f;
    float lrs = 0.0f;
    float lrt = 0.0f;
    uint32_t cms = 0;  // bit 0 mirror, bit 1 clamp
    uint32_t cmt = 0;
    uint32_t nativeSampler = 0;  // 0, or 1 + 3 × s-mode + t-mode
};

static_assert(sizeof(RDPTile) == 64);

// Texture binding of one sampled tile, filled when textures are collected (52 bytes, tight).
struct GPUTile {
    float ulScale[2] = {};
    float tcScale[2] = {};
    uint32_t texelShift[2] = {};
    uint32_t texelMask[2] = {};
    uint32_t textureIndex = 0;
    float textureDimensions[3] = {};
    uint32_t flags = 0;
};

static_assert(sizeof(GPUTile) == 52, "the shaders read these records with scalar layout");

// CPU-side description of one sampled tile.
struct DrawCallTile {
    LoadTile tile;
    uint64_t textureHash = 0;  // texture hash, or the id of the framebuffer tile copy
    uint16_t sampleWidth = 0;
    uint16_t sampleHeight = 0;
    uint32_t tmemSpan = 0;
    uint32_t tlutMode = 0;
    int32_t minTexcoord[2] = {INT32_MAX, INT32_MAX};
    int32_t maxTexcoord[2] = {INT32_MIN, INT32_MIN};
    uint8_t inTileCopy = 0;
    uint8_t usesTileCopy = 0;
    uint16_t tileCopyWidth = 0;
    uint16_t tileCopyHeight = 0;
    uint8_t reinterpret = 0;
    uint8_t tileCopySiz = 0;
    uint8_t tileCopyFmt = 0;
    uint8_t rawTMEM = 0;
    uint8_t valid = 0;
};

struct RSPViewport {
    float scale[3] = {1.0f, 1.0f, 1.0f};
    float translate[3] = {0.0f, 0.0f, 0.0f};
};

struct RSPFog {
    float mul = 0.0f;
    float offset = 0.0f;
};

// A non-zero `kc` marks a point light whose position is `posDir`; otherwise `posDir` is a direction.
struct RSPLight {
    float posDir[3] = {};
    float col[3] = {};
    float colc[3] = {};
    uint32_t kc = 0;
    uint32_t kl = 0;
    uint32_t kq = 0;
};

struct RSPLookAt {
    float x[3] = {};
    float y[3] = {};
};

static_assert(sizeof(RSPViewport) == 24 && sizeof(RSPFog) == 8 && sizeof(RSPLight) == 48 && sizeof(RSPLookAt) == 24,
              "the shaders read these records with these strides");

// The draws recorded for one S2D object command.
struct S2DCommand {
    uint32_t pairIndex = 0;
    uint32_t projectionIndex = 0;
    uint32_t firstDrawIndex = 0;
    uint32_t drawCount = 0;
    uint64_t command = 0;
};

// Elements of a counted array: `count` stored, `uploaded` already copied to the GPU.
struct UploadRange {
    uint64_t uploaded = 0;
    uint64_t count = 0;
};

struct OutputBuffer {
    std::unique_ptr<tessera::RenderBuffer> buffer;
    uint64_t capacity = 0;
    uint64_t used = 0;
};

// The arrays that keep upload ranges, in the order of `DrawData::ranges`.
enum class CountedArray : uint32_t {
    PosFloats,
    VelFloats,
    TcFloats,
    TcVelFloats,
    NormColBytes,
    ViewProjIndices,
    WorldIndices,
    FogIndices,
    LightIndices,
    LightCounts,
    LookAtIndices,
    FaceIndices,
    ModifyPosUints,
    RdpParams,
    DrawMaterials,
    RenderParams,
    ViewProjTransforms,
    WorldTransforms,
    RdpTiles,
    GpuTiles,
    CallTiles,
    RspViewports,
    RspFogs,
    RspLights,
    RspLookAts,
    LoadOperations,
    TriPosFloats,
    TriTcFloats,
    TriColorFloats,
    Count
};

constexpr uint32_t kCountedArrayCount = static_cast<uint32_t>(CountedArray::Count);
static_assert(kCountedArrayCount == 29);

// Buffer pairs by purpose; pairs 14, 15, 23-26 and the interpolated variants of 17 and 22 are
// filled by the renderer core, not by `uploadBuffers`.
namespace DrawBufferPair {
enum : uint32_t {
    FirstVertexArray = 0,  // pairs 0-12 follow arrays 1-13
    RdpParams = 13,
    RenderParams = 16,
    RdpTiles = 17,
    GpuTiles = 18,
    RspViewports = 19,
    RspFogs = 20,
    RspLights = 21,
    RspLookAts = 22,
    WorldTransforms = 23,
    DisplayViewProjTransforms = 24,
    PrevWorldTransforms = 25,
    InvTWorldTransforms = 26,
    TriPosFloats = 27,
    TriTcFloats = 28,
    TriColorFloats = 29,
    Count = 30
};
}

namespace OutputBufferIndex {
enum : uint32_t { ProcessPos, ProcessTc, ProcessCol, WorldPos, WorldNorm, WorldVel, TestZFaceIndices, Count };
}

// Transforms by the RDRAM address of the matrix they were recorded from, in recording order. A
// plain list that keeps its capacity from frame to frame, so that recording a transform allocates
// nothing; only an edit of matrix groups by address, which is rare, looks entries up.
class TransformAddressIndex {
public:
    void add(uint32_t address, uint32_t transform) { entries_.push_back({address, transform}); }
    void clear() { entries_.clear(); }
    size_t size() const { return entries_.size(); }
    // Calls `visit` with every transform recorded from `address`, oldest first.
    template <typename Visit>
    void forEachAt(uint32_t address, Visit&& visit) const {
        for (const auto& [at, transform] : entries_)
            if (at == address) visit(transform);
    }

private:
    std::vector<std::pair<uint32_t, uint32_t>> entries_;
};

// One of the per-vertex arrays with its number of entries per vertex.
template <typename T>
struct VertexArray {
    std::vector<T>& entries;
    uint32_t perVertex;
};

// The arrays that describe the loaded vertices, in parallel: vertex i owns entries i x k to
// (i + 1) x k - 1 of an array with k entries per vertex. `arrays` names every one of them, and the
// check after the struct stops the build when an array is added here without being named there, so
// code that handles whole vertices through it cannot miss one.
struct VertexArrays {
    std::vector<float> posFloats;
    std::vector<float> velFloats;
    std::vector<float> tcFloats;
    std::vector<float> tcVelFloats;
    std::vector<uint8_t> normColBytes;
    std::vector<uint16_t> viewProjIndices;
    std::vector<uint16_t> worldIndices;
    std::vector<uint16_t> fogIndices;
    std::vector<uint16_t> lightIndices;
    std::vector<uint8_t> lightCounts;
    std::vector<uint16_t> lookAtIndices;
    std::vector<std::array<float, 4>> posTransformed;
    std::vector<std::array<float, 4>> posScreen;

    static constexpr size_t kArrayCount = 13;

    auto arrays() {
        return std::tuple(VertexArray<float>{posFloats, 3}, VertexArray<float>{velFloats, 3},
                          VertexArray<float>{tcFloats, 2}, VertexArray<float>{tcVelFloats, 2},
                          VertexArray<uint8_t>{normColBytes, 4}, VertexArray<uint16_t>{viewProjIndices, 1},
                          VertexArray<uint16_t>{worldIndices, 1}, VertexArray<uint16_t>{fogIndices, 1},
                          VertexArray<uint16_t>{lightIndices, 1}, VertexArray<uint8_t>{lightCounts, 1},
                          VertexArray<uint16_t>{lookAtIndices, 1}, VertexArray<std::array<float, 4>>{posTransformed, 1},
                          VertexArray<std::array<float, 4>>{posScreen, 1});
    }
    // Calls `f` with each array (a VertexArray).
    template <typename F>
    void forEachVertexArray(F&& f) {
        std::apply([&f](auto... array) { (f(array), ...); }, arrays());
    }

    // The number of loaded vertices.
    uint32_t vertexCount() const { return static_cast<uint32_t>(worldIndices.size()); }
    // Appends a copy of vertex `vertex` to every array and returns the copy's index: a vertex that a
    // recorded triangle uses is copied before it is modified, so the triangle keeps what it drew.
    uint32_t appendVertexCopy(uint32_t vertex);
};

// Every member is one array (vectors of any element type have one size), and `arrays` names each once.
static_assert(sizeof(VertexArrays) == VertexArrays::kArrayCount * sizeof(std::vector<float>),
              "a per-vertex array was added without being named in VertexArrays::arrays");
static_assert(std::tuple_size_v<decltype(std::declval<VertexArrays&>().arrays())> == VertexArrays::kArrayCount);

struct DrawData : VertexArrays {
    // Per triangle (its three corners) and per screen-position edit of a vertex (two words).
    std::vector<uint32_t> faceIndices;
    std::vector<uint32_t> modifyPosUints;
    // Per draw.
    std::vector<RDPParams> rdpParams;
    std::vector<DrawMaterial> drawMaterials;
    std::vector<ShaderDescription> renderParams;
    // Per transforms index.
    std::vector<float4x4> viewTransforms;
    std::vector<float4x4> projTransforms;
    std::vector<float4x4> viewProjTransforms;
    std::vector<float4x4> displayViewTransforms;
    std::vector<float4x4> displayProjTransforms;
    std::vector<float4x4> displayViewProjTransforms;
    std::vector<float4x4> prevViewTransforms;
    std::vector<float4x4> prevProjTransforms;
    std::vector<float4x4> prevViewProjTransforms;
    // Per world matrix.
    std::vector<float4x4> worldTransforms;
    std::vector<float4x4> prevWorldTransforms;
    std::vector<float4x4> invTWorldTransforms;
    std::vector<float4x4> interpWorldTransforms;
    // Per sampled tile.
    std::vector<RDPTile> rdpTiles;
    std::vector<RDPTile> interpRdpTiles;
    std::vector<GPUTile> gpuTiles;
    std::vector<DrawCallTile> callTiles;
    // Per transforms index.
    std::vector<RSPViewport> rspViewports;
    std::vector<std::array<int16_t, 4>> viewportClipRatios;
    std::vector<int16_t> viewportOrigins;
    // Per state change.
    std::vector<RSPFog> rspFogs;
    std::vector<RSPLight> rspLights;
    std::vector<RSPLookAt> rspLookAts;
    std::vector<RSPLookAt> interpRspLookAts;
    std::vector<LoadOperation> loadOperations;
    // Per raw vertex of rectangles and RDP triangles.
    std::vector<float> triPosFloats;
    std::vector<float> triTcFloats;
    std::vector<float> triColorFloats;
    // Interpolation bookkeeping.
    std::vector<TransformGroup> transformGroups;
    std::vector<uint32_t> worldTransformGroupIndices;
    std::vector<uint32_t> viewProjTransformGroupIndices;
    std::vector<uint32_t> worldTransformSegmentedAddresses;
    std::vector<uint32_t> worldTransformPhysicalAddresses;
    std::vector<uint32_t> worldTransformVertexStarts;

    UploadRange ranges[kCountedArrayCount];
    BufferPair bufferPairs[DrawBufferPair::Count];
    OutputBuffer outputBuffers[OutputBufferIndex::Count];

    UploadRange& range(CountedArray array) { return ranges[static_cast<uint32_t>(array)]; }
    const UploadRange& range(CountedArray array) const { return ranges[static_cast<uint32_t>(array)]; }

    // Empties every array (keeping capacity) and pushes the default entries that index 0 of the
    // per-transforms and per-world-matrix arrays refer to.
    void reset();
    void updateCounts();
    // Submits the new elements of every uploaded array (from `uploaded` to `count`).
    void uploadBuffers(RenderWorker* worker, BufferUploader* uploader);
    // Submits the view-projection and world transforms the vertex processing pass reads, through a
    // second uploader, into the pairs DisplayViewProjTransforms and WorldTransforms.
    void uploadTransforms(RenderWorker* worker, BufferUploader* uploader);
    // Grows the output buffers of the processing passes for the current vertex count and the
    // workload's test-Z index count; a buffer that still fits is kept.
    void updateOutputBuffers(tessera::RenderDevice* device, uint32_t testZIndexCount);
    void updateOffsets();
    // Bytes held by the recorded elements of every array (not their spare capacity): what a frame's
    // display lists have made the renderer keep.
    size_t recordedBytes() const;

private:
    std::vector<BufferUploader::Upload> uploads_;
    std::vector<BufferUploader::Upload> transformUploads_;
};

class Workload {
public:
    uint64_t id = 0;
    DrawData drawData;
    std::vector<FramebufferPair> fbPairs;
    std::vector<Warning> warnings;
    std::vector<S2DCommand> s2dCommands;
    std::vector<EstimatedLight> presetLights;
    uint32_t fbPairCount = 0;
    uint32_t fbPairsFlushed = 0;
    uint32_t drawCallCount = 0;
    FramebufferChangePool fbChangePool;
    RDRAMSnapshotStore ramSnapshots;
    uint32_t gameFrameRate = 0;
    // The VI framebuffer's size: width and height as uint32, then 8 zero bytes. Written at the full
    // sync while the VI shows a picture, so a slot keeps the last size it was given.
    std::array<uint8_t, 16> viRect = {};
    std::array<uint8_t, 20> presentInfo = {};
    std::array<uint8_t, 220> sceneSettings = {};
    // (matrix-group id, world transform) sorted by id, equal ids in transform order, and the
    // transforms never interpolated; the interpolation's id pairing rebuilds both. A sorted list
    // rather than a map, so rebuilding it every frame allocates nothing.
    std::vector<std::pair<uint32_t, uint32_t>> transformIds;
    std::vector<uint32_t> unmatchableTransforms;
    // Matrix address to the world transforms recorded from it.
    TransformAddressIndex worldTransformsByAddress;
    // Matrix address to the view-projection transforms recorded from it; kept apart from the world
    // transforms so an edit by address can tell the two kinds apart.
    TransformAddressIndex viewProjTransformsByAddress;
    uint64_t frameNumber = 0;
    uint64_t presentId = 0;
    uint8_t dummy = 0;
    // A slot queued again to redraw the previous frame (the paused debugger).
    bool rerun = false;
    // The debugger's view settings at the push (and again at a re-run): the depth image instead of the
    // colour image, the last framebuffer pair drawn and the address of the image viewed, the last draw
    // call drawn (counted over the frame; -1 draws all), and the interpolation weight.
    bool viewDepthBuffer = false;
    int32_t lastPairIndex = -1;
    uint32_t viewedImageAddress = 0;
    int32_t lastDrawIndex = -1;
    float debuggerWeight = 1.0f;
    // The debugger's free camera at the push: when enabled it replaces the cameras of perspective group
    // `freeCameraGroup`.
    bool freeCameraEnabled = false;
    uint32_t freeCameraGroup = 0;
    float4x4 freeCameraView = float4x4::identity();
    float4x4 freeCameraProjection = {};
    float4x4 freeCameraInverseView = {};
    float freeCameraNearPlane = 1.0f;
    float freeCameraFarPlane = 1000.0f;
    float freeCameraFovY = 0.75f;
    uint32_t testZIndexCount = 0;
    float ditherNoiseStrength = 1.0f;
    float texcoordWrap[2] = {8092.0f, 8092.0f};

    Workload();

    void reset();
    void begin(uint64_t workloadId);
    // The free camera as the workload carries it.
    void setFreeCamera(const FreeCamera& camera);
    // True when a pair was appended, false when the last pair was empty and has been reused.
    bool addFramebufferPair(uint32_t colorAddress, uint8_t colorFmt, uint8_t colorSiz, uint16_t colorWidth,
                            uint32_t depthAddress);
    uint32_t currentFramebufferPairIndex() const { return fbPairCount > 0 ? fbPairCount - 1 : 0; }
    void setVISize(uint32_t width, uint32_t height);
    uint32_t viWidth() const;
    uint32_t viHeight() const;
    void resetFirstPassOffsets();
    void resetSecondPassOffsets();
};

}  // namespace Lumo
