#include "lsfg/shader_import.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "dxbc/testing/assembler.hpp"
#include "dxbc/testing/spirv_tools.hpp"
#include "lsfg_testing/pe_writer.hpp"
#include "platform/testing/files.hpp"

namespace {

using namespace lsfg_testing;

// Both messages are written out again here because the importer keeps its own in an unnamed
// namespace. A change of wording there has to be repeated here, or the comparisons fail.
const std::string kNotADll = "This isn't a Windows DLL.";
const std::string kNoShaders =
    "This DLL doesn't have Lossless Scaling's frame generation shaders. Choose Lossless.dll from Lossless "
    "Scaling's folder.";

std::vector<uint32_t> words_of(const std::vector<uint8_t>& bytes) {
    // The division rounds down, so one to three bytes left over at the end would be dropped
    // without notice.
    std::vector<uint32_t> words(bytes.size() / 4);
    std::memcpy(words.data(), bytes.data(), words.size() * 4);
    return words;
}

std::vector<uint8_t> read_bytes(const std::filesystem::path& path) { return platform::testing::file_bytes(path); }

void write_bytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
    platform::testing::write_file(path, std::span<const uint8_t>(bytes));
}

// A map the failing calls must leave alone.
lsfg::ShaderMap sentinel() { return {{"kept", {1, 2, 3}}}; }

// Built on first use and shared by the tests; it is const, so a test that wants a damaged DLL has
// to build or copy its own.
const std::vector<uint8_t>& good_dll() {
    static const std::vector<uint8_t> dll = stand_in_dll();
    return dll;
}

// The map starts with the entry "kept" to show that a successful import replaces the caller's map
// instead of adding to it.
TEST(ShaderImport, StandInDllGivesAllNamesWithBindingsFromZero) {
    lsfg::ShaderMap shaders = sentinel();
    std::string error;
    ASSERT_TRUE(translate_lossless_shaders(good_dll(), shaders, error)) << error;
    EXPECT_EQ(error, "");
    ASSERT_EQ(shaders.size(), 52u);
    // The map is ordered by name, so its first and last keys are fixed by the table; the cache
    // tests rely on the same order when they look for "alpha[0]" as the first entry.
    EXPECT_EQ(shaders.begin()->first, "alpha[0]");
    EXPECT_EQ(shaders.rbegin()->first, "p_mipmaps");
    EXPECT_EQ(shaders.count("kept"), 0u);
    // Shared resources give the same module.
    EXPECT_EQ(shaders["gamma[0]"], shaders["delta[0]"]);
    // Both rows name resource 255, as both rows of the pair above name 257; the import translates
    // such a resource once and copies the result.
    EXPECT_EQ(shaders["mipmaps"], shaders["p_mipmaps"]);
    EXPECT_NE(shaders["alpha[0]"], shaders["alpha[1]"]);
    for (const auto& [name, module] : shaders) {
        const std::vector<uint32_t> words = words_of(module);
        EXPECT_EQ(dxbc_testing::validate_spirv(words), "") << name;
        std::vector<uint32_t> bindings;
        for (const dxbc_testing::SpirvInstruction& i : dxbc_testing::split_spirv(words))
            if (i.op == spv::OpDecorate && i.operands.size() == 3 && i.operands[1] == spv::DecorationBinding)
                bindings.push_back(i.operands[2]);
        EXPECT_EQ(bindings, (std::vector<uint32_t>{0, 1, 2, 3})) << name;
    }
}

