// The part of the Direct3D 12 back end that decides without calling Direct3D 12: descriptor heap free
// lists, the slots of descriptor sets, root-signature and pipeline-state descriptions, resource states,
// translations of the interface's records, adapter choice, memory-pool placement and unit conversions.
// The back end's objects (d3d12_backend.hpp, Windows only) call these and hand the results to the
// native API; tests call them on any host.
//
// Threads: everything here is a pure function of its arguments except D3D12DescriptorFreeList, which
// locks itself, and D3D12PoolPlacement, which its owner locks. Nothing here fails loudly: refusals come
// back as kD3D12NoSlot, an empty optional or a reason text that the caller logs.
#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tessera/d3d12/d3d12_native.hpp"
#include "tessera/render_interface.hpp"

namespace tessera {

class D3D12Device;

// What allocate() answers when no free run is large enough, and the heap index of "no slot".
inline constexpr uint32_t kD3D12NoSlot = 0xFFFFFFFFu;

// The GPU-upload heap type: CPU-writable device-local memory, newer than the headers this builds with.
inline constexpr D3D12_HEAP_TYPE kD3D12HeapTypeGpuUpload = static_cast<D3D12_HEAP_TYPE>(5);

// ---- Descriptor heaps ----------------------------------------------------------------------------

// Free runs of one descriptor heap: best fit by size (the earliest freed among equal sizes), runs cut
// from the low end of their block, freed runs merged with the free neighbours they touch.
//
// Making and destroying descriptor sets is frequent, so both indexes are flat tables over the heap's
// slots rather than trees: the blocks starting and ending at each slot (merging is a lookup), one FIFO
// list per block size, and a two-level bitmap of the sizes that have blocks (best fit is a bit scan).
// The tables take 24 bytes per slot. Every operation takes the list's own lock.
class D3D12DescriptorFreeList {
public:
    // A list with one free block covering [0, capacity), or none when capacity is 0 (a heap that
    // could not be made).
    explicit D3D12DescriptorFreeList(uint32_t capacity);

    // First slot of `count` free slots, or kD3D12NoSlot when no free block holds them.
    uint32_t allocate(uint32_t count);
    // Returns a run that allocate() handed out; runs are returned once, as they were given.
    void free(uint32_t offset, uint32_t count);

    uint32_t freeCount() const;
    // The free blocks as (offset, size), by offset.
    std::vector<std::pair<uint32_t, uint32_t>> freeBlocks() const;

private:
    static constexpr uint32_t kNone = 0xFFFFFFFFu;

    void insertBlock(uint32_t offset, uint32_t size);
    void removeBlock(uint32_t offset);
    uint32_t smallestSizeAtLeast(uint32_t count) const;

    mutable std::mutex allocationMutex_;
    uint32_t capacity_ = 0;
    uint32_t freeCount_ = 0;
    std::vector<uint32_t> sizeAtStart_;  // size of the free block starting at a slot, 0 when none
    std::vector<uint32_t> startAtEnd_;   // start + 1 of the free block whose last slot this is, 0 when none
    std::vector<uint32_t> next_;         // links of a block in the list of its size, by start
    std::vector<uint32_t> prev_;
    std::vector<uint32_t> head_;  // by size: the block freed first, taken first
    std::vector<uint32_t> tail_;
    std::vector<uint64_t> sizeBits_;     // bit s: some block has size s
    std::vector<uint64_t> summaryBits_;  // bit w: sizeBits_[w] is not 0
};

// ---- Descriptor sets ------------------------------------------------------------------------------

enum class D3D12DescriptorHeapKind : uint8_t { NONE, VIEW, SAMPLER };

// Consecutive descriptor slots of one range: the descriptor indexes they answer, the heap their
// descriptors live in (NONE for immutable samplers, which are part of the root signature) and the index
// of the first inside the set's run of that heap.
struct D3D12DescriptorRun {
    uint32_t firstIndex;
    uint32_t count;
    RenderDescriptorRangeType type;
    D3D12DescriptorHeapKind heap;
    uint32_t heapIndex;
};

// Where each descriptor of a set lives: one run in the view heap and one in the sampler heap. A set's
// few ranges are kept inline, so describing one allocates nothing in the common case.
class D3D12DescriptorSetSlots {
public:
    uint32_t viewCount = 0;     // length of the view run the set needs
    uint32_t samplerCount = 0;  // length of the sampler run the set needs

