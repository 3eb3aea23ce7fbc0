// The Direct3D 12 back end (Windows only). The classes are public so that callers that know they run on
// Direct3D 12 (the inspector window, frame generation) can read the native interfaces; the objects of
// the back end read each other's fields directly. The decisions that need no Direct3D 12 call live in
// d3d12_logic.hpp, where they are tested on any host.
//
// Threads: the device's factory operations may be called from several threads at once (the descriptor
// heap allocators and the memory pools lock themselves); every other object is used by one thread at a
// time. Failures of native calls are logged on the render channel and leave the object without its
// native part, as the Vulkan back end does; nothing throws. Objects hold a plain pointer to their
// creator, which must outlive them.
#pragma once

#if !defined(_WIN32)
#error "The Direct3D 12 back end builds for Windows only; d3d12_logic.hpp holds its portable part."
#endif

#include <dxgi1_6.h>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "tessera/d3d12/d3d12_logic.hpp"
#include "tessera/render_interface.hpp"

// Interface ids for IID_PPV_ARGS and __uuidof outside MSVC; it must follow the headers that declare them.
#include <dxguids.h>

namespace tessera {

// The classes point at each other in circles: a device owns pools and heap allocators that point
// back at it, and a command list points at the queue that creates it. Pointer members need no more
// than these names, so the full definitions can follow in any order that suits the owners.
class D3D12Device;
class D3D12Interface;
class D3D12CommandQueue;
class D3D12Pool;
class D3D12Texture;

// Native names are UTF-16 while the render interface passes std::string. Lengths do not carry
// over: "é" is two bytes in UTF-8 and one UTF-16 unit, and a character outside the basic plane is
// four bytes and two units, so a buffer must not be sized from the length of the other form.
std::wstring utf8ToUtf16(const std::string& text);
std::string utf16ToUtf8(const std::wstring& text);

// Null when the DXGI factory cannot be made.
std::unique_ptr<RenderInterface> createD3D12Interface();

// Hands out runs of neighbouring descriptors in one native heap. Many owners share the heap
// because a command list can have just one view heap and one sampler heap bound at a time. Places
// are given as indices, from which both the CPU and the GPU handle of a descriptor can be worked
// out.
class D3D12DescriptorHeapAllocator {
public:
    ID3D12DescriptorHeap* heap = nullptr;
    uint32_t capacity = 0;
    D3D12Device* device = nullptr;
    D3D12_CPU_DESCRIPTOR_HANDLE cpuDescriptorStart = {};
    // Has a meaning for shader-visible heaps alone. Direct3D 12 does not let render target and
    // depth heaps be shader visible, so their descriptors are reached through CPU handles.
    D3D12_GPU_DESCRIPTOR_HANDLE gpuDescriptorStart = {};
    // Distance in bytes between two descriptors. It depends on the heap type and the adapter, so
    // it has to be asked of the device. With a size of 32, index 3 lies 96 bytes after the start.
    uint32_t descriptorHandleSize = 0;
    // Free runs, created with one block of the whole heap once the heap exists.
    std::unique_ptr<D3D12DescriptorFreeList> freeList;

    D3D12DescriptorHeapAllocator(D3D12Device* device, uint32_t descriptorCount, D3D12_DESCRIPTOR_HEAP_TYPE type);
    ~D3D12DescriptorHeapAllocator();
    // The result is the index of the first descriptor in the run. The caller keeps it together
    // with the count, because free() needs both to give back the same run.
    uint32_t allocate(uint32_t count);
    void free(uint32_t offset, uint32_t count);
    // The CPU handle is what descriptor writes and render target binding take; the GPU handle is
    // what a root descriptor table is set to.
    D3D12_CPU_DESCRIPTOR_HANDLE getCPUHandleAt(uint32_t index) const;
    D3D12_GPU_DESCRIPTOR_HANDLE getGPUHandleAt(uint32_t index) const;
};

// A set is no native object but up to two runs in the device's heaps. There are two because
// Direct3D 12 keeps samplers in a heap type of their own, so views and samplers cannot lie side by
// side.
class D3D12DescriptorSet : public RenderDescriptorSet {
public:
    D3D12Device* device = nullptr;
    // With viewOffset 100 and viewCount 8 the set owns slots 100 to 107 of the view heap. Slot 108
    // may belong to another set, which is why viewHandle() turns down a write outside the run.
    uint32_t viewOffset = 0;
    uint32_t viewCount = 0;
    uint32_t samplerOffset = 0;
    uint32_t samplerCount = 0;
    D3D12DescriptorSetSlots slots;

