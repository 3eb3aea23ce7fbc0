// The key of a raster shader: the two colour-combiner words, the two other-mode words and the
// renderer's flags word of one draw. The same 20 bytes are the per-draw element the ubershader
// reads, so the layout is fixed: five uint32 without padding. A plain value, usable on any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace Lumo {

struct ShaderDescription {
    uint32_t combinerL = 0;
    uint32_t combinerH = 0;
    uint32_t otherModeL = 0;
    uint32_t otherModeH = 0;
    uint32_t flags = 0;

    // XXH3-64, seed 0, over the 20 bytes: the identity of the shader in every cache. Two
    // descriptions with equal words always hash alike because the record has no padding.
    uint64_t hash() const;

    // The HLSL statements that give a generated shader this description as its `RenderParams rp`.
    std::string renderParamsText() const;

    bool operator==(const ShaderDescription&) const = default;
};

// Tables keyed by a description hash it with `hash` but compare all 20 bytes, so two descriptions
// whose hashes collide stay two entries.
struct ShaderDescriptionHash {
    size_t operator()(const ShaderDescription& description) const { return size_t(description.hash()); }
};

static_assert(sizeof(ShaderDescription) == 20, "the shaders read this record as five packed words");

// Bits of `flags` that the pipeline set-up reads.
namespace RenderFlag {
enum : uint32_t {
    DepthClipOff = 1u << 1,
    CullFront = 1u << 2,
    NoFlatColor = 1u << 3,
    UsesHDR = 1u << 29,
};
}

// The raster shader cache as submission sees it: every non-fill draw's description is offered.
class RasterShaderSubmitter {
public:
    virtual ~RasterShaderSubmitter() = default;
    virtual void submit(const ShaderDescription& description) = 0;
};

}  // namespace Lumo