    void add(const D3D12DescriptorRun& run);
    uint32_t runCount() const { return runCount_; }
    const D3D12DescriptorRun& run(uint32_t index) const;

    // The run a caller's descriptor index belongs to: indexes past the last slot belong to the last
    // (boundless) range. Null for a set without slots.
    const D3D12DescriptorRun* runOf(uint32_t descriptorIndex) const;

    // Position of the descriptor inside the set's own run of `heap`, or kD3D12NoSlot when the index
    // does not address that heap or falls outside the run of `runCount` slots the set holds there:
    // such a write would land in another set's descriptors, so the caller drops it.
    uint32_t runPosition(uint32_t descriptorIndex, D3D12DescriptorHeapKind heap, uint32_t runCount) const;

private:
    static constexpr uint32_t kInlineRuns = 6;
    // Only the first runCount_ entries are ever read; the rest stay unwritten.
    D3D12DescriptorRun inline_[kInlineRuns];
    std::vector<D3D12DescriptorRun> more_;
    uint32_t runCount_ = 0;
};

// Lays out the set's slots: view and sampler ranges take consecutive slots of their heap in range order,
// immutable-sampler ranges take none, and a boundless last range takes `boundlessRangeSize` slots
// behind one descriptor slot.
D3D12DescriptorSetSlots map_d3d12_descriptor_set(const RenderDescriptorSetDesc& desc);

// ---- Samplers and shaders (records only; no native object) -------------------------------------------

class D3D12Sampler : public RenderSampler {
public:
    D3D12_SAMPLER_DESC samplerDesc = {};
    D3D12Device* device = nullptr;
    RenderBorderColor borderColor = RenderBorderColor::UNKNOWN;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::UNKNOWN;

    D3D12Sampler(D3D12Device* device, const RenderSamplerDesc& desc);
};

class D3D12Shader : public RenderShader {
public:
    std::vector<uint8_t> code;  // DXIL
    std::string entryPointName;
    D3D12Device* device = nullptr;
    RenderShaderFormat format = RenderShaderFormat::UNKNOWN;

    D3D12Shader(D3D12Device* device, const void* data, uint64_t size, const char* entryPointName,
                RenderShaderFormat format);
};

D3D12_SAMPLER_DESC to_d3d12_sampler_desc(const RenderSamplerDesc& desc);

// ---- Root signatures ------------------------------------------------------------------------------

struct D3D12RootDescriptor {
    uint32_t rootParameterIndex = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

// A root signature's description and where each part of the layout went. The descriptor tables and
// desc() point into the object's own lists, so it must stay where it is while they are used.
struct D3D12RootSignatureLayout {
    std::vector<D3D12_ROOT_PARAMETER> parameters;
    std::vector<D3D12_STATIC_SAMPLER_DESC> staticSamplers;
    std::vector<D3D12_DESCRIPTOR_RANGE> viewRanges;
    std::vector<D3D12_DESCRIPTOR_RANGE> samplerRanges;
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    std::vector<D3D12RootDescriptor> rootDescriptors;
    D3D12_ROOT_SIGNATURE_FLAGS flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;