    D3D12DescriptorSet(D3D12Device* device, const RenderDescriptorSetDesc& desc);
    ~D3D12DescriptorSet() override;
    // Descriptor writes take effect in the heap at once and are not recorded in a command list. A
    // slot must therefore not be rewritten while submitted work may still read it.
    void setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                   const RenderBufferStructuredView* bufferStructuredView,
                   const RenderBufferFormattedView* bufferFormattedView) override;
    void setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout textureLayout,
                    const RenderTextureView* textureView) override;
    void setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) override;
    // In Direct3D 12 this is a view made without a resource: the GPU address of the structure goes
    // into the view description instead.
    void setAccelerationStructure(uint32_t descriptorIndex,
                                  const RenderAccelerationStructure* accelerationStructure) override;

private:
    // Handle of the descriptor in the view heap, or none when the write falls outside the set's run.
    bool viewHandle(uint32_t descriptorIndex, D3D12_CPU_DESCRIPTOR_HANDLE& handle) const;
};

// Memory of a buffer or texture: a committed resource (no pool) or a place in one of a pool's heaps.
struct D3D12Allocation {
    // Null for a committed resource, whose memory goes away with the resource itself. Test this
    // field and not `block` to tell the two kinds apart, since block 0 is a valid block.
    D3D12Pool* pool = nullptr;
    // Index into the pool's `heaps`; it has no meaning while `pool` is null.
    uint32_t block = 0;
};

class D3D12Buffer : public RenderBuffer {
public:
    // A counted COM pointer held raw, so it has to be released by hand. It stays null when
    // creation failed.
    ID3D12Resource* d3d = nullptr;
    // Bits of D3D12_RESOURCE_STATES. A transition barrier must name the state before as well as
    // the state after, so the object carries the former from one barrier to the next.
    uint32_t resourceStates = D3D12_RESOURCE_STATE_COMMON;
    D3D12Device* device = nullptr;
    std::unique_ptr<D3D12Allocation> allocation;
    D3D12Pool* pool = nullptr;
    RenderBufferDesc desc;

    D3D12Buffer(D3D12Device* device, D3D12Pool* pool, const RenderBufferDesc& desc);
    ~D3D12Buffer() override;
    // The CPU can map upload and readback memory, but not a buffer in a default heap. In the
    // native call a null read range means that the whole subresource may be read, while a range
    // whose end equals its begin means that nothing is.
    void* map(uint32_t subresource, const RenderRange* readRange) override;
    void unmap(uint32_t subresource, const RenderRange* writtenRange) override;
    std::unique_ptr<RenderBufferFormattedView> createBufferFormattedView(RenderFormat format) override;
    void setName(const std::string& name) override;
    // The address holds for the life of the native resource. Descriptors, acceleration structures
    // or shader tables that were given it dangle once the buffer is destroyed.
    uint64_t getDeviceAddress() const override;
};

// Direct3D 12 has no view object for a typed buffer, just a descriptor. This keeps what such a
// descriptor needs until setBuffer() writes one; the buffer is not owned and must outlive the
// view.
class D3D12BufferFormattedView : public RenderBufferFormattedView {
public:
    RenderFormat format = RenderFormat::UNKNOWN;
    D3D12Buffer* buffer = nullptr;

    D3D12BufferFormattedView(D3D12Buffer* buffer, RenderFormat format);
};

