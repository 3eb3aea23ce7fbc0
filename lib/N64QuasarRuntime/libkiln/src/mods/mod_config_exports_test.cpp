// The configuration and file exports: option conversions, strings handed over in the mod heap, the
// version words, the save file's move, the paths, dependency status, and addresses outside the window.
#include "kiln/mods/mod_config_exports.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_heap.hpp"
#include "kiln/rdram.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/rdram.hpp"
#include "platform/testing/files.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using kiln::testing::TestRdram;
using platform::testing::ScratchFolder;
using platform::testing::write_file;

// Offset 0x300000 in RDRAM, well below the heap that SetUp places at 0x81000000.
constexpr uint32_t kText = 0x80300000;  // where tests put the strings they pass

// Answers the queries the exports make for mod 0; dependency status comes from the real context.
class ExportContext : public ModContext {
public:
    using ModContext::loaded_mod_indices;
    // Offers integer, double, bool and string options, with values chosen for the edges of the
    // conversions. An unknown option or another mod gets a default value, which the exports report
    // as 0.
    config::OptionValue get_mod_config_value(size_t mod_index, const std::string& option_id) override {
        if (mod_index != 0) return {};
        if (option_id == "enum") return uint32_t{2};
        if (option_id == "big enum") return uint32_t{0x80000001u};
        if (option_id == "number") return -3.7;
        if (option_id == "huge") return 1e12;
        if (option_id == "tiny") return -1e12;
        if (option_id == "on") return true;
        if (option_id == "text16") return std::string("0123456789abcdef");
        if (option_id == "empty") return std::string();
        return {};
    }
    // The three parts differ, so swapped targets would show, and 300 does not fit in a byte, so a
    // part must be stored as a full word.
    Version get_mod_version(size_t) override { return Version{1, 20, 300, ""}; }
    std::string get_mod_id(size_t) override { return "extra"; }
    // The path is relative, so the export has to make it absolute. Other indices get an empty
    // path, which must stay empty.
    fs::path get_mod_path_by_index(size_t mod_index) override {
        return mod_index == 0 ? fs::path("mods/one.kmd") : fs::path();
    }
};

void put_string(uint8_t* rdram, uint32_t address, const std::string& text) {
    // Runs one step past the last character to write the terminator.
    for (size_t i = 0; i <= text.size(); ++i) write8(rdram, address + i, i < text.size() ? text[i] : 0);
}

std::string guest_string(const uint8_t* rdram, uint64_t address) {
    std::string text;
    // Drops the sign extension, so a value straight from r2 can be passed in.
    for (auto a = static_cast<uint32_t>(address); read8(rdram, a) != 0; ++a)
        text.push_back(static_cast<char>(read8(rdram, a)));
    return text;
}

// Runs the exports against a scripted context, a fresh heap and a scratch app folder. Tests pass
// ctx as the register file and read results from it after the call, so a second call_with discards
// the earlier result.
class ConfigExports : public ::testing::Test {
protected:
    void SetUp() override {
        // The context and the app folder are process-wide, so the earlier values are kept for
        // TearDown.
        previous = mod_services_testing::set_mod_context(&context);
        fs::create_directories(folder / "app");
        previous_app = get_app_folder();
        set_app_folder(folder / "app");
        ::testing::internal::CaptureStdout();
        // The first block of this fresh heap is at 0x810000B0, which the string test relies on.
        // Stdout is captured around the call to keep heap messages out of the test output.
        init_heap(rdram, 0x81000000);
        ::testing::internal::GetCapturedStdout();
    }
    void TearDown() override {
        // The installed context is a member of this fixture and must not stay in place after the
        // fixture is destroyed.
        mod_services_testing::set_mod_context(previous);
        set_app_folder(fs::path(previous_app));
    }
    // Places the text in guest memory and its address in r4, as a call from a mod would. It
    // returns the ctx member itself, so the caller's pointer and later checks see the same
    // registers.
    RegisterContext& call_with(const std::string& text) {
        put_string(rdram, kText, text);
        ctx = RegisterContext{};
        ctx.r4 = 0xFFFFFFFF00000000ull | kText;
        // A leftover value, so an export that forgets to write r2 fails even where 0 is expected.
        ctx.r2 = 0xDEAD;
        return ctx;
    }

    TestRdram rdram;
    ExportContext context;
    ModContext* previous = nullptr;
    ScratchFolder folder{"kiln_config_exports"};
    fs::path previous_app;
    RegisterContext ctx{};
};