TEST(ShaderImport, MalformedDllsGetTheirMessage) {
    PeLayout layout;
    // Holds resource 255 alone, which is enough for faults in the headers. Left unpatched it gets
    // past 255, the table's first row, and stops at 267, the second, with kNoShaders.
    const std::vector<uint8_t> good = write_dll({{255, {stand_in_shader(255)}}}, &layout);
    const auto patched = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    std::vector<PeResource> missing255;
    for (const uint32_t id : shader_resource_ids())
        if (id != 255) missing255.push_back({id, {stand_in_shader(id)}});
    // Two bytes are too few for the four-byte "DXBC" comparison, so this counts as a DLL without
    // the shaders and not as a shader that failed to translate.
    std::vector<PeResource> short267;
    for (const uint32_t id : shader_resource_ids())
        short267.push_back({id, {id == 267 ? std::vector<uint8_t>{'D', 'X'} : stand_in_shader(id)}});
    struct Case {
        const char* name;
        std::vector<uint8_t> dll;
        std::string error;
    };
    // Faults in headers, sections or the shape of the directory tree give kNotADll; a readable
    // tree that lacks a usable shader gives kNoShaders. The huge counts claim 65,535 + 65,535 =
    // 131,070 entries, above the cap of 65,536, yet expect kNoShaders: the walk must meet the end
    // of this small file before it reaches the cap.
    const std::vector<Case> cases = {
        {"empty", {}, kNotADll},
        {"63 bytes", std::vector<uint8_t>(good.begin(), good.begin() + 63), kNotADll},
        {"no MZ", patched(0, 0x00005A4E), kNotADll},
        {"PE offset past the end", patched(60, 0xFFFFFFF0u), kNotADll},
        {"PE offset near 4 GiB", patched(60, 0xFFFFFFFFu), kNotADll},
        {"no PE signature", patched(layout.peHeader, 0x00004551), kNotADll},
        {"no resource directory", patched(layout.resourceDirectory, 0), kNotADll},
        {"resource directory in no section", patched(layout.resourceDirectory, 0x80000000u), kNotADll},
        {"section of 4 GiB extent at the top", patched(layout.sectionTable + 12, 0xFFFFF000u), kNotADll},
        {"no RT_RCDATA", write_dll({}), kNoShaders},
        {"resource 255 missing", write_dll(missing255), kNoShaders},
        {"short blob", write_dll(short267), kNoShaders},
        {"huge directory counts", patched(layout.resourceData + 12, 0xFFFFFFFFu), kNoShaders},
        // Walked without memory of the directories already seen, this takes 4,000^3 steps.
        {"directories that lead back to the root", looping_resource_dll(4000), kNotADll},
        {"only 255", good, kNoShaders},
    };
    for (const Case& c : cases) {
        lsfg::ShaderMap shaders = sentinel();
        std::string error;
        EXPECT_FALSE(translate_lossless_shaders(c.dll, shaders, error)) << c.name;
        EXPECT_EQ(error, c.error) << c.name;
        EXPECT_EQ(shaders, sentinel()) << c.name;
    }
}

// Every resource's data is looked up in each section, so the section table is bounded as the loader
// bounds it: at most 96 sections, all of their headers inside the file.
TEST(ShaderImport, SectionTablesPastTheFileOrTheLoadersLimitAreNotADll) {
    std::vector<PeResource> resources;
    for (const uint32_t id : shader_resource_ids()) resources.push_back({id, {stand_in_shader(id)}});
    PeLayout layout;
    const std::vector<uint8_t> dll = write_dll(resources, &layout);
    // Changes only the two-byte section count in the PE header; the table itself stays as it was
    // written.
    const auto with_sections = [&](uint16_t count) {
        std::vector<uint8_t> b = dll;
        std::memcpy(b.data() + layout.peHeader + 6, &count, 2);
        return b;
    };
    // The headers past the first lie over the resource data: junk sections, but inside the file.
    ASSERT_GE(dll.size(), layout.sectionTable + 97 * 40);
    lsfg::ShaderMap shaders;
    std::string error;
    // Sections are searched in table order and the first match wins, so the real section at the
    // front is found before the junk ones behind it.
    EXPECT_TRUE(translate_lossless_shaders(with_sections(96), shaders, error)) << error;
    // 97 is the first count above the limit, and 65535 is the largest the field can hold.
    for (const uint16_t count : {uint16_t{97}, uint16_t{65535}}) {
        shaders = sentinel();
        EXPECT_FALSE(translate_lossless_shaders(with_sections(count), shaders, error)) << count;
        EXPECT_EQ(error, kNotADll) << count;
        EXPECT_EQ(shaders, sentinel()) << count;
    }
}

