// The interface, the device and the small objects that have no file of their own: command queues,
// fences, semaphores and acceleration structures.
#include <cstring>

#include "d3d12_native_calls.hpp"
#include "tessera/d3d12/d3d12_backend.hpp"

namespace tessera {

namespace {

// EnumAdapters1 returns this code once the index has passed the last adapter, which is how both
// enumeration loops below know to stop.
constexpr HRESULT kDxgiErrorNotFound = static_cast<HRESULT>(0x887A0002);

// Maps the renderer's list type to the native one. An unmapped type still has to return something,
// so it returns DIRECT with known set to false; callers must test known before they use the
// result.
D3D12_COMMAND_LIST_TYPE list_type(RenderCommandListType type, bool& known) {
    known = true;
    switch (type) {
        case RenderCommandListType::DIRECT:
            return D3D12_COMMAND_LIST_TYPE_DIRECT;
        case RenderCommandListType::COMPUTE:
            return D3D12_COMMAND_LIST_TYPE_COMPUTE;
        case RenderCommandListType::COPY:
            return D3D12_COMMAND_LIST_TYPE_COPY;
        default:
            known = false;
            return D3D12_COMMAND_LIST_TYPE_DIRECT;
    }
}

// Turns a buffer reference into a GPU virtual address. A null reference gives 0, the D3D12 null
// address, so optional buffers need no special case in the callers. For example, a buffer at
// 0x10000 with offset 0x200 gives 0x10200.
uint64_t gpu_address(const RenderBufferReference& reference) {
    if (reference.ref == nullptr) return 0;
    return reference.ref->getDeviceAddress() + reference.offset;
}

}  // namespace

// Converts in two passes: the first call only measures, the second fills a string of exactly that
// length. Because the byte count is passed explicitly, no terminator is counted or written, so
// size() is the real text length. The two bytes of "é" measure as 1 unit, for instance. Empty
// input returns early because the API treats a zero length as an error, and any failure also gives
// an empty string, so callers cannot tell the two apart.
std::wstring utf8ToUtf16(const std::string& text) {
    if (text.empty()) return {};
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) return {};
    std::wstring out(static_cast<size_t>(length), L'\0');
    if (MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length) != length) {
        return {};
    }
    return out;
}

// The reverse of utf8ToUtf16, with the same measure-then-fill scheme and the same empty result on
// failure. The last two arguments of both calls must stay null, since Windows rejects a default
// character when converting to CP_UTF8.
std::string utf16ToUtf8(const std::wstring& text) {
    if (text.empty()) return {};
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string out(static_cast<size_t>(length), '\0');
    if (WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), length, nullptr,
                            nullptr) != length) {
        return {};
    }
    return out;
}

// ---- Interface ------------------------------------------------------------------------------------

D3D12Interface::D3D12Interface() {
    HRESULT result = CreateDXGIFactory2(0, IID_PPV_ARGS(&dxgiFactory));
    if (FAILED(result)) {
        report_d3d12_failure("CreateDXGIFactory2", result);
        // A null factory is the only sign of a failed construction; createD3D12Interface tests it
        // and returns nothing to its caller.
        dxgiFactory = nullptr;
        return;
    }

    // Tearing support can only be asked through IDXGIFactory5. On a system without that interface
    // the query fails, the block is skipped and tearingSupported keeps its initial value. The
    // extra reference is needed only for this question and is released straight away.
    IDXGIFactory5* factory5 = nullptr;
    if (SUCCEEDED(dxgiFactory->QueryInterface(IID_PPV_ARGS(&factory5)))) {
        BOOL allowTearing = FALSE;
        result = factory5->CheckFeatureSupport(DXGI_FEATURE_PRESENT_ALLOW_TEARING, &allowTearing, sizeof(allowTearing));
        tearingSupported = SUCCEEDED(result) && allowTearing;
        factory5->Release();
    }

    capabilities.shaderFormat = RenderShaderFormat::DXIL;
    for (UINT index = 0;; index++) {
        IDXGIAdapter1* candidate = nullptr;
        if (dxgiFactory->EnumAdapters1(index, &candidate) == kDxgiErrorNotFound) break;
        if (candidate == nullptr) continue;
        DXGI_ADAPTER_DESC1 desc = {};
        // The same usability test is applied again when the device constructor walks the adapters,
        // so keep the two loops in step: otherwise a listed name could belong to an adapter that
        // can never be chosen.
        if (SUCCEEDED(candidate->GetDesc1(&desc)) && d3d12_adapter_usable(desc.Flags)) {
            // Description is a fixed array of wide characters that is read up to its terminator.
            // The device constructor converts names in the same way, so a string from this list
            // has the same spelling as the name offered there.
            deviceNames.push_back(utf16ToUtf8(desc.Description));
        }
        candidate->Release();
    }
}

D3D12Interface::~D3D12Interface() { release_d3d12(dxgiFactory); }

