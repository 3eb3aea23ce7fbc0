/*
 * Builds the renderer's fixed GPU programs and their samplers from embedded SPIR-V, and releases
 * them with the samplers last. Each setup call asks the render interface for its shader format,
 * describes pipeline layouts one after another in a reused assembler, and hands them with the
 * stored programs to a builder that fills the library's members. A program that cannot be built
 * leaves its member empty and its name in the returned report, while the others go on. The common
 * setup must run first, since it creates the samplers that the multisampling setup puts into its
 * own layouts.
 */
#include "lumo/shaders/shader_library.hpp"

#include <cfloat>

#include "lumo/shaders/descriptor_sets.hpp"
#include "platform/log.hpp"

// SPIR-V of the library, compiled at build time.
#include "shaders/lumo_bicubic.h"
#include "shaders/lumo_bloom.h"
#include "shaders/lumo_box_filter.h"
#include "shaders/lumo_color_from_depth.h"
#include "shaders/lumo_color_from_depth_ms.h"
#include "shaders/lumo_depth_from_color.h"
#include "shaders/lumo_depth_from_color_ms.h"
#include "shaders/lumo_fb_changes_counter_reset.h"
#include "shaders/lumo_fb_changes_diff.h"
#include "shaders/lumo_fb_changes_draw_color.h"
#include "shaders/lumo_fb_changes_draw_depth.h"
#include "shaders/lumo_fb_changes_full.h"
#include "shaders/lumo_fb_reinterpret.h"
#include "shaders/lumo_fb_write_color.h"
#include "shaders/lumo_fb_write_depth.h"
#include "shaders/lumo_fb_write_depth_ms.h"
#include "shaders/lumo_fullscreen_vs.h"
#include "shaders/lumo_g_buffer_visualization.h"
#include "shaders/lumo_gaussian_filter.h"
#include "shaders/lumo_histogram_average.h"
#include "shaders/lumo_histogram_clear.h"
#include "shaders/lumo_histogram_set.h"
#include "shaders/lumo_lighting_compose.h"
#include "shaders/lumo_luminance_histogram.h"
#include "shaders/lumo_no_op.h"
#include "shaders/lumo_post_process.h"
#include "shaders/lumo_rsp_modify.h"
#include "shaders/lumo_rsp_process.h"
#include "shaders/lumo_rsp_smooth_normal.h"
#include "shaders/lumo_rsp_vertex_test_z.h"
#include "shaders/lumo_rsp_vertex_test_z_ms.h"
#include "shaders/lumo_rsp_world.h"
#include "shaders/lumo_texture_copy.h"
#include "shaders/lumo_texture_decode.h"
#include "shaders/lumo_texture_resolve.h"
#include "shaders/lumo_video_interface.h"
#include "shaders/lumo_video_interface_sharp.h"

