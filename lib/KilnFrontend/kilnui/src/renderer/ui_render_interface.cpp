/*
 * Draws the UI engine's geometry with the renderer's graphics library. A frame runs from start,
 * which maps the upload buffers and sets the pipeline, through render_geometry calls that append
 * vertices and indices and record a draw, to end, which unmaps the buffers. With more than one
 * sample the UI is drawn into its own transparent multisampled target, and end resolves that and
 * blends it over the frame. Textures live in textures_ by handle, where 0 stands for opaque white
 * and 1 for an image that was not found; uploads go through a separate copy queue that is waited
 * for.
 */
#include "renderer/ui_render_interface.hpp"

#include <cstring>
#include <limits>

#include <lumo/textures/dds.hpp>
#include <lumo/textures/texture_map.hpp>
#include <platform/log.hpp>

#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_PNG
#include <stb_image.h>

#include "ui_frag.h"
#include "ui_vert.h"

namespace kilnui {

using namespace tessera;

namespace {

// The format of the UI's own targets and of the pipelines' output. The framebuffer passed to end
// has to match it, because the composite pipeline is built for it.
constexpr RenderFormat kTargetFormat = RenderFormat::B8G8R8A8_UNORM;
constexpr RenderFormat kTextureFormat = RenderFormat::R8G8B8A8_UNORM;

struct PushConstants {
    float matrix[16];
    float translation[2];
};
static_assert(sizeof(PushConstants) == 72);

// Laid out as the pipeline's input elements declare: position at byte 0, colour at 8, texture
// coordinates at 12, 20 bytes in all.
struct TriangleVertex {
    float x, y;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(TriangleVertex) == 20);

// Colour is weighted by the source's alpha, but alpha itself is added with factor ONE, so the
// target collects coverage: 0.5 drawn over an empty target leaves alpha 0.5, and another 0.5 gives
// 0.5 + 0.5 * 0.5 = 0.75. With SRC_ALPHA in its place the first draw would leave 0.25, and the
// composite in end would let too much of the frame through.
RenderBlendDesc straight_alpha_blend() {
    RenderBlendDesc blend;
    blend.blendEnabled = true;
    blend.srcBlend = RenderBlend::SRC_ALPHA;
    blend.dstBlend = RenderBlend::INV_SRC_ALPHA;
    blend.blendOp = RenderBlendOperation::ADD;
    blend.srcBlendAlpha = RenderBlend::ONE;
    blend.dstBlendAlpha = RenderBlend::INV_SRC_ALPHA;
    blend.blendOpAlpha = RenderBlendOperation::ADD;
    blend.renderTargetWriteMask = 0xF;
    return blend;
}

RenderMultisampling samples(uint32_t count) {
    RenderMultisampling m;
    m.sampleCount = count;
    m.sampleLocationsEnabled = false;
    return m;
}

}  // namespace

LumoUiRenderInterface::LumoUiRenderInterface(tessera::RenderInterface* render_interface, tessera::RenderDevice* device,
                                             uint32_t sample_count)
    : interface_(render_interface), device_(device) {
    // A given count wins without asking the device; 0 takes 8 samples where the target format
    // supports them and otherwise leaves sample_count_ at its initial value.
    if (sample_count != 0)
        sample_count_ = sample_count;
    else if (device_->getSampleCountsSupported(kTargetFormat) & RenderSampleCount::COUNT_8)
        sample_count_ = 8;

    vertices_.usage = RenderBufferFlag::VERTEX;
    indices_.usage = RenderBufferFlag::INDEX;
    allocate_upload_buffer(vertices_, kInitialVertexBytes, false);
    allocate_upload_buffer(indices_, kInitialIndexBytes, false);

    RenderSamplerDesc sampler;
    sampler.minFilter = sampler.magFilter = RenderFilter::LINEAR;
    sampler.mipmapMode = RenderMipmapMode::LINEAR;
    sampler.addressU = sampler.addressV = sampler.addressW = RenderTextureAddressMode::CLAMP;
    sampler.mipLODBias = -0.5f;
    sampler.maxAnisotropy = 16;
    sampler.anisotropyEnabled = false;
    sampler.comparisonEnabled = false;
    sampler.borderColor = RenderBorderColor::OPAQUE_BLACK;
    sampler.minLOD = 0.0f;
    sampler.maxLOD = std::numeric_limits<float>::max();
    sampler_ = device_->createSampler(sampler);

    if (interface_->getCapabilities().shaderFormat != RenderShaderFormat::SPIRV)
        platform::log::error(platform::log::Channel::Ui, "The UI has shaders only in SPIR-V");
    vertex_shader_ = device_->createShader(ui_vert, sizeof(ui_vert), "VSMain", RenderShaderFormat::SPIRV);
    pixel_shader_ = device_->createShader(ui_frag, sizeof(ui_frag), "PSMain", RenderShaderFormat::SPIRV);

    sampler_set_.begin();
    sampler_set_.addImmutableSampler(1, sampler_.get());
    sampler_set_.end();
    sampler_set_.create(device_);
    texture_set_description_.begin();
    texture_descriptor_ = texture_set_description_.addTexture(2);
    texture_set_description_.end();

    PipelineLayoutAssembler assembler;
    assembler.begin(false, true);
    assembler.addPushConstant(0, 0, 0, sizeof(PushConstants), RenderShaderStageFlag::VERTEX);
    // The order of these two calls numbers the sets: sampler set 0, texture set 1, as the draws
    // bind them later.
    assembler.add_descriptor_set(sampler_set_);
    assembler.add_descriptor_set(texture_set_description_);
    layout_ = assembler.create(device_);

    const RenderInputElement elements[3] = {
        {"POSITION", 0, 0, RenderFormat::R32G32_FLOAT, 0, 0},
        {"COLOR", 0, 1, RenderFormat::R8G8B8A8_UNORM, 0, 8},
        {"TEXCOORD", 0, 2, RenderFormat::R32G32_FLOAT, 0, 12},
    };
    RenderGraphicsPipelineDesc desc;
    desc.pipelineLayout = layout_.get();
    desc.vertexShader = vertex_shader_.get();
    desc.pixelShader = pixel_shader_.get();
    desc.depthFunction = RenderComparisonFunction::ALWAYS;
    desc.depthClipEnabled = false;
    desc.depthEnabled = false;
    desc.depthWriteEnabled = false;
    desc.primitiveTopology = RenderPrimitiveTopology::TRIANGLE_LIST;
    desc.cullMode = RenderCullMode::NONE;
    desc.renderTargetFormat[0] = kTargetFormat;
    desc.renderTargetBlend[0] = straight_alpha_blend();
    desc.renderTargetCount = 1;
    desc.inputSlots = &slot_;
    desc.inputSlotsCount = 1;
    desc.inputElements = elements;
    desc.inputElementsCount = 3;
    pipeline_ = device_->createGraphicsPipeline(desc);
    if (sample_count_ > 1) {
        // The two further pipelines are variations of the same desc: the first draws into the
        // multisampled target, the second puts the resolved picture on the frame.
        desc.multisampling = samples(sample_count_);
        ms_pipeline_ = device_->createGraphicsPipeline(desc);
        // The resolved picture holds colours already multiplied by their coverage (the UI was blended into
        // a transparent target), so it goes over the frame with a premultiplied blend; blending it as
        // straight alpha would darken every translucent pixel a second time.
        desc.multisampling = samples(1);
        desc.renderTargetBlend[0].srcBlend = RenderBlend::ONE;
        composite_pipeline_ = device_->createGraphicsPipeline(desc);
        composite_set_ = device_->createDescriptorSet(texture_set_description_.setDesc);
        // One triangle that covers the screen; its texture coordinates run 0 to 1 across the visible part.
        const TriangleVertex triangle[3] = {
            {-1.0f, 1.0f, 0xFFFFFFFFu, 0.0f, 0.0f},
            {-1.0f, -3.0f, 0xFFFFFFFFu, 0.0f, 2.0f},
            {3.0f, 1.0f, 0xFFFFFFFFu, 2.0f, 0.0f},
        };
        fullscreen_triangle_ =
            device_->createBuffer({sizeof(triangle), RenderHeapType::UPLOAD, RenderBufferFlag::VERTEX});
        ++buffers_made_;
        std::memcpy(fullscreen_triangle_->map(), triangle, sizeof(triangle));
        fullscreen_triangle_->unmap();
    }
    copy_queue_ = device_->createCommandQueue(RenderCommandListType::COPY);
    copy_list_ = copy_queue_->createCommandList();
    copy_fence_ = device_->createCommandFence();
}

LumoUiRenderInterface::~LumoUiRenderInterface() {
    if (vertices_.mapped) vertices_.buffer->unmap();
    if (indices_.mapped) indices_.buffer->unmap();
    textures_.clear();
    released_textures_.clear();
}

// Replaces the buffer with an empty one of the given size; earlier contents are not copied, since
// the draws recorded so far keep pointing at the old buffer. With map false the new buffer stays
// unmapped and must not be written yet.
void LumoUiRenderInterface::allocate_upload_buffer(UploadBuffer& buffer, uint32_t size, bool map) {
    if (buffer.mapped) {
        buffer.buffer->unmap();
        buffer.mapped = nullptr;
    }
    // Draws recorded earlier in this frame may still read the old buffer.
    if (buffer.buffer) retired_.push_back(std::move(buffer.buffer));
    buffer.buffer = device_->createBuffer({size, RenderHeapType::UPLOAD, buffer.usage});
    ++buffers_made_;
    buffer.capacity = size;
    buffer.written = 0;
    if (map) buffer.mapped = static_cast<uint8_t*>(buffer.buffer->map());
}

// Appends the data and returns its byte offset in the buffer that is current after the call. On
// lack of room a new buffer of one and a half times the needed total is made: 60,000 bytes written
// plus 10,000 need 70,000 and get 105,000, and the data then lands at offset 0.
uint32_t LumoUiRenderInterface::write_upload(UploadBuffer& buffer, const void* data, uint32_t size) {
    if (static_cast<uint64_t>(buffer.written) + size > buffer.capacity) {
        const uint32_t n = buffer.written + size;
        allocate_upload_buffer(buffer, n + n / 2, true);
    }
    const uint32_t offset = buffer.written;
    std::memcpy(buffer.mapped + offset, data, size);
    buffer.written += size;
    return offset;
}

// projection_ stands on the left, so the element's transform is applied first and the
// pixel-to-clip mapping after it.
void LumoUiRenderInterface::update_combined() { combined_ = projection_ * transform_; }

// Makes the multisampled target and the single-sampled texture it is resolved into, in the same
// size and format. The framebuffer goes first because it refers to the target being replaced, and
// composite_set_ has to be pointed at the new texture, or end would sample the old one.
void LumoUiRenderInterface::rebuild_targets(int width, int height) {
    ms_framebuffer_.reset();
    const auto w = static_cast<uint32_t>(width), h = static_cast<uint32_t>(height);
    RenderTextureDesc resolve = RenderTextureDesc::Texture2D(w, h, kTargetFormat, RenderTextureFlag::RENDER_TARGET);
    resolve.committed = true;
    resolve_texture_ = device_->createTexture(resolve);
    RenderTextureDesc target = resolve;
    target.multisampling = samples(sample_count_);
    ms_target_ = device_->createTexture(target);
    buffers_made_ += 2;
    const RenderTexture* attachment = ms_target_.get();
    RenderFramebufferDesc fb;
    fb.colorAttachments = &attachment;
    fb.colorAttachmentsCount = 1;
    ms_framebuffer_ = device_->createFramebuffer(fb);
    composite_set_->setTexture(texture_descriptor_, resolve_texture_.get(), RenderTextureLayout::SHADER_READ);
}

// Opens a frame: render_geometry records into this list until end clears it. The new size is
// stored after the comparison, so that a change still triggers rebuild_targets.
void LumoUiRenderInterface::start(tessera::RenderCommandList* list, int width, int height) {
    list_ = list;
    if (sample_count_ > 1) {
        if (width != window_width_ || height != window_height_ || !ms_target_) rebuild_targets(width, height);
        list_->setPipeline(ms_pipeline_.get());
    } else {
        list_->setPipeline(pipeline_.get());
    }
    list_->setGraphicsPipelineLayout(layout_.get());
    list_->setGraphicsDescriptorSet(sampler_set_.get(), 0);
    window_width_ = width;
    window_height_ = height;
    projection_ = uiengine::Matrix4f{};
    // Maps pixels to clip space, column by column: x becomes 2x / width - 1 and y becomes 1 - 2y /
    // height. At 1280 by 720 the corner (0, 0) goes to (-1, 1) and the centre (640, 360) to (0,
    // 0).
    projection_.m = {2.0f / static_cast<float>(width),
                     0,
                     0,
                     0,
                     0,
                     -2.0f / static_cast<float>(height),
                     0,
                     0,
                     0,
                     0,
                     0.0001f,
                     0,
                     -1.0f,
                     1.0f,
                     -0.0f,
                     1.0f};
    update_combined();
    // Buffers replaced and images released since the last start are destroyed here.
    retired_.clear();
    released_textures_.clear();
    vertices_.mapped = static_cast<uint8_t*>(vertices_.buffer->map());
    vertices_.written = 0;
    indices_.mapped = static_cast<uint8_t*>(indices_.buffer->map());
    indices_.written = 0;
    // The target is cleared to zero alpha, so pixels the UI does not touch leave the frame
    // unchanged in the composite. With one sample no framebuffer is bound here and the UI goes
    // straight to the one already set on the list.
    if (sample_count_ > 1) {
        const RenderTextureBarrier barrier{ms_target_.get(), RenderTextureLayout::COLOR_WRITE};
        list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        list_->setFramebuffer(ms_framebuffer_.get());
        list_->clearColor(0, {0.0f, 0.0f, 0.0f, 0.0f});
    }
}

void LumoUiRenderInterface::render_geometry(const uiengine::Vertex* vertices, int num_vertices, const int* indices,
                                            int num_indices, uiengine::TextureHandle texture,
                                            uiengine::Vector2f translation) {
    if (!list_ || num_vertices <= 0 || num_indices <= 0) return;
    // The two reserved textures are made at first use. The upload has its own command list and
    // waits for it, so this works in the middle of a frame's recording.
    if (!textures_.contains(texture) && (texture == 0 || texture == 1)) {
        // Untextured geometry samples opaque white; an image that was not found samples nothing.
        const uint8_t white[4] = {255, 255, 255, 255}, clear[4] = {0, 0, 0, 0};
        create_texture_from_pixels(texture, texture == 0 ? white : clear, 1, 1);
    }
    auto entry = textures_.find(texture);
    if (entry == textures_.end()) return;

    const auto vertex_bytes = static_cast<uint32_t>(static_cast<size_t>(num_vertices) * sizeof(uiengine::Vertex));
    const auto index_bytes = static_cast<uint32_t>(num_indices) * 4u;
    // Both writes come before the views are built, because a write may replace the buffer and the
    // view has to name the new one.
    const uint32_t vertex_offset = write_upload(vertices_, vertices, vertex_bytes);
    const uint32_t index_offset = write_upload(indices_, indices, index_bytes);

    const RenderViewport viewport{0, 0, static_cast<float>(window_width_), static_cast<float>(window_height_), 0, 1};
    list_->setViewports(&viewport, 1);
    // The region is kept as position and size but the rectangle takes edges: 10, 20, 100, 50
    // becomes 10, 20, 110, 70.
    const RenderRect scissor =
        scissor_enabled_ ? RenderRect{scissor_[0], scissor_[1], scissor_[0] + scissor_[2], scissor_[1] + scissor_[3]}
                         : RenderRect{0, 0, window_width_, window_height_};
    list_->setScissors(&scissor, 1);
    const RenderIndexBufferView index_view{{indices_.buffer.get(), index_offset}, index_bytes, RenderFormat::R32_UINT};
    list_->setIndexBuffer(&index_view);
    const RenderVertexBufferView vertex_view{{vertices_.buffer.get(), vertex_offset}, vertex_bytes};
    list_->setVertexBuffers(0, &vertex_view, 1, &slot_);
    if (!entry->second.in_shader_read) {
        const RenderTextureBarrier barrier{entry->second.texture.get(), RenderTextureLayout::SHADER_READ};
        list_->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &barrier, 1);
        entry->second.in_shader_read = true;
    }
    list_->setGraphicsDescriptorSet(entry->second.set.get(), 1);
    PushConstants constants;
    std::memcpy(constants.matrix, combined_.m.data(), sizeof(constants.matrix));
    constants.translation[0] = translation.x;
    constants.translation[1] = translation.y;
    list_->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
    list_->drawIndexedInstanced(static_cast<uint32_t>(num_indices), 1, 0, 0, 0);
}