std::unique_ptr<RenderDevice> D3D12Interface::createDevice(const std::string& preferredDeviceName) {
    auto device = std::make_unique<D3D12Device>(this, preferredDeviceName);
    // The constructor cannot return an error, so a null d3d stands for "no suitable adapter". The
    // half-built device is destroyed here and the caller receives null.
    if (device->d3d == nullptr) return nullptr;
    return device;
}

const std::vector<std::string>& D3D12Interface::getDeviceNames() const { return deviceNames; }

const RenderInterfaceCapabilities& D3D12Interface::getCapabilities() const { return capabilities; }

std::unique_ptr<RenderInterface> createD3D12Interface() {
    auto renderInterface = std::make_unique<D3D12Interface>();
    if (renderInterface->dxgiFactory == nullptr) return nullptr;
    return renderInterface;
}

// ---- Device ---------------------------------------------------------------------------------------

D3D12Device::D3D12Device(D3D12Interface* owner, const std::string& preferredDeviceName) : renderInterface(owner) {
    // Adapter selection is a running contest. Each adapter that opens is offered to choice, an
    // accepted one replaces the holder so far, and the loop ends when choice says it is finished
    // or the adapters run out. The answers of the current winner are kept in locals and turned
    // into capabilities only after the loop.
    D3D12AdapterChoice choice(preferredDeviceName);
    D3D12FeatureAnswers chosenAnswers;
    bool chosenUma = false;
    for (UINT index = 0; owner->dxgiFactory != nullptr && !choice.finished(); index++) {
        IDXGIAdapter1* candidateAdapter = nullptr;
        if (owner->dxgiFactory->EnumAdapters1(index, &candidateAdapter) == kDxgiErrorNotFound) break;
        if (candidateAdapter == nullptr) continue;
        DXGI_ADAPTER_DESC1 adapterDesc = {};
        if (FAILED(candidateAdapter->GetDesc1(&adapterDesc)) || !d3d12_adapter_usable(adapterDesc.Flags)) {
            candidateAdapter->Release();
            continue;
        }
        ID3D12Device8* candidate = nullptr;
        // Feature level 11_0 is just the minimum for opening the adapter. Asking for ID3D12Device8
        // is a second condition: a runtime that lacks that interface fails here too, and the
        // adapter is skipped.
        if (FAILED(D3D12CreateDevice(candidateAdapter, D3D_FEATURE_LEVEL_11_0, IID_PPV_ARGS(&candidate)))) {
            candidateAdapter->Release();
            continue;
        }

        // The field is both question and answer: it goes in holding the highest model the caller
        // asks about and comes back holding what is supported, up to that value.
        D3D12_FEATURE_DATA_SHADER_MODEL shaderModelData = {D3D_SHADER_MODEL_6_0};
        const HRESULT shaderModelResult =
            candidate->CheckFeatureSupport(D3D12_FEATURE_SHADER_MODEL, &shaderModelData, sizeof(shaderModelData));
        // E_INVALIDARG means the runtime does not recognise the shader model value it was asked
        // about, which does not rule the adapter out. Any other failure does.
        if (FAILED(shaderModelResult) && shaderModelResult != E_INVALIDARG) {
            candidate->Release();
            candidateAdapter->Release();
            continue;
        }

        D3D12FeatureAnswers answers;
        // The option structures start zeroed, and zero is the "not supported" tier. If a query
        // fails, the tier copied from it therefore reads as unsupported, while the flag beside it
        // records whether the query itself succeeded.
        D3D12_FEATURE_DATA_D3D12_OPTIONS2 options2 = {};
        answers.options2 =
            SUCCEEDED(candidate->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS2, &options2, sizeof(options2)));
        answers.programmableSamplePositionsTier = options2.ProgrammableSamplePositionsTier;
        D3D12_FEATURE_DATA_D3D12_OPTIONS5 options5 = {};
        answers.options5 =
            SUCCEEDED(candidate->CheckFeatureSupport(D3D12_FEATURE_D3D12_OPTIONS5, &options5, sizeof(options5)));
        answers.raytracingTier = options5.RaytracingTier;
        D3D12_FEATURE_DATA_ARCHITECTURE1 architecture = {};
        const bool architectureKnown =
            SUCCEEDED(candidate->CheckFeatureSupport(D3D12_FEATURE_ARCHITECTURE1, &architecture, sizeof(architecture)));
        answers.dedicatedVideoMemory = adapterDesc.DedicatedVideoMemory;
        const std::string name = utf16ToUtf8(adapterDesc.Description);

        // From here on the candidate either wins or loses. A loser must give back both its device
        // and its adapter, because each was obtained with a reference of its own.
        if (!choice.offer(name, adapterDesc.DedicatedVideoMemory)) {
            candidate->Release();
            candidateAdapter->Release();
            continue;
        }
        // The previous winner is released before its pointers are overwritten, or its references
        // would leak. The new pair is taken over without an extra AddRef, so the references
        // obtained in this pass now belong to the device object and are dropped in the destructor.
        release_d3d12(d3d);
        release_d3d12(adapter);
        d3d = candidate;
        adapter = candidateAdapter;
        shaderModel = shaderModelData.HighestShaderModel;
        chosenAnswers = answers;
        // An adapter whose architecture query failed counts as not unified, which keeps the custom
        // upload pool switched off.
        chosenUma = architectureKnown && architecture.UMA;
        description.name = name;
        description.dedicatedVideoMemory = adapterDesc.DedicatedVideoMemory;
        description.vendor = adapterDesc.VendorId;
        LARGE_INTEGER driverVersion = {};
        // Asking an adapter about IDXGIDevice is the DXGI way to read the user-mode driver
        // version. It comes back as one 64-bit number and is stored packed like that; 0 means it
        // could not be read.
        description.driverVersion = SUCCEEDED(adapter->CheckInterfaceSupport(__uuidof(IDXGIDevice), &driverVersion))
                                        ? static_cast<uint64_t>(driverVersion.QuadPart)
                                        : 0;
    }

    if (d3d == nullptr) {
        platform::log::error(platform::log::Channel::Render,
                             "Unable to create a D3D12 device with the required features.");
        // Nothing below may run without a native device. Leaving d3d null makes createDevice
        // discard this object.
        return;
    }

    capabilities = d3d12_device_capabilities(chosenAnswers);
    // Unified memory: GPU-upload requests use the custom upload heap, which is device-local there.
    gpuUploadHeapFallback = chosenUma;
    // Two layouts without parameters are prepared for ray tracing, one global and one local. The
    // same description is reused, so isLocal must be set between the two constructions and not
    // before the first.
    if (capabilities.raytracing) {
        RenderPipelineLayoutDesc empty;
        emptyGlobalPipelineLayout = std::make_unique<D3D12PipelineLayout>(this, empty);
        empty.isLocal = true;
        emptyLocalPipelineLayout = std::make_unique<D3D12PipelineLayout>(this, empty);
    }

    // D3D12 keeps views, samplers, render targets and depth targets in separate heap types, so
    // each has its own allocator. The view and sampler allocators also supply the GPU handles
    // written into shader binding tables below.
    viewHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 65536, D3D12_DESCRIPTOR_HEAP_TYPE_CBV_SRV_UAV);
    samplerHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 1024, D3D12_DESCRIPTOR_HEAP_TYPE_SAMPLER);
    colorTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 16384, D3D12_DESCRIPTOR_HEAP_TYPE_RTV);
    depthTargetHeapAllocator =
        std::make_unique<D3D12DescriptorHeapAllocator>(this, 16384, D3D12_DESCRIPTOR_HEAP_TYPE_DSV);

    // This needs gpuUploadHeapFallback to be settled already. The final argument is the same flag
    // createPool passes, so this pool and pools made by callers treat GPU_UPLOAD alike.
    // createBuffer draws on it.
    if (gpuUploadHeapFallback) {
        RenderPoolDesc uploadPool;
        uploadPool.heapType = RenderHeapType::GPU_UPLOAD;
        customUploadPool = std::make_unique<D3D12Pool>(this, uploadPool, true);
    }

    // A queue is needed to ask for the timestamp rate, so a temporary direct queue is created and
    // released again when the constructor ends. If the queue cannot be created, or the rate fails
    // or comes back as zero, timestampFrequency keeps its initial value. Zero is refused because a
    // tick rate is normally used as a divisor.
    D3D12CommandQueue timingQueue(this, RenderCommandListType::DIRECT);
    if (timingQueue.d3d != nullptr) {
        UINT64 frequency = 0;
        const HRESULT result = timingQueue.d3d->GetTimestampFrequency(&frequency);
        if (SUCCEEDED(result) && frequency != 0) {
            timestampFrequency = frequency;
        } else {
            platform::log::error(platform::log::Channel::Render,
                                 "GetTimestampFrequency failed with error code 0x{:X}. Timestamps will be inaccurate.",
                                 static_cast<uint32_t>(result));
        }
    }
}

