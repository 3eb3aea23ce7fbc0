// A real device that passes every request through but reports capabilities the test chose: how the
// renderer's paths for GPUs that lavapipe is not (sample locations, descriptor indexing) are driven
// over lavapipe. Test code only.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tessera/render_interface.hpp"

namespace Lumo::testing {

// Wraps a render device and forwards its calls unchanged, except that capability queries are
// answered from a copy the test has edited. The copy is taken and edited once, in the constructor,
// so renderer code sees the same answers for the wrapper's whole life. Objects made through it
// come from the inner device, which knows nothing of the forced values; a forced feature still has
// to be one the inner device can execute when it is used. The inner device is either owned or
// borrowed, and in both cases the calls go through the same raw pointer.
class ForcedCapabilitiesDevice : public tessera::RenderDevice {
public:
    // Owns `inner`; `onShader`, when set, is called before each shader is made.
    ForcedCapabilitiesDevice(std::unique_ptr<tessera::RenderDevice> inner,
                             const std::function<void(tessera::RenderDeviceCapabilities&)>& force,
                             std::function<void()> onShader = {})
        : owned_(std::move(inner)),
          inner_(owned_.get()),
          capabilities_(inner_->getCapabilities()),
          onShader_(std::move(onShader)) {
        // The callback gets the real capabilities as its starting point, so fields it leaves alone
        // keep their true values. It is called without a check, so an empty function throws.
        force(capabilities_);
    }
    // Borrows `inner`, which outlives this device.
    ForcedCapabilitiesDevice(tessera::RenderDevice* inner,
                             const std::function<void(tessera::RenderDeviceCapabilities&)>& force)
        : inner_(inner), capabilities_(inner_->getCapabilities()) {
        // `owned_` stays null here, so destroying this wrapper leaves the borrowed device alone.
        // The shader callback stays empty too.
        force(capabilities_);
    }

    std::unique_ptr<tessera::RenderDescriptorSet> createDescriptorSet(
        const tessera::RenderDescriptorSetDesc& desc) override {
        return inner_->createDescriptorSet(desc);
    }
    std::unique_ptr<tessera::RenderShader> createShader(const void* data, uint64_t size, const char* entryPointName,
                                                        tessera::RenderShaderFormat format) override {
        // Runs synchronously on the thread that asks for the shader, so a callback that blocks
        // delays creation, and one that throws prevents it.
        if (onShader_) onShader_();
        return inner_->createShader(data, size, entryPointName, format);
    }
    std::unique_ptr<tessera::RenderSampler> createSampler(const tessera::RenderSamplerDesc& desc) override {
        return inner_->createSampler(desc);
    }
    std::unique_ptr<tessera::RenderPipeline> createComputePipeline(
        const tessera::RenderComputePipelineDesc& desc) override {
        return inner_->createComputePipeline(desc);
    }
    std::unique_ptr<tessera::RenderPipeline> createGraphicsPipeline(
        const tessera::RenderGraphicsPipelineDesc& desc) override {
        // The description arrives as the renderer wrote it, including parts chosen because of a
        // forced capability.
        return inner_->createGraphicsPipeline(desc);
    }
    std::unique_ptr<tessera::RenderPipeline> createRaytracingPipeline(
        const tessera::RenderRaytracingPipelineDesc& desc, const tessera::RenderPipeline* previous) override {
        // `previous` needs no unwrapping, since pipelines made through this class are the inner
        // device's own objects.
        return inner_->createRaytracingPipeline(desc, previous);
    }
    std::unique_ptr<tessera::RenderCommandQueue> createCommandQueue(tessera::RenderCommandListType type) override {
        // Work recorded and submitted through this queue goes straight to the inner device,
        // without passing through the wrapper.
        return inner_->createCommandQueue(type);
    }
    std::unique_ptr<tessera::RenderBuffer> createBuffer(const tessera::RenderBufferDesc& desc) override {
        return inner_->createBuffer(desc);
    }
    std::unique_ptr<tessera::RenderTexture> createTexture(const tessera::RenderTextureDesc& desc) override {
        return inner_->createTexture(desc);
    }
    std::unique_ptr<tessera::RenderAccelerationStructure> createAccelerationStructure(
        const tessera::RenderAccelerationStructureDesc& desc) override {
        return inner_->createAccelerationStructure(desc);
    }
    std::unique_ptr<tessera::RenderPool> createPool(const tessera::RenderPoolDesc& desc) override {
        return inner_->createPool(desc);
    }
    std::unique_ptr<tessera::RenderPipelineLayout> createPipelineLayout(
        const tessera::RenderPipelineLayoutDesc& desc) override {
        return inner_->createPipelineLayout(desc);
    }
    std::unique_ptr<tessera::RenderCommandFence> createCommandFence() override { return inner_->createCommandFence(); }
    std::unique_ptr<tessera::RenderCommandSemaphore> createCommandSemaphore() override {
        return inner_->createCommandSemaphore();
    }
    std::unique_ptr<tessera::RenderFramebuffer> createFramebuffer(const tessera::RenderFramebufferDesc& desc) override {
        return inner_->createFramebuffer(desc);
    }
    std::unique_ptr<tessera::RenderQueryPool> createQueryPool(uint32_t queryCount) override {
        return inner_->createQueryPool(queryCount);
    }
    void setBottomLevelASBuildInfo(tessera::RenderBottomLevelASBuildInfo& info,
                                   const tessera::RenderBottomLevelASMesh* meshes, uint32_t meshCount, bool fastBuild,
                                   bool fastTrace) override {
        inner_->setBottomLevelASBuildInfo(info, meshes, meshCount, fastBuild, fastTrace);
    }
    void setTopLevelASBuildInfo(tessera::RenderTopLevelASBuildInfo& info,
                                const tessera::RenderTopLevelASInstance* instances, uint32_t instanceCount,
                                bool fastBuild, bool fastTrace) override {
        inner_->setTopLevelASBuildInfo(info, instances, instanceCount, fastBuild, fastTrace);
    }
    void setShaderBindingTableInfo(tessera::RenderShaderBindingTableInfo& info,
                                   const tessera::RenderShaderBindingGroups& groups,
                                   const tessera::RenderPipeline* pipeline, tessera::RenderDescriptorSet** sets,
                                   uint32_t setCount) override {
        inner_->setShaderBindingTableInfo(info, groups, pipeline, sets, setCount);
    }
    // Returns a reference to the edited copy, valid as long as this wrapper. Later changes in the
    // inner device's capabilities do not show here.
    const tessera::RenderDeviceCapabilities& getCapabilities() const override { return capabilities_; }
    // Still describes the real device, so code that picks a path by description rather than by
    // capability is not steered by the test.
    const tessera::RenderDeviceDescription& getDescription() const override { return inner_->getDescription(); }
    tessera::RenderSampleCounts getSampleCountsSupported(tessera::RenderFormat format) const override {
        // Sample counts are the real ones as well: forcing a capability does not add multisampling
        // support for a format.
        return inner_->getSampleCountsSupported(format);
    }

private:
    // The order of these members matters: they are initialised as declared, with `inner_` taken
    // from `owned_` and `capabilities_` read through `inner_`. Moving `capabilities_` up would
    // read an unset pointer.
    std::unique_ptr<tessera::RenderDevice> owned_;
    tessera::RenderDevice* inner_;
    tessera::RenderDeviceCapabilities capabilities_;
    std::function<void()> onShader_;
};

}  // namespace Lumo::testing
