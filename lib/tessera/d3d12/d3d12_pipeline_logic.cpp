// The root signatures and pipelines of d3d12_logic.hpp: root-signature descriptions of pipeline layouts,
// and graphics pipeline states translated from the interface's records.
#include <algorithm>
#include <climits>

#include "tessera/d3d12/d3d12_logic.hpp"

namespace tessera {

// The returned description borrows its arrays: it points into this object's vectors, and the table
// parameters point on into viewRanges and samplerRanges. The layout must therefore stay alive and
// unchanged for as long as the description is in use.
D3D12_ROOT_SIGNATURE_DESC D3D12RootSignatureLayout::desc() const {
    D3D12_ROOT_SIGNATURE_DESC out = {};
    out.NumParameters = static_cast<UINT>(parameters.size());
    // An empty list gives a null pointer beside a zero count, not whatever data() returns for an
    // empty vector.
    out.pParameters = parameters.empty() ? nullptr : parameters.data();
    out.NumStaticSamplers = static_cast<UINT>(staticSamplers.size());
    out.pStaticSamplers = staticSamplers.empty() ? nullptr : staticSamplers.data();
    out.Flags = flags;
    return out;
}

namespace {

// Whatever isn't listed falls through to SRV, so a new read-write type has to be added to the UAV
// cases or its range would be declared read-only.
D3D12_DESCRIPTOR_RANGE_TYPE range_type(RenderDescriptorRangeType type) {
    switch (type) {
        case RenderDescriptorRangeType::SAMPLER:
            return D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER;
        case RenderDescriptorRangeType::CONSTANT_BUFFER:
            return D3D12_DESCRIPTOR_RANGE_TYPE_CBV;
        case RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_TEXTURE:
        case RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER:
        case RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER:
            return D3D12_DESCRIPTOR_RANGE_TYPE_UAV;
        default:
            return D3D12_DESCRIPTOR_RANGE_TYPE_SRV;
    }
}

// Only static samplers go through this mapping; constants, tables and root descriptors are made
// visible to all stages directly. A stage without its own case also becomes ALL.
D3D12_SHADER_VISIBILITY shader_visibility(RenderShaderVisibility visibility) {
    switch (visibility) {
        case RenderShaderVisibility::VERTEX:
            return D3D12_SHADER_VISIBILITY_VERTEX;
        case RenderShaderVisibility::GEOMETRY:
            return D3D12_SHADER_VISIBILITY_GEOMETRY;
        case RenderShaderVisibility::PIXEL:
            return D3D12_SHADER_VISIBILITY_PIXEL;
        default:
            return D3D12_SHADER_VISIBILITY_ALL;
    }
}

}  // namespace

// Root parameters are laid out in a fixed order: push constants, then for each set its view table
// and its sampler table, then root descriptors. With one push constant range, one set holding both
// views and samplers, and one root descriptor, the constants are parameter 0, the tables 1 and 2,
// and the descriptor 3. Table positions and root descriptor positions are recorded in out as they
// are assigned.
void build_d3d12_root_signature(const RenderPipelineLayoutDesc& desc, D3D12RootSignatureLayout& out) {
    // Everything is emptied first so that a reused layout starts over. Recorded indexes come from
    // parameters.size(), so leftovers would shift every one of them.
    out.parameters.clear();
    out.staticSamplers.clear();
    out.viewRanges.clear();
    out.samplerRanges.clear();
    out.setViewRootIndices.clear();
    out.setSamplerRootIndices.clear();
    out.rootDescriptors.clear();

    // These come first, so push constant range i is always root parameter i and needs no recorded
    // index.
    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        parameter.Constants.ShaderRegister = range.binding;
        parameter.Constants.RegisterSpace = range.set;
        // The size is in bytes and is rounded up to whole 32-bit values: 4 bytes give 1, 6 bytes
        // give (6 + 3) / 4 = 2.
        parameter.Constants.Num32BitValues = (range.size + 3) / 4;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        out.parameters.push_back(parameter);
    }

