// The command list. Direct3D 12 leaves resource states, topology, stencil reference, sample positions
// and heap bindings to the application, so the list tracks them and records only what changes.

#include "d3d12_native_calls.hpp"
#include "tessera/d3d12/d3d12_backend.hpp"
#include "tessera/render_helpers.hpp"

namespace tessera {

namespace {

// A reference without a buffer gives address 0, whatever its offset, so an empty binding never
// turns into a small stray address.
uint64_t gpu_address(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) return 0;
    return reference.ref->getDeviceAddress() + reference.offset;
}

// The cast is unchecked, so the buffer must come from this back end. Null passes through as a null
// resource.
ID3D12Resource* resource_of(const RenderBuffer* buffer) {
    return buffer != nullptr ? static_cast<const D3D12Buffer*>(buffer)->d3d : nullptr;
}

ID3D12Resource* resource_of(const RenderTexture* texture) {
    return texture != nullptr ? static_cast<const D3D12Texture*>(texture)->d3d : nullptr;
}

// The tracker keeps a single state for a whole resource, so a transition must cover all of its
// mips and slices. A partial one would leave the tracked state wrong for the others.
D3D12_RESOURCE_BARRIER transition(ID3D12Resource* resource, uint32_t before, uint32_t after) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_TRANSITION;
    barrier.Flags = D3D12_RESOURCE_BARRIER_FLAG_NONE;
    barrier.Transition.pResource = resource;
    barrier.Transition.Subresource = D3D12_RESOURCE_BARRIER_ALL_SUBRESOURCES;
    barrier.Transition.StateBefore = static_cast<D3D12_RESOURCE_STATES>(before);
    barrier.Transition.StateAfter = static_cast<D3D12_RESOURCE_STATES>(after);
    return barrier;
}

// Makes earlier unordered access work on the resource finish before later work begins, with no
// change of state.
D3D12_RESOURCE_BARRIER unordered_access(ID3D12Resource* resource) {
    D3D12_RESOURCE_BARRIER barrier = {};
    barrier.Type = D3D12_RESOURCE_BARRIER_TYPE_UAV;
    barrier.UAV.pResource = resource;
    return barrier;
}

// An empty group gets address 0, which means no table. Otherwise startIndex skips whole records:
// base 0x10000, offset 64, stride 32 and index 2 give 0x10080. The stride is widened first so that
// the product is computed in 64 bits.
D3D12_GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE table_range(uint64_t base, const RenderShaderBindingGroupInfo& group) {
    D3D12_GPU_VIRTUAL_ADDRESS_RANGE_AND_STRIDE range = {};
    range.StartAddress = group.size != 0 ? base + group.offset + uint64_t(group.stride) * group.startIndex : 0;
    range.SizeInBytes = group.size;
    range.StrideInBytes = group.stride;
    return range;
}

// One side of a texture copy is either a buffer with a footprint, which says how texels lie in it,
// or one subresource of a texture. The type field decides which of the location's members are
// read.
D3D12_TEXTURE_COPY_LOCATION copy_location(const RenderTextureCopyLocation& location) {
    D3D12_TEXTURE_COPY_LOCATION out = {};
    if (location.type == RenderTextureCopyType::PLACED_FOOTPRINT) {
        const auto& footprint = location.placedFootprint;
        out.pResource = resource_of(location.buffer);
        out.Type = D3D12_TEXTURE_COPY_TYPE_PLACED_FOOTPRINT;
        out.PlacedFootprint = d3d12_placed_footprint(footprint.format, footprint.width, footprint.height,
                                                     footprint.depth, footprint.rowWidth, footprint.offset);
    } else {
        const auto* texture = static_cast<const D3D12Texture*>(location.texture);
        out.pResource = texture != nullptr ? texture->d3d : nullptr;
        out.Type = D3D12_TEXTURE_COPY_TYPE_SUBRESOURCE_INDEX;
        const uint32_t mips = texture != nullptr ? texture->desc.mipLevels : 1;
        // Direct3D numbers all mips of slice 0 first, then those of slice 1, and so on. With 5
        // mips, slice 2 and mip 3 give 2 * 5 + 3 = 13.
        out.SubresourceIndex = location.subresource.arrayIndex * mips + location.subresource.mipLevel;
    }
    return out;
}

}  // namespace

