#include "lsfg/shader_import.hpp"

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <optional>
#include <span>
#include <stdexcept>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <unordered_set>

#include "dxbc/dxtr_error.hpp"
#include "dxbc/module.hpp"
#include "dxbc/reader.hpp"

namespace fs = std::filesystem;

namespace {

constexpr char kCacheMagic[8] = {'L', 'S', 'F', 'G', 'S', 'P', 'V', '1'};
constexpr size_t kShaderCount = 52;
// No Lossless.dll comes near this; a larger file is not read into memory at all.
constexpr uint64_t kMaxDllBytes = uint64_t{1} << 30;
constexpr uint32_t kSpirvMagic = 0x07230203;

const char* const kNotADll = "This isn't a Windows DLL.";
const char* const kNoShaders =
    "This DLL doesn't have Lossless Scaling's frame generation shaders. Choose Lossless.dll from Lossless "
    "Scaling's folder.";

// Little-endian fields of a byte range; a field that would reach past the end reads as 0. Offsets are
// 64-bit, so sums of a file's 32-bit fields cannot wrap.
struct Bytes {
    const std::vector<uint8_t>& data;

    bool holds(uint64_t offset, uint64_t size) const { return offset <= data.size() && size <= data.size() - offset; }
    uint32_t u32(uint64_t offset) const {
        if (!holds(offset, 4)) return 0;
        uint32_t v;
        std::memcpy(&v, data.data() + offset, 4);
        return v;
    }
    uint16_t u16(uint64_t offset) const {
        if (!holds(offset, 2)) return 0;
        uint16_t v;
        std::memcpy(&v, data.data() + offset, 2);
        return v;
    }
};

struct Section {
    uint32_t virtualAddress;
    uint32_t extent;
    uint32_t rawOffset;
};

uint64_t map_rva(const std::vector<Section>& sections, uint32_t rva) {
    for (const Section& s : sections)
        if (rva >= s.virtualAddress && uint64_t{rva} < uint64_t{s.virtualAddress} + s.extent)
            return uint64_t{rva} - s.virtualAddress + s.rawOffset;
    return 0;
}

// Lossless.dll holds a few hundred resources; a directory tree with more entries than this is not one.
constexpr uint32_t kMaxResourceEntries = 1u << 16;
// The Windows loader refuses an image of more sections than this; each resource's data is looked up in
// all of them, so a file claiming 65,535 would cost that many steps for every one of its entries.
constexpr uint16_t kMaxSections = 96;

// Where a resource's bytes lie in the file. Many ids may name the same bytes, so they are copied only
// for the shaders the import translates.
struct Blob {
    uint64_t offset;
    uint32_t size;
};

// The RT_RCDATA blobs by integer id: the first language of each id whose data lies inside the file. The
// directories form a tree; a file whose directories point back at one already walked, or that holds more
// entries than any real DLL, is malformed and gives no map at all, so a crafted loop of entries costs no
// more than one pass over the entries it has.
std::optional<std::unordered_map<uint32_t, Blob>> read_rcdata_resources(const Bytes& b,
                                                                        const std::vector<Section>& sections,
                                                                        uint64_t root) {
    std::unordered_map<uint32_t, Blob> blobs;
    constexpr uint32_t kSubdirectory = 0x80000000u;
    std::unordered_set<uint64_t> walked;
    uint32_t visited = 0;
    bool malformed = false;
    // Calls `visit` for each entry of the directory at `dir` that lies wholly inside the data.
    const auto entries = [&](uint64_t dir, const std::function<bool(uint32_t, uint32_t)>& visit) {
        if (malformed || !b.holds(dir, 16)) return;
        if (!walked.insert(dir).second) {
            malformed = true;
            return;
        }
        const uint32_t count = uint32_t{b.u16(dir + 12)} + b.u16(dir + 14);
        for (uint32_t i = 0; i < count && !malformed; ++i) {
            const uint64_t entry = dir + 16 + uint64_t{i} * 8;
            if (!b.holds(entry, 8)) return;
            if (++visited > kMaxResourceEntries) {
                malformed = true;
                return;
            }
            if (!visit(b.u32(entry), b.u32(entry + 4))) return;
        }
    };
    entries(root, [&](uint32_t typeId, uint32_t typeOffset) {
        if (typeId != 10 || !(typeOffset & kSubdirectory)) return true;
        entries(root + (typeOffset & ~kSubdirectory), [&](uint32_t id, uint32_t idOffset) {
            if (!(idOffset & kSubdirectory) || (id & kSubdirectory) || blobs.contains(id)) return true;
            entries(root + (idOffset & ~kSubdirectory), [&](uint32_t, uint32_t dataOffset) {
                if (dataOffset & kSubdirectory) return true;
                const uint64_t dataEntry = root + dataOffset;
                const uint32_t rva = b.u32(dataEntry);
                const uint32_t size = b.u32(dataEntry + 4);
                const uint64_t offset = map_rva(sections, rva);
                if (offset == 0 || !b.holds(offset, size)) return true;
                blobs.emplace(id, Blob{offset, size});
                return false;  // the remaining languages of this id are not needed
            });
            return true;
        });
        return true;
    });
    if (malformed) return std::nullopt;
    return blobs;
}

// Numbers the module's Binding decorations 0, 1, 2 ... in the order they appear, so that binding n is the
// n-th descriptor of the pass that runs it.
void renumber_bindings(std::vector<uint32_t>& words) {
    if (words.size() < 5 || words[0] != kSpirvMagic) throw std::runtime_error("not a SPIR-V module");
    std::vector<size_t> literals;
    size_t pos = 5;
    while (pos < words.size()) {
        const uint32_t count = words[pos] >> 16;
        const uint32_t op = words[pos] & 0xFFFF;
        if (op == 54) break;  // OpFunction: the decorations are all before it
        if (count == 0) throw std::runtime_error("SPIR-V instruction of no words");
        if (op == 71 && count >= 4 && pos + 3 < words.size() && words[pos + 2] == 33) literals.push_back(pos + 3);
        pos += count;
    }
    for (size_t i = 0; i < literals.size(); ++i) words[literals[i]] = static_cast<uint32_t>(i);
}

std::vector<uint8_t> to_bytes(const std::vector<uint32_t>& words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    std::memcpy(bytes.data(), words.data(), bytes.size());
    return bytes;
}

std::vector<uint32_t> translate(std::span<const uint8_t> blob) {
    DxbcReader reader(blob.data(), blob.size());
    DxbcModule module(reader);
    DxbcCompileInput input;  // default options, no tessellation limits, no stream output
    std::vector<uint32_t> words = module.compile(input, "CS").words();
    renumber_bindings(words);
    return words;
}

bool read_file(const fs::path& path, std::vector<uint8_t>& out, uint64_t limit, bool& tooLarge) {
    tooLarge = false;
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    if (static_cast<uint64_t>(size) > limit) {
        tooLarge = true;
        return true;
    }
    in.seekg(0, std::ios::beg);
    out.resize(static_cast<size_t>(size));
    if (size > 0 && !in.read(reinterpret_cast<char*>(out.data()), size)) return false;
    return true;
}

// The cache's set when it belongs to this digest and is whole; false leaves `out` empty.
bool accept_cache(const std::vector<uint8_t>& file, uint64_t digest, lsfg::ShaderMap& out) {
    const Bytes b{file};
    if (file.size() < 16 || std::memcmp(file.data(), kCacheMagic, 8) != 0) return false;
    if (file.size() < 20) return false;
    uint64_t stored;
    std::memcpy(&stored, file.data() + 8, 8);
    if (stored != digest) return false;
    const uint32_t count = b.u32(16);
    lsfg::ShaderMap map;
    uint64_t pos = 20;
    for (uint32_t i = 0; i < count; ++i) {
        if (!b.holds(pos, 4)) return false;
        const uint32_t nameLength = b.u32(pos);
        pos += 4;
        if (!b.holds(pos, nameLength)) return false;
        std::string name(reinterpret_cast<const char*>(file.data() + pos), nameLength);
        pos += nameLength;
        if (!b.holds(pos, 4)) return false;
        const uint32_t dataLength = b.u32(pos);
        pos += 4;
        if (!b.holds(pos, dataLength)) return false;
        // Every entry must be a module: whole words starting with the SPIR-V magic.
        if (dataLength % 4 != 0 || dataLength < 4 || b.u32(pos) != kSpirvMagic) return false;
        map[std::move(name)].assign(file.begin() + static_cast<std::ptrdiff_t>(pos),
                                    file.begin() + static_cast<std::ptrdiff_t>(pos + dataLength));
        pos += dataLength;
    }
    if (map.size() != kShaderCount) return false;
    out = std::move(map);
    return true;
}

void put_u32(std::vector<uint8_t>& out, uint32_t v) {
    const auto* p = reinterpret_cast<const uint8_t*>(&v);
    out.insert(out.end(), p, p + 4);
}

// Writes the cache to a temporary of this import's own beside it and renames it over the old one, so a
// reader sees either the old file or the new one whole. Failures are ignored: the cache is an optimisation.
void write_cache(const fs::path& cache, uint64_t digest, const lsfg::ShaderMap& shaders) {
    // Magic and digest copied into place: GCC 12 takes an insert that grows the vector from 8 bytes for
    // a copy past its end (a false -Warray-bounds in the sanitizer builds).
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), kCacheMagic, 8);
    std::memcpy(out.data() + 8, &digest, 8);
    put_u32(out, static_cast<uint32_t>(shaders.size()));
    for (const auto& [name, module] : shaders) {
        put_u32(out, static_cast<uint32_t>(name.size()));
        out.insert(out.end(), name.begin(), name.end());
        put_u32(out, static_cast<uint32_t>(module.size()));
        out.insert(out.end(), module.begin(), module.end());
    }
    std::error_code ec;
    if (cache.has_parent_path()) fs::create_directories(cache.parent_path(), ec);
    static std::atomic<uint64_t> counter{0};
    const uint64_t unique = static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count()) ^
                            (std::hash<std::thread::id>{}(std::this_thread::get_id()) << 1) ^ (counter++ << 48);
    fs::path temporary = cache;
    temporary += ".tmp" + std::to_string(unique);
    {
        std::ofstream file(temporary, std::ios::binary | std::ios::trunc);
        if (!file) return;
        file.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
        file.close();
        if (!file) {
            fs::remove(temporary, ec);
            return;
        }
    }
    fs::rename(temporary, cache, ec);
    if (ec) fs::remove(temporary, ec);
}

}  // namespace