namespace Lumo {

using namespace tessera;

// Modes count 0 for wrap, 1 for mirror and 2 for clamp; u picks the row and v the column, so u =
// 1, v = 2 gives index 5, mirrorClamp. A mode of 3 or more gives null, which also means
// borderBorder cannot be reached from here. The set keeps ownership, so the pointer is good only
// until the set is refilled or cleared.
const RenderSampler* SamplerSet::byModes(uint32_t u, uint32_t v) const {
    // The table holds addresses of the unique_ptrs because they cannot be copied. Its order has to
    // follow the u * 3 + v index below.
    const std::unique_ptr<RenderSampler>* table[9] = {&wrapWrap,   &wrapMirror,   &wrapClamp,
                                                      &mirrorWrap, &mirrorMirror, &mirrorClamp,
                                                      &clampWrap,  &clampMirror,  &clampClamp};
    return u < 3 && v < 3 ? table[u * 3 + v]->get() : nullptr;
}

// Fills the set with one sampler per pair of address modes, all alike except for those modes.
// Samplers already in the set are destroyed as they are replaced, so nothing may still be using
// them.
void createSamplerSet(RenderDevice* device, SamplerSet& set, RenderFilter filter, bool anisotropy) {
    const auto make = [&](RenderTextureAddressMode u, RenderTextureAddressMode v) {
        RenderSamplerDesc desc;
        desc.minFilter = filter;
        desc.magFilter = filter;
        desc.mipmapMode = RenderMipmapMode::LINEAR;
        desc.addressU = u;
        desc.addressV = v;
        desc.addressW = RenderTextureAddressMode::CLAMP;
        // A negative bias picks a slightly sharper mip level: a computed level of 1.0 is sampled
        // at 0.75, which blends a quarter of level 0 with three quarters of level 1.
        desc.mipLODBias = -0.25f;
        desc.maxAnisotropy = 16;
        // This switch decides whether the limit of 16 above has any effect; with it off, the limit
        // is ignored.
        desc.anisotropyEnabled = anisotropy;
        desc.comparisonFunc = RenderComparisonFunction::NEVER;
        desc.comparisonEnabled = false;
        // Only borderBorder uses a border address mode, so this colour shows up only there, for
        // coordinates outside the image.
        desc.borderColor = RenderBorderColor::OPAQUE_BLACK;
        desc.minLOD = 0.0f;
        // No upper limit on the level, so the whole mip chain of a texture can be used.
        desc.maxLOD = FLT_MAX;
        desc.shaderVisibility = RenderShaderVisibility::ALL;
        return device->createSampler(desc);
    };
    using Mode = RenderTextureAddressMode;
    set.wrapWrap = make(Mode::WRAP, Mode::WRAP);
    set.wrapMirror = make(Mode::WRAP, Mode::MIRROR);
    set.wrapClamp = make(Mode::WRAP, Mode::CLAMP);
    set.mirrorWrap = make(Mode::MIRROR, Mode::WRAP);
    set.mirrorMirror = make(Mode::MIRROR, Mode::MIRROR);
    set.mirrorClamp = make(Mode::MIRROR, Mode::CLAMP);
    set.clampWrap = make(Mode::CLAMP, Mode::WRAP);
    set.clampMirror = make(Mode::CLAMP, Mode::MIRROR);
    set.clampClamp = make(Mode::CLAMP, Mode::CLAMP);
    set.borderBorder = make(Mode::BORDER, Mode::BORDER);
}

namespace {

// Driver quirks of sampling, with their reasons:
// - Mesa's CPU driver (lavapipe) applies anisotropic filtering to lookups with an explicit level of
//   detail, which blurs the output pass well beyond bilinear; on that device the linear samplers are
//   made without anisotropy.
bool anisotropicFilteringWorks(const RenderDevice* device) {
    // The test is on the device type, so every CPU device loses anisotropy here, not lavapipe
    // alone.
    return device->getDescription().type != RenderDeviceType::CPU;
}

// The stored program of one shader for the active back end; no data for a format this build has
// no blobs for.
struct Blob {
    // Borrowed from the embedded array and not freed here. A null pointer is the sign that
    // shader() turns into a null shader.
    const void* data = nullptr;
    // In bytes, not in 32-bit words.
    uint64_t size = 0;
};

// Taking the array by reference keeps its length in the type, so sizeof gives the full byte count:
// 100 words make 400 bytes. A plain pointer would not match this parameter. For a format other
// than SPIR-V the result is an empty Blob, and the pipeline asking for it ends up in the report.
template <size_t N>
Blob spirv(RenderShaderFormat format, const uint32_t (&words)[N]) {
    if (format != RenderShaderFormat::SPIRV) return {};
    return {words, sizeof(words)};
}

// The few settings in which the library's graphics pipelines differ; Builder::graphics fixes
// everything else. The defaults describe an opaque pass to an 8-bit colour target without depth.
struct GraphicsState {
    RenderFormat colorFormat = RenderFormat::R8G8B8A8_UNORM;
    // Also adds a D32_FLOAT depth target to the pipeline; without it the pipeline is described
    // with no depth format.
    bool depthWrite = false;
    // Source alpha over the target (colour), and alpha accumulated as one minus source alpha.
    bool alphaBlend = false;
    // Has to match the sample count of the target the pipeline draws to. The default value is what
    // the single-sample states below use.
    RenderMultisampling multisampling;
};

// Turns a layout description and a stored program into a finished library member, or records the
// failure. It keeps a reference to the caller's report, so the report has to be declared before it
// and outlive it.
class Builder {
public:
    Builder(RenderDevice* device, RenderShaderFormat format, ShaderLibraryReport& report)
        : device_(device), format_(format), report_(report) {}

    RenderShaderFormat format() const { return format_; }

    // Returns null for an empty blob without calling the device, so an unsupported format takes
    // the same failure path as a shader the device could not create.
    std::unique_ptr<RenderShader> shader(const Blob& blob, const char* entry) {
        if (blob.data == nullptr) return nullptr;
        return device_->createShader(blob.data, blob.size, entry, format_);
    }