// Creates the allocator, the list and its newer interfaces, and stops at the first failure with
// that pointer null. The queue pointer is kept and used during recording, so the queue must
// outlive the list.
D3D12CommandList::D3D12CommandList(D3D12CommandQueue* queue) : commandQueue(queue) {
    D3D12_COMMAND_LIST_TYPE type = D3D12_COMMAND_LIST_TYPE_DIRECT;
    switch (queue->type) {
        case RenderCommandListType::DIRECT:
            type = D3D12_COMMAND_LIST_TYPE_DIRECT;
            break;
        case RenderCommandListType::COMPUTE:
            type = D3D12_COMMAND_LIST_TYPE_COMPUTE;
            break;
        case RenderCommandListType::COPY:
            type = D3D12_COMMAND_LIST_TYPE_COPY;
            break;
        default:
            // An unknown queue type creates no allocator and no list.
            return;
    }
    ID3D12Device8* device = queue->device->d3d;
    // The allocator comes first because the list is created on top of it, and both must have the
    // same type.
    HRESULT result = device->CreateCommandAllocator(type, IID_PPV_ARGS(&commandAllocator));
    if (FAILED(result)) {
        commandAllocator = nullptr;
        report_d3d12_failure("CreateCommandAllocator", result);
        return;
    }
    result = device->CreateCommandList(0, type, commandAllocator, nullptr, IID_PPV_ARGS(&d3d));
    if (FAILED(result)) {
        d3d = nullptr;
        report_d3d12_failure("CreateCommandList", result);
        return;
    }
    // Newer interfaces of the same list, left null where the runtime lacks them. Sample positions
    // and region resolves go through commandList1, ray tracing through commandList4, so those
    // features depend on these queries.
    if (FAILED(d3d->QueryInterface(IID_PPV_ARGS(&commandList1)))) commandList1 = nullptr;
    if (FAILED(d3d->QueryInterface(IID_PPV_ARGS(&commandList4)))) commandList4 = nullptr;
    // Closed, so that the first begin() can reset it like every later one.
    d3d->Close();
}

// Released in the reverse order of creation, so the list goes before the allocator that holds its
// memory.
D3D12CommandList::~D3D12CommandList() {
    release_d3d12(commandList4);
    release_d3d12(commandList1);
    release_d3d12(d3d);
    release_d3d12(commandAllocator);
}

bool D3D12CommandList::isCopyList() const { return commandQueue->type == RenderCommandListType::COPY; }

// Starts a new recording in the same memory. The list must be closed, and the GPU must have
// finished the previous recording, since resetting the allocator reclaims the storage of those
// commands.
void D3D12CommandList::begin() {
    commandAllocator->Reset();
    // No initial pipeline is given, so setPipeline() has to run before the first draw or dispatch.
    d3d->Reset(commandAllocator, nullptr);
}

// Closes the list and forgets everything bound to it. The next recording starts with nothing set,
// so pointers kept from this one would describe bindings that no longer exist.
void D3D12CommandList::end() {
    // Has to come before Close(), after which the list accepts no commands. recording.end() also
    // resets the tracker, so it runs once per recording.
    if (recording.end()) commandList1->SetSamplePositions(0, 0, nullptr);
    d3d->Close();
    targetFramebuffer = nullptr;
    activeComputePipelineLayout = nullptr;
    activeGraphicsPipelineLayout = nullptr;
    activeGraphicsPipeline = nullptr;
}

// Turns the tracker's answer into a command. The texture is read only for SET, so the other two
// actions may pass null.
void D3D12CommandList::applySamplePositions(D3D12RecordingState::SamplePositions action, const D3D12Texture* texture) {
    switch (action) {
        case D3D12RecordingState::SamplePositions::SET: {
            const RenderMultisampling& multisampling = texture->desc.multisampling;
            // Keeps its storage between calls, and is per thread so that lists recorded in
            // parallel don't share it.
            thread_local std::vector<D3D12_SAMPLE_POSITION> positions;
            // 16 is the highest sample count Direct3D supports, so the loop reads at most 16
            // locations.
            const uint32_t count = std::min<uint32_t>(multisampling.sampleCount, 16);
            positions.resize(count);
            for (uint32_t i = 0; i < count; i++) {
                positions[i].X = multisampling.sampleLocations[i].x;
                positions[i].Y = multisampling.sampleLocations[i].y;
            }
            // The 1 means that the pattern covers a single pixel and repeats for every pixel.
            commandList1->SetSamplePositions(count, 1, positions.data());
            break;
        }
        case D3D12RecordingState::SamplePositions::RESET:
            // Zero counts with a null array bring back the standard pattern.
            commandList1->SetSamplePositions(0, 0, nullptr);
            break;
        case D3D12RecordingState::SamplePositions::KEEP:
            break;
    }
}

// Passing null is fine here, because restoreStandard() answers only RESET or KEEP and neither
// reads the texture.
void D3D12CommandList::resetSamplePositions() { applySamplePositions(recording.restoreStandard(), nullptr); }

// Used before copies, resolves and depth transitions. A texture without custom locations doesn't
// leave the old ones in place: the standard positions return if others were active.
void D3D12CommandList::setSamplePositions(const D3D12Texture* texture) {
    applySamplePositions(recording.forTexture(texture->desc.multisampling.sampleLocationsEnabled), texture);
}