    // Sized before any table points into them, so the tables' pointers stay valid.
    size_t viewRangeCount = 0;
    size_t samplerRangeCount = 0;
    for (uint32_t s = 0; s < desc.descriptorSetDescsCount; s++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[s];
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            // Immutable samplers become static samplers and take no place in a table. This test
            // must stay the same as the one in the filling pass below, or the cursors there would
            // run past the sized vectors or leave entries unfilled.
            if (range.immutableSampler != nullptr) continue;
            (range.type == RenderDescriptorRangeType::SAMPLER ? samplerRangeCount : viewRangeCount)++;
        }
    }
    out.viewRanges.resize(viewRangeCount);
    out.samplerRanges.resize(samplerRangeCount);

    size_t viewCursor = 0;
    size_t samplerCursor = 0;
    for (uint32_t s = 0; s < desc.descriptorSetDescsCount; s++) {
        const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[s];
        // A set's ranges lie next to each other in each vector, so its table is just the span from
        // these starting positions to where the cursors stand after the set.
        const size_t firstView = viewCursor;
        const size_t firstSampler = samplerCursor;
        // Offsets restart at zero for each set because each set has its own tables. The cursors,
        // by contrast, run on across all sets.
        uint32_t viewOffset = 0;
        uint32_t samplerOffset = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
            // Here immutableSampler is an array of range.count pointers. Each one is dereferenced
            // as a D3D12Sampler, so all of them must be valid while the layout is built; their
            // settings are copied, not referenced.
            if (range.immutableSampler != nullptr) {
                for (uint32_t i = 0; i < range.count; i++) {
                    const auto* sampler = static_cast<const D3D12Sampler*>(range.immutableSampler[i]);
                    const D3D12_SAMPLER_DESC& native = sampler->samplerDesc;
                    D3D12_STATIC_SAMPLER_DESC staticSampler = {};
                    staticSampler.Filter = native.Filter;
                    staticSampler.AddressU = native.AddressU;
                    staticSampler.AddressV = native.AddressV;
                    staticSampler.AddressW = native.AddressW;
                    staticSampler.MipLODBias = native.MipLODBias;
                    staticSampler.MaxAnisotropy = native.MaxAnisotropy;
                    staticSampler.ComparisonFunc = native.ComparisonFunc;
                    staticSampler.MinLOD = native.MinLOD;
                    staticSampler.MaxLOD = native.MaxLOD;
                    // A static sampler can't carry a free RGBA border colour, only one of
                    // Direct3D's fixed choices, so the colour is picked from the interface's value
                    // and anything unlisted becomes transparent black.
                    switch (sampler->borderColor) {
                        case RenderBorderColor::OPAQUE_BLACK:
                            staticSampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_BLACK;
                            break;
                        case RenderBorderColor::OPAQUE_WHITE:
                            staticSampler.BorderColor = D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE;
                            break;
                        default:
                            staticSampler.BorderColor = D3D12_STATIC_BORDER_COLOR_TRANSPARENT_BLACK;
                            break;
                    }
                    staticSampler.ShaderRegister = range.binding;
                    // A set's position in the layout serves as its register space, so two sets can
                    // use the same binding numbers without clashing.
                    staticSampler.RegisterSpace = s;
                    staticSampler.ShaderVisibility = shader_visibility(sampler->shaderVisibility);
                    out.staticSamplers.push_back(staticSampler);
                }
                continue;
            }
            const bool isSampler = range.type == RenderDescriptorRangeType::SAMPLER;
            D3D12_DESCRIPTOR_RANGE& native =
                isSampler ? out.samplerRanges[samplerCursor++] : out.viewRanges[viewCursor++];
            // Views and samplers are counted apart because Direct3D 12 keeps samplers in a heap of
            // their own and doesn't let them share a table with views. For ranges of 3 views, 2
            // samplers and 4 views, the views start at 0 and 3 and the samplers at 0.
            uint32_t& runningOffset = isSampler ? samplerOffset : viewOffset;
            native.RangeType = range_type(range.type);
            // Only the last range of a set may be unbounded, since nothing could be placed after
            // it in the table. UINT_MAX is Direct3D's mark for an unbounded range.
            const bool boundless = set.lastRangeIsBoundless && r + 1 == set.descriptorRangesCount;
            native.NumDescriptors = boundless ? UINT_MAX : range.count;
            native.BaseShaderRegister = range.binding;
            native.RegisterSpace = s;
            native.OffsetInDescriptorsFromTableStart = runningOffset;
            runningOffset += range.count;
        }

        auto appendTable = [&](std::vector<D3D12_DESCRIPTOR_RANGE>& ranges, size_t first, size_t end) {
            D3D12_ROOT_PARAMETER parameter = {};
            parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE;
            parameter.DescriptorTable.NumDescriptorRanges = static_cast<UINT>(end - first);
            parameter.DescriptorTable.pDescriptorRanges = ranges.data() + first;
            parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
            out.parameters.push_back(parameter);
        };
        // Both index lists get one entry per set, even when no table is appended, so they can be
        // looked up by set number. The entry for an absent table holds the number of whichever
        // parameter comes next: a set with only samplers, starting at parameter 2, records 2 in
        // both lists.
        out.setViewRootIndices.push_back(static_cast<uint32_t>(out.parameters.size()));
        if (viewCursor > firstView) appendTable(out.viewRanges, firstView, viewCursor);
        out.setSamplerRootIndices.push_back(static_cast<uint32_t>(out.parameters.size()));
        if (samplerCursor > firstSampler) appendTable(out.samplerRanges, firstSampler, samplerCursor);
    }

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; i++) {
        const RenderRootDescriptorDesc& root = desc.rootDescriptorDescs[i];
        // Taken before the push, the size is exactly the index this descriptor's parameter is
        // about to get.
        out.rootDescriptors.push_back({static_cast<uint32_t>(out.parameters.size()), root.type});
        D3D12_ROOT_PARAMETER parameter = {};
        switch (root.type) {
            case RenderRootDescriptorType::CONSTANT_BUFFER:
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_CBV;
                break;
            case RenderRootDescriptorType::SHADER_RESOURCE:
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_SRV;
                break;
            default:
                // Any other type still takes its root parameter, so the indexes the caller counts hold.
                parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_UAV;
                break;
        }
        parameter.Descriptor.ShaderRegister = root.shaderRegister;
        parameter.Descriptor.RegisterSpace = root.registerSpace;
        parameter.ShaderVisibility = D3D12_SHADER_VISIBILITY_ALL;
        out.parameters.push_back(parameter);
    }

    uint32_t flags = D3D12_ROOT_SIGNATURE_FLAG_NONE;
    if (desc.isLocal) flags |= D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE;
    // Direct3D refuses a pipeline that has input elements if its root signature lacks this flag.
    if (desc.allowInputLayout) flags |= D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    out.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(flags);
}

