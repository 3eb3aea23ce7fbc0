/*
 * Builds and records the compute passes that turn a pair of alternating input images into frames
 * lying between them. Constructors do the setup: they fetch shaders, pipelines, samplers and
 * constant buffers from shared caches, create images, and prewrite descriptor sets and barrier
 * batches for the ring positions or frame parities. The record methods pick a prepared variant
 * from frameCount and put a barrier batch ahead of each dispatch. Data moves from mipmaps to the
 * three-slot alpha ring, then through beta, gamma and delta to generate, so one real frame needs
 * the same frameCount throughout. Gamma, delta and generate are recorded once per frameIndex.
 */
#include "lsfg/passes.hpp"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace LSFG {

namespace {

constexpr VkDescriptorType kUB = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
constexpr VkDescriptorType kS = VK_DESCRIPTOR_TYPE_SAMPLER;
constexpr VkDescriptorType kSI = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
constexpr VkDescriptorType kST = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
// Most images here are written by one dispatch and sampled by a later one, so they need both
// usages from creation.
constexpr uint32_t kWorkUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_STORAGE_BIT;
// Vulkan allows a clear only on an image with transfer-destination usage, and the blank images are
// cleared before they are first sampled.
constexpr uint32_t kBlankUsage = VK_IMAGE_USAGE_TRANSFER_DST_BIT | kWorkUsage;

std::string shader_name(bool performance, const char* base) { return (performance ? "p_" : "") + std::string(base); }

// Names one step of a multi-step pass: step 2 of alpha is "alpha[2]", or "p_alpha[2]" in
// performance mode. The module and the pipeline of a step are both looked up under this name.
std::string step_name(bool performance, const char* pass, size_t step) {
    return shader_name(performance, pass) + "[" + std::to_string(step) + "]";
}

Core::Image make_image(const SharedCore& core, VkExtent2D extent, VkFormat format, uint32_t usage = kWorkUsage) {
    return Core::Image(core.device, extent, format, usage, VK_IMAGE_ASPECT_COLOR_BIT);
}

// Rounding-up halving; an extent of at least 1 stays at least 1.
VkExtent2D halved(VkExtent2D e) { return {(e.width + 1) / 2, (e.height + 1) / 2}; }

// Truncating shift, held at 1 so that no image of the pyramid is empty.
VkExtent2D shifted(VkExtent2D e, uint32_t by) { return {std::max(e.width >> by, 1u), std::max(e.height >> by, 1u)}; }

// Rounds up so that a partial tile at the right or bottom edge still gets a group: 1080 rows with
// tile 64 need 17 groups, while plain division gives 16 and would leave the last 56 rows without
// one.
uint32_t groups(uint32_t size, uint32_t tile) { return (size + tile - 1) / tile; }

// The time position of generated frame k between two real frames.
float time_of(uint64_t k, uint64_t count) { return static_cast<float>(k + 1) / static_cast<float>(count + 1); }

// With clamp-to-border, a lookup outside the image returns the border colour instead of image
// data. This helper and the next differ only in the last argument.
Core::Sampler border_black(const SharedCore& core) {
    return core.resourceCache.findOrCreateSampler(core.device, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
                                                  VK_COMPARE_OP_NEVER, false);
}
Core::Sampler border_white(const SharedCore& core) {
    return core.resourceCache.findOrCreateSampler(core.device, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_BORDER,
                                                  VK_COMPARE_OP_NEVER, true);
}
// Lookups outside the image repeat the nearest edge texel, so no border colour is mixed in.
Core::Sampler edge(const SharedCore& core) {
    return core.resourceCache.findOrCreateSampler(core.device, VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE,
                                                  VK_COMPARE_OP_ALWAYS, false);
}

// Takes one set from the pool shared by the passes, laid out after the module's bindings. The pool
// has to be large enough: per generated frame, a gamma pass takes 7 sets, a delta pass 14 and the
// generate pass 2.
Core::DescriptorSet new_set(const SharedCore& core, const Core::ShaderModule& module) {
    return Core::DescriptorSet(core.device, core.descriptorPool, module);
}

// Adds each image of a list with one type.
void add_all(Core::DescriptorWriter& writer, VkDescriptorType type, const std::vector<Core::Image>& images,
             size_t count) {
    // The count is not checked against the list, so it must not exceed the list's size. A smaller
    // count lets a dispatch bind just the front of a longer work list.
    for (size_t i = 0; i < count; ++i) writer.add(type, images[i]);
}
void add_all(Core::DescriptorWriter& writer, VkDescriptorType type, const std::vector<Core::Image>& images) {
    add_all(writer, type, images, images.size());
}

// Adds the first n images of a list as read, or as written, by the dispatch.
void add_reads(Core::ImageBarrierBatch& batch, const std::vector<Core::Image>& images, size_t n) {
    for (size_t i = 0; i < n; ++i) batch.toShaderRead(images[i]);
}
void add_writes(Core::ImageBarrierBatch& batch, const std::vector<Core::Image>& images, size_t n) {
    for (size_t i = 0; i < n; ++i) batch.toShaderWrite(images[i]);
}

// Records no barrier itself. Dispatches in a command buffer may overlap, so the caller has to
// record the matching batch first whenever this dispatch reads what an earlier one wrote.
void dispatch_step(VkCommandBuffer cmd, const Core::Pipeline& pipeline, const Core::DescriptorSet& set, uint32_t x,
                   uint32_t y) {
    pipeline.recordBind(cmd);
    set.recordBind(cmd, pipeline);
    Core::recordDispatch(cmd, x, y, 1);
}

}  // namespace

