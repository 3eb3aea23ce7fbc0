// Test DLLs for the shader import: a PE32+ writer whose only section holds a resource directory, and the
// stand-in compute shaders that take the place of Lossless Scaling's (which do not exist here).
//
// The writer writes what it is told, so tests build malformed files by changing the parts or patching
// the bytes at the offsets it reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace lsfg_testing {

struct PeResource {
    uint32_t id = 0;
    // One blob per language, in directory order.
    std::vector<std::vector<uint8_t>> languages;
};

struct PeLayout {
    size_t peHeader = 0;           // "PE\0\0"
    size_t resourceDirectory = 0;  // data-directory entry 2 (RVA, size)
    size_t sectionTable = 0;
    size_t resourceData = 0;  // file offset of the resource section
};

// A PE32+ DLL with one ".rsrc" section holding RT_RCDATA resources under integer ids.
std::vector<uint8_t> write_dll(const std::vector<PeResource>& resources, PeLayout* layout = nullptr);

// A compute shader container standing in for resource `id`: it declares a constant buffer, a sampler, a
// texture and a storage image, runs 8 x 8 threads and writes id / 1000 into the image.
std::vector<uint8_t> stand_in_shader(uint32_t id);

// A DLL whose resource root holds `entries` RT_RCDATA entries that each name the root itself as their
// directory: a walk that does not remember the directories it has been through takes entries^3 steps.
std::vector<uint8_t> looping_resource_dll(uint16_t entries);

// A DLL holding stand-in shaders for all 48 resource ids of the shader table.
std::vector<uint8_t> stand_in_dll();

// The 48 distinct resource ids of the shader table.
std::vector<uint32_t> shader_resource_ids();

}  // namespace lsfg_testing