// For each resource, works out the target state, compares it with the tracked one, adds a barrier
// if needed and stores the target. Barriers are gathered into one call, except those of depth
// textures with custom sample positions, which are recorded one by one.
void D3D12CommandList::barriers(RenderBarrierStages stages, const RenderBufferBarrier* bufferBarriers,
                                uint32_t bufferBarriersCount, const RenderTextureBarrier* textureBarriers,
                                uint32_t textureBarriersCount) {
    thread_local std::vector<D3D12_RESOURCE_BARRIER> batch;
    batch.clear();
    const bool copyList = isCopyList();

    for (uint32_t i = 0; i < bufferBarriersCount; i++) {
        // The interface hands over const pointers, but the tracked state lives in the buffer and
        // has to be updated here.
        auto* buffer = const_cast<D3D12Buffer*>(static_cast<const D3D12Buffer*>(bufferBarriers[i].buffer));
        const uint32_t target = d3d12_buffer_state(stages, bufferBarriers[i].access, buffer->desc.flags);
        // Depends on what the buffer allows and not on its present state. An acceleration
        // structure never changes state, so this barrier is what separates its build from its use.
        const bool uav =
            (buffer->desc.flags & (RenderBufferFlag::ACCELERATION_STRUCTURE | RenderBufferFlag::UNORDERED_ACCESS)) != 0;
        switch (d3d12_barrier_action(static_cast<D3D12_RESOURCE_STATES>(buffer->resourceStates),
                                     static_cast<D3D12_RESOURCE_STATES>(target), uav, copyList)) {
            case D3D12BarrierAction::UAV:
                batch.push_back(unordered_access(buffer->d3d));
                break;
            case D3D12BarrierAction::TRANSITION:
                batch.push_back(transition(buffer->d3d, buffer->resourceStates, target));
                break;
            case D3D12BarrierAction::NONE:
                break;
        }
        // Stored last, because the transition above needs the old state, and stored even without a
        // barrier, as on a copy queue. The state moves on when recorded and not when executed, so
        // lists that share a resource must be submitted in the order they were recorded.
        buffer->resourceStates = target;
    }

    bool samplePositionBarrier = false;
    for (uint32_t i = 0; i < textureBarriersCount; i++) {
        auto* texture = const_cast<D3D12Texture*>(static_cast<const D3D12Texture*>(textureBarriers[i].texture));
        const uint32_t target = d3d12_texture_state(textureBarriers[i].layout, stages, texture->desc.flags);
        const bool uav = (texture->desc.flags & RenderTextureFlag::UNORDERED_ACCESS) != 0;
        const D3D12BarrierAction action =
            d3d12_barrier_action(static_cast<D3D12_RESOURCE_STATES>(texture->resourceStates),
                                 static_cast<D3D12_RESOURCE_STATES>(target), uav, copyList);
        // A texture that needs no barrier still has its state and layout updated below.
        if (action != D3D12BarrierAction::NONE) {
            const D3D12_RESOURCE_BARRIER barrier = action == D3D12BarrierAction::UAV
                                                       ? unordered_access(texture->d3d)
                                                       : transition(texture->d3d, texture->resourceStates, target);
            const RenderMultisampling& multisampling = texture->desc.multisampling;
            // A depth target with its own sample positions must be transitioned while they are set.
            if ((texture->desc.flags & RenderTextureFlag::DEPTH_TARGET) && multisampling.sampleCount >= 2 &&
                multisampling.sampleLocationsEnabled) {
                setSamplePositions(texture);
                // Recorded at once and alone: the batch goes out after the loop, when these
                // positions are no longer set.
                d3d->ResourceBarrier(1, &barrier);
                samplePositionBarrier = true;
            } else {
                batch.push_back(barrier);
            }
        }
        texture->resourceStates = target;
        texture->layout = textureBarriers[i].layout;
    }

    // Done once after the loop, since each depth texture sets its own positions. It also clears
    // the tracker's framebuffer flag, so the next draw applies the framebuffer's positions again.
    if (samplePositionBarrier) resetSamplePositions();
    // A single call for the whole batch lets the driver handle the barriers together, and an empty
    // batch records nothing.
    if (!batch.empty()) d3d->ResourceBarrier(static_cast<UINT>(batch.size()), batch.data());
}

// Topology, stencil reference and sample positions don't affect compute work, so nothing has to be
// prepared as it is for draws.
void D3D12CommandList::dispatch(uint32_t threadGroupCountX, uint32_t threadGroupCountY, uint32_t threadGroupCountZ) {
    d3d->Dispatch(threadGroupCountX, threadGroupCountY, threadGroupCountZ);
}

// All four shader tables lie in one buffer, and each group gives its place relative to the common
// base address. The ray tracing pipeline and its layout must be set beforehand.
void D3D12CommandList::traceRays(uint32_t width, uint32_t height, uint32_t depth,
                                 RenderBufferReference shaderBindingTable,
                                 const RenderShaderBindingGroupsInfo& shaderBindingGroupsInfo) {
    const uint64_t base = gpu_address(shaderBindingTable);
    D3D12_DISPATCH_RAYS_DESC desc = {};
    const RenderShaderBindingGroupInfo& rayGen = shaderBindingGroupsInfo.rayGen;
    // Ray generation uses a single record and its Direct3D field has no stride, so table_range()
    // doesn't fit. The chosen record's address is computed here by the same formula.
    desc.RayGenerationShaderRecord.StartAddress =
        rayGen.size != 0 ? base + rayGen.offset + uint64_t(rayGen.stride) * rayGen.startIndex : 0;
    desc.RayGenerationShaderRecord.SizeInBytes = rayGen.size;
    desc.MissShaderTable = table_range(base, shaderBindingGroupsInfo.miss);
    desc.HitGroupTable = table_range(base, shaderBindingGroupsInfo.hitGroup);
    desc.CallableShaderTable = table_range(base, shaderBindingGroupsInfo.callable);
    desc.Width = width;
    desc.Height = height;
    desc.Depth = depth;
    commandList4->DispatchRays(&desc);
}