// ---- Mipmaps ----

MipmapsPass::MipmapsPass(const SharedCore& core, bool performance, Core::Image input0, Core::Image input1) {
    // The parameters are moved from here, so the rest of the constructor has to read the extents
    // and handles through the member.
    inputs = {std::move(input0), std::move(input1)};
    const std::string name = shader_name(performance, "mipmaps");
    // One dispatch writes all seven mip levels, hence seven storage images. The add calls below
    // must follow this list in type, order and count.
    module = core.shaderCache.findOrCreateModule(core.device, name, {{1, kUB}, {1, kS}, {1, kSI}, {7, kST}});
    pipeline = core.shaderCache.findOrCreatePipeline(core.device, name);
    buffer = core.resourceCache.findOrCreateConstantBuffer(core.device, 0.0f, false, false);
    sampler = border_black(core);
    for (Core::DescriptorSet& set : sets) set = new_set(core, module);
    // Divided, not multiplied: a flow scale below 1 makes level 0 larger than the output.
    const VkExtent2D input = inputs[0].extent();
    // The conversion back to integers truncates, and flowScale must be above zero. A 1920x1080
    // input with a flow scale of 0.5 gives a 3840x2160 level 0.
    const VkExtent2D level0 = {static_cast<uint32_t>(static_cast<float>(input.width) / core.flowScale),
                               static_cast<uint32_t>(static_cast<float>(input.height) / core.flowScale)};
    // From a 3840x2160 level 0 the last level, shifted by 6, is 60x33.
    for (uint32_t i = 0; i < 7; ++i) mips[i] = make_image(core, shifted(level0, i), VK_FORMAT_R8_UNORM);
    // The two sets differ only in the input they sample. Both write the same mips, so each real
    // frame overwrites the levels of the one before, and what must outlast a frame has to be kept
    // elsewhere, as the alpha ring does.
    for (size_t k = 0; k < 2; ++k) {
        Core::DescriptorWriter writer = sets[k].write(core.device);
        writer.add(kUB, buffer).add(kS, sampler).add(kSI, inputs[k]);
        for (const Core::Image& mip : mips) writer.add(kST, mip);
        writer.commit();
    }
    for (size_t s = 0; s < 2; ++s) {
        barriers[s].toShaderRead(inputs[s]);
        for (const Core::Image& mip : mips) barriers[s].toShaderWrite(mip);
    }
}

// Even frame counts read inputs[0] and odd ones inputs[1], so the newest frame has to be in that
// image. The generate pass relies on the same parity.
void MipmapsPass::record(VkCommandBuffer cmd, uint64_t frameCount) {
    const size_t s = frameCount % 2;
    barriers[s].record(cmd);
    const VkExtent2D e = mips[0].extent();
    // The group count comes from level 0 alone, since this one dispatch produces the smaller
    // levels too. A 3840x2160 level takes 60 by 34 groups.
    dispatch_step(cmd, pipeline, sets[s], groups(e.width, 64), groups(e.height, 64));
}

// ---- Alpha ----

