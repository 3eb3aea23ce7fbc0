/*
 * Maps a pack's texture entries to image files and settles how each match is loaded and shifted.
 * resolvePaths drives the work: it walks the file system once to index files by the key in their
 * names, then looks up entries without a path in that index and probes the file system for entries
 * with one. Hits go into a table keyed by hash, with the operation and shift that resolveOperation
 * and resolveShift pick through wildcardMatch. The database's own settings are stored beside the
 * results, so resolveOperations and resolveShifts can redo the choice after filters or defaults
 * change, without another walk.
 */
#include <string_view>

#include "Lumo/replacement_database.hpp"
#include "platform/paths.hpp"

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

// The key an image file gives under the pack's naming convention, or nothing. Runs once per listed
// file, so it works on views rather than building paths.
bool automatic_key(std::string_view relativePath, ReplacementAutoPath autoPath, std::string& key) {
    const size_t slash = relativePath.find_last_of("/\\");
    const std::string_view name = slash == std::string_view::npos ? relativePath : relativePath.substr(slash + 1);
    // The extension runs from the name's last "."; a name whose only "." is its first byte has none.
    const size_t dot = name.rfind('.');
    // The distance of 4 counts the dot itself: in "a.png" the dot is at 1 and the size is 5, so 5
    // - 1 = 4 passes, while "a.jpeg" gives 5 and is refused.
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4) return false;
    char extension[4];
    for (size_t i = 0; i < 4; ++i) {
        const char c = name[dot + i];
        extension[i] = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    }
    if (std::string_view(extension, 4) != ".dds" && std::string_view(extension, 4) != ".png") return false;
    std::string_view text;
    if (autoPath == ReplacementAutoPath::Lumo) {
        text = name.substr(0, name.find('.'));
    } else {
        const size_t hash = name.find('#');
        const size_t underscore = name.rfind('_');
        // The text lies between the first "#" and the last "_": "x#ab#c_d.png" gives "ab#c". In
        // "a_b#c.png" the "#" is at 3 and the "_" at 1, so there is no such span and the unsigned
        // subtraction below would wrap.
        if (hash == std::string_view::npos || underscore == std::string_view::npos || hash >= underscore) return false;
        text = name.substr(hash + 1, underscore - hash - 1);
    }
    key.assign(text);
    for (char& c : key) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return true;
}

}  // namespace

namespace {

// The text must be at least as long as the wildcard, which the callers check first. Bytes beyond
// the wildcard's length are not looked at.
bool same_or_any(std::string_view wildcard, std::string_view text) {
    for (size_t i = 0; i < wildcard.size(); ++i) {
        if (wildcard[i] != '?' && wildcard[i] != text[i]) return false;
    }
    return true;
}

}  // namespace