// Runs before every draw and clear, and the tracker reduces that to one command per bound
// framebuffer. Without a depth target the answer is KEEP, so a null texture is never read.
void D3D12CommandList::prepareSamplePositions() {
    const D3D12Texture* depth = targetFramebuffer != nullptr ? targetFramebuffer->depthTarget : nullptr;
    const auto action = recording.forFramebuffer(targetFramebuffer != nullptr, depth != nullptr,
                                                 depth != nullptr && depth->desc.multisampling.sampleLocationsEnabled);
    applySamplePositions(action, depth);
}

// Here topology and stencil reference belong to the pipeline, while Direct3D sets them on the
// list. Waiting until the draw means that a pipeline replaced before drawing costs nothing.
void D3D12CommandList::prepareDraw() {
    if (activeGraphicsPipeline != nullptr) {
        // Two pipelines that both draw triangle lists, used one after the other, set the topology
        // only once.
        if (recording.needsTopology(activeGraphicsPipeline->topology)) {
            d3d->IASetPrimitiveTopology(static_cast<D3D12_PRIMITIVE_TOPOLOGY>(activeGraphicsPipeline->topology));
        }
        if (recording.needsStencilReference(activeGraphicsPipeline->stencilReference)) {
            d3d->OMSetStencilRef(activeGraphicsPipeline->stencilReference);
        }
    }
    // Outside the pipeline test, because the positions depend on the framebuffer alone.
    prepareSamplePositions();
}

void D3D12CommandList::drawInstanced(uint32_t vertexCountPerInstance, uint32_t instanceCount,
                                     uint32_t startVertexLocation, uint32_t startInstanceLocation) {
    // Must come before the draw, which uses whatever topology, stencil reference and positions the
    // list holds at that moment.
    prepareDraw();
    d3d->DrawInstanced(vertexCountPerInstance, instanceCount, startVertexLocation, startInstanceLocation);
}

void D3D12CommandList::drawIndexedInstanced(uint32_t indexCountPerInstance, uint32_t instanceCount,
                                            uint32_t startIndexLocation, int32_t baseVertexLocation,
                                            uint32_t startInstanceLocation) {
    prepareDraw();
    d3d->DrawIndexedInstanced(indexCountPerInstance, instanceCount, startIndexLocation, baseVertexLocation,
                              startInstanceLocation);
}

// The type field decides the cast, so it must match the real class of the object. Null isn't
// accepted.
void D3D12CommandList::setPipeline(const RenderPipeline* pipeline) {
    const auto* native = static_cast<const D3D12Pipeline*>(pipeline);
    switch (native->type) {
        case RenderPipelineType::COMPUTE:
            // Direct3D has one slot for compute and graphics pipelines, so this replaces the
            // graphics pipeline on the list. Set that again before the next draw.
            d3d->SetPipelineState(static_cast<const D3D12ComputePipeline*>(native)->d3d);
            break;
        case RenderPipelineType::GRAPHICS: {
            const auto* graphics = static_cast<const D3D12GraphicsPipeline*>(native);
            d3d->SetPipelineState(graphics->d3d);
            // Kept for prepareDraw(), which reads the topology and stencil reference from it. The
            // pipeline must therefore stay alive while the list is being recorded.
            activeGraphicsPipeline = graphics;
            break;
        }
        case RenderPipelineType::RAYTRACING:
            // Ray tracing pipelines are state objects and have their own call on the newer
            // interface.
            commandList4->SetPipelineState1(static_cast<const D3D12RaytracingPipeline*>(native)->stateObject);
            break;
        default:
            break;
    }
}

// The layout is kept because push constants and descriptor sets look up their sizes and root
// indices in it, so it must be set before either of them.
void D3D12CommandList::setComputePipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeComputePipelineLayout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    // Changing to a different root signature drops the root arguments bound so far, so sets and
    // constants have to be bound again afterwards.
    d3d->SetComputeRootSignature(activeComputePipelineLayout->rootSignature);
}

namespace {

// Both fields count 32-bit values and not bytes, as the root constant calls expect.
struct PushConstants {
    UINT values = 0;
    UINT offset = 0;
};

// Converts bytes into 32-bit units, where a size of 0 stands for the whole range. A size of 10
// bytes becomes 3 values, so the source must be readable up to 12 bytes; an offset of 16 becomes
// 4.
PushConstants push_constants(const D3D12PipelineLayout* layout, uint32_t rangeIndex, uint32_t offset, uint32_t size) {
    const uint32_t bytes = size != 0 ? size : layout->pushConstantRanges[rangeIndex].size;
    return {(bytes + 3) / 4, (offset + 3) / 4};
}

}  // namespace

