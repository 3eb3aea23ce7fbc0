/*
 * Turns the renderer's descriptions of buffers, textures, views and pools into Vulkan objects and
 * frees them again. Constructors translate flags and formats into a create info and get memory
 * from device->allocator, or from a pool when one is passed. None of them throws on a Vulkan
 * error: the failure is reported and the handle left null, so callers have to look at vk, and
 * destructors skip what was never made. The objects keep plain pointers to one another, so the
 * device must outlive them all, a pool its resources, and a texture its views.
 */
#include <algorithm>

#include "tessera/vulkan/vulkan_backend.hpp"
#include "vulkan_failure.hpp"

namespace tessera {

// Gives the one Vulkan format used for a RenderFormat, for images as well as for views. Several
// inputs may share a result, so the mapping cannot be reversed. A format without a case gives
// VK_FORMAT_UNDEFINED and no report.
VkFormat toVkFormat(RenderFormat format) {
    switch (format) {
        // Vulkan has no typeless formats. A typeless one takes a concrete format of the same size:
        // float where the channels have 16 or 32 bits, UNORM for 8 bits and for most block
        // formats.
        case RenderFormat::R32G32B32A32_TYPELESS:
        case RenderFormat::R32G32B32A32_FLOAT:
            return VK_FORMAT_R32G32B32A32_SFLOAT;
        case RenderFormat::R32G32B32A32_UINT:
            return VK_FORMAT_R32G32B32A32_UINT;
        case RenderFormat::R32G32B32A32_SINT:
            return VK_FORMAT_R32G32B32A32_SINT;
        case RenderFormat::R32G32B32_TYPELESS:
        case RenderFormat::R32G32B32_FLOAT:
            return VK_FORMAT_R32G32B32_SFLOAT;
        case RenderFormat::R32G32B32_UINT:
            return VK_FORMAT_R32G32B32_UINT;
        case RenderFormat::R32G32B32_SINT:
            return VK_FORMAT_R32G32B32_SINT;
        case RenderFormat::R16G16B16A16_TYPELESS:
        case RenderFormat::R16G16B16A16_FLOAT:
            return VK_FORMAT_R16G16B16A16_SFLOAT;
        case RenderFormat::R16G16B16A16_UNORM:
            return VK_FORMAT_R16G16B16A16_UNORM;
        case RenderFormat::R16G16B16A16_UINT:
            return VK_FORMAT_R16G16B16A16_UINT;
        case RenderFormat::R16G16B16A16_SNORM:
            return VK_FORMAT_R16G16B16A16_SNORM;
        case RenderFormat::R16G16B16A16_SINT:
            return VK_FORMAT_R16G16B16A16_SINT;
        case RenderFormat::R32G32_TYPELESS:
        case RenderFormat::R32G32_FLOAT:
            return VK_FORMAT_R32G32_SFLOAT;
        // The two-channel 32-bit integer formats have Vulkan formats of the same layout.
        case RenderFormat::R32G32_UINT:
            return VK_FORMAT_R32G32_UINT;
        case RenderFormat::R32G32_SINT:
            return VK_FORMAT_R32G32_SINT;
        case RenderFormat::R8G8B8A8_TYPELESS:
        case RenderFormat::R8G8B8A8_UNORM:
            return VK_FORMAT_R8G8B8A8_UNORM;
        case RenderFormat::R8G8B8A8_UINT:
            return VK_FORMAT_R8G8B8A8_UINT;
        case RenderFormat::R8G8B8A8_SNORM:
            return VK_FORMAT_R8G8B8A8_SNORM;
        case RenderFormat::R8G8B8A8_SINT:
            return VK_FORMAT_R8G8B8A8_SINT;
        case RenderFormat::B8G8R8A8_UNORM:
            return VK_FORMAT_B8G8R8A8_UNORM;
        case RenderFormat::R16G16_TYPELESS:
        case RenderFormat::R16G16_FLOAT:
            return VK_FORMAT_R16G16_SFLOAT;
        case RenderFormat::R16G16_UNORM:
            return VK_FORMAT_R16G16_UNORM;
        case RenderFormat::R16G16_UINT:
            return VK_FORMAT_R16G16_UINT;
        case RenderFormat::R16G16_SNORM:
            return VK_FORMAT_R16G16_SNORM;
        case RenderFormat::R16G16_SINT:
            return VK_FORMAT_R16G16_SINT;
        case RenderFormat::R32_TYPELESS:
        case RenderFormat::R32_FLOAT:
            return VK_FORMAT_R32_SFLOAT;
        // Depth has to be asked for by a D format: R32_TYPELESS above gives a colour format, and
        // so does R16_TYPELESS below.
        case RenderFormat::D32_FLOAT:
            return VK_FORMAT_D32_SFLOAT;
        case RenderFormat::D32_FLOAT_S8_UINT:
            return VK_FORMAT_D32_SFLOAT_S8_UINT;
        case RenderFormat::R32_UINT:
            return VK_FORMAT_R32_UINT;
        case RenderFormat::R32_SINT:
            return VK_FORMAT_R32_SINT;
        case RenderFormat::R8G8_TYPELESS:
        case RenderFormat::R8G8_UNORM:
            return VK_FORMAT_R8G8_UNORM;
        case RenderFormat::R8G8_UINT:
            return VK_FORMAT_R8G8_UINT;
        case RenderFormat::R8G8_SNORM:
            return VK_FORMAT_R8G8_SNORM;
        case RenderFormat::R8G8_SINT:
            return VK_FORMAT_R8G8_SINT;
        case RenderFormat::R16_TYPELESS:
        case RenderFormat::R16_FLOAT:
            return VK_FORMAT_R16_SFLOAT;
        case RenderFormat::D16_UNORM:
            return VK_FORMAT_D16_UNORM;
        case RenderFormat::R16_UNORM:
            return VK_FORMAT_R16_UNORM;
        case RenderFormat::R16_UINT:
            return VK_FORMAT_R16_UINT;
        case RenderFormat::R16_SNORM:
            return VK_FORMAT_R16_SNORM;
        case RenderFormat::R16_SINT:
            return VK_FORMAT_R16_SINT;
        case RenderFormat::R8_TYPELESS:
        case RenderFormat::R8_UNORM:
            return VK_FORMAT_R8_UNORM;
        case RenderFormat::R8_UINT:
            return VK_FORMAT_R8_UINT;
        case RenderFormat::R8_SNORM:
            return VK_FORMAT_R8_SNORM;
        case RenderFormat::R8_SINT:
            return VK_FORMAT_R8_SINT;
        case RenderFormat::BC1_TYPELESS:
        // The RGBA variant keeps BC1's one-bit alpha; the RGB variant would read transparent
        // texels as opaque.
        case RenderFormat::BC1_UNORM:
            return VK_FORMAT_BC1_RGBA_UNORM_BLOCK;
        case RenderFormat::BC1_UNORM_SRGB:
            return VK_FORMAT_BC1_RGBA_SRGB_BLOCK;
        case RenderFormat::BC2_TYPELESS:
        case RenderFormat::BC2_UNORM:
            return VK_FORMAT_BC2_UNORM_BLOCK;
        case RenderFormat::BC2_UNORM_SRGB:
            return VK_FORMAT_BC2_SRGB_BLOCK;
        case RenderFormat::BC3_TYPELESS:
        case RenderFormat::BC3_UNORM:
            return VK_FORMAT_BC3_UNORM_BLOCK;
        case RenderFormat::BC3_UNORM_SRGB:
            return VK_FORMAT_BC3_SRGB_BLOCK;
        case RenderFormat::BC4_TYPELESS:
        case RenderFormat::BC4_UNORM:
            return VK_FORMAT_BC4_UNORM_BLOCK;
        case RenderFormat::BC4_SNORM:
            return VK_FORMAT_BC4_SNORM_BLOCK;
        case RenderFormat::BC5_TYPELESS:
        case RenderFormat::BC5_UNORM:
            return VK_FORMAT_BC5_UNORM_BLOCK;
        case RenderFormat::BC5_SNORM:
            return VK_FORMAT_BC5_SNORM_BLOCK;
        // Typeless BC6H is read as unsigned, so data with negative values has to be declared as
        // BC6H_SF16.
        case RenderFormat::BC6H_TYPELESS:
        case RenderFormat::BC6H_UF16:
            return VK_FORMAT_BC6H_UFLOAT_BLOCK;
        case RenderFormat::BC6H_SF16:
            return VK_FORMAT_BC6H_SFLOAT_BLOCK;
        case RenderFormat::BC7_TYPELESS:
        case RenderFormat::BC7_UNORM:
            return VK_FORMAT_BC7_UNORM_BLOCK;
        case RenderFormat::BC7_UNORM_SRGB:
            return VK_FORMAT_BC7_SRGB_BLOCK;
        default:
            return VK_FORMAT_UNDEFINED;
    }
}

namespace {
// Goes by the flag and not by the format. A depth-stencil texture also gets the depth aspect
// alone, since a view that shaders sample may name only one of the two; whoever needs both passes
// a mask to VulkanTextureView.
VkImageAspectFlags viewAspect(const RenderTextureDesc& desc) {
    return (desc.flags & RenderTextureFlag::DEPTH_TARGET) ? VK_IMAGE_ASPECT_DEPTH_BIT : VK_IMAGE_ASPECT_COLOR_BIT;
}

// Relies on RenderSwizzle having the numbers of VkComponentSwizzle, where 1 to 6 are zero, one, r,
// g, b and a. Any other value falls back to identity, which leaves the channel in place.
VkComponentSwizzle toVkSwizzle(RenderSwizzle swizzle) {
    const uint32_t value = static_cast<uint32_t>(swizzle);
    return (value >= 1 && value <= 6) ? static_cast<VkComponentSwizzle>(value) : VK_COMPONENT_SWIZZLE_IDENTITY;
}
}  // namespace

// VulkanBuffer

VulkanBuffer::VulkanBuffer(VulkanDevice* device, VulkanPool* pool, const RenderBufferDesc& desc)
    : device(device), pool(pool), desc(desc) {
    barrierStages = 0;
    // Vulkan fixes a buffer's uses at creation, so everything the flags and the heap type imply is
    // gathered here first.
    VkBufferUsageFlags usage = 0;
    if (desc.flags & RenderBufferFlag::VERTEX) usage |= VK_BUFFER_USAGE_VERTEX_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::INDEX) usage |= VK_BUFFER_USAGE_INDEX_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::STORAGE) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::CONSTANT) usage |= VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT;
    // One of the texel usages is needed before a VkBufferView can be made, so
    // createBufferFormattedView is meant for buffers with this flag. Writing through such a view
    // takes STORAGE as well.
    if (desc.flags & RenderBufferFlag::FORMATTED) {
        usage |= VK_BUFFER_USAGE_UNIFORM_TEXEL_BUFFER_BIT;
        if (desc.flags & RenderBufferFlag::STORAGE) usage |= VK_BUFFER_USAGE_STORAGE_TEXEL_BUFFER_BIT;
    }
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE)
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_STORAGE_BIT_KHR;
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT)
        usage |= VK_BUFFER_USAGE_ACCELERATION_STRUCTURE_BUILD_INPUT_READ_ONLY_BIT_KHR;
    // Vulkan has no usage of its own for scratch memory; it asks for storage buffer usage.
    if (desc.flags & RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH) usage |= VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
    if (desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) usage |= VK_BUFFER_USAGE_SHADER_BINDING_TABLE_BIT_KHR;
    const RenderBufferFlags addressFlags = RenderBufferFlag::CONSTANT | RenderBufferFlag::ACCELERATION_STRUCTURE |
                                           RenderBufferFlag::ACCELERATION_STRUCTURE_INPUT |
                                           RenderBufferFlag::ACCELERATION_STRUCTURE_SCRATCH |
                                           RenderBufferFlag::SHADER_BINDING_TABLE;
    // The usage bit is valid only where the device feature is on. Without it the buffer is still
    // created, but getDeviceAddress may not be called on it.
    if ((desc.flags & addressFlags) && device->capabilities.bufferDeviceAddress) {
        usage |= VK_BUFFER_USAGE_SHADER_DEVICE_ADDRESS_BIT;
    }

    VulkanAllocationCreateInfo createInfo;
    // The heap type decides both the copy directions and the kind of memory. The sequential-write
    // hint suits memory that the host fills in order and does not read; readback asks for random
    // access because the host reads it.
    switch (desc.heapType) {
        case RenderHeapType::DEFAULT:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            createInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case RenderHeapType::UPLOAD:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
            createInfo.hostAccessSequentialWrite = true;
            break;
        case RenderHeapType::READBACK:
            usage |= VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            createInfo.hostAccessRandom = true;
            break;
        case RenderHeapType::GPU_UPLOAD:
            usage |= VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT;
            createInfo.hostAccessSequentialWrite = true;
            // Required rather than preferred: on a device without memory that is both local and
            // visible to the host, the creation fails instead of falling back to slower memory.
            createInfo.requiredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT | VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
            break;
        default:
            break;
    }
    createInfo.dedicated = desc.committed;
    // A pool whose own creation failed has a null handle, and the buffer is then allocated as if
    // no pool had been given.
    createInfo.pool = pool != nullptr ? pool->vk : nullptr;
    usageFlags = usage;

    VkBufferCreateInfo bufferInfo = {VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
    bufferInfo.size = desc.size;
    bufferInfo.usage = usage;
    bufferInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;

    // Shader group handles have to start at multiples of the device's base alignment, so the
    // buffer itself must be placed on one. Zero asks for nothing beyond the buffer's ordinary
    // requirements and also covers devices that report no such alignment.
    VkDeviceSize minAlignment = 0;
    if ((desc.flags & RenderBufferFlag::SHADER_BINDING_TABLE) &&
        device->rtPipelineProperties.shaderGroupBaseAlignment != 0) {
        minAlignment = device->rtPipelineProperties.shaderGroupBaseAlignment;
    }
    VkResult result =
        device->allocator->createBuffer(bufferInfo, createInfo, minAlignment, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        report_vk_failure("vmaCreateBuffer", result);
        // Both are cleared together: the destructor tests the handle, while map and unmap test the
        // allocation.
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
    }
}

