/*
 * Checks the Direct3D 12 translation and bookkeeping logic with plain values, without creating a
 * device. Most tests walk a table of named cases, build a description from each row, pass it to
 * one function and compare the result with the row's expected values. The tests of stateful
 * objects (free list, recording state, adapter choice, pool placement) instead make a sequence of
 * calls on one object, so the order of their steps is part of what they check. Expected values are
 * often raw numbers where several Direct3D flags combine.
 */
#include "tessera/d3d12/d3d12_logic.hpp"

#include <atomic>
#include <climits>
#include <thread>
#include <variant>

#include <gtest/gtest.h>

namespace tessera {
namespace {

// ---- Descriptor heap free list ----------------------------------------------------------------------

struct Allocate {
    // The number of slots to ask for; the free list is expected to refuse when no single block
    // holds them.
    uint32_t count;
    // The offset allocate must return, or kD3D12NoSlot when it has to fail.
    uint32_t expected;
};
// Gives back a run. There is no expected value, because free returns nothing; its effect shows in
// later allocations and in the final block list.
struct Free {
    uint32_t offset;
    uint32_t count;
};
using FreeListStep = std::variant<Allocate, Free>;

// One scripted history of a free list. The steps run in order on a fresh list, so each expected
// offset depends on the steps before it.
struct FreeListCase {
    const char* name;
    uint32_t capacity;
    std::vector<FreeListStep> steps;
    std::vector<std::pair<uint32_t, uint32_t>> freeBlocks;  // (offset, size) at the end
};

TEST(D3D12DescriptorFreeList, RunsAreCutBestFitAndMerged) {
    // In the best-fit row the whole heap of 211 is taken first, so the two freed runs are the only
    // blocks. A request for 3 takes the exact block at 200 although the one at 100 comes earlier,
    // and the request for 4 then cuts the 8 at 100, which leaves 4 slots at 104.
    const FreeListCase cases[] = {
        {"runs follow each other and a freed run is reused",
         16,
         {Allocate{4, 0}, Allocate{2, 4}, Allocate{4, 6}, Free{4, 2}, Allocate{2, 4}, Free{0, 4}, Free{4, 2}},
         {{0, 6}, {10, 6}}},
        {"best fit takes the smallest block that holds the run",
         211,
         {Allocate{211, 0}, Free{100, 8}, Free{200, 3}, Allocate{3, 200}, Allocate{4, 100}},
         {{104, 4}}},
        {"a run freed between two free blocks merges with both",
         12,
         {Allocate{4, 0}, Allocate{4, 4}, Allocate{4, 8}, Free{0, 4}, Free{8, 4}, Free{4, 4}},
         {{0, 12}}},
        {"more than is free fails and changes nothing", 8, {Allocate{6, 0}, Allocate{3, kD3D12NoSlot}}, {{6, 2}}},
        {"enough free slots in pieces but no block large enough fails",
         12,
         {Allocate{4, 0}, Allocate{4, 4}, Allocate{4, 8}, Free{0, 4}, Free{8, 4}, Allocate{6, kD3D12NoSlot}},
         {{0, 4}, {8, 4}}},
        {"among equal sizes the block freed first is taken",
         12,
         {Allocate{12, 0}, Free{8, 2}, Free{2, 2}, Allocate{2, 8}},
         {{2, 2}}},
        {"a heap that could not be made hands out nothing", 0, {Allocate{1, kD3D12NoSlot}}, {}},
    };
    for (const FreeListCase& c : cases) {
        SCOPED_TRACE(c.name);
        D3D12DescriptorFreeList list(c.capacity);
        for (const FreeListStep& step : c.steps) {
            // A step holds exactly one of the two types, so whatever is not an Allocate must be a
            // Free.
            if (const auto* allocate = std::get_if<Allocate>(&step)) {
                EXPECT_EQ(list.allocate(allocate->count), allocate->expected) << "allocate " << allocate->count;
            } else {
                const Free& free = std::get<Free>(step);
                list.free(free.offset, free.count);
            }
        }
        // The block list is read from the size tags, so leftover tags or blocks that were not
        // merged show up here even when every offset was right.
        EXPECT_EQ(list.freeBlocks(), c.freeBlocks);
        // The free count is a separate counter in the list. Comparing it with the sum of the
        // blocks catches the two drifting apart, for example if a failed allocation still lowered
        // the counter.
        uint32_t sum = 0;
        for (const auto& block : c.freeBlocks) sum += block.second;
        EXPECT_EQ(list.freeCount(), sum);
    }
}

// Several threads allocate and free in parallel, and each marks the slots it holds in a shared
// array. A slot that was already marked when a thread receives it proves that two live runs
// overlap.
TEST(D3D12DescriptorFreeList, SetsMadeOnManyThreadsNeverShareASlot) {
    constexpr uint32_t kCapacity = 4096;
    constexpr int kThreads = 8;
    D3D12DescriptorFreeList list(kCapacity);
    // Holds the thread number that owns each slot, or -1 when nobody does. The entries are atomic
    // because a failing free list would let two threads touch the same one.
    std::vector<std::atomic<int>> owner(kCapacity);
    for (auto& slot : owner) slot = -1;
    std::atomic<bool> overlap{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // The thread number is captured by value, since the loop changes t while earlier threads
        // are still running. Everything else is shared by reference and outlives the threads,
        // which are joined below.
        threads.emplace_back([&, t] {
            std::vector<std::pair<uint32_t, uint32_t>> held;
            for (uint32_t i = 0; i < 3000; i++) {
                // Sizes run from 1 to 9. As 7 and 9 share no factor, nine successive values of i
                // give all nine sizes, and the thread number shifts where each thread starts.
                const uint32_t count = 1 + (i * 7 + uint32_t(t)) % 9;
                const uint32_t offset = list.allocate(count);
                if (offset != kD3D12NoSlot) {
                    for (uint32_t s = offset; s < offset + count; s++) {
                        // exchange reads the old owner and writes the new one in a single step, so
                        // of two threads that claim the same slot at least one sees the other's
                        // mark.
                        if (owner[s].exchange(t) != -1) overlap = true;
                    }
                    held.emplace_back(offset, count);
                }
                // A thread holds at most 21 runs at once, so all of them together need at most 8 *
                // 21 * 9 = 1512 of the 4096 slots. The oldest run goes first, which keeps opening
                // holes between runs still in use.
                if (held.size() > 20 || (offset == kD3D12NoSlot && !held.empty())) {
                    const auto [first, size] = held.front();
                    held.erase(held.begin());
                    // The marks are cleared before the run is given back. In the other order
                    // another thread could receive the slots while they still carry this thread's
                    // number, and the test would report an overlap that never happened.
                    for (uint32_t s = first; s < first + size; s++) owner[s] = -1;
                    list.free(first, size);
                }
            }
            // Returning what is still held lets the checks after the join expect an entirely free
            // heap.
            for (const auto& [first, size] : held) {
                for (uint32_t s = first; s < first + size; s++) owner[s] = -1;
                list.free(first, size);
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    EXPECT_FALSE(overlap);
    // After all runs are back, merging must have restored one block over the whole heap, whatever
    // order the threads freed them in.
    EXPECT_EQ(list.freeBlocks(), (std::vector<std::pair<uint32_t, uint32_t>>{{0, kCapacity}}));
    EXPECT_EQ(list.freeCount(), kCapacity);
}

// ---- Descriptor set slots -----------------------------------------------------------------------------

struct SlotProbe {
    // Counts descriptors of the set across all of its ranges, not slots of a heap.
    uint32_t descriptorIndex;
    D3D12DescriptorHeapKind heap;
    uint32_t expected;  // position in the set's run, or kD3D12NoSlot when the write is dropped
};

// A set description together with the heap slots it should need and the positions its descriptors
// should get.
struct SetCase {
    const char* name;
    std::vector<RenderDescriptorRange> ranges;
    bool lastRangeIsBoundless;
    // Has an effect only when lastRangeIsBoundless is set; it then replaces the count of the last
    // range when heap slots are counted.
    uint32_t boundlessRangeSize;
    // The slots the set should need from the view heap. Ranges of immutable samplers add nothing
    // here or to samplerCount.
    uint32_t viewCount;
    uint32_t samplerCount;
    std::vector<SlotProbe> probes;
};

TEST(D3D12DescriptorSetSlots, DescriptorsLandInsideTheSetsOwnRuns) {
    // The sampler gets no device, which works because its constructor only stores the pointer. The
    // sampler and the list must outlive the cases, whose range points to them.
    D3D12Sampler immutable(nullptr, RenderSamplerDesc{});
    const RenderSampler* immutableList[1] = {&immutable};
    using T = RenderDescriptorRangeType;
    using H = D3D12DescriptorHeapKind;
    // In the boundless row the constant buffer takes view slot 0 and the texture range starts at
    // descriptor 1 and view slot 1. Descriptor 500 therefore lands at 1 + (500 - 1) = 500, and
    // 1001 is dropped because the run has 1001 slots, numbered 0 to 1000.
    const SetCase cases[] = {
        {"views and samplers take their own heaps",
         {{T::TEXTURE, 2, 0}, {T::SAMPLER, 1, 2}, {T::CONSTANT_BUFFER, 1, 3}},
         false,
         0,
         3,
         1,
         {{3, H::VIEW, 2}, {1, H::VIEW, 1}, {2, H::SAMPLER, 0}, {4, H::VIEW, kD3D12NoSlot}}},
        {"a boundless last range addresses its heap slots past its one descriptor slot",
         {{T::CONSTANT_BUFFER, 1, 0}, {T::TEXTURE, 1, 1}},
         true,
         1000,
         1001,
         0,
         {{500, H::VIEW, 500}, {1000, H::VIEW, 1000}, {1001, H::VIEW, kD3D12NoSlot}}},
        {"an immutable sampler takes no slot, so the texture after it starts the run",
         {{T::SAMPLER, 1, 0, immutableList}, {T::TEXTURE, 1, 1}},
         false,
         0,
         1,
         0,
         {{1, H::VIEW, 0}, {0, H::SAMPLER, kD3D12NoSlot}, {0, H::VIEW, kD3D12NoSlot}}},
        {"a boundless range of size 0 takes no heap slot and writes to it are dropped",
         {{T::TEXTURE, 1, 0}},
         true,
         0,
         0,
         0,
         {{0, H::VIEW, kD3D12NoSlot}, {7, H::VIEW, kD3D12NoSlot}}},
        {"a sampler written to a view slot is dropped",
         {{T::TEXTURE, 1, 0}, {T::SAMPLER, 1, 1}},
         false,
         0,
         1,
         1,
         {{0, H::SAMPLER, kD3D12NoSlot}, {1, H::SAMPLER, 0}}},
    };
    for (const SetCase& c : cases) {
        SCOPED_TRACE(c.name);
        RenderDescriptorSetDesc desc;
        // The description only points at the ranges of the case, which stay alive for the whole
        // loop.
        desc.descriptorRanges = c.ranges.data();
        desc.descriptorRangesCount = static_cast<uint32_t>(c.ranges.size());
        desc.lastRangeIsBoundless = c.lastRangeIsBoundless;
        desc.boundlessRangeSize = c.boundlessRangeSize;
        const D3D12DescriptorSetSlots slots = map_d3d12_descriptor_set(desc);
        EXPECT_EQ(slots.viewCount, c.viewCount);
        EXPECT_EQ(slots.samplerCount, c.samplerCount);
        for (const SlotProbe& probe : c.probes) {
            // The limit passed in is the slot count of the heap being probed, as if a run of
            // exactly that size had been allocated.
            const uint32_t run = probe.heap == H::SAMPLER ? slots.samplerCount : slots.viewCount;
            EXPECT_EQ(slots.runPosition(probe.descriptorIndex, probe.heap, run), probe.expected)
                << "descriptor " << probe.descriptorIndex;
        }
    }
}

// A run count of 0 stands for a set whose heap had no room. Descriptor 0 has a valid position in
// the layout, so only that limit can cause the write to be dropped.
TEST(D3D12DescriptorSetSlots, ASetWhoseRunWasNotAllocatedWritesNothing) {
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 4, 0}};
    RenderDescriptorSetDesc desc;
    desc.descriptorRanges = ranges;
    desc.descriptorRangesCount = 1;
    const D3D12DescriptorSetSlots slots = map_d3d12_descriptor_set(desc);
    EXPECT_EQ(slots.runPosition(0, D3D12DescriptorHeapKind::VIEW, 0), kD3D12NoSlot);
}

// ---- Root signatures ----------------------------------------------------------------------------------

TEST(D3D12RootSignature, ParametersArePushConstantsThenSetTablesThenRootDescriptors) {
    using T = RenderDescriptorRangeType;
    // The last number of each range is its size in bytes, so 20 becomes five 32-bit values and 4
    // becomes one.
    const RenderPushConstantRange pushConstants[] = {{0, 0, 0, 20}, {1, 0, 0, 4}};
    const RenderDescriptorRange set0[] = {{T::TEXTURE, 2, 0}, {T::SAMPLER, 1, 2}};
    const RenderDescriptorRange set1[] = {{T::CONSTANT_BUFFER, 1, 0}, {T::TEXTURE, 1, 1}};
    // Set 0 mixes a texture and a sampler, which need two tables because samplers live in a heap
    // of their own. Set 1 has views only and ends in a boundless range.
    RenderDescriptorSetDesc sets[2];
    sets[0].descriptorRanges = set0;
    sets[0].descriptorRangesCount = 2;
    sets[1].descriptorRanges = set1;
    sets[1].descriptorRangesCount = 2;
    sets[1].lastRangeIsBoundless = true;
    const RenderRootDescriptorDesc roots[] = {{4, 1, RenderRootDescriptorType::SHADER_RESOURCE}};
    RenderPipelineLayoutDesc desc;
    desc.pushConstantRanges = pushConstants;
    desc.pushConstantRangesCount = 2;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;
    desc.rootDescriptorDescs = roots;
    desc.rootDescriptorDescsCount = 1;
    desc.allowInputLayout = true;

    D3D12RootSignatureLayout layout;
    build_d3d12_root_signature(desc, layout);

    // The expected order fixes the root indices: 0 and 1 are push constants, 2 and 3 the view and
    // sampler tables of set 0, 4 the view table of set 1, and 5 the root descriptor.
    const std::vector<D3D12_ROOT_PARAMETER_TYPE> expectedTypes = {
        D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS,  D3D12_ROOT_PARAMETER_TYPE_32BIT_CONSTANTS,
        D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE,
        D3D12_ROOT_PARAMETER_TYPE_DESCRIPTOR_TABLE, D3D12_ROOT_PARAMETER_TYPE_SRV};
    std::vector<D3D12_ROOT_PARAMETER_TYPE> types;
    for (const auto& parameter : layout.parameters) types.push_back(parameter.ParameterType);
    EXPECT_EQ(types, expectedTypes);
    EXPECT_EQ(layout.parameters[0].Constants.Num32BitValues, 5u);
    EXPECT_EQ(layout.parameters[1].Constants.Num32BitValues, 1u);
    EXPECT_EQ(layout.parameters[1].Constants.ShaderRegister, 1u);
    // View tables are found by set number, so set 0 maps to parameter 2 and set 1 to parameter 4,
    // past the sampler table of set 0.
    EXPECT_EQ(layout.setViewRootIndices, (std::vector<uint32_t>{2, 4}));
    // Set 1 has no samplers: its sampler index is the next parameter, which nothing occupies.
    EXPECT_EQ(layout.setSamplerRootIndices, (std::vector<uint32_t>{3, 5}));
    ASSERT_EQ(layout.rootDescriptors.size(), 1u);
    // Root descriptors come after all tables, so this index moves whenever a set gains or loses a
    // table. Callers have to use the stored index instead of working it out themselves.
    EXPECT_EQ(layout.rootDescriptors[0].rootParameterIndex, 5u);
    EXPECT_EQ(layout.parameters[5].Descriptor.ShaderRegister, 4u);
    EXPECT_EQ(layout.parameters[5].Descriptor.RegisterSpace, 1u);

    // The sampler range must not show up in this table, since Direct3D does not allow samplers and
    // views in the same one.
    const D3D12_ROOT_DESCRIPTOR_TABLE& set0Views = layout.parameters[2].DescriptorTable;
    ASSERT_EQ(set0Views.NumDescriptorRanges, 1u);
    EXPECT_EQ(set0Views.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SRV);
    EXPECT_EQ(set0Views.pDescriptorRanges[0].NumDescriptors, 2u);
    const D3D12_ROOT_DESCRIPTOR_TABLE& set0Samplers = layout.parameters[3].DescriptorTable;
    ASSERT_EQ(set0Samplers.NumDescriptorRanges, 1u);
    EXPECT_EQ(set0Samplers.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_SAMPLER);
    const D3D12_ROOT_DESCRIPTOR_TABLE& set1Views = layout.parameters[4].DescriptorTable;
    ASSERT_EQ(set1Views.NumDescriptorRanges, 2u);
    EXPECT_EQ(set1Views.pDescriptorRanges[0].RangeType, D3D12_DESCRIPTOR_RANGE_TYPE_CBV);
    // UINT_MAX is how Direct3D 12 marks a descriptor range without an upper bound; the count of 1
    // in the description is not used.
    EXPECT_EQ(set1Views.pDescriptorRanges[1].NumDescriptors, UINT_MAX);
    // The boundless range starts right behind the single constant buffer, at the same place
    // map_d3d12_descriptor_set gives it in the view run.
    EXPECT_EQ(set1Views.pDescriptorRanges[1].OffsetInDescriptorsFromTableStart, 1u);
    // The register space is the number of the set, so equal bindings in different sets do not
    // collide.
    EXPECT_EQ(set1Views.pDescriptorRanges[1].RegisterSpace, 1u);

    const D3D12_ROOT_SIGNATURE_DESC native = layout.desc();
    EXPECT_EQ(native.NumParameters, 6u);
    // A count of zero goes with a null pointer rather than a pointer into an empty list.
    EXPECT_EQ(native.pStaticSamplers, nullptr);
    EXPECT_EQ(native.Flags, D3D12_ROOT_SIGNATURE_FLAG_ALLOW_INPUT_ASSEMBLER_INPUT_LAYOUT);
}

TEST(D3D12RootSignature, ImmutableSamplersBecomeStaticSamplersOfTheirSet) {
    // The border colour, visibility and filter are set explicitly so that each can be recognised
    // in the static sampler below.
    RenderSamplerDesc samplerDesc;
    samplerDesc.borderColor = RenderBorderColor::OPAQUE_WHITE;
    samplerDesc.shaderVisibility = RenderShaderVisibility::PIXEL;
    samplerDesc.minFilter = RenderFilter::LINEAR;
    D3D12Sampler sampler(nullptr, samplerDesc);
    const RenderSampler* samplers[1] = {&sampler};
    const RenderDescriptorRange ranges[] = {{RenderDescriptorRangeType::TEXTURE, 1, 0},
                                            {RenderDescriptorRangeType::SAMPLER, 1, 1, samplers}};
    // Set 0 stays empty on purpose. It must not add a parameter, yet it still counts, so the
    // sampler of set 1 has to end up in register space 1.
    RenderDescriptorSetDesc sets[2];
    sets[1].descriptorRanges = ranges;
    sets[1].descriptorRangesCount = 2;
    RenderPipelineLayoutDesc desc;
    desc.descriptorSetDescs = sets;
    desc.descriptorSetDescsCount = 2;

    D3D12RootSignatureLayout layout;
    build_d3d12_root_signature(desc, layout);
    // The only parameter is the view table for the texture. An immutable sampler is part of the
    // root signature itself and needs no table.
    ASSERT_EQ(layout.parameters.size(), 1u);
    EXPECT_EQ(layout.parameters[0].DescriptorTable.NumDescriptorRanges, 1u);
    ASSERT_EQ(layout.staticSamplers.size(), 1u);
    EXPECT_EQ(layout.staticSamplers[0].ShaderRegister, 1u);
    EXPECT_EQ(layout.staticSamplers[0].RegisterSpace, 1u);
    EXPECT_EQ(layout.staticSamplers[0].BorderColor, D3D12_STATIC_BORDER_COLOR_OPAQUE_WHITE);
    EXPECT_EQ(layout.staticSamplers[0].ShaderVisibility, D3D12_SHADER_VISIBILITY_PIXEL);
    // 0x10 is the bit for a linear min filter alone; linear mag or mip filters would add 0x04 or
    // 0x01.
    EXPECT_EQ(layout.staticSamplers[0].Filter, static_cast<D3D12_FILTER>(0x10));
}

TEST(D3D12RootSignature, AnEmptyLayoutHasNoParameterOrSamplerLists) {
    RenderPipelineLayoutDesc desc;
    // A local root signature is combined with a global one in ray tracing, and it is marked by its
    // own flag, which is the only one expected at the end.
    desc.isLocal = true;
    D3D12RootSignatureLayout layout;
    // Leftovers of an earlier layout built with the same lists must not leak into this one.
    layout.parameters.resize(3);
    layout.staticSamplers.resize(2);
    // Building has to empty the lists first, because it receives the layout by reference and may
    // find old entries in it.
    build_d3d12_root_signature(desc, layout);
    const D3D12_ROOT_SIGNATURE_DESC native = layout.desc();
    EXPECT_EQ(native.NumParameters, 0u);
    EXPECT_EQ(native.pParameters, nullptr);
    EXPECT_EQ(native.NumStaticSamplers, 0u);
    EXPECT_EQ(native.pStaticSamplers, nullptr);
    EXPECT_EQ(native.Flags, D3D12_ROOT_SIGNATURE_FLAG_LOCAL_ROOT_SIGNATURE);
}

// ---- Graphics pipeline states --------------------------------------------------------------------------

RenderGraphicsPipelineDesc pipeline_desc(RenderPrimitiveTopology topology) {
    RenderGraphicsPipelineDesc desc;
    desc.primitiveTopology = topology;
    desc.cullMode = RenderCullMode::BACK;
    desc.renderTargetCount = 1;
    desc.renderTargetFormat[0] = RenderFormat::B8G8R8A8_UNORM;
    desc.renderTargetBlend[0] = RenderBlendDesc::Copy();
    return desc;
}

// One topology drives three results: whether an index value restarts the strip, the broad class
// stored in the pipeline, and the exact topology that is set on the command list.
TEST(D3D12GraphicsPipeline, TopologyDecidesStripCutTypeAndStoredTopology) {
    struct Case {
        const char* name;
        RenderPrimitiveTopology topology;
        D3D12_INDEX_BUFFER_STRIP_CUT_VALUE stripCut;
        D3D12_PRIMITIVE_TOPOLOGY_TYPE type;
        // The pipeline state holds only the topology class, so strip and list look the same there.
        // The exact value is kept beside it for recording.
        uint32_t stored;
    };
    // Both strips expect the 16-bit restart value 0xFFFF, while lists have nothing to restart and
    // expect it disabled. An unknown topology is still translated, to the undefined values, and
    // not refused.
    const Case cases[] = {
        {"triangle strip", RenderPrimitiveTopology::TRIANGLE_STRIP, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF,
         D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLESTRIP},
        {"line strip", RenderPrimitiveTopology::LINE_STRIP, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_0xFFFF,
         D3D12_PRIMITIVE_TOPOLOGY_TYPE_LINE, D3D_PRIMITIVE_TOPOLOGY_LINESTRIP},
        {"triangle list", RenderPrimitiveTopology::TRIANGLE_LIST, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED,
         D3D12_PRIMITIVE_TOPOLOGY_TYPE_TRIANGLE, D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST},
        {"point list", RenderPrimitiveTopology::POINT_LIST, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED,
         D3D12_PRIMITIVE_TOPOLOGY_TYPE_POINT, D3D_PRIMITIVE_TOPOLOGY_POINTLIST},
        {"unknown", RenderPrimitiveTopology::UNKNOWN, D3D12_INDEX_BUFFER_STRIP_CUT_VALUE_DISABLED,
         D3D12_PRIMITIVE_TOPOLOGY_TYPE_UNDEFINED, D3D_PRIMITIVE_TOPOLOGY_UNDEFINED},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The second argument receives the reason for a refusal and may be null when the caller
        // does not need it.
        const auto state = translate_d3d12_graphics_pipeline(pipeline_desc(c.topology), nullptr);
        ASSERT_TRUE(state.has_value());
        EXPECT_EQ(state->desc.IBStripCutValue, c.stripCut);
        EXPECT_EQ(state->desc.PrimitiveTopologyType, c.type);
        EXPECT_EQ(state->topology, c.stored);
    }
}

TEST(D3D12GraphicsPipeline, PipelinesDirect3DCannotDrawAreRefusedWithAReason) {
    struct Case {
        const char* name;
        RenderGraphicsPipelineDesc desc;
    };
    // Starts from a description that is otherwise accepted, so the cull mode is the only possible
    // cause of the refusal.
    RenderGraphicsPipelineDesc noCull = pipeline_desc(RenderPrimitiveTopology::TRIANGLE_LIST);
    noCull.cullMode = RenderCullMode::UNKNOWN;
    const Case cases[] = {
        {"triangle fan", pipeline_desc(RenderPrimitiveTopology::TRIANGLE_FAN)},
        {"unknown cull mode", noCull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string reason;
        // A refusal is an empty result together with a non-empty text; the wording itself is not
        // checked.
        EXPECT_FALSE(translate_d3d12_graphics_pipeline(c.desc, &reason).has_value());
        EXPECT_FALSE(reason.empty());
    }
}

TEST(D3D12GraphicsPipeline, StatesFollowTheDescription) {
    // Sets many fields in one description, including some without a direct Direct3D counterpart,
    // to see which value each falls back to.
    RenderGraphicsPipelineDesc desc = pipeline_desc(RenderPrimitiveTopology::TRIANGLE_LIST);
    desc.renderTargetBlend[0].blendEnabled = true;
    desc.renderTargetBlend[0].srcBlend = RenderBlend::BLEND_FACTOR;
    desc.renderTargetBlend[0].dstBlend = RenderBlend::UNKNOWN;
    desc.logicOpEnabled = true;
    desc.logicOp = RenderLogicOperation::COPY;
    desc.depthTargetFormat = RenderFormat::D32_FLOAT_S8_UINT;
    desc.frontFace = RenderFrontFace::COUNTER_CLOCKWISE;
    // Direct3D stencil masks are 8 bits wide, so the ninth bit is lost and 0xFF is expected below.
    desc.stencilReadMask = 0x1FF;
    desc.stencilFrontFace.passOp = RenderStencilOp::REPLACE;
    desc.stencilFrontFace.compareFunction = RenderComparisonFunction::UNKNOWN;
    // The slots say whether the elements that refer to them advance per vertex or per instance.
    // Slot 0 is per vertex and slot 1 per instance.
    const RenderInputSlot slots[] = {{0, 12, RenderInputSlotClassification::PER_VERTEX_DATA},
                                     {1, 16, RenderInputSlotClassification::PER_INSTANCE_DATA}};
    // The third element refers to slot 5, which is not among the slots above. It shows what an
    // element without a matching slot gets: per-vertex data with a step rate of 0.
    const RenderInputElement elements[] = {{"POSITION", 0, 0, RenderFormat::R32G32B32_FLOAT, 0, 0},
                                           {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 1, 0},
                                           {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 5, 0}};
    desc.inputSlots = slots;
    desc.inputSlotsCount = 2;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;

    const auto state = translate_d3d12_graphics_pipeline(desc, nullptr);
    ASSERT_TRUE(state.has_value());
    const D3D12_RENDER_TARGET_BLEND_DESC& blend = state->desc.BlendState.RenderTarget[0];
    EXPECT_EQ(blend.SrcBlend, D3D12_BLEND_BLEND_FACTOR);
    // An unknown blend factor becomes ZERO, since 0 is not a valid Direct3D blend value.
    EXPECT_EQ(blend.DestBlend, D3D12_BLEND_ZERO);
    EXPECT_EQ(blend.LogicOp, D3D12_LOGIC_OP_COPY);
    // Depth formats depend on their use. As a depth-stencil view this one becomes the DXGI format
    // with a 32-bit float depth and 8 bits of stencil.
    EXPECT_EQ(state->desc.DSVFormat, DXGI_FORMAT_D32_FLOAT_S8X24_UINT);
    EXPECT_EQ(state->desc.RTVFormats[0], DXGI_FORMAT_B8G8R8A8_UNORM);
    EXPECT_TRUE(state->desc.RasterizerState.FrontCounterClockwise);
    EXPECT_EQ(state->desc.DepthStencilState.StencilReadMask, 0xFF);
    EXPECT_EQ(state->desc.DepthStencilState.FrontFace.StencilPassOp, D3D12_STENCIL_OP_REPLACE);
    // An unknown comparison becomes NEVER, so the stencil test would fail for every pixel.
    EXPECT_EQ(state->desc.DepthStencilState.FrontFace.StencilFunc, D3D12_COMPARISON_FUNC_NEVER);
    ASSERT_EQ(state->desc.InputLayout.NumElements, 3u);
    // The native description points into the vector of the same state, and the pointer must still
    // be right after the state was returned. It holds only as long as that vector exists and is
    // not reallocated.
    EXPECT_EQ(state->desc.InputLayout.pInputElementDescs, state->inputElements.data());
    EXPECT_EQ(state->inputElements[0].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
    EXPECT_EQ(state->inputElements[1].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_INSTANCE_DATA);
    // A per-instance element advances once for each instance. Direct3D requires a rate of 0 for
    // per-vertex data, as checked for the last element.
    EXPECT_EQ(state->inputElements[1].InstanceDataStepRate, 1u);
    EXPECT_EQ(state->inputElements[2].InputSlotClass, D3D12_INPUT_CLASSIFICATION_PER_VERTEX_DATA);
    EXPECT_EQ(state->inputElements[2].InstanceDataStepRate, 0u);
}

TEST(D3D12Translation, BlendAndLogicOperations) {
    struct Case {
        const char* name;
        uint32_t value;
        uint32_t expected;
        // Each row picks its translation through a plain function pointer. The lambdas below
        // capture nothing, so they convert to one, and three enum types can share a table of
        // numbers.
        uint32_t (*translate)(uint32_t);
    };
    auto blend = [](uint32_t v) { return uint32_t(to_d3d12_blend(static_cast<RenderBlend>(v))); };
    auto logic = [](uint32_t v) { return uint32_t(to_d3d12_logic_op(static_cast<RenderLogicOperation>(v))); };
    auto blendOp = [](uint32_t v) { return uint32_t(to_d3d12_blend_op(static_cast<RenderBlendOperation>(v))); };
    // Direct3D leaves blend values 12 and 13 unused, so from 12 on the numbers shift by two: 12
    // becomes 14 and 17 becomes 19. Logic operations shift down by one instead, so 3 becomes COPY,
    // which is 2. Values outside a table fall back to ZERO, CLEAR or ADD.
    const Case cases[] = {
        {"blend factor skips the gap", 12, 14, blend},
        {"the last blend value", 17, 19, blend},
        {"blend values below the gap keep their number", 11, 11, blend},
        {"an unknown blend is zero", 0, D3D12_BLEND_ZERO, blend},
        {"a blend past the table is zero", 18, D3D12_BLEND_ZERO, blend},
        {"logic copy", 3, D3D12_LOGIC_OP_COPY, logic},
        {"the last logic operation", 16, D3D12_LOGIC_OP_OR_INVERTED, logic},
        {"an unknown logic operation clears", 0, D3D12_LOGIC_OP_CLEAR, logic},
        {"blend max", 5, D3D12_BLEND_OP_MAX, blendOp},
        {"an unknown blend operation adds", 0, D3D12_BLEND_OP_ADD, blendOp},
    };
    for (const Case& c : cases) EXPECT_EQ(c.translate(c.value), c.expected) << c.name;
}

// ---- Resource states --------------------------------------------------------------------------------

TEST(D3D12ResourceStates, TextureLayoutsBecomeStates) {
    using L = RenderTextureLayout;
    namespace S = RenderBarrierStage;
    // The expected state depends on the layout first; the stages matter for shader reads and the
    // flags for the general layout.
    struct Case {
        const char* name;
        L layout;
        RenderBarrierStages stages;
        RenderTextureFlags flags;
        uint32_t expected;
    };
    // 0xC0 combines the pixel (0x80) and non-pixel (0x40) shader resource states, which a texture
    // read by graphics and compute needs at once. A general layout means unordered access only if
    // the texture was created for it, and common otherwise.
    const Case cases[] = {
        {"general storage texture", L::GENERAL, S::COMPUTE, RenderTextureFlag::UNORDERED_ACCESS,
         D3D12_RESOURCE_STATE_UNORDERED_ACCESS},
        {"general plain texture", L::GENERAL, S::COMPUTE, 0, D3D12_RESOURCE_STATE_COMMON},
        {"shader read by graphics", L::SHADER_READ, S::GRAPHICS, 0, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE},
        {"shader read by compute", L::SHADER_READ, S::COMPUTE, 0, D3D12_RESOURCE_STATE_NON_PIXEL_SHADER_RESOURCE},
        {"shader read by both", L::SHADER_READ, S::GRAPHICS | S::COMPUTE, 0, 0xC0},
        {"color write", L::COLOR_WRITE, S::GRAPHICS, 0, D3D12_RESOURCE_STATE_RENDER_TARGET},
        {"depth write", L::DEPTH_WRITE, S::GRAPHICS, 0, D3D12_RESOURCE_STATE_DEPTH_WRITE},
        {"depth read is readable by shaders too", L::DEPTH_READ, S::GRAPHICS, 0,
         D3D12_RESOURCE_STATE_DEPTH_READ | 0xC0},
        {"copy source", L::COPY_SOURCE, S::COPY, 0, D3D12_RESOURCE_STATE_COPY_SOURCE},
        {"copy destination", L::COPY_DEST, S::COPY, 0, D3D12_RESOURCE_STATE_COPY_DEST},
        {"resolve source", L::RESOLVE_SOURCE, S::GRAPHICS, 0, D3D12_RESOURCE_STATE_RESOLVE_SOURCE},
        {"resolve destination", L::RESOLVE_DEST, S::GRAPHICS, 0, D3D12_RESOURCE_STATE_RESOLVE_DEST},
        {"present", L::PRESENT, S::NONE, 0, D3D12_RESOURCE_STATE_PRESENT},
        {"unknown", L::UNKNOWN, S::NONE, 0, D3D12_RESOURCE_STATE_COMMON},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(d3d12_texture_state(c.layout, c.stages, c.flags)), c.expected) << c.name;
    }
}

TEST(D3D12ResourceStates, BufferBarriersTakeTheFirstRuleThatApplies) {
    namespace S = RenderBarrierStage;
    namespace F = RenderBufferFlag;
    constexpr RenderBufferAccess R = RenderBufferAccessBit::READ;
    constexpr RenderBufferAccess W = RenderBufferAccessBit::WRITE;
    // A buffer has no layout, so its state is derived from the stages, the access and the flags it
    // was created with.
    struct Case {
        const char* name;
        RenderBarrierStages stages;
        RenderBufferAccess access;
        RenderBufferFlags flags;
        uint32_t expected;
    };
    // Several rows would satisfy more than one rule, and the expected state shows which comes
    // first. A copy write to a buffer with unordered access is a copy destination, and a vertex
    // buffer read by graphics and compute gets 0xC0 instead of the vertex buffer state.
    const Case cases[] = {
        {"acceleration structures keep their state whatever the access", S::COPY, W,
         F::ACCELERATION_STRUCTURE | F::UNORDERED_ACCESS, D3D12_RESOURCE_STATE_RAYTRACING_ACCELERATION_STRUCTURE},
        {"copy write", S::COPY, W, F::UNORDERED_ACCESS, D3D12_RESOURCE_STATE_COPY_DEST},
        {"copy read", S::COPY, R, F::VERTEX, D3D12_RESOURCE_STATE_COPY_SOURCE},
        {"shader write to a storage buffer", S::COMPUTE, R | W, F::UNORDERED_ACCESS,
         D3D12_RESOURCE_STATE_UNORDERED_ACCESS},
        {"read by graphics and compute", S::GRAPHICS | S::COMPUTE, R, F::VERTEX, 0xC0},
        {"vertex buffer read by graphics", S::GRAPHICS, R, F::VERTEX, D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER},
        {"constant buffer read by graphics", S::GRAPHICS, R, F::CONSTANT,
         D3D12_RESOURCE_STATE_VERTEX_AND_CONSTANT_BUFFER},
        {"index buffer read by graphics", S::GRAPHICS, R, F::INDEX, D3D12_RESOURCE_STATE_INDEX_BUFFER},
        {"other buffer read by graphics", S::GRAPHICS, R, F::STORAGE, D3D12_RESOURCE_STATE_PIXEL_SHADER_RESOURCE},
        {"write without unordered access", S::COMPUTE, W, F::STORAGE, D3D12_RESOURCE_STATE_COMMON},
        {"read by compute alone", S::COMPUTE, R, F::VERTEX, D3D12_RESOURCE_STATE_COMMON},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(d3d12_buffer_state(c.stages, c.access, c.flags)), c.expected) << c.name;
    }
}

TEST(D3D12ResourceStates, BarriersRecordOnlyWhatChanges) {
    const auto common = D3D12_RESOURCE_STATE_COMMON;
    const auto target = D3D12_RESOURCE_STATE_RENDER_TARGET;
    const auto uav = D3D12_RESOURCE_STATE_UNORDERED_ACCESS;
    // Describes a resource's current and wanted state, and whether the commands go to a copy
    // queue.
    struct Case {
        const char* name;
        D3D12_RESOURCE_STATES current;
        D3D12_RESOURCE_STATES next;
        bool unorderedAccess;
        bool copyQueue;
        D3D12BarrierAction expected;
    };
    // Equal states normally need no barrier. For unordered access a UAV barrier is still required,
    // because otherwise the GPU may overlap the earlier writes with the work that follows.
    const Case cases[] = {
        {"a change is a transition", common, target, false, false, D3D12BarrierAction::TRANSITION},
        {"no change records nothing", target, target, false, false, D3D12BarrierAction::NONE},
        {"no change on a storage resource still orders its writes", uav, uav, true, false, D3D12BarrierAction::UAV},
        {"copy queues record nothing", common, target, false, true, D3D12BarrierAction::NONE},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(d3d12_barrier_action(c.current, c.next, c.unorderedAccess, c.copyQueue), c.expected) << c.name;
    }
}

// ---- Recording state ----------------------------------------------------------------------------------

TEST(D3D12RecordingState, StateIsRecordedOncePerChangeAndAgainAfterEnd) {
    // Each needs call also remembers the value it was given, so asking twice gives two different
    // answers. The lines depend on their order and cannot be moved around.
    D3D12RecordingState state;
    EXPECT_TRUE(state.needsTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST)) << "first draw";
    EXPECT_FALSE(state.needsTopology(D3D_PRIMITIVE_TOPOLOGY_TRIANGLELIST)) << "same topology";
    EXPECT_TRUE(state.needsTopology(D3D_PRIMITIVE_TOPOLOGY_LINELIST)) << "another topology";
    // A new command list starts with stencil reference 0 in Direct3D, so the first request for 0
    // has nothing to record.
    EXPECT_FALSE(state.needsStencilReference(0)) << "a recording starts with reference 0";
    EXPECT_TRUE(state.needsStencilReference(7));
    EXPECT_TRUE(state.needsDescriptorHeaps()) << "first set binding";
    EXPECT_FALSE(state.needsDescriptorHeaps()) << "later bindings";
    // end resets everything remembered and reports whether custom sample positions still have to
    // be undone.
    EXPECT_FALSE(state.end()) << "no custom positions to restore";
    // The same line list was applied last before end. It is needed again because a command list
    // does not inherit state from the previous one.
    EXPECT_TRUE(state.needsTopology(D3D_PRIMITIVE_TOPOLOGY_LINELIST)) << "the next recording applies it again";
    EXPECT_TRUE(state.needsStencilReference(7));
    EXPECT_TRUE(state.needsDescriptorHeaps());
}

TEST(D3D12RecordingState, CustomSamplePositionsFollowTheFramebufferAndCopies) {
    using P = D3D12RecordingState::SamplePositions;
    D3D12RecordingState state;
    // Without a framebuffer there is no depth target whose positions could matter, so nothing is
    // recorded.
    EXPECT_EQ(state.forFramebuffer(false, false, false), P::KEEP) << "no framebuffer";
    state.framebufferChanged();
    EXPECT_EQ(state.forFramebuffer(true, true, true), P::SET) << "first draw into a custom depth target";
    EXPECT_EQ(state.forFramebuffer(true, true, true), P::KEEP) << "second draw";
    // Copies must run with standard positions. Restoring reports RESET once and then KEEP, because
    // the object remembers which kind is active.
    EXPECT_EQ(state.restoreStandard(), P::RESET) << "a copy afterwards";
    EXPECT_EQ(state.restoreStandard(), P::KEEP) << "nothing left to restore";
    // The framebuffer did not change, yet the copy removed its positions, so the next draw has to
    // set them again.
    EXPECT_EQ(state.forFramebuffer(true, true, true), P::SET) << "the draw after the copy";
    state.framebufferChanged();
    // Custom positions are still active from the draw before, so moving to a standard target means
    // resetting them instead of doing nothing.
    EXPECT_EQ(state.forFramebuffer(true, true, false), P::RESET) << "a framebuffer with a standard depth target";
    EXPECT_EQ(state.forTexture(false), P::KEEP) << "standard positions are already set";
    // A texture with custom positions switches them on without a framebuffer, which leaves
    // something for end to undo.
    EXPECT_EQ(state.forTexture(true), P::SET);
    EXPECT_TRUE(state.end()) << "custom positions are restored before the list closes";
    EXPECT_FALSE(state.activeSamplePositions);
}

// ---- Samplers, views and formats ----------------------------------------------------------------------

TEST(D3D12Sampler, FilterAddressingComparisonAndBorder) {
    // Min and mip are linear and mag is nearest, so the filter is 0x10 | 0x01 = 0x11. A mix-up of
    // the mag and mip bits would give a different number.
    RenderSamplerDesc linearMin;
    linearMin.minFilter = RenderFilter::LINEAR;
    linearMin.magFilter = RenderFilter::NEAREST;
    linearMin.mipmapMode = RenderMipmapMode::LINEAR;
    const D3D12_SAMPLER_DESC a = to_d3d12_sampler_desc(linearMin);
    EXPECT_EQ(a.Filter, static_cast<D3D12_FILTER>(0x11));
    EXPECT_EQ(a.AddressU, D3D12_TEXTURE_ADDRESS_MODE_WRAP);
    // Without anisotropy the maximum is forced to 1, and without comparison the function is forced
    // to NEVER, whatever the description holds.
    EXPECT_EQ(a.MaxAnisotropy, 1u);
    EXPECT_EQ(a.ComparisonFunc, D3D12_COMPARISON_FUNC_NEVER);

    // Turns on anisotropy and comparison together, which has a Direct3D filter of its own. The
    // min, mag and mip settings no longer matter then.
    RenderSamplerDesc shadow;
    shadow.anisotropyEnabled = true;
    shadow.maxAnisotropy = 8;
    shadow.comparisonEnabled = true;
    shadow.comparisonFunc = RenderComparisonFunction::LESS_EQUAL;
    shadow.addressV = RenderTextureAddressMode::BORDER;
    shadow.borderColor = RenderBorderColor::OPAQUE_BLACK;
    const D3D12_SAMPLER_DESC b = to_d3d12_sampler_desc(shadow);
    EXPECT_EQ(b.Filter, D3D12_FILTER_COMPARISON_ANISOTROPIC);
    EXPECT_EQ(b.MaxAnisotropy, 8u);
    EXPECT_EQ(b.ComparisonFunc, D3D12_COMPARISON_FUNC_LESS_EQUAL);
    EXPECT_EQ(b.AddressV, D3D12_TEXTURE_ADDRESS_MODE_BORDER);
    // Opaque black differs from transparent black only in alpha, so one colour channel and the
    // alpha are checked.
    EXPECT_EQ(b.BorderColor[0], 0.0f);
    EXPECT_EQ(b.BorderColor[3], 1.0f);
}

TEST(D3D12Translation, ComponentMappings) {
    using S = RenderSwizzle;
    struct Case {
        const char* name;
        RenderComponentMapping mapping;
        uint32_t expected;
    };
    // 0x1688 is the default Direct3D mapping: source channels 0, 1, 2 and 3 in three bits each,
    // plus a marker bit at 0x1000. Sources 4 and 5 stand for a constant zero and one, and an
    // identity entry selects the channel of its own position.
    const Case cases[] = {
        {"identity", {}, 0x1688},
        {"spelled-out identity", {S::R, S::G, S::B, S::A}, 0x1688},
        {"swapped red and blue with opaque alpha",
         {S::B, S::G, S::R, S::ONE},
         D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(2, 1, 0, 5)},
        {"zero", {S::ZERO, S::IDENTITY, S::IDENTITY, S::IDENTITY}, D3D12_ENCODE_SHADER_4_COMPONENT_MAPPING(4, 1, 2, 3)},
    };
    for (const Case& c : cases) EXPECT_EQ(to_d3d12_component_mapping(c.mapping), c.expected) << c.name;
}

TEST(D3D12Translation, FormatsForEachUse) {
    struct Case {
        const char* name;
        // Kept as a number so that a row can also hold a value outside the enum, such as 75.
        uint32_t format;
        D3D12FormatUse use;
        uint32_t expected;
    };
    using U = D3D12FormatUse;
    const auto f = [](RenderFormat format) { return static_cast<uint32_t>(format); };
    // A depth texture that shaders read needs a typeless resource, so that a depth view and a
    // colour view can both be made of it. The same format therefore gives three different results
    // depending on its use. A value past the table gives 0xFFFFFFFF instead of reading beyond its
    // end.
    const Case cases[] = {
        {"first", f(RenderFormat::R32G32B32A32_TYPELESS), U::RESOURCE, DXGI_FORMAT_R32G32B32A32_TYPELESS},
        {"swap-chain colour", f(RenderFormat::B8G8R8A8_UNORM), U::RESOURCE, DXGI_FORMAT_B8G8R8A8_UNORM},
        {"last", f(RenderFormat::BC7_UNORM_SRGB), U::RESOURCE, DXGI_FORMAT_BC7_UNORM_SRGB},
        {"depth-stencil resource is typeless", f(RenderFormat::D32_FLOAT_S8_UINT), U::RESOURCE,
         DXGI_FORMAT_R32G8X24_TYPELESS},
        {"depth read by shaders", f(RenderFormat::D32_FLOAT), U::TEXTURE_VIEW, DXGI_FORMAT_R32_FLOAT},
        {"depth-stencil read by shaders", f(RenderFormat::D32_FLOAT_S8_UINT), U::TEXTURE_VIEW,
         DXGI_FORMAT_R32_FLOAT_X8X24_TYPELESS},
        {"depth-stencil view", f(RenderFormat::D32_FLOAT_S8_UINT), U::DEPTH_STENCIL_VIEW,
         DXGI_FORMAT_D32_FLOAT_S8X24_UINT},
        {"depth view stays depth", f(RenderFormat::D32_FLOAT), U::DEPTH_STENCIL_VIEW, DXGI_FORMAT_D32_FLOAT},
        {"past the table", 75, U::RESOURCE, 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(uint32_t(to_dxgi_format(static_cast<RenderFormat>(c.format), c.use)), c.expected) << c.name;
    }
    EXPECT_EQ(to_d3d12_resolve_mode(RenderResolveMode::MIN), D3D12_RESOLVE_MODE_MIN);
    EXPECT_EQ(to_d3d12_resolve_mode(RenderResolveMode::AVERAGE), D3D12_RESOLVE_MODE_AVERAGE);
    // An unknown resolve mode falls back to averaging.
    EXPECT_EQ(to_d3d12_resolve_mode(static_cast<RenderResolveMode>(9)), D3D12_RESOLVE_MODE_AVERAGE);
    // 5 is the number of the GPU upload heap type in Direct3D 12.
    EXPECT_EQ(to_d3d12_heap_type(RenderHeapType::GPU_UPLOAD), static_cast<D3D12_HEAP_TYPE>(5));
    EXPECT_EQ(to_d3d12_heap_type(RenderHeapType::UNKNOWN), D3D12_HEAP_TYPE_DEFAULT);
}

// ---- Buffers and textures -----------------------------------------------------------------------------

TEST(D3D12Resources, BufferWidthFlagsAndInitialState) {
    namespace F = RenderBufferFlag;
    struct Case {
        const char* name;
        RenderBufferDesc desc;
        // The expected size of the resource, which can be larger than the size asked for.
        uint64_t width;
        D3D12_RESOURCE_FLAGS flags;
        uint32_t state;
    };
    // Upload heaps require the generic read state 0xAC3, and readback heaps require copy
    // destination, 0x400. An acceleration structure adds its own state, 0x400000, to that of its
    // heap. Only constant buffers are widened, here from 100 to 256 bytes.
    const Case cases[] = {
        {"constant buffers are 256-byte aligned",
         {100, RenderHeapType::DEFAULT, F::CONSTANT},
         256,
         D3D12_RESOURCE_FLAG_NONE,
         D3D12_RESOURCE_STATE_COMMON},
        {"vertex buffers keep their size",
         {100, RenderHeapType::DEFAULT, F::VERTEX},
         100,
         D3D12_RESOURCE_FLAG_NONE,
         D3D12_RESOURCE_STATE_COMMON},
        {"upload buffers start readable", {64, RenderHeapType::UPLOAD, F::VERTEX}, 64, D3D12_RESOURCE_FLAG_NONE, 0xAC3},
        {"readback buffers start as copy destinations",
         {64, RenderHeapType::READBACK, 0},
         64,
         D3D12_RESOURCE_FLAG_NONE,
         0x400},
        {"acceleration structure in an upload heap",
         {64, RenderHeapType::UPLOAD, F::ACCELERATION_STRUCTURE},
         64,
         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
         0x400000 | 0xAC3},
        {"storage alone is not unordered access",
         {64, RenderHeapType::DEFAULT, F::STORAGE},
         64,
         D3D12_RESOURCE_FLAG_NONE,
         D3D12_RESOURCE_STATE_COMMON},
        {"scratch buffers are unordered access",
         {64, RenderHeapType::DEFAULT, F::ACCELERATION_STRUCTURE_SCRATCH},
         64,
         D3D12_RESOURCE_FLAG_ALLOW_UNORDERED_ACCESS,
         D3D12_RESOURCE_STATE_COMMON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const D3D12_RESOURCE_DESC resource = d3d12_buffer_resource_desc(c.desc);
        EXPECT_EQ(resource.Width, c.width);
        EXPECT_EQ(resource.Flags, c.flags);
        EXPECT_EQ(resource.Dimension, D3D12_RESOURCE_DIMENSION_BUFFER);
        // Direct3D accepts only the row-major layout for buffers.
        EXPECT_EQ(resource.Layout, D3D12_TEXTURE_LAYOUT_ROW_MAJOR);
        EXPECT_EQ(uint32_t(d3d12_buffer_initial_state(c.desc)), c.state);
    }
    // Constant buffer views must be a multiple of 256 bytes long; a size that already fits stays
    // as it is.
    EXPECT_EQ(d3d12_constant_buffer_view_size(100), 256u);
    EXPECT_EQ(d3d12_constant_buffer_view_size(256), 256u);
}

TEST(D3D12Resources, TextureDescriptionsAndViewExtents) {
    // The texture has 4 mip levels and 6 array slices, which the view cases below rely on. It asks
    // for depth and storage use at once.
    RenderTextureDesc texture = RenderTextureDesc::Texture2D(
        64, 32, RenderFormat::D32_FLOAT, RenderTextureFlag::DEPTH_TARGET | RenderTextureFlag::STORAGE, 4, 6);
    const D3D12_RESOURCE_DESC resource = d3d12_texture_resource_desc(texture);
    EXPECT_EQ(resource.Dimension, D3D12_RESOURCE_DIMENSION_TEXTURE2D);
    EXPECT_EQ(resource.DepthOrArraySize, 6);
    EXPECT_EQ(resource.MipLevels, 4);
    // Direct3D does not allow unordered access on a depth-stencil resource, so the storage request
    // is dropped and only the depth flag remains.
    EXPECT_EQ(resource.Flags, D3D12_RESOURCE_FLAG_ALLOW_DEPTH_STENCIL);
    EXPECT_EQ(resource.Layout, D3D12_TEXTURE_LAYOUT_UNKNOWN);

    struct Case {
        const char* name;
        uint32_t mipSlice, mipLevels, arrayIndex, arraySize;
        uint32_t expectedMips, expectedSlices;
    };
    // The view is cut to what the texture has. Starting at mip 2 of 4 leaves 2 of the 10
    // requested, and starting at slice 4 of 6 leaves 2. A start past the end has to give 0 rather
    // than an unsigned number that wrapped around.
    const Case cases[] = {
        {"more mips than are left", 2, 10, 0, 1, 2, 1},
        {"all of them", 0, 4, 0, 6, 4, 6},
        {"slices past the end", 0, 1, 4, 6, 1, 2},
        {"a view that starts past the texture keeps nothing", 5, 1, 7, 1, 0, 0},
    };
    for (const Case& c : cases) {
        RenderTextureViewDesc view;
        view.mipSlice = c.mipSlice;
        view.mipLevels = c.mipLevels;
        view.arrayIndex = c.arrayIndex;
        view.arraySize = c.arraySize;
        const D3D12ViewExtent extent = d3d12_view_extent(view, texture);
        EXPECT_EQ(extent.mipLevels, c.expectedMips) << c.name;
        EXPECT_EQ(extent.arraySize, c.expectedSlices) << c.name;
    }
}

TEST(D3D12Resources, PlacedFootprintsCountWholeBlocks) {
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT plain =
        d3d12_placed_footprint(RenderFormat::R8G8B8A8_UNORM, 30, 7, 1, 64, 512);
    EXPECT_EQ(plain.Offset, 512u);
    EXPECT_EQ(plain.Footprint.Width, 30u);
    // The row pitch comes from the row width of 64 texels at 4 bytes each, not from the copied
    // width of 30.
    EXPECT_EQ(plain.Footprint.RowPitch, 256u);
    // BC1 stores blocks of 4 by 4 texels in 8 bytes. Width 30 and height 7 round up to 32 and 8,
    // and a row of 130 texels takes 33 blocks, so 264 bytes.
    const D3D12_PLACED_SUBRESOURCE_FOOTPRINT bc = d3d12_placed_footprint(RenderFormat::BC1_UNORM, 30, 7, 1, 130, 0);
    EXPECT_EQ(bc.Footprint.Width, 32u);
    EXPECT_EQ(bc.Footprint.Height, 8u);
    EXPECT_EQ(bc.Footprint.RowPitch, 33u * 8u);
}

// ---- Adapters and capabilities ------------------------------------------------------------------------

TEST(D3D12Adapters, MostMemoryWinsUnlessANameIsPreferred) {
    constexpr uint64_t GB = 1ull << 30;
    // An adapter as the enumeration would present it: its name and its dedicated video memory in
    // bytes.
    struct Offer {
        const char* name;
        uint64_t memory;
    };
    struct Case {
        const char* name;
        std::string preferred;
        std::vector<Offer> offers;
        std::vector<bool> replaces;  // answer to each offer; after the end of enumeration nothing is offered
        // True when the preferred adapter was found, so that the enumeration can stop before the
        // remaining adapters are looked at.
        bool finishedEarly;
    };
    // The rows separate the two ways to win. With no name match only strictly more memory replaces
    // an earlier adapter, while a name match also replaces a larger one, as the 4 GB adapter does
    // after the 8 GB one.
    const Case cases[] = {
        {"the adapter with more memory", "", {{"Small", 4 * GB}, {"Large", 8 * GB}}, {true, true}, false},
        {"the preferred adapter ends the enumeration", "Small", {{"Small", 4 * GB}}, {true}, true},
        {"a preferred name no adapter has is ignored",
         "Missing",
         {{"Small", 4 * GB}, {"Large", 8 * GB}},
         {true, true},
         false},
        {"the earliest wins a tie", "", {{"First", 4 * GB}, {"Second", 4 * GB}}, {true, false}, false},
        {"a later preferred adapter replaces a larger one",
         "Small",
         {{"Large", 8 * GB}, {"Small", 4 * GB}},
         {true, true},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        D3D12AdapterChoice choice(c.preferred);
        for (size_t i = 0; i < c.offers.size(); i++) {
            // Every offer is checked, not just the final choice, because the caller keeps an
            // adapter exactly when the answer is true.
            EXPECT_EQ(choice.offer(c.offers[i].name, c.offers[i].memory), c.replaces[i]) << c.offers[i].name;
        }
        EXPECT_TRUE(choice.chosen());
        EXPECT_EQ(choice.finished(), c.finishedEarly);
    }
    // Offers one more adapter after the preferred one was found, which the table rows never do.
    // Twice the memory does not help it.
    D3D12AdapterChoice done("Small");
    EXPECT_TRUE(done.offer("Small", 4 * GB));
    EXPECT_FALSE(done.offer("Large", 8 * GB)) << "nothing replaces the preferred adapter";

    EXPECT_TRUE(d3d12_adapter_usable(0));
    EXPECT_FALSE(d3d12_adapter_usable(1)) << "remote";
    EXPECT_FALSE(d3d12_adapter_usable(2)) << "software";
}

TEST(D3D12Adapters, CapabilitiesFromTheFeatureAnswers) {
    struct Case {
        const char* name;
        // The failed row still carries high tiers, which shows that a tier is ignored when its
        // query did not succeed.
        D3D12FeatureAnswers answers;
        bool raytracing, stateUpdate, sampleLocations, resolve, preferHDR;
    };
    // 0x20000000 bytes are 512 MiB and the comparison is strict, so the first two rows differ by
    // one byte around the limit. The first also shows that ray tracing tier 1.0 does not include
    // state updates, and that sample position tier 0 means no sample locations.
    const Case cases[] = {
        {"exactly 512 MiB does not prefer HDR",
         {true, 0, true, D3D12_RAYTRACING_TIER_1_0, 0x20000000ull},
         true,
         false,
         false,
         true,
         false},
        {"one byte more does", {true, 1, true, D3D12_RAYTRACING_TIER_1_1, 0x20000001ull}, true, true, true, true, true},
        {"failed queries enable nothing",
         {false, 2, false, D3D12_RAYTRACING_TIER_1_1, 0},
         false,
         false,
         false,
         false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RenderDeviceCapabilities caps = d3d12_device_capabilities(c.answers);
        EXPECT_EQ(caps.raytracing, c.raytracing);
        EXPECT_EQ(caps.raytracingStateUpdate, c.stateUpdate);
        EXPECT_EQ(caps.sampleLocations, c.sampleLocations);
        EXPECT_EQ(caps.resolve, c.resolve);
        EXPECT_EQ(caps.preferHDR, c.preferHDR);
        // These two do not depend on the answers and have to be the same in every row, even when
        // all queries failed.
        EXPECT_TRUE(caps.descriptorIndexing);
        EXPECT_FALSE(caps.displayTiming);
    }
}

// ---- Memory pools -------------------------------------------------------------------------------------

TEST(D3D12Pools, HeapChoice) {
    struct Case {
        const char* name;
        RenderPoolDesc desc;
        bool customUpload;
        bool custom;
        uint32_t type;
        uint32_t flags;
    };
    // The custom upload setting is also on for the default and readback heaps, which must ignore
    // it. The buffers-only row expects 0xC0, the two Direct3D flags that deny render target and
    // depth textures as well as all others.
    const Case cases[] = {
        {"GPU upload on unified memory uses upload properties",
         {RenderHeapType::GPU_UPLOAD},
         true,
         true,
         D3D12_HEAP_TYPE_UPLOAD,
         0},
        {"GPU upload elsewhere asks for the GPU-upload type", {RenderHeapType::GPU_UPLOAD}, false, false, 5, 0},
        {"buffers only", {RenderHeapType::DEFAULT, 0, 0, false, true}, true, false, D3D12_HEAP_TYPE_DEFAULT, 0xC0},
        {"readback", {RenderHeapType::READBACK}, true, false, D3D12_HEAP_TYPE_READBACK, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const D3D12PoolHeapChoice choice = d3d12_pool_heap_choice(c.desc, c.customUpload);
        EXPECT_EQ(choice.customUploadProperties, c.custom);
        EXPECT_EQ(uint32_t(choice.type), c.type);
        EXPECT_EQ(uint32_t(choice.flags), c.flags);
    }
}

TEST(D3D12Pools, ResourcesArePlacedFrontToBackWithinTheBlockLimit) {
    // Blocks of 1024 bytes, no minimum and at most two blocks. The calls below build on each
    // other.
    D3D12PoolPlacement placement(1024, 0, 2);
    auto a = placement.place(100, 256);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->block, 0u);
    EXPECT_EQ(a->offset, 0u);
    // newBlock tells the caller to create a heap for this block before it places the resource.
    EXPECT_TRUE(a->newBlock);
    auto b = placement.place(100, 256);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->block, 0u);
    // The first resource ends at 100, and the next multiple of 256 is 256.
    EXPECT_EQ(b->offset, 256u) << "aligned behind the first";
    EXPECT_FALSE(b->newBlock);
    // Block 0 is used up to 356, so the next aligned offset is 512 and only 512 bytes are left. A
    // second block is opened.
    auto c = placement.place(1000, 256);
    ASSERT_TRUE(c.has_value());
    EXPECT_EQ(c->block, 1u) << "no room left in block 0";
    // Block 0 still has just 512 usable bytes. In block 1 the offset rounds up from 1000 to 1024,
    // the very end of the block, so 700 bytes fit in neither.
    EXPECT_EQ(placement.place(700, 256), std::nullopt) << "both blocks are full and no third may be made";

    // Block 0 still holds the second resource, so it cannot be given back yet.
    EXPECT_FALSE(placement.release(a->block));
    EXPECT_TRUE(placement.release(b->block)) << "an empty block beyond the minimum is given back";
    EXPECT_EQ(placement.blockCount(), 1u);
    // The limit of two counts only blocks that exist, so a new one may be made again. It takes
    // index 0, while block 1 keeps its number.
    auto d = placement.place(4096, 256);
    ASSERT_TRUE(d.has_value());
    EXPECT_EQ(d->block, 0u) << "the given-back slot is reused";
    EXPECT_EQ(placement.blockSize(d->block), 4096u) << "an oversized resource gets a block of its own size";
}

TEST(D3D12Pools, BlocksUpToTheMinimumAreKeptEmpty) {
    // At least one block is kept, and a maximum of 0 sets no limit.
    D3D12PoolPlacement placement(1024, 1, 0);
    auto a = placement.place(1000, 1);
    ASSERT_TRUE(a.has_value());
    // The block is empty now but remains within the minimum, so the caller must keep its heap.
    EXPECT_FALSE(placement.release(a->block));
    EXPECT_EQ(placement.blockCount(), 1u);
    auto b = placement.place(1000, 1);
    ASSERT_TRUE(b.has_value());
    EXPECT_EQ(b->block, a->block);
    // The second resource of 1000 bytes fits only if the release moved the fill level back to 0;
    // otherwise a second block would have been opened.
    EXPECT_EQ(b->offset, 0u) << "an emptied block starts from its front again";
}

// ---- Tables and timestamps ----------------------------------------------------------------------------

TEST(D3D12Tables, SizesStridesAndTicks) {
    // An instance description takes 64 bytes. Three need 192 and round up to 256, four fill 256
    // exactly, and five need 320 and round up to 512.
    EXPECT_EQ(d3d12_instance_data_size(3), 256u);
    EXPECT_EQ(d3d12_instance_data_size(4), 256u);
    EXPECT_EQ(d3d12_instance_data_size(5), 512u);
    // Two parameters need 32 + 2 * 8 = 48 bytes and get 64. With none, the 32-byte identifier
    // alone still takes a full 64.
    EXPECT_EQ(d3d12_binding_table_stride(2), 64u);
    EXPECT_EQ(d3d12_binding_table_stride(5), 128u);
    EXPECT_EQ(d3d12_binding_table_stride(0), 64u);
    // Ten million ticks at ten million per second are one second. The next check uses one tick per
    // nanosecond, where a small count must survive the floating-point division.
    EXPECT_EQ(d3d12_ticks_to_nanoseconds(10'000'000, 10'000'000), 1'000'000'000u);
    EXPECT_EQ(d3d12_ticks_to_nanoseconds(3, 1'000'000'000), 3u);
}

}  // namespace
}  // namespace tessera
