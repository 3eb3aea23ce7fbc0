// Test fixture: zip archives written by Python's zipfile, so the readers are checked against a
// writer other than the library they read with.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/files.hpp"

namespace kiln::mods::testing {

struct ZipEntry {
    std::string name;  // stored as given: backslashes, case and trailing "/" kept
    std::string data;
    bool deflate = true;
};

inline std::string hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

struct ZipArchive {
    std::filesystem::path path;
    std::vector<ZipEntry> entries;
};

// Writes the archives with one run of python3; throws when that fails.
inline void write_zips(const std::vector<ZipArchive>& archives) {
    if (archives.empty()) return;
    const std::filesystem::path script = archives.front().path.string() + ".py";
    std::ofstream out(script);
    out << "import zipfile\n";
    for (const ZipArchive& archive : archives) {
        out << "with zipfile.ZipFile(bytes.fromhex('" << hex(archive.path.string()) << "').decode(), 'w') as z:\n";
        for (const ZipEntry& e : archive.entries) {
            out << "    i = zipfile.ZipInfo(bytes.fromhex('" << hex(e.name) << "').decode('latin-1'))\n"
                << "    i.compress_type = zipfile." << (e.deflate ? "ZIP_DEFLATED" : "ZIP_STORED") << "\n"
                << "    z.writestr(i, bytes.fromhex('" << hex(e.data) << "'))\n";
        }
        out << "    pass\n";
    }
    out.close();
    const std::string command = "python3 '" + script.string() + "'";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("python3 could not write " + script.string());
    std::filesystem::remove(script);
}

inline void write_zip(const std::filesystem::path& path, const std::vector<ZipEntry>& entries) {
    write_zips({{path, entries}});
}

inline std::vector<char> read_all(const std::filesystem::path& path) {
    const auto bytes = platform::testing::file_bytes(path);
    return std::vector<char>(bytes.begin(), bytes.end());
}

}  // namespace kiln::mods::testing
