// Buffers, textures, their views and memory pools. Resources outside a pool are committed; a pool
// places them front to back in ID3D12Heap blocks of its own.
#include <cstring>

#include "d3d12_native_calls.hpp"
#include "tessera/d3d12/d3d12_backend.hpp"

namespace tessera {

namespace {

// Creates buffers and textures through the device's createResource, which receives the owning
// pool, if there is one, and fills in the resource and its allocation. The allocation decides
// teardown: without one the destructor touches nothing, and with a pool in it the block is handed
// back once the resource is gone. A pool splits its work between a placement record, which picks
// block and offset, and a heaps vector indexed by the same block number. One mutex covers both
// when resources are placed and released, so they may come and go on several threads.
void set_object_name(ID3D12Object* object, const std::string& name) {
    if (object == nullptr) return;
    const std::wstring wide = utf8ToUtf16(name);
    object->SetName(wide.c_str());
}

// A null range becomes 0 to 0 here, which Direct3D 12 takes as nothing read or written. A null
// pointer means the whole subresource instead, so map and unmap test the original pointer again
// and do not always pass the storage.
D3D12_RANGE to_range(const RenderRange* range, D3D12_RANGE& storage) {
    storage = {};
    if (range != nullptr) {
        storage.Begin = static_cast<SIZE_T>(range->begin);
        storage.End = static_cast<SIZE_T>(range->end);
    }
    return storage;
}

}  // namespace

// ---- Buffers --------------------------------------------------------------------------------------

D3D12Buffer::D3D12Buffer(D3D12Device* owner, D3D12Pool* inPool, const RenderBufferDesc& bufferDesc)
    : device(owner), pool(inPool), desc(bufferDesc) {
    const D3D12_RESOURCE_DESC resourceDesc = d3d12_buffer_resource_desc(desc);
    const D3D12_RESOURCE_STATES initial = d3d12_buffer_initial_state(desc);
    // The tracked state has to begin as the state the resource is created in, or the first barrier
    // would name a wrong previous state.
    resourceStates = initial;
    owner->createResource(pool, resourceDesc, to_d3d12_heap_type(desc.heapType), initial, nullptr, &d3d, allocation);
}

D3D12Buffer::~D3D12Buffer() {
    if (allocation == nullptr) return;
    // The resource goes before its place is given back, because the pool may free the heap block
    // underneath it. An allocation without a pool needs no second step.
    release_d3d12(d3d);
    if (allocation->pool != nullptr) allocation->pool->release(*allocation);
}

void* D3D12Buffer::map(uint32_t subresource, const RenderRange* readRange) {
    if (d3d == nullptr) return nullptr;
    D3D12_RANGE storage;
    to_range(readRange, storage);
    void* data = nullptr;
    if (FAILED(d3d->Map(subresource, readRange != nullptr ? &storage : nullptr, &data))) return nullptr;
    return data;
}

void D3D12Buffer::unmap(uint32_t subresource, const RenderRange* writtenRange) {
    if (d3d == nullptr) return;
    D3D12_RANGE storage;
    to_range(writtenRange, storage);
    d3d->Unmap(subresource, writtenRange != nullptr ? &storage : nullptr);
}

std::unique_ptr<RenderBufferFormattedView> D3D12Buffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<D3D12BufferFormattedView>(this, format);
}

void D3D12Buffer::setName(const std::string& name) { set_object_name(d3d, name); }

// A buffer whose creation failed reports address 0.
uint64_t D3D12Buffer::getDeviceAddress() const { return d3d != nullptr ? d3d->GetGPUVirtualAddress() : 0; }

D3D12BufferFormattedView::D3D12BufferFormattedView(D3D12Buffer* owner, RenderFormat viewFormat)
    : format(viewFormat), buffer(owner) {}

// ---- Textures -------------------------------------------------------------------------------------