VulkanBuffer::~VulkanBuffer() {
    if (vk != VK_NULL_HANDLE) {
        device->allocator->destroyBuffer(vk, allocation);
    }
}

// Maps the whole buffer; the subresource and the range are ignored. Calls may nest, and each that
// succeeds must be matched by one unmap. Returns null after a failure, which includes a buffer
// that was never allocated.
void* VulkanBuffer::map(uint32_t, const RenderRange*) {
    if (allocation == nullptr) {
        report_vk_failure("vmaMapMemory", VK_ERROR_MEMORY_MAP_FAILED);
        return nullptr;
    }
    void* data = nullptr;
    VkResult result = device->allocator->mapMemory(allocation, &data);
    if (result != VK_SUCCESS) {
        report_vk_failure("vmaMapMemory", result);
        return nullptr;
    }
    return data;
}

// Gives back one map and ignores its arguments. The count of open maps is kept by the allocator,
// not here, so a surplus call is not caught. On a buffer without memory it does nothing, like its
// failed map.
void VulkanBuffer::unmap(uint32_t, const RenderRange*) {
    if (allocation != nullptr) {
        device->allocator->unmapMemory(allocation);
    }
}

std::unique_ptr<RenderBufferFormattedView> VulkanBuffer::createBufferFormattedView(RenderFormat format) {
    return std::make_unique<VulkanBufferFormattedView>(this, format);
}