// The members that were built on this device are reset by hand because member destructors run only
// after this body, when d3d has already been released. A new member that holds native objects must
// be reset above the two release calls.
D3D12Device::~D3D12Device() {
    viewHeapAllocator.reset();
    samplerHeapAllocator.reset();
    emptyGlobalPipelineLayout.reset();
    emptyLocalPipelineLayout.reset();
    customUploadPool.reset();
    depthTargetHeapAllocator.reset();
    colorTargetHeapAllocator.reset();
    release_d3d12(d3d);
    release_d3d12(adapter);
}

// Shared creation path with two modes. With a pool the resource is placed in the pool's heap, and
// heapType is ignored because the heap already fixes it. Without one the resource is committed and
// gets its own implicit heap of heapType. On failure the output pointer is set to null, the error
// is reported and allocation is left as it was.
HRESULT D3D12Device::createResource(D3D12Pool* pool, const D3D12_RESOURCE_DESC& resourceDesc, D3D12_HEAP_TYPE heapType,
                                    D3D12_RESOURCE_STATES initialState, const D3D12_CLEAR_VALUE* clearValue,
                                    ID3D12Resource** resource, std::unique_ptr<D3D12Allocation>& allocation) {
    HRESULT result = E_FAIL;
    if (pool != nullptr) {
        auto placed = std::make_unique<D3D12Allocation>();
        result = pool->createPlacedResource(resourceDesc, initialState, clearValue, resource, *placed);
        if (SUCCEEDED(result)) allocation = std::move(placed);
    } else {
        D3D12_HEAP_PROPERTIES properties = {};
        properties.Type = heapType;
        result = d3d->CreateCommittedResource(&properties, D3D12_HEAP_FLAG_NONE, &resourceDesc, initialState,
                                              clearValue, IID_PPV_ARGS(resource));
        // A committed resource has no range in a pool, so it receives a default-constructed
        // allocation. A successful call thus leaves allocation non-null in both modes.
        if (SUCCEEDED(result)) allocation = std::make_unique<D3D12Allocation>();
    }
    if (FAILED(result)) {
        *resource = nullptr;
        report_d3d12_failure("CreateResource", result);
    }
    return result;
}

