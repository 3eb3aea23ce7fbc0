#include "lumo/shaders/raster_shader_cache.hpp"

#include <algorithm>

#include "lumo/common/threads.hpp"
#include "shaders/lumo_raster_specialized_ps.h"
#include "shaders/lumo_raster_specialized_ps_flat.h"
#include "shaders/lumo_raster_specialized_ps_flat_ms.h"
#include "shaders/lumo_raster_specialized_ps_ms.h"
#include "shaders/lumo_raster_specialized_vs.h"
#include "shaders/lumo_raster_specialized_vs_flat.h"

namespace Lumo {

namespace {
struct StoredSource {
    uint32_t slot;
    const uint32_t* words;
    size_t size;
};
const StoredSource kStoredSources[] = {
    {0, lumo_raster_specialized_vs, sizeof(lumo_raster_specialized_vs)},
    {1, lumo_raster_specialized_vs_flat, sizeof(lumo_raster_specialized_vs_flat)},
    {2, lumo_raster_specialized_ps, sizeof(lumo_raster_specialized_ps)},
    {3, lumo_raster_specialized_ps_ms, sizeof(lumo_raster_specialized_ps_ms)},
    {8, lumo_raster_specialized_ps_flat, sizeof(lumo_raster_specialized_ps_flat)},
    {9, lumo_raster_specialized_ps_flat_ms, sizeof(lumo_raster_specialized_ps_flat_ms)},
};
}  // namespace

uint32_t RasterShaderCache::compileThreadCount(uint32_t hardwareThreads) {
    return hardwareThreads > 1 ? hardwareThreads / 2 : 1;
}

uint32_t RasterShaderCache::pipelineThreadCountFor(uint32_t hardwareThreads) {
    return hardwareThreads < 4 ? 1 : hardwareThreads - 2;
}

RasterShaderCache::RasterShaderCache(uint32_t threadCount, uint32_t pipelineThreadCount)
    : threadCount_(std::max(threadCount, 1u)),
      pipelineThreadCount_(std::max(pipelineThreadCount, 1u)),
      compiler_(std::make_unique<ShaderCompiler>()) {
    // Every thread counts as busy until it first waits for work.
    busyThreadCount_ = int(threadCount_);
    threads_.reserve(threadCount_);
    for (uint32_t i = 0; i < threadCount_; i++) {
        auto compilation = std::make_unique<CompilationThread>();
        CompilationThread* self = compilation.get();
        threads_.push_back(std::move(compilation));
        self->thread = std::thread([this, self] {
            Thread::setCurrentThreadName("Lumo Shader");
            setThreadPriority(0);
            self->running = true;
            compileLoop(self->running);
        });
    }
}

RasterShaderCache::~RasterShaderCache() {
    {
        std::lock_guard lock(queueMutex_);
        // Also stops a thread that has not set its flag yet, which would set it after this.
        stopping_ = true;
        for (auto& compilation : threads_) compilation->running = false;
    }
    queueCondition_.notify_all();
    // A thread in the middle of a shader finishes it first.
    for (auto& compilation : threads_) compilation->thread.join();
    threads_.clear();
    compiler_.reset();
    table_.clear();
    submitted_.clear();
    queue_.clear();
    ubershader_.reset();
}

void RasterShaderCache::compileLoop(std::atomic<bool>& running) {
    std::unique_lock lock(queueMutex_);
    for (;;) {
        // Idle until there is work: `discardQueueAndWait` and `setup` wait for every thread to be.
        if (--busyThreadCount_ <= 0) idleCondition_.notify_all();
        queueCondition_.wait(lock, [&] { return !running || stopping_ || (!paused_ && !queue_.empty()); });
        busyThreadCount_++;
        if (!running || stopping_) break;
        if (paused_ || queue_.empty()) continue;
        const ShaderDescription description = queue_.front();
        queue_.pop_front();
        lock.unlock();

        const tessera::RenderPipelineLayout* layout =
            ubershader_ != nullptr ? ubershader_->pipelineLayout.get() : nullptr;
        auto shader = std::make_unique<RasterShader>(device_, description, layout, shaderFormat_, multisampling_,
                                                     compiler_.get(), sources_);
        // A shader that could not be built is kept as an empty entry: the description is not tried
        // again until the table is cleared, and the ubershader draws it.
        if (shader->pipeline == nullptr) shader.reset();
        {
            std::lock_guard tableLock(tableMutex_);
            table_[description] = std::move(shader);
        }
        lock.lock();
    }
    if (--busyThreadCount_ <= 0) idleCondition_.notify_all();
}

void RasterShaderCache::setup(tessera::RenderDevice* device, tessera::RenderShaderFormat format,
                              const ShaderLibrary& library, const tessera::RenderMultisampling& multisampling) {
    // The compile threads read the device, the layout and the sources: they stop taking work, and
    // what they are building is finished, before any of these changes.
    {
        std::unique_lock lock(queueMutex_);
        paused_ = true;
        idleCondition_.wait(lock, [&] { return busyThreadCount_ <= 0; });
    }
    if (multisampling.sampleCount != multisampling_.sampleCount) {
        {
            std::lock_guard lock(queueMutex_);
            queue_.clear();
        }
        destroySpecializedShaders();
    }
    device_ = device;
    shaderFormat_ = format;
    multisampling_ = multisampling;
    // The new ubershader exists before the old one goes, so `getUber` never returns nothing once
    // set up; the old one's destructor waits for its creation threads.
    auto next = std::make_unique<RasterShaderUber>(device, format, multisampling, library, pipelineThreadCount_);
    ubershader_ = std::move(next);
    // The stored sources never change, so they are analysed once.
    if (format == tessera::RenderShaderFormat::SPIRV) {
        for (const StoredSource& source : kStoredSources) {
            if (sources_[source.slot] != nullptr) continue;
            SpirvSpecializer& specializer = specializers_[source.slot];
            if (specializer.parse(source.words, source.size)) sources_[source.slot] = &specializer;
        }
    }
    {
        std::lock_guard lock(queueMutex_);
        paused_ = false;
    }
    queueCondition_.notify_all();
}

void RasterShaderCache::submit(const ShaderDescription& description) {
    {
        std::lock_guard lock(submittedMutex_);
        bool& queued = submitted_[description];
        if (queued) return;
        queued = true;
    }
    {
        std::lock_guard lock(queueMutex_);
        queue_.push_back(description);
    }
    queueCondition_.notify_all();
}

const RasterShader* RasterShaderCache::getSpecializedShader(const ShaderDescription& description) const {
    std::lock_guard lock(tableMutex_);
    const auto it = table_.find(description);
    return it != table_.end() ? it->second.get() : nullptr;
}

void RasterShaderCache::discardQueueAndWait() {
    std::unique_lock lock(queueMutex_);
    // The discarded descriptions stay submitted: they are compiled again only after
    // `destroySpecializedShaders`.
    queue_.clear();
    idleCondition_.wait(lock, [&] { return busyThreadCount_ <= 0; });
}

void RasterShaderCache::destroySpecializedShaders() {
    {
        std::lock_guard lock(tableMutex_);
        table_.clear();
    }
    std::lock_guard lock(submittedMutex_);
    submitted_.clear();
}

uint32_t RasterShaderCache::specializedShaderCount() const {
    std::lock_guard lock(tableMutex_);
    return uint32_t(table_.size());
}

}  // namespace Lumo
