/*
 * Checks the ranges that the descriptor set constructors produce and that a real device accepts
 * them. The common set is compared with and without ray tracing, and the texture array is built
 * according to what the device supports.
 */
#include "lumo/shaders/descriptor_sets.hpp"

#include <gtest/gtest.h>

#include "lumo_gpu_test.hpp"

namespace Lumo {
namespace {

using namespace tessera;

class DescriptorSets : public testing::LumoGpuTest {};

TEST_F(DescriptorSets, CommonSetDropsOnlyTheAccelerationStructureWithoutRayTracing) {
    const RendererCommonDescriptorSet with(*library, true);
    const RendererCommonDescriptorSet without(*library, false);
    ASSERT_EQ(with.descriptorRanges.size(), without.descriptorRanges.size() + 1);
    // Two cursors walk the lists: j stands still when i meets binding 26, so the ranges after it
    // are compared with an offset of one.
    for (size_t i = 0, j = 0; i < with.descriptorRanges.size(); i++) {
        if (with.descriptorRanges[i].binding == 26) {
            EXPECT_EQ(with.descriptorRanges[i].type, RenderDescriptorRangeType::ACCELERATION_STRUCTURE);
            continue;
        }
        EXPECT_EQ(with.descriptorRanges[i].binding, without.descriptorRanges[j].binding);
        EXPECT_EQ(with.descriptorRanges[i].type, without.descriptorRanges[j].type);
        j++;
    }
    EXPECT_EQ(without.descriptorRanges.back().binding, 67u);
    // Bindings start at 1 with one range each, so range 13 is binding 14. That is linear sampler i
    // = 7, with modes 7 / 3 = 2 and 7 % 3 = 1.
    EXPECT_EQ(without.descriptorRanges[13].immutableSampler[0], library->linearSamplers.clampMirror.get())
        << "b14 is the eighth linear sampler in set order";
    EXPECT_EQ(without.descriptorRanges[23].immutableSampler[0], library->nearestSamplers.clampClamp.get());
    // The device here has no ray tracing: the set without binding 26 is made and validates.
    RendererCommonDescriptorSet created(*library, false, device.get());
    EXPECT_NE(created.get(), nullptr);
}

TEST_F(DescriptorSets, TextureArrayIsAFixedRangeWithoutDescriptorIndexing) {
    const bool indexing = device->getCapabilities().descriptorIndexing;
    TextureArrayDescriptorSet set(indexing, 0, device.get());
    ASSERT_EQ(set.descriptorRanges.size(), 1u);
    // The fixed count is checked only on devices without descriptor indexing; creation is checked
    // on both kinds.
    if (!indexing) {
        EXPECT_EQ(set.descriptorRanges[0].count, TextureArrayDescriptorSet::kFixedTextureCount);
        EXPECT_FALSE(set.setDesc.lastRangeIsBoundless);
    }
    EXPECT_NE(set.get(), nullptr);
}

}  // namespace
}  // namespace Lumo