AlphaPass::AlphaPass(const SharedCore& core, bool performance, Core::Image level) {
    input = std::move(level);
    // Performance mode halves the number of images carried between steps: a ring slot then holds 2
    // images instead of 4.
    const uint64_t c = performance ? 1 : 2;
    // Each step's sampled count equals the storage count of the step before it, because it reads
    // exactly that output. Changing a count here means changing the image lists below as well.
    const Core::BindingList lists[4] = {{{1, kS}, {1, kSI}, {c, kST}},
                                        {{1, kS}, {c, kSI}, {c, kST}},
                                        {{1, kS}, {c, kSI}, {2 * c, kST}},
                                        {{1, kS}, {2 * c, kSI}, {2 * c, kST}}};
    for (size_t k = 0; k < 4; ++k)
        modules[k] = core.shaderCache.findOrCreateModule(core.device, step_name(performance, "alpha", k), lists[k]);
    for (size_t k = 0; k < 4; ++k)
        pipelines[k] = core.shaderCache.findOrCreatePipeline(core.device, step_name(performance, "alpha", k));
    sampler = border_black(core);
    for (size_t k = 0; k < 3; ++k) sets[k] = new_set(core, modules[k]);
    // The three ring sets share the last step's module and differ only in the slot they write.
    for (Core::DescriptorSet& set : ringSets) set = new_set(core, modules[3]);

    // Two rounds of halving, each rounding up: a 240x135 level gives 120x68 and then 60x34.
    const VkExtent2D half = halved(input.extent());
    for (uint64_t j = 0; j < c; ++j) {
        halfA.push_back(make_image(core, half, VK_FORMAT_R8G8B8A8_UNORM));
        halfB.push_back(make_image(core, half, VK_FORMAT_R8G8B8A8_UNORM));
    }
    const VkExtent2D quarterExtent = halved(half);
    for (uint64_t j = 0; j < 2 * c; ++j) {
        quarter.push_back(make_image(core, quarterExtent, VK_FORMAT_R8G8B8A8_UNORM));
        // Each of the three slots gets its own images, so the results of the two preceding frames
        // survive while the current one is written.
        for (std::vector<Core::Image>& slot : ring)
            slot.push_back(make_image(core, quarterExtent, VK_FORMAT_R8G8B8A8_UNORM));
    }

    Core::DescriptorWriter w0 = sets[0].write(core.device);
    w0.add(kS, sampler).add(kSI, input);
    add_all(w0, kST, halfA);
    w0.commit();
    Core::DescriptorWriter w1 = sets[1].write(core.device);
    w1.add(kS, sampler);
    add_all(w1, kSI, halfA);
    add_all(w1, kST, halfB);
    w1.commit();
    Core::DescriptorWriter w2 = sets[2].write(core.device);
    w2.add(kS, sampler);
    add_all(w2, kSI, halfB);
    add_all(w2, kST, quarter);
    w2.commit();
    // The sets are written once for each slot, so record only has to choose one. Rewriting a
    // single set per frame could touch a set that a pending command buffer still uses.
    for (size_t s = 0; s < 3; ++s) {
        Core::DescriptorWriter w = ringSets[s].write(core.device);
        w.add(kS, sampler);
        add_all(w, kSI, quarter);
        add_all(w, kST, ring[s]);
        w.commit();
    }

    // Each batch lists what its own step reads and writes. The images in between appear twice, as
    // written in one batch and as read in the next, which makes each step wait for the previous
    // one.
    stepBarriers[0].toShaderRead(input);
    add_writes(stepBarriers[0], halfA, halfA.size());
    add_reads(stepBarriers[1], halfA, halfA.size());
    add_writes(stepBarriers[1], halfB, halfB.size());
    add_reads(stepBarriers[2], halfB, halfB.size());
    add_writes(stepBarriers[2], quarter, quarter.size());
    for (size_t s = 0; s < 3; ++s) {
        add_reads(ringBarriers[s], quarter, quarter.size());
        add_writes(ringBarriers[s], ring[s], ring[s].size());
    }
}

// Runs four steps in a chain and stores the result in slot frameCount % 3. Later passes work out
// the age of a slot from the same remainder, so this has to be recorded once for each consecutive
// frame count.
void AlphaPass::record(VkCommandBuffer cmd, uint64_t frameCount) {
    const size_t s = frameCount % 3;
    const VkExtent2D half = halfA[0].extent();
    const VkExtent2D q = quarter[0].extent();
    // The extent passed in is that of the images the step writes, not those it reads. This matters
    // for step 2, which reads half-size images and writes quarter-size ones.
    const auto step = [&](Core::ImageBarrierBatch& barriers, size_t k, const Core::DescriptorSet& set, VkExtent2D e) {
        barriers.record(cmd);
        dispatch_step(cmd, pipelines[k], set, groups(e.width, 8), groups(e.height, 8));
    };
    step(stepBarriers[0], 0, sets[0], half);
    step(stepBarriers[1], 1, sets[1], half);
    step(stepBarriers[2], 2, sets[2], q);
    step(ringBarriers[s], 3, ringSets[s], q);
}

// ---- Beta ----

