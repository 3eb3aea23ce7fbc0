// The DXGI flip-model swap chain, framebuffers in the CPU-only target heaps, and timestamp query pools.
#include <cstring>

#include "d3d12_native_calls.hpp"
#include "tessera/d3d12/d3d12_backend.hpp"

namespace tessera {

// ---- Swap chain -----------------------------------------------------------------------------------

D3D12SwapChain::D3D12SwapChain(D3D12CommandQueue* queue, const RenderSwapChainDesc& desc)
    : renderWindow(desc.window),
      format(desc.format),
      textureCount(desc.textureCount),
      presentWaitEnabled(desc.presentWaitEnabled),
      maxFrameLatency(desc.maxFrameLatency),
      commandQueue(queue),
      nativeFormat(to_dxgi_format(desc.format)) {
    // The size is read first because both the native description and the texture descriptions
    // below use it. Each early return after this leaves swapChain null, and the methods that use
    // the chain check for that.
    clientSize(width, height);
    // The flags are kept in a member because ResizeBuffers has to be given the same ones again,
    // and present looks up the tearing bit in them. The waitable flag is what makes the latency
    // calls further down valid.
    swapChainFlags = DXGI_SWAP_CHAIN_FLAG_FRAME_LATENCY_WAITABLE_OBJECT;
    D3D12Interface* renderInterface = queue->device->renderInterface;
    if (renderInterface->tearingSupported) swapChainFlags |= DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING;

    DXGI_SWAP_CHAIN_DESC1 chainDesc = {};
    chainDesc.Width = width;
    chainDesc.Height = height;
    chainDesc.Format = nativeFormat;
    chainDesc.Stereo = FALSE;
    // Flip-model buffers cannot be multisampled; a multisampled image has to be resolved into
    // them.
    chainDesc.SampleDesc = {1, 0};
    chainDesc.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    chainDesc.BufferCount = textureCount;
    chainDesc.Scaling = DXGI_SCALING_STRETCH;
    chainDesc.SwapEffect = DXGI_SWAP_EFFECT_FLIP_DISCARD;
    chainDesc.AlphaMode = DXGI_ALPHA_MODE_UNSPECIFIED;
    chainDesc.Flags = swapChainFlags;

    IDXGISwapChain1* chain1 = nullptr;
    HRESULT result = renderInterface->dxgiFactory->CreateSwapChainForHwnd(queue->d3d, renderWindow, &chainDesc, nullptr,
                                                                          nullptr, &chain1);
    if (FAILED(result)) {
        report_d3d12_failure("CreateSwapChainForHwnd", result);
        return;
    }
    // Stops DXGI from reacting to Alt+Enter by switching to full screen on its own.
    result = renderInterface->dxgiFactory->MakeWindowAssociation(renderWindow, DXGI_MWA_NO_ALT_ENTER);
    if (FAILED(result)) {
        report_d3d12_failure("MakeWindowAssociation", result);
        chain1->Release();
        return;
    }
    result = chain1->QueryInterface(IID_PPV_ARGS(&swapChain));
    // The first interface is only needed to reach the newer one, so its reference is dropped
    // whether or not the query succeeded.
    chain1->Release();
    if (FAILED(result)) {
        swapChain = nullptr;
        report_d3d12_failure("QueryInterface", result);
        return;
    }
    swapChain->SetMaximumFrameLatency(maxFrameLatency);
    waitableObject = swapChain->GetFrameLatencyWaitableObject();

    for (uint32_t i = 0; i < textureCount; i++) {
        // These textures get no allocation, so their destructor leaves the native buffer alone.
        // The objects are made once and survive a resize, when only the native pointer and size
        // inside them change; pointers from getTexture therefore stay usable.
        auto texture = std::make_unique<D3D12Texture>();
        texture->device = queue->device;
        texture->desc = RenderTextureDesc::Texture2D(width, height, format, RenderTextureFlag::RENDER_TARGET);
        textures.push_back(std::move(texture));
    }
    attachBuffers();
}

D3D12SwapChain::~D3D12SwapChain() {
    // The buffer references are dropped before the chain that owns the buffers. The handle is
    // separate from the chain and needs closing on its own.
    for (auto& texture : textures) release_d3d12(texture->d3d);
    release_d3d12(swapChain);
    if (waitableObject != nullptr) CloseHandle(waitableObject);
}

void D3D12SwapChain::clientSize(uint32_t& clientWidth, uint32_t& clientHeight) const {
    RECT rect = {};
    GetClientRect(renderWindow, &rect);
    clientWidth = static_cast<uint32_t>(rect.right - rect.left);
    clientHeight = static_cast<uint32_t>(rect.bottom - rect.top);
}

// Runs after creation and again after each successful resize. GetBuffer adds a reference to every
// buffer, which resize and the destructor have to release. State and layout are reset too, because
// the buffers behind the textures are new and the tracked values described the old ones.
void D3D12SwapChain::attachBuffers() {
    for (uint32_t i = 0; i < textures.size(); i++) {
        D3D12Texture& texture = *textures[i];
        if (FAILED(swapChain->GetBuffer(i, IID_PPV_ARGS(&texture.d3d)))) texture.d3d = nullptr;
        texture.desc.width = width;
        texture.desc.height = height;
        texture.resourceStates = D3D12_RESOURCE_STATE_COMMON;
        texture.layout = RenderTextureLayout::PRESENT;
    }
}

bool D3D12SwapChain::present(uint32_t, RenderCommandSemaphore**, uint32_t) {
    if (swapChain == nullptr) return false;
    // With vsync on and present wait off the interval is 1. With both on it is 0 and pacing is
    // left to the waitable object, without the tearing flag. With vsync off it is 0, and tearing
    // is allowed if the chain was created for it. DXGI accepts the tearing flag only with interval
    // 0, and this pairing keeps to that.
    const UINT interval = (vsyncEnabled && !presentWaitEnabled) ? 1 : 0;
    const UINT flags =
        (!vsyncEnabled && (swapChainFlags & DXGI_SWAP_CHAIN_FLAG_ALLOW_TEARING)) ? DXGI_PRESENT_ALLOW_TEARING : 0;
    return SUCCEEDED(swapChain->Present(interval, flags));
}

void D3D12SwapChain::waitForPresent() {
    // Blocks without a time limit until the chain is ready for another frame. If construction
    // stopped early there is no handle, and the call returns at once.
    if (waitableObject != nullptr) WaitForSingleObject(waitableObject, INFINITE);
}

bool D3D12SwapChain::resize() {
    uint32_t newWidth = 0;
    uint32_t newHeight = 0;
    clientSize(newWidth, newHeight);
    // A minimised window has no size to make buffers for; the old ones stay.
    if (newWidth == 0 || newHeight == 0 || swapChain == nullptr) return false;
    width = newWidth;
    height = newHeight;
    // ResizeBuffers fails while any reference to a back buffer is still held, so all of them are
    // dropped first. The GPU must also have finished with them by then. Framebuffers made over the
    // old buffers hold descriptors for those buffers and have to be made again afterwards.
    for (auto& texture : textures) release_d3d12(texture->d3d);
    // The zeros keep the buffer count and take the size from the window's client area, and the
    // unknown format keeps the current one. Only the flags have to be repeated.
    const HRESULT result = swapChain->ResizeBuffers(0, 0, 0, DXGI_FORMAT_UNKNOWN, swapChainFlags);
    if (FAILED(result)) {
        report_d3d12_failure("ResizeBuffers", result);
        return false;
    }
    attachBuffers();
    return true;
}

bool D3D12SwapChain::needsResize() const {
    if (swapChain == nullptr) return true;
    uint32_t clientWidth = 0;
    uint32_t clientHeight = 0;
    clientSize(clientWidth, clientHeight);
    // Compares against the size last stored, so the answer changes as soon as the window does,
    // without any window message being handled here.
    return clientWidth != width || clientHeight != height;
}

void D3D12SwapChain::setVsyncEnabled(bool enabled) { vsyncEnabled = enabled; }

bool D3D12SwapChain::isVsyncEnabled() const { return vsyncEnabled; }

uint32_t D3D12SwapChain::getWidth() const { return width; }

uint32_t D3D12SwapChain::getHeight() const { return height; }

RenderTexture* D3D12SwapChain::getTexture(uint32_t textureIndex) {
    // An index past the end gives null, which also covers a chain whose construction stopped
    // before the textures were made.
    return textureIndex < textures.size() ? textures[textureIndex].get() : nullptr;
}

uint32_t D3D12SwapChain::getTextureCount() const { return textureCount; }

// DXGI picks the buffer, so nothing is waited for here and the semaphore is ignored. The index
// fits getTexture because attachBuffers stored buffer i in texture i. The output is left untouched
// when there is no chain.
bool D3D12SwapChain::acquireTexture(RenderCommandSemaphore*, uint32_t* textureIndex) {
    if (swapChain == nullptr) return false;
    *textureIndex = swapChain->GetCurrentBackBufferIndex();
    return true;
}

RenderWindow D3D12SwapChain::getWindow() const { return renderWindow; }

bool D3D12SwapChain::isEmpty() const { return swapChain == nullptr || width == 0 || height == 0; }

uint32_t D3D12SwapChain::getRefreshRate() const { return 0; }

// ---- Framebuffers ---------------------------------------------------------------------------------

namespace {

void report_no_space() {
    platform::log::error(platform::log::Channel::Render, "Allocator was unable to find free space for the set.");
}

// Brings an attachment given as a view and one given as a bare texture into one form, so the
// descriptor code below needs a single set of cases.
struct ViewShape {
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipSlice = 0;
    uint32_t arrayIndex = 0;
    uint32_t arraySize = 1;
    bool array = false;
    bool multisampled = false;
};

// Whether the shape is an array or multisampled is taken from the texture even when a view is
// given, since that decides which native descriptor kind fits. A view of layer 3 alone in a
// texture of 6 layers gives array true, arrayIndex 3 and arraySize 1, so it becomes an array
// descriptor that can reach layer 3; the plain 2D kind has no layer field.
ViewShape view_shape(const D3D12Texture* texture, const D3D12TextureView* view) {
    ViewShape shape;
    shape.multisampled = texture->desc.multisampling.sampleCount >= 2;
    shape.array = texture->desc.arraySize >= 2;
    if (view != nullptr) {
        shape.dimension = view->desc.dimension;
        shape.mipSlice = view->desc.mipSlice;
        shape.arrayIndex = view->desc.arrayIndex;
        shape.arraySize = view->desc.arraySize;
    } else {
        switch (texture->desc.dimension) {
            case RenderTextureDimension::TEXTURE_1D:
                shape.dimension = RenderTextureViewDimension::TEXTURE_1D;
                break;
            case RenderTextureDimension::TEXTURE_3D:
                shape.dimension = RenderTextureViewDimension::TEXTURE_3D;
                break;
            default:
                shape.dimension = RenderTextureViewDimension::TEXTURE_2D;
                break;
        }
        // Without a view the whole array is covered, starting at layer 0 and mip 0 from the
        // defaults.
        shape.arraySize = texture->desc.arraySize;
    }
    return shape;
}

}  // namespace

D3D12Framebuffer::D3D12Framebuffer(D3D12Device* owner, const RenderFramebufferDesc& desc) : device(owner) {
    for (uint32_t i = 0; i < desc.colorAttachmentsCount; i++) {
        // A view takes precedence over the plain attachment, entry by entry: a null view falls
        // back to the texture at the same position, so that one must then exist.
        const auto* view = desc.colorAttachmentViews != nullptr
                               ? static_cast<const D3D12TextureView*>(desc.colorAttachmentViews[i])
                               : nullptr;
        const auto* texture =
            view != nullptr ? view->texture : static_cast<const D3D12Texture*>(desc.colorAttachments[i]);
        // The first colour attachment sets the framebuffer size; the others are not compared with
        // it.
        if (i == 0) {
            width = texture->desc.width;
            height = texture->desc.height;
        }
        const uint32_t slot = owner->colorTargetHeapAllocator->allocate(1);
        // With the heap full the attachment is logged and left out, and the remaining ones are
        // still tried.
        if (slot == kD3D12NoSlot) {
            report_no_space();
            continue;
        }
        const ViewShape shape = view_shape(texture, view);
        D3D12_RENDER_TARGET_VIEW_DESC rtv = {};
        rtv.Format = to_dxgi_format(view != nullptr ? view->desc.format : texture->desc.format);
        switch (shape.dimension) {
            case RenderTextureViewDimension::TEXTURE_3D:
                rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE3D;
                // The last two values select depth slices: start at 0 and take 1, so only the
                // first slice is a target.
                rtv.Texture3D = {shape.mipSlice, 0, 1};
                break;
            case RenderTextureViewDimension::TEXTURE_1D:
                if (shape.array) {
                    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1DARRAY;
                    rtv.Texture1DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize};
                } else {
                    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE1D;
                    rtv.Texture1D.MipSlice = shape.mipSlice;
                }
                break;
            default:
                if (shape.array) {
                    if (shape.multisampled) {
                        rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMSARRAY;
                        // Multisampled textures have a single mip level, so this kind has no mip
                        // field and the slice is dropped.
                        rtv.Texture2DMSArray = {shape.arrayIndex, shape.arraySize};
                    } else {
                        rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DARRAY;
                        rtv.Texture2DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize, 0};
                    }
                } else if (shape.multisampled) {
                    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2DMS;
                } else {
                    rtv.ViewDimension = D3D12_RTV_DIMENSION_TEXTURE2D;
                    rtv.Texture2D = {shape.mipSlice, 0};
                }
                break;
        }
        const D3D12_CPU_DESCRIPTOR_HANDLE handle = owner->colorTargetHeapAllocator->getCPUHandleAt(slot);
        owner->d3d->CreateRenderTargetView(texture->d3d, &rtv, handle);
        // The three vectors grow together, so one position describes the same target in each. The
        // slot is kept so that the destructor can give it back.
        colorTargets.push_back(texture);
        colorHandles.push_back(handle);
        colorHeapIndices.push_back(slot);
    }

    const auto* depthView = static_cast<const D3D12TextureView*>(desc.depthAttachmentView);
    const auto* depthTexture =
        depthView != nullptr ? depthView->texture : static_cast<const D3D12Texture*>(desc.depthAttachment);
    if (depthTexture == nullptr) return;
    // The depth texture sets the size only when there are no colour attachments.
    if (desc.colorAttachmentsCount == 0) {
        width = depthTexture->desc.width;
        height = depthTexture->desc.height;
    }
    const uint32_t slot = owner->depthTargetHeapAllocator->allocate(1);
    if (slot == kD3D12NoSlot) {
        report_no_space();
        return;
    }
    const ViewShape shape = view_shape(depthTexture, depthView);
    D3D12_DEPTH_STENCIL_VIEW_DESC dsv = {};
    dsv.Format = to_dxgi_format(depthView != nullptr ? depthView->desc.format : depthTexture->desc.format,
                                D3D12FormatUse::DEPTH_STENCIL_VIEW);
    // Read-only depth lets the same texture be tested against here while a shader samples it. The
    // flag covers the depth plane and not the stencil plane.
    dsv.Flags = desc.depthAttachmentReadOnly ? D3D12_DSV_FLAG_READ_ONLY_DEPTH : D3D12_DSV_FLAG_NONE;
    // Direct3D 12 has no 3D kind of depth view, so only 1D is set apart and all other dimensions
    // take the 2D forms.
    if (shape.dimension == RenderTextureViewDimension::TEXTURE_1D) {
        if (shape.array) {
            dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE1DARRAY;
            dsv.Texture1DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize};
        } else {
            dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE1D;
            dsv.Texture1D.MipSlice = shape.mipSlice;
        }
    } else if (shape.array) {
        if (shape.multisampled) {
            dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMSARRAY;
            dsv.Texture2DMSArray = {shape.arrayIndex, shape.arraySize};
        } else {
            dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DARRAY;
            dsv.Texture2DArray = {shape.mipSlice, shape.arrayIndex, shape.arraySize};
        }
    } else if (shape.multisampled) {
        dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2DMS;
    } else {
        dsv.ViewDimension = D3D12_DSV_DIMENSION_TEXTURE2D;
        dsv.Texture2D.MipSlice = shape.mipSlice;
    }
    depthHandle = owner->depthTargetHeapAllocator->getCPUHandleAt(slot);
    owner->d3d->CreateDepthStencilView(depthTexture->d3d, &dsv, depthHandle);
    depthTarget = depthTexture;
    depthHeapIndex = slot;
}

