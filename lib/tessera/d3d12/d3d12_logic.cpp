#include "tessera/d3d12/d3d12_logic.hpp"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>
#include <iterator>

#include "tessera/render_helpers.hpp"

namespace tessera {

// ---- Descriptor heaps ----------------------------------------------------------------------------

D3D12DescriptorFreeList::D3D12DescriptorFreeList(uint32_t capacity) : capacity_(capacity) {
    if (capacity == 0) return;
    sizeAtStart_.assign(capacity, 0);
    startAtEnd_.assign(capacity, 0);
    next_.assign(capacity, kNone);
    prev_.assign(capacity, kNone);
    head_.assign(size_t(capacity) + 1, kNone);
    tail_.assign(size_t(capacity) + 1, kNone);
    sizeBits_.assign((size_t(capacity) + 1 + 63) / 64, 0);
    summaryBits_.assign((sizeBits_.size() + 63) / 64, 0);
    insertBlock(0, capacity);
    freeCount_ = capacity;
}

void D3D12DescriptorFreeList::insertBlock(uint32_t offset, uint32_t size) {
    // A block already starting here stays as it is.
    if (sizeAtStart_[offset] != 0) return;
    sizeAtStart_[offset] = size;
    startAtEnd_[offset + size - 1] = offset + 1;
    next_[offset] = kNone;
    prev_[offset] = tail_[size];
    if (tail_[size] != kNone) {
        next_[tail_[size]] = offset;
    } else {
        head_[size] = offset;
        sizeBits_[size / 64] |= 1ull << (size % 64);
        summaryBits_[size / 4096] |= 1ull << ((size / 64) % 64);
    }
    tail_[size] = offset;
}

void D3D12DescriptorFreeList::removeBlock(uint32_t offset) {
    const uint32_t size = sizeAtStart_[offset];
    const uint32_t before = prev_[offset];
    const uint32_t after = next_[offset];
    if (before != kNone) {
        next_[before] = after;
    } else {
        head_[size] = after;
    }
    if (after != kNone) {
        prev_[after] = before;
    } else {
        tail_[size] = before;
    }
    if (head_[size] == kNone) {
        uint64_t& word = sizeBits_[size / 64];
        word &= ~(1ull << (size % 64));
        if (word == 0) summaryBits_[size / 4096] &= ~(1ull << ((size / 64) % 64));
    }
    sizeAtStart_[offset] = 0;
    startAtEnd_[offset + size - 1] = 0;
}

uint32_t D3D12DescriptorFreeList::smallestSizeAtLeast(uint32_t count) const {
    if (count > capacity_) return kNone;
    const uint32_t word = count / 64;
    const uint64_t here = sizeBits_[word] & (~0ull << (count % 64));
    if (here != 0) return word * 64 + static_cast<uint32_t>(std::countr_zero(here));
    const uint32_t nextWord = word + 1;
    for (size_t s = nextWord / 64; s < summaryBits_.size(); s++) {
        uint64_t bits = summaryBits_[s];
        if (s == nextWord / 64) bits &= ~0ull << (nextWord % 64);
        if (bits == 0) continue;
        const size_t w = s * 64 + static_cast<size_t>(std::countr_zero(bits));
        return static_cast<uint32_t>(w * 64 + static_cast<size_t>(std::countr_zero(sizeBits_[w])));
    }
    return kNone;
}

uint32_t D3D12DescriptorFreeList::allocate(uint32_t count) {
    std::lock_guard lock(allocationMutex_);
    if (freeCount_ < count || count == 0) return kD3D12NoSlot;
    const uint32_t size = smallestSizeAtLeast(count);
    if (size == kNone) return kD3D12NoSlot;
    const uint32_t offset = head_[size];
    removeBlock(offset);
    if (size > count) insertBlock(offset + count, size - count);
    freeCount_ -= count;
    return offset;
}

void D3D12DescriptorFreeList::free(uint32_t offset, uint32_t count) {
    std::lock_guard lock(allocationMutex_);
    // Outside the heap there is nothing to give back to.
    if (count == 0 || offset >= capacity_ || count > capacity_ - offset) return;
    freeCount_ += count;
    uint32_t start = offset;
    uint32_t size = count;
    if (offset > 0 && startAtEnd_[offset - 1] != 0) {
        const uint32_t below = startAtEnd_[offset - 1] - 1;
        size += sizeAtStart_[below];
        start = below;
        removeBlock(below);
    }
    const uint32_t end = offset + count;
    if (end < capacity_ && sizeAtStart_[end] != 0) {
        size += sizeAtStart_[end];
        removeBlock(end);
    }
    insertBlock(start, size);
}

uint32_t D3D12DescriptorFreeList::freeCount() const {
    std::lock_guard lock(allocationMutex_);
    return freeCount_;
}

std::vector<std::pair<uint32_t, uint32_t>> D3D12DescriptorFreeList::freeBlocks() const {
    std::lock_guard lock(allocationMutex_);
    std::vector<std::pair<uint32_t, uint32_t>> blocks;
    for (uint32_t offset = 0; offset < capacity_;) {
        const uint32_t size = sizeAtStart_[offset];
        if (size == 0) {
            offset++;
            continue;
        }
        blocks.emplace_back(offset, size);
        offset += size;
    }
    return blocks;
}

// ---- Descriptor sets ------------------------------------------------------------------------------

void D3D12DescriptorSetSlots::add(const D3D12DescriptorRun& entry) {
    if (runCount_ < kInlineRuns) {
        inline_[runCount_] = entry;
    } else {
        more_.push_back(entry);
    }
    runCount_++;
}

const D3D12DescriptorRun& D3D12DescriptorSetSlots::run(uint32_t index) const {
    return index < kInlineRuns ? inline_[index] : more_[index - kInlineRuns];
}

const D3D12DescriptorRun* D3D12DescriptorSetSlots::runOf(uint32_t descriptorIndex) const {
    if (runCount_ == 0) return nullptr;
    for (uint32_t r = 0; r + 1 < runCount_; r++) {
        const D3D12DescriptorRun& candidate = run(r);
        if (descriptorIndex < candidate.firstIndex + candidate.count) return &candidate;
    }
    return &run(runCount_ - 1);
}

uint32_t D3D12DescriptorSetSlots::runPosition(uint32_t descriptorIndex, D3D12DescriptorHeapKind heap,
                                              uint32_t runCount) const {
    const D3D12DescriptorRun* entry = runOf(descriptorIndex);
    if (entry == nullptr || entry->heap != heap) return kD3D12NoSlot;
    const uint64_t position = uint64_t(entry->heapIndex) + (descriptorIndex - entry->firstIndex);
    return position < runCount ? static_cast<uint32_t>(position) : kD3D12NoSlot;
}

D3D12DescriptorSetSlots map_d3d12_descriptor_set(const RenderDescriptorSetDesc& desc) {
    D3D12DescriptorSetSlots out;
    uint32_t views = 0;
    uint32_t samplers = 0;
    uint32_t slots = 0;
    const uint32_t rangeCount = desc.descriptorRangesCount;
    for (uint32_t r = 0; r < rangeCount; r++) {
        const RenderDescriptorRange& range = desc.descriptorRanges[r];
        const bool boundless = desc.lastRangeIsBoundless && r + 1 == rangeCount;
        // A boundless range is one descriptor slot that addresses boundlessRangeSize heap slots.
        const uint32_t slotCount = boundless ? 1 : range.count;
        if (slotCount == 0) continue;
        D3D12DescriptorRun entry{slots, slotCount, range.type, D3D12DescriptorHeapKind::NONE, 0};
        uint32_t* counter = nullptr;
        if (range.immutableSampler != nullptr) {
            // Static samplers of the root signature: no heap slot, never written.
            entry.heap = D3D12DescriptorHeapKind::NONE;
            entry.heapIndex = views;
        } else if (range.type == RenderDescriptorRangeType::SAMPLER) {
            entry.heap = D3D12DescriptorHeapKind::SAMPLER;
            entry.heapIndex = samplers;
            counter = &samplers;
        } else {
            entry.heap = D3D12DescriptorHeapKind::VIEW;
            entry.heapIndex = views;
            counter = &views;
        }
        if (counter != nullptr) *counter += boundless ? desc.boundlessRangeSize : range.count;
        out.add(entry);
        slots += slotCount;
    }
    out.viewCount = views;
    out.samplerCount = samplers;
    return out;
}

// ---- Samplers and shaders -------------------------------------------------------------------------

D3D12_SAMPLER_DESC to_d3d12_sampler_desc(const RenderSamplerDesc& desc) {
    D3D12_SAMPLER_DESC out = {};
    if (desc.anisotropyEnabled) {
        out.Filter = desc.comparisonEnabled ? D3D12_FILTER_COMPARISON_ANISOTROPIC : D3D12_FILTER_ANISOTROPIC;
    } else {
        uint32_t filter = 0;
        if (desc.minFilter == RenderFilter::LINEAR) filter |= 0x10;
        if (desc.magFilter == RenderFilter::LINEAR) filter |= 0x04;
        if (desc.mipmapMode == RenderMipmapMode::LINEAR) filter |= 0x01;
        if (desc.comparisonEnabled) filter |= 0x80;
        out.Filter = static_cast<D3D12_FILTER>(filter);
    }
    auto address = [](RenderTextureAddressMode mode) {
        const uint32_t value = static_cast<uint32_t>(mode);
        return (value >= 2 && value <= 5) ? static_cast<D3D12_TEXTURE_ADDRESS_MODE>(value)
                                          : D3D12_TEXTURE_ADDRESS_MODE_WRAP;
    };
    out.AddressU = address(desc.addressU);
    out.AddressV = address(desc.addressV);
    out.AddressW = address(desc.addressW);
    out.MipLODBias = desc.mipLODBias;
    out.MaxAnisotropy = desc.anisotropyEnabled ? desc.maxAnisotropy : 1;
    const uint32_t comparison = static_cast<uint32_t>(desc.comparisonFunc);
    out.ComparisonFunc = (desc.comparisonEnabled && comparison >= 2 && comparison <= 8)
                             ? static_cast<D3D12_COMPARISON_FUNC>(comparison)
                             : D3D12_COMPARISON_FUNC_NEVER;
    const float white = desc.borderColor == RenderBorderColor::OPAQUE_WHITE ? 1.0f : 0.0f;
    const bool opaque =
        desc.borderColor == RenderBorderColor::OPAQUE_BLACK || desc.borderColor == RenderBorderColor::OPAQUE_WHITE;
    out.BorderColor[0] = out.BorderColor[1] = out.BorderColor[2] = white;
    out.BorderColor[3] = opaque ? 1.0f : 0.0f;
    out.MinLOD = desc.minLOD;
    out.MaxLOD = desc.maxLOD;
    return out;
}

D3D12Sampler::D3D12Sampler(D3D12Device* owner, const RenderSamplerDesc& desc)
    : samplerDesc(to_d3d12_sampler_desc(desc)),
      device(owner),
      borderColor(desc.borderColor),
      shaderVisibility(desc.shaderVisibility) {}

D3D12Shader::D3D12Shader(D3D12Device* owner, const void* data, uint64_t size, const char* entryPoint,
                         RenderShaderFormat shaderFormat)
    : device(owner), format(shaderFormat) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    if (bytes != nullptr) code.assign(bytes, bytes + size);
    if (entryPoint != nullptr) entryPointName = entryPoint;
}