class D3D12Texture : public RenderTexture {
public:
    ID3D12Resource* d3d = nullptr;
    // One value for the whole texture, although Direct3D 12 tracks the state of each mip and array
    // slice. Moving a single subresource to another state would leave this value wrong for the
    // rest.
    uint32_t resourceStates = D3D12_RESOURCE_STATE_COMMON;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
    D3D12Device* device = nullptr;
    std::unique_ptr<D3D12Allocation> allocation;
    D3D12Pool* pool = nullptr;
    RenderTextureDesc desc;

    // Makes no resource and leaves the pointers null, for a texture whose fields are filled from
    // outside. The buffers of a swap chain need this, as DXGI creates them and no description or
    // pool of ours does.
    D3D12Texture() = default;
    D3D12Texture(D3D12Device* device, D3D12Pool* pool, const RenderTextureDesc& desc);
    ~D3D12Texture() override;
    std::unique_ptr<RenderTextureView> createTextureView(const RenderTextureViewDesc& desc) override;
    void setName(const std::string& name) override;
};

// Holds the parts of a view description ready for when a descriptor is written, by a descriptor
// set or a framebuffer. It owns no heap slot and does not keep the texture alive.
class D3D12TextureView : public RenderTextureView {
public:
    DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN;
    D3D12Texture* texture = nullptr;
    RenderTextureViewDesc desc;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    // Count of mips, starting at mipSlice: with mipSlice 2 and mipLevels 3 the view covers mips 2,
    // 3 and 4. arrayIndex and arraySize pair up in the same way.
    uint32_t mipLevels = 0;
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0;
    uint32_t arrayIndex = 0;
    // Channel swizzle in Direct3D 12's packed form, three bits per channel plus a marker bit. The
    // identity mapping is 0 + 8 + 128 + 1536 + 4096 = 5768, so the initial 0 is not a usable
    // mapping.
    uint32_t componentMapping = 0;

    D3D12TextureView(D3D12Texture* texture, const RenderTextureViewDesc& desc);
};

// A pool of ID3D12Heap blocks in which buffers and textures are placed front to back.
class D3D12Pool : public RenderPool {
public:
    D3D12Device* device = nullptr;
    RenderPoolDesc desc;
    D3D12_HEAP_PROPERTIES heapProperties = {};
    // On adapters of the lowest resource heap tier a heap may hold just one kind of content:
    // buffers, render target and depth textures, or other textures. The flags state which, so they
    // limit what can be placed in this pool.
    D3D12_HEAP_FLAGS heapFlags = D3D12_HEAP_FLAG_NONE;
    // Guards `placement` and `heaps` together. They describe the same blocks, so a thread must not
    // see one changed without the other.
    std::mutex mutex;
    // Decides block and offset by arithmetic alone; `heaps` holds the native memory behind the
    // same block numbers.
    D3D12PoolPlacement placement;
    // An entry is set to null rather than erased, because live allocations refer to their heap by
    // index and erasing would shift the blocks behind it.
    std::vector<ID3D12Heap*> heaps;  // by block; null where a block was given back

    // A custom heap spells out its CPU page property and memory pool in heapProperties, where the
    // fixed heap types imply them.
    D3D12Pool(D3D12Device* device, const RenderPoolDesc& desc, bool useCustomUploadHeap);
    ~D3D12Pool() override;
    // The buffer keeps a pointer to this pool and gives its place back through release(), so it
    // must be destroyed before the pool. The same holds for textures.
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;

    // Creates the resource in one of the pool's heaps; fills `allocation` on success.
    HRESULT createPlacedResource(const D3D12_RESOURCE_DESC& resourceDesc, D3D12_RESOURCE_STATES initialState,
                                 const D3D12_CLEAR_VALUE* clearValue, ID3D12Resource** resource,
                                 D3D12Allocation& allocation);
    // The place can go to another resource straight away, so the GPU must be done with the old one
    // before this is called. If the block ends up empty, its heap may be given back too.
    void release(const D3D12Allocation& allocation);
};

