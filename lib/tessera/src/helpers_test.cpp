// Descriptor-set builders, the pipeline layout assembler, format sizes and multisampling setup,
// checked against a device stand-in that records what it is given.
#include <gtest/gtest.h>

#include "tessera/render_helpers.hpp"

using namespace tessera;

namespace {

// Used just for its address: tests compare pointers to it and never sample anything.
class FakeSampler : public RenderSampler {};
// Accepts each write and drops it, so a test can tell that a set was made but not what was put
// into it.
class FakeDescriptorSet : public RenderDescriptorSet {
public:
    void setBuffer(uint32_t, const RenderBuffer*, uint64_t, const RenderBufferStructuredView*,
                   const RenderBufferFormattedView*) override {}
    void setTexture(uint32_t, const RenderTexture*, RenderTextureLayout, const RenderTextureView*) override {}
    void setSampler(uint32_t, const RenderSampler*) override {}
    void setAccelerationStructure(uint32_t, const RenderAccelerationStructure*) override {}
};
// Exists so that a made layout is non-null; the contents of a layout are checked through the
// copies kept by RecordingDevice.
class FakeLayout : public RenderPipelineLayout {};

// Records the descriptions handed to it, with the ranges they point at copied out.
class RecordingDevice : public RenderDevice {
public:
    // One entry for each createDescriptorSet call in call order, so index 1 holds the ranges of
    // the second set made.
    std::vector<std::vector<RenderDescriptorRange>> setRanges;
    // Indexed by layout, then set, then range. The copied ranges still carry the caller's
    // immutableSampler pointer, whose storage this class does not own. Once creation has returned
    // it is good only for a null check, and layoutSamplers holds the sampler itself.
    std::vector<std::vector<std::vector<RenderDescriptorRange>>> layoutSets;
    // Runs parallel to layoutSets, because createPipelineLayout appends one entry to both on each
    // call.
    std::vector<std::vector<RenderPushConstantRange>> layoutPushConstants;
    // The first immutable sampler of each range that has them, read while the layout is made.
    std::vector<const RenderSampler*> layoutSamplers;
    // Grows in step with setRanges; a test that cares just about how often a set was made reads
    // this.
    int descriptorSetsMade = 0;

    std::unique_ptr<RenderDescriptorSet> createDescriptorSet(const RenderDescriptorSetDesc& desc) override {
        // The begin and end pointers copy the ranges at once, since the description points at
        // memory that the builder may reuse after this call. A count of zero adds an empty entry,
        // which keeps the index equal to the call number.
        setRanges.emplace_back(desc.descriptorRanges, desc.descriptorRanges + desc.descriptorRangesCount);
        descriptorSetsMade++;
        return std::make_unique<FakeDescriptorSet>();
    }
    // Copies two levels deep while the description is still valid: the list of sets, then the
    // ranges each one points at. Samplers from all the sets go into one flat list, ordered by set
    // and then by range.
    std::unique_ptr<RenderPipelineLayout> createPipelineLayout(const RenderPipelineLayoutDesc& desc) override {
        std::vector<std::vector<RenderDescriptorRange>> sets;
        for (uint32_t i = 0; i < desc.descriptorSetDescsCount; i++) {
            const RenderDescriptorSetDesc& set = desc.descriptorSetDescs[i];
            sets.emplace_back(set.descriptorRanges, set.descriptorRanges + set.descriptorRangesCount);
            for (uint32_t j = 0; j < set.descriptorRangesCount; j++) {
                // Ranges without immutable samplers add nothing, so positions in layoutSamplers do
                // not match range numbers. In the assembler test 42 ranges in two sets leave a
                // single entry.
                if (set.descriptorRanges[j].immutableSampler != nullptr) {
                    layoutSamplers.push_back(set.descriptorRanges[j].immutableSampler[0]);
                }
            }
        }
        layoutSets.push_back(sets);
        layoutPushConstants.emplace_back(desc.pushConstantRanges,
                                         desc.pushConstantRanges + desc.pushConstantRangesCount);
        return std::make_unique<FakeLayout>();
    }
    // The creators from here on return null and record nothing, so this device suits only code
    // that makes descriptor sets and pipeline layouts.
    std::unique_ptr<RenderShader> createShader(const void*, uint64_t, const char*, RenderShaderFormat) override {
        return nullptr;
    }
    std::unique_ptr<RenderSampler> createSampler(const RenderSamplerDesc&) override { return nullptr; }
    std::unique_ptr<RenderPipeline> createComputePipeline(const RenderComputePipelineDesc&) override { return nullptr; }
    std::unique_ptr<RenderPipeline> createGraphicsPipeline(const RenderGraphicsPipelineDesc&) override {
        return nullptr;
    }
    std::unique_ptr<RenderPipeline> createRaytracingPipeline(const RenderRaytracingPipelineDesc&,
                                                             const RenderPipeline*) override {
        return nullptr;
    }
    std::unique_ptr<RenderCommandQueue> createCommandQueue(RenderCommandListType) override { return nullptr; }
    std::unique_ptr<RenderBuffer> createBuffer(const RenderBufferDesc&) override { return nullptr; }
    std::unique_ptr<RenderTexture> createTexture(const RenderTextureDesc&) override { return nullptr; }
    std::unique_ptr<RenderAccelerationStructure> createAccelerationStructure(
        const RenderAccelerationStructureDesc&) override {
        return nullptr;
    }
    std::unique_ptr<RenderPool> createPool(const RenderPoolDesc&) override { return nullptr; }
    std::unique_ptr<RenderCommandFence> createCommandFence() override { return nullptr; }
    std::unique_ptr<RenderCommandSemaphore> createCommandSemaphore() override { return nullptr; }
    std::unique_ptr<RenderFramebuffer> createFramebuffer(const RenderFramebufferDesc&) override { return nullptr; }
    std::unique_ptr<RenderQueryPool> createQueryPool(uint32_t) override { return nullptr; }
    void setBottomLevelASBuildInfo(RenderBottomLevelASBuildInfo&, const RenderBottomLevelASMesh*, uint32_t, bool,
                                   bool) override {}
    void setTopLevelASBuildInfo(RenderTopLevelASBuildInfo&, const RenderTopLevelASInstance*, uint32_t, bool,
                                bool) override {}
    void setShaderBindingTableInfo(RenderShaderBindingTableInfo&, const RenderShaderBindingGroups&,
                                   const RenderPipeline*, RenderDescriptorSet**, uint32_t) override {}
    // Returns a reference to a member, so the result is valid for as long as the device lives and
    // follows later changes to that member.
    const RenderDeviceCapabilities& getCapabilities() const override { return capabilities; }
    const RenderDeviceDescription& getDescription() const override { return description; }
    RenderSampleCounts getSampleCountsSupported(RenderFormat) const override { return RenderSampleCount::COUNT_1; }

