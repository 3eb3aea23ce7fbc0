// Enumerations and plain records that cross the rendering interface in either direction.
// Records carry no behaviour: each back end translates them into its native structures.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#if defined(_WIN32)
// The code gives callers and back ends a common vocabulary: enumerations, flag sets and records
// that describe resources, pipelines, copies, barriers and ray-tracing builds. A caller fills a
// record, often starting from its defaults, and passes it to a creation or recording method; a few
// records travel the other way, filled by the device with sizes and bytes that the next calls
// need. Records refer to objects and arrays through raw pointers and own neither, so what they
// point to has to outlive the use of the record. In nearly all the enumerations 0 means unset,
// which lets a default record show what was left out.
struct HWND__;
#else
// Declaring the type is enough because the window is held only as a pointer, so users of this
// header need not include SDL.
struct SDL_Window;
#endif

namespace tessera {

// The native window a swap chain presents to: the Win32 window (HWND) on Windows, where the Direct3D 12
// back end presents, and the SDL window elsewhere.
#if defined(_WIN32)
using RenderWindow = HWND__*;
#else
using RenderWindow = SDL_Window*;
#endif

// Forward declarations suffice here: the records below hold these classes only through pointers,
// which also keeps this header independent of the interface that defines them.
class RenderBuffer;
class RenderTexture;
class RenderTextureView;
class RenderSampler;
class RenderShader;
class RenderPipelineLayout;
class RenderPipeline;

// A buffer or pool record starts as UNKNOWN, so the caller has to name a heap; no kind of memory
// is assumed by default.
enum class RenderHeapType : uint32_t { UNKNOWN = 0, DEFAULT = 1, UPLOAD = 2, READBACK = 3, GPU_UPLOAD = 4 };

using RenderBufferFlags = uint32_t;
namespace RenderBufferFlag {
// A plain enum inside a namespace, unlike the enum classes around it, so that the bits combine
// without casts: VERTEX | INDEX is 0x3 and converts straight to RenderBufferFlags.
enum : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    INDEX = 0x2,
    STORAGE = 0x4,
    CONSTANT = 0x8,
    FORMATTED = 0x10,
    ACCELERATION_STRUCTURE = 0x20,
    ACCELERATION_STRUCTURE_INPUT = 0x40,
    ACCELERATION_STRUCTURE_SCRATCH = 0x80,
    SHADER_BINDING_TABLE = 0x100,
    UNORDERED_ACCESS = 0x200,
};
}

enum class RenderTextureDimension : uint32_t { UNKNOWN = 0, TEXTURE_1D = 1, TEXTURE_2D = 2, TEXTURE_3D = 3 };
// Separate from RenderTextureDimension because a cube is a way of viewing layers of a 2D texture
// and not a shape of storage; only this enumeration has a cube value.
enum class RenderTextureViewDimension : uint32_t {
    UNKNOWN = 0,
    TEXTURE_1D = 1,
    TEXTURE_2D = 2,
    TEXTURE_3D = 3,
    TEXTURE_CUBE = 4
};
// UNKNOWN is a usable choice here and not an omission: Texture2D() leaves it so to get the
// device's own tiling.
enum class RenderTextureArrangement : uint32_t { UNKNOWN = 0, ROW_MAJOR = 1 };

using RenderTextureFlags = uint32_t;
namespace RenderTextureFlag {
enum : uint32_t {
    NONE = 0x0,
    RENDER_TARGET = 0x1,
    DEPTH_TARGET = 0x2,
    STORAGE = 0x4,
    UNORDERED_ACCESS = 0x8,
    // Marks a texture whose layers may be viewed as a cube. The texture itself stays TEXTURE_2D,
    // and the view asks for TEXTURE_CUBE. Vulkan likewise wants the image marked at creation, so
    // the flag cannot be added later.
    CUBE = 0x10,
};
}

// One byte each inside RenderComponentMapping.
enum class RenderSwizzle : uint8_t { IDENTITY = 0, ZERO = 1, ONE = 2, R = 3, G = 4, B = 5, A = 6 };

enum class RenderFilter : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };
// The values match RenderFilter, but the separate type keeps filtering between mip levels from
// being mixed up with filtering inside one level.
enum class RenderMipmapMode : uint32_t { UNKNOWN = 0, NEAREST = 1, LINEAR = 2 };
enum class RenderTextureAddressMode : uint32_t {
    UNKNOWN = 0,
    WRAP = 1,
    MIRROR = 2,
    CLAMP = 3,
    BORDER = 4,
    MIRROR_ONCE = 5
};
enum class RenderBorderColor : uint32_t { UNKNOWN = 0, TRANSPARENT_BLACK = 1, OPAQUE_BLACK = 2, OPAQUE_WHITE = 3 };

// Numbered from 1 because 0 means unset. Vulkan numbers its comparisons from 0, so a cast would be
// off by one: LESS is 2 here, while 2 in Vulkan means equal. Translate by name.
enum class RenderComparisonFunction : uint32_t {
    UNKNOWN = 0,
    NEVER = 1,
    LESS = 2,
    EQUAL = 3,
    LESS_EQUAL = 4,
    GREATER = 5,
    NOT_EQUAL = 6,
    GREATER_EQUAL = 7,
    ALWAYS = 8
};