// The name is dropped; nothing is passed on to Vulkan.
void VulkanBuffer::setName(const std::string&) {}

// Valid only for a buffer created with the device address usage, which takes one of addressFlags
// and the device's bufferDeviceAddress feature. Neither is checked here.
uint64_t VulkanBuffer::getDeviceAddress() const {
    VkBufferDeviceAddressInfo info = {VK_STRUCTURE_TYPE_BUFFER_DEVICE_ADDRESS_INFO};
    info.buffer = vk;
    return vkGetBufferDeviceAddress(device->vk, &info);
}

// VulkanBufferFormattedView

VulkanBufferFormattedView::VulkanBufferFormattedView(VulkanBuffer* buffer, RenderFormat format)
    : buffer(buffer), device(buffer->device) {
    VkBufferViewCreateInfo createInfo = {VK_STRUCTURE_TYPE_BUFFER_VIEW_CREATE_INFO};
    createInfo.buffer = buffer->vk;
    createInfo.format = toVkFormat(format);
    // The view spans the whole buffer, from byte 0 to desc.size; there is no way to ask for a part
    // of it.
    createInfo.offset = 0;
    createInfo.range = buffer->desc.size;
    VkResult result = vkCreateBufferView(buffer->device->vk, &createInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateBufferView", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanBufferFormattedView::~VulkanBufferFormattedView() {
    // Uses the device pointer stored in the view, so the buffer object is not touched here.
    if (vk != VK_NULL_HANDLE) {
        vkDestroyBufferView(device->vk, vk, nullptr);
    }
}

// VulkanTexture

VulkanTexture::VulkanTexture(VulkanDevice* device, VulkanPool* pool, const RenderTextureDesc& desc)
    : device(device), pool(pool), ownsImage(true), desc(desc) {
    // Matches the undefined initial layout of the image below: a barrier has to move the texture
    // to a real layout before its first use.
    textureLayout = RenderTextureLayout::UNKNOWN;
    barrierStages = 0;

    // A reference to the member, so the filled-in create info stays with the texture after the
    // constructor ends.
    VkImageCreateInfo& imageInfo = imageCreateInfo;
    imageInfo = {VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
    // VkImageType counts 1D, 2D and 3D from 0, so this holds while RenderTextureDimension numbers
    // them from 1: TEXTURE_2D is 2 and becomes VK_IMAGE_TYPE_2D, which is 1.
    imageInfo.imageType = static_cast<VkImageType>(static_cast<int32_t>(desc.dimension) - 1);
    imageInfo.format = toVkFormat(desc.format);
    imageInfo.extent = {desc.width, desc.height, desc.depth};
    imageInfo.mipLevels = desc.mipLevels;
    imageInfo.arrayLayers = desc.arraySize;
    // The cast works because each VkSampleCountFlagBits value equals its count: 4 samples are
    // VK_SAMPLE_COUNT_4_BIT, which is 4.
    imageInfo.samples = static_cast<VkSampleCountFlagBits>(desc.multisampling.sampleCount);
    switch (desc.textureArrangement) {
        case RenderTextureArrangement::UNKNOWN:
            imageInfo.tiling = VK_IMAGE_TILING_OPTIMAL;
            break;
        case RenderTextureArrangement::ROW_MAJOR:
            imageInfo.tiling = VK_IMAGE_TILING_LINEAR;
            break;
        default:
            imageInfo.tiling = VK_IMAGE_TILING_MAX_ENUM;
            break;
    }
    imageInfo.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    imageInfo.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    // Copying and sampling are open to every texture; attachment and storage use have to be asked
    // for by flag.
    imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;
    if (desc.flags & RenderTextureFlag::RENDER_TARGET) imageInfo.usage |= VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::DEPTH_TARGET) imageInfo.usage |= VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT;
    if (desc.flags & RenderTextureFlag::STORAGE) imageInfo.usage |= VK_IMAGE_USAGE_STORAGE_BIT;
    // Vulkan allows cube views only on images made with this bit, which must be square and have at
    // least six layers.
    if (desc.flags & RenderTextureFlag::CUBE) imageInfo.flags |= VK_IMAGE_CREATE_CUBE_COMPATIBLE_BIT;
    if ((desc.flags & RenderTextureFlag::DEPTH_TARGET) && desc.multisampling.sampleLocationsEnabled) {
        imageInfo.flags |= VK_IMAGE_CREATE_SAMPLE_LOCATIONS_COMPATIBLE_DEPTH_BIT_EXT;
    }

    VulkanAllocationCreateInfo createInfo;
    // Only a preference, so the allocator may choose other memory when no device-local memory will
    // do.
    createInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
    createInfo.pool = pool != nullptr ? pool->vk : nullptr;
    createInfo.dedicated = desc.committed;
    VkResult result = device->allocator->createImage(imageInfo, createInfo, &vk, &allocation, &allocationInfo);
    if (result != VK_SUCCESS) {
        report_vk_failure("vmaCreateImage", result);
        vk = VK_NULL_HANDLE;
        allocation = nullptr;
        // Without an image there is nothing to view, so the rest of the setup is skipped.
        return;
    }

    imageFormat = imageInfo.format;
    // Every mip level and every layer, in the aspect that viewAspect picks. The default view made
    // below uses the same range.
    imageSubresourceRange = {viewAspect(desc), 0, desc.mipLevels, 0, desc.arraySize};

    VkImageViewCreateInfo viewInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = vk;
    switch (desc.dimension) {
        case RenderTextureDimension::TEXTURE_1D:
            // The view becomes an array as soon as there is more than one layer. A cube texture
            // with 6 layers therefore gets a 2D array view here; a cube view has to come from
            // createTextureView.
            viewInfo.viewType = desc.arraySize > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
            break;
        case RenderTextureDimension::TEXTURE_2D:
            viewInfo.viewType = desc.arraySize > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
            break;
        case RenderTextureDimension::TEXTURE_3D:
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_3D;
            break;
        default:
            viewInfo.viewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
            break;
    }
    imageViewType = viewInfo.viewType;
    viewInfo.format = imageFormat;
    viewInfo.components = {VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY, VK_COMPONENT_SWIZZLE_IDENTITY,
                           VK_COMPONENT_SWIZZLE_IDENTITY};
    viewInfo.subresourceRange = imageSubresourceRange;
    result = vkCreateImageView(device->vk, &viewInfo, nullptr, &imageView);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateImageView", result);
        // The image stays usable for copies even though its default view is missing.
        imageView = VK_NULL_HANDLE;
    }
}