std::unique_ptr<RenderDescriptorSet> D3D12Device::createDescriptorSet(const RenderDescriptorSetDesc& desc) {
    return std::make_unique<D3D12DescriptorSet>(this, desc);
}

std::unique_ptr<RenderShader> D3D12Device::createShader(const void* data, uint64_t size, const char* entryPointName,
                                                        RenderShaderFormat format) {
    return std::make_unique<D3D12Shader>(this, data, size, entryPointName, format);
}

std::unique_ptr<RenderSampler> D3D12Device::createSampler(const RenderSamplerDesc& desc) {
    return std::make_unique<D3D12Sampler>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createComputePipeline(const RenderComputePipelineDesc& desc) {
    return std::make_unique<D3D12ComputePipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createGraphicsPipeline(const RenderGraphicsPipelineDesc& desc) {
    return std::make_unique<D3D12GraphicsPipeline>(this, desc);
}

std::unique_ptr<RenderPipeline> D3D12Device::createRaytracingPipeline(const RenderRaytracingPipelineDesc& desc,
                                                                      const RenderPipeline* previousPipeline) {
    return std::make_unique<D3D12RaytracingPipeline>(this, desc, previousPipeline);
}

std::unique_ptr<RenderCommandQueue> D3D12Device::createCommandQueue(RenderCommandListType type) {
    return std::make_unique<D3D12CommandQueue>(this, type);
}

// On unified memory, GPU_UPLOAD buffers go to the custom pool made in the constructor. All other
// requests pass a null pool.
std::unique_ptr<RenderBuffer> D3D12Device::createBuffer(const RenderBufferDesc& desc) {
    D3D12Pool* pool =
        (desc.heapType == RenderHeapType::GPU_UPLOAD && gpuUploadHeapFallback) ? customUploadPool.get() : nullptr;
    return std::make_unique<D3D12Buffer>(this, pool, desc);
}

std::unique_ptr<RenderTexture> D3D12Device::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<D3D12Texture>(this, nullptr, desc);
}

std::unique_ptr<RenderAccelerationStructure> D3D12Device::createAccelerationStructure(
    const RenderAccelerationStructureDesc& desc) {
    return std::make_unique<D3D12AccelerationStructure>(this, desc);
}

std::unique_ptr<RenderPool> D3D12Device::createPool(const RenderPoolDesc& desc) {
    return std::make_unique<D3D12Pool>(this, desc, gpuUploadHeapFallback);
}

std::unique_ptr<RenderPipelineLayout> D3D12Device::createPipelineLayout(const RenderPipelineLayoutDesc& desc) {
    return std::make_unique<D3D12PipelineLayout>(this, desc);
}

std::unique_ptr<RenderCommandFence> D3D12Device::createCommandFence() {
    return std::make_unique<D3D12CommandFence>(this);
}

std::unique_ptr<RenderCommandSemaphore> D3D12Device::createCommandSemaphore() {
    return std::make_unique<D3D12CommandSemaphore>(this);
}

std::unique_ptr<RenderFramebuffer> D3D12Device::createFramebuffer(const RenderFramebufferDesc& desc) {
    return std::make_unique<D3D12Framebuffer>(this, desc);
}

std::unique_ptr<RenderQueryPool> D3D12Device::createQueryPool(uint32_t queryCount) {
    return std::make_unique<D3D12QueryPool>(this, queryCount);
}

namespace {

D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS build_flags(bool preferFastBuild, bool preferFastTrace) {
    uint32_t flags = D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_NONE;
    if (preferFastTrace) flags |= D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_TRACE;
    if (preferFastBuild) flags |= D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAG_PREFER_FAST_BUILD;
    return static_cast<D3D12_RAYTRACING_ACCELERATION_STRUCTURE_BUILD_FLAGS>(flags);
}

}  // namespace

void D3D12Device::setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo& buildInfo,
                                            const RenderBottomLevelASMesh* meshes, uint32_t meshCount,
                                            bool preferFastBuild, bool preferFastTrace) {
    // The native geometry descriptions are stored as raw bytes inside buildInfo, so they outlive
    // this call together with it. They contain GPU addresses, not references: the vertex and index
    // buffers must stay alive and unmoved until the build has run.
    buildInfo.buildData.assign(size_t(meshCount) * sizeof(D3D12_RAYTRACING_GEOMETRY_DESC), 0);
    auto* geometries = reinterpret_cast<D3D12_RAYTRACING_GEOMETRY_DESC*>(buildInfo.buildData.data());
    for (uint32_t i = 0; i < meshCount; i++) {
        const RenderBottomLevelASMesh& mesh = meshes[i];
        D3D12_RAYTRACING_GEOMETRY_DESC geometry = {};
        geometry.Type = D3D12_RAYTRACING_GEOMETRY_TYPE_TRIANGLES;
        // Without this flag the hardware may call an any-hit shader more than once for the same
        // triangle, which would upset shaders that count or accumulate hits.
        uint32_t flags = D3D12_RAYTRACING_GEOMETRY_FLAG_NO_DUPLICATE_ANYHIT_INVOCATION;
        if (mesh.isOpaque) flags |= D3D12_RAYTRACING_GEOMETRY_FLAG_OPAQUE;
        geometry.Flags = static_cast<D3D12_RAYTRACING_GEOMETRY_FLAGS>(flags);
        // Address 0 means no per-geometry transform, so vertices are taken as they are in the
        // buffer.
        geometry.Triangles.Transform3x4 = 0;
        geometry.Triangles.IndexFormat = to_dxgi_format(mesh.indexFormat);
        geometry.Triangles.VertexFormat = to_dxgi_format(mesh.vertexFormat);
        geometry.Triangles.IndexCount = mesh.indexCount;
        geometry.Triangles.VertexCount = mesh.vertexCount;
        geometry.Triangles.IndexBuffer = gpu_address(mesh.indexBuffer);
        geometry.Triangles.VertexBuffer.StartAddress = gpu_address(mesh.vertexBuffer);
        geometry.Triangles.VertexBuffer.StrideInBytes = mesh.vertexStride;
        std::memcpy(&geometries[i], &geometry, sizeof(geometry));
    }

    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs = {};
    inputs.Type = D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_BOTTOM_LEVEL;
    inputs.Flags = build_flags(preferFastBuild, preferFastTrace);
    inputs.NumDescs = meshCount;
    inputs.DescsLayout = D3D12_ELEMENTS_LAYOUT_ARRAY;
    inputs.pGeometryDescs = geometries;
    D3D12_RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO prebuild = {};
    // This only asks for sizes; nothing is built. The driver answers from the types, formats,
    // counts and flags, so those must match the ones used in the real build or the buffers sized
    // here may be too small.
    d3d->GetRaytracingAccelerationStructurePrebuildInfo(&inputs, &prebuild);

    buildInfo.meshCount = meshCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    // Both sizes are rounded up to 256, the alignment D3D12 demands of acceleration structure
    // addresses, so structures packed one after another in a buffer stay aligned. A reported 1000
    // bytes becomes 1024.
    buildInfo.scratchSize = d3d12_align_up(prebuild.ScratchDataSizeInBytes, 256);
    buildInfo.accelerationStructureSize = d3d12_align_up(prebuild.ResultDataMaxSizeInBytes, 256);
}

