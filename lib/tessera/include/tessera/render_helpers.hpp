// Small helpers over the interface: descriptor sets and pipeline layouts filled one range at a
// time with their inner pointers kept valid, element sizes of formats and the multisampling setup.
#pragma once

#include <cassert>
#include <list>
#include <memory>
#include <stdexcept>
#include <vector>

#include "tessera/render_interface.hpp"

namespace tessera {

// Bytes of one element of the format: one texel, or one 4x4 block of a BC format.
constexpr uint32_t RenderFormatSize(RenderFormat format) {
    // The ranges below test the enumerator's number, so inserting or reordering RenderFormat
    // values silently changes the sizes. Value 33 is an eight-byte format between four-byte
    // neighbours, so it has a test of its own.
    const uint32_t value = static_cast<uint32_t>(format);
    if (value >= 1 && value <= 4) return 16;
    if (value >= 5 && value <= 8) return 12;
    if (value >= 9 && value <= 18) return 8;
    if (value >= 19 && value <= 32) return 4;
    if (value == 33) return 8;
    if (value >= 34 && value <= 36) return 4;
    if (value >= 37 && value <= 48) return 2;
    if (value >= 49 && value <= 53) return 1;
    // From here the size is that of a whole block, so a byte count must multiply it by blocks, not
    // texels: an 8x8 texture of an eight-byte block format is 2x2 blocks, 32 bytes.
    if ((value >= 54 && value <= 56) || (value >= 63 && value <= 65)) return 8;
    if ((value >= 57 && value <= 62) || (value >= 66 && value <= 74)) return 16;
    // Value 0 and values past 74 end up here. The result is never 0, so dividing a byte count by
    // it is always defined.
    return 1;
}

constexpr bool RenderFormatIsBlockCompressed(RenderFormat format) {
    const uint32_t value = static_cast<uint32_t>(format);
    // Both ends are inclusive, which holds only while the BC formats stay one unbroken run in the
    // enumeration.
    return value >= static_cast<uint32_t>(RenderFormat::BC1_TYPELESS) &&
           value <= static_cast<uint32_t>(RenderFormat::BC7_UNORM_SRGB);
}

inline RenderMultisampling::RenderMultisampling(uint32_t requestedSampleCount, bool sampleLocationsSupported) {
    // Without sample location support the request is dropped: asking for 4 gives sampleCount 1.
    // Callers must read sampleCount back instead of reusing the number they asked for.
    if (!sampleLocationsSupported) {
        sampleCount = 1;
        return;
    }

    sampleCount = requestedSampleCount;
    switch (requestedSampleCount) {
        case 1:
            break;
        case 2: {
            static constexpr RenderMultisamplingLocation table[2] = {{2, 2}, {6, 6}};
            for (uint32_t i = 0; i < 2; i++) sampleLocations[i] = table[i];
            sampleLocationsEnabled = true;
            break;
        }
        case 4: {
            static constexpr RenderMultisamplingLocation table[4] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
            for (uint32_t i = 0; i < 4; i++) sampleLocations[i] = table[i];
            sampleLocationsEnabled = true;
            break;
        }
        case 8: {
            // All eight samples have a different x and a different y, each from 0 to 7, so a
            // nearly horizontal or vertical edge crosses them one at a time. The table for 4
            // samples keeps the same property.
            static constexpr RenderMultisamplingLocation table[8] = {{4, 2}, {3, 5}, {6, 4}, {2, 1},
                                                                     {1, 6}, {0, 3}, {5, 7}, {7, 0}};
            for (uint32_t i = 0; i < 8; i++) sampleLocations[i] = table[i];
            sampleLocationsEnabled = true;
            break;
        }
        default:
            sampleLocationsEnabled = true;
            break;
    }
}

namespace detail {
using SamplerList = std::vector<const RenderSampler*>;

// Copies the sampler pointers into a list entry that never moves once made.
inline const RenderSampler* const* copySamplers(std::list<SamplerList>& samplerLists,
                                                const RenderSampler* const* samplers, uint32_t count) {
    if (samplerLists.size() >= samplerLists.max_size()) {
        throw std::length_error("list too long");
    }
    // Only the pointers are copied. The sampler objects stay with the caller and must still exist
    // when a set or layout is created from the list.
    samplerLists.emplace_back(samplers, samplers + count);
    return samplerLists.back().data();
}
}  // namespace detail

// Collects ranges between begin() and end(), then create() makes the set from setDesc. That
// description points into descriptorRanges, whose entries in turn point into samplerLists, so it
// is usable only after end() and until the next range is added or begin() is called.
class DescriptorSetBuilder {
public:
    std::list<detail::SamplerList> samplerLists;
    std::vector<RenderDescriptorRange> descriptorRanges;
    RenderDescriptorSetDesc setDesc;
    bool open = false;
    // Sum of the counts of the ranges so far, which is also the index the next range will start
    // at.
    uint32_t descriptorCount = 0;
    std::unique_ptr<RenderDescriptorSet> descriptorSet;