class D3D12PipelineLayout : public RenderPipelineLayout {
public:
    ID3D12RootSignature* rootSignature = nullptr;
    D3D12Device* device = nullptr;
    // Push constants become root constants, which Direct3D 12 counts in 32-bit values: eight bytes
    // at byte offset 16 are two values starting at value 4.
    std::vector<RenderPushConstantRange> pushConstantRanges;
    // Root parameter index of a set's view table, looked up by set index. A descriptor table
    // cannot mix views and samplers, so a set that has both takes two root parameters, the other
    // one being in setSamplerRootIndices.
    std::vector<uint32_t> setViewRootIndices;
    std::vector<uint32_t> setSamplerRootIndices;
    // Buffers bound by raw GPU address, without a heap slot. Each costs two of the 64 32-bit
    // values a root signature may hold, where a table costs one.
    std::vector<D3D12RootDescriptor> rootDescriptors;
    uint32_t setCount = 0;
    uint32_t rootParameterCount = 0;

    D3D12PipelineLayout(D3D12Device* device, const RenderPipelineLayoutDesc& desc);
    ~D3D12PipelineLayout() override;
};

// The native object is left to the derived classes, because compute and graphics use an
// ID3D12PipelineState and ray tracing an ID3D12StateObject, which is bound by a different call.
// `type` tells code that holds a base pointer which class it may cast to.
class D3D12Pipeline : public RenderPipeline {
public:
    D3D12Device* device = nullptr;
    RenderPipelineType type = RenderPipelineType::UNKNOWN;

    D3D12Pipeline(D3D12Device* device, RenderPipelineType type);
};

class D3D12ComputePipeline : public D3D12Pipeline {
public:
    ID3D12PipelineState* d3d = nullptr;

    D3D12ComputePipeline(D3D12Device* device, const RenderComputePipelineDesc& desc);
    ~D3D12ComputePipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

class D3D12GraphicsPipeline : public D3D12Pipeline {
public:
    ID3D12PipelineState* d3d = nullptr;
    std::vector<RenderInputSlot> inputSlots;
    // The native pipeline state fixes just the class of primitive, such as triangles. Whether they
    // form a list or a strip is set on the command list, so the pipeline carries the exact value
    // along.
    uint32_t topology = D3D_PRIMITIVE_TOPOLOGY_UNDEFINED;
    // Also command list state in Direct3D 12 and no part of the native pipeline, hence kept here
    // to be applied when drawing.
    uint32_t stencilReference = 0;

    D3D12GraphicsPipeline(D3D12Device* device, const RenderGraphicsPipelineDesc& desc);
    ~D3D12GraphicsPipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

class D3D12RaytracingPipeline : public D3D12Pipeline {
public:
    ID3D12StateObject* stateObject = nullptr;
    // A second interface of the same state object, from which shader identifiers are read. It
    // holds its own reference and is released separately.
    ID3D12StateObjectProperties* stateObjectProperties = nullptr;
    // Pointers to 32-byte shader identifiers. The memory belongs to the state object, so they are
    // valid no longer than it is.
    std::vector<void*> programShaderIds;
    // Maps an export name to its program index, so the name is looked up once and the index serves
    // from then on.
    std::unordered_map<std::string, uint32_t> programIndices;
    // Not owned; the layout must outlive the pipeline.
    const D3D12PipelineLayout* pipelineLayout = nullptr;

    D3D12RaytracingPipeline(D3D12Device* device, const RenderRaytracingPipelineDesc& desc,
                            const RenderPipeline* previousPipeline);
    ~D3D12RaytracingPipeline() override;
    void setName(const std::string& name) const override;
    RenderPipelineProgram getProgram(const std::string& name) const override;
};

// Direct3D 12 has no framebuffer object. This stands in for one by keeping a descriptor per
// attachment, ready to be bound or cleared by CPU handle. The textures are not owned.
class D3D12Framebuffer : public RenderFramebuffer {
public:
    D3D12Device* device = nullptr;
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<const D3D12Texture*> colorTargets;
    const D3D12Texture* depthTarget = nullptr;
    std::vector<D3D12_CPU_DESCRIPTOR_HANDLE> colorHandles;
    // Runs parallel to colorTargets and colorHandles: entry i of each describes attachment i. The
    // indices are kept because the allocator takes slots back by index and not by handle.
    std::vector<uint32_t> colorHeapIndices;
    D3D12_CPU_DESCRIPTOR_HANDLE depthHandle = {};
    // The sentinel stands for no depth slot. Zero would not do, as it is the first valid slot of
    // the heap.
    uint32_t depthHeapIndex = kD3D12NoSlot;