void D3D12Device::setTopLevelASBuildInfo(RenderTopLevelASBuildInfo& buildInfo,
                                         const RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                         bool preferFastBuild, bool preferFastTrace) {
    buildInfo.instancesBufferData.assign(d3d12_instance_data_size(instanceCount), 0);
    auto* records = buildInfo.instancesBufferData.data();
    for (uint32_t i = 0; i < instanceCount; i++) {
        const RenderTopLevelASInstance& instance = instances[i];
        D3D12_RAYTRACING_INSTANCE_DESC record = {};
        // Copies 48 bytes, a 3x4 matrix of floats in row order. The source must hold at least that
        // much in the same layout.
        std::memcpy(record.Transform, instance.transform, sizeof(record.Transform));
        // The native record packs these values into bit fields of 24 and 8 bits. The masks make
        // the cut explicit: an ID of 0x1000005 is stored as 5, so IDs must stay below 0x1000000 to
        // remain distinct.
        record.InstanceID = instance.instanceID & 0xFFFFFF;
        record.InstanceMask = instance.instanceMask & 0xFF;
        record.InstanceContributionToHitGroupIndex = instance.instanceContributionToHitGroupIndex & 0xFFFFFF;
        record.Flags = instance.flags & 0xFF;
        // The instance refers to its bottom-level structure by address alone. A null reference
        // yields 0, which D3D12 treats as an inactive instance.
        record.AccelerationStructure = gpu_address(instance.bottomLevelAS);
        std::memcpy(records + size_t(i) * sizeof(record), &record, sizeof(record));
    }

    D3D12_BUILD_RAYTRACING_ACCELERATION_STRUCTURE_INPUTS inputs = {};
    inputs.Type = D3D12_RAYTRACING_ACCELERATION_STRUCTURE_TYPE_TOP_LEVEL;
    inputs.Flags = build_flags(preferFastBuild, preferFastTrace);
    inputs.NumDescs = instanceCount;
    inputs.DescsLayout = D3D12_ELEMENTS_LAYOUT_ARRAY;
    // The address of the instance records is left at 0, since the size query depends on their
    // number and not on their contents. The records still have to be uploaded to a GPU buffer
    // before the build.
    D3D12_RAYTRACING_ACCELERATION_STRUCTURE_PREBUILD_INFO prebuild = {};
    d3d->GetRaytracingAccelerationStructurePrebuildInfo(&inputs, &prebuild);

    buildInfo.instanceCount = instanceCount;
    buildInfo.preferFastBuild = preferFastBuild;
    buildInfo.preferFastTrace = preferFastTrace;
    buildInfo.scratchSize = d3d12_align_up(prebuild.ScratchDataSizeInBytes, 256);
    buildInfo.accelerationStructureSize = d3d12_align_up(prebuild.ResultDataMaxSizeInBytes, 256);
}