using RenderShaderStageFlags = uint32_t;
namespace RenderShaderStageFlag {
// These bits are not Vulkan's. GEOMETRY is 0x2 here, which Vulkan uses for a tessellation stage,
// so a mask has to be translated bit by bit and not passed through.
enum : uint32_t {
    NONE = 0x0,
    VERTEX = 0x1,
    GEOMETRY = 0x2,
    PIXEL = 0x4,
    COMPUTE = 0x8,
    RAYGEN = 0x10,
    ANY_HIT = 0x20,
    CLOSEST_HIT = 0x40,
    MISS = 0x80,
    // The bits are not contiguous, as 0x100 is not assigned. A mask of all the named stages is
    // 0x2FF, not 0x1FF.
    CALLABLE = 0x200,
};
}

enum class RenderShaderFormat : uint32_t { UNKNOWN = 0, DXIL = 1, SPIRV = 2 };

// Strips share vertices between neighbours: two joined triangles take four vertices as
// TRIANGLE_STRIP and six as TRIANGLE_LIST.
enum class RenderPrimitiveTopology : uint32_t {
    UNKNOWN = 0,
    POINT_LIST = 1,
    LINE_LIST = 2,
    LINE_STRIP = 3,
    TRIANGLE_LIST = 4,
    TRIANGLE_STRIP = 5,
    TRIANGLE_FAN = 6
};

// NONE is a real choice that draws both faces; UNKNOWN means that nothing was chosen.
enum class RenderCullMode : uint32_t { UNKNOWN = 0, NONE = 1, FRONT = 2, BACK = 3 };

// Every value but COUNTER_CLOCKWISE means clockwise front faces.
enum class RenderFrontFace : uint32_t { UNKNOWN = 0, CLOCKWISE = 1, COUNTER_CLOCKWISE = 2 };

// Factors that scale the source and the destination before the operation joins them. INV_ means
// one minus the value: with SRC_ALPHA and INV_SRC_ALPHA, a source alpha of 0.25 gives a quarter of
// the source plus three quarters of the target.
enum class RenderBlend : uint32_t {
    UNKNOWN = 0,
    ZERO = 1,
    ONE = 2,
    SRC_COLOR = 3,
    INV_SRC_COLOR = 4,
    SRC_ALPHA = 5,
    INV_SRC_ALPHA = 6,
    DEST_ALPHA = 7,
    INV_DEST_ALPHA = 8,
    DEST_COLOR = 9,
    INV_DEST_COLOR = 10,
    // For colour the factor is the smaller of the source alpha and one minus the destination
    // alpha; for alpha it is one.
    SRC_ALPHA_SAT = 11,
    BLEND_FACTOR = 12,
    INV_BLEND_FACTOR = 13,
    // The SRC1 factors read a second colour output of the pixel shader, so they need a shader that
    // writes one and a device with dual-source blending.
    SRC1_COLOR = 14,
    INV_SRC1_COLOR = 15,
    SRC1_ALPHA = 16,
    INV_SRC1_ALPHA = 17
};

// SUBTRACT takes the destination from the source and REV_SUBTRACT the source from the destination.
// MIN and MAX compare the unscaled values, so the blend factors have no effect with them.
enum class RenderBlendOperation : uint32_t { UNKNOWN = 0, ADD = 1, SUBTRACT = 2, REV_SUBTRACT = 3, MIN = 4, MAX = 5 };

// In the REVERSE forms the destination is inverted, in the INVERTED forms the source. With source
// 1100 and destination 1010 in binary, AND_REVERSE gives 0100 and AND_INVERTED gives 0010. The
// order differs from Vulkan's, so the values need translating.
enum class RenderLogicOperation : uint32_t {
    UNKNOWN = 0,
    CLEAR = 1,
    SET = 2,
    COPY = 3,
    COPY_INVERTED = 4,
    NOOP = 5,
    INVERT = 6,
    AND = 7,
    NAND = 8,
    OR = 9,
    NOR = 10,
    XOR = 11,
    EQUIV = 12,
    AND_REVERSE = 13,
    AND_INVERTED = 14,
    OR_REVERSE = 15,
    OR_INVERTED = 16
};

// Stencil values have eight bits, which is where the two kinds of step differ: incrementing 255
// stays at 255 with clamping and becomes 0 with wrapping.
enum class RenderStencilOp : uint32_t {
    UNKNOWN = 0,
    KEEP = 1,
    ZERO = 2,
    REPLACE = 3,
    INCREMENT_AND_CLAMP = 4,
    DECREMENT_AND_CLAMP = 5,
    INVERT = 6,
    INCREMENT_AND_WRAP = 7,
    DECREMENT_AND_WRAP = 8
};

enum class RenderInputSlotClassification : uint32_t { UNKNOWN = 0, PER_VERTEX_DATA = 1, PER_INSTANCE_DATA = 2 };

enum class RenderTextureLayout : uint32_t {
    UNKNOWN = 0,
    GENERAL = 1,
    SHADER_READ = 2,
    COLOR_WRITE = 3,
    DEPTH_WRITE = 4,
    DEPTH_READ = 5,
    COPY_SOURCE = 6,
    COPY_DEST = 7,
    RESOLVE_SOURCE = 8,
    RESOLVE_DEST = 9,
    PRESENT = 10
};