    D3D12Framebuffer(D3D12Device* device, const RenderFramebufferDesc& desc);
    ~D3D12Framebuffer() override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
};

class D3D12QueryPool : public RenderQueryPool {
public:
    D3D12Device* device = nullptr;
    // The CPU cannot read a query heap. The GPU has to resolve it into a readback buffer first,
    // eight bytes per timestamp, so query 3 lies at byte 24.
    ID3D12QueryHeap* queryHeap = nullptr;
    std::vector<uint64_t> results;
    std::unique_ptr<RenderBuffer> readbackBuffer;

    D3D12QueryPool(D3D12Device* device, uint32_t queryCount);
    ~D3D12QueryPool() override;
    // Refreshes `results`, which getResults() then exposes. Call it after the GPU has finished the
    // work that wrote the queries; before that the values are stale.
    void queryResults() override;
    const uint64_t* getResults() const override;
    uint32_t getCount() const override;
};

// In Direct3D 12 an acceleration structure is just a range of a buffer, found by its GPU address,
// so there is nothing native to release. The range must start at a multiple of 256 bytes, and the
// buffer must outlive this object.
class D3D12AccelerationStructure : public RenderAccelerationStructure {
public:
    D3D12Device* device = nullptr;
    const RenderBuffer* buffer = nullptr;
    uint64_t offset = 0;
    uint64_t size = 0;
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;

    D3D12AccelerationStructure(D3D12Device* device, const RenderAccelerationStructureDesc& desc);
};

class D3D12CommandList : public RenderCommandList {
public:
    ID3D12GraphicsCommandList* d3d = nullptr;
    // This and commandList4 are newer interfaces of the same list as `d3d`, each with a reference
    // of its own. Version 1 adds sample positions and region resolves, version 4 ray tracing.
    ID3D12GraphicsCommandList1* commandList1 = nullptr;
    ID3D12GraphicsCommandList4* commandList4 = nullptr;
    // Holds the memory of the recorded commands. It must not be reset while the GPU still runs
    // them, so a list may be recorded again only after the fence of its last submission has been
    // reached.
    ID3D12CommandAllocator* commandAllocator = nullptr;
    D3D12CommandQueue* commandQueue = nullptr;
    // Clears name an attachment by index, which has a meaning only in the framebuffer set before.
    // The pointer is not owned and must stay valid while recording.
    const D3D12Framebuffer* targetFramebuffer = nullptr;
    // Direct3D 12 keeps separate root signatures for compute and graphics, hence two fields. Push
    // constants and descriptor sets find their root parameter through the active layout, so it
    // must be set before them.
    const D3D12PipelineLayout* activeComputePipelineLayout = nullptr;
    const D3D12PipelineLayout* activeGraphicsPipelineLayout = nullptr;
    const D3D12GraphicsPipeline* activeGraphicsPipeline = nullptr;
    // Topology, stencil reference, heap binding and sample positions applied in this recording.
    D3D12RecordingState recording;

