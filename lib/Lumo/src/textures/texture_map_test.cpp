// The slot map's least-recently-used eviction and replacement bookkeeping, and the replacement map's
// reference counts, memory budget and eviction order, without the GPU.
#include "lumo/textures/texture_map.hpp"

#include <gtest/gtest.h>

namespace Lumo {
namespace {

// Builds a texture from plain numbers, with no GPU resource behind it. The result is a raw heap
// pointer, so each test must either hand it to a map, wrap it or delete it. memorySize defaults to
// 0, so a texture made without it adds nothing to the memory totals that the budget tests compare.
Texture* makeTexture(uint32_t width, uint32_t height, uint64_t memorySize = 0, uint32_t mipmaps = 1) {
    auto* texture = new Texture();
    texture->width = width;
    texture->height = height;
    texture->memorySize = memorySize;
    texture->mipmaps = mipmaps;
    return texture;
}

// The lifetime is the last use minus the creation, held between 8 and 128, and it is counted on
// from the last use. Each case asks for eviction one frame early and then on the exact frame, so a
// comparison that is off by one fails in either direction.
TEST(TextureMap, EvictionWaitsForTheTexturesLifetimeBetween8And128Frames) {
    struct Case {
        const char* name;
        uint64_t created;
        uint64_t lastUsed;
        uint64_t firstEvictedAt;
    };
    const Case cases[] = {
        {"short use keeps 8 frames", 10, 12, 20},     // lifetime 2, raised to 8: 12 + 8
        {"long use keeps as long", 10, 110, 210},     // lifetime 100: 110 + 100
        {"very long use keeps 128", 0, 1000, 1128},   // lifetime 1000, lowered to 128
        {"unused since creation keeps 8", 5, 5, 13},  // lifetime 0
        {"lifetime of exactly 128 keeps 128", 0, 128, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TextureMap map;
        map.add(0xAB, c.created, makeTexture(8, 8));
        TextureLookup lookup;
        // When both frames are equal the lookup is left out, so that case ages from the add alone.
        if (c.lastUsed != c.created) {
            ASSERT_TRUE(map.get(0xAB, c.lastUsed, lookup));
        }
        std::vector<uint64_t> evicted;
        // One frame early nothing may go. For the first case that is frame 19, since 12 + 8 = 20
        // is the first frame that counts as old enough.
        EXPECT_FALSE(map.evict(c.firstEvictedAt - 1, evicted));
        EXPECT_TRUE(evicted.empty());
        EXPECT_TRUE(map.evict(c.firstEvictedAt, evicted));
        EXPECT_EQ(evicted, std::vector<uint64_t>{0xAB});
        EXPECT_EQ(map.hashMap.count(0xAB), 0u);
        // The slot stays in the array as a null entry, so the indices of other slots do not move.
        // The texture itself is parked in evictedTextures instead of just being dropped.
        EXPECT_EQ(map.textures[0], nullptr);
        EXPECT_EQ(map.evictedTextures.size(), 1u);
    }
}

TEST(TextureMap, TheWalkStopsAtATextureUsedThisFrame) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    map.add(2, 0, makeTexture(4, 4));
    TextureLookup lookup;
    // The lookup moves texture 2 ahead of texture 1 in the use order, although 2 was also made at
    // frame 0.
    ASSERT_TRUE(map.get(2, 50, lookup));  // use order: 2 (frame 50), 1 (frame 0)
    std::vector<uint64_t> evicted;
    EXPECT_TRUE(map.evict(50, evicted));  // 1 is 50 frames old; the walk ends at 2
    EXPECT_EQ(evicted, std::vector<uint64_t>{1});

    // Texture 10 was made long before 11, but both were used this frame: neither goes.
    TextureMap second;
    // The lookups run 11 first and then 10, which leaves 11 at the old end of the use order, where
    // the walk begins. Its age is 0 frames, so the walk ends before it reaches 10.
    second.add(10, 0, makeTexture(4, 4));
    second.add(11, 90, makeTexture(4, 4));
    ASSERT_TRUE(second.get(11, 100, lookup));
    ASSERT_TRUE(second.get(10, 100, lookup));
    // The vector still holds hash 1 from the first map, and it must come back empty. So evict
    // clears its output even when it evicts nothing.
    EXPECT_FALSE(second.evict(100, evicted));
    EXPECT_TRUE(evicted.empty());
}

TEST(TextureMap, AnEvictedSlotIsTheNextOneHandedOut) {
    TextureMap map;
    map.add(1, 0, makeTexture(4, 4));
    // Added at frame 5, this texture is 5 frames old when frame 10 is evicted, which is below the
    // minimum of 8.
    map.add(2, 5, makeTexture(4, 4));
    std::vector<uint64_t> evicted;
    ASSERT_TRUE(map.evict(10, evicted));  // only texture 1 is 8 frames old
    EXPECT_EQ(evicted, std::vector<uint64_t>{1});
    map.add(3, 10, makeTexture(4, 4));
    // hashMap gives the slot index for a hash. Texture 3 gets slot 0, which texture 1 left, and
    // the array stays at two entries instead of growing.
    EXPECT_EQ(map.hashMap.at(3), 0u);
    EXPECT_EQ(map.textures.size(), 2u);
    EXPECT_EQ(map.versions[0], 2u);  // bumped by both textures it held
}

TEST(TextureMap, LookupsReportSizesScalesAndReplacements) {
    TextureMap map;
    map.add(7, 0, makeTexture(32, 16));
    TextureLookup lookup;
    // A miss reports slot 0, which is also the real slot of hash 7 here. A caller therefore has to
    // look at the return value and cannot tell a miss from the slot.
    EXPECT_FALSE(map.get(99, 0, lookup));
    EXPECT_EQ(lookup.slot, 0u);

    ASSERT_TRUE(map.get(7, 1, lookup));
    EXPECT_FALSE(lookup.textureReplaced);
    EXPECT_EQ(lookup.dimensions[0], 32.0f);
    EXPECT_EQ(lookup.dimensions[1], 16.0f);
    // The third dimension is the mipmap count: 1 for this texture, and 3 once the replacement
    // below is shown.
    EXPECT_EQ(lookup.dimensions[2], 1.0f);

    // The replacement is declared after the map, so it is destroyed first. The map's pointer to it
    // has to be cleared before the test ends, which the last line does.
    std::unique_ptr<Texture> replacement(makeTexture(128, 32, 0, 3));
    const uint32_t globalBefore = map.globalVersion;
    map.replace(7, replacement.get(), true, false);
    // Showing a different texture in a slot raises the global version by exactly one.
    EXPECT_EQ(map.globalVersion, globalBefore + 1);
    ASSERT_TRUE(map.get(7, 2, lookup));
    EXPECT_TRUE(lookup.textureReplaced);
    EXPECT_EQ(lookup.scale[0], 4.0f);  // 128 / 32
    EXPECT_EQ(lookup.scale[1], 2.0f);  // 32 / 16
    EXPECT_EQ(lookup.dimensions[2], 3.0f);
    EXPECT_TRUE(lookup.hasMipmaps);
    EXPECT_TRUE(lookup.shiftedByHalf);

    // The same replacement again changes only the half-shift flag.
    const uint32_t version = map.versions[0];
    map.replace(7, replacement.get(), false, false);
    EXPECT_EQ(map.versions[0], version);
    EXPECT_EQ(map.globalVersion, globalBefore + 1);
    ASSERT_TRUE(map.get(7, 3, lookup));
    EXPECT_FALSE(lookup.shiftedByHalf);

    // Switching replacements off leaves the stored pointer in place. Lookups then report the
    // original 32 texel width and a scale of 1 again.
    map.replacementMapEnabled = false;
    ASSERT_TRUE(map.get(7, 4, lookup));
    EXPECT_FALSE(lookup.textureReplaced);
    EXPECT_EQ(lookup.scale[0], 1.0f);
    EXPECT_EQ(lookup.dimensions[0], 32.0f);

    map.replace(12345, replacement.get(), false, false);  // unknown hash: nothing
    map.replacementTextures[0] = nullptr;                 // the test owns the replacement
}

TEST(ReplacementMap, ReferencesKeepReplacementsOffTheEvictionListAndTheBudgetEvictsTheOldest) {
    TextureMap map;
    ReplacementMap& replacements = map.replacementMap;
    replacements.maxMemory = 250;
    // There is one set of streamed paths per source index, so the outer vector must be sized
    // before index 0 is used.
    replacements.streamedPaths.resize(1);
    Texture* a = makeTexture(8, 8, 100);
    Texture* b = makeTexture(8, 8, 100);
    Texture* c = makeTexture(8, 8, 100);
    for (auto [texture, path] : {std::pair{a, "a.dds"}, {b, "b.dds"}, {c, "c.dds"}}) {
        replacements.streamedPaths[0].insert(path);
        EXPECT_EQ(replacements.addLoadedReplacement(texture, 0, path, true), texture);
    }
    EXPECT_EQ(replacements.cachedMemory, 300u);
    EXPECT_EQ(replacements.evictionList.front(), c);  // most recently added in front

    // A slot showing `a` with a reference takes it off the list and counts it as used.
    map.add(1, 0, makeTexture(4, 4));
    // The last argument asks for a reference. Texture a leaves the eviction list, which drops from
    // three entries to two, and its 100 bytes move into usedMemory.
    map.replace(1, a, false, true);
    EXPECT_EQ(replacements.usedMemory, 100u);
    EXPECT_EQ(replacements.evictionList.size(), 2u);

    std::vector<Texture*> deletions;
    replacements.evictReplacements(deletions);
    // 300 > 250: the back of the list (b) goes, then 200 <= 250 stops it.
    EXPECT_EQ(deletions, std::vector<Texture*>{b});
    EXPECT_EQ(replacements.cachedMemory, 200u);
    EXPECT_EQ(replacements.getFromRelativePath(0, "b.dds"), nullptr);
    EXPECT_EQ(replacements.streamedPaths[0].count("b.dds"), 0u);  // may be streamed again
    EXPECT_EQ(replacements.getFromRelativePath(0, "a.dds"), a);

    // Releasing `a` puts it at the front; eviction then takes `c` first.
    map.replace(1, c, false, false);
    // Showing c without a reference releases the one held on a. Nothing is referenced now, so c
    // can still be evicted while slot 0 shows it.
    EXPECT_EQ(replacements.usedMemory, 0u);
    EXPECT_EQ(replacements.evictionList.front(), a);
    // With 200 bytes cached against a budget of 100, removing c brings the total to 100, which is
    // within the budget, and a stays.
    replacements.maxMemory = 100;
    deletions.clear();
    replacements.evictReplacements(deletions);
    EXPECT_EQ(deletions, std::vector<Texture*>{c});
    delete b;
    delete c;
    // Slot 0 still points at c, which has just been deleted, so the pointer is cleared before the
    // map is destroyed.
    map.replacementTextures[0] = nullptr;
}

TEST(ReplacementMap, ReplacementsAddedAsNotEvictableAreNeverEvicted) {
    ReplacementMap replacements;
    // With a budget of 0 the 100 cached bytes are already over the limit, so it is the false
    // passed when adding that keeps the texture.
    replacements.maxMemory = 0;
    Texture* preload = makeTexture(8, 8, 100);
    replacements.addLoadedReplacement(preload, 0, "p.png", false);
    std::vector<Texture*> deletions;
    replacements.evictReplacements(deletions);
    EXPECT_TRUE(deletions.empty());
    EXPECT_EQ(replacements.getFromRelativePath(0, "p.png"), preload);
}

TEST(ReplacementMap, FilesAreKeptApartByPathAndSourceAndTheFirstTextureOfAFileStays) {
    ReplacementMap replacements;
    Texture* first = makeTexture(1, 1);
    Texture* second = makeTexture(1, 1);
    Texture* otherSource = makeTexture(1, 1);
    EXPECT_EQ(replacements.addLoadedReplacement(first, 0, "x.png", true), first);
    // The returned pointer differs from the one passed in, which tells the caller that its texture
    // was not taken over and is still its own to delete.
    EXPECT_EQ(replacements.addLoadedReplacement(second, 0, "x.png", true), first);  // caller disposes of it
    EXPECT_EQ(replacements.addLoadedReplacement(otherSource, 1, "x.png", true), otherSource);
    EXPECT_EQ(replacements.getFromRelativePath(0, "x.png"), first);
    EXPECT_EQ(replacements.getFromRelativePath(1, "x.png"), otherSource);
    EXPECT_EQ(replacements.getFromRelativePath(0, "y.png"), nullptr);
    delete second;

    std::vector<Texture*> deletions;
    replacements.clear(deletions);
    // clear hands back the two textures that were accepted, first and otherSource, and the caller
    // deletes them. The rejected one was deleted above and must not appear here.
    EXPECT_EQ(deletions.size(), 2u);
    EXPECT_EQ(replacements.cachedMemory, 0u);
    EXPECT_EQ(replacements.getFromRelativePath(0, "x.png"), nullptr);
    for (Texture* texture : deletions) delete texture;
}

TEST(ReplacementMap, TheFileKeyIsTheHashOfTheIndexAndPath) {
    // XXH3-64 of 01 00 00 00 'a': the index as four little-endian bytes, then the path.
    EXPECT_NE(replacementFileKey(1, "a"), replacementFileKey(0, "a"));
    // Both the index and the path have to reach the key, or files from two sources, or two files
    // of one source, would share an entry.
    EXPECT_NE(replacementFileKey(0, "a"), replacementFileKey(0, "b"));
    EXPECT_EQ(replacementFileKey(2, "tex/a.png"), replacementFileKey(2, "tex/a.png"));
}

}  // namespace
}  // namespace Lumo