BetaPass::BetaPass(const SharedCore& core, bool performance, Ring alphaRing) {
    ring = std::move(alphaRing);
    // The slot size differs with performance mode, so it is taken from the ring itself. The ring
    // must hold at least one image per slot, as the extent is read from its first one.
    const uint64_t perSlot = ring[0].size();
    // The first step samples all three slots together, hence 3 * perSlot. With 4 images per slot
    // that makes 12 sampled images.
    const Core::BindingList lists[5] = {{{1, kS}, {3 * perSlot, kSI}, {2, kST}},
                                        {{1, kS}, {2, kSI}, {2, kST}},
                                        {{1, kS}, {2, kSI}, {2, kST}},
                                        {{1, kS}, {2, kSI}, {2, kST}},
                                        {{1, kUB}, {1, kS}, {2, kSI}, {6, kST}}};
    for (size_t k = 0; k < 5; ++k)
        modules[k] = core.shaderCache.findOrCreateModule(core.device, step_name(performance, "beta", k), lists[k]);
    for (size_t k = 0; k < 5; ++k)
        pipelines[k] = core.shaderCache.findOrCreatePipeline(core.device, step_name(performance, "beta", k));
    samplers = {border_black(core), border_white(core)};
    for (Core::DescriptorSet& set : ringSets) set = new_set(core, modules[0]);
    for (size_t k = 0; k < 4; ++k) sets[k] = new_set(core, modules[k + 1]);
    // This pass runs once per real frame and takes no frameIndex, so one buffer is enough. The
    // fixed 0.5 equals what time_of gives for a single generated frame.
    buffer = core.resourceCache.findOrCreateConstantBuffer(core.device, 0.5f, false, false);
    const VkExtent2D extent = ring[0][0].extent();
    for (size_t j = 0; j < 2; ++j) {
        workImagesA[j] = make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM);
        workImagesB[j] = make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM);
    }
    // Level 0 has the full ring extent and each further level shifts it once more, so a 60x34 ring
    // ends in a 1x1 image at level 5.
    for (uint32_t j = 0; j < 6; ++j) pyramidImages[j] = make_image(core, shifted(extent, j), VK_FORMAT_R8_UNORM);

    for (size_t s = 0; s < 3; ++s) {
        // Oldest frame first: two before the newest, the one before it, the newest.
        Core::DescriptorWriter w = ringSets[s].write(core.device);
        w.add(kS, samplers[1]);
        // With frame count 4, s is 1 and the order is slots 2, 0, 1, which the alpha pass filled
        // at frames 2, 3 and 4. The binding order alone tells the shader which images are older.
        add_all(w, kSI, ring[(s + 1) % 3]);
        add_all(w, kSI, ring[(s + 2) % 3]);
        add_all(w, kSI, ring[s]);
        w.add(kST, workImagesA[0]).add(kST, workImagesA[1]).commit();
    }
    // The three middle steps bounce between two image pairs, A to B, B to A, A to B. The number of
    // steps is odd, so the result ends in B, which is what the last step samples.
    const std::array<Core::Image, 2>* from[3] = {&workImagesA, &workImagesB, &workImagesA};
    const std::array<Core::Image, 2>* to[3] = {&workImagesB, &workImagesA, &workImagesB};
    for (size_t k = 0; k < 3; ++k)
        sets[k]
            .write(core.device)
            .add(kS, samplers[0])
            .add(kSI, (*from[k])[0])
            .add(kSI, (*from[k])[1])
            .add(kST, (*to[k])[0])
            .add(kST, (*to[k])[1])
            .commit();
    Core::DescriptorWriter w = sets[3].write(core.device);
    w.add(kUB, buffer).add(kS, samplers[0]).add(kSI, workImagesB[0]).add(kSI, workImagesB[1]);
    for (const Core::Image& image : pyramidImages) w.add(kST, image);
    w.commit();

    // The batch covers all three slots, and that is right for every ring position. Only the
    // descriptor order depends on s, so unlike the sets this batch needs no variants.
    for (const std::vector<Core::Image>& slot : ring) add_reads(stepBarriers[0], slot, slot.size());
    stepBarriers[0].toShaderWrite(workImagesA[0]).toShaderWrite(workImagesA[1]);
    for (size_t k = 0; k < 3; ++k)
        stepBarriers[k + 1]
            .toShaderRead((*from[k])[0])
            .toShaderRead((*from[k])[1])
            .toShaderWrite((*to[k])[0])
            .toShaderWrite((*to[k])[1]);
    stepBarriers[4].toShaderRead(workImagesB[0]).toShaderRead(workImagesB[1]);
    for (const Core::Image& image : pyramidImages) stepBarriers[4].toShaderWrite(image);
}

// Has to follow the alpha recording for the same frameCount, because slot s is bound as the newest
// frame and would otherwise still hold data from three frames earlier.
void BetaPass::record(VkCommandBuffer cmd, uint64_t frameCount) {
    const size_t s = frameCount % 3;
    const VkExtent2D e = workImagesA[0].extent();
    const uint32_t x = groups(e.width, 8);
    const uint32_t y = groups(e.height, 8);
    stepBarriers[0].record(cmd);
    dispatch_step(cmd, pipelines[0], ringSets[s], x, y);
    for (size_t k = 0; k < 3; ++k) {
        // Batch and pipeline indices run one ahead of the set index, because step 0 uses ringSets
        // instead of sets.
        stepBarriers[k + 1].record(cmd);
        dispatch_step(cmd, pipelines[k + 1], sets[k], x, y);
    }
    stepBarriers[4].record(cmd);
    // Sized by the full ring extent, not by any pyramid level.
    dispatch_step(cmd, pipelines[4], sets[3], groups(e.width, 32), groups(e.height, 32));
}

// ---- Gamma ----