    explicit D3D12CommandList(D3D12CommandQueue* queue);
    ~D3D12CommandList() override;
    // A native reset drops all state of the list, so what `recording` remembers must start afresh
    // as well. Otherwise a call would be skipped as already applied although the new recording
    // lacks it.
    void begin() override;
    void end() override;
    void barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers, uint32_t bufferBarriersCount,
                  const RenderTextureBarrier* textureBarriers, uint32_t textureBarriersCount) override;
    void dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) override;
    void traceRays(uint32_t width, uint32_t height, uint32_t depth, RenderBufferReference shaderBindingTable,
                   const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) override;
    void drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount, uint32_t startVertexLocation,
                       uint32_t startInstanceLocation) override;
    void drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount, uint32_t startIndexLocation,
                              int32_t baseVertexLocation, uint32_t startInstanceLocation) override;
    void setPipeline(const RenderPipeline* pipeline) override;
    void setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) override;
    // Ray tracing uses the compute root signature in Direct3D 12, which is why there is no third
    // active layout. Setting this layout replaces the compute one, and the reverse.
    void setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) override;
    void setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) override;
    void setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) override;
    void setIndexBuffer(const RenderIndexBufferView* view) override;
    void setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                          const RenderInputSlot* inputSlots) override;
    void setViewports(const RenderViewport* viewports, uint32_t count) override;
    void setScissors(const RenderRect* scissorRects, uint32_t count) override;
    void setFramebuffer(const RenderFramebuffer* framebuffer) override;
    void setDepthBias(float depthBias, float depthBiasClamp, float slopeScaledDepthBias) override;
    void clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                    uint32_t clearRectsCount) override;
    void clearDepth(bool clearDepth, bool clearStencil, float depthValue, uint32_t stencilValue,
                    const RenderRect* clearRects, uint32_t clearRectsCount) override;
    void copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer, uint64_t size) override;
    // When one side is a buffer, its rows must start at multiples of 256 bytes: 100 texels of four
    // bytes take 400 bytes, so the row pitch is 512.
    void copyTextureRegion(const RenderTextureCopyLocation& dstLocation, const RenderTextureCopyLocation& srcLocation,
                           uint32_t dstX, uint32_t dstY, uint32_t dstZ, const RenderBox* srcBox) override;
    void copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) override;
    void copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) override;
    void resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                              const RenderTexture* srcTexture, const RenderRect* srcRect,
                              RenderResolveMode resolveMode) override;
    void buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                            RenderBufferReference scratchBuffer,
                            const RenderBottomLevelASBuildInfo& buildInfo) override;
    void buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                         RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                         const RenderTopLevelASBuildInfo& buildInfo) override;
    void discardTexture(const RenderTexture* texture) override;
    void resetQueryPool(const RenderQueryPool* queryPool, uint32_t firstQuery, uint32_t queryCount) override;
    void writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) override;

    // Binds the device's two shader-visible heaps once per recording; the inspector calls it before it
    // records its own drawing into `d3d`.
    void setDescriptorHeaps();
    // Depth data drawn with custom sample positions depends on them. Later barriers, clears and
    // resolves of that depth texture need the same positions in force as the drawing had.
    void setSamplePositions(const D3D12Texture* texture);

private:
    void prepareDraw();
    void prepareSamplePositions();
    void resetSamplePositions();
    void applySamplePositions(D3D12RecordingState::SamplePositions action, const D3D12Texture* texture);
    // Shared by the three public calls; `compute` chooses the root signature the tables go to, and
    // ray tracing counts as compute. The heaps must be bound before, because a table handle points
    // into the bound heap.
    void setDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex, bool compute);
    // Copy lists accept little more than copies and a few resource states. Binding descriptor
    // heaps or pipelines on one is an error, so such steps have to be left out.
    bool isCopyList() const;
};

class D3D12CommandQueue : public RenderCommandQueue {
public:
    ID3D12CommandQueue* d3d = nullptr;
    D3D12Device* device = nullptr;
    // Lists must be of the same type as the queue that runs them, so createCommandList() depends
    // on this.
    RenderCommandListType type = RenderCommandListType::UNKNOWN;