bool wildcardMatch(const std::string& wildcard, const std::string& path) {
    // Filters are mostly "prefix*" or "*.ext", and every path meets every filter, so the literal head
    // before the first star and tail after the last are settled first, without backtracking: no star
    // can take their characters.
    const size_t firstStar = wildcard.find('*');
    if (firstStar == std::string::npos) {
        return wildcard.size() == path.size() && same_or_any(wildcard, path);
    }
    const size_t tail = wildcard.size() - wildcard.rfind('*') - 1;
    // Head and tail may not overlap: "ab*ba" needs 2 + 2 bytes, so "aba" with 3 fails here. The
    // check also keeps the lengths computed below from wrapping.
    if (path.size() < firstStar + tail) return false;
    if (!same_or_any(std::string_view(wildcard).substr(0, firstStar), path)) return false;
    if (!same_or_any(std::string_view(wildcard).substr(wildcard.size() - tail),
                     std::string_view(path).substr(path.size() - tail))) {
        return false;
    }
    // The middle starts and ends with a star: the first star backtracks, later ones restart it.
    const std::string_view pattern = std::string_view(wildcard).substr(firstStar, wildcard.size() - tail - firstStar);
    // For "a*b*c" against "aXbYbZc" this leaves the pattern "*b*" and the text "XbYbZ".
    const std::string_view text = std::string_view(path).substr(firstStar, path.size() - tail - firstStar);
    size_t p = 0;
    size_t s = 0;
    size_t star = std::string::npos;
    size_t starStart = 0;
    while (s < text.size()) {
        // A star is a star whatever byte it meets, a "*" of the path included.
        if (p < pattern.size() && pattern[p] == '*') {
            star = p;
            starStart = s;
            ++p;
        } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[s])) {
            ++p;
            ++s;
        } else if (star != std::string::npos) {
            // On a mismatch the latest star takes one more byte and matching restarts just after
            // it. Earlier stars need no second try: they were left at their earliest match, which
            // gives the latest star the most text to work with.
            s = ++starStart;
            p = star + 1;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

// An explicit operation from the database wins outright. For Auto the filters run in order without
// stopping, so the last match decides. The result can still be Auto when the default is Auto and
// no filter changes it.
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
        // Starts from databaseOperation and not from the current operation, so the result of an
        // earlier filter does not stick as if the database had asked for it.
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

// Adds to resolvedHashes and streamedPaths without clearing them, so a hash already present from
// an earlier call keeps its entry. streamedPaths may be null, fileSystem may not.
void ReplacementDatabase::resolvePaths(const FileSystem* fileSystem, uint32_t directoryIndex,
                                       std::unordered_map<uint64_t, ReplacementResolvedPath>& resolvedHashes,
                                       std::unordered_set<std::string>* streamedPaths) const {
    std::unordered_map<std::string, std::string> automaticPaths;
    automaticPaths.reserve(textures.size());
    resolvedHashes.reserve(resolvedHashes.size() + textures.size());
    const auto end = fileSystem->end();
    std::string key;
    for (auto it = fileSystem->begin(); !it->equals(*end); it->next()) {
        const std::string& relativePath = it->path();
        if (automatic_key(relativePath, config.autoPath, key)) {
            // A later file with the same key replaces the earlier one, so the walk order decides
            // between duplicates. The moved-from key is assigned afresh before it is read again.
            automaticPaths.insert_or_assign(std::move(key), with_forward_slashes(relativePath));
        }
    }

    auto record = [&](uint64_t hash, const std::string& relativePath, const ReplacementTexture& texture) {
        // Within one source the first entry of a hash whose image exists keeps the hash.
        const auto [slot, added] = resolvedHashes.try_emplace(hash);
        if (!added) return;
        ReplacementResolvedPath& resolved = slot->second;
        resolved.directoryIndex = directoryIndex;
        resolved.hash = hash;
        resolved.relativePath = relativePath;
        resolved.operation = resolveOperation(relativePath, texture.operation);
        resolved.databaseOperation = texture.operation;
        resolved.shift = resolveShift(relativePath, texture.shift);
        resolved.databaseShift = texture.shift;
        if (resolved.operation == ReplacementOperation::Preload && streamedPaths) streamedPaths->insert(relativePath);
    };

    for (const ReplacementTexture& texture : textures) {
        if (!texture.path.empty()) {
            const std::string base = removeKnownExtension(with_forward_slashes(texture.path));
            // A database path must name a file of its own pack.
            if (!platform::is_contained_relative_path(base)) continue;
            for (const char* extension : ReplacementKnownExtensions) {
                // Extensions are tried in the list's order and the first existing file wins,
                // whatever extension the database path had: "a.png" can resolve to "a.dds" if
                // ".dds" is tried first.
                const std::string canonical = fileSystem->makeCanonical(base + extension);
                if (!canonical.empty() && fileSystem->exists(canonical)) {
                    record(texture.hashes.lumoHash(), with_forward_slashes(canonical), texture);
                    break;
                }
            }
        } else {
            // The entry's text is compared as written while the index keys are lower case, so a
            // text with upper-case letters finds nothing.
            const std::string& entryKey =
                config.autoPath == ReplacementAutoPath::Lumo ? texture.hashes.lumo : texture.hashes.rice;
            if (const auto found = automaticPaths.find(entryKey); found != automaticPaths.end()) {
                record(texture.hashes.lumoHash(), found->second, texture);
            }
        }
    }
}

}  // namespace Lumo