GammaPass::GammaPass(const SharedCore& core, bool performance, Ring alphaRing, Core::Image level,
                     std::optional<Core::Image> previousGamma) {
    ring = std::move(alphaRing);
    levelImage = std::move(level);
    previousGammaImage = std::move(previousGamma);
    const uint64_t perSlot = ring[0].size();
    // The first step writes 3 images in both modes, so list A never holds fewer than 3. List B
    // holds 2 in performance mode and 4 otherwise.
    const uint64_t nA = performance ? 3 : 4;
    const uint64_t nB = performance ? 2 : 4;
    // The extra sampled image in step 0 is the previous gamma or its blank substitute. The last
    // step samples list B plus that same image and the level image.
    const Core::BindingList lists[5] = {{{1, kUB}, {2, kS}, {2 * perSlot + 1, kSI}, {3, kST}},
                                        {{1, kS}, {3, kSI}, {nB, kST}},
                                        {{1, kS}, {nB, kSI}, {nB, kST}},
                                        {{1, kS}, {nB, kSI}, {nB, kST}},
                                        {{1, kUB}, {2, kS}, {nB + 2, kSI}, {1, kST}}};
    for (size_t k = 0; k < 5; ++k)
        modules[k] = core.shaderCache.findOrCreateModule(core.device, step_name(performance, "gamma", k), lists[k]);
    for (size_t k = 0; k < 5; ++k)
        pipelines[k] = core.shaderCache.findOrCreatePipeline(core.device, step_name(performance, "gamma", k));
    samplers = {border_black(core), border_white(core), edge(core)};

    const VkExtent2D extent = ring[0][0].extent();
    // Both branches end with nA images in A and nB in B. The full mode merely creates them in
    // alternating order.
    if (performance) {
        for (uint64_t i = 0; i < nA; ++i) workImagesA.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
        for (uint64_t i = 0; i < nB; ++i) workImagesB.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
    } else {
        for (uint64_t i = 0; i < 4; ++i) {
            workImagesA.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
            workImagesB.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
        }
    }
    // There is one output for all generated frames, so recording the next frameIndex overwrites
    // it. Whatever reads this result has to be recorded before that happens.
    outputImage = make_image(core, extent, VK_FORMAT_R16G16B16A16_SFLOAT);
    // A pass without a predecessor still has to fill the binding for the previous gamma, so it
    // gets an image of the same extent and format that is cleared on first use.
    if (!previousGammaImage) blankImage = make_image(core, extent, VK_FORMAT_R16G16B16A16_SFLOAT, kBlankUsage);
    const Core::Image& gammaInput = previousGammaImage ? *previousGammaImage : *blankImage;

    // Each generated frame has its own sets because its constants differ, while the work images
    // are shared. If generatedFrames is 0, no entry exists and record throws for any index.
    for (uint64_t k = 0; k < core.generatedFrames; ++k) {
        FrameResources& frame = frames.emplace_back();
        // With 3 generated frames the values are 0.25, 0.5 and 0.75. The first flag is set only
        // when there is no previous gamma.
        frame.constants = core.resourceCache.findOrCreateConstantBuffer(core.device, time_of(k, core.generatedFrames),
                                                                        !previousGammaImage, false);
        for (size_t s = 0; s < 3; ++s) {
            frame.ringSets[s] = new_set(core, modules[0]);
            Core::DescriptorWriter w = frame.ringSets[s].write(core.device);
            w.add(kUB, frame.constants).add(kS, samplers[1]).add(kS, samplers[2]);
            // Only two of the three slots are used, the preceding frame first and then the newest.
            // With s equal to 0 these are slots 2 and 0.
            add_all(w, kSI, ring[(s + 2) % 3]);
            add_all(w, kSI, ring[s]);
            w.add(kSI, gammaInput);
            add_all(w, kST, workImagesA, 3);
            w.commit();
        }
        frame.sets[0] = new_set(core, modules[1]);
        Core::DescriptorWriter w1 = frame.sets[0].write(core.device);
        w1.add(kS, samplers[0]);
        add_all(w1, kSI, workImagesA, 3);
        add_all(w1, kST, workImagesB);
        w1.commit();
        frame.sets[1] = new_set(core, modules[2]);
        Core::DescriptorWriter w2 = frame.sets[1].write(core.device);
        w2.add(kS, samplers[0]);
        add_all(w2, kSI, workImagesB);
        // Only the first nB images of A are reused, so in performance mode the third one serves
        // step 0 and step 1 alone.
        add_all(w2, kST, workImagesA, nB);
        w2.commit();
        frame.sets[2] = new_set(core, modules[3]);
        Core::DescriptorWriter w3 = frame.sets[2].write(core.device);
        w3.add(kS, samplers[0]);
        add_all(w3, kSI, workImagesA, nB);
        add_all(w3, kST, workImagesB);
        w3.commit();
        frame.sets[3] = new_set(core, modules[4]);
        Core::DescriptorWriter w4 = frame.sets[3].write(core.device);
        w4.add(kUB, frame.constants).add(kS, samplers[0]).add(kS, samplers[2]);
        add_all(w4, kSI, workImagesB);
        w4.add(kSI, gammaInput).add(kSI, levelImage).add(kST, outputImage).commit();
    }

    for (size_t s = 0; s < 3; ++s) {
        // The slot before s, then s.
        Core::ImageBarrierBatch& b = ringBarriers[s];
        const size_t p = (s + 2) % 3;
        add_reads(b, ring[p], ring[p].size());
        add_reads(b, ring[s], ring[s].size());
        // The blank image is listed in no batch. It is used in whatever state recordImageClear
        // leaves it.
        if (previousGammaImage) b.toShaderRead(*previousGammaImage);
        add_writes(b, workImagesA, 3);
    }
    add_reads(stepBarriers[0], workImagesA, 3);
    add_writes(stepBarriers[0], workImagesB, nB);
    add_reads(stepBarriers[1], workImagesB, nB);
    add_writes(stepBarriers[1], workImagesA, nB);
    add_reads(stepBarriers[2], workImagesA, nB);
    add_writes(stepBarriers[2], workImagesB, nB);
    add_reads(stepBarriers[3], workImagesB, nB);
    if (previousGammaImage) stepBarriers[3].toShaderRead(*previousGammaImage);
    stepBarriers[3].toShaderRead(levelImage).toShaderWrite(outputImage);
}