TEST(ShaderImport, UntranslatableShaderNamesItsResource) {
    std::vector<PeResource> resources;
    dxbc_testing::Program broken;
    dxbc_testing::Instruction endif;
    // An EndIf with no If before it: the container is well formed and passes the "DXBC" check, so
    // the failure has to come from the translation.
    endif.op = DxbcOpcode::EndIf;
    broken.add(endif);
    const std::vector<uint8_t> bad =
        dxbc_testing::Container()
            .chunk("SHEX", dxbc_testing::code_chunk(DxbcProgramType::ComputeShader, broken.tokens()))
            .build();
    // Starts with the right four bytes and then ends, so it passes the import's own check and
    // fails only once the DXBC reader is given it.
    std::vector<uint8_t> garbage = {'D', 'X', 'B', 'C', 1, 2, 3};
    for (const auto& [badId, blob] : {std::pair{267u, bad}, std::pair{259u, garbage}}) {
        resources.clear();
        for (const uint32_t id : shader_resource_ids())
            resources.push_back({id, {id == badId ? blob : stand_in_shader(id)}});
        lsfg::ShaderMap shaders = sentinel();
        std::string error;
        EXPECT_FALSE(translate_lossless_shaders(write_dll(resources), shaders, error));
        EXPECT_EQ(error, "One of the DLL's shaders couldn't be translated (shader " + std::to_string(badId) + ").");
        EXPECT_EQ(shaders, sentinel());
    }
}

TEST(ShaderImport, FirstLanguageInsideTheFileIsUsed) {
    std::vector<PeResource> resources;
    // The first language is four bytes that aren't "DXBC". If the import took it, the call would
    // fail with kNoShaders, so success proves that the second was chosen.
    for (const uint32_t id : shader_resource_ids())
        resources.push_back({id, id == 255 ? std::vector<std::vector<uint8_t>>{{'x', 'x', 'x', 'x'}, stand_in_shader(1)}
                                           : std::vector<std::vector<uint8_t>>{stand_in_shader(id)}});
    std::vector<uint8_t> dll = write_dll(resources);
    // Resource 255's first language claims more bytes than the file holds, so its second is used.
    PeLayout layout;
    // Writes the same DLL again only to learn its layout; the offsets fit the bytes above because
    // the resources are the same.
    write_dll(resources, &layout);
    const size_t root = layout.resourceData;
    uint32_t typeDir, langDir, entry;
    // A directory has a 16-byte header and then entries of an id and an offset, 4 bytes each, so
    // +20 is the first entry's offset field. The top bit marks a subdirectory and is masked off
    // before the offset is added to the root.
    std::memcpy(&typeDir, dll.data() + root + 20, 4);
    std::memcpy(&langDir, dll.data() + root + (typeDir & 0x7FFFFFFF) + 20, 4);  // the first id is 255
    // This third level points at the data entry itself, so the value has no top bit set and is
    // used below without a mask. The data entry holds the address first and the size at +4.
    std::memcpy(&entry, dll.data() + root + (langDir & 0x7FFFFFFF) + 20, 4);
    const uint32_t huge = 0x7FFFFFFF;
    std::memcpy(dll.data() + root + entry + 4, &huge, 4);
    lsfg::ShaderMap shaders;
    std::string error;
    ASSERT_TRUE(translate_lossless_shaders(dll, shaders, error)) << error;
    lsfg::ShaderMap one;
    // The reference DLL gives 255 only the second language's shader. It edits r[0], which relies
    // on 255 being the first id in the list.
    ASSERT_TRUE(translate_lossless_shaders(write_dll([&] {
                                               auto r = resources;
                                               r[0].languages = {stand_in_shader(1)};
                                               return r;
                                           }()),
                                           one, error));
    EXPECT_EQ(shaders["mipmaps"], one["mipmaps"]);
}

class ShaderCache : public ::testing::Test {
protected:
    platform::testing::ScratchFolder folder{"hm_lsfg_cache"};
    std::filesystem::path dll = folder / "Lossless.dll";
    // The subfolder is not created here, so the first import has to make it before it can write
    // the cache.
    std::filesystem::path cache = folder / "lossless_scaling" / "shaders.bin";