    // The caller must already have described the layout in the assembler. The shader comes first,
    // so a missing program costs no layout. The shader object is needed only while the pipeline is
    // created and is released on return; the layout is kept in the member beside its pipeline.
    void compute(LibraryPipeline& member, const char* name, PipelineLayoutAssembler& assembler, const Blob& blob) {
        std::unique_ptr<RenderShader> computeShader = shader(blob, "CSMain");
        if (computeShader == nullptr) {
            fail(member, name);
            return;
        }
        std::unique_ptr<RenderPipelineLayout> layout = assembler.create(device_);
        RenderComputePipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.computeShader = computeShader.get();
        // The descriptor holds a raw pointer to the layout. Moving the unique_ptr leaves the
        // layout object at the same address, so the result is right whichever argument is
        // evaluated first.
        store(member, name, device_->createComputePipeline(desc), std::move(layout));
    }

    // The vertex shader is borrowed, because one fullscreen shader serves all the graphics
    // pipelines of a setup call. If it is null, each of those pipelines is reported as failed,
    // even where its own pixel shader is fine.
    void graphics(LibraryPipeline& member, const char* name, PipelineLayoutAssembler& assembler,
                  const RenderShader* vertexShader, const Blob& blob, const GraphicsState& state) {
        std::unique_ptr<RenderShader> pixelShader = shader(blob, "PSMain");
        if (pixelShader == nullptr || vertexShader == nullptr) {
            fail(member, name);
            return;
        }
        std::unique_ptr<RenderPipelineLayout> layout = assembler.create(device_);
        RenderGraphicsPipelineDesc desc;
        desc.pipelineLayout = layout.get();
        desc.vertexShader = vertexShader;
        desc.pixelShader = pixelShader.get();
        desc.depthClipEnabled = true;
        desc.multisampling = state.multisampling;
        desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
        // With culling off, the winding of the fullscreen triangles does not matter.
        desc.cullMode = RenderCullMode::NONE;
        desc.frontFace = RenderFrontFace::CLOCKWISE;
        desc.renderTargetFormat[0] = state.colorFormat;
        // Starts from a plain overwrite; the branch below changes only the fields it names.
        desc.renderTargetBlend[0] = RenderBlendDesc::Copy();
        if (state.alphaBlend) {
            RenderBlendDesc& blend = desc.renderTargetBlend[0];
            blend.blendEnabled = true;
            blend.srcBlend = RenderBlend::SRC_ALPHA;
            blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
            // Colour is weighted by source alpha but alpha itself is not. Source colour 1.0 with
            // alpha 0.25 over colour 0.2 with alpha 0.5 gives colour 0.25 + 0.15 = 0.4 and alpha
            // 0.25 + 0.375 = 0.625. Using SRC_ALPHA here would square the source's alpha.
            blend.srcBlendAlpha = RenderBlend::ONE;
            blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
        }
        // Depth-writing pipelines keep their colour target too, so the pass they run in needs one
        // of the matching format.
        desc.renderTargetCount = 1;
        // Passes every pixel and leaves the stencil contents as they were.
        const RenderStencilOpDesc keep = {RenderStencilOp::KEEP, RenderStencilOp::KEEP, RenderStencilOp::KEEP,
                                          RenderComparisonFunction::ALWAYS};
        desc.stencilFrontFace = keep;
        desc.stencilBackFace = keep;
        if (state.depthWrite) {
            // The depth test has to be on for depth to be written at all, so it is enabled with a
            // comparison that always passes. Each pixel then replaces the stored depth whatever
            // was there before.
            desc.depthEnabled = true;
            desc.depthWriteEnabled = true;
            desc.depthFunction = RenderComparisonFunction::ALWAYS;
            desc.depthTargetFormat = RenderFormat::D32_FLOAT;
        }
        store(member, name, device_->createGraphicsPipeline(desc), std::move(layout));
    }

private:
    // Fills the member only when both parts exist, so a pass can take a member with a pipeline to
    // have its layout as well.
    void store(LibraryPipeline& member, const char* name, std::unique_ptr<RenderPipeline> pipeline,
               std::unique_ptr<RenderPipelineLayout> layout) {
        if (pipeline == nullptr || layout == nullptr) {
            fail(member, name);
            return;
        }
        // Pipeline before layout: when the member is being rebuilt, the old pipeline is destroyed
        // before the layout it was made with.
        member.pipeline = std::move(pipeline);
        member.pipelineLayout = std::move(layout);
    }