// Runs the five steps for one generated frame, with frameCount choosing the ring position and
// frameIndex the constants. The alpha ring and any previous gamma must already hold the results
// for the same frame.
void GammaPass::record(VkCommandBuffer cmd, uint64_t frameCount, uint64_t frameIndex) {
    // Checked before anything is recorded, so a bad index leaves the command buffer and the
    // cleared flag untouched.
    if (frameIndex >= frames.size()) throw std::out_of_range("invalid vector subscript");
    // The clear is recorded once in the life of the pass, ahead of the first dispatch that samples
    // the image. The flag is set at recording time, so that first command buffer has to be
    // submitted, and before later ones.
    if (blankImage && !blankCleared) {
        Core::recordImageClear(cmd, *blankImage);
        blankCleared = true;
    }
    const FrameResources& frame = frames[frameIndex];
    const size_t s = frameCount % 3;
    const VkExtent2D e = workImagesA[0].extent();
    const uint32_t x = groups(e.width, 8);
    const uint32_t y = groups(e.height, 8);
    ringBarriers[s].record(cmd);
    dispatch_step(cmd, pipelines[0], frame.ringSets[s], x, y);
    for (size_t k = 0; k < 4; ++k) {
        stepBarriers[k].record(cmd);
        dispatch_step(cmd, pipelines[k + 1], frame.sets[k], x, y);
    }
}

// ---- Delta ----