// ---- Pipelines ------------------------------------------------------------------------------------

D3D12_BLEND to_d3d12_blend(RenderBlend blend) {
    const uint32_t value = static_cast<uint32_t>(blend);
    // From 2 to 11 the two enumerations share their numbers, so a cast is enough.
    if (value >= 2 && value <= 11) return static_cast<D3D12_BLEND>(value);
    // The interface has no 12/13 gap: BLEND_FACTOR onwards sit two below their Direct3D numbers.
    if (value >= 12 && value <= 17) return static_cast<D3D12_BLEND>(value + 2);
    // Direct3D's ZERO is 1, so an interface value of 1 ends here correctly, together with 0 and
    // anything above 17. The result is always a valid enumerator.
    return D3D12_BLEND_ZERO;
}

// Values 2 to 5 carry over unchanged. ADD is 1 in Direct3D, so the fallback serves both 1 and
// out-of-range values.
D3D12_BLEND_OP to_d3d12_blend_op(RenderBlendOperation operation) {
    const uint32_t value = static_cast<uint32_t>(operation);
    return (value >= 2 && value <= 5) ? static_cast<D3D12_BLEND_OP>(value) : D3D12_BLEND_OP_ADD;
}

// Direct3D numbers its logic operations from 0, one below the interface: 2 becomes 1 (SET) and 16
// becomes 15. An input of 1 reaches CLEAR, which is 0, through the fallback.
D3D12_LOGIC_OP to_d3d12_logic_op(RenderLogicOperation operation) {
    const uint32_t value = static_cast<uint32_t>(operation);
    return (value >= 2 && value <= 16) ? static_cast<D3D12_LOGIC_OP>(value - 1) : D3D12_LOGIC_OP_CLEAR;
}

// The numbers agree from 2 to 8. NEVER, Direct3D's 1, is also the answer for unknown values, so a
// bad value makes the test fail everything.
D3D12_COMPARISON_FUNC to_d3d12_comparison(RenderComparisonFunction function) {
    const uint32_t value = static_cast<uint32_t>(function);
    return (value >= 2 && value <= 8) ? static_cast<D3D12_COMPARISON_FUNC>(value) : D3D12_COMPARISON_FUNC_NEVER;
}