// ---- Root signatures ------------------------------------------------------------------------------

D3D12_ROOT_SIGNATURE_DESC D3D12RootSignatureLayout::desc() const {
    D3D12_ROOT_SIGNATURE_DESC out = {};
    out.NumParameters = static_cast<UINT>(parameters.size());
    out.pParameters = parameters.empty() ? nullptr : parameters.data();
    out.NumStaticSamplers = static_cast<UINT>(staticSamplers.size());
    out.pStaticSamplers = staticSamplers.empty() ? nullptr : staticSamplers.data();
    out.Flags = flags;
    return out;
}

namespace {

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

void build_d3d12_root_signature(const RenderPipelineLayoutDesc& desc, D3D12RootSignatureLayout& out) {
    out.parameters.clear();
    out.staticSamplers.clear();
    out.viewRanges.clear();
    out.samplerRanges.clear();
    out.setViewRootIndices.clear();
    out.setSamplerRootIndices.clear();
    out.rootDescriptors.clear();

    for (uint32_t i = 0; i < desc.pushConstantRangesCount; i++) {
        const RenderPushConstantRange& range = desc.pushConstantRanges[i];
        D3D12_ROOT_PARAMETER parameter = {};
        parameter.ParameterType = D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS;
        parameter.Constants.ShaderRegister = range.binding;
        parameter.Constants.RegisterSpace = range.set;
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
        const size_t firstView = viewCursor;
        const size_t firstSampler = samplerCursor;
        uint32_t viewOffset = 0;
        uint32_t samplerOffset = 0;
        for (uint32_t r = 0; r < set.descriptorRangesCount; r++) {
            const RenderDescriptorRange& range = set.descriptorRanges[r];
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
                    staticSampler.RegisterSpace = s;
                    staticSampler.ShaderVisibility = shader_visibility(sampler->shaderVisibility);
                    out.staticSamplers.push_back(staticSampler);
                }
                continue;
            }
            const bool isSampler = range.type == RenderDescriptorRangeType::SAMPLER;
            D3D12_DESCRIPTOR_RANGE& native =
                isSampler ? out.samplerRanges[samplerCursor++] : out.viewRanges[viewCursor++];
            uint32_t& runningOffset = isSampler ? samplerOffset : viewOffset;
            native.RangeType = range_type(range.type);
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
        out.setViewRootIndices.push_back(static_cast<uint32_t>(out.parameters.size()));
        if (viewCursor > firstView) appendTable(out.viewRanges, firstView, viewCursor);
        out.setSamplerRootIndices.push_back(static_cast<uint32_t>(out.parameters.size()));
        if (samplerCursor > firstSampler) appendTable(out.samplerRanges, firstSampler, samplerCursor);
    }