D3D12Texture::D3D12Texture(D3D12Device* owner, D3D12Pool* inPool, const RenderTextureDesc& textureDesc)
    : device(owner), pool(inPool), desc(textureDesc) {
    const D3D12_RESOURCE_DESC resourceDesc = d3d12_texture_resource_desc(desc);
    D3D12_CLEAR_VALUE clearValue = {};
    const D3D12_CLEAR_VALUE* clear = nullptr;
    if (desc.optimizedClearValue != nullptr) {
        clearValue.Format = to_dxgi_format(desc.optimizedClearValue->format);
        // The copy below moves raw bytes, so a change in the size of either colour type has to
        // stop the build.
        static_assert(sizeof(clearValue.Color) == sizeof(desc.optimizedClearValue->color));
        std::memcpy(clearValue.Color, &desc.optimizedClearValue->color, sizeof(clearValue.Color));
        // The pointer refers to a local, which is enough because it is only needed during the
        // createResource call. It stays null when no clear value was given.
        clear = &clearValue;
    }
    owner->createResource(pool, resourceDesc, D3D12_HEAP_TYPE_DEFAULT, D3D12_RESOURCE_STATE_COMMON, clear, &d3d,
                          allocation);
}

D3D12Texture::~D3D12Texture() {
    // Swap-chain textures hold the swap chain's buffers and have no allocation: the swap chain releases them.
    if (allocation == nullptr) return;
    release_d3d12(d3d);
    if (allocation->pool != nullptr) allocation->pool->release(*allocation);
}

std::unique_ptr<RenderTextureView> D3D12Texture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<D3D12TextureView>(this, viewDesc);
}

void D3D12Texture::setName(const std::string& name) { set_object_name(d3d, name); }

D3D12TextureView::D3D12TextureView(D3D12Texture* owner, const RenderTextureViewDesc& viewDesc)
    : format(to_dxgi_format(viewDesc.format, D3D12FormatUse::TEXTURE_VIEW)),
      texture(owner),
      desc(viewDesc),
      dimension(viewDesc.dimension),
      mipSlice(viewDesc.mipSlice),
      arrayIndex(viewDesc.arrayIndex),
      componentMapping(to_d3d12_component_mapping(viewDesc.componentMapping)) {
    // The mip and layer counts are worked out from the view and the texture description together,
    // so use these members and not the raw counts in desc.
    const D3D12ViewExtent extent = d3d12_view_extent(viewDesc, owner->desc);
    mipLevels = extent.mipLevels;
    arraySize = extent.arraySize;
}

// ---- Pools ----------------------------------------------------------------------------------------

D3D12Pool::D3D12Pool(D3D12Device* owner, const RenderPoolDesc& poolDesc, bool useCustomUploadHeap)
    : device(owner), desc(poolDesc), placement(0, poolDesc.minBlockCount, poolDesc.maxBlockCount) {
    const D3D12PoolHeapChoice choice = d3d12_pool_heap_choice(desc, useCustomUploadHeap);
    if (choice.customUploadProperties) {
        heapProperties = custom_heap_properties(owner->d3d, D3D12_HEAP_TYPE_UPLOAD);
    } else {
        heapProperties.Type = choice.type;
    }
    heapFlags = choice.flags;
    // Blocks the pool promises to keep are made at once, so the first resources need no heap creation.
    for (uint32_t i = 0; i < desc.minBlockCount; i++) {
        // Nothing is released until the loop has ended, so each request finds the earlier blocks
        // still occupied. This call only does the bookkeeping; the heap itself is created below.
        auto made =
            placement.place(D3D12PoolPlacement::kDefaultBlockSize, D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT);
        if (!made) break;
        D3D12_HEAP_DESC heapDesc = {};
        // Heaps that may hold multisampled textures are sized in whole 4 MiB units.
        heapDesc.SizeInBytes =
            d3d12_align_up(placement.blockSize(made->block), D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT);
        heapDesc.Properties = heapProperties;
        heapDesc.Alignment = D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;
        heapDesc.Flags = heapFlags;
        ID3D12Heap* heap = nullptr;
        const HRESULT result = owner->d3d->CreateHeap(&heapDesc, IID_PPV_ARGS(&heap));
        if (FAILED(result)) {
            report_d3d12_failure("CreatePool", result);
            // The block stays on record with a null heap, and createPlacedResource tries again
            // when a resource lands in it.
            heap = nullptr;
        }
        // The index in heaps is the block number. If block 2 arrives while one entry exists, the
        // vector grows to 3 and the gap is filled with null.
        if (heaps.size() <= made->block) heaps.resize(made->block + 1, nullptr);
        heaps[made->block] = heap;
    }
    // The blocks are kept but start empty.
    for (uint32_t i = 0; i < heaps.size(); i++) placement.release(i);
}