namespace lsfg {

const std::vector<ShaderTableRow>& shader_table() {
    static const std::vector<ShaderTableRow> table = {
        {"mipmaps", 255},    {"alpha[0]", 267},   {"alpha[1]", 268},   {"alpha[2]", 269},   {"alpha[3]", 270},
        {"beta[0]", 275},    {"beta[1]", 276},    {"beta[2]", 277},    {"beta[3]", 278},    {"beta[4]", 279},
        {"gamma[0]", 257},   {"gamma[1]", 259},   {"gamma[2]", 260},   {"gamma[3]", 261},   {"gamma[4]", 262},
        {"delta[0]", 257},   {"delta[1]", 263},   {"delta[2]", 264},   {"delta[3]", 265},   {"delta[4]", 266},
        {"delta[5]", 258},   {"delta[6]", 271},   {"delta[7]", 272},   {"delta[8]", 273},   {"delta[9]", 274},
        {"generate", 256},   {"p_mipmaps", 255},  {"p_alpha[0]", 290}, {"p_alpha[1]", 291}, {"p_alpha[2]", 292},
        {"p_alpha[3]", 293}, {"p_beta[0]", 298},  {"p_beta[1]", 299},  {"p_beta[2]", 300},  {"p_beta[3]", 301},
        {"p_beta[4]", 302},  {"p_gamma[0]", 280}, {"p_gamma[1]", 282}, {"p_gamma[2]", 283}, {"p_gamma[3]", 284},
        {"p_gamma[4]", 285}, {"p_delta[0]", 280}, {"p_delta[1]", 286}, {"p_delta[2]", 287}, {"p_delta[3]", 288},
        {"p_delta[4]", 289}, {"p_delta[5]", 281}, {"p_delta[6]", 294}, {"p_delta[7]", 295}, {"p_delta[8]", 296},
        {"p_delta[9]", 297}, {"p_generate", 256},
    };
    return table;
}

bool read_shader_cache(const std::vector<uint8_t>& file, uint64_t digest, ShaderMap& out) {
    return accept_cache(file, digest, out);
}

uint64_t fnv1a64(const uint8_t* data, size_t size) {
    uint64_t hash = 0xcbf29ce484222325ull;
    for (size_t i = 0; i < size; ++i) {
        hash ^= data[i];
        hash *= 0x100000001b3ull;
    }
    return hash;
}

}  // namespace lsfg