DeltaPass::DeltaPass(const SharedCore& core, bool performance, Ring alphaRing, Core::Image level,
                     std::optional<Core::Image> previousGamma, std::optional<Core::Image> previousDelta0,
                     std::optional<Core::Image> previousDelta1) {
    ring = std::move(alphaRing);
    levelImage = std::move(level);
    previousGammaImage = std::move(previousGamma);
    previousDeltaImages = {std::move(previousDelta0), std::move(previousDelta1)};
    const uint64_t perSlot = ring[0].size();
    // The second half of the pass, steps 5 to 9, works with c images per step, fewer than the
    // first half uses.
    const uint64_t c = performance ? 1 : 2;
    const uint64_t nA = performance ? 3 : 4;
    const uint64_t nB = performance ? 2 : 4;
    // Steps 0 to 4 produce the first output and steps 5 to 9 the second. Both halves start from
    // the ring, and step 5 samples one image more than step 0, the first output of the previous
    // delta.
    const Core::BindingList lists[10] = {{{1, kUB}, {2, kS}, {2 * perSlot + 1, kSI}, {3, kST}},
                                         {{1, kS}, {3, kSI}, {nB, kST}},
                                         {{1, kS}, {nB, kSI}, {nB, kST}},
                                         {{1, kS}, {nB, kSI}, {nB, kST}},
                                         {{1, kUB}, {2, kS}, {nB + 2, kSI}, {1, kST}},
                                         {{1, kUB}, {2, kS}, {2 * perSlot + 2, kSI}, {c, kST}},
                                         {{1, kS}, {c, kSI}, {c, kST}},
                                         {{1, kS}, {c, kSI}, {c, kST}},
                                         {{1, kS}, {c, kSI}, {c, kST}},
                                         {{1, kUB}, {2, kS}, {c + 1, kSI}, {1, kST}}};
    for (size_t k = 0; k < 10; ++k)
        modules[k] = core.shaderCache.findOrCreateModule(core.device, step_name(performance, "delta", k), lists[k]);
    for (size_t k = 0; k < 10; ++k)
        pipelines[k] = core.shaderCache.findOrCreatePipeline(core.device, step_name(performance, "delta", k));
    samplers = {border_black(core), border_white(core), edge(core)};

    const VkExtent2D extent = ring[0][0].extent();
    if (performance) {
        for (uint64_t i = 0; i < nA; ++i) workImagesA.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
        for (uint64_t i = 0; i < nB; ++i) workImagesB.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
    } else {
        for (uint64_t i = 0; i < 4; ++i) {
            workImagesA.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
            workImagesB.push_back(make_image(core, extent, VK_FORMAT_R8G8B8A8_UNORM));
        }
    }
    for (Core::Image& output : outputImages) output = make_image(core, extent, VK_FORMAT_R16G16B16A16_SFLOAT);
    // One blank image is enough even if all three predecessors are missing, since it is only ever
    // sampled. A single missing one already requires it.
    if (!previousGammaImage || !previousDeltaImages[0] || !previousDeltaImages[1])
        blankImage = make_image(core, extent, VK_FORMAT_R16G16B16A16_SFLOAT, kBlankUsage);
    const Core::Image& g = previousGammaImage ? *previousGammaImage : *blankImage;
    const Core::Image& d0 = previousDeltaImages[0] ? *previousDeltaImages[0] : *blankImage;
    const Core::Image& d1 = previousDeltaImages[1] ? *previousDeltaImages[1] : *blankImage;

    for (uint64_t k = 0; k < core.generatedFrames; ++k) {
        FrameResources& frame = frames.emplace_back();
        // Here it is the last flag that marks a missing previous gamma, unlike in the gamma pass.
        // Missing previous deltas do not affect it.
        frame.constants = core.resourceCache.findOrCreateConstantBuffer(core.device, time_of(k, core.generatedFrames),
                                                                        false, !previousGammaImage);
        for (size_t s = 0; s < 3; ++s) {
            frame.ringSets[s] = new_set(core, modules[0]);
            Core::DescriptorWriter w = frame.ringSets[s].write(core.device);
            w.add(kUB, frame.constants).add(kS, samplers[1]).add(kS, samplers[2]);
            add_all(w, kSI, ring[(s + 2) % 3]);
            add_all(w, kSI, ring[s]);
            w.add(kSI, g);
            add_all(w, kST, workImagesA, 3);
            w.commit();
        }
        // Steps 1 to 3 alternate between the two work lists.
        const auto simple = [&](size_t set, size_t module, const std::vector<Core::Image>& from, size_t fromCount,
                                const std::vector<Core::Image>& to, size_t toCount) {
            frame.sets[set] = new_set(core, modules[module]);
            Core::DescriptorWriter w = frame.sets[set].write(core.device);
            w.add(kS, samplers[0]);
            add_all(w, kSI, from, fromCount);
            add_all(w, kST, to, toCount);
            w.commit();
        };
        simple(0, 1, workImagesA, 3, workImagesB, nB);
        simple(1, 2, workImagesB, nB, workImagesA, nB);
        simple(2, 3, workImagesA, nB, workImagesB, nB);
        frame.sets[3] = new_set(core, modules[4]);
        {
            Core::DescriptorWriter w = frame.sets[3].write(core.device);
            w.add(kUB, frame.constants).add(kS, samplers[0]).add(kS, samplers[2]);
            add_all(w, kSI, workImagesB, nB);
            w.add(kSI, g).add(kSI, levelImage).add(kST, outputImages[0]).commit();
        }
        // Step 5 depends on the ring position again, so it needs three sets of its own. Together
        // with the three for step 0 and the eight fixed ones, that makes 14 per generated frame.
        for (size_t s = 0; s < 3; ++s) {
            frame.step5RingSets[s] = new_set(core, modules[5]);
            Core::DescriptorWriter w = frame.step5RingSets[s].write(core.device);
            w.add(kUB, frame.constants).add(kS, samplers[1]).add(kS, samplers[2]);
            add_all(w, kSI, ring[(s + 2) % 3]);
            add_all(w, kSI, ring[s]);
            w.add(kSI, g).add(kSI, d0);
            // The second half reuses list B for its own results. That is possible only because
            // step 4 has finished reading B by then, so the two halves cannot be swapped or
            // interleaved.
            add_all(w, kST, workImagesB, c);
            w.commit();
        }
        // The set index lags the module index by 2 from here on: step 0 and step 5 keep their sets
        // in the ring arrays, so sets[4] belongs to module 6.
        simple(4, 6, workImagesB, c, workImagesA, c);
        simple(5, 7, workImagesA, c, workImagesB, c);
        simple(6, 8, workImagesB, c, workImagesA, c);
        frame.sets[7] = new_set(core, modules[9]);
        Core::DescriptorWriter w = frame.sets[7].write(core.device);
        w.add(kUB, frame.constants).add(kS, samplers[0]).add(kS, samplers[2]);
        add_all(w, kSI, workImagesA, c);
        w.add(kSI, d1).add(kST, outputImages[1]).commit();
    }

    for (size_t s = 0; s < 3; ++s) {
        // The slot before s, then s; step 5 also reads the previous delta's first output.
        const size_t p = (s + 2) % 3;
        for (Core::ImageBarrierBatch* b : {&ringBarriers[s], &step5RingBarriers[s]}) {
            add_reads(*b, ring[p], ring[p].size());
            add_reads(*b, ring[s], ring[s].size());
            if (previousGammaImage) b->toShaderRead(*previousGammaImage);
        }
        if (previousDeltaImages[0]) step5RingBarriers[s].toShaderRead(*previousDeltaImages[0]);
        add_writes(ringBarriers[s], workImagesA, 3);
        // The batches of the second half list 2 images although the sets bind c, which is 1 in
        // performance mode. Both work lists hold at least 2 images in either mode, so the count
        // stays in range.
        add_writes(step5RingBarriers[s], workImagesB, 2);
    }
    const auto simple = [&](size_t step, const std::vector<Core::Image>& from, size_t fromCount,
                            const std::vector<Core::Image>& to, size_t toCount) {
        add_reads(stepBarriers[step], from, fromCount);
        add_writes(stepBarriers[step], to, toCount);
    };
    simple(0, workImagesA, 3, workImagesB, nB);
    // The batch covers all nA images while the set binds nB. In performance mode the third image
    // of A is therefore in the barrier but not in the dispatch.
    simple(1, workImagesB, nB, workImagesA, nA);
    simple(2, workImagesA, nA, workImagesB, nB);
    add_reads(stepBarriers[3], workImagesB, nB);
    if (previousGammaImage) stepBarriers[3].toShaderRead(*previousGammaImage);
    stepBarriers[3].toShaderRead(levelImage).toShaderWrite(outputImages[0]);
    simple(4, workImagesB, 2, workImagesA, 2);
    simple(5, workImagesA, 2, workImagesB, 2);
    simple(6, workImagesB, 2, workImagesA, 2);
    add_reads(stepBarriers[7], workImagesA, 2);
    if (previousDeltaImages[1]) stepBarriers[7].toShaderRead(*previousDeltaImages[1]);
    stepBarriers[7].toShaderWrite(outputImages[1]);
}