    D3D12CommandQueue(D3D12Device* device, RenderCommandListType type);
    ~D3D12CommandQueue() override;
    std::unique_ptr<RenderCommandList> createCommandList() override;
    std::unique_ptr<RenderSwapChain> createSwapChain(const RenderSwapChainDesc& desc) override;
    // On a native queue the waits must be queued ahead of the lists and the signals behind them,
    // since the queue works through its calls in order. The lists must have been ended.
    void executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                             RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                             RenderCommandSemaphore* const* signalSemaphores, uint32_t signalSemaphoreCount,
                             RenderCommandFence* signalFence) override;
    void waitForCommandFence(RenderCommandFence* fence) override;
    // Windows waits count in whole milliseconds, so the timeout has to be converted: 2,500,000 ns
    // is 2.5 ms and cannot be met exactly.
    bool waitForCommandFenceFor(RenderCommandFence* fence, uint64_t timeoutNanoseconds) override;
};

class D3D12CommandFence : public RenderCommandFence {
public:
    ID3D12Fence* d3d = nullptr;
    D3D12Device* device = nullptr;
    HANDLE fenceEvent = nullptr;
    // A native fence is a rising counter and not a flag, so it needs no reset. If the last
    // submission signals 5, that work is done once the completed value is 5 or more.
    uint64_t fenceValue = 0;

    explicit D3D12CommandFence(D3D12Device* device);
    ~D3D12CommandFence() override;
};

// Built on the same native fence as D3D12CommandFence but without an event, because queues wait
// for it on the GPU and no thread does.
class D3D12CommandSemaphore : public RenderCommandSemaphore {
public:
    ID3D12Fence* d3d = nullptr;
    D3D12Device* device = nullptr;
    uint64_t semaphoreValue = 0;

    explicit D3D12CommandSemaphore(D3D12Device* device);
    ~D3D12CommandSemaphore() override;
};

class D3D12SwapChain : public RenderSwapChain {
public:
    RenderWindow renderWindow = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t textureCount = 0;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 0;
    IDXGISwapChain3* swapChain = nullptr;
    // Becomes signalled when the swap chain can take another frame, which holds the CPU to
    // maxFrameLatency frames ahead. It is a handle of its own, closed apart from the swap chain.
    HANDLE waitableObject = nullptr;
    D3D12CommandQueue* commandQueue = nullptr;
    std::vector<std::unique_ptr<D3D12Texture>> textures;  // one per buffer of the swap chain
    DXGI_FORMAT nativeFormat = DXGI_FORMAT_UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    // Presenting without vsync uses sync interval 0. Tearing is allowed only with that interval
    // and a swap chain created with the tearing flag.
    bool vsyncEnabled = true;
    // Kept because resizing the buffers takes the flags again, and the tearing and waitable flags
    // must be the same as at creation.
    uint32_t swapChainFlags = 0;

    D3D12SwapChain(D3D12CommandQueue* commandQueue, const RenderSwapChainDesc& desc);
    ~D3D12SwapChain() override;
    bool present(uint32_t textureIndex, RenderCommandSemaphore** waitSemaphores, uint32_t waitSemaphoreCount) override;
    void waitForPresent() override;
    // DXGI refuses to resize while any reference to an old buffer is left. The GPU must be idle on
    // them and `textures` must let go first; attachBuffers() then fetches the new ones, so texture
    // pointers from before are stale.
    bool resize() override;
    bool needsResize() const override;
    void setVsyncEnabled(bool vsyncEnabled) override;
    bool isVsyncEnabled() const override;
    uint32_t getWidth() const override;
    uint32_t getHeight() const override;
    RenderTexture* getTexture(uint32_t textureIndex) override;
    uint32_t getTextureCount() const override;
    bool acquireTexture(RenderCommandSemaphore* signalSemaphore, uint32_t* textureIndex) override;
    RenderWindow getWindow() const override;
    // A minimised window has a client area of 0 by 0, for which there is nothing to draw. Passing
    // zeros to DXGI would not give an empty buffer: it takes zero to mean the window's own size.
    bool isEmpty() const override;
    uint32_t getRefreshRate() const override;

private:
    void clientSize(uint32_t& clientWidth, uint32_t& clientHeight) const;
    void attachBuffers();
};

