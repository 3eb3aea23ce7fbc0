// The raster shaders the renderer draws with: the ubershader, made again by every `setup`, and
// the table of specialised shaders by description hash. Specialised shaders are not compiled yet,
// so every lookup finds nothing and draws use the ubershader.
//
// `setup` runs on the renderer's set-up thread while no frame is recorded; `getUber` and the
// lookup may be called from the workload thread afterwards. `setup` replaces the previous
// ubershader only after the new one exists, and the old one waits for its creation threads before
// it is released. Pipelines the device cannot create stay null; the renderer skips such draws.
#pragma once

#include <cstdint>
#include <memory>

#include "lumo/raster_shader_uber.hpp"
#include "lumo/shader_description.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class ShaderLibrary;

class RasterShaderCache {
public:
    // `threadCount` compile threads are kept for specialised shaders; `pipelineThreadCount` is the
    // number of creation threads each new ubershader uses.
    RasterShaderCache(uint32_t threadCount, uint32_t pipelineThreadCount)
        : threadCount_(threadCount), pipelineThreadCount_(pipelineThreadCount) {}

    void setup(tessera::RenderDevice* device, tessera::RenderShaderFormat format, const ShaderLibrary& library,
               const tessera::RenderMultisampling& multisampling);
    RasterShaderUber* getUber() const { return ubershader_.get(); }
    // The specialised shader of a description; none exists yet.
    const RasterShader* getSpecializedShader(const ShaderDescription&) const { return nullptr; }
    uint32_t specializedShaderCount() const { return 0; }

    uint32_t threadCount() const { return threadCount_; }
    const tessera::RenderMultisampling& multisampling() const { return multisampling_; }

private:
    tessera::RenderDevice* device_ = nullptr;
    tessera::RenderShaderFormat shaderFormat_ = tessera::RenderShaderFormat::UNKNOWN;
    tessera::RenderMultisampling multisampling_;
    uint32_t threadCount_ = 0;
    uint32_t pipelineThreadCount_ = 1;
    std::unique_ptr<RasterShaderUber> ubershader_;
};

}  // namespace Lumo