    for (uint32_t i = 0; i < desc.rootDescriptorDescsCount; i++) {
        const RenderRootDescriptorDesc& root = desc.rootDescriptorDescs[i];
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
    if (desc.allowInputLayout) flags |= D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT;
    out.flags = static_cast<D3D12_ROOT_SIGNATURE_FLAGS>(flags);
}

// ---- Pipelines ------------------------------------------------------------------------------------

D3D12_BLEND to_d3d12_blend(RenderBlend blend) {
    const uint32_t value = static_cast<uint32_t>(blend);
    if (value >= 2 && value <= 11) return static_cast<D3D12_BLEND>(value);
    // The interface has no 12/13 gap: BLEND_FACTOR onwards sit two below their Direct3D numbers.
    if (value >= 12 && value <= 17) return static_cast<D3D12_BLEND>(value + 2);
    return D3D12_BLEND_ZERO;
}

D3D12_BLEND_OP to_d3d12_blend_op(RenderBlendOperation operation) {
    const uint32_t value = static_cast<uint32_t>(operation);
    return (value >= 2 && value <= 5) ? static_cast<D3D12_BLEND_OP>(value) : D3D12_BLEND_OP_ADD;
}

D3D12_LOGIC_OP to_d3d12_logic_op(RenderLogicOperation operation) {
    const uint32_t value = static_cast<uint32_t>(operation);
    return (value >= 2 && value <= 16) ? static_cast<D3D12_LOGIC_OP>(value - 1) : D3D12_LOGIC_OP_CLEAR;
}

D3D12_COMPARISON_FUNC to_d3d12_comparison(RenderComparisonFunction function) {
    const uint32_t value = static_cast<uint32_t>(function);
    return (value >= 2 && value <= 8) ? static_cast<D3D12_COMPARISON_FUNC>(value) : D3D12_COMPARISON_FUNC_NEVER;
}

D3D12_STENCIL_OP to_d3d12_stencil_op(RenderStencilOp operation) {
    const uint32_t value = static_cast<uint32_t>(operation);
    return (value >= 2 && value <= 8) ? static_cast<D3D12_STENCIL_OP>(value) : D3D12_STENCIL_OP_KEEP;
}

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
    if (cull < 1 || cull > 3) return fail("The pipeline's cull mode is not NONE, FRONT or BACK; no pipeline state.");