// The range index serves directly as the root parameter index, so the layout has to place its push
// constant ranges first in the root signature and in the same order.
void D3D12CommandList::setComputePushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    const PushConstants values = push_constants(activeComputePipelineLayout, rangeIndex, offset, size);
    d3d->SetComputeRoot32BitConstants(rangeIndex, values.values, data, values.offset);
}

// Binds the device's two shared heaps once per recording. Every descriptor set lives in these
// heaps, so they never need to be swapped between sets.
void D3D12CommandList::setDescriptorHeaps() {
    if (!recording.needsDescriptorHeaps()) return;
    D3D12Device* device = commandQueue->device;
    // Both heaps go into one call, because each call replaces all the heaps set before.
    ID3D12DescriptorHeap* heaps[2] = {device->viewHeapAllocator->heap, device->samplerHeapAllocator->heap};
    d3d->SetDescriptorHeaps(2, heaps);
}

// Shared by graphics and compute, which keep separate layouts and root arguments in Direct3D. A
// set is a run of slots in the view heap, the sampler heap or both, and binding it means pointing
// a root table at the start of each run.
void D3D12CommandList::setDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex, bool compute) {
    // Comes first, because a table handle must point into a heap that is already set on the list.
    setDescriptorHeaps();
    const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSet);
    const D3D12PipelineLayout* layout = compute ? activeComputePipelineLayout : activeGraphicsPipelineLayout;
    D3D12Device* device = commandQueue->device;
    auto bind = [&](uint32_t rootIndex, D3D12_GPU_DESCRIPTOR_HANDLE handle) {
        if (compute) {
            d3d->SetComputeRootDescriptorTable(rootIndex, handle);
        } else {
            d3d->SetGraphicsRootDescriptorTable(rootIndex, handle);
        }
    };
    // A set without views has no table to bind, so the layout's root index for it isn't read.
    if (set->viewCount != 0) {
        const D3D12DescriptorHeapAllocator& heap = *device->viewHeapAllocator;
        // The offset counts descriptors, so it is scaled by the handle size: offset 10 with
        // 32-byte descriptors lies 320 bytes after the heap's start.
        bind(layout->setViewRootIndices[setIndex],
             {heap.gpuDescriptorStart.ptr + UINT64(set->viewOffset) * heap.descriptorHandleSize});
    }
    // Direct3D keeps samplers in a heap type of their own, so they need a second table even when
    // they belong to the same set.
    if (set->samplerCount != 0) {
        const D3D12DescriptorHeapAllocator& heap = *device->samplerHeapAllocator;
        bind(layout->setSamplerRootIndices[setIndex],
             {heap.gpuDescriptorStart.ptr + UINT64(set->samplerOffset) * heap.descriptorHandleSize});
    }
}

void D3D12CommandList::setComputeDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(descriptorSet, setIndex, true);
}

// Separate from the compute layout, so setting one leaves the other and its bindings untouched.
void D3D12CommandList::setGraphicsPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    activeGraphicsPipelineLayout = static_cast<const D3D12PipelineLayout*>(pipelineLayout);
    d3d->SetGraphicsRootSignature(activeGraphicsPipelineLayout->rootSignature);
}

// Follows the same rules as setComputePushConstants(), but reads the graphics layout, which must
// already be set.
void D3D12CommandList::setGraphicsPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset, uint32_t size) {
    const PushConstants values = push_constants(activeGraphicsPipelineLayout, rangeIndex, offset, size);
    d3d->SetGraphicsRoot32BitConstants(rangeIndex, values.values, data, values.offset);
}

void D3D12CommandList::setGraphicsDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setDescriptorSet(descriptorSet, setIndex, false);
}

// Binds a buffer by address, without a descriptor heap. The layout translates the caller's index
// into a root parameter and decides the kind of view, which has to match the root signature.
void D3D12CommandList::setGraphicsRootDescriptor(RenderBufferReference bufferReference, uint32_t rootDescriptorIndex) {
    const uint64_t address = gpu_address(bufferReference);
    const D3D12RootDescriptor& root = activeGraphicsPipelineLayout->rootDescriptors[rootDescriptorIndex];
    switch (root.type) {
        case RenderRootDescriptorType::CONSTANT_BUFFER:
            d3d->SetGraphicsRootConstantBufferView(root.rootParameterIndex, address);
            break;
        case RenderRootDescriptorType::SHADER_RESOURCE:
            d3d->SetGraphicsRootShaderResourceView(root.rootParameterIndex, address);
            break;
        case RenderRootDescriptorType::UNORDERED_ACCESS:
            d3d->SetGraphicsRootUnorderedAccessView(root.rootParameterIndex, address);
            break;
        default:
            break;
    }
}

// Direct3D traces rays with the compute root signature, so the three ray tracing setters forward
// to the compute ones. Setting a compute layout therefore also replaces the ray tracing one.
void D3D12CommandList::setRaytracingPipelineLayout(const RenderPipelineLayout* pipelineLayout) {
    setComputePipelineLayout(pipelineLayout);
}

