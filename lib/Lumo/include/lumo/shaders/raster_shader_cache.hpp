// The raster shaders the renderer draws with: the ubershader, made again by every `setup`, and the
// specialised shaders, built on low-priority "Lumo Shader" compile threads from every description
// the interpreter submits and kept in a table that draws look up. A lookup never waits: until a
// description's shader is finished (or when it could not be built) it finds nothing and the draw
// uses the ubershader.
//
// Descriptions are queued once each until `destroySpecializedShaders`; `discardQueueAndWait`
// abandons what is still queued. The table and the submitted set key a description by all of its
// 20 bytes (hashed by XXH3), so descriptions whose hashes collide never share a shader.
//
// Threads: `submit` comes from the interpreter, `getSpecializedShader`, `getUber` and
// `specializedShaderCount` from any thread; `setup`, `discardQueueAndWait` and
// `destroySpecializedShaders` from the application while no frame is recorded or drawn (a shader
// returned by a lookup stays valid until then). Three mutexes, never nested, guard the submitted
// set, the queue and the table; shaders are built outside every lock. `setup` replaces the previous
// ubershader only after the new one exists, and the old one waits for its creation threads before
// it is released. Pipelines the device cannot create stay null; the renderer skips such draws.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include "lumo/shaders/raster_shader.hpp"
#include "lumo/shaders/raster_shader_uber.hpp"
#include "lumo/shaders/shader_compiler.hpp"
#include "lumo/shaders/shader_description.hpp"
#include "lumo/shaders/spirv_specializer.hpp"
#include "tessera/render_interface.hpp"

namespace Lumo {

class ShaderLibrary;

class RasterShaderCache : public RasterShaderSubmitter {
public:
    // Starts `threadCount` compile threads (at least one); `pipelineThreadCount` is the number of
    // creation threads each new ubershader uses. A thread that cannot start raises std::system_error.
    RasterShaderCache(uint32_t threadCount, uint32_t pipelineThreadCount);
    ~RasterShaderCache() override;
    RasterShaderCache(const RasterShaderCache&) = delete;
    RasterShaderCache& operator=(const RasterShaderCache&) = delete;

    // The thread counts the renderer uses for `hardwareThreads` (0 counts as 1): half of them
    // compile; each ubershader is created by all but two, or by one below four.
    static uint32_t compileThreadCount(uint32_t hardwareThreads);
    static uint32_t pipelineThreadCountFor(uint32_t hardwareThreads);

    // Builds a new ubershader for the multisampling and, on Vulkan, loads the SPIR-V sources of the
    // specialised shaders. A source the specialiser rejects stays empty (its message is on standard
    // error) and its descriptions stay on the ubershader. Shaders of another sample count are no
    // use to the new targets, so a change of it drops the queue and the finished shaders first.
    void setup(tessera::RenderDevice* device, tessera::RenderShaderFormat format, const ShaderLibrary& library,
               const tessera::RenderMultisampling& multisampling);
    // Queues a description for compiling, once until `destroySpecializedShaders`.
    void submit(const ShaderDescription& description) override;
    // The description's finished shader, or null while it is queued or compiling, and when it could
    // not be built (it is then not tried again until `destroySpecializedShaders`).
    const RasterShader* getSpecializedShader(const ShaderDescription& description) const;
    RasterShaderUber* getUber() const { return ubershader_.get(); }
    // Drops every queued description (they stay submitted) and returns once no compile thread is
    // building a shader.
    void discardQueueAndWait();
    // Destroys every specialised shader and forgets every submitted description.
    void destroySpecializedShaders();
    // Finished shaders in the table (failed descriptions included), not queued ones.
    uint32_t specializedShaderCount() const;

    uint32_t threadCount() const { return threadCount_; }
    uint32_t pipelineThreadCount() const { return pipelineThreadCount_; }
    const tessera::RenderMultisampling& multisampling() const { return multisampling_; }
    // Whether the source in `slot` was loaded by the last `setup`.
    bool hasSource(uint32_t slot) const { return slot < RasterShader::kSourceSlots && sources_[slot] != nullptr; }

private:
    void compileLoop(std::atomic<bool>& running);

    tessera::RenderDevice* device_ = nullptr;
    std::unique_ptr<RasterShaderUber> ubershader_;
    SpirvSpecializer specializers_[RasterShader::kSourceSlots];
    // The loaded slots of `specializers_`; read by the compile threads, changed by `setup` only while
    // none is building (after `discardQueueAndWait`).
    RasterShader::Sources sources_{};

    mutable std::mutex submittedMutex_;
    std::unordered_map<ShaderDescription, bool, ShaderDescriptionHash> submitted_;

    std::mutex queueMutex_;
    std::condition_variable queueCondition_;
    // Signalled when a compile thread has nothing left to do, for `discardQueueAndWait`.
    std::condition_variable idleCondition_;
    std::deque<ShaderDescription> queue_;
    int busyThreadCount_ = 0;
    // Set by `setup` while it changes what the threads read; set for good by the destructor.
    bool paused_ = false;
    bool stopping_ = false;

    mutable std::mutex tableMutex_;
    std::unordered_map<ShaderDescription, std::unique_ptr<RasterShader>, ShaderDescriptionHash> table_;

    struct CompilationThread {
        std::thread thread;
        std::atomic<bool> running{false};
    };
    std::vector<std::unique_ptr<CompilationThread>> threads_;
    uint32_t threadCount_ = 0;
    uint32_t pipelineThreadCount_ = 1;
    tessera::RenderShaderFormat shaderFormat_ = tessera::RenderShaderFormat::UNKNOWN;
    std::unique_ptr<ShaderCompiler> compiler_;
    tessera::RenderMultisampling multisampling_;
};

}  // namespace Lumo