using RenderBarrierStages = uint32_t;
namespace RenderBarrierStage {
// Coarse groups of work, not native pipeline stages; a back end widens each to the stages it
// stands for. GRAPHICS | COMPUTE, 0x3, covers both.
enum : uint32_t { NONE = 0x0, GRAPHICS = 0x1, COMPUTE = 0x2, COPY = 0x4 };
}

enum class RenderDescriptorRangeType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    FORMATTED_BUFFER = 2,
    READ_WRITE_FORMATTED_BUFFER = 3,
    TEXTURE = 4,
    READ_WRITE_TEXTURE = 5,
    SAMPLER = 6,
    STRUCTURED_BUFFER = 7,
    READ_WRITE_STRUCTURED_BUFFER = 8,
    BYTE_ADDRESS_BUFFER = 9,
    READ_WRITE_BYTE_ADDRESS_BUFFER = 10,
    ACCELERATION_STRUCTURE = 11
};

enum class RenderRootDescriptorType : uint32_t {
    UNKNOWN = 0,
    CONSTANT_BUFFER = 1,
    SHADER_RESOURCE = 2,
    UNORDERED_ACCESS = 3
};
// The types run from 1 to 3, so a value is not itself an index into an array of three: COPY would
// fall one past the end.
enum class RenderCommandListType : uint32_t { UNKNOWN = 0, DIRECT = 1, COMPUTE = 2, COPY = 3 };
enum class RenderPipelineType : uint32_t { UNKNOWN = 0, COMPUTE = 1, GRAPHICS = 2, RAYTRACING = 3 };
enum class RenderAccelerationStructureType : uint32_t { UNKNOWN = 0, TOP_LEVEL = 1, BOTTOM_LEVEL = 2 };
// Tells which part of the union in RenderTextureCopyLocation holds the data.
enum class RenderTextureCopyType : uint32_t { UNKNOWN = 0, SUBRESOURCE = 1, PLACED_FOOTPRINT = 2 };

// The one enumeration whose 0 is a real value; values above 2 act as AVERAGE.
enum class RenderResolveMode : uint32_t { MIN = 0, MAX = 1, AVERAGE = 2 };

// Every value other than VERTEX, GEOMETRY and PIXEL means all stages.
enum class RenderShaderVisibility : uint32_t { UNKNOWN = 0, ALL = 1, VERTEX = 2, GEOMETRY = 3, PIXEL = 4 };

using RenderBufferAccess = uint32_t;
namespace RenderBufferAccessBit {
enum : uint32_t { NONE = 0x0, READ = 0x1, WRITE = 0x2 };
}

using RenderSampleCounts = uint32_t;
namespace RenderSampleCount {
// Each bit equals the count it stands for, so a sample count can be tested directly against a
// mask. A device that supports 1, 2 and 4 samples reports 0x7; 0x7 & 4 is non-zero and 0x7 & 8 is
// zero.
enum : uint32_t {
    COUNT_1 = 0x1,
    COUNT_2 = 0x2,
    COUNT_4 = 0x4,
    COUNT_8 = 0x8,
    COUNT_16 = 0x10,
    COUNT_32 = 0x20,
    COUNT_64 = 0x40
};
}

enum class RenderDeviceType : uint32_t { UNKNOWN = 0, INTEGRATED = 1, DISCRETE = 2, VIRTUAL = 3, CPU = 4 };

// Only UNKNOWN has a written value and the rest count up from it: B8G8R8A8_UNORM is 24 and
// BC7_UNORM_SRGB is 74. Inserting a format renumbers those after it, which matters wherever
// numbers were stored or used as indices. They are not the numbers of DXGI or Vulkan.
enum class RenderFormat : uint32_t {
    UNKNOWN = 0,
    R32G32B32A32_TYPELESS,
    R32G32B32A32_FLOAT,
    R32G32B32A32_UINT,
    R32G32B32A32_SINT,
    R32G32B32_TYPELESS,
    R32G32B32_FLOAT,
    R32G32B32_UINT,
    R32G32B32_SINT,
    R16G16B16A16_TYPELESS,
    R16G16B16A16_FLOAT,
    R16G16B16A16_UNORM,
    R16G16B16A16_UINT,
    R16G16B16A16_SNORM,
    R16G16B16A16_SINT,
    R32G32_TYPELESS,
    R32G32_FLOAT,
    R32G32_UINT,
    R32G32_SINT,
    R8G8B8A8_TYPELESS,
    R8G8B8A8_UNORM,
    R8G8B8A8_UINT,
    R8G8B8A8_SNORM,
    R8G8B8A8_SINT,
    B8G8R8A8_UNORM,
    R16G16_TYPELESS,
    R16G16_FLOAT,
    R16G16_UNORM,
    R16G16_UINT,
    R16G16_SNORM,
    R16G16_SINT,
    R32_TYPELESS,
    D32_FLOAT,
    D32_FLOAT_S8_UINT,
    R32_FLOAT,
    R32_UINT,
    R32_SINT,
    R8G8_TYPELESS,
    R8G8_UNORM,
    R8G8_UINT,
    R8G8_SNORM,
    R8G8_SINT,
    R16_TYPELESS,
    R16_FLOAT,
    D16_UNORM,
    R16_UNORM,
    R16_UINT,
    R16_SNORM,
    R16_SINT,
    R8_TYPELESS,
    R8_UNORM,
    R8_UINT,
    R8_SNORM,
    R8_SINT,
    // From here on the formats are compressed in blocks of 4 by 4 texels, so sizes are counted in
    // blocks. BC1 and BC4 take 8 bytes a block and the others 16: a 256 by 256 level has 64 by 64
    // blocks, 32768 bytes in BC1 and 65536 in BC7.
    BC1_TYPELESS,
    BC1_UNORM,
    BC1_UNORM_SRGB,
    BC2_TYPELESS,
    BC2_UNORM,
    BC2_UNORM_SRGB,
    BC3_TYPELESS,
    BC3_UNORM,
    BC3_UNORM_SRGB,
    BC4_TYPELESS,
    BC4_UNORM,
    BC4_SNORM,
    BC5_TYPELESS,
    BC5_UNORM,
    BC5_SNORM,
    BC6H_TYPELESS,
    BC6H_UF16,
    BC6H_SF16,
    BC7_TYPELESS,
    BC7_UNORM,
    BC7_UNORM_SRGB,
};