// Builds the bytes of the shader binding table in three steps: lay out the four groups, gather one
// set of local root arguments, then write a record per program as shader identifier followed by
// arguments. The pipeline is cast unchecked, so it must be a non-null ray tracing pipeline.
void D3D12Device::setShaderBindingTableInfo(RenderShaderBindingTableInfo& tableInfo,
                                            const RenderShaderBindingGroups& groups, const RenderPipeline* pipeline,
                                            RenderDescriptorSet** descriptorSets, uint32_t descriptorSetCount) {
    const auto* raytracing = static_cast<const D3D12RaytracingPipeline*>(pipeline);
    const D3D12PipelineLayout* layout = raytracing->pipelineLayout;
    const uint32_t parameterCount = layout != nullptr ? layout->rootParameterCount : 0;
    const uint32_t stride = d3d12_binding_table_stride(parameterCount);

    // These two arrays run in parallel, so entry g must name the same group in both. Their order
    // is also the order of the groups in the table.
    const RenderShaderBindingGroup* ordered[4] = {&groups.rayGen, &groups.miss, &groups.hitGroup, &groups.callable};
    RenderShaderBindingGroupInfo* infos[4] = {&tableInfo.groups.rayGen, &tableInfo.groups.miss,
                                              &tableInfo.groups.hitGroup, &tableInfo.groups.callable};
    uint64_t end = 0;
    for (int g = 0; g < 4; g++) {
        *infos[g] = {};
        // An empty group keeps its zeroed info and takes no space. With stride S, one ray
        // generation program, no miss programs and three hit groups, ray generation sits at 0, the
        // hit groups start at S with size 3S, and end is 4S. Each start is a whole number of
        // strides, so group alignment rests on the stride.
        if (ordered[g]->pipelineProgramsCount == 0) continue;
        infos[g]->offset = end;
        infos[g]->size = uint64_t(stride) * ordered[g]->pipelineProgramsCount;
        infos[g]->stride = stride;
        infos[g]->startIndex = 0;
        end += infos[g]->size;
    }
    tableInfo.tableBufferData.assign(d3d12_align_up(end, 256), 0);

    // One 8-byte slot per root parameter. The vector is kept per thread to reuse its memory, so
    // assign must clear it on each call or handles from an earlier table would leak into this one.
    // Slots that no set fills stay zero.
    thread_local std::vector<uint64_t> localArguments;
    localArguments.assign(parameterCount, 0);
    if (layout != nullptr) {
        for (uint32_t s = 0; s < layout->setCount && s < descriptorSetCount; s++) {
            const auto* set = static_cast<const D3D12DescriptorSet*>(descriptorSets[s]);
            if (set == nullptr) continue;
            // A set may have views, samplers or both, each under its own root parameter. The range
            // check skips a set that has no such parameter in the layout and prevents a write past
            // the slots.
            const uint32_t viewRoot = layout->setViewRootIndices[s];
            const uint32_t samplerRoot = layout->setSamplerRootIndices[s];
            if (set->viewCount > 0 && viewRoot < parameterCount) {
                // The handle is resolved now and frozen into the table. If the set is replaced by
                // one at another heap offset, the table has to be built again.
                localArguments[viewRoot] = viewHeapAllocator->getGPUHandleAt(set->viewOffset).ptr;
            }
            if (set->samplerCount > 0 && samplerRoot < parameterCount) {
                localArguments[samplerRoot] = samplerHeapAllocator->getGPUHandleAt(set->samplerOffset).ptr;
            }
        }
    }

    for (int g = 0; g < 4; g++) {
        for (uint32_t p = 0; p < ordered[g]->pipelineProgramsCount; p++) {
            const uint32_t program = ordered[g]->pipelinePrograms[p].programIndex;
            uint8_t* record = tableInfo.tableBufferData.data() + infos[g]->offset + uint64_t(stride) * p;
            // An index out of range or a program without an identifier leaves zeros in the record.
            // D3D12 reads an all-zero identifier as "no shader", so nothing is run for it.
            if (program < raytracing->programShaderIds.size() && raytracing->programShaderIds[program] != nullptr) {
                std::memcpy(record, raytracing->programShaderIds[program], D3D12_SHADER_IDENTIFIER_SIZE_IN_BYTES);
            }
            // Arguments begin right after the 32-byte identifier, and every record gets the same
            // copy. Root parameter 2, for example, lands at byte 32 + 2 * 8 = 48 of its record.
            if (!localArguments.empty()) {
                std::memcpy(record + D3D12_SHADER_IDENTIFIER_SIZE_IN_BYTES, localArguments.data(),
                            localArguments.size() * sizeof(uint64_t));
            }
        }
    }
}