void D3D12CommandList::setRaytracingPushConstants(uint32_t rangeIndex, const void* data, uint32_t offset,
                                                  uint32_t size) {
    setComputePushConstants(rangeIndex, data, offset, size);
}

void D3D12CommandList::setRaytracingDescriptorSet(RenderDescriptorSet* descriptorSet, uint32_t setIndex) {
    setComputeDescriptorSet(descriptorSet, setIndex);
}

// Null unbinds the index buffer. The size is in bytes, and Direct3D accepts only 16-bit and 32-bit
// unsigned formats here.
void D3D12CommandList::setIndexBuffer(const RenderIndexBufferView* view) {
    if (view == nullptr) {
        d3d->IASetIndexBuffer(nullptr);
        return;
    }
    D3D12_INDEX_BUFFER_VIEW native = {};
    native.BufferLocation = gpu_address(view->buffer);
    native.SizeInBytes = view->size;
    native.Format = to_dxgi_format(view->format);
    d3d->IASetIndexBuffer(&native);
}

// Null views unbind viewCount slots from startSlot on. Otherwise addresses and sizes come from the
// views, and strides from the input slots.
void D3D12CommandList::setVertexBuffers(uint32_t startSlot, const RenderVertexBufferView* views, uint32_t viewCount,
                                        const RenderInputSlot* inputSlots) {
    if (views == nullptr) {
        d3d->IASetVertexBuffers(startSlot, viewCount, nullptr);
        return;
    }
    thread_local std::vector<D3D12_VERTEX_BUFFER_VIEW> native;
    // Clears entries left from an earlier call, so a slot without a matching description gets
    // stride 0 and not an old value.
    native.assign(viewCount, D3D12_VERTEX_BUFFER_VIEW{});
    for (uint32_t i = 0; i < viewCount; i++) {
        native[i].BufferLocation = gpu_address(views[i].buffer);
        native[i].SizeInBytes = views[i].size;
        // The descriptions are matched by slot number and not by position: with startSlot 2, the
        // second view looks for index 3. The array is searched up to viewCount entries, so it must
        // hold at least that many.
        for (uint32_t s = 0; inputSlots != nullptr && s < viewCount; s++) {
            if (inputSlots[s].index == startSlot + i) {
                native[i].StrideInBytes = inputSlots[s].stride;
                break;
            }
        }
    }
    d3d->IASetVertexBuffers(startSlot, viewCount, native.data());
}

void D3D12CommandList::setViewports(const RenderViewport* viewports, uint32_t count) {
    // RenderViewport and D3D12_VIEWPORT share their layout.
    static_assert(sizeof(RenderViewport) == sizeof(D3D12_VIEWPORT));
    // A count of 0 is treated as 1, so the pointer must refer to at least one viewport.
    d3d->RSSetViewports(count < 2 ? 1 : count, reinterpret_cast<const D3D12_VIEWPORT*>(viewports));
}

// Direct3D always applies the scissor test, so a rectangle is needed even for unclipped drawing.
// As with viewports, a count of 0 still reads one entry.
void D3D12CommandList::setScissors(const RenderRect* scissorRects, uint32_t count) {
    thread_local std::vector<D3D12_RECT> rects;
    const uint32_t used = count < 2 ? 1 : count;
    rects.resize(used);
    for (uint32_t i = 0; i < used; i++) {
        // Copied field by field, so this doesn't depend on the two structures having the same
        // layout.
        rects[i] = {scissorRects[i].left, scissorRects[i].top, scissorRects[i].right, scissorRects[i].bottom};
    }
    d3d->RSSetScissorRects(used, rects.data());
}

// Null unbinds all targets. Otherwise the framebuffer is kept by pointer for later clears and
// draws, so it must live until recording ends or another one is set.
void D3D12CommandList::setFramebuffer(const RenderFramebuffer* framebuffer) {
    const auto* native = static_cast<const D3D12Framebuffer*>(framebuffer);
    if (native == nullptr) {
        d3d->OMSetRenderTargets(0, nullptr, FALSE, nullptr);
        targetFramebuffer = nullptr;
        return;
    }
    const UINT colorCount = static_cast<UINT>(native->colorHandles.size());
    // FALSE says that the handles form an array of separate descriptors and not one contiguous
    // range. A zero depth handle means there is no depth target.
    d3d->OMSetRenderTargets(colorCount, colorCount != 0 ? native->colorHandles.data() : nullptr, FALSE,
                            native->depthHandle.ptr != 0 ? &native->depthHandle : nullptr);
    targetFramebuffer = native;
    // Tells the tracker that the depth target may differ; prepareSamplePositions() consults it at
    // the next draw or clear.
    recording.framebufferChanged();
}

void D3D12CommandList::setDepthBias(float, float, float) {
    // Depth bias is part of the pipeline state on this back end.
}

namespace {

// The result points into storage reused by the next call on this thread, so it has to be consumed
// at once.
const D3D12_RECT* clear_rects(const RenderRect* clearRects, uint32_t count) {
    thread_local std::vector<D3D12_RECT> rects;
    // A null array with count 0 makes Direct3D clear the whole view.
    if (count == 0 || clearRects == nullptr) return nullptr;
    rects.resize(count);
    for (uint32_t i = 0; i < count; i++) {
        rects[i] = {clearRects[i].left, clearRects[i].top, clearRects[i].right, clearRects[i].bottom};
    }
    return rects.data();
}

}  // namespace