// Records of resources and views.

struct RenderBufferDesc {
    uint64_t size = 0;
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    RenderBufferFlags flags = 0;
    bool committed = false;
};

// A place inside a buffer. The record does not own the buffer, and the offset means nothing while
// ref is null.
struct RenderBufferReference {
    const RenderBuffer* ref = nullptr;
    uint64_t offset = 0;
};

// A default range has equal ends and so is empty. That is different from passing a null range
// pointer to map() or unmap(), which gives no range at all.
struct RenderRange {
    uint64_t begin = 0;
    uint64_t end = 0;
};

struct RenderBufferStructuredView {
    uint32_t structureByteStride = 0;
    // Counted in elements, not bytes: with a stride of 16, first element 10 lies 160 bytes into
    // the buffer.
    uint32_t firstElement = 0;
};

struct RenderMultisamplingLocation {
    int8_t x = 0;
    int8_t y = 0;
};

// The defaults mean one sample without custom locations, so a texture or pipeline record that
// leaves this member alone is not multisampled.
struct RenderMultisampling {
    uint32_t sampleCount = 1;
    RenderMultisamplingLocation sampleLocations[16] = {};
    bool sampleLocationsEnabled = false;

    // Has to be spelled out because the constructor below would otherwise suppress it, and records
    // that embed this one need it for their own defaults.
    RenderMultisampling() = default;
    // Multisampling here always comes with programmable sample locations: a device without them
    // renders with one sample.
    RenderMultisampling(uint32_t requestedSampleCount, bool sampleLocationsSupported);
};

struct RenderColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;
};

struct RenderDepthStencilValue {
    float depth = 0.0f;
    uint8_t stencil = 0;
};

// No tag says which part of the union is meant; the reader has to tell from the context, such as
// whether the format is a depth format.
struct RenderClearValue {
    RenderFormat format = RenderFormat::UNKNOWN;
    // The colour, or the depth followed by the stencil: the two share storage.
    union {
        RenderColor color;
        // Overlays the colour: depth takes the bytes of r, and stencil the first byte of g.
        // Writing one part therefore destroys the other.
        RenderDepthStencilValue depthStencil;
    };
    // Needed because the union's members have default initialisers, which leaves the compiler
    // unable to choose one and to generate this constructor. Starting with the colour zeroes all
    // 16 bytes that the two parts share.
    RenderClearValue() : color() {}
};

struct RenderTextureDesc {
    RenderTextureDimension dimension = RenderTextureDimension::UNKNOWN;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t depth = 0;
    // Zero by default, like the sizes, the depth and the layer count. A record filled by hand has
    // to set them, while Texture2D() supplies 1 where the caller gives no count.
    uint32_t mipLevels = 0;
    uint32_t arraySize = 0;
    RenderMultisampling multisampling;
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureArrangement textureArrangement = RenderTextureArrangement::UNKNOWN;
    // Copying the record copies only this pointer, so the clear value has to stay alive for as
    // long as any copy of the record is read through it.
    const RenderClearValue* optimizedClearValue = nullptr;
    RenderTextureFlags flags = 0;
    bool committed = false;

    // A 2D texture with one sample and the device's own tiling.
    static RenderTextureDesc Texture2D(uint32_t width, uint32_t height, RenderFormat format,
                                       RenderTextureFlags flags = 0, uint32_t mipLevels = 1, uint32_t arraySize = 1) {
        // Starts from the defaults, so what is not assigned below keeps them: one sample, no
        // optimised clear value and not committed. A caller changes those on the returned record.
        RenderTextureDesc desc;
        desc.dimension = RenderTextureDimension::TEXTURE_2D;
        desc.width = width;
        desc.height = height;
        // A 2D texture is still one slice deep; the default of 0 would describe a texture without
        // texels.
        desc.depth = 1;
        desc.mipLevels = mipLevels;
        desc.arraySize = arraySize;
        desc.format = format;
        desc.flags = flags;
        return desc;
    }
};

