#include <filesystem>

#include "Lumo/replacement_database.hpp"

namespace Lumo {
namespace {

std::string lower_ascii(std::string text) {
    for (char& c : text) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return text;
}

std::string with_forward_slashes(std::string text) {
    for (char& c : text) {
        if (c == '\\') c = '/';
    }
    return text;
}

// A database path must name a file of its own pack.
bool stays_inside_pack(const std::string& path) {
    if (path.empty() || path.front() == '/') return false;
    size_t start = 0;
    while (start <= path.size()) {
        const size_t end = std::min(path.find('/', start), path.size());
        if (path.compare(start, end - start, "..") == 0 && end - start == 2) return false;
        start = end + 1;
    }
    return true;
}

// The key an image file gives under the pack's naming convention, or nothing.
bool automatic_key(const std::string& relativePath, ReplacementAutoPath autoPath, std::string& key) {
    const std::string extension = lower_ascii(std::filesystem::path(relativePath).extension().string());
    if (extension != ".dds" && extension != ".png") return false;
    const size_t slash = relativePath.find_last_of("/\\");
    const std::string name = slash == std::string::npos ? relativePath : relativePath.substr(slash + 1);
    if (autoPath == ReplacementAutoPath::Lumo) {
        key = lower_ascii(name.substr(0, name.find('.')));
        return true;
    }
    const size_t hash = name.find('#');
    const size_t underscore = name.rfind('_');
    if (hash == std::string::npos || underscore == std::string::npos || hash >= underscore) return false;
    key = lower_ascii(name.substr(hash + 1, underscore - hash - 1));
    return true;
}

}  // namespace

bool wildcardMatch(const std::string& wildcard, const std::string& path) {
    size_t p = 0;
    size_t s = 0;
    size_t star = std::string::npos;
    size_t starStart = 0;
    while (s < path.size()) {
        if (p < wildcard.size() && (wildcard[p] == '?' || wildcard[p] == path[s])) {
            ++p;
            ++s;
        } else if (p < wildcard.size() && wildcard[p] == '*') {
            star = p;
            starStart = s;
            ++p;
        } else if (star != std::string::npos) {
            s = ++starStart;
            p = star + 1;
        } else {
            return false;
        }
    }
    while (p < wildcard.size() && wildcard[p] == '*') ++p;
    return p == wildcard.size();
}

ReplacementOperation ReplacementDatabase::resolveOperation(const std::string& relativePath,
                                                           ReplacementOperation operation) const {
    if (operation != ReplacementOperation::Auto) return operation;
    ReplacementOperation result = config.defaultOperation;
    for (const auto& filter : operationFilters) {
        if (wildcardMatch(filter.wildcard, relativePath)) result = filter.operation;
    }
    return result;
}

ReplacementShift ReplacementDatabase::resolveShift(const std::string& relativePath, ReplacementShift shift) const {
    if (shift != ReplacementShift::Auto) return shift;
    ReplacementShift result = config.defaultShift;
    for (const auto& filter : shiftFilters) {
        if (wildcardMatch(filter.wildcard, relativePath)) result = filter.shift;
    }
    return result;
}

void ReplacementDatabase::resolveOperations(
    std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes) const {
    for (auto& [hash, resolved] : resolvedHashes) {
        resolved.operation = resolveOperation(resolved.relativePath, resolved.databaseOperation);
    }
}

void ReplacementDatabase::resolveShifts(std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes) const {
    for (auto& [hash, resolved] : resolvedHashes) {
        resolved.shift = resolveShift(resolved.relativePath, resolved.databaseShift);
    }
}

std::string ReplacementDatabase::removeKnownExtension(const std::string& path) {
    if (path.size() >= 4) {
        const std::string ending = lower_ascii(path.substr(path.size() - 4));
        if (ending == ".dds" || ending == ".png") return path.substr(0, path.size() - 4);
    }
    return path;
}

void ReplacementDatabase::resolvePaths(const FileSystem* fileSystem, uint32_t directoryIndex,
                                       std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes,
                                       std::unordered_set<std::string>* streamedPaths) const {
    std::unordered_map<std::string, std::string> automaticPaths;
    const auto end = fileSystem->end();
    std::string key;
    for (auto it = fileSystem->begin(); !it->equals(*end); it->next()) {
        const std::string& relativePath = it->path();
        if (automatic_key(relativePath, config.autoPath, key)) {
            automaticPaths.insert_or_assign(key, with_forward_slashes(relativePath));
        }
    }

    auto record = [&](uint64_t hash, const std::string& relativePath, const ReplacementTexture& texture) {
        // Within one source the first entry of a hash whose image exists keeps the hash.
        if (resolvedHashes.contains(hash)) return;
        ReplacementResolvedPath resolved{directoryIndex,    hash,
                                         relativePath,      resolveOperation(relativePath, texture.operation),
                                         texture.operation, resolveShift(relativePath, texture.shift),
                                         texture.shift};
        if (resolved.operation == ReplacementOperation::Preload && streamedPaths) streamedPaths->insert(relativePath);
        resolvedHashes.emplace(hash, std::move(resolved));
    };

    for (const ReplacementTexture& texture : textures) {
        if (!texture.path.empty()) {
            const std::string base = removeKnownExtension(with_forward_slashes(texture.path));
            if (!stays_inside_pack(base)) continue;
            for (const char* extension : ReplacementKnownExtensions) {
                const std::string canonical = fileSystem->makeCanonical(base + extension);
                if (!canonical.empty() && fileSystem->exists(canonical)) {
                    record(texture.hashes.lumoHash(), with_forward_slashes(canonical), texture);
                    break;
                }
            }
        } else {
            const std::string& entryKey =
                config.autoPath == ReplacementAutoPath::Lumo ? texture.hashes.lumo : texture.hashes.rice;
            if (const auto found = automaticPaths.find(entryKey); found != automaticPaths.end()) {
                record(texture.hashes.lumoHash(), found->second, texture);
            }
        }
    }
}

}  // namespace Lumo