// Runs every option through both exports. The integer one saturates or truncates where the double
// one keeps the value, and a string option counts as 0 in both.
TEST_F(ConfigExports, OptionsConvertToIntegerAndDouble) {
    const struct {
        const char* option;
        uint64_t v0;
        double f0;
    } cases[] = {
        {"enum", 2, 2.0},
        {"big enum", 0xFFFFFFFF80000001ull, 2147483649.0},
        {"number", 0xFFFFFFFFFFFFFFFDull, -3.7},  // -3.7 truncates toward zero
        {"huge", 0x7FFFFFFF, 1e12},               // saturates
        {"tiny", 0xFFFFFFFF80000000ull, -1e12},
        {"on", 1, 1.0},
        {"text16", 0, 0.0},
        {"missing", 0, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.option);
        kiln_get_config_u32(rdram, &call_with(c.option), 0);
        EXPECT_EQ(ctx.r2, c.v0);
        kiln_get_config_double(rdram, &call_with(c.option), 0);
        EXPECT_EQ(ctx.f0.d, c.f0);
    }
}

// Checks block size, release and reuse through the addresses the heap hands out. The steps depend
// on each other, since each expected address assumes what was allocated and freed before it.
TEST_F(ConfigExports, AStringOptionComesBackAsAHeapBlockWithRoomForItsTerminator) {
    kiln_get_config_string(rdram, &call_with("text16"), 0);
    EXPECT_EQ(ctx.r2, 0xFFFFFFFF810000B0ull);
    EXPECT_EQ(guest_string(rdram, ctx.r2), "0123456789abcdef");
    // A 16-byte string takes a 32-byte block; the block and its header make 64 bytes of heap.
    void* probe = heap_alloc(rdram, 1);
    EXPECT_EQ(heap_guest_address(rdram, probe), 0x810000B0u + 64u);
    // The probe must go, or it would still occupy the heap when the later addresses are checked.
    heap_free(rdram, probe);

    kiln_free_config_string(rdram, &call_with("text16"));  // a0 is not the block: refused, nothing changes
    RegisterContext free_ctx{};
    free_ctx.r4 = 0xFFFFFFFF810000B0ull;
    kiln_free_config_string(rdram, &free_ctx);
    // Getting the first address again shows that the free above released the block. The empty
    // string still receives a block of its own.
    kiln_get_config_string(rdram, &call_with("empty"), 0);
    EXPECT_EQ(ctx.r2, 0xFFFFFFFF810000B0ull);
    EXPECT_EQ(guest_string(rdram, ctx.r2), "");

    for (const char* other : {"enum", "number", "on", "missing"}) {
        kiln_get_config_string(rdram, &call_with(other), 0);
        EXPECT_EQ(ctx.r2, 0u) << other;
    }
    // The empty string's 16-byte request uses 32 bytes of heap, so the next block starts 32
    // further on. A block allocated for any of the non-string options would have pushed it higher.
    EXPECT_EQ(heap_guest_address(rdram, heap_alloc(rdram, 1)), 0x810000B0u + 32u) << "nothing else was allocated";
}

TEST_F(ConfigExports, TheVersionGoesToThreeWordsAndAWordOutsideTheWindowIsNotWritten) {
    RegisterContext c{};
    c.r4 = 0xFFFFFFFF80200000ull;
    c.r5 = 0xFFFFFFFF80200004ull;
    // Its offset is 0x20000000, exactly 512 MB and so the first one rejected. The other two words
    // must still be written.
    c.r6 = 0xFFFFFFFFA0000000ull;  // just past the window
    write32(rdram, 0x80200008, 0x55);
    kiln_get_mod_version(rdram, &c, 0);
    EXPECT_EQ(read32(rdram, 0x80200000), 1u);
    EXPECT_EQ(read32(rdram, 0x80200004), 20u);
    c.r6 = 0xFFFFFFFF80200008ull;
    kiln_get_mod_version(rdram, &c, 0);
    EXPECT_EQ(read32(rdram, 0x80200008), 300u);
}

TEST_F(ConfigExports, AStringIsReadAtMostToTheEndOfTheWindow) {
    // No terminator before the window's end.
    for (uint32_t a = 0x9FFFFFFC; a != 0xA0000000; ++a) write8(rdram, a, 'x');
    RegisterContext c{};
    c.r4 = 0xFFFFFFFF9FFFFFFCull;
    EXPECT_EQ(read_mod_string(rdram, &c), "xxxx");
    // Adding the base gives offset 0x80001000, far above the window.
    c.r4 = 0x1000;  // outside the window altogether
    EXPECT_EQ(read_mod_string(rdram, &c), "");
    // This gives offset 0x30000000, which is 768 MB and also past the end.
    c.r4 = 0xFFFFFFFFB0000000ull;
    EXPECT_EQ(read_mod_string(rdram, &c), "");
}