// IDENTITY passes the channel of the same name through, so a default mapping changes nothing. To
// show a one-channel texture as opaque grey, set r, g and b to R and a to ONE.
struct RenderComponentMapping {
    RenderSwizzle r = RenderSwizzle::IDENTITY;
    RenderSwizzle g = RenderSwizzle::IDENTITY;
    RenderSwizzle b = RenderSwizzle::IDENTITY;
    RenderSwizzle a = RenderSwizzle::IDENTITY;
};

struct RenderTextureViewDesc {
    RenderFormat format = RenderFormat::UNKNOWN;
    RenderTextureViewDimension dimension = RenderTextureViewDimension::UNKNOWN;
    uint32_t mipLevels = 0;
    // The first mip level of the view, with mipLevels counting from it: slice 2 with 3 levels
    // covers levels 2, 3 and 4. arrayIndex and arraySize select layers in the same way.
    uint32_t mipSlice = 0;
    uint32_t arraySize = 0;
    uint32_t arrayIndex = 0;
    RenderComponentMapping componentMapping;
};

struct RenderSamplerDesc {
    RenderFilter minFilter = RenderFilter::UNKNOWN;
    RenderFilter magFilter = RenderFilter::UNKNOWN;
    RenderMipmapMode mipmapMode = RenderMipmapMode::UNKNOWN;
    RenderTextureAddressMode addressU = RenderTextureAddressMode::UNKNOWN;
    RenderTextureAddressMode addressV = RenderTextureAddressMode::UNKNOWN;
    RenderTextureAddressMode addressW = RenderTextureAddressMode::UNKNOWN;
    float mipLODBias = 0.0f;
    // Goes with anisotropyEnabled, which is a separate switch: setting a number here does not turn
    // the filter on.
    uint32_t maxAnisotropy = 0;
    bool anisotropyEnabled = false;
    RenderComparisonFunction comparisonFunc = RenderComparisonFunction::UNKNOWN;
    bool comparisonEnabled = false;
    RenderBorderColor borderColor = RenderBorderColor::UNKNOWN;
    float minLOD = 0.0f;
    // With both limits left at 0, sampling is held to the first mip level of the view; a mipmapped
    // texture needs this raised.
    float maxLOD = 0.0f;
    RenderShaderVisibility shaderVisibility = RenderShaderVisibility::UNKNOWN;
};

struct RenderPoolDesc {
    RenderHeapType heapType = RenderHeapType::UNKNOWN;
    uint32_t minBlockCount = 0;
    uint32_t maxBlockCount = 0;
    bool useLinearAlgorithm = false;
    bool allowOnlyBuffers = false;
};

// The structure lives in a region of a buffer that the caller provides. Its size comes from
// accelerationStructureSize in the matching build info, so that has to be filled first.
struct RenderAccelerationStructureDesc {
    RenderAccelerationStructureType type = RenderAccelerationStructureType::UNKNOWN;
    RenderBufferReference buffer;
    uint64_t size = 0;
};

// Records of pipeline layouts, shaders and pipelines.

struct RenderDescriptorRange {
    RenderDescriptorRangeType type = RenderDescriptorRangeType::UNKNOWN;
    uint32_t count = 0;
    uint32_t binding = 0;
    // An array of sampler pointers, or null when the samplers are written into the set later.
    const RenderSampler* const* immutableSampler = nullptr;
};

struct RenderDescriptorSetDesc {
    const RenderDescriptorRange* descriptorRanges = nullptr;
    uint32_t descriptorRangesCount = 0;
    // Only the last range can be open-ended, because nothing may follow an array of unknown
    // length. Vulkan has the same rule for a binding of variable size.
    bool lastRangeIsBoundless = false;
    uint32_t boundlessRangeSize = 0;
};

// Offset and size are in bytes, and Vulkan wants both to be multiples of four. Binding and set
// have no counterpart in Vulkan's own range, which holds only stages, offset and size.
struct RenderPushConstantRange {
    uint32_t binding = 0;
    uint32_t set = 0;
    uint32_t offset = 0;
    uint32_t size = 0;
    RenderShaderStageFlags stageFlags = 0;
};

// Names a register as HLSL does: a constant buffer with register 3 and space 1 is b3, space1.
struct RenderRootDescriptorDesc {
    uint32_t shaderRegister = 0;
    uint32_t registerSpace = 0;
    RenderRootDescriptorType type = RenderRootDescriptorType::UNKNOWN;
};

struct RenderPipelineLayoutDesc {
    const RenderPushConstantRange* pushConstantRanges = nullptr;
    uint32_t pushConstantRangesCount = 0;
    const RenderDescriptorSetDesc* descriptorSetDescs = nullptr;
    uint32_t descriptorSetDescsCount = 0;
    const RenderRootDescriptorDesc* rootDescriptorDescs = nullptr;
    uint32_t rootDescriptorDescsCount = 0;
    bool isLocal = false;
    bool allowInputLayout = false;
};