    D3D12GraphicsPipelineState out;
    D3D12_GRAPHICS_PIPELINE_STATE_DESC& native = out.desc;
    native.BlendState.AlphaToCoverageEnable = desc.alphaToCoverageEnabled;
    native.BlendState.IndependentBlendEnable = FALSE;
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
        target.LogicOp = to_d3d12_logic_op(desc.logicOp);
        target.RenderTargetWriteMask = blend.renderTargetWriteMask;
    }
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
    depth.DepthWriteMask = desc.depthWriteEnabled ? D3D12_DEPTH_WRITE_MASK_ALL : D3D12_DEPTH_WRITE_MASK_ZERO;
    depth.DepthFunc = to_d3d12_comparison(desc.depthFunction);
    depth.StencilEnable = desc.stencilEnabled;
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
        native_element.SemanticName = element.semanticName;
        native_element.SemanticIndex = element.semanticIndex;
        native_element.Format = to_dxgi_format(element.format);
        native_element.InputSlot = element.slotIndex;
        native_element.AlignedByteOffset = element.alignedByteOffset;
        native_element.InputSlotClass = D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA;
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
    native.InputLayout.pInputElementDescs = out.inputElements.empty() ? nullptr : out.inputElements.data();

    switch (desc.primitiveTopology) {
        case RenderPrimitiveTopology::LINE_STRIP:
        case RenderPrimitiveTopology::TRIANGLE_STRIP:
            native.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF;
            break;
        default:
            native.IBStripCutValue = D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED;
            break;
    }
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

    native.NumRenderTargets = std::min(desc.renderTargetCount, 8u);
    for (uint32_t i = 0; i < native.NumRenderTargets; i++)
        native.RTVFormats[i] = to_dxgi_format(desc.renderTargetFormat[i]);
    native.DSVFormat = to_dxgi_format(desc.depthTargetFormat, D3D12FormatUse::DEPTH_STENCIL_VIEW);
    native.SampleDesc.Count = desc.multisampling.sampleCount;
    native.SampleDesc.Quality = 0;
    return out;
}

// ---- Formats, heaps and resources -------------------------------------------------------------------

