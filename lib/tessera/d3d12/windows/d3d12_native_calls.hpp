// Shared by the back end's sources: how a failed native call is reported, and the Direct3D 12 getters
// that return a structure, which outside MSVC take the result as an out-parameter instead.
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/log.hpp"
#include "tessera/d3d12/d3d12_native.hpp"

namespace tessera {

// Logs "<call> failed with error code 0x<HRESULT>." as an error on the render channel.
inline void report_d3d12_failure(std::string_view call, HRESULT result) {
    platform::log::error(platform::log::Channel::Render, "{} failed with error code 0x{:X}.", call,
                         static_cast<uint32_t>(result));
}

inline D3D12_CPU_DESCRIPTOR_HANDLE cpu_heap_start(ID3D12DescriptorHeap* heap) {
#if defined(_MSC_VER)
    return heap->GetCPUDescriptorHandleForHeapStart();
#else
    D3D12_CPU_DESCRIPTOR_HANDLE handle = {};
    heap->GetCPUDescriptorHandleForHeapStart(&handle);
    return handle;
#endif
}

inline D3D12_GPU_DESCRIPTOR_HANDLE gpu_heap_start(ID3D12DescriptorHeap* heap) {
#if defined(_MSC_VER)
    return heap->GetGPUDescriptorHandleForHeapStart();
#else
    D3D12_GPU_DESCRIPTOR_HANDLE handle = {};
    heap->GetGPUDescriptorHandleForHeapStart(&handle);
    return handle;
#endif
}

inline D3D12_RESOURCE_ALLOCATION_INFO resource_allocation_info(ID3D12Device* device, const D3D12_RESOURCE_DESC& desc) {
#if defined(_MSC_VER)
    return device->GetResourceAllocationInfo(0, 1, &desc);
#else
    D3D12_RESOURCE_ALLOCATION_INFO info = {};
    device->GetResourceAllocationInfo(&info, 0, 1, &desc);
    return info;
#endif
}

inline D3D12_HEAP_PROPERTIES custom_heap_properties(ID3D12Device* device, D3D12_HEAP_TYPE type) {
#if defined(_MSC_VER)
    return device->GetCustomHeapProperties(0, type);
#else
    D3D12_HEAP_PROPERTIES properties = {};
    device->GetCustomHeapProperties(&properties, 0, type);
    return properties;
#endif
}

template <typename T>
void release_d3d12(T*& object) {
    if (object != nullptr) {
        object->Release();
        object = nullptr;
    }
}

}  // namespace tessera
