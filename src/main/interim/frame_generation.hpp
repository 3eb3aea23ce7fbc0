// Stand-in until the renderer arrives: the renderer's copy of the frame-generation settings. The file
// dialog and the prompt are the UI framework's.
#pragma once

#include <cstdint>
#include <string>

namespace hmcf {

struct FrameGenerationSettings {
    bool enabled = false;
    int32_t multiplier = 1;  // generated frames per game frame
    bool performanceMode = false;
    std::wstring dllPath;
    std::wstring shaderCachePath;
};

}  // namespace hmcf

namespace Lumo {
// Takes a copy under the renderer's lock and counts a new settings generation.
void setFrameGenerationSettings(const hmcf::FrameGenerationSettings& settings);
hmcf::FrameGenerationSettings getFrameGenerationSettings();
uint64_t frameGenerationSettingsGeneration();
}  // namespace Lumo
