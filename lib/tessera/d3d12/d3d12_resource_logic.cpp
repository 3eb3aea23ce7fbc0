// The formats, heaps and resources of d3d12_logic.hpp: DXGI formats, heap types, resource states and
// barriers, the recording state of a command list, and resource descriptions, views and footprints.
#include <algorithm>
#include <iterator>

#include "tessera/d3d12/d3d12_logic.hpp"
#include "tessera/render_helpers.hpp"

namespace tessera {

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
// The lookup uses the enum's numeric value as the index, so rows must keep the order of
// RenderFormat. The assertion catches a missing or extra row, but not two rows that have changed
// places.
static_assert(std::size(kDxgiFormats) == static_cast<size_t>(RenderFormat::BC7_UNORM_SRGB) + 1);

}  // namespace

// Looks the format up by number, then adjusts it for the kind of view. An entry of
// R32G8X24_TYPELESS becomes R32_FLOAT_X8X24_TYPELESS for a texture view and D32_FLOAT_S8X24_UINT
// for a depth view, and stays typeless for any other use.
DXGI_FORMAT to_dxgi_format(RenderFormat format, D3D12FormatUse use) {
    const auto value = static_cast<uint32_t>(format);
    // A value past the table gives a number that names no real format instead of a read beyond the
    // array. UNKNOWN would not serve as the error value, because it is a valid entry of its own.
    if (value >= std::size(kDxgiFormats)) return static_cast<DXGI_FORMAT>(0xFFFFFFFFu);
    const DXGI_FORMAT dxgi = kDxgiFormats[value];
    if (use == D3D12FormatUse::TEXTURE_VIEW) {
        // Direct3D accepts no depth format in a shader view, so the view names the color format
        // with the same 32-bit layout.
        if (dxgi == DXGI_FORMAT_D32_FLOAT) return DXGI_FORMAT_R32_FLOAT;
        // This format exposes the depth bits as a float and leaves the stencil bits unread.
        if (dxgi == DXGI_FORMAT_R32G8X24_TYPELESS) return DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS;
    }
    // A depth view needs a fully typed format, while the table holds the typeless one. D32_FLOAT
    // and D16_UNORM are already typed and pass through unchanged.
    if (use == D3D12FormatUse::DEPTH_STENCIL_VIEW && dxgi == DXGI_FORMAT_R32G8X24_TYPELESS) {
        return DXGI_FORMAT_D32_FLOAT_S8X24_UINT;
    }
    return dxgi;
}

// A value outside the three named cases falls back to the default heap, so it gives GPU-local
// memory and not an error.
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

// Direct3D keeps 0 for DECOMPRESS, so the values are shifted by one: 0, 1 and 2 become MIN, MAX
// and AVERAGE. This depends on the numeric order of RenderResolveMode. Larger values fall back to
// AVERAGE.
D3D12_RESOLVE_MODE to_d3d12_resolve_mode(RenderResolveMode mode) {
    const uint32_t value = static_cast<uint32_t>(mode);
    return value < 3 ? static_cast<D3D12_RESOLVE_MODE>(value + 1) : D3D12_RESOLVE_MODE_AVERAGE;
}

// Packs one 3-bit selector for each channel into a single word, together with a marker bit that
// the macro sets. When every channel keeps its own source, the selectors are 0, 1, 2 and 3 and the
// result is 0x1688, which is Direct3D's default mapping.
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
                // Any other swizzle keeps the channel in place. The position passed as own (0 to
                // 3) is used directly as a selector, since FROM_MEMORY_COMPONENT_0 to 3 have those
                // same values.
                return own;
        }
    };
    return D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(component(mapping.r, 0), component(mapping.g, 1),
                                                   component(mapping.b, 2), component(mapping.a, 3));
}

