// Writes the import fuzzer's seeds into testdata/fuzz/lsfg_shader_import_fuzz/ of the folder given:
//   lsfg_write_fuzz_seeds lib/lsfg
// The first byte of a seed picks the input: even a DLL, odd a cache file.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lsfg/shader_import.hpp"
#include "lsfg_testing/pe_writer.hpp"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: lsfg_write_fuzz_seeds <lib/lsfg>\n";
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "testdata/fuzz/lsfg_shader_import_fuzz";
    std::filesystem::create_directories(folder);
    const auto write = [&](const std::string& name, uint8_t mode, const std::vector<uint8_t>& bytes) {
        std::ofstream out(folder / name, std::ios::binary);
        out.put(static_cast<char>(mode));
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    const std::vector<uint8_t> dll = lsfg_testing::stand_in_dll();
    write("stand_in_dll", 0, dll);
    write("one_shader_dll", 0, lsfg_testing::write_dll({{255, {lsfg_testing::stand_in_shader(255)}}}));
    write("looping_directories_dll", 0, lsfg_testing::looping_resource_dll(1600));
    // The cache of the stand-in DLL, as an import writes it.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() / "lsfg_seed";
    std::filesystem::create_directories(scratch);
    {
        std::ofstream(scratch / "Lossless.dll", std::ios::binary)
            .write(reinterpret_cast<const char*>(dll.data()), static_cast<std::streamsize>(dll.size()));
    }
    lsfg::ShaderMap shaders;
    std::string error;
    if (!load_lossless_shaders(scratch / "Lossless.dll", scratch / "shaders.bin", shaders, error)) {
        std::cerr << error << "\n";
        return 1;
    }
    std::ifstream in(scratch / "shaders.bin", std::ios::binary);
    const std::vector<uint8_t> cache((std::istreambuf_iterator<char>(in)), {});
    write("cache", 1, cache);
    std::filesystem::remove_all(scratch);
    return 0;
}