void LumoUiRenderInterface::set_scissor_region(int x, int y, int width, int height) {
    scissor_[0] = x;
    scissor_[1] = y;
    scissor_[2] = width;
    scissor_[3] = height;
}

// A null transform puts the default matrix back. The combined matrix is refreshed at once, so the
// draws that follow use it; those already recorded carry their own copy in the push constants.
void LumoUiRenderInterface::set_transform(const uiengine::Matrix4f* transform) {
    transform_ = transform ? *transform : uiengine::Matrix4f{};
    update_combined();
}

// Order matters with several samples: the resolve needs both textures in their resolve layouts,
// and the composite can sample the result only after its transition to SHADER_READ. The unmapping
// and the reset of list_ happen with one sample or a null list too.
void LumoUiRenderInterface::end(tessera::RenderCommandList* list, tessera::RenderFramebuffer* framebuffer) {
    if (sample_count_ > 1 && list) {
        const RenderTextureBarrier to_resolve[2] = {{ms_target_.get(), RenderTextureLayout::RESOLVE_SOURCE},
                                                    {resolve_texture_.get(), RenderTextureLayout::RESOLVE_DEST}};
        list->barriers(RenderBarrierStage::COPY, nullptr, 0, to_resolve, 2);
        list->resolveTexture(resolve_texture_.get(), ms_target_.get());
        const RenderTextureBarrier to_read{resolve_texture_.get(), RenderTextureLayout::SHADER_READ};
        list->barriers(RenderBarrierStage::GRAPHICS, nullptr, 0, &to_read, 1);
        list->setFramebuffer(framebuffer);
        list->setPipeline(composite_pipeline_.get());
        list->setGraphicsPipelineLayout(layout_.get());
        list->setGraphicsDescriptorSet(sampler_set_.get(), 0);
        list->setGraphicsDescriptorSet(composite_set_.get(), 1);
        const RenderViewport viewport{0, 0, static_cast<float>(window_width_), static_cast<float>(window_height_),
                                      0, 1};
        list->setViewports(&viewport, 1);
        const RenderRect scissor{0, 0, window_width_, window_height_};
        list->setScissors(&scissor, 1);
        const RenderVertexBufferView view{{fullscreen_triangle_.get(), 0}, 60};
        list->setVertexBuffers(0, &view, 1, &slot_);
        // The triangle is in clip space already; the shader's Y flip is undone by the identity's sign.
        PushConstants constants{};
        constants.matrix[0] = constants.matrix[10] = constants.matrix[15] = 1.0f;
        constants.matrix[5] = -1.0f;
        list->setGraphicsPushConstants(0, &constants, 0, sizeof(constants));
        list->drawInstanced(3, 1, 0, 0);
    }
    if (vertices_.mapped) vertices_.buffer->unmap();
    if (indices_.mapped) indices_.buffer->unmap();
    vertices_.mapped = indices_.mapped = nullptr;
    list_ = nullptr;
}

