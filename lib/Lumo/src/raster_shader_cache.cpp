#include "lumo/raster_shader_cache.hpp"

namespace Lumo {

void RasterShaderCache::setup(tessera::RenderDevice* device, tessera::RenderShaderFormat format,
                              const ShaderLibrary& library, const tessera::RenderMultisampling& multisampling) {
    device_ = device;
    shaderFormat_ = format;
    multisampling_ = multisampling;
    // The new ubershader exists before the old one goes, so `getUber` never returns nothing once
    // set up; the old one's destructor waits for its creation threads.
    auto next = std::make_unique<RasterShaderUber>(device, format, multisampling, library, pipelineThreadCount_);
    ubershader_ = std::move(next);
}

}  // namespace Lumo
