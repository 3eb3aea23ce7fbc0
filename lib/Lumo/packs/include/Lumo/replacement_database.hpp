// A texture pack's database "lumo.json": which image replaces which texture and how it is loaded
// and sampled, the pack-wide defaults and wildcard filters, and the resolution of every entry to an
// image file that the pack's file system holds.
//
// Used by the pack loader, the texture cache's editing services and the replacement map, always
// under the texture-map mutex: the database has no lock of its own. Reading a document throws
// nlohmann::json::type_error for a value of the wrong JSON type (the caller reads into a fresh
// database and drops it on error); enumerations never fail and numbers too large saturate. A path
// that an entry names is used only when it stays inside the pack: an absolute path, one with a drive
// or server, or one that climbs with ".." (platform::is_contained_relative_path) resolves to nothing
// (links the user made inside the pack still work).
#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "Lumo/file_system.hpp"

namespace Lumo {

enum class ReplacementOperation : int32_t { Preload = 0, Stream = 1, Stall = 2, Auto = 3 };
enum class ReplacementShift : int32_t { None = 0, Half = 1, Auto = 2 };
enum class ReplacementAutoPath : int32_t { Lumo = 0, Rice = 1 };

inline constexpr const char* ReplacementDatabaseFilename = "lumo.json";
inline constexpr const char* ReplacementLowMipCacheFilename = "lumo-low-mip-cache.bin";
inline constexpr const char* ReplacementPackExtension = ".lmz";
// Also the order in which an entry's image is looked for.
inline constexpr const char* ReplacementKnownExtensions[2] = {".dds", ".png"};

struct ReplacementConfiguration {
    ReplacementAutoPath autoPath = ReplacementAutoPath::Lumo;
    ReplacementOperation defaultOperation = ReplacementOperation::Stream;
    ReplacementShift defaultShift = ReplacementShift::Half;
    uint32_t configurationVersion = 3;
    uint32_t hashVersion = 5;
    bool operator==(const ReplacementConfiguration&) const = default;
};

struct ReplacementHashes {
    std::string lumo;  // 16 lower-case hex digits, or empty
    std::string rice;  // key of the Rice naming convention, lower case, or empty
    // The lumo text read as strtoull reads base 16: 0 without digits, the largest value on overflow.
    uint64_t lumoHash() const;
    bool operator==(const ReplacementHashes&) const = default;
};

struct ReplacementTexture {
    std::string path;  // relative to the pack root, as a rule without extension; empty: found by autoPath
    ReplacementHashes hashes;
    ReplacementOperation operation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    bool operator==(const ReplacementTexture&) const = default;
};

struct ReplacementOperationFilter {
    std::string wildcard;
    ReplacementOperation operation = ReplacementOperation::Stream;
    bool operator==(const ReplacementOperationFilter&) const = default;
};

struct ReplacementShiftFilter {
    std::string wildcard;
    ReplacementShift shift = ReplacementShift::Half;
    bool operator==(const ReplacementShiftFilter&) const = default;
};

// One entry bound to an existing image file, in a source's table of resolved hashes.
struct ReplacementResolvedPath {
    uint32_t directoryIndex = 0;
    uint64_t hash = 0;
    std::string relativePath;                                     // "/" separators, extension included
    ReplacementOperation operation = ReplacementOperation::Auto;  // after filters and defaults
    ReplacementOperation databaseOperation = ReplacementOperation::Auto;
    ReplacementShift shift = ReplacementShift::Auto;
    ReplacementShift databaseShift = ReplacementShift::Auto;
    bool operator==(const ReplacementResolvedPath&) const = default;
};

struct ReplacementDatabase {
    ReplacementConfiguration config;
    std::vector<ReplacementTexture> textures;
    std::vector<ReplacementOperationFilter> operationFilters;  // the last matching filter rules
    std::vector<ReplacementShiftFilter> shiftFilters;
    std::vector<std::string> extraFiles;                 // carried through unchanged
    std::unordered_map<uint64_t, uint32_t> hashToIndex;  // derived from textures, never written

    // Replaces the entry with the same lumoHash in place, or appends; returns the entry's index.
    uint32_t addReplacement(const ReplacementTexture& texture);
    // A default entry (empty lumo text) when the hash has none.
    ReplacementTexture getReplacement(uint64_t hash) const;
    // Call after changing textures other than through addReplacement.
    void buildHashMap();

    ReplacementOperation resolveOperation(const std::string& relativePath, ReplacementOperation operation) const;
    ReplacementShift resolveShift(const std::string& relativePath, ReplacementShift shift) const;
    void resolveOperations(std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes) const;
    void resolveShifts(std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes) const;
    // Binds every entry to an image of the file system and adds what it finds to the table (the first
    // entry of a hash wins), and the paths that resolve to Preload to the set when one is given.
    void resolvePaths(const FileSystem* fileSystem, uint32_t directoryIndex,
                      std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes,
                      std::unordered_set<std::string>* streamedPaths) const;
    // Without a trailing ".dds" or ".png" of any letter case.
    static std::string removeKnownExtension(const std::string& path);

    bool operator==(const ReplacementDatabase&) const = default;
};

// Exactly 16 lower-case hex digits.
std::string hashToString(uint64_t hash);

// "*" any run of bytes, "?" any one byte, case counts, "/" is not special.
bool wildcardMatch(const std::string& wildcard, const std::string& path);

void to_json(nlohmann::json& j, const ReplacementOperation& value);
void from_json(const nlohmann::json& j, ReplacementOperation& value);
void to_json(nlohmann::json& j, const ReplacementShift& value);
void from_json(const nlohmann::json& j, ReplacementShift& value);
void to_json(nlohmann::json& j, const ReplacementAutoPath& value);
void from_json(const nlohmann::json& j, ReplacementAutoPath& value);
void to_json(nlohmann::json& j, const ReplacementConfiguration& value);
void to_json(nlohmann::json& j, const ReplacementHashes& value);
void from_json(const nlohmann::json& j, ReplacementHashes& value);
void to_json(nlohmann::json& j, const ReplacementTexture& value);
void from_json(const nlohmann::json& j, ReplacementTexture& value);
void to_json(nlohmann::json& j, const ReplacementOperationFilter& value);
void from_json(const nlohmann::json& j, ReplacementOperationFilter& value);
void to_json(nlohmann::json& j, const ReplacementShiftFilter& value);
void from_json(const nlohmann::json& j, ReplacementShiftFilter& value);
void to_json(nlohmann::json& j, const ReplacementDatabase& value);
void from_json(const nlohmann::json& j, ReplacementDatabase& value);

}  // namespace Lumo