TEST_F(ConfigExports, ChangeSaveFileMovesItUnderTheModsId) {
    // The name comes from the mod and the folder from its id, here "extra". The call also creates
    // that folder.
    kiln_change_save_file(rdram, &call_with("second"), 0);
    EXPECT_EQ(get_save_file_path(), folder / "app" / "saves" / "extra" / "second.bin");
    EXPECT_TRUE(fs::is_directory(folder / "app" / "saves" / "extra"));

    // This export takes no argument, so the registers left from the previous call do no harm.
    kiln_get_save_file_path(rdram, &ctx);
    EXPECT_EQ(guest_string(rdram, ctx.r2), (folder / "app" / "saves" / "extra" / "second.bin").string());
}

TEST_F(ConfigExports, PathsAreAbsoluteAndAnEmptyPackagePathGivesAnEmptyString) {
    kiln_get_mod_folder_path(rdram, &ctx);
    // The mods folder follows the app folder set in SetUp.
    EXPECT_EQ(guest_string(rdram, ctx.r2), (folder / "app" / "mods").string());
    kiln_get_mod_file_path(rdram, &ctx, 0);
    EXPECT_EQ(guest_string(rdram, ctx.r2), (fs::current_path() / "mods/one.kmd").string());
    // Index 1 has no package path; an empty result shows that it was not resolved against the
    // current folder.
    kiln_get_mod_file_path(rdram, &ctx, 1);
    EXPECT_EQ(guest_string(rdram, ctx.r2), "");
}

// Looks each name up among the exports of its own kind, since the two kinds have different
// signatures and separate lookups.
TEST(ConfigExportsRegistration, TheTenNamesAreRegisteredWithTheirKinds) {
    register_config_exports();
    for (const char* name :
         {"kiln_get_config_u32", "kiln_get_config_double", "kiln_get_config_string", "kiln_get_mod_version",
          "kiln_change_save_file", "kiln_get_mod_file_path", "kiln_is_dependency_met"}) {
        EXPECT_NE(get_ext_export(name), nullptr) << name;
    }
    for (const char* name : {"kiln_free_config_string", "kiln_get_save_file_path", "kiln_get_mod_folder_path"}) {
        EXPECT_NE(get_base_export(name), nullptr) << name;
    }
}

// Dependency status comes from the registry of opened and loaded mods.
TEST(DependencyExport, ComparesTheLoadedVersionWithTheDeclaredOne) {
    ScratchFolder folder("kiln_dependency_export");
    TestRdram rdram;
    // Mod "a" declares b:1.2.0. Version 1.10.0 satisfies it because parts compare as numbers,
    // although as text it would sort before 1.2.0. Nobody declares "c", hence 1.
    const struct {
        const char* loaded_version;  // of mod "b"; null: b is not loaded
        const char* asked;
        uint64_t v0;
    } cases[] = {
        {"1.10.0", "b", 0}, {"1.2.0", "b", 0}, {"1.1.9", "b", 3}, {nullptr, "b", 2}, {"1.10.0", "c", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.asked) + " " + (c.loaded_version ? c.loaded_version : "absent"));
        ExportContext context;
        context.register_mod_game("hm");
        // The deps text goes into the JSON list unquoted, so callers supply the quotes themselves.
        const auto manifest = [](const std::string& id, const std::string& version, const std::string& deps) {
            return R"({"game_id":"hm","id":")" + id + R"(","display_name":"x","version":")" + version +
                   R"(","authors":["a"],"minimum_kiln_version":"0.1.0","dependencies":[)" + deps + "]}";
        };
        fs::remove_all(folder.path());
        write_file(folder / "a" / "mod.json", manifest("a", "1.0.0", R"("b:1.2.0")"));
        // Mod b is opened in every case, even where it counts as absent; only its entry in
        // loaded_mod_indices makes it loaded.
        write_file(folder / "b" / "mod.json", manifest("b", c.loaded_version ? c.loaded_version : "1.0.0", ""));
        std::string error;
        ASSERT_EQ(context.open_mod(folder / "a", error, {}, true), ModOpenError::Good) << error;
        ASSERT_EQ(context.open_mod(folder / "b", error, {}, true), ModOpenError::Good) << error;
        // The indices follow the order of the open_mod calls, so a is 0, the index passed to the
        // export below, and b is 1.
        context.loaded_mod_indices["a"] = 0;
        if (c.loaded_version) context.loaded_mod_indices["b"] = 1;
        // Installed only around the call, because the context lives for one pass of the loop. The
        // ASSERT lines come earlier, so a failed open returns before there is anything to restore.
        ModContext* previous = mod_services_testing::set_mod_context(&context);
        put_string(rdram, kText, c.asked);
        RegisterContext ctx{};
        ctx.r4 = 0xFFFFFFFF00000000ull | kText;
        kiln_is_dependency_met(rdram, &ctx, 0);
        mod_services_testing::set_mod_context(previous);
        EXPECT_EQ(ctx.r2, c.v0);
    }
}

}  // namespace
}  // namespace kiln::mods