namespace {

// In the interface's order, which follows DXGI's names.
constexpr DXGI_FORMAT kDxgiFormats[] = {
    DXGI_FORMAT_UNKNOWN,
    DXGI_FORMAT_R32G32B32A32_TYPELESS,
    DXGI_FORMAT_R32G32B32A32_FLOAT,
    DXGI_FORMAT_R32G32B32A32_UINT,
    DXGI_FORMAT_R32G32B32A32_SINT,
    DXGI_FORMAT_R32G32B32_TYPELESS,
    DXGI_FORMAT_R32G32B32_FLOAT,
    DXGI_FORMAT_R32G32B32_UINT,
    DXGI_FORMAT_R32G32B32_SINT,
    DXGI_FORMAT_R16G16B16A16_TYPELESS,
    DXGI_FORMAT_R16G16B16A16_FLOAT,
    DXGI_FORMAT_R16G16B16A16_UNORM,
    DXGI_FORMAT_R16G16B16A16_UINT,
    DXGI_FORMAT_R16G16B16A16_SNORM,
    DXGI_FORMAT_R16G16B16A16_SINT,
    DXGI_FORMAT_R32G32_TYPELESS,
    DXGI_FORMAT_R32G32_FLOAT,
    DXGI_FORMAT_R32G32_UINT,
    DXGI_FORMAT_R32G32_SINT,
    DXGI_FORMAT_R8G8B8A8_TYPELESS,
    DXGI_FORMAT_R8G8B8A8_UNORM,
    DXGI_FORMAT_R8G8B8A8_UINT,
    DXGI_FORMAT_R8G8B8A8_SNORM,
    DXGI_FORMAT_R8G8B8A8_SINT,
    DXGI_FORMAT_B8G8R8A8_UNORM,
    DXGI_FORMAT_R16G16_TYPELESS,
    DXGI_FORMAT_R16G16_FLOAT,
    DXGI_FORMAT_R16G16_UNORM,
    DXGI_FORMAT_R16G16_UINT,
    DXGI_FORMAT_R16G16_SNORM,
    DXGI_FORMAT_R16G16_SINT,
    DXGI_FORMAT_R32_TYPELESS,
    DXGI_FORMAT_D32_FLOAT,
    // Typeless, so that the same resource can have a depth view and a shader view.
    DXGI_FORMAT_R32G8X24_TYPELESS,
    DXGI_FORMAT_R32_FLOAT,
    DXGI_FORMAT_R32_UINT,
    DXGI_FORMAT_R32_SINT,
    DXGI_FORMAT_R8G8_TYPELESS,
    DXGI_FORMAT_R8G8_UNORM,
    DXGI_FORMAT_R8G8_UINT,
    DXGI_FORMAT_R8G8_SNORM,
    DXGI_FORMAT_R8G8_SINT,
    DXGI_FORMAT_R16_TYPELESS,
    DXGI_FORMAT_R16_FLOAT,
    DXGI_FORMAT_D16_UNORM,
    DXGI_FORMAT_R16_UNORM,
    DXGI_FORMAT_R16_UINT,
    DXGI_FORMAT_R16_SNORM,
    DXGI_FORMAT_R16_SINT,
    DXGI_FORMAT_R8_TYPELESS,
    DXGI_FORMAT_R8_UNORM,
    DXGI_FORMAT_R8_UINT,
    DXGI_FORMAT_R8_SNORM,
    DXGI_FORMAT_R8_SINT,
    DXGI_FORMAT_BC1_TYPELESS,
    DXGI_FORMAT_BC1_UNORM,
    DXGI_FORMAT_BC1_UNORM_SRGB,
    DXGI_FORMAT_BC2_TYPELESS,
    DXGI_FORMAT_BC2_UNORM,
    DXGI_FORMAT_BC2_UNORM_SRGB,
    DXGI_FORMAT_BC3_TYPELESS,
    DXGI_FORMAT_BC3_UNORM,
    DXGI_FORMAT_BC3_UNORM_SRGB,
    DXGI_FORMAT_BC4_TYPELESS,
    DXGI_FORMAT_BC4_UNORM,
    DXGI_FORMAT_BC4_SNORM,
    DXGI_FORMAT_BC5_TYPELESS,
    DXGI_FORMAT_BC5_UNORM,
    DXGI_FORMAT_BC5_SNORM,
    DXGI_FORMAT_BC6H_TYPELESS,
    DXGI_FORMAT_BC6H_UF16,
    DXGI_FORMAT_BC6H_SF16,
    DXGI_FORMAT_BC7_TYPELESS,
    DXGI_FORMAT_BC7_UNORM,
    DXGI_FORMAT_BC7_UNORM_SRGB,
};
static_assert(std::size(kDxgiFormats) == static_cast<size_t>(RenderFormat::BC7_UNORM_SRGB) + 1);

}  // namespace

DXGI_FORMAT to_dxgi_format(RenderFormat format, D3D12FormatUse use) {
    const auto value = static_cast<uint32_t>(format);
    if (value >= std::size(kDxgiFormats)) return static_cast<DXGI_FORMAT>(0xFFFFFFFFu);
    const DXGI_FORMAT dxgi = kDxgiFormats[value];
    if (use == D3D12FormatUse::TEXTURE_VIEW) {
        if (dxgi == DXGI_FORMAT_D32_FLOAT) return DXGI_FORMAT_R32_FLOAT;
        if (dxgi == DXGI_FORMAT_R32G8X24_TYPELESS) return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    }
    if (use == D3D12FormatUse::DEPTH_STENCIL_VIEW && dxgi == DXGI_FORMAT_R32G8X24_TYPELESS) {
        return DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    }
    return dxgi;
}

D3D12_HEAP_TYPE to_d3d12_heap_type(RenderHeapType type) {
    switch (type) {
        case RenderHeapType::UPLOAD:
            return D3D12_HEAP_TYPE_UPLOAD;
        case RenderHeapType::READBACK:
            return D3D12_HEAP_TYPE_READBACK;
        case RenderHeapType::GPU_UPLOAD:
            return kD3D12HeapTypeGpuUpload;
        default:
            return D3D12_HEAP_TYPE_DEFAULT;
    }
}

D3D12_RESOLVE_MODE to_d3d12_resolve_mode(RenderResolveMode mode) {
    const uint32_t value = static_cast<uint32_t>(mode);
    return value < 3 ? static_cast<D3D12_RESOLVE_MODE>(value + 1) : D3D12_RESOLVE_MODE_AVERAGE;
}

uint32_t to_d3d12_component_mapping(const RenderComponentMapping& mapping) {
    auto component = [](RenderSwizzle swizzle, uint32_t own) -> uint32_t {
        switch (swizzle) {
            case RenderSwizzle::R:
                return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_0;
            case RenderSwizzle::G:
                return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_1;
            case RenderSwizzle::B:
                return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_2;
            case RenderSwizzle::A:
                return D3D12_SHADER_COMPONENT_MAPPING_FROM_MEMORY_COMPONENT_3;
            case RenderSwizzle::ZERO:
                return D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_0;
            case RenderSwizzle::ONE:
                return D3D12_SHADER_COMPONENT_MAPPING_FORCE_VALUE_1;
            default:
                return own;
        }
    };
    return D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(component(mapping.r, 0), component(mapping.g, 1),
                                                   component(mapping.b, 2), component(mapping.a, 3));
}