// Clears an attachment of the current framebuffer, so setFramebuffer() must have bound one and the
// index must be below its number of colors.
void D3D12CommandList::clearColor(uint32_t attachmentIndex, RenderColor colorValue, const RenderRect* clearRects,
                                  uint32_t clearRectsCount) {
    prepareSamplePositions();
    const float color[4] = {colorValue.r, colorValue.g, colorValue.b, colorValue.a};
    d3d->ClearRenderTargetView(targetFramebuffer->colorHandles[attachmentIndex], color, clearRectsCount,
                               clear_rects(clearRects, clearRectsCount));
}

void D3D12CommandList::clearDepth(bool clearDepthValue, bool clearStencil, float depthValue, uint32_t stencilValue,
                                  const RenderRect* clearRects, uint32_t clearRectsCount) {
    // Depth values belong to sample positions, so the clear has to use the same positions as the
    // draws that follow.
    prepareSamplePositions();
    uint32_t flags = 0;
    if (clearDepthValue) flags |= D3D12_CLEAR_FLAG_DEPTH;
    if (clearStencil) flags |= D3D12_CLEAR_FLAG_STENCIL;
    // Stencil has 8 bits, so only the low byte is used: 0x1FF clears to 0xFF.
    d3d->ClearDepthStencilView(targetFramebuffer->depthHandle, static_cast<D3D12_CLEAR_FLAGS>(flags), depthValue,
                               static_cast<UINT8>(stencilValue & 0xFF), clearRectsCount,
                               clear_rects(clearRects, clearRectsCount));
}

void D3D12CommandList::copyBufferRegion(RenderBufferReference dstBuffer, RenderBufferReference srcBuffer,
                                        uint64_t size) {
    // Copies name the resource and a byte offset separately, unlike bindings, which use the summed
    // address from gpu_address().
    d3d->CopyBufferRegion(resource_of(dstBuffer.ref), dstBuffer.offset, resource_of(srcBuffer.ref), srcBuffer.offset,
                          size);
}

// Copies between any mix of buffers and textures. Both resources must already be in their copy
// states, because no barrier is recorded here.
void D3D12CommandList::copyTextureRegion(const RenderTextureCopyLocation& dstLocation,
                                         const RenderTextureCopyLocation& srcLocation, uint32_t dstX, uint32_t dstY,
                                         uint32_t dstZ, const RenderBox* srcBox) {
    const D3D12_TEXTURE_COPY_LOCATION dst = copy_location(dstLocation);
    const D3D12_TEXTURE_COPY_LOCATION src = copy_location(srcLocation);
    // A buffer destination has no sample positions, so only a texture sets them.
    if (dstLocation.texture != nullptr) setSamplePositions(static_cast<const D3D12Texture*>(dstLocation.texture));
    D3D12_BOX box = {};
    if (srcBox != nullptr) {
        box = {static_cast<UINT>(srcBox->left),  static_cast<UINT>(srcBox->top),    static_cast<UINT>(srcBox->front),
               static_cast<UINT>(srcBox->right), static_cast<UINT>(srcBox->bottom), static_cast<UINT>(srcBox->back)};
    }
    // A null box copies the whole source subresource. With a box, right, bottom and back are
    // exclusive, so a width of 16 from 0 has right = 16.
    d3d->CopyTextureRegion(&dst, dstX, dstY, dstZ, &src, srcBox != nullptr ? &box : nullptr);
    // Records nothing if no custom positions were active. If they were, the next draw sets the
    // framebuffer's own positions again.
    resetSamplePositions();
}

void D3D12CommandList::copyBuffer(const RenderBuffer* dstBuffer, const RenderBuffer* srcBuffer) {
    // Copies everything, so Direct3D requires both buffers to have the same size;
    // copyBufferRegion() handles parts.
    d3d->CopyResource(resource_of(dstBuffer), resource_of(srcBuffer));
}

// Copies all mips and slices, so the two textures must match in size and layout.
void D3D12CommandList::copyTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    setSamplePositions(static_cast<const D3D12Texture*>(dstTexture));
    d3d->CopyResource(resource_of(dstTexture), resource_of(srcTexture));
    resetSamplePositions();
}

void D3D12CommandList::resolveTexture(const RenderTexture* dstTexture, const RenderTexture* srcTexture) {
    const auto* dst = static_cast<const D3D12Texture*>(dstTexture);
    setSamplePositions(dst);
    // Resolves the first mip of the first slice only. The format tells Direct3D how to average the
    // samples and comes from the destination.
    d3d->ResolveSubresource(dst->d3d, 0, resource_of(srcTexture), 0, to_dxgi_format(dst->desc.format));
    resetSamplePositions();
}