struct RenderSpecConstant {
    uint32_t index = 0;
    // Raw 32 bits. A float constant is passed as its bit pattern: 1.0f is 0x3F800000.
    uint32_t value = 0;
};

struct RenderComputePipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* computeShader = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderInputSlot {
    uint32_t index = 0;
    uint32_t stride = 0;
    RenderInputSlotClassification classification = RenderInputSlotClassification::UNKNOWN;
};

// Carries both ways of matching a shader input: Direct3D uses the semantic name and index, Vulkan
// the location. A record meant for both back ends has to fill both.
struct RenderInputElement {
    const char* semanticName = nullptr;
    uint32_t semanticIndex = 0;
    uint32_t location = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
    uint32_t slotIndex = 0;
    uint32_t alignedByteOffset = 0;
};

struct RenderBlendDesc {
    bool blendEnabled = false;
    RenderBlend srcBlend = RenderBlend::UNKNOWN;
    RenderBlend dstBlend = RenderBlend::UNKNOWN;
    RenderBlendOperation blendOp = RenderBlendOperation::UNKNOWN;
    RenderBlend srcBlendAlpha = RenderBlend::UNKNOWN;
    RenderBlend dstBlendAlpha = RenderBlend::UNKNOWN;
    RenderBlendOperation blendOpAlpha = RenderBlendOperation::UNKNOWN;
    // One bit per channel, red being the lowest. The default 0 writes no channel, so a target
    // whose blend record is left untouched keeps its contents.
    uint8_t renderTargetWriteMask = 0;

    // Blending off and every channel written: what is drawn replaces the target.
    static RenderBlendDesc Copy() {
        RenderBlendDesc blend;
        blend.blendEnabled = false;
        // Unused while blending is off, but chosen to agree with it: source times one plus
        // destination times zero is the source, so switching blending on would not change the
        // result.
        blend.srcBlend = RenderBlend::ONE;
        blend.dstBlend = RenderBlend::ZERO;
        blend.blendOp = RenderBlendOperation::ADD;
        blend.srcBlendAlpha = RenderBlend::ONE;
        blend.dstBlendAlpha = RenderBlend::ZERO;
        blend.blendOpAlpha = RenderBlendOperation::ADD;
        blend.renderTargetWriteMask = 0xF;
        return blend;
    }
};

struct RenderStencilOpDesc {
    RenderStencilOp passOp = RenderStencilOp::UNKNOWN;
    RenderStencilOp failOp = RenderStencilOp::UNKNOWN;
    RenderStencilOp depthFailOp = RenderStencilOp::UNKNOWN;
    RenderComparisonFunction compareFunction = RenderComparisonFunction::UNKNOWN;
};