std::unique_ptr<tessera::RenderDescriptorSet> LumoUiRenderInterface::make_texture_set(
    const tessera::RenderTexture* texture) {
    auto set = device_->createDescriptorSet(texture_set_description_.setDesc);
    set->setTexture(texture_descriptor_, texture, RenderTextureLayout::SHADER_READ);
    return set;
}

void LumoUiRenderInterface::submit_copy() {
    const RenderCommandList* lists[] = {copy_list_.get()};
    copy_queue_->executeCommandLists(lists, 1, nullptr, 0, nullptr, 0, copy_fence_.get());
    copy_queue_->waitForCommandFence(copy_fence_.get());
}

// Uploads tightly packed RGBA rows and stores the texture under the handle, replacing an entry
// already there. Waits until the copy has finished, so the staging buffer can be reused by the
// next call. False, with nothing stored, when the texture could not be created.
bool LumoUiRenderInterface::create_texture_from_pixels(uiengine::TextureHandle handle, const uint8_t* rgba,
                                                       uint32_t width, uint32_t height) {
    auto texture = device_->createTexture(RenderTextureDesc::Texture2D(width, height, kTextureFormat));
    if (!texture) return false;
    const uint32_t row = width * 4;
    // Rows in the staging buffer start at multiples of 256 bytes: a width of 100 gives 400 bytes a
    // row and a pitch of 512, while a width of 64 gives 256 for both and can be copied in one
    // block below.
    const uint32_t pitch = (row + 255) / 256 * 256;
    if (staging_capacity_ < static_cast<uint64_t>(pitch) * height) {
        staging_capacity_ = static_cast<uint32_t>(pitch * height * 3 / 2);
        staging_ = device_->createBuffer({staging_capacity_, RenderHeapType::UPLOAD, RenderBufferFlag::NONE});
        ++buffers_made_;
    }
    auto* staged = static_cast<uint8_t*>(staging_->map());
    if (row % 256 != 0) {
        ++row_by_row_uploads_;
        for (uint32_t y = 0; y < height; ++y) std::memcpy(staged + y * pitch, rgba + y * row, row);
    } else {
        std::memcpy(staged, rgba, static_cast<size_t>(row) * height);
    }
    staging_->unmap();

    copy_list_->begin();
    const RenderTextureBarrier barrier{texture.get(), RenderTextureLayout::COPY_DEST};
    copy_list_->barriers(RenderBarrierStage::COPY, nullptr, 0, &barrier, 1);
    // The footprint counts its row length in pixels, hence the pitch divided by the 4 bytes of a
    // pixel.
    copy_list_->copyTextureRegion(
        RenderTextureCopyLocation::Subresource(texture.get()),
        RenderTextureCopyLocation::PlacedFootprint(staging_.get(), kTextureFormat, width, height, 1, pitch / 4, 0));
    copy_list_->end();
    submit_copy();

    RmlTextureEntry entry;
    entry.set = make_texture_set(texture.get());
    entry.texture = std::move(texture);
    entry.width = width;
    entry.height = height;
    textures_[handle] = std::move(entry);
    return true;
}