VulkanTexture::~VulkanTexture() {
    // The view goes first, because it refers to the image. It is released even when the image
    // belongs to someone else, in which case the image itself is left alone.
    releaseImageView();
    if (ownsImage && vk != VK_NULL_HANDLE) {
        device->allocator->destroyImage(vk, allocation);
    }
}

// Clearing the handle makes a second call harmless, such as the destructor's after an earlier
// release.
void VulkanTexture::releaseImageView() {
    if (imageView != VK_NULL_HANDLE) {
        vkDestroyImageView(device->vk, imageView, nullptr);
        imageView = VK_NULL_HANDLE;
    }
}

// The view keeps a pointer to this texture, so it has to be destroyed before the texture is.
std::unique_ptr<RenderTextureView> VulkanTexture::createTextureView(const RenderTextureViewDesc& viewDesc) {
    return std::make_unique<VulkanTextureView>(this, viewDesc);
}

void VulkanTexture::setName(const std::string&) {}

// VulkanTextureView

VulkanTextureView::VulkanTextureView(VulkanTexture* texture, const RenderTextureViewDesc& desc,
                                     VkImageAspectFlags aspectMask)
    : texture(texture), desc(desc) {
    // Cuts the request to what the texture has left: with 10 mips, a view from mip 3 gets at most
    // 7, so a caller may pass a large count to mean the rest. The starting mip and layer must lie
    // inside the texture, or the subtraction has no meaningful result.
    const uint32_t mipCount = std::min(texture->desc.mipLevels - desc.mipSlice, desc.mipLevels);
    const uint32_t layerCount = std::min(texture->desc.arraySize - desc.arrayIndex, desc.arraySize);
    switch (desc.dimension) {
        case RenderTextureViewDimension::TEXTURE_1D:
            viewType = layerCount > 1 ? VK_IMAGE_VIEW_TYPE_1D_ARRAY : VK_IMAGE_VIEW_TYPE_1D;
            break;
        case RenderTextureViewDimension::TEXTURE_2D:
            viewType = layerCount > 1 ? VK_IMAGE_VIEW_TYPE_2D_ARRAY : VK_IMAGE_VIEW_TYPE_2D;
            break;
        case RenderTextureViewDimension::TEXTURE_3D:
            viewType = VK_IMAGE_VIEW_TYPE_3D;
            break;
        case RenderTextureViewDimension::TEXTURE_CUBE:
            // A plain cube view has exactly 6 layers, so more than that needs the array type: 12
            // layers make an array of two cubes.
            viewType = layerCount >= 7 ? VK_IMAGE_VIEW_TYPE_CUBE_ARRAY : VK_IMAGE_VIEW_TYPE_CUBE;
            break;
        default:
            viewType = VK_IMAGE_VIEW_TYPE_MAX_ENUM;
            break;
    }
    // A mask of 0 means the aspect that follows from the texture's flags. A depth-stencil
    // attachment passes both bits instead.
    subresourceRange = {aspectMask != 0 ? aspectMask : viewAspect(texture->desc), desc.mipSlice, mipCount,
                        desc.arrayIndex, layerCount};

    VkImageViewCreateInfo viewInfo = {VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
    viewInfo.image = texture->vk;
    viewInfo.viewType = viewType;
    // Images made by VulkanTexture lack the mutable-format bit, so Vulkan expects this to be the
    // image's own format. Typeless and concrete names may still be mixed where toVkFormat gives
    // both the same result, as for R8G8B8A8_TYPELESS and R8G8B8A8_UNORM.
    viewInfo.format = toVkFormat(desc.format);
    viewInfo.components = {toVkSwizzle(desc.componentMapping.r), toVkSwizzle(desc.componentMapping.g),
                           toVkSwizzle(desc.componentMapping.b), toVkSwizzle(desc.componentMapping.a)};
    viewInfo.subresourceRange = subresourceRange;
    VkResult result = vkCreateImageView(texture->device->vk, &viewInfo, nullptr, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vkCreateImageView", result);
        vk = VK_NULL_HANDLE;
    }
}

VulkanTextureView::~VulkanTextureView() {
    if (vk != VK_NULL_HANDLE) {
        // The device is reached through the texture, which must therefore still exist.
        vkDestroyImageView(texture->device->vk, vk, nullptr);
    }
}

// VulkanPool

VulkanPool::VulkanPool(VulkanDevice* device, const RenderPoolDesc& desc) : device(device) {
    // The same hints that VulkanBuffer uses for these heap types, so that the pool's memory suits
    // the buffers later placed in it.
    VulkanAllocationCreateInfo createInfo;
    switch (desc.heapType) {
        case RenderHeapType::DEFAULT:
            createInfo.preferredFlags = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
            break;
        case RenderHeapType::UPLOAD:
            createInfo.hostAccessSequentialWrite = true;
            break;
        case RenderHeapType::READBACK:
            createInfo.hostAccessRandom = true;
            break;
        default:
            break;
    }
    // A pool draws on a single memory type, chosen before any resource is known. The mask with all
    // bits set therefore excludes none, and the hints alone decide.
    VkResult result = device->allocator->findMemoryTypeIndex(0xFFFFFFFFu, createInfo, &memoryTypeIndex);
    if (result != VK_SUCCESS) {
        report_vk_failure("vmaFindMemoryTypeIndex", result);
        // Marks that no type was found; no pool is created then.
        memoryTypeIndex = UINT32_MAX;
        return;
    }
    VulkanPoolCreateInfo poolInfo;
    poolInfo.memoryTypeIndex = memoryTypeIndex;
    poolInfo.linearAlgorithm = desc.useLinearAlgorithm;
    poolInfo.minBlockCount = desc.minBlockCount;
    poolInfo.maxBlockCount = desc.maxBlockCount;
    linear = desc.useLinearAlgorithm;
    result = device->allocator->createPool(poolInfo, &vk);
    if (result != VK_SUCCESS) {
        report_vk_failure("vmaCreatePool", result);
        vk = nullptr;
    }
}

VulkanPool::~VulkanPool() {
    // Buffers and textures from the pool have to be gone by now, since their memory belongs to it.
    if (vk != nullptr) {
        device->allocator->destroyPool(vk);
    }
}

// The description's heap type still sets the buffer's copy directions and host access, though the
// memory comes from the pool; the two should therefore agree. The buffer keeps a pointer to this
// pool.
std::unique_ptr<RenderBuffer> VulkanPool::createBuffer(const RenderBufferDesc& desc) {
    return std::make_unique<VulkanBuffer>(device, this, desc);
}

// As with buffers, the result is never null, even when the image could not be created; its vk
// tells.
std::unique_ptr<RenderTexture> VulkanPool::createTexture(const RenderTextureDesc& desc) {
    return std::make_unique<VulkanTexture>(device, this, desc);
}

}  // namespace tessera