struct RenderGraphicsPipelineDesc {
    const RenderPipelineLayout* pipelineLayout = nullptr;
    const RenderShader* vertexShader = nullptr;
    const RenderShader* geometryShader = nullptr;
    const RenderShader* pixelShader = nullptr;
    RenderComparisonFunction depthFunction = RenderComparisonFunction::UNKNOWN;
    bool depthClipEnabled = false;
    int32_t depthBias = 0;
    float depthBiasClamp = 0.0f;
    float slopeScaledDepthBias = 0.0f;
    // When set, the bias comes from setDepthBias() on the command list instead of from the three
    // values above.
    bool dynamicDepthBiasEnabled = false;
    bool depthEnabled = false;
    // Takes effect only with depthEnabled. To write depth without rejecting anything, enable the
    // test with ALWAYS.
    bool depthWriteEnabled = false;
    bool stencilEnabled = false;
    // A read mask left at 0 makes both sides of the stencil comparison 0, and a write mask of 0
    // keeps the stored value, so enabling stencil calls for setting both.
    uint32_t stencilReadMask = 0;
    uint32_t stencilWriteMask = 0;
    uint32_t stencilReference = 0;
    RenderStencilOpDesc stencilFrontFace;
    RenderStencilOpDesc stencilBackFace;
    RenderMultisampling multisampling;
    bool alphaToCoverageEnabled = false;
    RenderPrimitiveTopology primitiveTopology = RenderPrimitiveTopology::UNKNOWN;
    RenderCullMode cullMode = RenderCullMode::UNKNOWN;
    RenderFrontFace frontFace = RenderFrontFace::UNKNOWN;
    // Parallel to renderTargetBlend; only the first renderTargetCount entries of either count, and
    // the rest stay UNKNOWN.
    RenderFormat renderTargetFormat[8] = {};
    RenderBlendDesc renderTargetBlend[8] = {};
    uint32_t renderTargetCount = 0;
    bool logicOpEnabled = false;
    RenderLogicOperation logicOp = RenderLogicOperation::UNKNOWN;
    RenderFormat depthTargetFormat = RenderFormat::UNKNOWN;
    const RenderInputSlot* inputSlots = nullptr;
    uint32_t inputSlotsCount = 0;
    const RenderInputElement* inputElements = nullptr;
    uint32_t inputElementsCount = 0;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

// Identifies one shader or hit group of a ray-tracing pipeline. getProgram() gives it by name, and
// the shader binding groups list such values.
struct RenderPipelineProgram {
    uint32_t programIndex = 0;
};

enum class RenderRaytracingPipelineLibrarySymbolType : uint32_t {
    UNKNOWN = 0,
    RAYGEN = 1,
    MISS = 2,
    CLOSEST_HIT = 3,
    ANY_HIT = 4,
    INTERSECTION = 5,
    CALLABLE = 6
};

struct RenderRaytracingPipelineLibrarySymbol {
    const char* importName = nullptr;
    RenderRaytracingPipelineLibrarySymbolType type = RenderRaytracingPipelineLibrarySymbolType::UNKNOWN;
    const char* exportName = nullptr;
    const RenderSpecConstant* specConstants = nullptr;
    uint32_t specConstantsCount = 0;
};

struct RenderRaytracingPipelineLibrary {
    const RenderShader* shader = nullptr;
    const RenderRaytracingPipelineLibrarySymbol* symbols = nullptr;
    uint32_t symbolsCount = 0;
};

struct RenderRaytracingPipelineHitGroup {
    const char* hitGroupName = nullptr;
    const char* closestHitName = nullptr;
    const char* anyHitName = nullptr;
    const char* intersectionName = nullptr;
};

struct RenderRaytracingPipelineDesc {
    const RenderRaytracingPipelineLibrary* libraries = nullptr;
    uint32_t librariesCount = 0;
    const RenderRaytracingPipelineHitGroup* hitGroups = nullptr;
    uint32_t hitGroupsCount = 0;
    const RenderPipelineLayout* pipelineLayout = nullptr;
    uint32_t maxPayloadSize = 0;
    uint32_t maxAttributeSize = 0;
    // A depth of 1 lets the ray generation shader trace rays, but not the shaders that those rays
    // invoke.
    uint32_t maxRecursionDepth = 0;
    bool stateUpdateEnabled = false;
};

// Records of framebuffers and swap chains.

struct RenderFramebufferDesc {
    // Parallel to colorAttachmentViews, both indexed up to colorAttachmentsCount.
    const RenderTexture* const* colorAttachments = nullptr;
    const RenderTextureView* const* colorAttachmentViews = nullptr;
    uint32_t colorAttachmentsCount = 0;
    const RenderTexture* depthAttachment = nullptr;
    const RenderTextureView* depthAttachmentView = nullptr;
    bool depthAttachmentReadOnly = false;
};

struct RenderSwapChainDesc {
    RenderWindow window = nullptr;
    RenderFormat format = RenderFormat::UNKNOWN;
    // A wish, not a promise: the surface may force another number, so ask the swap chain for its
    // count afterwards.
    uint32_t textureCount = 0;
    bool presentWaitEnabled = false;
    uint32_t maxFrameLatency = 0;
};

// Records of command recording.

struct RenderViewport {
    float x = 0.0f;
    float y = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    // With both depths left at 0, everything drawn lands at depth 0. The usual range needs 1 here.
    float maxDepth = 0.0f;
};

// Right and bottom are exclusive.
struct RenderRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
};

struct RenderBox {
    int32_t left = 0;
    int32_t top = 0;
    int32_t front = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    int32_t back = 0;
};

struct RenderIndexBufferView {
    RenderBufferReference buffer;
    // In bytes, so the count of indices depends on the format: 600 bytes hold 300 R16_UINT or 150
    // R32_UINT indices.
    uint32_t size = 0;
    RenderFormat format = RenderFormat::UNKNOWN;
};

// Has no stride; that comes from the RenderInputSlot array passed beside the views.
struct RenderVertexBufferView {
    RenderBufferReference buffer;
    uint32_t size = 0;
};

struct RenderBufferBarrier {
    const RenderBuffer* buffer = nullptr;
    RenderBufferAccess access = 0;
};

// Names only the layout to move to. The layout to move from is remembered by the texture.
struct RenderTextureBarrier {
    const RenderTexture* texture = nullptr;
    RenderTextureLayout layout = RenderTextureLayout::UNKNOWN;
};

// One end of a copy: either a subresource of a texture or texels laid out in a buffer. The two
// functions below set the pointer, the type and the union together, which keeps them in agreement.
struct RenderTextureCopyLocation {
    const RenderTexture* texture = nullptr;
    const RenderBuffer* buffer = nullptr;
    RenderTextureCopyType type = RenderTextureCopyType::UNKNOWN;
    union {
        struct {
            uint32_t mipLevel;
            uint32_t arrayIndex;
        } subresource;
        struct {
            RenderFormat format;
            uint32_t width;
            uint32_t height;
            uint32_t depth;
            uint32_t rowWidth;
            uint64_t offset;
        } placedFootprint;
    };
    // Starts with the larger part of the union, so that zeroing it clears the bytes of the
    // subresource as well.
    RenderTextureCopyLocation() : placedFootprint() {}

    static RenderTextureCopyLocation Subresource(const RenderTexture* texture, uint32_t mipLevel = 0,
                                                 uint32_t arrayIndex = 0) {
        RenderTextureCopyLocation location;
        location.texture = texture;
        location.type = RenderTextureCopyType::SUBRESOURCE;
        location.subresource.mipLevel = mipLevel;
        location.subresource.arrayIndex = arrayIndex;
        return location;
    }