    DescriptorSetBuilder() = default;
    // A copied setDesc would still point at the ranges of the builder it was copied from, so
    // copying is ruled out.
    DescriptorSetBuilder(const DescriptorSetBuilder&) = delete;
    DescriptorSetBuilder& operator=(const DescriptorSetBuilder&) = delete;

    ~DescriptorSetBuilder() {
        // The set goes first, while the ranges and sampler pointers it was described with still
        // exist.
        descriptorSet.reset();
        descriptorRanges.clear();
        samplerLists.clear();
    }

    // Restarts the description only. A set made earlier stays in descriptorSet and remains usable
    // until create() replaces it.
    void begin() {
        descriptorRanges.clear();
        samplerLists.clear();
        setDesc = RenderDescriptorSetDesc();
        descriptorCount = 0;
        open = true;
    }

    // Returns the index of the range's first descriptor, as the set operations take it.
    uint32_t addRange(const RenderDescriptorRange& range) {
        // Growing the vector may move its storage, which is why the pointer in setDesc is not
        // taken until end().
        descriptorRanges.push_back(range);
        setDesc.descriptorRangesCount++;
        // Indexes count descriptors, not ranges or bindings: after a range of 3, the next range
        // starts at index 3 even though it is the second range.
        const uint32_t first = descriptorCount;
        descriptorCount += range.count;
        return first;
    }

    uint32_t addConstantBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::CONSTANT_BUFFER, binding);
    }
    uint32_t addFormattedBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::FORMATTED_BUFFER, binding);
    }
    uint32_t addReadWriteFormattedBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::READ_WRITE_FORMATTED_BUFFER, binding);
    }
    uint32_t addTexture(uint32_t binding) { return addSingle(RenderDescriptorRangeType::TEXTURE, binding); }
    uint32_t addReadWriteTexture(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::READ_WRITE_TEXTURE, binding);
    }
    uint32_t addSampler(uint32_t binding) { return addSingle(RenderDescriptorRangeType::SAMPLER, binding); }
    uint32_t addStructuredBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::STRUCTURED_BUFFER, binding);
    }
    uint32_t addReadWriteStructuredBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::READ_WRITE_STRUCTURED_BUFFER, binding);
    }
    uint32_t addByteAddressBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::BYTE_ADDRESS_BUFFER, binding);
    }
    uint32_t addReadWriteByteAddressBuffer(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::READ_WRITE_BYTE_ADDRESS_BUFFER, binding);
    }
    uint32_t addAccelerationStructure(uint32_t binding) {
        return addSingle(RenderDescriptorRangeType::ACCELERATION_STRUCTURE, binding);
    }

    // The samplers use up `count` descriptor indexes like any other range, so ranges added later
    // are numbered past them.
    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* const* samplers, uint32_t count = 1) {
        RenderDescriptorRange range;
        range.type = RenderDescriptorRangeType::SAMPLER;
        range.count = count;
        range.binding = binding;
        range.immutableSampler = detail::copySamplers(samplerLists, samplers, count);
        return addRange(range);
    }

    uint32_t addImmutableSampler(uint32_t binding, const RenderSampler* sampler) {
        // The address of a parameter is enough here, because the pointer is copied before this
        // call returns.
        return addImmutableSampler(binding, &sampler, 1);
    }

    // The boundless flag concerns whichever range was added last, so such a range has to be added
    // after the others. boundlessRangeSize goes only into the description; descriptorCount still
    // counts that range by its own count.
    void end(bool lastRangeIsBoundless = false, uint32_t boundlessRangeSize = 0) {
        setDesc.descriptorRanges = descriptorRanges.data();
        setDesc.lastRangeIsBoundless = lastRangeIsBoundless;
        setDesc.boundlessRangeSize = boundlessRangeSize;
        open = false;
    }

    void create(RenderDevice* device) {
        // The old set is held until the new one exists, so both are alive for a moment. If
        // creation throws, the old set is destroyed during unwinding and get() returns null
        // afterwards.
        std::unique_ptr<RenderDescriptorSet> previous = std::move(descriptorSet);
        descriptorSet = device->createDescriptorSet(setDesc);
        previous.reset();
    }

    // The builder keeps ownership; the pointer is null before the first create() and dangles once
    // another create() or the destructor runs.
    RenderDescriptorSet* get() const { return descriptorSet.get(); }

