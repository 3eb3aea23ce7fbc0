// Feeds arbitrary bytes to the zip pack file system as a pack file, then lists and reads every entry.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "Lumo/file_system.hpp"
#include "platform/log.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Runs once per process: it silences the log, which malformed packs could flood, and puts the
    // process id in the name so that parallel fuzzing processes do not overwrite each other's
    // file.
    static const std::filesystem::path path = [] {
        platform::log::set_sink([](platform::log::Channel, platform::log::Level, std::string_view) {});
        return std::filesystem::temp_directory_path() / ("pack_zip_fuzz_" + std::to_string(getpid()) + ".lmz");
    }();
    {
        // The inner scope closes the stream, so all bytes are in the file before it is opened
        // below.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    for (const char* base : {"", "textures"}) {
        auto fileSystem = Lumo::FileSystemZip::open(path, base);
        // A null result is an ordinary outcome for malformed bytes.
        if (!fileSystem) continue;
        auto end = fileSystem->end();
        for (auto it = fileSystem->begin(); !it->equals(*end); it->next()) {
            const std::string name = it->path();
            // The cap of 1 MiB keeps a huge declared size from forcing a huge allocation; for
            // larger entries load gets a buffer shorter than the entry.
            std::vector<uint8_t> buffer(std::min<size_t>(fileSystem->getSize(name), 1 << 20));
            fileSystem->load(name, buffer.data(), buffer.size());
        }
    }
    return 0;
}
