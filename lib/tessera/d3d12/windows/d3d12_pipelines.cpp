// Pipeline layouts (root signatures) and compute, graphics and ray-tracing pipelines.
#include <unordered_set>

#include "d3d12_native_calls.hpp"
#include "tessera/d3d12/d3d12_backend.hpp"

namespace tessera {

// Turns layout and pipeline descriptions into native Direct3D 12 objects, reading shader code and
// root signatures out of the back end's own shader and layout types. A layout is built first,
// because pipeline constructors read its rootSignature and pass null if the layout is missing or
// its creation failed. No constructor here reports failure to its caller: the native pointer is
// left null, and the setName methods and destructors accept that. Compute and graphics pipelines
// come from one native call, while a ray-tracing pipeline is assembled from a list of linked
// subobjects and then asked for its shader identifiers.
D3D12PipelineLayout::D3D12PipelineLayout(D3D12Device* owner, const RenderPipelineLayoutDesc& desc) : device(owner) {
    // Layouts are made on the shader workers at once: each thread keeps its own lists and their storage.
    thread_local D3D12RootSignatureLayout scratch;
    build_d3d12_root_signature(desc, scratch);
    // The scratch layout outlives this constructor and is filled again by the next layout built on
    // the same thread, so the tables that must last are assigned to members here.
    pushConstantRanges.assign(desc.pushConstantRanges, desc.pushConstantRanges + desc.pushConstantRangesCount);
    setViewRootIndices = scratch.setViewRootIndices;
    setSamplerRootIndices = scratch.setSamplerRootIndices;
    rootDescriptors = scratch.rootDescriptors;
    setCount = desc.descriptorSetDescsCount;
    rootParameterCount = static_cast<uint32_t>(scratch.parameters.size());

    const D3D12_ROOT_SIGNATURE_DESC rootDesc = scratch.desc();
    ID3DBlob* signature = nullptr;
    ID3DBlob* error = nullptr;
    const HRESULT serialized = D3D12SerializeRootSignature(&rootDesc, D3D_ROOT_SIGNATURE_VERSION_1, &signature, &error);
    if (FAILED(serialized)) {
        if (error != nullptr) {
            platform::log::error(
                platform::log::Channel::Render, "{}",
                std::string_view(static_cast<const char*>(error->GetBufferPointer()), error->GetBufferSize()));
        } else {
            report_d3d12_failure("D3D12SerializeRootSignature", serialized);
        }
        // Both blobs are let go on this path too; release_d3d12 skips whichever one is null.
        release_d3d12(error);
        release_d3d12(signature);
        return;
    }
    // Serialization can succeed and still hand back a message blob, so it is released here as
    // well.
    release_d3d12(error);
    const HRESULT created = owner->d3d->CreateRootSignature(0, signature->GetBufferPointer(),
                                                            signature->GetBufferSize(), IID_PPV_ARGS(&rootSignature));
    if (FAILED(created)) {
        rootSignature = nullptr;
        report_d3d12_failure("CreateRootSignature", created);
    }
    // The root signature does not refer to the serialized bytes once it has been created, so the
    // blob can go whether or not the call succeeded.
    release_d3d12(signature);
}

D3D12PipelineLayout::~D3D12PipelineLayout() { release_d3d12(rootSignature); }

D3D12Pipeline::D3D12Pipeline(D3D12Device* owner, RenderPipelineType pipelineType) : device(owner), type(pipelineType) {}

namespace {

// Gives a view into the shader's own code storage, not a copy, so the shader has to stay alive
// until the native create call returns. A null shader or one with no code gives a null pointer and
// length 0, which Direct3D 12 reads as an absent stage; this is how optional stages such as the
// geometry shader are left out.
D3D12_SHADER_BYTECODE bytecode(const RenderShader* shader) {
    const auto* native = static_cast<const D3D12Shader*>(shader);
    if (native == nullptr || native->code.empty()) return {nullptr, 0};
    return {native->code.data(), native->code.size()};
}

// The cast keeps a null layout null, so callers can pass an optional layout straight in. The
// returned pointer carries no reference of its own; the layout still owns it.
ID3D12RootSignature* root_signature(const RenderPipelineLayout* layout) {
    const auto* native = static_cast<const D3D12PipelineLayout*>(layout);
    return native != nullptr ? native->rootSignature : nullptr;
}

void set_object_name(ID3D12Object* object, const std::string& name) {
    if (object == nullptr) return;
    const std::wstring wide = utf8ToUtf16(name);
    object->SetName(wide.c_str());
}

}  // namespace

D3D12ComputePipeline::D3D12ComputePipeline(D3D12Device* owner, const RenderComputePipelineDesc& desc)
    : D3D12Pipeline(owner, RenderPipelineType::COMPUTE) {
    D3D12_COMPUTE_PIPELINE_STATE_DESC native = {};
    native.pRootSignature = root_signature(desc.pipelineLayout);
    native.CS = bytecode(desc.computeShader);
    native.NodeMask = 0;
    native.Flags = D3D12_PIPELINE_STATE_FLAG_NONE;
    // A failed call leaves d3d null, which is the state that setName and the destructor test for.
    if (FAILED(owner->d3d->CreateComputePipelineState(&native, IID_PPV_ARGS(&d3d)))) d3d = nullptr;
}

D3D12ComputePipeline::~D3D12ComputePipeline() { release_d3d12(d3d); }

void D3D12ComputePipeline::setName(const std::string& name) const { set_object_name(d3d, name); }

RenderPipelineProgram D3D12ComputePipeline::getProgram(const std::string&) const { return {0}; }

D3D12GraphicsPipeline::D3D12GraphicsPipeline(D3D12Device* owner, const RenderGraphicsPipelineDesc& desc)
    : D3D12Pipeline(owner, RenderPipelineType::GRAPHICS),
      inputSlots(desc.inputSlots, desc.inputSlots + desc.inputSlotsCount),
      stencilReference(desc.stencilReference) {
    std::string reason;
    // The translation covers the fixed-function state and fills the reason when it refuses a
    // description. Root signature and shader stages are not part of it and are added below, just
    // before the native call.
    std::optional<D3D12GraphicsPipelineState> state = translate_d3d12_graphics_pipeline(desc, &reason);
    if (!state) {
        // Draws with this pipeline would otherwise fail without a word.
        platform::log::error(platform::log::Channel::Render, "{}", reason);
        return;
    }
    // A native pipeline state records only the class of primitive, such as triangles. The exact
    // topology is set on the command list, so it has to be remembered beside the pipeline.
    topology = state->topology;
    state->desc.pRootSignature = root_signature(desc.pipelineLayout);
    state->desc.VS = bytecode(desc.vertexShader);
    state->desc.GS = bytecode(desc.geometryShader);
    state->desc.PS = bytecode(desc.pixelShader);
    if (FAILED(owner->d3d->CreateGraphicsPipelineState(&state->desc, IID_PPV_ARGS(&d3d)))) d3d = nullptr;
}

D3D12GraphicsPipeline::~D3D12GraphicsPipeline() { release_d3d12(d3d); }

void D3D12GraphicsPipeline::setName(const std::string& name) const { set_object_name(d3d, name); }

RenderPipelineProgram D3D12GraphicsPipeline::getProgram(const std::string&) const { return {0}; }

D3D12RaytracingPipeline::D3D12RaytracingPipeline(D3D12Device* owner, const RenderRaytracingPipelineDesc& desc,
                                                 const RenderPipeline* previousPipeline)
    : D3D12Pipeline(owner, RenderPipelineType::RAYTRACING),
      pipelineLayout(static_cast<const D3D12PipelineLayout*>(desc.pipelineLayout)) {
    // Every wide string lives in this list until the state object is made; a deque-like list keeps
    // their addresses while more are added.
    std::vector<std::unique_ptr<std::wstring>> names;
    // Each string has its own heap allocation, so the returned pointer survives growth of the
    // names vector. Null passes through as null, which marks an optional hit group shader as
    // absent.
    auto wide = [&](const char* text) -> LPCWSTR {
        if (text == nullptr) return nullptr;
        names.push_back(std::make_unique<std::wstring>(utf8ToUtf16(text)));
        return names.back()->c_str();
    };

    std::vector<std::string> programOrder;
    std::unordered_set<std::string> programs;
    // The set drops duplicate names and the vector keeps first-seen order, because iterating an
    // unordered set would give no stable program numbering.
    auto addProgram = [&](const std::string& name) {
        if (programs.insert(name).second) programOrder.push_back(name);
    };
    // Only the set is changed; programOrder keeps the name and is filtered later. Removals must
    // therefore follow all additions, or a name added again would appear twice in the order.
    auto removeProgram = [&](const char* name) {
        if (name != nullptr) programs.erase(name);
    };

    std::vector<std::vector<D3D12_EXPORT_DESC>> exports(desc.librariesCount);
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        const RenderRaytracingPipelineLibrary& library = desc.libraries[l];
        for (uint32_t s = 0; s < library.symbolsCount; s++) {
            const RenderRaytracingPipelineLibrarySymbol& symbol = library.symbols[s];
            // A symbol without an export name is exported under its import name. With both given,
            // the library's function is renamed, and the new name is the one that hit groups and
            // getProgram have to use.
            const char* programName = symbol.exportName != nullptr ? symbol.exportName : symbol.importName;
            exports[l].push_back({wide(programName), wide(symbol.importName), D3D12_EXPORT_FLAG_NONE});
            addProgram(programName);
        }
    }
    std::vector<D3D12_HIT_GROUP_DESC> hitGroups(desc.hitGroupsCount);
    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        const RenderRaytracingPipelineHitGroup& group = desc.hitGroups[h];
        hitGroups[h].HitGroupExport = wide(group.hitGroupName);
        hitGroups[h].Type = D3D12_HIT_GROUP_TYPE_TRIANGLES;
        hitGroups[h].ClosestHitShaderImport = wide(group.closestHitName);
        hitGroups[h].AnyHitShaderImport = wide(group.anyHitName);
        hitGroups[h].IntersectionShaderImport = wide(group.intersectionName);
        addProgram(group.hitGroupName);
    }
    // Shaders used by a hit group are reached through that group, so they get no program index of
    // their own. Library exports RayGen, Hit and Miss with a hit group Group that uses Hit give
    // the order RayGen, Hit, Miss, Group; dropping Hit leaves RayGen 0, Miss 1 and Group 2.
    for (uint32_t h = 0; h < desc.hitGroupsCount; h++) {
        removeProgram(desc.hitGroups[h].closestHitName);
        removeProgram(desc.hitGroups[h].anyHitName);
        removeProgram(desc.hitGroups[h].intersectionName);
    }
    std::vector<std::string> programNames;
    for (const std::string& name : programOrder) {
        if (programs.count(name) != 0) programNames.push_back(name);
    }
    std::vector<LPCWSTR> programNamesWide;
    for (const std::string& name : programNames) programNamesWide.push_back(wide(name.c_str()));

    std::vector<D3D12_DXIL_LIBRARY_DESC> libraries(desc.librariesCount);
    std::vector<D3D12_STATE_SUBOBJECT> subobjects;
    // The associations below keep the address of an element of this vector, so it must never
    // reallocate while being filled. The 8 matches the fixed subobjects pushed after the libraries
    // and hit groups: 2 libraries and 3 hit groups reserve and use 13 entries. Raise it whenever
    // another subobject is added.
    subobjects.reserve(desc.librariesCount + desc.hitGroupsCount + 8);
    for (uint32_t l = 0; l < desc.librariesCount; l++) {
        libraries[l].DXILLibrary = bytecode(desc.libraries[l].shader);
        libraries[l].NumExports = static_cast<UINT>(exports[l].size());
        // Taking the data pointer is sound only now that every export list has reached its final
        // size.
        libraries[l].pExports = exports[l].empty() ? nullptr : exports[l].data();
        subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_DXIL_LIBRARY, &libraries[l]});
    }
    for (D3D12_HIT_GROUP_DESC& group : hitGroups) subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_HIT_GROUP, &group});

    D3D12_RAYTRACING_SHADER_CONFIG shaderConfig = {desc.maxPayloadSize, desc.maxAttributeSize};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_SHADER_CONFIG, &shaderConfig});
    // The association has to point at the shader config entry inside the array itself, so it is
    // built right after that entry is pushed, while back() still refers to it. The same holds for
    // the local signature below.
    D3D12_SUBOBJECT_TO_EXPORTS_ASSOCIATION shaderConfigAssociation = {
        &subobjects.back(), static_cast<UINT>(programNamesWide.size()),
        programNamesWide.empty() ? nullptr : programNamesWide.data()};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION, &shaderConfigAssociation});

    // The caller's layout is used as a local root signature, so its arguments are read from each
    // shader table record and not from the command list. The global signature is the device's
    // empty one.
    D3D12_LOCAL_ROOT_SIGNATURE localSignature = {root_signature(desc.pipelineLayout)};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE, &localSignature});
    D3D12_SUBOBJECT_TO_EXPORTS_ASSOCIATION localAssociation = {
        &subobjects.back(), static_cast<UINT>(programNamesWide.size()),
        programNamesWide.empty() ? nullptr : programNamesWide.data()};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_SUBOBJECT_TO_EXPORTS_ASSOCIATION, &localAssociation});

    D3D12_GLOBAL_ROOT_SIGNATURE globalSignature = {root_signature(owner->emptyGlobalPipelineLayout.get())};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_GLOBAL_ROOT_SIGNATURE, &globalSignature});
    D3D12_LOCAL_ROOT_SIGNATURE emptyLocal = {root_signature(owner->emptyLocalPipelineLayout.get())};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_LOCAL_ROOT_SIGNATURE, &emptyLocal});
    D3D12_STATE_OBJECT_CONFIG objectConfig = {
        desc.stateUpdateEnabled ? D3D12_STATE_OBJECT_FLAG_ALLOW_STATE_OBJECT_ADDITIONS : D3D12_STATE_OBJECT_FLAG_NONE};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_STATE_OBJECT_CONFIG, &objectConfig});
    D3D12_RAYTRACING_PIPELINE_CONFIG pipelineConfig = {desc.maxRecursionDepth};
    subobjects.push_back({D3D12_STATE_SUBOBJECT_TYPE_RAYTRACING_PIPELINE_CONFIG, &pipelineConfig});

    D3D12_STATE_OBJECT_DESC objectDesc = {};
    objectDesc.Type = D3D12_STATE_OBJECT_TYPE_RAYTRACING_PIPELINE;
    objectDesc.NumSubobjects = static_cast<UINT>(subobjects.size());
    objectDesc.pSubobjects = subobjects.data();

    const auto* previous = static_cast<const D3D12RaytracingPipeline*>(previousPipeline);
    HRESULT result = S_OK;
    // Extending an existing state object needs both a previous pipeline and updates enabled in
    // this description. If either is missing, the whole pipeline is created from scratch and the
    // previous one is ignored.
    if (previous != nullptr && desc.stateUpdateEnabled) {
        result = owner->d3d->AddToStateObject(&objectDesc, previous->stateObject, IID_PPV_ARGS(&stateObject));
        if (FAILED(result)) report_d3d12_failure("AddToStateObject", result);
    } else {
        result = owner->d3d->CreateStateObject(&objectDesc, IID_PPV_ARGS(&stateObject));
        if (FAILED(result)) report_d3d12_failure("CreateStateObject", result);
    }
    if (FAILED(result)) {
        stateObject = nullptr;
        return;
    }
    result = stateObject->QueryInterface(IID_PPV_ARGS(&stateObjectProperties));
    // The state object is kept on this path, but the program tables stay empty, so getProgram
    // finds no names.
    if (FAILED(result)) {
        stateObjectProperties = nullptr;
        report_d3d12_failure("QueryInterface", result);
        return;
    }
    // programNames and programNamesWide run in step, so one index serves both. The stored
    // identifiers are pointers into memory of the state object and stay valid only while it lives.
    for (size_t i = 0; i < programNames.size(); i++) {
        programIndices[programNames[i]] = static_cast<uint32_t>(programShaderIds.size());
        programShaderIds.push_back(stateObjectProperties->GetShaderIdentifier(programNamesWide[i]));
    }
}

D3D12RaytracingPipeline::~D3D12RaytracingPipeline() {
    // QueryInterface added a reference of its own, so the two pointers are released separately.
    release_d3d12(stateObjectProperties);
    release_d3d12(stateObject);
}

void D3D12RaytracingPipeline::setName(const std::string& name) const { set_object_name(stateObject, name); }

// The result is an index into programShaderIds. A name that is not a program, including a shader
// consumed by a hit group, gives 0.
RenderPipelineProgram D3D12RaytracingPipeline::getProgram(const std::string& name) const {
    const auto found = programIndices.find(name);
    return {found != programIndices.end() ? found->second : 0};
}

}  // namespace tessera