// Only GENERAL looks at the texture's flags and only SHADER_READ looks at the stages; the other
// layouts map to one fixed state.
D3D12_RESOURCE_STATES d3d12_texture_state(RenderTextureLayout layout, RenderBarrierStages stages,
                                          RenderTextureFlags textureFlags) {
    switch (layout) {
        case RenderTextureLayout::GENERAL:
            // The unordered access state is legal only for a resource created with that flag, so
            // other textures use COMMON.
            return (textureFlags & RenderTextureFlag::UNORDERED_ACCESS) ? D3D12_RESOURCE_STATE_UNORDERED_ACCESS
                                                                        : D3D12_RESOURCE_STATE_COMMON;
        case RenderTextureLayout::SHADER_READ:
            // These are equality tests and not bit tests. A mask that names both stages, or
            // includes any other, falls through to the combined state below.
            if (stages == RenderBarrierStage::GRAPHICS) return D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE;
            if (stages == RenderBarrierStage::COMPUTE) return D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE;
            return D3D12_RESOURCE_STATE_ALL_SHADER_RESOURCE;
        case RenderTextureLayout::COLOR_WRITE:
            return D3D12_RESOURCE_STATE_RENDER_TARGET;
        case RenderTextureLayout::DEPTH_WRITE:
            return D3D12_RESOURCE_STATE_DEPTH_WRITE;
        case RenderTextureLayout::DEPTH_READ:
            // Both are read states, so Direct3D allows them together. This lets a depth texture be
            // tested against and sampled in shaders at the same time.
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

// The tests run from the most specific to the most general and the first match wins, so their
// order is part of the result. Whatever matches none of them ends in COMMON.
D3D12_RESOURCE_STATES d3d12_buffer_state(RenderBarrierStages stages, RenderBufferAccess access,
                                         RenderBufferFlags bufferFlags) {
    using namespace RenderBarrierStage;
    // Direct3D requires an acceleration structure buffer to stay in this one state for its whole
    // life, so the flag overrides stages and access.
    if (bufferFlags & RenderBufferFlag::ACCELERATION_STRUCTURE) {
        return D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE;
    }
    // Both copy tests need an exact match. A copy barrier with READ and WRITE together passes them
    // by and reaches the unordered access test, if the buffer has that flag, or else COMMON.
    if (stages == COPY && access == RenderBufferAccessBit::WRITE) return D3D12_RESOURCE_STATE_COPY_DEST;
    if (stages == COPY && access == RenderBufferAccessBit::READ) return D3D12_RESOURCE_STATE_COPY_SOURCE;
    // Any mask that includes WRITE counts here, whatever the stages, except the pure copy write
    // already handled above.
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
    // A read by compute alone ends here, for example. Direct3D promotes a buffer in COMMON
    // implicitly to the state that its first use needs.
    return D3D12_RESOURCE_STATE_COMMON;
}

// Only decides which barrier is needed. The caller records it and then stores the target as the
// new tracked state.
D3D12BarrierAction d3d12_barrier_action(D3D12_RESOURCE_STATES current, D3D12_RESOURCE_STATES target,
                                        bool needsUavBarrierWhenUnchanged, bool copyQueue) {
    // Copy queues accept no state transitions: the tracked state moves on and the next list of
    // another type transitions from it.
    if (copyQueue) return D3D12BarrierAction::NONE;
    // The states are compared as whole values, so going from ALL_SHADER_RESOURCE to
    // PIXEL_SHADER_RESOURCE is a transition even though the first includes the second.
    if (current != target) return D3D12BarrierAction::TRANSITION;
    // Two writes in the same state have no transition between them to order them, so an unordered
    // access barrier does that work.
    return needsUavBarrierWhenUnchanged ? D3D12BarrierAction::UAV : D3D12BarrierAction::NONE;
}

// Asks and stores in one step: after a true answer the tracker takes the value as recorded, so the
// caller must record it at once. A second call with the same value answers false.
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

// Answers true once per recording. A reset command list has no heaps bound, and end() clears this
// flag to match.
bool D3D12RecordingState::needsDescriptorHeaps() {
    if (descriptorHeapsSet) return false;
    descriptorHeapsSet = true;
    return true;
}

// SET is returned even when custom positions are already active, because the tracker doesn't
// remember whose they are and two textures can have different patterns. A texture without custom
// positions brings the standard ones back.
D3D12RecordingState::SamplePositions D3D12RecordingState::forTexture(bool customSampleLocations) {
    if (customSampleLocations) {
        activeSamplePositions = true;
        return SamplePositions::SET;
    }
    return restoreStandard();
}

// Works once per bound framebuffer, so repeated draws to it cost nothing. The flag stays set until
// something such as restoreStandard() or end() clears it.
D3D12RecordingState::SamplePositions D3D12RecordingState::forFramebuffer(bool framebufferSet, bool hasDepthTarget,
                                                                         bool depthCustomSampleLocations) {
    if (targetFramebufferSamplePositionsSet || !framebufferSet) return SamplePositions::KEEP;
    const SamplePositions action = hasDepthTarget ? forTexture(depthCustomSampleLocations) : SamplePositions::KEEP;
    // Set only after forTexture(), which can go through restoreStandard() and clear this same
    // flag; an earlier assignment would be lost.
    targetFramebufferSamplePositionsSet = true;
    return action;
}

// Without custom positions there is nothing to undo, so calling this after every copy or resolve
// records no needless command.
D3D12RecordingState::SamplePositions D3D12RecordingState::restoreStandard() {
    if (!activeSamplePositions) return SamplePositions::KEEP;
    activeSamplePositions = false;
    // The framebuffer's positions must be applied again before its next draw.
    targetFramebufferSamplePositionsSet = false;
    return SamplePositions::RESET;
}

bool D3D12RecordingState::end() {
    // Read first, because the assignment below puts every tracked value back to its default. The
    // result tells the caller to restore the standard positions before it closes the list.
    const bool restore = activeSamplePositions;
    *this = D3D12RecordingState{};
    return restore;
}

// Direct3D describes a buffer as a one-row resource: Width holds the bytes, while height, array
// size, mips and samples must be 1, the format UNKNOWN and the layout row-major.
D3D12_RESOURCE_DESC d3d12_buffer_resource_desc(const RenderBufferDesc& desc) {
    D3D12_RESOURCE_DESC out = {};
    out.Dimension = D3D12_RESOURCE_DIMENSION_BUFFER;
    out.Alignment = 0;
    // Constant buffer views come in multiples of 256 bytes, so the buffer grows to fit one: 300
    // bytes become 512, while 256 stays 256.
    out.Width = (desc.flags & RenderBufferFlag::CONSTANT) ? d3d12_align_up(desc.size, 256) : desc.size;
    out.Height = 1;
    out.DepthOrArraySize = 1;
    out.MipLevels = 1;
    out.Format = DXGI_FORMAT_UNKNOWN;
    out.SampleDesc.Count = 1;
    out.Layout = D3D12_TEXTURE_LAYOUT_ROW_MAJOR;
    // Builds write both the structure and the scratch memory through unordered access, so those
    // buffers need the flag even if the description doesn't ask for it.
    const RenderBufferFlags unordered = RenderBufferFlag::ACCELERATION_STRUCTURE |
                                        RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                        RenderBufferFlag::UNORDERED_ACCESS;
    out.Flags = (desc.flags & unordered) ? D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS : D3D12_RESOURCE_FLAG_NONE;
    return out;
}

// Direct3D fixes the starting state by heap: GENERIC_READ for upload and COPY_DEST for readback.
// Other heaps start in COMMON, which is 0, so OR-ing onto it adds nothing.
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
    // One field serves as depth for 3D textures and as the number of slices for the rest. It is 16
    // bits wide, so larger values would be cut.
    out.DepthOrArraySize =
        static_cast<UINT16>(desc.dimension == RenderTextureDimension::TEXTURE_3D ? desc.depth : desc.arraySize);
    out.MipLevels = static_cast<UINT16>(desc.mipLevels);
    out.Format = to_dxgi_format(desc.format);
    out.SampleDesc.Count = desc.multisampling.sampleCount;
    out.SampleDesc.Quality = 0;
    // UNKNOWN leaves the memory layout to the driver, which is the normal choice for textures.
    out.Layout = desc.textureArrangement == RenderTextureArrangement::ROW_MAJOR ? D3D12_TEXTURE_LAYOUT_ROW_MAJOR
                                                                                : D3D12_TEXTURE_LAYOUT_UNKNOWN;
    uint32_t flags = D3D12_RESOURCE_FLAG_NONE;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_RENDER_TARGET;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) flags |= D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL;
    if (desc.flags & RenderTextureFlag::UNORDERED_ACCESS) flags |= D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS;
    out.Flags = static_cast<D3D12_RESOURCE_FLAGS>(flags);
    return out;
}