    void SetUp() override { write_bytes(dll, good_dll()); }
};

TEST_F(ShaderCache, TwoImportsWriteTheSameCacheAndTheSecondReadsIt) {
    lsfg::ShaderMap first;
    std::string error;
    ASSERT_TRUE(load_lossless_shaders(dll, cache, first, error)) << error;
    const std::vector<uint8_t> written = read_bytes(cache);
    // The fixed header takes 20 bytes: 8 of magic, 8 of digest and 4 for the entry count.
    ASSERT_GT(written.size(), 20u);
    EXPECT_EQ(std::string(written.begin(), written.begin() + 8), "LSFGSPV1");
    uint64_t digest;
    std::memcpy(&digest, written.data() + 8, 8);
    EXPECT_EQ(digest, lsfg::fnv1a64(good_dll().data(), good_dll().size()));
    // The first entry's name follows its four-byte length, at 20 + 4 = 24.
    EXPECT_EQ(std::string(written.begin() + 24, written.begin() + 32), "alpha[0]");

    // Without the file the next import must translate again, so equal bytes afterwards show that
    // translating and writing give the same result each time.
    std::filesystem::remove(cache);
    lsfg::ShaderMap second;
    ASSERT_TRUE(load_lossless_shaders(dll, cache, second, error));
    EXPECT_EQ(read_bytes(cache), written);
    EXPECT_EQ(first, second);

    // A cache that matches the digest is taken as it is, even with names of its own.
    lsfg::ShaderMap third;
    std::vector<uint8_t> renamed = written;
    // The reader checks magic, digest, lengths and the number of entries but not the names. The
    // changed letter therefore survives and proves that the map came from the file.
    renamed[24] = 'A';
    write_bytes(cache, renamed);
    ASSERT_TRUE(load_lossless_shaders(dll, cache, third, error));
    EXPECT_EQ(third.count("Alpha[0]"), 1u);
    EXPECT_EQ(read_bytes(cache), renamed);
    // No temporary is left beside it.
    size_t files = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(cache.parent_path())) ++files;
    EXPECT_EQ(files, 1u);
}

// Imports running at once (a second "Load Lossless.dll" while the first translates) each write a whole
// cache of their own and rename it over the other's: whichever lands last, the file is one import's, whole.
TEST_F(ShaderCache, ConcurrentImportsNeverMixTheirCaches) {
    lsfg::ShaderMap alone;
    std::string error;
    ASSERT_TRUE(load_lossless_shaders(dll, folder / "alone.bin", alone, error)) << error;
    const std::vector<uint8_t> expected = read_bytes(folder / "alone.bin");
    for (int round = 0; round < 4; ++round) {
        std::filesystem::remove(cache);
        constexpr int kImports = 4;
        std::vector<lsfg::ShaderMap> maps(kImports);
        std::vector<std::string> errors(kImports);
        // Char and not bool: a vector of bool packs its elements into shared bytes, and threads
        // writing neighbouring ones would race.
        std::vector<char> ok(kImports, 0);
        std::vector<std::thread> threads;
        // The vectors have their final size before any thread starts, so each thread writes only
        // its own elements and nothing is reallocated; i is captured by value because the loop
        // goes on changing it.
        for (int i = 0; i < kImports; ++i)
            threads.emplace_back([&, i] { ok[i] = load_lossless_shaders(dll, cache, maps[i], errors[i]); });
        for (std::thread& t : threads) t.join();
        for (int i = 0; i < kImports; ++i) {
            EXPECT_TRUE(ok[i]) << errors[i];
            EXPECT_EQ(maps[i], alone) << "import " << i;
        }
        // The imports share one DLL and so one digest, which makes the expected bytes the same
        // whichever rename came last.
        EXPECT_EQ(read_bytes(cache), expected) << "round " << round;
        size_t files = 0;
        for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(cache.parent_path())) ++files;
        EXPECT_EQ(files, 1u) << "round " << round;
    }
}