// KEEP is 1 in Direct3D and doubles as the fallback, so an unknown operation leaves the stencil
// value alone.
D3D12_STENCIL_OP to_d3d12_stencil_op(RenderStencilOp operation) {
    const uint32_t value = static_cast<uint32_t>(operation);
    return (value >= 2 && value <= 8) ? static_cast<D3D12_STENCIL_OP>(value) : D3D12_STENCIL_OP_KEEP;
}

// Fills the fixed-function part of the pipeline state; shaders and the root signature are not set
// here. Unsupported input is rejected before any state is built, so the caller gets either a
// complete translation or nullopt. The reason string is written only on failure, and only if a
// pointer was given.
std::optional<D3D12GraphicsPipelineState> translate_d3d12_graphics_pipeline(const RenderGraphicsPipelineDesc& desc,
                                                                            std::string* failureReason) {
    auto fail = [&](const char* reason) -> std::optional<D3D12GraphicsPipelineState> {
        if (failureReason != nullptr) *failureReason = reason;
        return std::nullopt;
    };
    if (desc.primitiveTopology == RenderPrimitiveTopology::TRIANGLE_FAN) {
        return fail("Direct3D 12 cannot draw triangle fans; no pipeline state was made for the fan pipeline.");
    }
    const uint32_t cull = static_cast<uint32_t>(desc.cullMode);
    // Unlike the blend and comparison conversions, a bad cull mode is refused, not replaced. The
    // check is what allows the plain cast to D3D12_CULL_MODE further down, where NONE, FRONT and
    // BACK are 1, 2 and 3.
    if (cull < 1 || cull > 3) return fail("The pipeline's cull mode is not NONE, FRONT or BACK; no pipeline state.");

    D3D12GraphicsPipelineState out;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC& native = out.desc;
    native.BlendState.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    native.BlendState.IndependentBlendEnable = FALSE;
    // Direct3D 12 has eight render target slots, and the bound keeps a larger count from writing
    // past the array.
    for (uint32_t i = 0; i < desc.renderTargetCount && i < 8; i++) {
        const RenderBlendDesc& blend = desc.renderTargetBlend[i];
        D3D12_RENDER_TARGET_BLEND_DESC& target = native.BlendState.RenderTarget[i];
        target.BlendEnable = blend.blendEnabled;
        target.LogicOpEnable = desc.logicOpEnabled;
        target.SrcBlend = to_d3d12_blend(blend.srcBlend);
        target.DestBlend = to_d3d12_blend(blend.dstBlend);
        target.BlendOp = to_d3d12_blend_op(blend.blendOp);
        target.SrcBlendAlpha = to_d3d12_blend(blend.srcBlendAlpha);
        target.DestBlendAlpha = to_d3d12_blend(blend.dstBlendAlpha);
        target.BlendOpAlpha = to_d3d12_blend_op(blend.blendOpAlpha);
        // The interface has one logic operation for the whole pipeline, so it is repeated in each
        // target.
        target.LogicOp = to_d3d12_logic_op(desc.logicOp);
        target.RenderTargetWriteMask = blend.renderTargetWriteMask;
    }
    // All bits set means no sample is masked out; a zero mask would discard every sample.
    native.SampleMask = 0xFFFFFFFFu;

    native.RasterizerState.FillMode = D3D12_FILL_MODE_SOLID;
    native.RasterizerState.CullMode = static_cast<D3D12_CULL_MODE>(cull);
    native.RasterizerState.FrontCounterClockwise = desc.frontFace == RenderFrontFace::COUNTER_CLOCKWISE;
    native.RasterizerState.DepthBias = desc.depthBias;
    native.RasterizerState.DepthBiasClamp = desc.depthBiasClamp;
    native.RasterizerState.SlopeScaledDepthBias = desc.slopeScaledDepthBias;
    native.RasterizerState.DepthClipEnable = desc.depthClipEnabled;

    D3D12_DEPTH_STENCIL_DESC& depth = native.DepthStencilState;
    depth.DepthEnable = desc.depthEnabled;
    // With the depth test disabled Direct3D writes no depth either, so this mask matters only when
    // depthEnabled is set.
    depth.DepthWriteMask = desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    depth.DepthFunc = to_d3d12_comparison(desc.depthFunction);
    depth.StencilEnable = desc.stencilEnabled;
    // Stencil masks are 8 bits wide in Direct3D, so higher bits are dropped: 0x1F0 becomes 0xF0.
    depth.StencilReadMask = static_cast<UINT8>(desc.stencilReadMask & 0xFF);
    depth.StencilWriteMask = static_cast<UINT8>(desc.stencilWriteMask & 0xFF);
    auto face = [](const RenderStencilOpDesc& in) {
        D3D12_DEPTH_STENCILOP_DESC op = {};
        op.StencilFailOp = to_d3d12_stencil_op(in.failOp);
        op.StencilDepthFailOp = to_d3d12_stencil_op(in.depthFailOp);
        op.StencilPassOp = to_d3d12_stencil_op(in.passOp);
        op.StencilFunc = to_d3d12_comparison(in.compareFunction);
        return op;
    };
    depth.FrontFace = face(desc.stencilFrontFace);
    depth.BackFace = face(desc.stencilBackFace);

    out.inputElements.reserve(desc.inputElementsCount);
    for (uint32_t i = 0; i < desc.inputElementsCount; i++) {
        const RenderInputElement& element = desc.inputElements[i];
        D3D12_INPUT_ELEMENT_DESC native_element = {};
        // Only the pointer is kept, so the caller's semantic names must outlive the returned
        // state.
        native_element.SemanticName = element.semanticName;
        native_element.SemanticIndex = element.semanticIndex;
        native_element.Format = to_dxgi_format(element.format);
        native_element.InputSlot = element.slotIndex;
        native_element.AlignedByteOffset = element.alignedByteOffset;
        native_element.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
        // The first slot whose index matches decides the element's class. Without a match the
        // element stays per-vertex with a step rate of 0, the only rate Direct3D accepts for
        // per-vertex data.
        for (uint32_t s = 0; s < desc.inputSlotsCount; s++) {
            const RenderInputSlot& slot = desc.inputSlots[s];
            if (slot.index != element.slotIndex) continue;
            if (slot.classification == RenderInputSlotClassification::PER_INSTANCE_DATA) {
                native_element.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA;
                native_element.InstanceDataStepRate = 1;
            }
            break;
        }
        out.inputElements.push_back(native_element);
    }
    native.InputLayout.NumElements = static_cast<UINT>(out.inputElements.size());
    // The pointer is taken once the vector is complete, because growth could move the elements.
    // Moving the vector out on return keeps its buffer and so this pointer, but a plain
    // member-by-member copy of the state would still point at the source's elements.
    native.InputLayout.pInputElementDescs = out.inputElements.empty() ? nullptr : out.inputElements.data();

    // In strips, index 0xFFFF ends the current strip and starts a new one. For lists the cut is
    // disabled, so 0xFFFF stays an ordinary vertex index.
    switch (desc.primitiveTopology) {
        case RenderPrimitiveTopology::LINE_STRIP:
        case RenderPrimitiveTopology::TRIANGLE_STRIP:
            native.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF;
            break;
        default:
            native.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
            break;
    }
    // A Direct3D pipeline state records only the class of primitive, so lists and strips share a
    // value. The exact topology is set on the command list, which is why it is kept separately in
    // out.topology.
    switch (desc.primitiveTopology) {
        case RenderPrimitiveTopology::POINT_LIST:
            native.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT;
            break;
        case RenderPrimitiveTopology::LINE_LIST:
        case RenderPrimitiveTopology::LINE_STRIP:
            native.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE;
            break;
        case RenderPrimitiveTopology::TRIANGLE_LIST:
        case RenderPrimitiveTopology::TRIANGLE_STRIP:
            native.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE;
            break;
        default:
            native.PrimitiveTopologyType = D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED;
            break;
    }
    const uint32_t topology = static_cast<uint32_t>(desc.primitiveTopology);
    // The interface's list and strip values are Direct3D's own.
    out.topology = (topology >= 1 && topology <= 5) ? topology : uint32_t(D3D_PRIMITIVE_TOPOLOGY_UNDEFINED);

    // The same limit of eight as in the blend loop: a count of 10 is cut to 8, and the formats
    // beyond that are ignored.
    native.NumRenderTargets = std::min(desc.renderTargetCount, 8u);
    for (uint32_t i = 0; i < native.NumRenderTargets; i++)
        native.RTVFormats[i] = to_dxgi_format(desc.renderTargetFormat[i]);
    native.DSVFormat = to_dxgi_format(desc.depthTargetFormat, D3D12FormatUse::DEPTH_STENCIL_VIEW);
    native.SampleDesc.Count = desc.multisampling.sampleCount;
    // Quality level 0 exists for every sample count a format supports, so it needs no device
    // query. The count itself is passed on unchanged and must be at least 1.
    native.SampleDesc.Quality = 0;
    return out;
}

}  // namespace tessera