D3D12_RESOURCE_STATES d3d12_texture_state(RenderTextureLayout layout, RenderBarrierStages stages,
                                          RenderTextureFlags textureFlags) {
    switch (layout) {
        case RenderTextureLayout::GENERAL:
            return (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS
                                                                        : D3D12_RESOURCE_STATE_COMMON;
        case RenderTextureLayout::SHADER_READ:
            if (stages == RenderBarrierStage::GRAPHICS) return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
            if (stages == RenderBarrierStage::COMPUTE) return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
            return D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE;
        case RenderTextureLayout::COLOR_WRITE:
            return D3D12_RESOURCE_STATE_RENDER_TARGET;
        case RenderTextureLayout::DEPTH_WRITE:
            return D3D12_RESOURCE_STATE_DEPTH_WRITE;
        case RenderTextureLayout::DEPTH_READ:
            return static_cast<D3D12_RESOURCE_STATES>(D3D12_RESOURCE_STATE_DEPTH_READ |
                                                      D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE);
        case RenderTextureLayout::COPY_SOURCE:
            return D3D12_RESOURCE_STATE_COPY_SOURCE;
        case RenderTextureLayout::COPY_DEST:
            return D3D12_RESOURCE_STATE_COPY_DEST;
        case RenderTextureLayout::RESOLVE_SOURCE:
            return D3D12_RESOURCE_STATE_RESOLVE_SOURCE;
        case RenderTextureLayout::RESOLVE_DEST:
            return D3D12_RESOURCE_STATE_RESOLVE_DEST;
        default:
            return D3D12_RESOURCE_STATE_COMMON;
    }
}

D3D12_RESOURCE_STATES d3d12_buffer_state(RenderBarrierStages stages, RenderBufferAccess access,
                                         RenderBufferFlags bufferFlags) {
    using namespace RenderBarrierStage;
    if (bufferFlags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        return D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE;
    }
    if (stages == COPY && access == RenderBufferAccessBit::WRITE) return D3D12_RESOURCE_STATE_COPY_DEST;
    if (stages == COPY && access == RenderBufferAccessBit::READ) return D3D12_RESOURCE_STATE_COPY_SOURCE;
    if ((bufferFlags & RenderBufferFlag::UNORDERED_ACCESS) && (access & RenderBufferAccessBit::WRITE)) {
        return D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    }
    if (stages == (GRAPHICS | COMPUTE) && access == RenderBufferAccessBit::READ) {
        return D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE;
    }
    if (stages == GRAPHICS && access == RenderBufferAccessBit::READ) {
        if (bufferFlags & (RenderBufferFlag::VERTEX | RenderBufferFlag::CONSTANT)) {
            return D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER;
        }
        if (bufferFlags & RenderBufferFlag::INDEX) return D3D12_RESOURCE_STATE_INDEX_BUFFER;
        return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
    }
    return D3D12_RESOURCE_STATE_COMMON;
}

D3D12BarrierAction d3d12_barrier_action(D3D12_RESOURCE_STATES current, D3D12_RESOURCE_STATES target,
                                        bool needsUavBarrierWhenUnchanged, bool copyQueue) {
    // Copy queues accept no state transitions: the tracked state moves on and the next list of
    // another type transitions from it.
    if (copyQueue) return D3D12BarrierAction::NONE;
    if (current != target) return D3D12BarrierAction::TRANSITION;
    return needsUavBarrierWhenUnchanged ? D3D12BarrierAction::UAV : D3D12BarrierAction::NONE;
}

bool D3D12RecordingState::needsTopology(uint32_t topology) {
    if (topology == activeTopology) return false;
    activeTopology = topology;
    return true;
}

bool D3D12RecordingState::needsStencilReference(uint32_t reference) {
    if (reference == activeStencilReference) return false;
    activeStencilReference = reference;
    return true;
}

bool D3D12RecordingState::needsDescriptorHeaps() {
    if (descriptorHeapsSet) return false;
    descriptorHeapsSet = true;
    return true;
}

D3D12RecordingState::SamplePositions D3D12RecordingState::forTexture(bool customSampleLocations) {
    if (customSampleLocations) {
        activeSamplePositions = true;
        return SamplePositions::SET;
    }
    return restoreStandard();
}

D3D12RecordingState::SamplePositions D3D12RecordingState::forFramebuffer(bool framebufferSet, bool hasDepthTarget,
                                                                         bool depthCustomSampleLocations) {
    if (targetFramebufferSamplePositionsSet || !framebufferSet) return SamplePositions::KEEP;
    const SamplePositions action = hasDepthTarget ? forTexture(depthCustomSampleLocations) : SamplePositions::KEEP;
    targetFramebufferSamplePositionsSet = true;
    return action;
}

D3D12RecordingState::SamplePositions D3D12RecordingState::restoreStandard() {
    if (!activeSamplePositions) return SamplePositions::KEEP;
    activeSamplePositions = false;
    // The framebuffer's positions must be applied again before its next draw.
    targetFramebufferSamplePositionsSet = false;
    return SamplePositions::RESET;
}

bool D3D12RecordingState::end() {
    const bool restore = activeSamplePositions;
    *this = D3D12RecordingState{};
    return restore;
}

D3D12_RESOURCE_DESC d3d12_buffer_resource_desc(const RenderBufferDesc& desc) {
    D3D12_RESOURCE_DESC out = {};
    out.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    out.Alignment = 0;
    out.Width = (desc.flags & RenderBufferFlag::CONSTANT) ? d3d12_align_up(desc.size, 256) : desc.size;
    out.Height = 1;
    out.DepthOrArraySize = 1;
    out.MipLevels = 1;
    out.Format = DXGI_FORMAT_UNKNOWN;
    out.SampleDesc.Count = 1;
    out.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    const RenderBufferFlags unordered = RenderBufferFlag::ACCELERATION_STRUCTURE |
                                        RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                        RenderBufferFlag::UNORDERED_ACCESS;
    out.Flags = (desc.flags & unordered) ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
    return out;
}

D3D12_RESOURCE_STATES d3d12_buffer_initial_state(const RenderBufferDesc& desc) {
    uint32_t state = D3D12_RESOURCE_STATE_COMMON;
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        state |= D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE;
    }
    if (desc.heapType == RenderHeapType::UPLOAD) state |= D3D12_RESOURCE_STATE_GENERIC_READ;
    if (desc.heapType == RenderHeapType::READBACK) state |= D3D12_RESOURCE_STATE_COPY_DEST;
    return static_cast<D3D12_RESOURCE_STATES>(state);
}