    static RenderTextureCopyLocation PlacedFootprint(const RenderBuffer* buffer, RenderFormat format, uint32_t width,
                                                     uint32_t height, uint32_t depth, uint32_t rowWidth,
                                                     uint64_t offset = 0) {
        RenderTextureCopyLocation location;
        location.buffer = buffer;
        location.type = RenderTextureCopyType::PLACED_FOOTPRINT;
        location.placedFootprint.format = format;
        location.placedFootprint.width = width;
        location.placedFootprint.height = height;
        location.placedFootprint.depth = depth;
        // Kept apart from width because rows in a buffer may be padded. Direct3D 12 wants rows at
        // multiples of 256 bytes, so 100 texels of four bytes, 400 bytes, take up 512.
        location.placedFootprint.rowWidth = rowWidth;
        location.placedFootprint.offset = offset;
        return location;
    }
};

struct RenderShaderBindingGroupInfo {
    uint64_t offset = 0;
    uint64_t size = 0;
    uint32_t stride = 0;
    uint32_t startIndex = 0;
};

struct RenderShaderBindingGroupsInfo {
    RenderShaderBindingGroupInfo rayGen;
    RenderShaderBindingGroupInfo miss;
    RenderShaderBindingGroupInfo hitGroup;
    RenderShaderBindingGroupInfo callable;
};

// Records of ray-tracing builds.

struct RenderBottomLevelASMesh {
    RenderBufferReference indexBuffer;
    RenderBufferReference vertexBuffer;
    RenderFormat indexFormat = RenderFormat::UNKNOWN;
    RenderFormat vertexFormat = RenderFormat::UNKNOWN;
    uint32_t indexCount = 0;
    uint32_t vertexCount = 0;
    uint32_t vertexStride = 0;
    // Opaque geometry skips any-hit shaders, which makes tracing cheaper but rules out alpha tests
    // there.
    bool isOpaque = false;
};

// Filled by setBottomLevelASBuildInfo(). The caller then makes a scratch buffer and a structure of
// at least the given sizes and hands this same record to buildBottomLevelAS().
struct RenderBottomLevelASBuildInfo {
    uint32_t meshCount = 0;
    uint32_t primitiveCount = 0;
    // Vulkan does not allow fast build and fast trace to be asked for together.
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
    // The back end's prepared geometry records, kept for the build.
    std::vector<uint8_t> buildData;
};

struct RenderTopLevelASInstance {
    RenderBufferReference bottomLevelAS;
    uint32_t instanceID = 0;
    // A ray meets the instance only if its own mask shares a bit with this one, so the default 0
    // hides the instance from all rays. The native record keeps eight bits for it.
    uint32_t instanceMask = 0;
    uint32_t instanceContributionToHitGroupIndex = 0;
    uint32_t flags = 0;
    // Three rows of four, with the translation in the last column. The default is all zeros, which
    // collapses the instance to a point; an identity needs 1 at [0][0], [1][1] and [2][2].
    float transform[3][4] = {};
};

struct RenderTopLevelASBuildInfo {
    // Instance records in native form. They have to be copied into a buffer, which is then passed
    // to buildTopLevelAS() as the instances buffer.
    std::vector<uint8_t> instancesBufferData;
    uint32_t instanceCount = 0;
    bool preferFastBuild = false;
    bool preferFastTrace = false;
    uint64_t scratchSize = 0;
    uint64_t accelerationStructureSize = 0;
};

struct RenderShaderBindingGroup {
    const RenderPipelineProgram* pipelinePrograms = nullptr;
    uint32_t pipelineProgramsCount = 0;
};

struct RenderShaderBindingGroups {
    RenderShaderBindingGroup rayGen;
    RenderShaderBindingGroup miss;
    RenderShaderBindingGroup hitGroup;
    RenderShaderBindingGroup callable;
};

// Result of setShaderBindingTableInfo(). The bytes go into a buffer, and traceRays() takes a
// reference to that buffer together with groups, which locate the four parts inside it.
struct RenderShaderBindingTableInfo {
    std::vector<uint8_t> tableBufferData;
    RenderShaderBindingGroupsInfo groups;
};

// Records that describe a device.

struct RenderInterfaceCapabilities {
    // Tells a caller which compiled form of its shaders to hand to createShader().
    RenderShaderFormat shaderFormat = RenderShaderFormat::UNKNOWN;
};

struct RenderDeviceCapabilities {
    bool geometryShader = false;
    bool raytracing = false;
    bool raytracingStateUpdate = false;
    bool sampleLocations = false;
    bool resolve = false;
    bool descriptorIndexing = false;
    bool scalarBlockLayout = false;
    bool bufferDeviceAddress = false;
    bool samplerMirrorClampToEdge = false;
    bool presentWait = false;
    bool displayTiming = false;
    bool preferHDR = false;
};

struct RenderDeviceDescription {
    std::string name = "Unknown";
    RenderDeviceType type = RenderDeviceType::UNKNOWN;
    uint32_t vendor = 0;
    // Packed as the driver reports it; vendors differ in how they encode it, so compare it only
    // between devices of one vendor.
    uint64_t driverVersion = 0;
    uint64_t dedicatedVideoMemory = 0;
};

}  // namespace tessera
