// The descriptor-set classes of the renderer's fixed pipelines. Each constructor adds its ranges in
// a fixed order and keeps the first descriptor index of each range in a named member; without a
// device it only describes a layout (what the shader library does), with a device it also creates
// a set the caller fills. Sets are used by one thread at a time, like the command list they are
// bound on.
#pragma once

#include "tessera/render_helpers.hpp"

namespace Lumo {

class FbChangesCounterDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gOutputCount = 0;
    explicit FbChangesCounterDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbChangesInputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gNewInput = 0;
    uint32_t gCurInput = 0;
    uint32_t gOutputCount = 0;
    explicit FbChangesInputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbChangesOutputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gOutputChangeColor = 0;
    uint32_t gOutputChangeDepth = 0;
    uint32_t gOutputChangeBoolean = 0;
    explicit FbChangesOutputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbChangesDrawDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gColor = 0;
    uint32_t gDepth = 0;
    uint32_t gBoolean = 0;
    explicit FbChangesDrawDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbReinterpretDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInputColor = 0;
    uint32_t gInputTLUT = 0;
    uint32_t gOutput = 0;
    explicit FbReinterpretDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbWriteOutputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gOutput = 0;
    explicit FbWriteOutputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class FbWriteInputDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0;
    explicit FbWriteInputDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// One texture read by a full-screen copy.
class TextureCopyDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0;
    explicit TextureCopyDescriptorSet(tessera::RenderDevice* device = nullptr);
};

class RenderTargetCopyDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t gInput = 0;
    explicit RenderTargetCopyDescriptorSet(tessera::RenderDevice* device = nullptr);
};

// TMEM as a one-dimensional unsigned image and the decoded texture.
class TextureDecodeDescriptorSet : public tessera::DescriptorSetBuilder {
public:
    uint32_t TMEM = 0;
    uint32_t RGBA32 = 0;
    explicit TextureDecodeDescriptorSet(tessera::RenderDevice* device = nullptr);
};

}  // namespace Lumo