TEST_F(ShaderCache, DamagedOrStaleCachesAreRebuilt) {
    lsfg::ShaderMap shaders;
    std::string error;
    ASSERT_TRUE(load_lossless_shaders(dll, cache, shaders, error));
    const std::vector<uint8_t> good = read_bytes(cache);
    const auto with = [&](size_t at, uint32_t value) {
        std::vector<uint8_t> b = good;
        std::memcpy(b.data() + at, &value, 4);
        return b;
    };
    // The first entry's data length and its first word.
    const size_t dataLength = 20 + 4 + 8;
    const size_t firstWord = dataLength + 4;
    // Each case trips a different check in the cache reader. With a count of 51 the entries read
    // are sound, but the finished map is one short of 52; cutting 10 bytes leaves the last
    // module's length reaching past the end.
    const std::vector<std::pair<const char*, std::vector<uint8_t>>> cases = {
        {"empty", {}},
        {"magic", with(0, 0x4746534D)},
        {"stale digest", with(8, 0x12345678)},
        {"51 entries", with(16, 51)},
        {"cut short", std::vector<uint8_t>(good.begin(), good.end() - 10)},
        {"not a multiple of 4", with(dataLength, 3)},
        {"no SPIR-V magic", with(firstWord, 0x12345678)},
        {"name past the end", with(20, 0xFFFFFFFFu)},
    };
    for (const auto& [name, bytes] : cases) {
        write_bytes(cache, bytes);
        lsfg::ShaderMap fresh;
        // A cache that is turned down is not an error: the import translates the DLL again and
        // replaces the file, which the last check confirms byte for byte.
        ASSERT_TRUE(load_lossless_shaders(dll, cache, fresh, error)) << name;
        EXPECT_EQ(fresh, shaders) << name;
        EXPECT_EQ(read_bytes(cache), good) << name;
    }
}

TEST_F(ShaderCache, EmptyCachePathReadsAndWritesNoCache) {
    lsfg::ShaderMap shaders;
    std::string error;
    // An empty path skips both the lookup and the write.
    ASSERT_TRUE(load_lossless_shaders(dll, {}, shaders, error));
    EXPECT_EQ(shaders.size(), 52u);
    EXPECT_FALSE(std::filesystem::exists(cache));
}

TEST_F(ShaderCache, MissingOrForeignDllsFail) {
    lsfg::ShaderMap shaders = sentinel();
    std::string error;
    EXPECT_FALSE(load_lossless_shaders(folder / "nothing.dll", cache, shaders, error));
    EXPECT_EQ(error, "Lossless.dll couldn't be opened.");
    // Five bytes, fewer than the 64 that the import requires before it looks for a header.
    platform::testing::write_file(folder / "text.dll", "hello");
    EXPECT_FALSE(load_lossless_shaders(folder / "text.dll", cache, shaders, error));
    EXPECT_EQ(error, kNotADll);
    EXPECT_EQ(shaders, sentinel());
    // The cache is written only after a translation succeeds, so the failures above must not leave
    // one behind.
    EXPECT_FALSE(std::filesystem::exists(cache));
    // A file above 1 GiB is refused without being read (a sparse file costs no disk).
    {
        std::filesystem::path big = folder / "big.dll";
        platform::testing::write_file(big, "MZ");
        // One byte over, because a file of exactly 1 GiB is still accepted.
        std::filesystem::resize_file(big, (uint64_t{1} << 30) + 1);
        EXPECT_FALSE(load_lossless_shaders(big, cache, shaders, error));
        EXPECT_EQ(error, kNotADll);
    }
    // A different DLL changes the digest: the cache of the first is not used for it.
    ASSERT_TRUE(load_lossless_shaders(dll, cache, shaders, error));
    std::vector<PeResource> resources;
    // Giving each id the shader meant for the next keeps every resource translatable while
    // changing the modules and so the digest.
    for (const uint32_t id : shader_resource_ids()) resources.push_back({id, {stand_in_shader(id + 1)}});
    write_bytes(dll, write_dll(resources));
    lsfg::ShaderMap other;
    ASSERT_TRUE(load_lossless_shaders(dll, cache, other, error));
    EXPECT_NE(other["mipmaps"], shaders["mipmaps"]);
}

}  // namespace