private:
    uint32_t addSingle(RenderDescriptorRangeType type, uint32_t binding) {
        RenderDescriptorRange range;
        range.type = type;
        range.count = 1;
        range.binding = binding;
        return addRange(range);
    }
};

// A texture to read and a texture to write: the set of one compute pass.
class TextureReadWriteDescriptorSet : public DescriptorSetBuilder {
public:
    uint32_t textureIndex = 0;
    uint32_t readWriteTextureIndex = 0;

    // Bindings 1 and 2 become descriptor indexes 0 and 1; the set operations take the indexes.
    // Without a device only the description is built, which is enough to add it to a pipeline
    // layout, and create() can follow later.
    explicit TextureReadWriteDescriptorSet(RenderDevice* device = nullptr) {
        begin();
        textureIndex = addTexture(1);
        readWriteTextureIndex = addReadWriteTexture(2);
        end();
        if (device != nullptr) {
            create(device);
        }
    }
};

// The set of the output pass: the picture with its filter sampler and the two bloom textures.
class VideoInterfaceDescriptorSet : public DescriptorSetBuilder {
public:
    uint32_t imageIndex = 0;
    uint32_t filterSamplerIndex = 0;
    uint32_t bloomIndex = 0;
    uint32_t halfBloomIndex = 0;
    uint32_t fixedSamplerIndex = 0;

    // Bindings 1 to 5 become indexes 0 to 4, with the immutable samplers at 1 and 4. Both samplers
    // must outlive every use of the description.
    VideoInterfaceDescriptorSet(const RenderSampler* filterSampler, const RenderSampler* fixedSampler,
                                RenderDevice* device = nullptr) {
        begin();
        imageIndex = addTexture(1);
        filterSamplerIndex = addImmutableSampler(2, filterSampler);
        bloomIndex = addTexture(3);
        halfBloomIndex = addTexture(4);
        fixedSamplerIndex = addImmutableSampler(5, fixedSampler);
        end();
        if (device != nullptr) {
            create(device);
        }
    }
};

// Gathers the parts of a pipeline layout in its own lists between begin() and create(). The adders
// keep the counts in layoutDesc in step with the lists, and create() fills in the pointers.
class PipelineLayoutAssembler {
public:
    std::vector<RenderPushConstantRange> pushConstantRanges;
    std::list<detail::SamplerList> samplerLists;
    std::vector<RenderDescriptorRange> descriptorRanges;
    std::vector<RenderDescriptorSetDesc> descriptorSetDescs;
    // Start of each set's ranges within the shared descriptorRanges, kept as an offset because
    // that vector moves as it grows. Sets of 2 and 5 ranges give 0 and 2.
    std::vector<uint32_t> setFirstRange;
    std::vector<RenderRootDescriptorDesc> rootDescriptorDescs;
    RenderPipelineLayoutDesc layoutDesc;
    bool open = false;

