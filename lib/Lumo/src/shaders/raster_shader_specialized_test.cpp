// Specialised raster shaders on the CPU driver: for the first picture's frame and for seeded draws
// of every kind of description, the pipelines built from the specialised sources must leave exactly
// the pixels the ubershader leaves, and exactly those of the same sources specialised by spirv-opt's
// own constant folding; every specialised module must be valid SPIR-V.
#include <algorithm>
#include <atomic>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>
#include <spirv-tools/libspirv.hpp>
#include <spirv-tools/optimizer.hpp>

#include "first_picture.hpp"
#include "lumo/shaders/raster_shader.hpp"
#include "lumo/shaders/raster_shader_cache.hpp"
#include "lumo/shaders/spirv_specializer.hpp"
#include "lumo/workload/draw_finalization.hpp"
#include "raster_draw.hpp"
#include "shaders/lumo_raster_specialized_ps.h"
#include "shaders/lumo_raster_specialized_ps_flat.h"
#include "shaders/lumo_raster_specialized_ps_flat_ms.h"
#include "shaders/lumo_raster_specialized_ps_ms.h"
#include "shaders/lumo_raster_specialized_vs.h"
#include "shaders/lumo_raster_specialized_vs_flat.h"

namespace Lumo {
namespace {

using namespace tessera;

struct StoredModule {
    const uint32_t* words;
    size_t size;
};

StoredModule storedModule(uint32_t slot) {
    switch (slot) {
        case 0:
            return {lumo_raster_specialized_vs, sizeof(lumo_raster_specialized_vs)};
        case 1:
            return {lumo_raster_specialized_vs_flat, sizeof(lumo_raster_specialized_vs_flat)};
        case 2:
            return {lumo_raster_specialized_ps, sizeof(lumo_raster_specialized_ps)};
        case 3:
            return {lumo_raster_specialized_ps_ms, sizeof(lumo_raster_specialized_ps_ms)};
        case 8:
            return {lumo_raster_specialized_ps_flat, sizeof(lumo_raster_specialized_ps_flat)};
        default:
            return {lumo_raster_specialized_ps_flat_ms, sizeof(lumo_raster_specialized_ps_flat_ms)};
    }
}

// The six stored sources, analysed once for the whole test program.
const RasterShader::Sources& parsedSources() {
    static SpirvSpecializer modules[RasterShader::kSourceSlots];
    static const RasterShader::Sources sources = [] {
        RasterShader::Sources result{};
        for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) {
            const StoredModule m = storedModule(slot);
            if (modules[slot].parse(m.words, m.size)) result[slot] = &modules[slot];
        }
        return result;
    }();
    return sources;
}

std::vector<uint32_t> toWords(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> words(bytes.size() / 4);
    if (!words.empty()) std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::string validate(const std::vector<uint32_t>& words) {
    spvtools::SpirvTools tools(SPV_ENV_VULKAN_1_2);
    std::string messages;
    tools.SetMessageConsumer([&](spv_message_level_t, const char*, const spv_position_t&, const char* message) {
        messages += message;
        messages += "\n";
    });
    spvtools::ValidatorOptions options;
    options.SetScalarBlockLayout(true);
    if (!tools.Validate(words.data(), words.size(), options) && messages.empty()) messages = "invalid";
    return messages;
}

uint32_t declaredValue(const ShaderDescription& d, uint32_t specId) {
    const uint32_t values[5] = {d.otherModeL, d.otherModeH, d.combinerL, d.combinerH, d.flags};
    return values[specId];
}

// The same source specialised by spirv-opt: the values become the defaults, are frozen, and constant
// propagation, dead-branch and dead-code elimination fold them.
std::vector<uint32_t> referenceSpecialization(const StoredModule& module, const ShaderDescription& d, bool vertex) {
    std::string defaults = "--set-spec-const-default-value=";
    for (uint32_t id = 0; id < 5; id++) {
        if (vertex && (id == 2 || id == 3)) continue;
        defaults += std::to_string(id) + ":" + std::to_string(declaredValue(d, id)) + " ";
    }
    spvtools::Optimizer optimizer(SPV_ENV_VULKAN_1_2);
    std::string errors;
    optimizer.SetMessageConsumer([&](spv_message_level_t level, const char*, const spv_position_t&, const char* m) {
        if (level <= SPV_MSG_ERROR) errors += m;
    });
    const std::vector<std::string> flags = {defaults, "--freeze-spec-const", "--ccp", "--eliminate-dead-branches",
                                            "--eliminate-dead-code-aggressive"};
    std::vector<uint32_t> out;
    spvtools::ValidatorOptions validation;
    validation.SetScalarBlockLayout(true);
    spvtools::OptimizerOptions options;
    options.set_validator_options(validation);
    if (!optimizer.RegisterPassesFromFlags(flags) || !optimizer.Run(module.words, module.size / 4, &out, options)) {
        ADD_FAILURE() << "spirv-opt failed: " << errors;
        return {};
    }
    return out;
}

// A raster pipeline for a description from two modules, as the specialised shaders make theirs.
std::unique_ptr<RenderPipeline> pipelineFrom(RenderDevice* device, const RasterShaderUber& uber,
                                             const ShaderDescription& d, const std::vector<uint32_t>& vertex,
                                             const std::vector<uint32_t>& pixel, const RenderMultisampling& ms) {
    if (vertex.empty() || pixel.empty()) return nullptr;
    auto vs = device->createShader(vertex.data(), vertex.size() * 4, "VSMain", RenderShaderFormat::SPIRV);
    auto ps = device->createShader(pixel.data(), pixel.size() * 4, "PSMain", RenderShaderFormat::SPIRV);
    if (vs == nullptr || ps == nullptr) return nullptr;
    RasterShader::PipelineCreation creation;
    creation.device = device;
    creation.pipelineLayout = uber.pipelineLayout.get();
    creation.vertexShader = vs.get();
    creation.pixelShader = ps.get();
    creation.multisampling = ms;
    RasterShader::setFlags(d, creation);
    return RasterShader::createPipeline(creation);
}

// Runs `job(i)` for i in [0, count) on a few threads, as the cache's compile threads would.
template <typename Job>
void inParallel(size_t count, Job job) {
    std::atomic<size_t> next{0};
    std::vector<std::thread> threads;
    const uint32_t n = std::clamp(std::thread::hardware_concurrency() / 2, 1u, 6u);
    for (uint32_t t = 0; t < n; t++) {
        threads.emplace_back([&] {
            for (size_t i = next++; i < count; i = next++) job(i);
        });
    }
    for (auto& thread : threads) thread.join();
}

// --- The first picture ---------------------------------------------------------------------------

class SpecializedFirstPicture : public testing::FirstPictureTest {};

TEST_F(SpecializedFirstPicture, EveryDescriptionDrawsExactlyAsTheUbershaderAtOneAndFourSamples) {
    for (uint32_t samples : {1u, 4u}) {
        SCOPED_TRACE(samples);
        testing::FirstPictureFrame::Settings settings;
        settings.sampleCount = samples;
        const testing::FirstPictureRun uber = renderFrame(settings);
        settings.specialized = true;
        const testing::FirstPictureRun specialized = renderFrame(settings);
        ASSERT_FALSE(specialized.descriptions.empty());
        // Every description of the frame had its own pipeline: none fell back to the ubershader.
        EXPECT_EQ(specialized.specializedDescriptions, specialized.descriptions.size());
        EXPECT_EQ(uber.specializedDescriptions, 0u);
        EXPECT_FALSE(specialized.skippedDraws);
        const testing::PictureDifference difference = testing::comparePictures(uber.picture, specialized.picture);
        EXPECT_EQ(difference.pixels, 0u) << "largest channel difference " << difference.largest;
    }
}

// --- Seeded descriptions -------------------------------------------------------------------------

constexpr uint32_t kSide = 8;

// A valid description of any kind but fill (which is never specialised): every combiner and
// other-mode word, the render flags the interpreter can set for a rectangle of this target.
ShaderDescription seededDescription(std::mt19937& random, uint32_t sampleCount) {
    ShaderDescription d;
    d.combinerL = random();
    d.combinerH = random();
    d.otherModeL = random();
    // Cycle types one, two and copy.
    d.otherModeH = (random() & ~(3u << 20)) | ((random() % 3) << 20);
    uint32_t flags = random();
    // Positions are framebuffer pixels; no front faces culled, so that the rectangle is drawn; the
    // target has 8 bits per channel; the multisample field follows the target.
    flags &= ~(DrawFlag::Rectangle | DrawFlag::Culling | DrawFlag::UsesHDR | (3u << DrawFlag::MSAALog2Shift));
    flags |= (sampleCount >= 4 ? 2u : 0u) << DrawFlag::MSAALog2Shift;
    // Fixed samplers are 1-9 (0: none), one of the linear samplers.
    for (uint32_t shift : {uint32_t(DrawFlag::Tile0SamplerShift), uint32_t(DrawFlag::Tile1SamplerShift)}) {
        flags &= ~(15u << shift);
        flags |= (random() % 10) << shift;
    }
    d.flags = flags;
    return d;
}

class SpecializedRaster : public testing::RasterDrawTest {
public:
    using testing::RasterDrawTest::drawRaster;
    using testing::RasterDrawTest::makeImage;
    using testing::RasterDrawTest::makeTMEM;
    using testing::RasterDrawTest::library;
    using tessera::testing::VulkanTest::device;

    testing::RasterDraw seededDraw(std::mt19937& random, const ShaderDescription& d, RenderTexture* texture,
                                   RenderTexture* tmem, uint32_t samples) {
        testing::RasterDraw draw;
        const auto unit = [&] { return float(random() % 256) / 255.0f; };
        for (int i = 0; i < 4; i++) {
            draw.rdp.primColor[i] = unit();
            draw.rdp.envColor[i] = unit();
            draw.rdp.fogColor[i] = unit();
            draw.rdp.blendColor[i] = unit();
            draw.shade[i] = unit();
        }
        for (int i = 0; i < 3; i++) {
            draw.rdp.keyCenter[i] = unit();
            draw.rdp.keyScale[i] = unit();
        }
        for (int i = 0; i < 6; i++) draw.rdp.convertK[i] = int32_t(random() % 512) - 256;
        draw.rdp.primLOD[0] = unit();
        for (uint32_t t = 0; t < 2; t++) {
            testing::RasterDrawTile tile;
            tile.tile.fmt = random() % 5;
            tile.tile.siz = random() % 4;
            tile.tile.stride = 8 * (1 + random() % 4);
            tile.tile.address = (random() % 64) * 8;
            tile.tile.palette = random() % 16;
            tile.tile.masks = random() % 4;
            tile.tile.maskt = random() % 4;
            tile.tile.shifts = 1.0f;
            tile.tile.shiftt = 1.0f;
            tile.tile.lrs = float((kSide - 1) * 4);
            tile.tile.lrt = float((kSide - 1) * 4);
            tile.tile.cms = random() % 4;
            tile.tile.cmt = random() % 4;
            tile.tile.nativeSampler = random() % 10;
            tile.gpu.tcScale[0] = tile.gpu.tcScale[1] = 1.0f;
            tile.gpu.ulScale[0] = tile.gpu.ulScale[1] = 1.0f;
            tile.gpu.texelMask[0] = tile.gpu.texelMask[1] = 0xFFFFFFFFu;
            tile.gpu.textureDimensions[0] = tile.gpu.textureDimensions[1] = float(kSide);
            tile.gpu.textureDimensions[2] = 1.0f;
            tile.texture = texture;
            tile.tmem = tmem;
            draw.tiles.push_back(tile);
        }
        draw.description = d;
        draw.width = draw.height = kSide;
        draw.rect[2] = draw.rect[3] = float(kSide);
        // Texture coordinates that do not land on texel centres, so that filters blend.
        draw.texcoords[0] = 0.3f;
        draw.texcoords[1] = -0.6f;
        draw.texcoords[2] = float(kSide) * 1.3f;
        draw.texcoords[3] = float(kSide) * 0.9f;
        draw.memory = random();
        draw.sampleCount = samples;
        return draw;
    }
};

// 200 seeded descriptions for each sample count, in shards that ctest runs side by side (each draws
// hundreds of pipelines on the CPU driver). Every description is drawn with its specialised pipeline
// and with the ubershader; every eighth also with spirv-opt's folding of the same sources, which is slow
// on modules this size.
constexpr uint32_t kSeededShards = 4;
constexpr size_t kSeededDescriptions = 200 / kSeededShards;

void checkSeededDescriptions(SpecializedRaster& test, uint32_t samples, uint32_t shard) {
    constexpr size_t kDescriptions = kSeededDescriptions;
    constexpr size_t kReferenceEvery = 8;
    RenderDevice* device = test.device.get();
    const RasterShader::Sources& sources = parsedSources();
    for (uint32_t slot : {0u, 1u, 2u, 3u, 8u, 9u}) ASSERT_NE(sources[slot], nullptr) << slot;

    std::vector<uint32_t> texels(kSide * kSide);
    std::mt19937 random(0x5EEDu + samples * kSeededShards + shard);
    for (uint32_t& t : texels) t = random();
    auto texture = test.makeImage(kSide, kSide, texels);
    uint8_t tmemBytes[4096];
    for (uint8_t& b : tmemBytes) b = uint8_t(random());
    auto tmem = test.makeTMEM(tmemBytes);

    {
        RenderMultisampling ms;
        ms.sampleCount = samples;
        RasterShaderUber uber(device, RenderShaderFormat::SPIRV, ms, *test.library, 4);
        uber.waitForPipelineCreation();

        std::vector<ShaderDescription> descriptions(kDescriptions);
        for (ShaderDescription& d : descriptions) d = seededDescription(random, samples);
        std::mt19937 drawRandom(0xD4A3u + samples * kSeededShards + shard);
        // In batches, so that only a few of the driver's large pipelines exist at once.
        constexpr size_t kBatch = 16;
        for (size_t first = 0; first < kDescriptions; first += kBatch) {
            const size_t count = std::min(kBatch, kDescriptions - first);
            std::vector<std::unique_ptr<RasterShader>> shaders(count);
            std::vector<std::unique_ptr<RenderPipeline>> references(count);
            std::vector<std::string> invalid(count);
            inParallel(count, [&](size_t k) {
                const ShaderDescription& d = descriptions[first + k];
                shaders[k] = std::make_unique<RasterShader>(device, d, uber.pipelineLayout.get(),
                                                            RenderShaderFormat::SPIRV, ms, nullptr, sources);
                // The same specialisation the constructor made, checked by the validator.
                const SpecConstant constants[5] = {
                    {0, {d.otherModeL}}, {1, {d.otherModeH}}, {2, {d.combinerL}}, {3, {d.combinerH}}, {4, {d.flags}}};
                std::vector<uint8_t> bytes;
                const uint32_t vertexSlot = RasterShader::vertexSourceSlot(d);
                const uint32_t pixelSlot = RasterShader::pixelSourceSlot(d, samples);
                for (uint32_t slot : {vertexSlot, pixelSlot}) {
                    if (!sources[slot]->specialize(constants, 5, bytes, true)) {
                        invalid[k] += "specialisation failed\n";
                        continue;
                    }
                    invalid[k] += validate(toWords(bytes));
                }
                if ((shard * kDescriptions + first + k) % kReferenceEvery != 0) return;
                references[k] =
                    pipelineFrom(device, uber, d, referenceSpecialization(storedModule(vertexSlot), d, true),
                                 referenceSpecialization(storedModule(pixelSlot), d, false), ms);
            });
            for (size_t k = 0; k < count; k++) {
                const ShaderDescription& d = descriptions[first + k];
                SCOPED_TRACE(::testing::Message() << "description " << shard * kDescriptions + first + k << std::hex
                                                  << ": cc " << d.combinerL << " " << d.combinerH << " om "
                                                  << d.otherModeL << " " << d.otherModeH << " flags " << d.flags);
                EXPECT_EQ(invalid[k], "");
                ASSERT_NE(shaders[k]->pipeline, nullptr);
                testing::RasterDraw draw = test.seededDraw(drawRandom, d, texture.get(), tmem.get(), samples);
                const std::vector<uint32_t> expected = test.drawRaster(uber, draw);
                draw.pipeline = shaders[k]->pipeline.get();
                EXPECT_EQ(test.drawRaster(uber, draw), expected) << "specialised against the ubershader";
                if ((shard * kDescriptions + first + k) % kReferenceEvery != 0) continue;
                ASSERT_NE(references[k], nullptr);
                draw.pipeline = references[k].get();
                EXPECT_EQ(test.drawRaster(uber, draw), expected) << "spirv-opt's folding against the ubershader";
            }
        }
    }
}

// (sample count, shard)
class SpecializedRasterSeeded : public SpecializedRaster,
                                public ::testing::WithParamInterface<std::tuple<uint32_t, uint32_t>> {};

TEST_P(SpecializedRasterSeeded, DescriptionsDrawAsTheUbershader) {
    checkSeededDescriptions(*this, std::get<0>(GetParam()), std::get<1>(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(SamplesAndShards, SpecializedRasterSeeded,
                         ::testing::Combine(::testing::Values(1u, 4u), ::testing::Range(0u, kSeededShards)),
                         [](const ::testing::TestParamInfo<std::tuple<uint32_t, uint32_t>>& test) {
                             return std::to_string(std::get<0>(test.param)) + "Samples_Shard" +
                                    std::to_string(std::get<1>(test.param));
                         });

}  // namespace
}  // namespace Lumo