// Runs ten steps for one generated frame. Both outputs are shared by the generated frames, so they
// have to be consumed before the next frameIndex is recorded.
void DeltaPass::record(VkCommandBuffer cmd, uint64_t frameCount, uint64_t frameIndex) {
    if (frameIndex >= frames.size()) throw std::out_of_range("invalid vector subscript");
    // The same blank image may stand in for the gamma and both deltas, so one clear before step 0
    // covers each later use in this pass.
    if (blankImage && !blankCleared) {
        Core::recordImageClear(cmd, *blankImage);
        blankCleared = true;
    }
    const FrameResources& frame = frames[frameIndex];
    const size_t s = frameCount % 3;
    const VkExtent2D e = workImagesA[0].extent();
    const uint32_t x = groups(e.width, 8);
    const uint32_t y = groups(e.height, 8);
    ringBarriers[s].record(cmd);
    dispatch_step(cmd, pipelines[0], frame.ringSets[s], x, y);
    for (size_t k = 0; k < 4; ++k) {
        stepBarriers[k].record(cmd);
        dispatch_step(cmd, pipelines[k + 1], frame.sets[k], x, y);
    }
    // This batch makes step 5 wait for step 4 before B is overwritten, and also covers the ring
    // and the previous images it samples.
    step5RingBarriers[s].record(cmd);
    dispatch_step(cmd, pipelines[5], frame.step5RingSets[s], x, y);
    // Pipeline 5 has just been used with the ring set, so set 4 pairs with pipeline 6 and set 7
    // with pipeline 9. Batches share the index of the sets.
    for (size_t k = 4; k < 8; ++k) {
        stepBarriers[k].record(cmd);
        dispatch_step(cmd, pipelines[k + 2], frame.sets[k], x, y);
    }
}

// ---- Generate ----

GeneratePass::GeneratePass(const SharedCore& core, bool performance, Core::Image input0, Core::Image input1,
                           Core::Image gamma, Core::Image delta0, Core::Image delta1, VkFormat format) {
    sourceImages = {std::move(input0), std::move(input1)};
    gammaImage = std::move(gamma);
    deltaImages = {std::move(delta0), std::move(delta1)};
    const std::string name = shader_name(performance, "generate");
    // The five sampled images are the two source frames, the gamma image and the two delta images,
    // in that order.
    shaderModule = core.shaderCache.findOrCreateModule(core.device, name, {{1, kUB}, {2, kS}, {5, kSI}, {1, kST}});
    pipeline = core.shaderCache.findOrCreatePipeline(core.device, name);
    samplers = {border_black(core), edge(core)};
    const uint64_t n = core.generatedFrames;
    // Unlike gamma and delta, this pass keeps a separate output for each generated frame, so all
    // of them stay available after the last one is recorded. Transfer-source usage allows them to
    // be copied or blitted out.
    for (uint64_t k = 0; k < n; ++k)
        outputImages.push_back(Core::Image(core.device, sourceImages[0].extent(), format,
                                           VK_IMAGE_USAGE_TRANSFER_SRC_BIT | kWorkUsage, VK_IMAGE_ASPECT_COLOR_BIT));
    for (uint64_t i = 0; i < n; ++i) {
        FrameResources& frame = frames.emplace_back();
        frame.constants = core.resourceCache.findOrCreateConstantBuffer(core.device, time_of(i, n), false, false);
        for (size_t j = 0; j < 2; ++j) {
            // Binding 3 is always the previous frame, binding 4 the current one.
            frame.sets[j] = new_set(core, shaderModule);
            frame.sets[j]
                .write(core.device)
                .add(kUB, frame.constants)
                .add(kS, samplers[0])
                .add(kS, samplers[1])
                .add(kSI, sourceImages[j == 0 ? 1 : 0])
                .add(kSI, sourceImages[j == 0 ? 0 : 1])
                .add(kSI, gammaImage)
                .add(kSI, deltaImages[0])
                .add(kSI, deltaImages[1])
                .add(kST, outputImages[i])
                .commit();
        }
        // One batch per generated frame serves both parities, because the same two source images
        // are read either way and only their binding order changes.
        frame.barriers.toShaderRead(sourceImages[0])
            .toShaderRead(sourceImages[1])
            .toShaderRead(gammaImage)
            .toShaderRead(deltaImages[0])
            .toShaderRead(deltaImages[1])
            .toShaderWrite(outputImages[i]);
    }
}

// Even frame counts use set 0, which binds sourceImages[0] as the current frame. The gamma and
// delta results must be those recorded for this same frameIndex, as they are replaced for the next
// one.
void GeneratePass::record(VkCommandBuffer cmd, uint64_t frameCount, uint64_t frameIndex) {
    if (frameIndex >= frames.size()) throw std::out_of_range("invalid vector subscript");
    FrameResources& frame = frames[frameIndex];
    frame.barriers.record(cmd);
    const VkExtent2D e = sourceImages[0].extent();
    // Sized by the source extent, which the outputs share, not by the flow scale. A 1920x1080
    // frame takes 120 by 68 groups.
    dispatch_step(cmd, pipeline, frame.sets[frameCount % 2], groups(e.width, 16), groups(e.height, 16));
}

}  // namespace LSFG