// The size of a view must be a multiple of 256, so 260 gives 512. d3d12_buffer_resource_desc()
// rounds CONSTANT buffers the same way, so a view of the whole buffer stays inside it.
uint32_t d3d12_constant_buffer_view_size(uint64_t size) { return static_cast<uint32_t>(d3d12_align_up(size, 256)); }

// Limits the requested mips and slices to those the texture has after the view's start. With 10
// mips, a start of 3 and a request for 20, the view gets 7.
D3D12ViewExtent d3d12_view_extent(const RenderTextureViewDesc& view, const RenderTextureDesc& texture) {
    // A view that starts past the texture's end keeps nothing rather than wrapping around.
    const uint32_t mipsLeft = texture.mipLevels > view.mipSlice ? texture.mipLevels - view.mipSlice : 0;
    const uint32_t slicesLeft = texture.arraySize > view.arrayIndex ? texture.arraySize - view.arrayIndex : 0;
    return {std::min(view.mipLevels, mipsLeft), std::min(view.arraySize, slicesLeft)};
}

// Describes texture data laid out in a buffer. Block-compressed formats are stored in 4x4 blocks,
// so a 10 by 6 region becomes 12 by 8, and a rowWidth of 10 counts as 3 blocks.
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
    // The pitch is in bytes and isn't rounded here. Direct3D wants a multiple of 256, so rowWidth
    // has to be chosen to give one: with 4 bytes per element, 64 elements give exactly 256.
    out.Footprint.RowPitch = RenderFormatSize(format) * rowElements;
    return out;
}

}  // namespace tessera
