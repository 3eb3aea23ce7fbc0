/*
 * Builds descriptor set layouts, one constructor for each set. Each calls begin, adds its bindings
 * under fixed numbers, stores what every add call returns in a member, and passes itself to
 * finish. The bindings have to be added between begin and the end call inside finish. The numbers
 * are part of the layout that shaders bind against, so changing one here means changing the shader
 * too.
 */
#include "lumo/descriptor_sets.hpp"

namespace Lumo {

namespace {
// Closes the layout in every case, but creates the set only when there is a device; with a null
// device the object describes its layout and nothing more.
void finish(tessera::DescriptorSetBuilder& builder, tessera::RenderDevice* device) {
    builder.end();
    if (device != nullptr) {
        builder.create(device);
    }
}
}  // namespace

FbChangesCounterDescriptorSet::FbChangesCounterDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gOutputCount = addReadWriteStructuredBuffer(0);
    finish(*this, device);
}

FbChangesInputDescriptorSet::FbChangesInputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    // Numbering starts at 1 here, with no binding added for 0.
    gNewInput = addFormattedBuffer(1);
    gCurInput = addFormattedBuffer(2);
    gOutputCount = addReadWriteStructuredBuffer(3);
    finish(*this, device);
}

FbChangesOutputDescriptorSet::FbChangesOutputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gOutputChangeColor = addReadWriteTexture(0);
    gOutputChangeDepth = addReadWriteTexture(1);
    gOutputChangeBoolean = addReadWriteTexture(2);
    finish(*this, device);
}

FbChangesDrawDescriptorSet::FbChangesDrawDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gColor = addTexture(1);
    gDepth = addTexture(2);
    gBoolean = addTexture(3);
    finish(*this, device);
}

FbReinterpretDescriptorSet::FbReinterpretDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gInputColor = addTexture(1);
    gInputTLUT = addTexture(2);
    gOutput = addReadWriteTexture(3);
    finish(*this, device);
}

FbWriteOutputDescriptorSet::FbWriteOutputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gOutput = addReadWriteFormattedBuffer(1);
    finish(*this, device);
}

FbWriteInputDescriptorSet::FbWriteInputDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gInput = addTexture(0);
    finish(*this, device);
}

TextureCopyDescriptorSet::TextureCopyDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    finish(*this, device);
}

RenderTargetCopyDescriptorSet::RenderTargetCopyDescriptorSet(tessera::RenderDevice* device) {
    begin();
    gInput = addTexture(1);
    finish(*this, device);
}

TextureDecodeDescriptorSet::TextureDecodeDescriptorSet(tessera::RenderDevice* device) {
    begin();
    TMEM = addTexture(1);
    RGBA32 = addReadWriteTexture(2);
    finish(*this, device);
}

}  // namespace Lumo