    // Clears the member as well as reporting it, so a failed rebuild does not leave an older
    // pipeline in use.
    void fail(LibraryPipeline& member, const char* name) {
        member.reset();
        report_.missing.emplace_back(name);
        platform::log::warn(platform::log::Channel::Render,
                            "shader library: {} could not be built; its passes are skipped", name);
    }

    RenderDevice* device_;
    RenderShaderFormat format_;
    ShaderLibraryReport& report_;
};

// Declares a single block starting at offset zero. The size and stages have to agree with what the
// shader declares and with what the pass pushes at run time, so a change to a shader's constants
// must be repeated in its setup block.
void pushConstants(PipelineLayoutAssembler& assembler, uint32_t size, RenderShaderStageFlags stages) {
    assembler.addPushConstant(0, 0, 0, size, stages);
}

}  // namespace

// Only stores the two flags; no GPU object exists until the setup functions run.
ShaderLibrary::ShaderLibrary(bool usesHDR_, bool usesHardwareResolve_)
    : usesHDR(usesHDR_), usesHardwareResolve(usesHardwareResolve_) {}

// The order is written out because the pipelines have to go before the samplers. A pipeline member
// left out of this list would still be freed by its own destructor, but only after the samplers
// are gone, so add new members here too. The device must still be alive at this point.
ShaderLibrary::~ShaderLibrary() {
    // Pipelines before the samplers their layouts were made with, in reverse declaration order.
    LibraryPipeline* members[] = {&videoInterfaceSharp,
                                  &videoInterfaceNearest,
                                  &videoInterfaceLinear,
                                  &textureResolve,
                                  &textureCopy,
                                  &textureDecode,
                                  &colorFromDepthMS,
                                  &depthFromColorMS,
                                  &colorFromDepth,
                                  &depthFromColor,
                                  &rspWorld,
                                  &rspVertexTestZMS,
                                  &rspVertexTestZ,
                                  &rspSmoothNormal,
                                  &rspProcess,
                                  &rspModify,
                                  &postProcess,
                                  &luminanceHistogram,
                                  &noOpCompute,
                                  &histogramSet,
                                  &histogramClear,
                                  &histogramAverage,
                                  &gaussianFilter,
                                  &fbWriteDepthMS,
                                  &fbWriteDepth,
                                  &fbWriteColor,
                                  &fbReinterpret,
                                  &fbChangesFull,
                                  &fbChangesDiff,
                                  &fbChangesDrawDepth,
                                  &fbChangesDrawColor,
                                  &fbChangesCounterReset,
                                  &gBufferVisualization,
                                  &lightingCompose,
                                  &boxFilter,
                                  &bloom,
                                  &bicubic};
    for (LibraryPipeline* member : members) member->reset();
    // Assigning an empty set releases the samplers now, rather than when the members themselves
    // are destroyed.
    nearestSamplers = SamplerSet();
    linearSamplers = SamplerSet();
}

// Creates the samplers and the pipelines that do not depend on the sample count. A failure does
// not stop the run: the caller learns of it from the names in the report.
ShaderLibraryReport ShaderLibrary::setupCommonShaders(RenderInterface* renderInterface, RenderDevice* device) {
    ShaderLibraryReport report;
    const RenderShaderFormat format = renderInterface->getCapabilities().shaderFormat;
    Builder build(device, format, report);
    PipelineLayoutAssembler assembler;

    // The samplers come before any layout, because the descriptor sets below take raw pointers to
    // them.
    createSamplerSet(device, nearestSamplers, RenderFilter::NEAREST, false);
    createSamplerSet(device, linearSamplers, RenderFilter::LINEAR, anisotropicFilteringWorks(device));
    // Kept alive in this scope until the last graphics pipeline is built. If it is null, the
    // compute pipelines are still created.
    std::unique_ptr<RenderShader> vertexShader = build.shader(spirv(format, lumo_fullscreen_vs), "VSMain");

    {
        TextureReadWriteDescriptorSet set;
        // The pattern of the blocks below: begin() starts a fresh layout, then the push constants
        // and descriptor sets are added, and the build call creates the layout from them. Without
        // begin() the entries of the block before would still be in the assembler.
        assembler.begin(false, false);
        pushConstants(assembler, 24, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(boxFilter, "boxFilter", assembler, spirv(format, lumo_box_filter));
    }
    {
        TextureReadWriteDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 20, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(bloom, "bloom", assembler, spirv(format, lumo_bloom));
    }
    {
        BicubicDescriptorSet set(nearestSamplers.clampClamp.get());
        assembler.begin(false, false);
        pushConstants(assembler, 16, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(bicubic, "bicubic", assembler, spirv(format, lumo_bicubic));
    }
    {
        LightingComposeDescriptorSet set(linearSamplers.clampClamp.get());
        assembler.begin(false, false);
        assembler.add_descriptor_set(set);
        GraphicsState state;
        // Fixed to 32-bit float instead of colorFormat(), so the pass has to draw to a target of
        // exactly this format.
        state.colorFormat = RenderFormat::R32G32B32A32_FLOAT;
        state.alphaBlend = true;
        build.graphics(lightingCompose, "lightingCompose", assembler, vertexShader.get(),
                       spirv(format, lumo_lighting_compose), state);
    }
    // Neither constants nor sets are added, so this program gets an empty layout.
    assembler.begin(false, false);
    build.compute(noOpCompute, "noOpCompute", assembler, spirv(format, lumo_no_op));
    {
        GaussianFilterDescriptorSet set(nearestSamplers.clampClamp.get());
        assembler.begin(false, false);
        pushConstants(assembler, 16, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(gaussianFilter, "gaussianFilter", assembler, spirv(format, lumo_gaussian_filter));
    }
    {
        HistogramAverageDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 20, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(histogramAverage, "histogramAverage", assembler, spirv(format, lumo_histogram_average));
    }
    {
        HistogramClearDescriptorSet set;
        assembler.begin(false, false);
        assembler.add_descriptor_set(set);
        build.compute(histogramClear, "histogramClear", assembler, spirv(format, lumo_histogram_clear));
    }
    {
        HistogramSetDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 4, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(histogramSet, "histogramSet", assembler, spirv(format, lumo_histogram_set));
    }
    {
        LuminanceHistogramDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 16, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(luminanceHistogram, "luminanceHistogram", assembler, spirv(format, lumo_luminance_histogram));
    }

    {
        FbChangesCounterDescriptorSet set;
        assembler.begin(false, false);
        assembler.add_descriptor_set(set);
        build.compute(fbChangesCounterReset, "fbChangesCounterReset", assembler,
                      spirv(format, lumo_fb_changes_counter_reset));
    }
    {
        FbChangesInputDescriptorSet input;
        FbChangesOutputDescriptorSet output;
        assembler.begin(false, false);
        pushConstants(assembler, 36, RenderShaderStageFlag::COMPUTE);
        // Sets are numbered in the order they are added: input is set 0 and output set 1, and the
        // shaders must use the same numbers.
        assembler.add_descriptor_set(input);
        assembler.add_descriptor_set(output);
        build.compute(fbChangesDiff, "fbChangesDiff", assembler, spirv(format, lumo_fb_changes_diff));
        // The assembler still holds the same description, so this build creates a second,
        // identical layout. Each member owns its own and can be reset alone.
        build.compute(fbChangesFull, "fbChangesFull", assembler, spirv(format, lumo_fb_changes_full));
    }
    {
        FbReinterpretDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 52, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(fbReinterpret, "fbReinterpret", assembler, spirv(format, lumo_fb_reinterpret));
    }
    {
        FbWriteOutputDescriptorSet output;
        FbWriteInputDescriptorSet input;
        assembler.begin(false, false);
        pushConstants(assembler, 36, RenderShaderStageFlag::COMPUTE);
        // Output comes first here, the reverse of the fbChanges block above. Swapping the two
        // lines would bind the sets under the wrong numbers.
        assembler.add_descriptor_set(output);
        assembler.add_descriptor_set(input);
        build.compute(fbWriteColor, "fbWriteColor", assembler, spirv(format, lumo_fb_write_color));
        build.compute(fbWriteDepth, "fbWriteDepth", assembler, spirv(format, lumo_fb_write_depth));
        build.compute(fbWriteDepthMS, "fbWriteDepthMS", assembler, spirv(format, lumo_fb_write_depth_ms));
    }
    {
        RSPModifyDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 4, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(rspModify, "rspModify", assembler, spirv(format, lumo_rsp_modify));
    }
    {
        RSPProcessDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 16, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(rspProcess, "rspProcess", assembler, spirv(format, lumo_rsp_process));
    }
    {
        RSPSmoothNormalDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 8, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(rspSmoothNormal, "rspSmoothNormal", assembler, spirv(format, lumo_rsp_smooth_normal));
    }
    {
        RSPWorldDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 16, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(rspWorld, "rspWorld", assembler, spirv(format, lumo_rsp_world));
    }
    {
        TextureCopyDescriptorSet set;
        assembler.begin(false, false);
        // The constants are visible to the pixel stage only; the vertex shader cannot read them.
        pushConstants(assembler, 16, RenderShaderStageFlag::PIXEL);
        assembler.add_descriptor_set(set);
        GraphicsState state;
        state.colorFormat = colorFormat();
        build.graphics(textureCopy, "textureCopy", assembler, vertexShader.get(), spirv(format, lumo_texture_copy),
                       state);
    }
    {
        TextureDecodeDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 32, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        build.compute(textureDecode, "textureDecode", assembler, spirv(format, lumo_texture_decode));
    }
    {
        // The three output pipelines differ only in their filter sampler and, for the sharp one,
        // the coordinates they sample at.
        GraphicsState state;
        // All three output pipelines need a target with this channel order and format.
        state.colorFormat = RenderFormat::B8G8R8A8_UNORM;
        struct Output {
            LibraryPipeline* member;
            const char* name;
            const RenderSampler* sampler;
            Blob blob;
        };
        // Nearest and linear run the same program and differ only in the sampler. All three take a
        // border sampler, so coordinates outside the image read opaque black instead of a
        // stretched edge.
        const Output outputs[] = {
            {&videoInterfaceNearest, "videoInterfaceNearest", nearestSamplers.borderBorder.get(),
             spirv(format, lumo_video_interface)},
            {&videoInterfaceLinear, "videoInterfaceLinear", linearSamplers.borderBorder.get(),
             spirv(format, lumo_video_interface)},
            {&videoInterfaceSharp, "videoInterfaceSharp", linearSamplers.borderBorder.get(),
             spirv(format, lumo_video_interface_sharp)},
        };
        for (const Output& output : outputs) {
            // The filter sampler is handed to the descriptor set, so the layout is described
            // afresh for each output even though its shape stays the same.
            VideoInterfaceDescriptorSet set(output.sampler, linearSamplers.clampClamp.get());
            assembler.begin(false, false);
            pushConstants(assembler, 36, RenderShaderStageFlag::PIXEL);
            assembler.add_descriptor_set(set);
            build.graphics(*output.member, output.name, assembler, vertexShader.get(), output.blob, state);
        }
    }
    // Members this build has no programs for yet stay empty; their passes are skipped.
    return report;
}

// Builds the pipelines tied to the sample count, along with others that share their layouts. It
// reads samplers made by setupCommonShaders, so that has to run first. When the sample count
// changes, these pipelines have to be built again, because a pipeline works only with targets of
// its own count.
ShaderLibraryReport ShaderLibrary::setupMultisamplingShaders(RenderInterface* renderInterface, RenderDevice* device,
                                                             const RenderMultisampling& multisampling) {
    ShaderLibraryReport report;
    const RenderShaderFormat format = renderInterface->getCapabilities().shaderFormat;
    Builder build(device, format, report);
    PipelineLayoutAssembler assembler;
    std::unique_ptr<RenderShader> vertexShader = build.shader(spirv(format, lumo_fullscreen_vs), "VSMain");

    // One multisampled program serves every sample count: it asks the image for its count.
    const uint32_t samples = multisampling.sampleCount;
    // With SPIR-V, 4 samples gives true and 1 gives false. When false, the pipelines guarded by it
    // are not attempted and do not appear in the report, so their absence is not counted as a
    // failure.
    const bool variants = (samples == 2 || samples == 4 || samples == 8) &&
                          (format == RenderShaderFormat::SPIRV || format == RenderShaderFormat::DXIL);

    // The four states are copied from one another, so the order of these lines matters: colour
    // format and sample count are set on the first before the copies are made.
    GraphicsState target;
    target.colorFormat = colorFormat();
    target.multisampling = multisampling;
    GraphicsState depthTarget = target;
    depthTarget.depthWrite = true;
    // Keeps the depth write inherited from depthTarget and drops only the sample count.
    GraphicsState singleDepthTarget = depthTarget;
    singleDepthTarget.multisampling = RenderMultisampling();
    GraphicsState singleTarget = target;
    singleTarget.multisampling = RenderMultisampling();

    {
        FbChangesDrawDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 8, RenderShaderStageFlag::PIXEL);
        assembler.add_descriptor_set(set);
        build.graphics(fbChangesDrawColor, "fbChangesDrawColor", assembler, vertexShader.get(),
                       spirv(format, lumo_fb_changes_draw_color), target);
        build.graphics(fbChangesDrawDepth, "fbChangesDrawDepth", assembler, vertexShader.get(),
                       spirv(format, lumo_fb_changes_draw_depth), depthTarget);
    }
    {
        RenderTargetCopyDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 4, RenderShaderStageFlag::PIXEL);
        assembler.add_descriptor_set(set);
        build.graphics(colorFromDepth, "colorFromDepth", assembler, vertexShader.get(),
                       spirv(format, lumo_color_from_depth), target);
        if (variants) {
            build.graphics(colorFromDepthMS, "colorFromDepthMS", assembler, vertexShader.get(),
                           spirv(format, lumo_color_from_depth_ms), target);
        }
        build.graphics(depthFromColor, "depthFromColor", assembler, vertexShader.get(),
                       spirv(format, lumo_depth_from_color), singleDepthTarget);
        if (variants) {
            build.graphics(depthFromColorMS, "depthFromColorMS", assembler, vertexShader.get(),
                           spirv(format, lumo_depth_from_color_ms), depthTarget);
        }
    }
    {
        RSPVertexTestZDescriptorSet set;
        FramebufferPairDescriptorSet pairSet;
        assembler.begin(false, false);
        pushConstants(assembler, 24, RenderShaderStageFlag::COMPUTE);
        assembler.add_descriptor_set(set);
        assembler.add_descriptor_set(pairSet);
        build.compute(rspVertexTestZ, "rspVertexTestZ", assembler, spirv(format, lumo_rsp_vertex_test_z));
        // Built whatever the sample count is: a compute pipeline has no multisampling state, so
        // the program alone makes the difference.
        build.compute(rspVertexTestZMS, "rspVertexTestZMS", assembler, spirv(format, lumo_rsp_vertex_test_z_ms));
    }
    {
        PostProcessDescriptorSet set(linearSamplers.clampClamp.get());
        assembler.begin(false, false);
        assembler.add_descriptor_set(set);
        // A copy, so that turning on blending does not affect the other pipelines that use target.
        GraphicsState blended = target;
        blended.alphaBlend = true;
        build.graphics(postProcess, "postProcess", assembler, vertexShader.get(), spirv(format, lumo_post_process),
                       blended);
    }
    {
        // Takes the library itself for its samplers, and its layout depends on whether the device
        // can trace rays.
        const RendererCommonDescriptorSet common(*this, device->getCapabilities().raytracing);
        // The draws' fixed sets of eight, on every device (see FramebufferRenderer::writeTextureSets).
        const TextureArrayDescriptorSet textures(false, 0);
        const FramebufferPairDescriptorSet pair;
        assembler.begin(false, false);
        assembler.add_descriptor_set(common);
        assembler.add_descriptor_set(textures);
        // Added twice on purpose: the shader sees two texture arrays of the same shape, as sets 1
        // and 2, with common as set 0 and pair as set 3.
        assembler.add_descriptor_set(textures);
        assembler.add_descriptor_set(pair);
        GraphicsState blended = target;
        blended.alphaBlend = true;
        build.graphics(gBufferVisualization, "gBufferVisualization", assembler, vertexShader.get(),
                       spirv(format, lumo_g_buffer_visualization), blended);
    }
    if (variants) {
        // Reuses the descriptor set and constant size of textureCopy, so both passes are fed in
        // the same way.
        TextureCopyDescriptorSet set;
        assembler.begin(false, false);
        pushConstants(assembler, 16, RenderShaderStageFlag::PIXEL);
        assembler.add_descriptor_set(set);
        // The single-sample state is used because a resolve reads many samples but writes one
        // value per pixel.
        build.graphics(textureResolve, "textureResolve", assembler, vertexShader.get(),
                       spirv(format, lumo_texture_resolve), singleTarget);
    }
    return report;
}

}  // namespace Lumo
