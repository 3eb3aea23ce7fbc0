/*
 * Exercises the matching of a draw against named presets: building a key from a draw and its
 * tiles, comparing the texture hashes of two keys, choosing tests by attribute bits, and
 * remembering the answer for a key. Most keys are made by hand with keyWith, while Library pairs a
 * PresetLibrary with the material map that matchDrawCall takes as its second argument. In the
 * library tests the order of calls matters, because a key's first match fixes its answer and the
 * order in which materials are first copied fixes their indices.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "lumo/configuration/presets.hpp"
#include "lumo/workload/workload.hpp"

namespace Lumo {
namespace {

// Both are nonzero and differ from each other; zero would not do, since a zero slot means that no
// hash is there.
constexpr uint64_t kA = 0xA1A1A1A1A1A1A1A1ull;
constexpr uint64_t kB = 0xB2B2B2B2B2B2B2B2ull;

// The enum value is a bit position, not a mask, so the bits of several attributes are joined with
// |.
constexpr uint64_t bit(DrawAttribute attribute) { return 1ull << static_cast<uint32_t>(attribute); }

// Fills the slots from 0 up and leaves the rest at their default. The list may hold at most eight
// hashes, the size of tmemHashes.
DrawCallKey keyWith(std::vector<uint64_t> hashes) {
    DrawCallKey key;
    for (size_t i = 0; i < hashes.size(); i++) key.tmemHashes[i] = hashes[i];
    return key;
}

// A draw whose tiles are the given records, after one unrelated tile of another draw.
struct TiledDraw {
    DrawData data;
    DrawCall draw;
    explicit TiledDraw(const std::vector<DrawCallTile>& tiles) {
        DrawCallTile other;
        other.textureHash = 0xDEAD;
        data.callTiles.push_back(other);
        for (const DrawCallTile& tile : tiles) data.callTiles.push_back(tile);
        // The draw's tiles begin at index 1, behind the unrelated one, so a key that ignored
        // tileIndex would pick up 0xDEAD in slot 0.
        draw.tileIndex = 1;
        draw.tileCount = static_cast<uint32_t>(tiles.size());
    }
};

DrawCallTile tileHashed(uint64_t hash, bool samplesTileCopy = false) {
    DrawCallTile tile;
    tile.textureHash = hash;
    tile.usesTileCopy = samplesTileCopy ? 1 : 0;
    return tile;
}

TEST(DrawCallKey, TakesTheDrawsWordsAndTheHashesOfItsOwnTextureTiles) {
    // The second tile has a nonzero id of 7, so only its tile-copy flag can be what keeps it out
    // of slot 1.
    TiledDraw t({tileHashed(kA), tileHashed(7, true), tileHashed(0), tileHashed(kB)});
    t.draw.combineL = 1;
    t.draw.combineH = 2;
    t.draw.otherModeL = 3;
    t.draw.otherModeH = 4;
    t.draw.geometryMode = 5;
    const DrawCallKey key(t.draw, t.data);
    // The tile-copy tile's id and the hashless tile leave their slots zero; slots keep tile order.
    const uint64_t expected[8] = {kA, 0, 0, kB, 0, 0, 0, 0};
    // Comparing the whole array checks the four slots past the draw's tiles as well.
    EXPECT_EQ(std::memcmp(key.tmemHashes, expected, sizeof(expected)), 0);
    EXPECT_EQ(key.combineL, 1u);
    EXPECT_EQ(key.combineH, 2u);
    EXPECT_EQ(key.otherModeL, 3u);
    EXPECT_EQ(key.otherModeH, 4u);
    EXPECT_EQ(key.geometryMode, 5u);
    // The padding is among the 88 bytes that are hashed, so a stray value here would give two
    // equal draws different hashes.
    EXPECT_EQ(key.padding, 0u);
}

TEST(DrawCallKey, ADrawWithMoreThanEightTilesFillsOnlyTheEightSlots) {
    std::vector<DrawCallTile> tiles;
    // Tile n has hash n and lands in slot n - 1, so slot 7 holds 8, and 9 and 10 have no slot.
    for (uint64_t i = 1; i <= 10; i++) tiles.push_back(tileHashed(i));
    TiledDraw t(tiles);
    const DrawCallKey key(t.draw, t.data);
    EXPECT_EQ(key.tmemHashes[7], 8u);
    EXPECT_EQ(key.combineL, 0u);  // the slot after the last is not written over
}

TEST(DrawCallKey, HashInclusionSkipsOwnZerosAndStopsAtTheOthersFirstZero) {
    struct Case {
        const char* name;
        std::vector<uint64_t> a, b;
        bool included;
    };
    // The two sides treat zero differently: {0, kA} is included in {kA}, but {kA} is not included
    // in {0, kA}, because the search of the other list ends at its first zero.
    const Case cases[] = {
        {"no hashes are in anything", {}, {kA}, true},
        {"one in two", {kA}, {kB, kA}, true},
        {"two in one", {kA, kB}, {kA}, false},
        {"own zero slots are skipped", {0, kA}, {kA}, true},
        {"the other's zero ends its list", {kA}, {0, kA}, false},
        {"the other's list after a zero is not searched", {kB}, {kA, 0, kB}, false},
        {"a repeated hash", {kA, kA}, {kA}, true},
    };
    for (const Case& c : cases) EXPECT_EQ(keyWith(c.a).hashesIncludedIn(keyWith(c.b)), c.included) << c.name;
}

TEST(PresetDrawCall, TheFilterRunsOnlyTheTestsItsAttributesChoose) {
    struct Case {
        const char* name;
        uint64_t attribute;
        DrawCallKey preset;
        DrawCallKey tested;
        bool matches;
    };
    // Builds a key with no texture hashes, so that a case varies only the mode words.
    const auto words = [](uint32_t combineL, uint32_t combineH, uint32_t otherModeL, uint32_t otherModeH,
                          uint32_t geometryMode) {
        DrawCallKey key;
        key.combineL = combineL;
        key.combineH = combineH;
        key.otherModeL = otherModeL;
        key.otherModeH = otherModeH;
        key.geometryMode = geometryMode;
        return key;
    };
    const uint64_t texture = bit(DrawAttribute::Texture);
    const uint64_t combine = bit(DrawAttribute::Combine);
    const uint64_t otherMode = bit(DrawAttribute::OtherMode);
    const uint64_t geometry = bit(DrawAttribute::GeometryMode);
    // No slot is zero, so none is skipped as empty, and ~0 is not among the hashes of the tested
    // draw.
    DrawCallKey allOnes;
    for (uint64_t& hash : allOnes.tmemHashes) hash = ~0ull;
    // Texture cases need inclusion both ways: {kA} lies within {kA, kB}, but kB is not found on
    // the way back. The combiner test passes when either of its words is equal, while the
    // other-mode and geometry tests compare only the bits under their masks.
    const Case cases[] = {
        {"no tests match anything", 0, keyWith({kA}), words(1, 2, 3, 4, 5), true},
        {"other attribute bits test nothing", bit(DrawAttribute::PrimColor), keyWith({kA}), keyWith({kB}), true},
        {"no textures match an untextured draw", texture, {}, {}, true},
        {"no textures do not match a textured draw", texture, {}, keyWith({kA}), false},
        {"the hash sets must be equal", texture, keyWith({kA}), keyWith({kA, kB}), false},
        {"a repeated hash is the same set", texture, keyWith({kA}), keyWith({kA, kA}), true},
        {"order does not matter", texture, keyWith({kB, kA}), keyWith({kA, kB}), true},
        {"a first tile that samples a tile copy hides the rest", texture, keyWith({kA}), keyWith({0, kA}), false},
        {"the older form's hashes match no real draw", texture, allOnes, keyWith({kA, kB}), false},
        {"the low combiner word", combine, words(1, 2, 0, 0, 0), words(1, 9, 0, 0, 0), true},
        {"the high combiner word alone", combine, words(1, 2, 0, 0, 0), words(9, 2, 0, 0, 0), true},
        {"neither combiner word", combine, words(1, 2, 0, 0, 0), words(9, 9, 0, 0, 0), false},
        {"other modes outside the masks differ", otherMode, words(0, 0, 0x0F, 0xF0, 0), words(0, 0, 0x1F, 0xF1, 0),
         true},
        {"a low other mode bit in the mask", otherMode, words(0, 0, 0x0F, 0, 0), words(0, 0, 0x0E, 0, 0), false},
        {"a high other mode bit in the mask", otherMode, words(0, 0, 0, 0xF0, 0), words(0, 0, 0, 0x70, 0), false},
        {"a geometry mode bit in the mask", geometry, words(0, 0, 0, 0, 0x0F), words(0, 0, 0, 0, 0x0B), false},
        {"a geometry mode bit outside it", geometry, words(0, 0, 0, 0, 0x0F), words(0, 0, 0, 0, 0x1F), true},
        {"every test must pass", combine | geometry, words(1, 2, 0, 0, 0x0F), words(1, 2, 0, 0, 0x0B), false},
    };
    for (const Case& c : cases) {
        PresetDrawCall preset;
        preset.key = c.preset;
        // All cases share these masks. A low word of 0x1F agrees with 0x0F because 0x1F & 0x0F is
        // 0x0F, while 0x0E fails on bit 0; a high word of 0x70 fails on bit 7 of 0xF0.
        preset.mask.otherModeL = 0x0F;
        preset.mask.otherModeH = 0xF0;
        preset.mask.geometryMode = 0x0F;
        preset.mask.attribute = c.attribute;
        EXPECT_EQ(preset.matches(c.tested), c.matches) << c.name;
    }
}

// Draw-call presets by name, each naming a material and matching every key unless told otherwise.
struct Library {
    PresetLibrary library;
    std::map<std::string, PresetMaterial> materials;
    Library() {
        // The two scales differ, so a test can tell from lightScale which material was copied to
        // an index.
        materials["gloss"].lightScale = 2.0f;
        materials["matte"].lightScale = 3.0f;
    }
    // The material is given by name only and need not exist in materials. Adding a name again
    // changes the preset already there.
    void add(const std::string& name, const std::string& material, bool enabled = true) {
        PresetDrawCall& preset = library.presets[name];
        preset.materialPresetName = material;
        preset.enabled = enabled;
    }
    // Returns the indices into library.materials, in match order. They are copied out at once, so
    // no result depends on iterators that a later match could affect.
    std::vector<uint32_t> match(const DrawCallKey& key) {
        std::vector<uint32_t> indices;
        const auto [first, last] = library.matchDrawCall(key, materials);
        for (auto it = first; it != last; ++it) indices.push_back(it->second);
        return indices;
    }
};

TEST(PresetLibrary, WithoutPresetsEveryKeyMatchesNothingAndIsRemembered) {
    Library l;
    EXPECT_TRUE(l.match(keyWith({kA})).empty());
    // An empty answer is remembered too: the key gets an entry although matchIndices gains
    // nothing.
    EXPECT_EQ(l.library.matchedKeys.size(), 1u);
    EXPECT_TRUE(l.library.matchedKeys.begin()->second);
    EXPECT_TRUE(l.library.matchIndices.empty());
}

TEST(PresetLibrary, MatchesListThePresetsInNameOrderWithEachMaterialCopiedOnce) {
    Library l;
    l.add("c", "gloss");
    l.add("a", "matte");
    l.add("b", "gloss");
    // The material of "d" is not in the map and "e" is disabled, so neither contributes an index.
    l.add("d", "missing");
    l.add("e", "matte", false);
    // Presets "a", "b", "c": matte is copied first, gloss second; "c" reuses gloss's copy.
    EXPECT_EQ(l.match({}), (std::vector<uint32_t>{0, 1, 1}));
    ASSERT_EQ(l.library.materials.size(), 2u);
    EXPECT_EQ(l.library.materials[0].lightScale, 3.0f);
    EXPECT_EQ(l.library.materials[1].lightScale, 2.0f);
    EXPECT_EQ(l.library.materialIndices.at("gloss"), 1u);
}

TEST(PresetLibrary, AKeyIsMatchedOnceAndKeepsTheMaterialsAsTheyWereThen) {
    Library l;
    l.add("a", "gloss");
    // The first match below takes the copy of gloss while its scale is still 2.
    const DrawCallKey key = keyWith({kA});
    EXPECT_EQ(l.match(key), (std::vector<uint32_t>{0}));
    // Neither a new preset nor an edited material reaches a key that was matched.
    l.add("b", "matte");
    l.materials["gloss"].lightScale = 9.0f;
    EXPECT_EQ(l.match(key), (std::vector<uint32_t>{0}));
    // This reads the library's own copy; only the caller's map holds the new 9.
    EXPECT_EQ(l.library.materials[0].lightScale, 2.0f);
    // Another key walks the presets again, and finds the copy of gloss already made.
    EXPECT_EQ(l.match(keyWith({kB})), (std::vector<uint32_t>{0, 1}));
    EXPECT_EQ(l.library.materials.size(), 2u);
}

// Enough keys to collide in every set of the recent ranges, matched again after each new key has
// inserted entries, which may move nodes: every answer must stay the key's own.
TEST(PresetLibrary, ManyKeysMatchedInTurnEachKeepTheirOwnMaterials) {
    Library l;
    l.add("a", "gloss");
    l.add("b", "matte");
    l.library.presets["a"].mask.attribute = bit(DrawAttribute::Combine);
    // Either combiner word is enough for a match, and the keys leave combineH at zero, so this
    // value rules out a match through the high word.
    l.library.presets["a"].key.combineH = 0xFFFFFFFF;  // only combineL 1 matches
    l.library.presets["a"].key.combineL = 1;
    // Odd keys have combineL 1 and match both "a" and "b"; even keys match "b" alone, whose matte
    // has index 1.
    const auto expected = [](uint32_t i) {
        return i % 2 == 1 ? std::vector<uint32_t>{0, 1} : std::vector<uint32_t>{1};
    };
    std::vector<DrawCallKey> keys(3000);
    for (uint32_t i = 0; i < keys.size(); i++) {
        // Counting from 1 gives each key its own nonzero hash.
        keys[i].tmemHashes[0] = i + 1;
        keys[i].combineL = i % 2;
    }
    // Gloss is copied first, by the first key with combineL 1.
    l.match(keys[1]);
    // In the first round new keys are added between lookups of old ones; in the second every key
    // is already known.
    for (uint32_t round = 0; round < 2; round++) {
        for (uint32_t i = 0; i < keys.size(); i++) {
            ASSERT_EQ(l.match(keys[i]), expected(i)) << "key " << i << ", round " << round;
            // Goes back to a key matched earlier, such as key 1499 when i is 2999, to show that
            // insertions since then left its answer alone.
            ASSERT_EQ(l.match(keys[i / 2]), expected(i / 2)) << "key " << i / 2 << ", round " << round;
        }
    }
    EXPECT_EQ(l.library.matchedKeys.size(), keys.size());
    // The 1500 odd keys have two entries each and the 1500 even keys one, 4500 in all; repeated
    // matches add none.
    EXPECT_EQ(l.library.matchIndices.size(), keys.size() / 2 * 3);
}

TEST(PresetLibrary, TheKeyHashIsXXH3OfTheKeys88Bytes) {
    // The references are `xxhsum -H3` of the key's bytes written out little-endian: eight hashes, the
    // five words and the zero padding.
    DrawCallKey key = keyWith({0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0, 0, 0, 0, 0, 0x8000000000000001ull});
    // The five words all differ, so exchanging two of them would change the hash.
    key.combineL = 0x11111111;
    key.combineH = 0x22222222;
    key.otherModeL = 0x33333333;
    key.otherModeH = 0x44444444;
    key.geometryMode = 0x55555555;
    Library l;
    l.match(key);
    l.match(DrawCallKey{});
    // The map is keyed by the hash itself, so a count of 1 means the library hashed exactly the
    // reference bytes.
    EXPECT_EQ(l.library.matchedKeys.count(0x2067b39730b33dd0ull), 1u);
    EXPECT_EQ(l.library.matchedKeys.count(0xaf60304232a17df2ull), 1u);
}

TEST(DrawCallPresetInspector, APickedDrawBecomesAScratchPresetMatchingOnlyItsOwnKey) {
    DrawCallPresetInspector inspector;
    EXPECT_STREQ(inspector.windowName, "Draw call library");
    EXPECT_TRUE(inspector.scratchPreset.enabled);
    EXPECT_FALSE(inspector.drawCallPicked);
    DrawCallKey picked = keyWith({kA});
    picked.combineL = 1;
    picked.otherModeH = 0x00100000;
    inspector.inspect(picked);
    EXPECT_TRUE(inspector.drawCallPicked);
    EXPECT_TRUE(inspector.scratchPreset.matches(picked));
    DrawCallKey otherMode = picked;
    // Bit 0 is clear in the picked draw, so the scratch preset's mask has to cover clear bits as
    // well as set ones.
    otherMode.otherModeH ^= 1;
    DrawCallKey otherTexture = picked;
    // The picked hash is still present; the added one alone makes the two sets unequal.
    otherTexture.tmemHashes[1] = kB;
    DrawCallKey otherGeometry = picked;
    // The picked draw's geometry mode is zero, and a zero word must be compared like any other.
    otherGeometry.geometryMode = 4;
    EXPECT_FALSE(inspector.scratchPreset.matches(otherMode));
    EXPECT_FALSE(inspector.scratchPreset.matches(otherTexture));
    EXPECT_FALSE(inspector.scratchPreset.matches(otherGeometry));
}

}  // namespace
}  // namespace Lumo