bool LumoUiRenderInterface::create_texture_from_dds(uiengine::TextureHandle handle, const uint8_t* bytes, size_t size,
                                                    uint32_t& width, uint32_t& height) {
    // Checked before the copy list is opened, so that a refused file records nothing.
    Lumo::DDSDescriptor descriptor;
    Lumo::DDSLayout layout;
    if (!Lumo::decodeDDSHeader(bytes, size, descriptor) ||
        !Lumo::computeDDSLayout(descriptor, size, Lumo::kMaxTextureExtent, layout) ||
        descriptor.type != Lumo::DDSTextureType::Texture2D) {
        return false;
    }
    Lumo::Texture decoded;
    // Holds the pixel data the copy reads, so it must outlive submit_copy, which waits for the
    // GPU.
    std::unique_ptr<RenderBuffer> upload;
    copy_list_->begin();
    const bool recorded = decoded.setDDS(device_, copy_list_.get(), bytes, size, upload, nullptr, nullptr);
    copy_list_->end();
    if (!recorded || !decoded.texture) return false;
    submit_copy();
    ++buffers_made_;

    RmlTextureEntry entry;
    entry.set = make_texture_set(decoded.texture.get());
    entry.texture = std::move(decoded.texture);
    entry.width = width = decoded.width;
    entry.height = height = decoded.height;
    textures_[handle] = std::move(entry);
    return true;
}