    D3D12_ROOT_SIGNATURE_DESC desc() const;
};

// Fills `out` (its lists are cleared, their storage kept) with push constants first, then each set's
// view table and sampler table when present, then the root descriptors. Immutable samplers must be
// D3D12Sampler objects.
void build_d3d12_root_signature(const RenderPipelineLayoutDesc& desc, D3D12RootSignatureLayout& out);

// ---- Pipelines ------------------------------------------------------------------------------------

// A graphics pipeline's state description without shaders and root signature, which the caller adds.
struct D3D12GraphicsPipelineState {
    D3D12_GRAPHICS_PIPELINE_STATE_DESC desc = {};
    std::vector<D3D12_INPUT_ELEMENT_DESC> inputElements;  // desc.InputLayout points here
    uint32_t topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
};

// The description, or the reason no pipeline state can be made from it (a fan topology, which
// Direct3D 12 cannot draw, or a cull mode it does not know).
std::optional<D3D12GraphicsPipelineState> translate_d3d12_graphics_pipeline(const RenderGraphicsPipelineDesc& desc,
                                                                            std::string* failureReason);

D3D12_BLEND to_d3d12_blend(RenderBlend blend);
D3D12_BLEND_OP to_d3d12_blend_op(RenderBlendOperation operation);
D3D12_LOGIC_OP to_d3d12_logic_op(RenderLogicOperation operation);
D3D12_COMPARISON_FUNC to_d3d12_comparison(RenderComparisonFunction function);
D3D12_STENCIL_OP to_d3d12_stencil_op(RenderStencilOp operation);

// ---- Formats, heaps and resources -------------------------------------------------------------------

enum class D3D12FormatUse : uint8_t { RESOURCE, TEXTURE_VIEW, DEPTH_STENCIL_VIEW };
// DXGI format of the same name, adjusted for where it is used; 0xFFFFFFFF for a value past the table.
DXGI_FORMAT to_dxgi_format(RenderFormat format, D3D12FormatUse use = D3D12FormatUse::RESOURCE);
D3D12_HEAP_TYPE to_d3d12_heap_type(RenderHeapType type);
D3D12_RESOLVE_MODE to_d3d12_resolve_mode(RenderResolveMode mode);
uint32_t to_d3d12_component_mapping(const RenderComponentMapping& mapping);

// Resource states a texture barrier moves to, and those a buffer barrier moves to.
D3D12_RESOURCE_STATES d3d12_texture_state(RenderTextureLayout layout, RenderBarrierStages stages,
                                          RenderTextureFlags textureFlags);
D3D12_RESOURCE_STATES d3d12_buffer_state(RenderBarrierStages stages, RenderBufferAccess access,
                                         RenderBufferFlags bufferFlags);

// What a barrier records, given the resource's tracked state and its target.
enum class D3D12BarrierAction : uint8_t { NONE, UAV, TRANSITION };
D3D12BarrierAction d3d12_barrier_action(D3D12_RESOURCE_STATES current, D3D12_RESOURCE_STATES target,
                                        bool needsUavBarrierWhenUnchanged, bool copyQueue);

// What a command list remembers during one recording, so that it records the topology, the stencil
// reference, the heap binding and sample positions only when they change. The list asks before it
// records and records exactly when told to; end() forgets everything for the next recording.
struct D3D12RecordingState {
    enum class SamplePositions : uint8_t { KEEP, SET, RESET };

    bool targetFramebufferSamplePositionsSet = false;
    bool descriptorHeapsSet = false;
    uint32_t activeTopology = 0;
    uint32_t activeStencilReference = 0;
    bool activeSamplePositions = false;

    // True: record it now (the value is remembered as applied).
    bool needsTopology(uint32_t topology);
    bool needsStencilReference(uint32_t reference);
    bool needsDescriptorHeaps();

