// lumo/presets.hpp: draw-call keys, the filter test and the library's match cache.
#include <utility>
#include <xxhash.h>

#include "lumo/configuration/presets.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {

DrawCallKey::DrawCallKey(const DrawCall& draw, const DrawData& data) {
    combineL = draw.combineL;
    combineH = draw.combineH;
    otherModeL = draw.otherModeL;
    otherModeH = draw.otherModeH;
    geometryMode = draw.geometryMode;
    // The RDP has 8 tile descriptors; a draw never has more tiles, and a key never more slots.
    for (uint32_t i = 0; i < draw.tileCount && i < 8; i++) {
        const size_t index = static_cast<size_t>(draw.tileIndex) + i;
        if (index >= data.callTiles.size()) break;
        const DrawCallTile& tile = data.callTiles[index];
        // A tile that samples a framebuffer tile copy holds the copy's id where the hash would be.
        if (tile.textureHash != 0 && tile.usesTileCopy == 0) tmemHashes[i] = tile.textureHash;
    }
}

bool DrawCallKey::hashesIncludedIn(const DrawCallKey& other) const {
    for (uint64_t hash : tmemHashes) {
        if (hash == 0) continue;
        bool found = false;
        for (uint64_t theirs : other.tmemHashes) {
            // A zero slot ends the other key's list.
            if (theirs == 0) break;
            if (theirs == hash) {
                found = true;
                break;
            }
        }
        if (!found) return false;
    }
    return true;
}

bool PresetDrawCall::matches(const DrawCallKey& other) const {
    const auto tests = [this](DrawAttribute attribute) {
        return ((mask.attribute >> static_cast<uint32_t>(attribute)) & 1) != 0;
    };
    if (tests(DrawAttribute::Texture) && !(key.hashesIncludedIn(other) && other.hashesIncludedIn(key))) return false;
    // One matching combiner word is enough.
    if (tests(DrawAttribute::Combine) && key.combineL != other.combineL && key.combineH != other.combineH) return false;
    if (tests(DrawAttribute::OtherMode) && (((other.otherModeL ^ key.otherModeL) & mask.otherModeL) != 0 ||
                                            ((other.otherModeH ^ key.otherModeH) & mask.otherModeH) != 0)) {
        return false;
    }
    if (tests(DrawAttribute::GeometryMode) && ((other.geometryMode ^ key.geometryMode) & mask.geometryMode) != 0) {
        return false;
    }
    return true;
}

PresetLibrary::MatchRange PresetLibrary::matchDrawCall(const DrawCallKey& key,
                                                       const std::map<std::string, PresetMaterial>& materialPresets) {
    const uint64_t hash = XXH3_64bits(&key, sizeof(key));
    // Two ways per set, the most recent first, so that two keys of one set in turn do not push each
    // other out.
    RecentMatch* set = &recentMatches_[(hash % (kRecentMatches / 2)) * 2];
    const uint64_t tag = hash + 1;
    if (tag != 0 && set[0].tag == tag) return set[0].range;
    if (tag != 0 && set[1].tag == tag) {
        std::swap(set[0], set[1]);
        return set[0].range;
    }
    const auto remember = [set, tag](const MatchRange& range) {
        set[1] = set[0];
        set[0] = {tag, range};
        return range;
    };
    const MatchRange cached = matchIndices.equal_range(hash);
    bool& matched = matchedKeys[hash];
    if (cached.first != cached.second || matched) return remember(cached);
    matched = true;
    MatchIndices::iterator last = matchIndices.end();
    for (const auto& [name, preset] : presets) {
        if (!preset.enabled || !preset.matches(key)) continue;
        const auto material = materialPresets.find(preset.materialPresetName);
        if (material == materialPresets.end()) continue;
        auto [index, added] = materialIndices.try_emplace(material->first, static_cast<uint32_t>(materials.size()));
        if (added) materials.push_back(material->second);
        // Each entry goes in after the previous one of this key, so that the range lists the presets in
        // name order and a later material overrides an earlier one.
        last = last == matchIndices.end() ? matchIndices.emplace(hash, index->second)
                                          : matchIndices.emplace_hint(last, hash, index->second);
    }
    if (last != matchIndices.end()) {
        for (RecentMatch& forgotten : recentMatches_) forgotten.tag = 0;
    }
    return remember(matchIndices.equal_range(hash));
}

void DrawCallPresetInspector::inspect(const DrawCallKey& key) {
    scratchPreset.key = key;
    scratchPreset.mask.otherModeL = scratchPreset.mask.otherModeH = scratchPreset.mask.geometryMode = 0xFFFFFFFFu;
    scratchPreset.mask.attribute = ~0ull;
    drawCallPicked = true;
}

}  // namespace Lumo