// Empty dimensions get handle 0, so such geometry is drawn with opaque white instead of failing.
bool LumoUiRenderInterface::generate_texture(uiengine::TextureHandle& handle, const uint8_t* rgba,
                                             uiengine::Vector2i dimensions) {
    if (dimensions.x <= 0 || dimensions.y <= 0) {
        handle = 0;
        return true;
    }
    handle = next_handle_++;
    return create_texture_from_pixels(handle, rgba, static_cast<uint32_t>(dimensions.x),
                                      static_cast<uint32_t>(dimensions.y));
}

// try_emplace keeps the first image of a name; a later one under the same name is dropped for as
// long as the first is held, so replacing an image takes a release_image before the new bytes are
// queued.
void LumoUiRenderInterface::drain_image_queue() {
    ImageFromBytes item;
    while (image_queue_.try_dequeue(item)) images_.try_emplace(item.name, std::move(item));
}

// Finds the bytes queued under the source name and turns them into a texture: DDS files, known by
// their first four bytes, through the renderer's reader, the rest through stb_image as PNG. A
// handle is used up only on success, and the source is noted so that release_image can find the
// texture.
bool LumoUiRenderInterface::load_texture(uiengine::TextureHandle& handle, uiengine::Vector2i& dimensions,
                                         const std::string& source) {
    drain_image_queue();
    auto it = images_.find(source);
    if (it == images_.end()) {
        // A missing image is no failure: it gets the shared transparent 1 by 1 texture, which
        // render_geometry makes.
        handle = 1;
        dimensions = {1, 1};
        return true;
    }
    const std::vector<char>& bytes = it->second.bytes;
    if (bytes.size() > static_cast<size_t>(std::numeric_limits<int>::max())) return false;
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "DDS ", 4) == 0) {
        // A mod's preferred thumbnail: decoded by the renderer's own reader, which refuses what it cannot show.
        const uiengine::TextureHandle made = next_handle_;
        uint32_t width = 0, height = 0;
        if (!create_texture_from_dds(made, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), width,
                                     height)) {
            platform::log::warn(platform::log::Channel::Ui, "The image {} could not be decoded", source);
            return false;
        }
        ++next_handle_;
        textures_[made].source = source;
        textures_by_source_[source].push_back(made);
        handle = made;
        dimensions = {static_cast<int>(width), static_cast<int>(height)};
        return true;
    }
    int w = 0, h = 0, channels = 0;
    // The last argument asks for four channels whatever the file has, matching the RGBA upload.
    stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()),
                                            static_cast<int>(bytes.size()), &w, &h, &channels, 4);
    if (!pixels) {
        platform::log::warn(platform::log::Channel::Ui, "The image {} could not be decoded", source);
        return false;
    }
    const uiengine::TextureHandle made = next_handle_;
    const bool ok = create_texture_from_pixels(made, pixels, static_cast<uint32_t>(w), static_cast<uint32_t>(h));
    stbi_image_free(pixels);
    if (!ok) return false;
    ++next_handle_;
    textures_[made].source = source;
    textures_by_source_[source].push_back(made);
    handle = made;
    dimensions = {w, h};
    return true;
}