class D3D12Device : public RenderDevice {
public:
    ID3D12Device8* d3d = nullptr;
    D3D12Interface* renderInterface = nullptr;
    IDXGIAdapter1* adapter = nullptr;
    uint32_t shaderModel = 0;
    // A ray tracing state object takes a global and a local root signature. A local one is created
    // with a special flag and cannot serve as the other, so there are two empty layouts.
    std::unique_ptr<D3D12PipelineLayout> emptyGlobalPipelineLayout;
    std::unique_ptr<D3D12PipelineLayout> emptyLocalPipelineLayout;
    // The view and sampler heaps are the shader-visible pair that command lists bind and
    // descriptor sets take their runs from. The two target heaps below serve framebuffers and are
    // never bound to a list.
    std::unique_ptr<D3D12DescriptorHeapAllocator> viewHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> samplerHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> colorTargetHeapAllocator;
    std::unique_ptr<D3D12DescriptorHeapAllocator> depthTargetHeapAllocator;
    std::unique_ptr<D3D12Pool> customUploadPool;
    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
    // Ticks per second of the GPU timestamps: at 10,000,000 a difference of 25,000 ticks is 2.5
    // ms. It starts at 1 so that dividing by it is defined even if the frequency cannot be read.
    uint64_t timestampFrequency = 1;
    bool gpuUploadHeapFallback = false;

    D3D12Device(D3D12Interface* renderInterface, const std::string& preferredDeviceName);
    ~D3D12Device() override;
    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override;
    std::unique_ptr<RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                               RenderShaderFormat format) override;
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc& desc) override;
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) override;
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                             const RenderPipeline* previousPipeline) override;
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType type) override;
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc& desc) override;
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc& desc) override;
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc& desc) override;
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc& desc) override;
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override;
    std::unique_ptr<RenderCommandFence> createCommandFence() override;
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override;
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc& desc) override;
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t queryCount) override;
    // Comes first in a build: the sizes it gives are needed to create the buffers and the
    // acceleration structure, and the same build info then goes to buildBottomLevelAS(). Direct3D
    // 12 does not accept fast build and fast trace together.
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo, const RenderBottomLevelASMesh* meshes,
                                   uint32_t meshCount, bool preferFastBuild, bool preferFastTrace) override;
    // Each instance takes 64 bytes in the native layout, so ten need a 640-byte instances buffer,
    // which buildTopLevelAS() reads on the GPU.
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo, const RenderTopLevelASInstance* instances,
                                uint32_t instanceCount, bool preferFastBuild, bool preferFastTrace) override;
    // A shader record starts with the 32-byte identifier, and its size is rounded up to a multiple
    // of 32. With two 8-byte table handles behind the identifier, 48 bytes become 64. Each table
    // must start at a multiple of 64.
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo, const RenderShaderBindingGroups& groups,
                                   const RenderPipeline* pipeline, RenderDescriptorSet** descriptorSets,
                                   uint32_t descriptorSetCount) override;
    const RenderDeviceCapabilities& getCapabilities() const override;
    const RenderDeviceDescription& getDescription() const override;
    RenderSampleCounts getSampleCountsSupported(RenderFormat format) const override;

    // A committed resource, or a placed one when a pool is given; logs a failure.
    HRESULT createResource(D3D12Pool* pool, const D3D12_RESOURCE_DESC& resourceDesc, D3D12_HEAP_TYPE heapType,
                           D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                           ID3D12Resource** resource, std::unique_ptr<D3D12Allocation>& allocation);
};

class D3D12Interface : public RenderInterface {
public:
    IDXGIFactory4* dxgiFactory = nullptr;
    RenderInterfaceCapabilities capabilities;
    std::vector<std::string> deviceNames;
    // Tearing has to be asked of the factory, as it depends on the system. Swap chains need the
    // answer at creation, when their flags are fixed.
    bool tearingSupported = false;

    D3D12Interface();
    ~D3D12Interface() override;
    std::unique_ptr<RenderDevice> createDevice(const std::string& preferredDeviceName) override;
    const std::vector<std::string>& getDeviceNames() const override;
    const RenderInterfaceCapabilities& getCapabilities() const override;
};

}  // namespace tessera