bool translate_lossless_shaders(const std::vector<uint8_t>& dll, lsfg::ShaderMap& shaders, std::string& error) {
    const Bytes b{dll};
    if (dll.size() < 64 || dll[0] != 'M' || dll[1] != 'Z') {
        error = kNotADll;
        return false;
    }
    const uint64_t pe = b.u32(60);
    if (!b.holds(pe, 24) || b.u32(pe) != 0x00004550) {
        error = kNotADll;
        return false;
    }
    const uint16_t sectionCount = b.u16(pe + 6);
    const uint16_t optionalSize = b.u16(pe + 20);
    const uint64_t optional = pe + 24;
    const bool pe32plus = b.holds(optional, 2) && b.u16(optional) == 0x20B;
    const uint64_t directories = optional + (pe32plus ? 112 : 96);
    const uint32_t resourceRva = b.u32(directories + 16);
    std::vector<Section> sections;
    const uint64_t table = optional + optionalSize;
    if (sectionCount > kMaxSections || !b.holds(table, uint64_t{sectionCount} * 40)) {
        error = kNotADll;
        return false;
    }
    for (uint32_t i = 0; i < sectionCount; ++i) {
        const uint64_t s = table + uint64_t{i} * 40;
        sections.push_back({b.u32(s + 12), std::max(b.u32(s + 8), b.u32(s + 16)), b.u32(s + 20)});
    }
    const uint64_t root = map_rva(sections, resourceRva);
    if (root == 0) {
        error = kNotADll;
        return false;
    }
    const auto resources = read_rcdata_resources(b, sections, root);
    if (!resources) {
        error = kNotADll;
        return false;
    }
    const auto& blobs = *resources;

    std::unordered_map<uint32_t, std::vector<uint8_t>> modules;
    lsfg::ShaderMap fresh;
    for (const lsfg::ShaderTableRow& row : lsfg::shader_table()) {
        auto translated = modules.find(row.resourceId);
        if (translated == modules.end()) {
            const auto found = blobs.find(row.resourceId);
            const std::span<const uint8_t> blob =
                found == blobs.end() ? std::span<const uint8_t>{}
                                     : std::span<const uint8_t>(dll).subspan(found->second.offset, found->second.size);
            if (blob.size() < 4 || std::memcmp(blob.data(), "DXBC", 4) != 0) {
                error = kNoShaders;
                return false;
            }
            bool ok = true;
            try {
                translated = modules.emplace(row.resourceId, to_bytes(translate(blob))).first;
            } catch (const dxtr::DxtrError&) {
                ok = false;
            } catch (const std::exception&) {
                ok = false;
            }
            if (!ok) {
                error =
                    "One of the DLL's shaders couldn't be translated (shader " + std::to_string(row.resourceId) + ").";
                return false;
            }
        }
        fresh[row.name] = translated->second;
    }
    shaders = std::move(fresh);
    return true;
}

bool load_lossless_shaders(const fs::path& dll, const fs::path& cache, lsfg::ShaderMap& shaders, std::string& error) {
    std::vector<uint8_t> bytes;
    bool tooLarge = false;
    if (!read_file(dll, bytes, kMaxDllBytes, tooLarge)) {
        error = "Lossless.dll couldn't be opened.";
        return false;
    }
    if (tooLarge) {
        error = kNotADll;
        return false;
    }
    const uint64_t digest = lsfg::fnv1a64(bytes.data(), bytes.size());
    if (!cache.empty()) {
        std::vector<uint8_t> cached;
        bool cacheTooLarge = false;
        lsfg::ShaderMap fromCache;
        if (read_file(cache, cached, kMaxDllBytes, cacheTooLarge) && !cacheTooLarge &&
            lsfg::read_shader_cache(cached, digest, fromCache)) {
            shaders = std::move(fromCache);
            return true;
        }
    }
    lsfg::ShaderMap translated;
    if (!translate_lossless_shaders(bytes, translated, error)) return false;
    if (!cache.empty()) write_cache(cache, digest, translated);
    shaders = std::move(translated);
    return true;
}