const RenderDeviceCapabilities& D3D12Device::getCapabilities() const { return capabilities; }

const RenderDeviceDescription& D3D12Device::getDescription() const { return description; }

// Tests each power of two from 1 to 64 and uses the count itself as the flag bit. A format that
// supports 1, 2 and 4 samples returns 1 | 2 | 4 = 7. Support needs both a successful query and at
// least one quality level, because the query can succeed and report none.
RenderSampleCounts D3D12Device::getSampleCountsSupported(RenderFormat format) const {
    RenderSampleCounts counts = 0;
    for (uint32_t count = 1; count <= 64; count *= 2) {
        D3D12_FEATURE_DATA_MULTISAMPLE_QUALITY_LEVELS levels = {};
        levels.Format = to_dxgi_format(format);
        levels.SampleCount = count;
        levels.Flags = D3D12_MULTISAMPLE_QUALITY_LEVELS_FLAG_NONE;
        if (SUCCEEDED(d3d->CheckFeatureSupport(D3D12_FEATURE_MULTISAMPLE_QUALITY_LEVELS, &levels, sizeof(levels))) &&
            levels.NumQualityLevels > 0) {
            counts |= count;
        }
    }
    return counts;
}

// ---- Command queue, fences and semaphores -----------------------------------------------------------

D3D12CommandQueue::D3D12CommandQueue(D3D12Device* owner, RenderCommandListType listType)
    : device(owner), type(listType) {
    bool known = false;
    D3D12_COMMAND_QUEUE_DESC desc = {};
    desc.Type = list_type(listType, known);
    desc.Priority = D3D12_COMMAND_QUEUE_PRIORITY_NORMAL;
    desc.Flags = D3D12_COMMAND_QUEUE_FLAG_NONE;
    desc.NodeMask = 0;
    // With an unmapped list type no native queue is created, so the DIRECT placeholder from
    // list_type never reaches the driver.
    if (!known) return;
    const HRESULT result = owner->d3d->CreateCommandQueue(&desc, IID_PPV_ARGS(&d3d));
    if (FAILED(result)) {
        d3d = nullptr;
        report_d3d12_failure("CreateCommandQueue", result);
    }
}

D3D12CommandQueue::~D3D12CommandQueue() { release_d3d12(d3d); }

std::unique_ptr<RenderCommandList> D3D12CommandQueue::createCommandList() {
    return std::make_unique<D3D12CommandList>(this);
}

std::unique_ptr<RenderSwapChain> D3D12CommandQueue::createSwapChain(const RenderSwapChainDesc& desc) {
    return std::make_unique<D3D12SwapChain>(this, desc);
}