// Only descriptor slots are given back, as the framebuffer holds no references on its textures.
// The allocators are reached through the device, which therefore has to outlive it.
D3D12Framebuffer::~D3D12Framebuffer() {
    for (uint32_t slot : colorHeapIndices) device->colorTargetHeapAllocator->free(slot, 1);
    if (depthHeapIndex != kD3D12NoSlot) device->depthTargetHeapAllocator->free(depthHeapIndex, 1);
}

uint32_t D3D12Framebuffer::getWidth() const { return width; }

uint32_t D3D12Framebuffer::getHeight() const { return height; }

// ---- Query pools ----------------------------------------------------------------------------------

D3D12QueryPool::D3D12QueryPool(D3D12Device* owner, uint32_t queryCount) : device(owner) {
    D3D12_QUERY_HEAP_DESC desc = {};
    desc.Type = D3D12_QUERY_HEAP_TYPE_TIMESTAMP;
    desc.Count = queryCount;
    desc.NodeMask = 0;
    const HRESULT result = owner->d3d->CreateQueryHeap(&desc, IID_PPV_ARGS(&queryHeap));
    if (FAILED(result)) {
        // On this path readbackBuffer stays null and results stays empty, so queryResults does
        // nothing and getCount gives 0.
        queryHeap = nullptr;
        report_d3d12_failure("CreateQueryHeap", result);
        return;
    }
    RenderBufferDesc readback;
    // A timestamp takes 8 bytes, so 100 queries need an 800-byte buffer.
    readback.size = uint64_t(queryCount) * 8;
    readback.heapType = RenderHeapType::READBACK;
    readbackBuffer = owner->createBuffer(readback);
    results.assign(queryCount, 0);
}

D3D12QueryPool::~D3D12QueryPool() {
    release_d3d12(queryHeap);
    readbackBuffer.reset();
}

// Expects the queries to have been resolved into the readback buffer and the GPU to be done with
// it; there is no wait here. The raw ticks are copied afresh on each call and then converted in
// place, so calling it again never converts a value twice.
void D3D12QueryPool::queryResults() {
    if (readbackBuffer == nullptr) return;
    void* data = readbackBuffer->map(0, nullptr);
    if (data == nullptr) return;
    std::memcpy(results.data(), data, results.size() * sizeof(uint64_t));
    readbackBuffer->unmap(0, nullptr);
    for (uint64_t& value : results) value = d3d12_ticks_to_nanoseconds(value, device->timestampFrequency);
}

// The pointer stays the same for the life of the pool, since results is sized once in the
// constructor, but the next queryResults overwrites the values behind it.
const uint64_t* D3D12QueryPool::getResults() const { return results.data(); }

uint32_t D3D12QueryPool::getCount() const { return static_cast<uint32_t>(results.size()); }

}  // namespace tessera