    void begin(bool isLocal = false, bool allowInputLayout = false) {
        // Resetting the description also resets the counts the adders increment, so it has to
        // happen together with clearing the lists.
        layoutDesc = RenderPipelineLayoutDesc();
        layoutDesc.isLocal = isLocal;
        layoutDesc.allowInputLayout = allowInputLayout;
        pushConstantRanges.clear();
        samplerLists.clear();
        descriptorRanges.clear();
        descriptorSetDescs.clear();
        setFirstRange.clear();
        rootDescriptorDescs.clear();
        open = true;
    }

    void addPushConstant(uint32_t binding, uint32_t set, uint32_t offset, uint32_t size,
                         RenderShaderStageFlags stageFlags) {
        RenderPushConstantRange range;
        range.binding = binding;
        range.set = set;
        range.offset = offset;
        range.size = size;
        range.stageFlags = stageFlags;
        pushConstantRanges.push_back(range);
        layoutDesc.pushConstantRangesCount++;
    }

    void addRootDescriptor(uint32_t shaderRegister, uint32_t registerSpace, RenderRootDescriptorType type) {
        RenderRootDescriptorDesc desc;
        desc.shaderRegister = shaderRegister;
        desc.registerSpace = registerSpace;
        desc.type = type;
        rootDescriptorDescs.push_back(desc);
        layoutDesc.rootDescriptorDescsCount++;
    }

    // Copies the set's ranges and immutable samplers, so the description passed in may go away.
    uint32_t add_descriptor_set(const RenderDescriptorSetDesc& desc) {
        setFirstRange.push_back(static_cast<uint32_t>(descriptorRanges.size()));
        // This copy still points at the caller's ranges until create() redirects it; the range
        // count and boundless settings are kept as given.
        descriptorSetDescs.push_back(desc);
        for (uint32_t i = 0; i < desc.descriptorRangesCount; i++) {
            RenderDescriptorRange range = desc.descriptorRanges[i];
            if (range.immutableSampler != nullptr) {
                // Reads range.count pointers, so an immutable range must supply that many.
                range.immutableSampler = detail::copySamplers(samplerLists, range.immutableSampler, range.count);
            }
            descriptorRanges.push_back(range);
        }
        // The returned value is the set's index in the layout, in the order of adding.
        return layoutDesc.descriptorSetDescsCount++;
    }

    // Call the builder's end() first, since this reads the ranges through setDesc. The builder can
    // be reused or destroyed afterwards.
    uint32_t add_descriptor_set(const DescriptorSetBuilder& builder) { return add_descriptor_set(builder.setDesc); }

    // The inner pointers are fixed up only here: the vectors may have moved while sets were added.
    std::unique_ptr<RenderPipelineLayout> create(RenderDevice* device) {
        if (!pushConstantRanges.empty()) {
            layoutDesc.pushConstantRanges = pushConstantRanges.data();
        }
        if (!descriptorSetDescs.empty()) {
            for (size_t i = 0; i < descriptorSetDescs.size(); i++) {
                // With the offsets 0 and 2 from above, the second set points at the third entry of
                // descriptorRanges.
                descriptorSetDescs[i].descriptorRanges = descriptorRanges.data() + setFirstRange[i];
            }
            layoutDesc.descriptorSetDescs = descriptorSetDescs.data();
        }
        if (!rootDescriptorDescs.empty()) {
            layoutDesc.rootDescriptorDescs = rootDescriptorDescs.data();
        }
        open = false;
        return device->createPipelineLayout(layoutDesc);
    }
};

}  // namespace tessera