D3D12_RESOURCE_DESC d3d12_texture_resource_desc(const RenderTextureDesc& desc) {
    D3D12_RESOURCE_DESC out = {};
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D:
            out.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE1D;
            break;
        case RenderTextureDimension::TEXTURE_2D:
            out.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE2D;
            break;
        case RenderTextureDimension::TEXTURE_3D:
            out.Dimension = D3D12_RESOURCE_DIMENSION_TEXTURE3D;
            break;
        default:
            out.Dimension = D3D12_RESOURCE_DIMENSION_UNKNOWN;
            break;
    }
    out.Alignment = 0;
    out.Width = desc.width;
    out.Height = desc.height;
    out.DepthOrArraySize =
        static_cast<UINT16>(desc.dimension == RenderTextureDimension::TEXTURE_3D ? desc.depth : desc.arraySize);
    out.MipLevels = static_cast<UINT16>(desc.mipLevels);
    out.Format = to_dxgi_format(desc.format);
    out.SampleDesc.Count = desc.multisampling.sampleCount;
    out.SampleDesc.Quality = 0;
    out.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                                                                                : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    uint32_t flags = D3D12_RESOURCE_FLAG_NONE;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if (desc.flags & RenderTextureFlag::UNORDERED_ACCESS) flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    out.Flags = static_cast<D3D12_RESOURCE_FLAGS>(flags);
    return out;
}

uint32_t d3d12_constant_buffer_view_size(uint64_t size) { return static_cast<uint32_t>(d3d12_align_up(size, 256)); }

D3D12ViewExtent d3d12_view_extent(const RenderTextureViewDesc& view, const RenderTextureDesc& texture) {
    // A view that starts past the texture's end keeps nothing rather than wrapping around.
    const uint32_t mipsLeft = texture.mipLevels > view.mipSlice ? texture.mipLevels - view.mipSlice : 0;
    const uint32_t slicesLeft = texture.arraySize > view.arrayIndex ? texture.arraySize - view.arrayIndex : 0;
    return {std::min(view.mipLevels, mipsLeft), std::min(view.arraySize, slicesLeft)};
}

D3D12_PLACED_SUBRESOURCE_FOOTPRINT d3d12_placed_footprint(RenderFormat format, uint32_t width, uint32_t height,
                                                          uint32_t depth, uint32_t rowWidth, uint64_t offset) {
    D3D12_PLACED_SUBRESOURCE_FOOTPRINT out = {};
    const bool compressed = RenderFormatIsBlockCompressed(format);
    out.Offset = offset;
    out.Footprint.Format = to_dxgi_format(format);
    out.Footprint.Width = compressed ? static_cast<UINT>(d3d12_align_up(width, 4)) : width;
    out.Footprint.Height = compressed ? static_cast<UINT>(d3d12_align_up(height, 4)) : height;
    out.Footprint.Depth = depth;
    const uint32_t rowElements = compressed ? (rowWidth + 3) / 4 : rowWidth;
    out.Footprint.RowPitch = RenderFormatSize(format) * rowElements;
    return out;
}

// ---- Adapters and capabilities ----------------------------------------------------------------------

bool d3d12_adapter_usable(UINT dxgiAdapterFlags) {
    // DXGI_ADAPTER_FLAG_REMOTE | DXGI_ADAPTER_FLAG_SOFTWARE
    return (dxgiAdapterFlags & 0x3u) == 0;
}

D3D12AdapterChoice::D3D12AdapterChoice(std::string preferredName) : preferredName_(std::move(preferredName)) {}