void D3D12CommandList::resolveTextureRegion(const RenderTexture* dstTexture, uint32_t dstX, uint32_t dstY,
                                            const RenderTexture* srcTexture, const RenderRect* srcRect,
                                            RenderResolveMode resolveMode) {
    const auto* dst = static_cast<const D3D12Texture*>(dstTexture);
    setSamplePositions(dst);
    D3D12_RECT rect = {};
    if (srcRect != nullptr) rect = {srcRect->left, srcRect->top, srcRect->right, srcRect->bottom};
    // Unlike ResolveSubresource(), this call can take a part of the source, place it elsewhere and
    // choose the mode. A null rectangle resolves the whole source subresource.
    commandList1->ResolveSubresourceRegion(dst->d3d, 0, dstX, dstY, resource_of(srcTexture), 0,
                                           srcRect != nullptr ? &rect : nullptr, to_dxgi_format(dst->desc.format),
                                           to_d3d12_resolve_mode(resolveMode));
    resetSamplePositions();
}

namespace {

// A structure is a range inside a buffer, so its address is the buffer's address plus an offset.
// The structure itself must not be null.
uint64_t structure_address(const RenderAccelerationStructure* structure) {
    const auto* native = static_cast<const D3D12AccelerationStructure*>(structure);
    return (native->buffer != nullptr ? native->buffer->getDeviceAddress() : 0) + native->offset;
}

// Direct3D treats the two preferences as mutually exclusive, so a caller should ask for one at
// most; neither gives the default build.
D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS build_flags(bool preferFastBuild, bool preferFastTrace) {
    uint32_t flags = D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_NONE;
    if (preferFastTrace) flags |= D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_TRACE;
    if (preferFastBuild) flags |= D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_BUILD;
    return static_cast<D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS>(flags);
}

}  // namespace

// Records the build only. The scratch and destination buffers must stay alive until the GPU has
// run it, and a barrier is needed before the result is used.
void D3D12CommandList::buildBottomLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                          RenderBufferReference scratchBuffer,
                                          const RenderBottomLevelASBuildInfo& buildInfo) {
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC desc = {};
    desc.DestAccelerationStructureData = structure_address(dstAccelerationStructure);
    desc.Inputs.Type = D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL;
    desc.Inputs.Flags = build_flags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    desc.Inputs.NumDescs = buildInfo.meshCount;
    desc.Inputs.DescsLayout = D3D12_ELEMENTS_LAYOUT_ARRAY;
    // The build data is raw bytes that must already hold meshCount geometry descriptions. They are
    // read during this call, but the vertex and index buffers they point to are read by the GPU
    // later.
    desc.Inputs.pGeometryDescs = reinterpret_cast<const D3D12_RAYTRACING_GEOMETRY_DESC*>(buildInfo.buildData.data());
    desc.ScratchAccelerationStructureData = gpu_address(scratchBuffer);
    commandList4->BuildRaytracingAccelerationStructure(&desc, 0, nullptr);
}

void D3D12CommandList::buildTopLevelAS(const RenderAccelerationStructure* dstAccelerationStructure,
                                       RenderBufferReference scratchBuffer, RenderBufferReference instancesBuffer,
                                       const RenderTopLevelASBuildInfo& buildInfo) {
    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_DESC desc = {};
    desc.DestAccelerationStructureData = structure_address(dstAccelerationStructure);
    desc.Inputs.Type = D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL;
    desc.Inputs.Flags = build_flags(buildInfo.preferFastBuild, buildInfo.preferFastTrace);
    desc.Inputs.NumDescs = buildInfo.instanceCount;
    desc.Inputs.DescsLayout = D3D12_ELEMENTS_LAYOUT_ARRAY;
    // Instances come from GPU memory and not from a CPU array, so the buffer must be filled before
    // the list executes and must stay unchanged until the build is done.
    desc.Inputs.InstanceDescs = gpu_address(instancesBuffer);
    desc.ScratchAccelerationStructureData = gpu_address(scratchBuffer);
    commandList4->BuildRaytracingAccelerationStructure(&desc, 0, nullptr);
}

// A null region discards every subresource. The contents are undefined afterwards, until they are
// cleared or written again.
void D3D12CommandList::discardTexture(const RenderTexture* texture) {
    d3d->DiscardResource(resource_of(texture), nullptr);
}

void D3D12CommandList::resetQueryPool(const RenderQueryPool*, uint32_t, uint32_t) {
    // Query heaps need no reset.
}

// Timestamps have no begin, so EndQuery() alone takes the time. The result is copied to the
// readback buffer in the same list, so the CPU can read it only after the GPU has finished this
// list.
void D3D12CommandList::writeTimestamp(const RenderQueryPool* queryPool, uint32_t queryIndex) {
    const auto* pool = static_cast<const D3D12QueryPool*>(queryPool);
    d3d->EndQuery(pool->queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, queryIndex);
    // Each timestamp takes 8 bytes, so query 3 lands at byte 24. The index is widened first so
    // that the product can't overflow 32 bits.
    d3d->ResolveQueryData(pool->queryHeap, D3D12_QUERY_TYPE_TIMESTAMP, queryIndex, 1,
                          resource_of(pool->readbackBuffer.get()), uint64_t(queryIndex) * 8);
}

}  // namespace tessera