    RenderDeviceCapabilities capabilities;
    RenderDeviceDescription description;
};

// An index counts descriptors from 0 in the order they were added, while a binding is the number
// the shader uses. Here the texture has index 0 and binding 1, and the writable texture index 1
// and binding 2, so the two must not be mixed up.
TEST(TextureReadWriteDescriptorSet, WithoutDeviceIsOnlyADescription) {
    TextureReadWriteDescriptorSet set;
    EXPECT_EQ(set.get(), nullptr);
    EXPECT_EQ(set.textureIndex, 0u);
    EXPECT_EQ(set.readWriteTextureIndex, 1u);
    // An assertion, not an expectation: with fewer than two ranges the reads below would run past
    // the end.
    ASSERT_EQ(set.setDesc.descriptorRangesCount, 2u);
    EXPECT_EQ(set.setDesc.descriptorRanges[0].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(set.setDesc.descriptorRanges[0].binding, 1u);
    EXPECT_EQ(set.setDesc.descriptorRanges[1].type, RenderDescriptorRangeType::READ_WRITE_TEXTURE);
    EXPECT_EQ(set.setDesc.descriptorRanges[1].binding, 2u);
    // The description is already closed, even though no device was given and so no set exists.
    EXPECT_FALSE(set.open);
}

// The constructor makes the set itself when it gets a device. The count of 1 also catches a set
// made twice.
TEST(TextureReadWriteDescriptorSet, WithDeviceMakesItsSet) {
    RecordingDevice device;
    TextureReadWriteDescriptorSet set(&device);
    EXPECT_NE(set.get(), nullptr);
    EXPECT_EQ(device.descriptorSetsMade, 1);
}

// Five ranges of one descriptor each give the indices 0 to 4. The last range has index 4 but
// binding 5. Two separate samplers are passed, so swapping them in the constructor would fail the
// pointer checks.
TEST(VideoInterfaceDescriptorSet, KeepsIndicesAndImmutableSamplers) {
    FakeSampler filter;
    FakeSampler fixed;
    VideoInterfaceDescriptorSet set(&filter, &fixed);
    EXPECT_EQ(set.imageIndex, 0u);
    EXPECT_EQ(set.filterSamplerIndex, 1u);
    EXPECT_EQ(set.bloomIndex, 2u);
    EXPECT_EQ(set.halfBloomIndex, 3u);
    EXPECT_EQ(set.fixedSamplerIndex, 4u);
    ASSERT_EQ(set.setDesc.descriptorRangesCount, 5u);
    const RenderDescriptorRange* ranges = set.setDesc.descriptorRanges;
    EXPECT_EQ(ranges[1].type, RenderDescriptorRangeType::SAMPLER);
    ASSERT_NE(ranges[1].immutableSampler, nullptr);
    EXPECT_EQ(ranges[1].immutableSampler[0], &filter);
    EXPECT_EQ(ranges[4].immutableSampler[0], &fixed);
    EXPECT_EQ(ranges[4].binding, 5u);
}

// Indices advance by descriptors, not by ranges: three samplers take 0, 1 and 2, so the texture
// gets 3 and the total is 4 although there are just two ranges.
TEST(DescriptorSetBuilder, ImmutableSamplerRangeOfThreeShiftsTheNextIndex) {
    FakeSampler samplers[3];
    const RenderSampler* pointers[3] = {&samplers[0], &samplers[1], &samplers[2]};
    DescriptorSetBuilder builder;
    builder.begin();
    EXPECT_EQ(builder.addImmutableSampler(0, pointers, 3), 0u);
    EXPECT_EQ(builder.addTexture(1), 3u);
    builder.end();
    EXPECT_EQ(builder.descriptorCount, 4u);
    // The builder keeps its own copy of the sampler pointers.
    pointers[1] = nullptr;
    // Element 1 of the caller's array is null by now, so only a pointer copied during
    // addImmutableSampler can still match.
    EXPECT_EQ(builder.setDesc.descriptorRanges[0].immutableSampler[1], &samplers[1]);
}

// A builder can be used again: begin clears the description but not the finished set, and the next
// create replaces that set.
TEST(DescriptorSetBuilder, BeginEmptiesAndCreateReplacesTheSet) {
    RecordingDevice device;
    DescriptorSetBuilder builder;
    builder.begin();
    builder.addConstantBuffer(0);
    builder.end();
    builder.create(&device);
    // The builder owns the set, so this plain pointer is compared before the second create and not
    // used after it.
    RenderDescriptorSet* first = builder.get();
    builder.begin();
    EXPECT_EQ(builder.setDesc.descriptorRangesCount, 0u);
    EXPECT_EQ(builder.descriptorCount, 0u);
    EXPECT_TRUE(builder.open);
    EXPECT_EQ(builder.get(), first) << "begin keeps the set until create is called again";
    builder.addSampler(3);
    // The boundless mark applies to the last range added, here the sampler, and 7 is the size
    // given to it.
    builder.end(true, 7);
    EXPECT_TRUE(builder.setDesc.lastRangeIsBoundless);
    EXPECT_EQ(builder.setDesc.boundlessRangeSize, 7u);
    builder.create(&device);
    EXPECT_EQ(device.descriptorSetsMade, 2);
    // Entry 1 is the second create. A single sampler range in it shows that the constant buffer of
    // the first description was not carried over.
    ASSERT_EQ(device.setRanges[1].size(), 1u);
    EXPECT_EQ(device.setRanges[1][0].type, RenderDescriptorRangeType::SAMPLER);
}

// Forty more ranges make the assembler's storage grow after the first set was added. Pointers
// taken at add time would then refer to freed memory, and the checks on types and bindings would
// show it.
TEST(PipelineLayoutAssembler, EverySetPointsAtItsOwnRangesAfterTheVectorsGrew) {
    RecordingDevice device;
    FakeSampler sampler;
    // Declared outside the block so that it outlives the builders and the assembler. After the
    // block the test reads only what the device copied.
    std::unique_ptr<RenderPipelineLayout> layout;
    {
        DescriptorSetBuilder first;
        first.begin();
        first.addTexture(0);
        first.addImmutableSampler(1, &sampler);
        first.end();
        DescriptorSetBuilder second;
        second.begin();
        // Giving each range its own binding, 0 to 39, lets the loop at the end notice a range that
        // moved or was overwritten.
        for (uint32_t i = 0; i < 40; i++) {
            second.addConstantBuffer(i);
        }
        second.end();

        PipelineLayoutAssembler assembler;
        assembler.begin(false, true);
        assembler.addPushConstant(0, 0, 0, 16, RenderShaderStageFlag::PIXEL);
        // The returned number is the set's position in the layout and follows the order of the
        // calls.
        EXPECT_EQ(assembler.add_descriptor_set(first), 0u);
        EXPECT_EQ(assembler.add_descriptor_set(second), 1u);
        // The descriptions the sets came from go away before the layout is made.
        first.begin();
        second.begin();
        layout = assembler.create(&device);
        EXPECT_FALSE(assembler.open);
        EXPECT_TRUE(assembler.layoutDesc.allowInputLayout);
    }
    ASSERT_NE(layout, nullptr);
    ASSERT_EQ(device.layoutSets.size(), 1u);
    const auto& sets = device.layoutSets[0];
    ASSERT_EQ(sets.size(), 2u);
    ASSERT_EQ(sets[0].size(), 2u);
    EXPECT_EQ(sets[0][0].type, RenderDescriptorRangeType::TEXTURE);
    EXPECT_EQ(sets[0][1].type, RenderDescriptorRangeType::SAMPLER);
    // Just a null check, since the array this pointer refers to went away with the block; the
    // sampler read during creation is compared below.
    EXPECT_NE(sets[0][1].immutableSampler, nullptr);
    ASSERT_EQ(device.layoutSamplers.size(), 1u);
    EXPECT_EQ(device.layoutSamplers[0], &sampler);
    ASSERT_EQ(sets[1].size(), 40u);
    for (uint32_t i = 0; i < 40; i++) {
        EXPECT_EQ(sets[1][i].type, RenderDescriptorRangeType::CONSTANT_BUFFER);
        EXPECT_EQ(sets[1][i].binding, i);
    }
    ASSERT_EQ(device.layoutPushConstants[0].size(), 1u);
    EXPECT_EQ(device.layoutPushConstants[0][0].size, 16u);
}

TEST(RenderFormatSize, TableOfFormats) {
    struct Case {
        // Kept as a plain number so that the table can also hold values such as 1000, for which
        // the expected answer is 1, as it is for 0.
        uint32_t format;
        uint32_t bytes;
    };
    const Case cases[] = {
        {0, 1},   {75, 1},  {1000, 1}, {2, 16}, {6, 12},  {10, 8},  {17, 8},  {20, 4},  {24, 4}, {32, 4},
        {33, 8},  {34, 4},  {36, 4},   {38, 2}, {44, 2},  {48, 2},  {50, 1},  {53, 1},  {54, 8}, {56, 8},
        {57, 16}, {62, 16}, {63, 8},   {65, 8}, {66, 16}, {71, 16}, {72, 16}, {74, 16},
    };
    for (const Case& c : cases) {
        // All rows share this one expectation, so the message names the format that failed.
        EXPECT_EQ(RenderFormatSize(static_cast<RenderFormat>(c.format)), c.bytes) << "format " << c.format;
    }
}

// False as the second argument overrides the requested count: 4 samples become 1, and the location
// table stays at zero.
TEST(RenderMultisampling, WithoutSampleLocationsRendersOneSample) {
    RenderMultisampling multisampling(4, false);
    EXPECT_EQ(multisampling.sampleCount, 1u);
    EXPECT_FALSE(multisampling.sampleLocationsEnabled);
    for (const RenderMultisamplingLocation& location : multisampling.sampleLocations) {
        EXPECT_EQ(location.x, 0);
        EXPECT_EQ(location.y, 0);
    }
}

TEST(RenderMultisampling, FillsTheTableForItsCount) {
    RenderMultisampling four(4, true);
    EXPECT_EQ(four.sampleCount, 4u);
    EXPECT_TRUE(four.sampleLocationsEnabled);
    const int8_t expected[4][2] = {{3, 1}, {7, 3}, {1, 5}, {5, 7}};
    for (int i = 0; i < 4; i++) {
        EXPECT_EQ(four.sampleLocations[i].x, expected[i][0]);
        EXPECT_EQ(four.sampleLocations[i].y, expected[i][1]);
    }
    // Entries past the sample count keep their zero value; with 4 samples, entry 4 is the first of
    // them.
    EXPECT_EQ(four.sampleLocations[4].x, 0);

    // With a single sample, locations are switched off even though the caller allowed them.
    RenderMultisampling one(1, true);
    EXPECT_FALSE(one.sampleLocationsEnabled);
    RenderMultisampling eight(8, true);
    EXPECT_EQ(eight.sampleLocations[7].x, 7);
    EXPECT_EQ(eight.sampleLocations[7].y, 0);
    // There is no location table for 3 samples. The count and the enabled flag are kept as asked,
    // while the locations stay at zero.
    RenderMultisampling odd(3, true);
    EXPECT_EQ(odd.sampleCount, 3u);
    EXPECT_TRUE(odd.sampleLocationsEnabled);
    EXPECT_EQ(odd.sampleLocations[0].x, 0);
}

// Callers fill in only the fields they need and rely on these defaults for the rest.
TEST(RenderTypes, RecordsStartEmpty) {
    RenderTextureDesc texture;
    EXPECT_EQ(texture.multisampling.sampleCount, 1u);
    EXPECT_EQ(texture.optimizedClearValue, nullptr);
    RenderGraphicsPipelineDesc pipeline;
    EXPECT_EQ(pipeline.renderTargetCount, 0u);
    EXPECT_EQ(pipeline.frontFace, RenderFrontFace::UNKNOWN);
    RenderDeviceDescription description;
    EXPECT_EQ(description.name, "Unknown");
}

}  // namespace