// The order of the calls is the synchronisation: waits queued first hold back the lists, and
// signals queued after the lists fire only once those have finished on the GPU. The CPU does not
// block here. With no lists, the waits and signals are still queued.
void D3D12CommandQueue::executeCommandLists(const RenderCommandList* const* commandLists, uint32_t commandListCount,
                                            RenderCommandSemaphore* const* waitSemaphores, uint32_t waitSemaphoreCount,
                                            RenderCommandSemaphore* const* signalSemaphores,
                                            uint32_t signalSemaphoreCount, RenderCommandFence* signalFence) {
    for (uint32_t i = 0; i < waitSemaphoreCount; i++) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(waitSemaphores[i]);
        // The wait targets the value the semaphore holds at this moment. The submission that
        // signals it must therefore be made first, or this waits for an older value and passes too
        // early.
        d3d->Wait(semaphore->d3d, semaphore->semaphoreValue);
    }

    // Kept per thread so that its memory is reused between submissions; it must be cleared because
    // the pointers of the previous call are still in it.
    thread_local std::vector<ID3D12CommandList*> nativeLists;
    nativeLists.clear();
    for (uint32_t i = 0; i < commandListCount; i++) {
        nativeLists.push_back(static_cast<const D3D12CommandList*>(commandLists[i])->d3d);
    }
    if (!nativeLists.empty()) d3d->ExecuteCommandLists(static_cast<UINT>(nativeLists.size()), nativeLists.data());

    for (uint32_t i = 0; i < signalSemaphoreCount; i++) {
        auto* semaphore = static_cast<D3D12CommandSemaphore*>(signalSemaphores[i]);
        // The value is raised before signalling, so each signal is a new, higher number. A fresh
        // semaphore at 1 is signalled with 2, and the next wait on it waits for 2.
        semaphore->semaphoreValue++;
        d3d->Signal(semaphore->d3d, semaphore->semaphoreValue);
    }

    if (signalFence != nullptr) {
        auto* fence = static_cast<D3D12CommandFence*>(signalFence);
        // The queue signals the current value, the event is tied to that value, and only then does
        // the counter move on, so the next submission uses a number not yet reached. If the GPU
        // has already finished, SetEventOnCompletion sets the event at once, so no completion is
        // missed.
        d3d->Signal(fence->d3d, fence->fenceValue);
        fence->d3d->SetEventOnCompletion(fence->fenceValue, fence->fenceEvent);
        fence->fenceValue++;
    }
}

void D3D12CommandQueue::waitForCommandFence(RenderCommandFence* fence) {
    // The wait consumes the event, so each submission that signals the fence allows one successful
    // wait. A second wait without a new submission would block forever.
    WaitForSingleObjectEx(static_cast<D3D12CommandFence*>(fence)->fenceEvent, INFINITE, FALSE);
}

// Returns true only if the event was taken within the limit; a timeout and a failed wait both give
// false. A timeout of 1,500,000 ns becomes 2 ms, while 0 only polls.
bool D3D12CommandQueue::waitForCommandFenceFor(RenderCommandFence* fence, uint64_t timeoutNanoseconds) {
    // Whole milliseconds, rounded up so that a short wait still waits; INFINITE is reserved.
    const uint64_t milliseconds = timeoutNanoseconds / 1000000 + (timeoutNanoseconds % 1000000 != 0 ? 1 : 0);
    // INFINITE is the largest DWORD, so longer times are capped one below it. This also keeps the
    // narrowing cast from wrapping a huge timeout into a short one.
    const DWORD limit = milliseconds >= INFINITE ? INFINITE - 1 : static_cast<DWORD>(milliseconds);
    // The event resets itself as the wait takes it; one left set by a late completion is taken next time.
    return WaitForSingleObjectEx(static_cast<D3D12CommandFence*>(fence)->fenceEvent, limit, FALSE) == WAIT_OBJECT_0;
}

D3D12CommandFence::D3D12CommandFence(D3D12Device* owner) : device(owner) {
    const HRESULT result = owner->d3d->CreateFence(0, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&d3d));
    if (FAILED(result)) {
        d3d = nullptr;
        report_d3d12_failure("CreateFence", result);
        return;
    }
    // An auto-reset event that starts unset: the wait that succeeds also clears it. The fence
    // itself starts at 0 and the first value to signal is 1, so it does not look complete before
    // any work was submitted.
    fenceEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    fenceValue = 1;
}

D3D12CommandFence::~D3D12CommandFence() {
    release_d3d12(d3d);
    if (fenceEvent != nullptr) CloseHandle(fenceEvent);
}

D3D12CommandSemaphore::D3D12CommandSemaphore(D3D12Device* owner) : device(owner) {
    // The native fence starts at the same value as semaphoreValue. A wait before the first signal
    // is thus already satisfied and does not stall the queue.
    const HRESULT result = owner->d3d->CreateFence(1, D3D12_FENCE_FLAG_NONE, IID_PPV_ARGS(&d3d));
    if (FAILED(result)) {
        d3d = nullptr;
        report_d3d12_failure("CreateFence", result);
        return;
    }
    semaphoreValue = 1;
}

D3D12CommandSemaphore::~D3D12CommandSemaphore() { release_d3d12(d3d); }

// Only records which part of an existing buffer holds the structure. It allocates nothing and has
// no native object to release, so the buffer must outlive it.
D3D12AccelerationStructure::D3D12AccelerationStructure(D3D12Device* owner, const RenderAccelerationStructureDesc& desc)
    : device(owner), buffer(desc.buffer.ref), offset(desc.buffer.offset), size(desc.size), type(desc.type) {}

}  // namespace tessera