    // A texture's own positions (SET) or the standard ones (RESET) before it is written.
    SamplePositions forTexture(bool customSampleLocations);
    // Before a draw or clear: the positions of the framebuffer's depth target, once per framebuffer.
    SamplePositions forFramebuffer(bool framebufferSet, bool hasDepthTarget, bool depthCustomSampleLocations);
    void framebufferChanged() { targetFramebufferSamplePositionsSet = false; }
    // After a copy or resolve, and after barriers recorded under a target's own positions.
    SamplePositions restoreStandard();
    // Returns whether the standard positions must be restored before the list closes.
    bool end();
};

D3D12_RESOURCE_DESC d3d12_buffer_resource_desc(const RenderBufferDesc& desc);
D3D12_RESOURCE_STATES d3d12_buffer_initial_state(const RenderBufferDesc& desc);
D3D12_RESOURCE_DESC d3d12_texture_resource_desc(const RenderTextureDesc& desc);
// Size a constant-buffer view declares: the size rounded up to 256 bytes.
uint32_t d3d12_constant_buffer_view_size(uint64_t size);

// Mips and array slices a view can really have from where it starts in the texture.
struct D3D12ViewExtent {
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
};
D3D12ViewExtent d3d12_view_extent(const RenderTextureViewDesc& view, const RenderTextureDesc& texture);

// Footprint of a buffer region as CopyTextureRegion reads it; block-compressed sizes count whole blocks.
D3D12_PLACED_SUBRESOURCE_FOOTPRINT d3d12_placed_footprint(RenderFormat format, uint32_t width, uint32_t height,
                                                          uint32_t depth, uint32_t rowWidth, uint64_t offset);

// ---- Adapters and capabilities ----------------------------------------------------------------------

// Remote and software adapters are never used.
bool d3d12_adapter_usable(UINT dxgiAdapterFlags);

// The adapter choice as enumeration offers candidates that made a device: the one with the most
// dedicated memory (the earliest on ties), unless one carries the preferred name, which wins at once
// and ends the enumeration.
class D3D12AdapterChoice {
public:
    explicit D3D12AdapterChoice(std::string preferredName);
    // True when the candidate replaces the current choice (whose device the caller then releases).
    bool offer(const std::string& name, uint64_t dedicatedVideoMemory);
    bool finished() const { return finished_; }
    bool chosen() const { return chosen_; }

private:
    std::string preferredName_;
    uint64_t chosenMemory_ = 0;
    bool chosen_ = false;
    bool finished_ = false;
};

struct D3D12FeatureAnswers {
    bool options2 = false;  // the query succeeded
    uint32_t programmableSamplePositionsTier = 0;
    bool options5 = false;
    uint32_t raytracingTier = 0;
    uint64_t dedicatedVideoMemory = 0;
};
RenderDeviceCapabilities d3d12_device_capabilities(const D3D12FeatureAnswers& answers);

// ---- Memory pools ---------------------------------------------------------------------------------

// Where a pool's heaps come from: a plain heap type, or the custom properties of an UPLOAD heap (CPU
// writable memory that unified-memory adapters keep local to the GPU).
struct D3D12PoolHeapChoice {
    bool customUploadProperties = false;
    D3D12_HEAP_TYPE type = D3D12_HEAP_TYPE_DEFAULT;
    D3D12_HEAP_FLAGS flags = D3D12_HEAP_FLAG_NONE;
};
D3D12PoolHeapChoice d3d12_pool_heap_choice(const RenderPoolDesc& desc, bool useCustomUploadHeap);

// Placement of resources in a pool's heap blocks, front to back in each block. A block is emptied
// for reuse once every resource in it is released; blocks beyond minBlockCount are then given back.
// At most maxBlockCount blocks exist (0: no limit). The owner locks it.
class D3D12PoolPlacement {
public:
    static constexpr uint64_t kDefaultBlockSize = 64ull * 1024 * 1024;

    struct Placement {
        uint32_t block = 0;
        uint64_t offset = 0;
        bool newBlock = false;  // the caller creates the block's heap of blockSize(block) bytes
    };

    D3D12PoolPlacement(uint64_t blockSize, uint32_t minBlockCount, uint32_t maxBlockCount);

    // Empty when the resource fits in no block and no block may be added.
    std::optional<Placement> place(uint64_t size, uint64_t alignment);
    // True when the block was given back (the caller releases its heap).
    bool release(uint32_t block);

    uint64_t blockSize(uint32_t block) const { return blocks_[block].size; }
    uint32_t blockCount() const;

private:
    struct Block {
        uint64_t size = 0;
        uint64_t top = 0;
        uint32_t live = 0;
        bool present = false;
    };
    uint64_t defaultBlockSize_;
    uint32_t minBlockCount_;
    uint32_t maxBlockCount_;
    std::vector<Block> blocks_;
};

// ---- Ray tracing tables and timestamps -------------------------------------------------------------

// Bytes of instance records for a top-level build, rounded up to 256.
uint64_t d3d12_instance_data_size(uint32_t instanceCount);
// Record stride of a shader binding table: identifier plus one GPU handle per local root parameter.
uint32_t d3d12_binding_table_stride(uint32_t localRootParameterCount);
uint64_t d3d12_ticks_to_nanoseconds(uint64_t ticks, uint64_t frequency);

inline constexpr uint64_t d3d12_align_up(uint64_t value, uint64_t alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

}  // namespace tessera