D3D12Pool::~D3D12Pool() {
    // Resources placed in this pool call back into it from their destructors, so they must all be
    // destroyed before the pool.
    for (ID3D12Heap*& heap : heaps) release_d3d12(heap);
}

std::unique_ptr<RenderBuffer> D3D12Pool::createBuffer(const RenderBufferDesc& bufferDesc) {
    return std::make_unique<D3D12Buffer>(device, this, bufferDesc);
}

std::unique_ptr<RenderTexture> D3D12Pool::createTexture(const RenderTextureDesc& textureDesc) {
    return std::make_unique<D3D12Texture>(device, this, textureDesc);
}

HRESULT D3D12Pool::createPlacedResource(const D3D12_RESOURCE_DESC& resourceDesc, D3D12_RESOURCE_STATES initialState,
                                        const D3D12_CLEAR_VALUE* clearValue, ID3D12Resource** resource,
                                        D3D12Allocation& allocation) {
    const D3D12_RESOURCE_ALLOCATION_INFO info = resource_allocation_info(device->d3d, resourceDesc);
    // Direct3D 12 answers with this size when the description is invalid, so it must not reach the
    // placement arithmetic.
    if (info.SizeInBytes == UINT64_MAX) return E_INVALIDARG;

    // The lock is held until the resource exists. Otherwise a release on another thread could free
    // the chosen heap between picking the place and using it.
    std::lock_guard lock(mutex);
    const auto place = placement.place(info.SizeInBytes, info.Alignment);
    if (!place) return E_OUTOFMEMORY;
    if (heaps.size() <= place->block) heaps.resize(place->block + 1, nullptr);
    // A null heap in a known block means an earlier creation failed, so it is made now.
    if (place->newBlock || heaps[place->block] == nullptr) {
        // The rounding below turns a block of 10 MiB into a heap of 12 MiB.
        D3D12_HEAP_DESC heapDesc = {};
        // Heaps that may hold multisampled textures are sized in whole 4 MiB units.
        heapDesc.SizeInBytes =
            d3d12_align_up(placement.blockSize(place->block), D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT);
        heapDesc.Properties = heapProperties;
        heapDesc.Alignment = D3D12_DEFAULT_MSAA_RESOURCE_PLACEMENT_ALIGNMENT;
        heapDesc.Flags = heapFlags;
        const HRESULT result = device->d3d->CreateHeap(&heapDesc, IID_PPV_ARGS(&heaps[place->block]));
        if (FAILED(result)) {
            heaps[place->block] = nullptr;
            // The place taken above is given back, or the block would count a resource that was
            // never made.
            placement.release(place->block);
            return result;
        }
    }
    const HRESULT result = device->d3d->CreatePlacedResource(heaps[place->block], place->offset, &resourceDesc,
                                                             initialState, clearValue, IID_PPV_ARGS(resource));
    if (FAILED(result)) {
        // A true result means the block is no longer kept, so its heap goes too. Otherwise other
        // resources or the promised minimum still need it.
        if (placement.release(place->block)) release_d3d12(heaps[place->block]);
        return result;
    }
    // Recorded only after success, so a failed attempt never leaves the caller with a pool to
    // release into.
    allocation.pool = this;
    allocation.block = place->block;
    return S_OK;
}

// Called by resource destructors after the native resource is released. The heap is freed only
// when the placement gives up the block; a kept block holds on to its heap for reuse.
void D3D12Pool::release(const D3D12Allocation& allocation) {
    std::lock_guard lock(mutex);
    if (placement.release(allocation.block)) release_d3d12(heaps[allocation.block]);
}

}  // namespace tessera
