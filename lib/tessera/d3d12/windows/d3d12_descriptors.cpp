// Descriptor heaps and descriptor sets: every set is one run in the shader-visible view heap and one in
// the sampler heap, and its writes create the native descriptors directly in place.

#include "d3d12_native_calls.hpp"
#include "tessera/d3d12/d3d12_backend.hpp"
#include "tessera/render_helpers.hpp"

namespace tessera {

// Creates one native heap of a fixed size and a free list over its slots. If the heap cannot be
// created, the object still exists but has an empty free list, so callers learn of the failure
// from allocate rather than from construction.
D3D12DescriptorHeapAllocator::D3D12DescriptorHeapAllocator(D3D12Device* owner, uint32_t descriptorCount,
                                                           D3D12_DESCRIPTOR_HEAP_TYPE type)
    : capacity(descriptorCount), device(owner) {
    // The distance between neighbouring descriptors depends on the heap type and the GPU, so it is
    // asked of the device once and reused for every handle.
    descriptorHandleSize = owner->d3d->GetDescriptorHandleIncrementSize(type);
    // D3D12 lets shaders see only these two heap types. Render target and depth stencil heaps must
    // be created without the flag.
    const bool shaderVisible =
        type == D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV || type == D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER;
    D3D12_DESCRIPTOR_HEAP_DESC desc = {};
    desc.Type = type;
    desc.NumDescriptors = descriptorCount;
    desc.Flags = shaderVisible ? D3D12_DESCRIPTOR_HEAP_FLAG_SHADER_VISIBLE : D3D12_DESCRIPTOR_HEAP_FLAG_NONE;
    desc.NodeMask = 0;
    const HRESULT result = owner->d3d->CreateDescriptorHeap(&desc, IID_PPV_ARGS(&heap));
    if (FAILED(result)) {
        heap = nullptr;
        report_d3d12_failure("CreateDescriptorHeap", result);
        // No heap, no free block: every allocation fails.
        freeList = std::make_unique<D3D12DescriptorFreeList>(0);
        return;
    }
    cpuDescriptorStart = cpu_heap_start(heap);
    // Only a shader-visible heap has a GPU start address, so for other types the handles from
    // getGPUHandleAt have no meaning.
    if (shaderVisible) gpuDescriptorStart = gpu_heap_start(heap);
    freeList = std::make_unique<D3D12DescriptorFreeList>(descriptorCount);
}

D3D12DescriptorHeapAllocator::~D3D12DescriptorHeapAllocator() { release_d3d12(heap); }

// Returns the first slot of a run of count neighbouring descriptors, or kD3D12NoSlot, which
// callers must check before using the value as an offset.
uint32_t D3D12DescriptorHeapAllocator::allocate(uint32_t count) { return freeList->allocate(count); }

// The free list needs the run's length as well as its start, so callers have to keep both from the
// matching allocate.
void D3D12DescriptorHeapAllocator::free(uint32_t offset, uint32_t count) { freeList->free(offset, count); }

D3D12_CPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getCPUHandleAt(uint32_t index) const {
    // Slot addresses are linear: with an increment of 32 bytes, index 3 lies 96 bytes after the
    // heap start. The index is widened before the multiplication so that the product is formed at
    // pointer width.
    return {cpuDescriptorStart.ptr + SIZE_T(index) * descriptorHandleSize};
}

// Same arithmetic as getCPUHandleAt on the GPU address. Command lists bind tables with this
// handle, while descriptor writes go through the CPU one.
D3D12_GPU_DESCRIPTOR_HANDLE D3D12DescriptorHeapAllocator::getGPUHandleAt(uint32_t index) const {
    return {gpuDescriptorStart.ptr + UINT64(index) * descriptorHandleSize};
}

// ---- Descriptor sets ------------------------------------------------------------------------------

namespace {

void report_no_space() {
    platform::log::error(platform::log::Channel::Render, "Allocator was unable to find free space for the set.");
}

}  // namespace

// Reserves the view run first, then the sampler run. Construction does not report failure to its
// caller: a set that ran out of space exists with a count left unset, and later writes are looked
// up against that count.
D3D12DescriptorSet::D3D12DescriptorSet(D3D12Device* owner, const RenderDescriptorSetDesc& desc)
    : device(owner), slots(map_d3d12_descriptor_set(desc)) {
    if (slots.viewCount > 0) {
        const uint32_t offset = owner->viewHeapAllocator->allocate(slots.viewCount);
        if (offset == kD3D12NoSlot) {
            // Without its views the set is useless; its sampler run is not taken either.
            report_no_space();
            return;
        }
        // Offset and count are stored only after a successful allocation, so the count doubles as
        // the mark that this set owns a run.
        viewOffset = offset;
        viewCount = slots.viewCount;
    }
    if (slots.samplerCount > 0) {
        const uint32_t offset = owner->samplerHeapAllocator->allocate(slots.samplerCount);
        // The view run taken above is kept in this case. Its count is already stored, so views can
        // still be written and the destructor gives the run back.
        if (offset == kD3D12NoSlot) {
            report_no_space();
            return;
        }
        samplerOffset = offset;
        samplerCount = slots.samplerCount;
    }
}

// Returns whichever runs the constructor obtained, which may be one, both or none. The device and
// its heap allocators must still be alive, and nothing here waits for the GPU, so a set may be
// destroyed only once no submitted work reads its descriptors.
D3D12DescriptorSet::~D3D12DescriptorSet() {
    if (viewCount != 0) device->viewHeapAllocator->free(viewOffset, viewCount);
    if (samplerCount != 0) device->samplerHeapAllocator->free(samplerOffset, samplerCount);
}

// Turns a descriptor index of the set into an address in the view heap. It passes the count
// actually allocated, not slots.viewCount, so a set without a view run is searched as having no
// views. On false the handle is left untouched, and callers skip the write.
bool D3D12DescriptorSet::viewHandle(uint32_t descriptorIndex, D3D12_CPU_DESCRIPTOR_HANDLE& handle) const {
    const uint32_t position = slots.runPosition(descriptorIndex, D3D12DescriptorHeapKind::VIEW, viewCount);
    if (position == kD3D12NoSlot) return false;
    handle = device->viewHeapAllocator->getCPUHandleAt(viewOffset + position);
    return true;
}

// Writes one buffer descriptor, with the kind of view chosen by the range type declared for the
// slot, not by the caller. A null buffer returns early and leaves the slot's earlier descriptor in
// place.
void D3D12DescriptorSet::setBuffer(uint32_t descriptorIndex, const RenderBuffer* buffer, uint64_t bufferSize,
                                   const RenderBufferStructuredView* bufferStructuredView,
                                   const RenderBufferFormattedView* bufferFormattedView) {
    const auto* native = static_cast<const D3D12Buffer*>(buffer);
    if (native == nullptr || native->d3d == nullptr) return;
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    if (!viewHandle(descriptorIndex, handle)) return;
    // A size of 0 stands for the whole buffer.
    const uint64_t size = bufferSize != 0 ? bufferSize : native->desc.size;
    ID3D12Resource* resource = native->d3d;
    ID3D12Device8* d3d = device->d3d;
    // This lookup is dereferenced without a check, so it has to stay after viewHandle has accepted
    // the index.
    const auto type = slots.runOf(descriptorIndex)->type;
    const auto* formatted = static_cast<const D3D12BufferFormattedView*>(bufferFormattedView);

    // Both descriptions start zeroed, so the cases that do not set FirstElement describe a view
    // from the start of the buffer.
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.ViewDimension = D3D12_SRV_DIMENSION_BUFFER;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
    uav.ViewDimension = D3D12_UAV_DIMENSION_BUFFER;

    switch (type) {
        case RenderDescriptorRangeType::CONSTANT_BUFFER: {
            D3D12_CONSTANT_BUFFER_VIEW_DESC cbv = {};
            cbv.BufferLocation = resource->GetGPUVirtualAddress();
            // D3D12 accepts constant buffer view sizes only in multiples of 256 bytes, so the raw
            // byte size is not passed on directly.
            cbv.SizeInBytes = d3d12_constant_buffer_view_size(size);
            d3d->CreateConstantBufferView(&cbv, handle);
            break;
        }
        case RenderDescriptorRangeType::FORMATTED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER: {
            // The element count needs the view's format; without a view nothing sensible can be written.
            if (formatted == nullptr) return;
            const DXGI_FORMAT format = to_dxgi_format(formatted->format);
            // Typed views count elements, not bytes: 1024 bytes with a format size of 16 give 64
            // elements. The division rounds down, so a partial element at the end is left out.
            const UINT elements = static_cast<UINT>(size / RenderFormatSize(formatted->format));
            if (type == RenderDescriptorRangeType::FORMATTED_BUFFER) {
                srv.Format = format;
                srv.Buffer.NumElements = elements;
                d3d->CreateShaderResourceView(resource, &srv, handle);
            } else {
                uav.Format = format;
                uav.Buffer.NumElements = elements;
                // The null second argument is the counter resource; these views have no hidden
                // append or consume counter.
                d3d->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
            }
            break;
        }
        case RenderDescriptorRangeType::STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER: {
            // The stride is the divisor below, so a missing view or a zero stride ends the write
            // before anything is created.
            if (bufferStructuredView == nullptr || bufferStructuredView->structureByteStride == 0) return;
            // For example, 1000 bytes with a stride of 48 give 20 elements, and the last 40 bytes
            // are not covered.
            const UINT elements = static_cast<UINT>(size / bufferStructuredView->structureByteStride);
            if (type == RenderDescriptorRangeType::STRUCTURED_BUFFER) {
                // A structured view must have no format, since the stride alone describes its
                // elements.
                srv.Format = DXGI_FORMAT_UNKNOWN;
                srv.Buffer.FirstElement = bufferStructuredView->firstElement;
                srv.Buffer.NumElements = elements;
                srv.Buffer.StructureByteStride = bufferStructuredView->structureByteStride;
                d3d->CreateShaderResourceView(resource, &srv, handle);
            } else {
                uav.Format = DXGI_FORMAT_UNKNOWN;
                uav.Buffer.FirstElement = bufferStructuredView->firstElement;
                uav.Buffer.NumElements = elements;
                uav.Buffer.StructureByteStride = bufferStructuredView->structureByteStride;
                d3d->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
            }
            break;
        }
        case RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER:
            // Raw views need this typeless format together with the RAW flag, and count in 4-byte
            // words: 256 bytes make 64 elements.
            srv.Format = DXGI_FORMAT_R32_TYPELESS;
            srv.Buffer.NumElements = static_cast<UINT>(size / 4);
            srv.Buffer.Flags = D3D12_BUFFER_SRV_FLAG_RAW;
            d3d->CreateShaderResourceView(resource, &srv, handle);
            break;
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            uav.Format = DXGI_FORMAT_R32_TYPELESS;
            uav.Buffer.NumElements = static_cast<UINT>(size / 4);
            uav.Buffer.Flags = D3D12_BUFFER_UAV_FLAG_RAW;
            d3d->CreateUnorderedAccessView(resource, nullptr, &uav, handle);
            break;
        // Slots declared as another kind, such as a texture, keep their present descriptor.
        default:
            break;
    }
}

// Writes a texture descriptor for a read-write or a sampled slot. The layout argument is unnamed
// because the descriptor does not depend on it. A null texture is treated differently by the two
// kinds: a read-write slot is left as it was, a sampled slot receives a null descriptor.
void D3D12DescriptorSet::setTexture(uint32_t descriptorIndex, const RenderTexture* texture, RenderTextureLayout,
                                    const RenderTextureView* textureView) {
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    if (!viewHandle(descriptorIndex, handle)) return;
    const auto type = slots.runOf(descriptorIndex)->type;
    const auto* native = static_cast<const D3D12Texture*>(texture);
    const auto* view = static_cast<const D3D12TextureView*>(textureView);
    ID3D12Device8* d3d = device->d3d;

    if (type == RenderDescriptorRangeType::READ_WRITE_TEXTURE) {
        if (native == nullptr) return;
        if (view == nullptr) {
            // With a null description D3D12 takes format and dimension from the resource and
            // exposes its first mip level.
            d3d->CreateUnorderedAccessView(native->d3d, nullptr, nullptr, handle);
            return;
        }
        D3D12_UNORDERED_ACCESS_VIEW_DESC uav = {};
        uav.Format = view->format;
        // A view of one layer uses the plain dimension; two or more layers need the array form,
        // which also carries the first layer and the layer count.
        const bool array = view->arraySize >= 2;
        switch (view->dimension) {
            case RenderTextureViewDimension::TEXTURE_1D:
                if (array) {
                    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1DARRAY;
                    // These initializers are positional: mip level, first layer, layer count. The
                    // 2D forms end with a plane index, 0 here.
                    uav.Texture1DArray = {view->mipSlice, view->arrayIndex, view->arraySize};
                } else {
                    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE1D;
                    uav.Texture1D.MipSlice = view->mipSlice;
                }
                break;
            case RenderTextureViewDimension::TEXTURE_2D:
                if (array) {
                    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2DARRAY;
                    uav.Texture2DArray = {view->mipSlice, view->arrayIndex, view->arraySize, 0};
                } else {
                    uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE2D;
                    uav.Texture2D = {view->mipSlice, 0};
                }
                break;
            case RenderTextureViewDimension::TEXTURE_3D:
                uav.ViewDimension = D3D12_UAV_DIMENSION_TEXTURE3D;
                uav.Texture3D = {view->mipSlice, 0, 0};
                break;
            default:
                // Cube views cannot be written by shaders.
                return;
        }
        d3d->CreateUnorderedAccessView(native->d3d, nullptr, &uav, handle);
        return;
    }

    // From here on only sampled textures remain; a slot of another type is not written.
    if (type != RenderDescriptorRangeType::TEXTURE) return;
    if (native == nullptr) {
        // A null descriptor keeps shaders that sample an unbound slot well defined.
        D3D12_SHADER_RESOURCE_VIEW_DESC nullView = {};
        // With no resource to take them from, a null descriptor has to state a format and a
        // dimension itself. Reads through it return zero.
        nullView.Format = DXGI_FORMAT_R32_FLOAT;
        nullView.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
        nullView.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
        d3d->CreateShaderResourceView(nullptr, &nullView, handle);
        return;
    }
    if (view == nullptr) {
        // Without a view, the null description exposes the whole texture in its own format, with
        // all its mip levels.
        d3d->CreateShaderResourceView(native->d3d, nullptr, handle);
        return;
    }
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = view->format;
    // The channel swizzle comes from the view, so two views of one texture can present its
    // channels in different orders.
    srv.Shader4ComponentMapping = view->componentMapping;
    const bool array = view->arraySize >= 2;
    switch (view->dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            if (array) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1DARRAY;
                srv.Texture1DArray.MostDetailedMip = view->mipSlice;
                srv.Texture1DArray.MipLevels = view->mipLevels;
                srv.Texture1DArray.FirstArraySlice = view->arrayIndex;
                srv.Texture1DArray.ArraySize = view->arraySize;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE1D;
                srv.Texture1D.MostDetailedMip = view->mipSlice;
                srv.Texture1D.MipLevels = view->mipLevels;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            // The sample count belongs to the texture, not the view, and decides between the
            // ordinary and the multisampled dimensions. Multisampled textures have a single mip
            // level, so their descriptions have no mip fields to fill.
            if (native->desc.multisampling.sampleCount < 2) {
                if (array) {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DARRAY;
                    srv.Texture2DArray.MostDetailedMip = view->mipSlice;
                    srv.Texture2DArray.MipLevels = view->mipLevels;
                    srv.Texture2DArray.FirstArraySlice = view->arrayIndex;
                    srv.Texture2DArray.ArraySize = view->arraySize;
                } else {
                    srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2D;
                    srv.Texture2D.MostDetailedMip = view->mipSlice;
                    srv.Texture2D.MipLevels = view->mipLevels;
                }
            } else if (array) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMSARRAY;
                srv.Texture2DMSArray.FirstArraySlice = view->arrayIndex;
                srv.Texture2DMSArray.ArraySize = view->arraySize;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE2DMS;
            }
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURE3D;
            srv.Texture3D.MostDetailedMip = view->mipSlice;
            srv.Texture3D.MipLevels = view->mipLevels;
            break;
        case RenderTextureViewDimension::TEXTURE_CUBE:
            // For cubes arraySize counts faces, not cubes: 6 faces make a single cube, and from 7
            // upwards the array form is used.
            if (view->arraySize < 7) {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBE;
                srv.TextureCube.MostDetailedMip = view->mipSlice;
                srv.TextureCube.MipLevels = view->mipLevels;
            } else {
                srv.ViewDimension = D3D12_SRV_DIMENSION_TEXTURECUBEARRAY;
                srv.TextureCubeArray.MostDetailedMip = view->mipSlice;
                srv.TextureCubeArray.MipLevels = view->mipLevels;
                srv.TextureCubeArray.First2DArrayFace = view->arrayIndex;
                // The native field counts whole cubes, so 12 faces give 2 and 18 give 3, while
                // First2DArrayFace above stays in faces.
                srv.TextureCubeArray.NumCubes = view->arraySize / 6;
            }
            break;
        default:
            return;
    }
    d3d->CreateShaderResourceView(native->d3d, &srv, handle);
}

