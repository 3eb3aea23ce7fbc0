#include "frame_generation.hpp"

#include <mutex>

namespace {

std::mutex settings_mutex;
hmcf::FrameGenerationSettings settings;
uint64_t settings_generation = 0;

}  // namespace

namespace Lumo {
void setFrameGenerationSettings(const hmcf::FrameGenerationSettings& value) {
    std::lock_guard lock(settings_mutex);
    settings = value;
    settings_generation++;
}
hmcf::FrameGenerationSettings getFrameGenerationSettings() {
    std::lock_guard lock(settings_mutex);
    return settings;
}
uint64_t frameGenerationSettingsGeneration() {
    std::lock_guard lock(settings_mutex);
    return settings_generation;
}
}  // namespace Lumo