bool D3D12AdapterChoice::offer(const std::string& name, uint64_t dedicatedVideoMemory) {
    if (finished_) return false;
    const bool preferred = !preferredName_.empty() && name == preferredName_;
    if (chosen_ && !preferred && dedicatedVideoMemory <= chosenMemory_) return false;
    chosen_ = true;
    chosenMemory_ = dedicatedVideoMemory;
    finished_ = preferred;
    return true;
}

RenderDeviceCapabilities d3d12_device_capabilities(const D3D12FeatureAnswers& answers) {
    RenderDeviceCapabilities caps;
    caps.geometryShader = true;
    caps.raytracing = answers.options5 && answers.raytracingTier >= D3D12_RAYTRACING_TIER_1_0;
    caps.raytracingStateUpdate = answers.options5 && answers.raytracingTier >= D3D12_RAYTRACING_TIER_1_1;
    caps.sampleLocations = answers.options2 && answers.programmableSamplePositionsTier > 0;
    caps.resolve = answers.options2;
    caps.descriptorIndexing = true;
    caps.scalarBlockLayout = true;
    caps.bufferDeviceAddress = true;
    caps.samplerMirrorClampToEdge = true;
    caps.presentWait = true;
    caps.displayTiming = false;
    caps.preferHDR = answers.dedicatedVideoMemory > 0x20000000ull;
    return caps;
}

// ---- Memory pools ---------------------------------------------------------------------------------

D3D12PoolHeapChoice d3d12_pool_heap_choice(const RenderPoolDesc& desc, bool useCustomUploadHeap) {
    D3D12PoolHeapChoice choice;
    if (desc.heapType == RenderHeapType::GPU_UPLOAD && useCustomUploadHeap) {
        choice.customUploadProperties = true;
        choice.type = D3D12_HEAP_TYPE_UPLOAD;
    } else {
        choice.type = to_d3d12_heap_type(desc.heapType);
    }
    choice.flags = desc.allowOnlyBuffers ? static_cast<D3D12_HEAP_FLAGS>(D3D12_HEAP_FLAG_DENY_RT_DS_TEXTURES |
                                                                         D3D12_HEAP_FLAG_DENY_NON_RT_DS_TEXTURES)
                                         : D3D12_HEAP_FLAG_NONE;
    return choice;
}

D3D12PoolPlacement::D3D12PoolPlacement(uint64_t blockSize, uint32_t minBlockCount, uint32_t maxBlockCount)
    : defaultBlockSize_(blockSize == 0 ? kDefaultBlockSize : blockSize),
      minBlockCount_(minBlockCount),
      maxBlockCount_(maxBlockCount) {}

uint32_t D3D12PoolPlacement::blockCount() const {
    return static_cast<uint32_t>(
        std::count_if(blocks_.begin(), blocks_.end(), [](const Block& block) { return block.present; }));
}

std::optional<D3D12PoolPlacement::Placement> D3D12PoolPlacement::place(uint64_t size, uint64_t alignment) {
    if (alignment == 0) alignment = 1;
    for (uint32_t i = 0; i < blocks_.size(); i++) {
        Block& block = blocks_[i];
        if (!block.present) continue;
        const uint64_t offset = d3d12_align_up(block.top, alignment);
        if (offset > block.size || block.size - offset < size) continue;
        block.top = offset + size;
        block.live++;
        return Placement{i, offset, false};
    }
    if (maxBlockCount_ != 0 && blockCount() >= maxBlockCount_) return std::nullopt;

    // A resource larger than the pool's blocks gets a block of its own size.
    Block fresh;
    fresh.size = std::max(defaultBlockSize_, d3d12_align_up(size, alignment));
    fresh.top = size;
    fresh.live = 1;
    fresh.present = true;
    for (uint32_t i = 0; i < blocks_.size(); i++) {
        if (!blocks_[i].present) {
            blocks_[i] = fresh;
            return Placement{i, 0, true};
        }
    }
    blocks_.push_back(fresh);
    return Placement{static_cast<uint32_t>(blocks_.size() - 1), 0, true};
}

bool D3D12PoolPlacement::release(uint32_t block) {
    Block& entry = blocks_[block];
    if (entry.live > 0) entry.live--;
    if (entry.live > 0) return false;
    // Linear placement reuses a block only once it is empty.
    entry.top = 0;
    if (blockCount() <= minBlockCount_) return false;
    entry.present = false;
    return true;
}

// ---- Ray tracing tables and timestamps -------------------------------------------------------------

uint64_t d3d12_instance_data_size(uint32_t instanceCount) {
    return d3d12_align_up(uint64_t(instanceCount) * sizeof(D3D12_RAYTRACING_INSTANCE_DESC), 256);
}

uint32_t d3d12_binding_table_stride(uint32_t localRootParameterCount) {
    return static_cast<uint32_t>(d3d12_align_up(D3D12_SHADER_IDENTIFIER_SIZE_IN_BYTES + 8ull * localRootParameterCount,
                                                D3D12_RAYTRACING_SHADER_TABLE_BYTE_ALIGNMENT));
}

uint64_t d3d12_ticks_to_nanoseconds(uint64_t ticks, uint64_t frequency) {
    return static_cast<uint64_t>(static_cast<double>(ticks) / static_cast<double>(frequency) * 1e9);
}

}  // namespace tessera