// Samplers live in their own heap, so this method does not use viewHandle but makes the same
// lookup with the sampler count and offset. A null sampler, or an index with no sampler slot,
// leaves the heap unchanged.
void D3D12DescriptorSet::setSampler(uint32_t descriptorIndex, const RenderSampler* sampler) {
    if (sampler == nullptr) return;
    const uint32_t position = slots.runPosition(descriptorIndex, D3D12DescriptorHeapKind::SAMPLER, samplerCount);
    if (position == kD3D12NoSlot) return;
    const auto* native = static_cast<const D3D12Sampler*>(sampler);
    device->d3d->CreateSampler(&native->samplerDesc,
                               device->samplerHeapAllocator->getCPUHandleAt(samplerOffset + position));
}

// Writes an acceleration structure into a slot of the view run. A null structure leaves the
// earlier descriptor in place.
void D3D12DescriptorSet::setAccelerationStructure(uint32_t descriptorIndex,
                                                  const RenderAccelerationStructure* accelerationStructure) {
    if (accelerationStructure == nullptr) return;
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    if (!viewHandle(descriptorIndex, handle)) return;
    const auto* native = static_cast<const D3D12AccelerationStructure*>(accelerationStructure);
    D3D12_SHADER_RESOURCE_VIEW_DESC srv = {};
    srv.Format = DXGI_FORMAT_UNKNOWN;
    srv.ViewDimension = D3D12_SRV_DIMENSION_RAYTRACING_ACCELERATION_STRUCTURE;
    srv.Shader4ComponentMapping = D3D12_DEFAULT_SHADER_4_COMPONENT_MAPPING;
    // The structure is found by GPU address, which is the buffer's address plus the structure's
    // offset in it: 0x10000 and 0x200 give 0x10200.
    srv.RaytracingAccelerationStructure.Location =
        (native->buffer != nullptr ? native->buffer->getDeviceAddress() : 0) + native->offset;
    // For this view dimension D3D12 requires a null resource argument, because the location in the
    // description already identifies the memory.
    device->d3d->CreateShaderResourceView(nullptr, &srv, handle);
}

}  // namespace tessera
