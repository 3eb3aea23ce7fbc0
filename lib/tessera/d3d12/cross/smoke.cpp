// A Windows program that brings the Direct3D 12 back end up as far as the machine allows: the interface,
// a device, a direct queue, and a swap chain on a window of its own, presenting one cleared frame. Each
// step that fails is printed and ends the program with exit code 1; the back end's own reasons go to the
// developer log on standard error.
#include <cstdio>
#include <memory>

#include "tessera/d3d12/d3d12_backend.hpp"

namespace {

// A window class needs a procedure; this one leaves every message to the system's default
// handling.
LRESULT CALLBACK window_procedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    return DefWindowProcW(window, message, wparam, lparam);
}

// Returns the exit code, so that main can report a step and leave in one statement. Leaving by
// return also runs the destructors of what was created so far, in reverse order: the swap chain
// goes before the queue, the device and the interface.
int fail(const char* step) {
    std::printf("Direct3D 12 smoke test: %s failed.\n", step);
    return 1;
}

}  // namespace

int main() {
    WNDCLASSEXW windowClass = {};
    // Windows reads the structure's size from this field and refuses the class when it is wrong.
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = window_procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"TesseraD3D12Smoke";
    if (RegisterClassExW(&windowClass) == 0) return fail("registering the window class");
    // The style lacks WS_VISIBLE and main never shows the window: the swap chain needs a window
    // handle, not a visible window.
    HWND window =
        CreateWindowExW(0, windowClass.lpszClassName, L"Direct3D 12 smoke test", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                        CW_USEDEFAULT, 640, 360, nullptr, nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) return fail("creating the window");

    std::unique_ptr<tessera::RenderInterface> renderInterface = tessera::createD3D12Interface();
    if (renderInterface == nullptr) return fail("creating the interface");
    // Printed before a device is created, so the adapters are listed even when that next step
    // fails.
    for (const std::string& name : renderInterface->getDeviceNames()) std::printf("Adapter: %s\n", name.c_str());

    std::unique_ptr<tessera::RenderDevice> device = renderInterface->createDevice(std::string());
    if (device == nullptr) return fail("creating the device");
    std::printf("Device: %s\n", device->getDescription().name.c_str());

    std::unique_ptr<tessera::RenderCommandQueue> queue =
        device->createCommandQueue(tessera::RenderCommandListType::DIRECT);
    // Looks past the interface pointer at the Direct3D object inside. The cast relies on the queue
    // coming from the interface that createD3D12Interface made.
    if (static_cast<tessera::D3D12CommandQueue*>(queue.get())->d3d == nullptr) return fail("creating the queue");

    tessera::RenderSwapChainDesc chainDesc;
    chainDesc.window = window;
    chainDesc.format = tessera::RenderFormat::B8G8R8A8_UNORM;
    // Direct3D 12 swap chains use the flip model, which needs at least two buffers.
    chainDesc.textureCount = 2;
    chainDesc.maxFrameLatency = 1;
    std::unique_ptr<tessera::RenderSwapChain> swapChain = queue->createSwapChain(chainDesc);
    if (swapChain->isEmpty()) return fail("creating the swap chain");

    std::unique_ptr<tessera::RenderCommandList> list = queue->createCommandList();
    std::unique_ptr<tessera::RenderCommandFence> fence = device->createCommandFence();
    uint32_t index = 0;
    // The index names the texture for this frame; the same one must be drawn to here and handed to
    // present below.
    if (!swapChain->acquireTexture(nullptr, &index)) return fail("acquiring a swap-chain texture");
    tessera::RenderTexture* target = swapChain->getTexture(index);
    const tessera::RenderTexture* attachments[1] = {target};
    tessera::RenderFramebufferDesc framebufferDesc;
    framebufferDesc.colorAttachments = attachments;
    framebufferDesc.colorAttachmentsCount = 1;
    std::unique_ptr<tessera::RenderFramebuffer> framebuffer = device->createFramebuffer(framebufferDesc);

    list->begin();
    // Direct3D 12 clears a texture only in its render-target state, so this barrier has to be
    // recorded before the clear.
    tessera::RenderTextureBarrier toTarget{target, tessera::RenderTextureLayout::COLOR_WRITE};
    list->barriers(tessera::RenderBarrierStage::GRAPHICS, nullptr, 0, &toTarget, 1);
    list->setFramebuffer(framebuffer.get());
    list->clearColor(0, tessera::RenderColor{0.1f, 0.2f, 0.4f, 1.0f});
    // The texture must be back in the present state before it is shown, so this is the last
    // command in the list.
    tessera::RenderTextureBarrier toPresent{target, tessera::RenderTextureLayout::PRESENT};
    list->barriers(tessera::RenderBarrierStage::NONE, nullptr, 0, &toPresent, 1);
    list->end();
    const tessera::RenderCommandList* lists[1] = {list.get()};
    // Up to here the commands were only recorded; this hands them to the queue, with the fence to
    // mark their end.
    queue->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, fence.get());
    // The list, the framebuffer and the texture must outlive the GPU's use of them. Waiting here
    // means the work is finished before main presents and before it returns and destroys them.
    queue->waitForCommandFence(fence.get());
    if (!swapChain->present(index, nullptr, 0)) return fail("presenting");
    std::printf("Direct3D 12 smoke test: presented one frame.\n");
    DestroyWindow(window);
    return 0;
}