void LumoUiRenderInterface::release_texture(uiengine::TextureHandle handle) {
    // 0 and 1 are shared, so one user's release must not take them from the others.
    if (handle == 0 || handle == 1) return;
    auto entry = textures_.find(handle);
    if (entry == textures_.end()) return;
    // Generated textures are in no list of a source, so looking them up is harmless.
    auto named = textures_by_source_.find(entry->second.source);
    if (named != textures_by_source_.end()) {
        std::erase(named->second, handle);
        if (named->second.empty()) textures_by_source_.erase(named);
    }
    textures_.erase(entry);
}

// Forgets the bytes and takes out the textures made from them. These are moved to
// released_textures_ rather than destroyed, because draws already recorded may still use them; the
// next start lets them go.
bool LumoUiRenderInterface::release_image(const std::string& src) {
    // Bytes still in the queue belong to the name being released too.
    drain_image_queue();
    images_.erase(src);
    auto named = textures_by_source_.find(src);
    if (named == textures_by_source_.end()) return false;
    for (uiengine::TextureHandle handle : named->second) {
        auto entry = textures_.find(handle);
        if (entry == textures_.end()) continue;
        released_textures_.push_back(std::move(entry->second));
        textures_.erase(entry);
    }
    textures_by_source_.erase(named);
    return true;
}

void LumoUiRenderInterface::queue_image_from_bytes(const std::string& src, std::vector<char> bytes) {
    image_queue_.enqueue(ImageFromBytes{src, std::move(bytes)});
}

// Null for an unknown handle, which includes 0 and 1 until something is drawn with them.
const tessera::RenderTexture* LumoUiRenderInterface::texture_of(uiengine::TextureHandle handle) const {
    auto it = textures_.find(handle);
    return it == textures_.end() ? nullptr : it->second.texture.get();
}

void RmlRenderInterface_Lumo::init(tessera::RenderInterface* render_interface, tessera::RenderDevice* device,
                                   uint32_t sample_count) {
    // The new interface is complete before it replaces the old one, so an exception from its
    // constructor leaves impl_ unchanged.
    auto next = std::make_unique<LumoUiRenderInterface>(render_interface, device, sample_count);
    impl_ = std::move(next);
}

}  // namespace kilnui
