// Loading code mods on a synthetic game: C mods cross-compiled for the VR4300 hook a base function
// (compiled again from the ROM), replace another, raise an event a second mod listens to and import
// from it; an offline mod's native library binds the same; and every way a code mod fails to load
// shows its composed text.
#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "N64Kiln/decoder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/mod_services.hpp"
#include "kiln/mods/host_jump.hpp"
#include "kiln/mods/mod_code_handle.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/mod_events.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "kiln/recomp.hpp"
#include "kiln/testing/child_process.hpp"
#include "kiln/testing/rdram.hpp"
#include "kiln/version.hpp"
#include "mod_code_fixture.hpp"
#include "mod_patch_fixture.hpp"
#include "platform/platform.hpp"
#include "platform/testing/files.hpp"

// The synthetic game's host functions, as translated code would be: one distinct function each, and
// hookable as the game's are. noinline alone lets an optimising compiler fold what a function does into
// its callers, which would then miss the jump a hook writes into its first bytes.
extern "C" {
// The sum is made in unsigned 32 bits so that it wraps, then sign-extended into the 64-bit
// register as the VR4300 does: 0x40000000 gives 0xFFFFFFFF80000000.
[[gnu::noinline, gnu::noipa]] void synthetic_base_double(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r4) * 2);
}
[[gnu::noinline, gnu::noipa]] void synthetic_base_add_one(uint8_t*, RegisterContext* ctx) {
    ctx->r2 = static_cast<int32_t>(static_cast<uint32_t>(ctx->r4) + 1);
}
// Ignores its argument and returns a fixed number, so a result of 77 shows that the call arrived
// here.
[[gnu::noinline, gnu::noipa]] void synthetic_base_runtime(uint8_t*, RegisterContext* ctx) { ctx->r2 = 77; }
}

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;
using kiln::testing::run_in_child;
using kiln::testing::TestRdram;
using testing::CModSource;

// The mods' directives repeat these two values as text, 0x1000 and 0x80071000, so a change here
// has to be made in those strings as well.
constexpr uint32_t kRom = 0x1000;
constexpr uint32_t kVram = 0x80071000;
// base_double at kVram: jr ra; addu v0, a0, a0. base_add_one at kAddOne: jr ra; addiu v0, a0, 1.
// base_runtime at kVram + 0x20: supplied by the runtime, no ROM code.
constexpr uint32_t kAddOne = kVram + 0x10;

// Opens the context's internal tables to the tests, so they can check what a load binds and what
// an unload removes. Requests to save the configuration are dropped.
class Loading : public ModContext {
public:
    using ModContext::call_thunks;
    using ModContext::hook_slots;
    using ModContext::next_event_index;
    using ModContext::opened_mods;
    using ModContext::patched_functions;

protected:
    void post_save_request(ModConfigQueueEntry) override {}
};

// Hooks and replacements write a jump over the start of a host function, so comparing these bytes
// with the saved ones tells whether a function is redirected.
std::array<uint8_t, 16> first_bytes(TranslatedFunction* function) {
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), reinterpret_cast<const void*>(function), bytes.size());
    return bytes;
}

// Sets up a game of one code section with three functions, whose host versions and ROM code agree.
// A test writes mods into mods_, calls load(), then runs host functions or mod exports through
// call() and call_export(). The host functions belong to the whole process, so whatever a test
// does to their first bytes has to be undone before the next test.
class SyntheticGame : public ::testing::Test {
protected:
    void SetUp() override {
        // The section is registered before it is marked as loaded at kVram; that is what lets
        // lookups by address, such as get_function on kAddOne, find the host functions.
        register_code_sections({&section_, 1, 1}, ids_);
        init_loaded_sections();
        load_code_sections(kRom, kVram, 0x1000);
        std::vector<uint8_t> rom(0x2000);
        // Stores a word in the ROM's big-endian order: 0x03E00008 at 0x1000 becomes the bytes 03
        // E0 00 08.
        const auto put = [&](uint32_t at, uint32_t word) {
            for (int i = 0; i < 4; ++i) rom[at + i] = static_cast<uint8_t>(word >> (24 - 8 * i));
        };
        // In both functions the second word sits in the delay slot of the return and computes the
        // result. It has to match the host function, since a hooked function runs from these words
        // instead.
        put(0x1000, 0x03E00008), put(0x1004, 0x00841021);
        put(0x1010, 0x03E00008), put(0x1014, 0x24820001);
        set_rom_contents(std::move(rom));
        // The bytes are taken before a mod is loaded, in the order that TearDown's own list
        // repeats; originals_[1] is base_add_one throughout the tests.
        for (TranslatedFunction* f : {synthetic_base_double, synthetic_base_add_one, synthetic_base_runtime}) {
            originals_.push_back(first_bytes(f));
        }
        // Has to be at least the 0.1.0 that the generated manifests ask for as their minimum.
        set_project_version(Version{0, 1, 11, ""});
        N64Kiln::init_live_decoder_options();
        register_hook_exports();
        // The functions that mods import from the runtime find the context through this
        // process-wide setting, so the earlier one is kept and put back in TearDown.
        previous_context_ = mod_services_testing::set_mod_context(&context_);
        context_.register_mod_game("hm");
        game_.mod_game_id = "hm";
        // The stack pointer is a 32-bit address sign-extended to 64 bits, as the register would
        // hold it. The mods' functions need a stack to save their return address.
        ctx_.r29 = 0xFFFFFFFF80700000ull;
        ctx_.f_odd = reinterpret_cast<uint32_t*>(&ctx_.f0) + 1;
    }

    void TearDown() override {
        // Unloading comes first, while the context is still the installed one. It takes back the
        // replacements itself, and the loop below then deals with what unloading leaves
        // redirected.
        context_.unload_mods();
        // Regenerated base functions stay redirected for the process; put the test's own back.
        TranslatedFunction* functions[] = {synthetic_base_double, synthetic_base_add_one, synthetic_base_runtime};
        // Runs over the saved entries rather than the three functions, so a SetUp that stopped
        // early restores only what it had recorded.
        for (size_t i = 0; i < originals_.size(); ++i) {
            write_host_code(reinterpret_cast<void*>(functions[i]), originals_[i]);
        }
        mod_services_testing::set_mod_context(previous_context_);
    }

    void write_mods(const std::vector<CModSource>& mods) {
        // Sources, objects and symbol files stay in the scratch folder; only the finished packages
        // go into mods_ below it, which is the folder the context opens.
        testing::write_c_mods(folder_.path(), mods_, mods, ELF_TO_MOD_SYMBOLS);
    }

    // Goes the way a game start does: open the folder, apply the saved list, load. What is printed
    // meanwhile is kept in output_, so a failed assertion can show it.
    std::vector<ModLoadErrorDetails> load() {
        ::testing::internal::CaptureStdout();
        context_.open_mods_folder(mods_);
        context_.apply_saved_mod_list();
        int32_t ram_used = -1;
        std::vector<ModLoadErrorDetails> errors = context_.load_mods(game_, "", rdram_, 0x81000000, ram_used);
        output_ = ::testing::internal::GetCapturedStdout();
        return errors;
    }

    // Passes the argument in a0 and reads the result from v0. The context is shared by successive
    // calls, so registers other than a0 keep what the previous call left in them.
    int64_t call(TranslatedFunction* function, int64_t a0) {
        ctx_.r4 = a0;
        function(rdram_, &ctx_);
        return static_cast<int64_t>(ctx_.r2);
    }

    // Mods are chosen by their position in opened_mods. A missing export is recorded as a test
    // failure and gives -1 instead of calling through a null pointer.
    int64_t call_export(size_t mod, const std::string& name) {
        TranslatedFunction* function = nullptr;
        EXPECT_TRUE(context_.opened_mods.at(mod).lookup_export(name, function)) << name;
        return function ? call(function, 0) : -1;
    }

    // Each entry holds the host function, its offset in the section and its size in the ROM. The
    // size of 0 marks base_runtime as having no ROM code, which is why it can be neither hooked
    // nor replaced.
    SectionFunctionEntry functions_[3] = {
        {synthetic_base_double, 0x0, 8}, {synthetic_base_add_one, 0x10, 8}, {synthetic_base_runtime, 0x20, 0}};
    // Points into functions_ and repeats its length, so a function added above needs the count of
    // 3 raised here.
    CodeSectionEntry section_{kRom, kVram, 0x1000, functions_, 3, nullptr, 0, 0};
    const uint32_t ids_[1] = {0};
    std::vector<std::array<uint8_t, 16>> originals_;
    // Must stay above mods_, whose initial value is built from this folder's path; members are
    // initialised in the order they are declared.
    platform::testing::ScratchFolder folder_{"mod_code_loading"};
    fs::path mods_ = folder_.path() / "mods";
    Loading context_;
    ModContext* previous_context_ = nullptr;
    GameEntry game_{};
    TestRdram rdram_;
    RegisterContext ctx_{};
    std::string output_;

    // Creates the mods folder for tests that load once. The tests that loop over cases empty and
    // create it themselves.
    void SetUpFolders() { fs::create_directories(mods_); }
};

// alpha hooks base_double's entry and return, replaces base_add_one with a function that raises its
// event and calls beta's export, and imports from an optional dependency that is not installed.
CModSource alpha_mod() {
    // In the hook directives the section's ROM address and the function's address are followed by
    // 0 for entry or 1 for return. The base directive gives an offset within the section instead,
    // so 0x20 is base_runtime. The dependency on beta is a required one, while beta names alpha
    // only as optional.
    return {"alpha",
            R"(
extern int kilnhook_get_return_s32(void);
extern int beta_scale(int);
extern int beta_native_triple(int);
extern void ghost_call(void);
extern void alpha_ping(int);
extern int base_runtime(int);
int entry_seen;
int return_seen;
void alpha_on_entry(int x) { entry_seen = x; }
void alpha_on_return(void) { return_seen = kilnhook_get_return_s32(); }
int alpha_add_one(int x) { alpha_ping(x); return beta_scale(x) + beta_native_triple(x) + 1; }
void alpha_call_ghost(void) { ghost_call(); }
int alpha_entry_seen(void) { return entry_seen; }
int alpha_return_seen(void) { return return_seen; }
int alpha_calls_base(void) { return base_runtime(0); }
)",
            {"import=kilnhook_get_return_s32:*", "import=beta_scale:beta", "import=beta_native_triple:beta",
             "import=ghost_call:ghost", "event=alpha_ping", "hook=alpha_on_entry:0x1000:0x80071000:0",
             "hook=alpha_on_return:0x1000:0x80071000:1", "replace=alpha_add_one:0x1000:0x80071010:0",
             "base=base_runtime:0x1000:0x20"},
            R"(,"dependencies":["beta:1.0.0"],"optional_dependencies":["ghost"])"};
}

// beta listens to alpha's event and exports its own function and a native library's.
CModSource beta_mod() {
    // beta_pings packs two facts into one number, the count times 100 plus the last value, so two
    // pings ending with 5 read as 205. beta_native_triple has no C source here: the manifest
    // assigns it to the betanative library.
    return {"beta",
            R"(
int pings;
int last_ping;
int beta_scale(int x) { return x * 10; }
void beta_on_ping(int x) { pings++; last_ping = x; }
int beta_pings(void) { return pings * 100 + last_ping; }
)",
            {"callback=beta_on_ping:alpha:alpha_ping"},
            R"(,"optional_dependencies":["alpha"],"native_libraries":{"betanative":["beta_native_triple"]})"};
}

// gamma is offline: its symbols come from this stub, its code from gamma.offline.so.
CModSource gamma_mod() {
    // The functions only need the names, calls and directives that the library was built with.
    // gamma_seen returns 0 in this stub, so another result shows that the library's code ran. The
    // helper is kept as a separate function by its attributes, which keeps the function list and
    // the call to it in place.
    return {"gamma",
            R"(
extern int beta_scale(int);
static __attribute__((noinline, used)) int gamma_helper(int x) { return x + 1; }
void gamma_on_ping(int x) { beta_scale(gamma_helper(x)); }
void gamma_on_entry(int x) {}
int gamma_seen(void) { return 0; }
)",
            {"import=beta_scale:beta", "callback=gamma_on_ping:alpha:alpha_ping",
             "hook=gamma_on_entry:0x1000:0x80071000:0"},
            R"(,"dependencies":["alpha:1.0.0","beta:1.0.0"])",
            "gamma.offline.kmd"};
}

// Follows one load through its whole life: replaced and hooked functions, events and imports
// between three mods, an unmet optional import, closing the mod files, a refused second load and
// the unload. The steps share state, since the ping count and the seen values come from the calls
// made before them.
TEST_F(SyntheticGame, CModsHookReplaceRaiseEventsAndImportAndUnloadingRestoresTheReplacedFunction) {
    SetUpFolders();
    write_mods({alpha_mod(), beta_mod(), gamma_mod()});
    // Native libraries lie beside the packages: betanative.so is found by the name in beta's
    // manifest, gamma.offline.so by the name of its package.
    fs::copy_file(BETANATIVE_LIBRARY, mods_ / "betanative.so");
    fs::copy_file(GAMMA_LIBRARY, mods_ / "gamma.offline.so");

    const std::vector<ModLoadErrorDetails> errors = load();
    for (const ModLoadErrorDetails& e : errors) ADD_FAILURE() << e.mod_id << ": " << e.error_param;
    ASSERT_TRUE(errors.empty()) << output_;
    // The two slots are the entry and the return of base_double. The replacement of base_add_one
    // takes none.
    EXPECT_EQ(context_.hook_slots.size(), 2u) << "alpha's and gamma's entry hooks share one slot";

    // The replaced function jumps into alpha's: ping(4) reaches beta and gamma, then 40 + 12 + 1.
    EXPECT_NE(first_bytes(synthetic_base_add_one), originals_[1]);
    EXPECT_EQ(call(synthetic_base_add_one, 4), 53);
    // The argument 5 gives 50 from beta_scale, 15 from the native triple and 1 more, 66 in all. It
    // is also the second ping, the one that beta_pings reports next.
    EXPECT_EQ(call(get_function(static_cast<int32_t>(kAddOne)), 5), 66) << "calls by address reach the replacement too";
    EXPECT_EQ(call_export(1, "beta_pings"), 205);

    // The hooked function runs from the ROM's code with both hooks; the return hook reads 14.
    EXPECT_EQ(call(synthetic_base_double, 7), 14);
    EXPECT_EQ(call_export(0, "alpha_entry_seen"), 7);
    EXPECT_EQ(call_export(0, "alpha_return_seen"), 14);
    EXPECT_EQ(call_export(2, "gamma_seen"), 50 * 1000 + 7) << "gamma's listener and entry hook ran";
    EXPECT_EQ(call_export(0, "alpha_calls_base"), 77) << "a direct call into the base game";

    // An import from the optional dependency that is not installed loads and stops only when called.
    TranslatedFunction* ghost = nullptr;
    ASSERT_TRUE(context_.opened_mods[0].lookup_export("alpha_call_ghost", ghost));
    // The call ends the process with exit code 1, so it is made in a child process whose error
    // output can be read afterwards.
    const auto stopped = run_in_child([&] { call(ghost, 0); });
    EXPECT_EQ(stopped.exit_code, 1);
    EXPECT_NE(stopped.err.find("Fatal error in mod \"alpha\": Called function \"ghost_call\" in unmet optional "
                               "dependency \"ghost\"."),
              std::string::npos)
        << stopped.err;

    // Closing the mods (to replace their files) while the game runs their code keeps that code alive.
    context_.clear_opened_mods();
    EXPECT_EQ(call(synthetic_base_add_one, 4), 53);
    EXPECT_EQ(call(synthetic_base_double, 7), 14);
    context_.open_mods_folder(mods_);
    context_.apply_saved_mod_list();

    // A second load while a replacement is in force changes nothing.
    int32_t ram_used = -1;
    ::testing::internal::CaptureStdout();
    // An empty list alone would look like a successful load, so the printed line is compared too;
    // it shows that the load was turned away.
    EXPECT_TRUE(context_.load_mods(game_, "", rdram_, 0x81000000, ram_used).empty());
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Mods already loaded!\n");
    EXPECT_EQ(call(synthetic_base_add_one, 4), 53);

    // From here on the tables that loading filled must be empty again and event numbers must
    // restart after the runtime's own, or a later load would build on leftovers.
    context_.unload_mods();
    EXPECT_EQ(first_bytes(synthetic_base_add_one), originals_[1]) << "the 16 saved bytes are back";
    // The argument 4 now gives 4 + 1, the host function's own result, where the replacement gave
    // 53.
    EXPECT_EQ(call(synthetic_base_add_one, 4), 5);
    EXPECT_TRUE(context_.patched_functions.empty());
    EXPECT_TRUE(context_.call_thunks.empty());
    EXPECT_EQ(hook_slot_count(), 0u);
    EXPECT_EQ(event_count(), 0u);
    EXPECT_EQ(context_.next_event_index, get_base_event_count());
    // Unlike a replacement, the jump written for a hook survives unloading. TearDown restores
    // these bytes for the next test.
    EXPECT_NE(first_bytes(synthetic_base_double), originals_[0]) << "the regenerated function stays in place";
}

// Each failure of a code mod, as the load reports it: the code's text, and ":" with its detail.
TEST_F(SyntheticGame, EachCodeFailureShowsItsComposedText) {
    // One load that must fail with exactly one error. The text is the whole message, except that a
    // trailing colon means the library's full path follows, which is only known when the case
    // runs.
    struct Case {
        const char* what;
        std::vector<CModSource> mods;
        std::string mod_id;
        std::string text;
        std::vector<std::pair<std::string, std::string>> files = {};  // copied into the mods folder
    };
    const std::string library_path = fs::absolute(BETANATIVE_LIBRARY).string();
    // The loader adds ".so" to the names in a manifest, so the three characters are cut off here
    // and appear again in the expected text.
    const std::string absolute_library = library_path.substr(0, library_path.size() - 3);  // without ".so"
    // Has the same function names as gamma's library but no imports or directives, so a failure
    // comes from the library copied in for the case rather than from a missing dependency.
    const std::string offline_stub =
        "static __attribute__((noinline, used)) int gamma_helper(int x) { return x + 1; }\n"
        "void gamma_on_ping(int x) {}\nvoid gamma_on_entry(int x) {}\nint gamma_seen(void) { return 0; }\n";
    // A single function that needs nothing else, so the directive or manifest field of a case is
    // the only thing that can make its load fail.
    const std::string plain = "int f(int x) { return x; }\n";
    // Addresses pick the failure: 0x80071004 lies inside base_double, 0x80071020 is the function
    // without ROM code, and 0x80071010 is base_add_one, which can be replaced. When two mods
    // replace it, the later one is reported and the detail names the one that came first.
    const std::vector<Case> cases = {
        {"a replacement where no function starts",
         {{"m", plain, {"replace=f:0x1000:0x80071004:0"}}},
         "m",
         "Function to be replaced does not exist:section: 0x1000 func: 0x80071004"},
        {"a replacement of a function the runtime supplies",
         {{"m", plain, {"replace=f:0x1000:0x80071020:0"}}},
         "m",
         "Attempted to replace a function that's been patched by the base kiln:section: 0x1000 func: 0x80071020"},
        {"two mods replacing one function",
         {{"a", plain, {"replace=f:0x1000:0x80071010:0"}}, {"b", plain, {"replace=f:0x1000:0x80071010:0"}}},
         "b",
         "Conflicts with other mod:a"},
        {"an import nobody exports",
         {{"m", "extern int nothing(int);\nint f(int x) { return nothing(x); }\n", {"import=nothing:*"}}},
         "m",
         "Imported function not found:*:nothing"},
        {"a listener of an event the runtime does not have",
         {{"m", plain, {"callback=f:*:no_event"}}},
         "m",
         "Event for callback not found:*:no_event"},
        {"a native library that is not there",
         {{"m", plain, {}, R"(,"native_libraries":{"absent":["x"]})"}},
         "m",
         "Failed to load mod library:absent.so"},
        // Both libraries are there: a name that is a path must not reach them.
        {"a native library named by a path",
         {{"m", plain, {}, R"(,"native_libraries":{"../betanative":["beta_native_triple"]})"}},
         "m",
         "Failed to load mod library:../betanative.so",
         {{BETANATIVE_LIBRARY, "../betanative.so"}}},
        {"a native library named by an absolute path",
         {{"m", plain, {}, R"(,"native_libraries":{")" + absolute_library + R"(":["beta_native_triple"]})"}},
         "m",
         "Failed to load mod library:" + absolute_library + ".so"},
        {"a native function listed twice",
         {{"m", plain, {}, R"(,"native_libraries":{"betanative":["beta_native_triple","beta_native_triple"]})"}},
         "m",
         "Duplicate exports in mod:beta_native_triple"},
        {"a direct call to where no base function starts",
         {{"m", "extern int nowhere(int);\nint f(int x) { return nowhere(x); }\n", {"base=nowhere:0x1000:0x1a0"}}},
         "m",
         "Reference symbol does not exist:section: 0 func offset: 0x1a0"},
        {"an offline library without its API version",
         {{"u", offline_stub, {}, "", "u.offline.kmd"}},
         "u",
         "Mod DLL does not specify an API version:u.offline.so",
         {{GAMMA_UNVERSIONED_LIBRARY, "u.offline.so"}}},
        {"an offline library without one of the protocol's variables",
         {{"p", offline_stub, {}, "", "p.offline.kmd"}},
         "p",
         "Failed to load offline mod library:",
         {{GAMMA_PARTIAL_LIBRARY, "p.offline.so"}}},
        {"a native function the library lacks",
         {{"m", plain, {}, R"(,"native_libraries":{"betanative":["beta_native_triple","missing"]})"}},
         "m",
         "Failed to find native export:betanative:missing"},
        {"an offline mod without its library",
         {{"m", plain, {}, "", "lost.offline.kmd"}},
         "m",
         "Failed to load offline mod library:"},
        {"an offline mod replacing a function another mod hooks",
         {{"h", plain, {"hook=f:0x1000:0x80071010:0"}},
          {"o", plain, {"replace=f:0x1000:0x80071010:0"}, "", "o.offline.kmd"}},
         "o",
         "Offline recompiled mod has a function hooked by another mod"},
    };
    // The cases run one after another on the same context, so each also relies on the failed load
    // before it having left nothing behind.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(mods_);
        fs::create_directories(mods_);
        write_mods(c.mods);
        // Present in every case, so the cases that name betanative fail for the reason they
        // describe and not because the library is absent.
        fs::copy_file(BETANATIVE_LIBRARY, mods_ / "betanative.so");
        for (const auto& [from, name] : c.files) {
            // A file named "../betanative.so" lands beside the mods folder, where clearing that
            // folder does not reach it; overwriting lets a copy replace one that is already there.
            fs::copy_file(from, mods_ / name, fs::copy_options::overwrite_existing);
        }
        const std::vector<ModLoadErrorDetails> errors = load();
        // The checks below read the first entry, so the test has to stop here if the list is
        // empty.
        ASSERT_EQ(errors.size(), 1u) << output_;
        EXPECT_EQ(errors[0].mod_id, c.mod_id);
        EXPECT_EQ(errors[0].error, ModLoadError::CodeLoadFailed);
        // An offline library is named after its package, not after the mod's id. Of the cases that
        // end this way, the one with id "m" is packed as lost.offline.kmd, so its path ends in
        // lost.offline.so; for the others the two names agree.
        if (c.text.ends_with(':')) {
            // The detail is the library's full path.
            const std::string library = (mods_ / (c.mod_id == "m" ? "lost" : c.mod_id)).string() + ".offline.so";
            EXPECT_EQ(errors[0].error_param, c.text + fs::absolute(library).string());
        } else {
            EXPECT_EQ(errors[0].error_param, c.text);
        }
        // A failed load leaves nothing bound and every base function as it was.
        EXPECT_TRUE(context_.patched_functions.empty());
        // This is the function the replacing cases aim at with a valid address, so a replacement
        // left behind by a failed load would show in its bytes.
        EXPECT_EQ(first_bytes(synthetic_base_add_one), originals_[1]);
        EXPECT_EQ(hook_slot_count(), 0u);
    }
}

// Hooks that no regeneration can serve fail the load with an empty mod id, and change no host code.
TEST_F(SyntheticGame, HooksOnFunctionsThatCannotBeCompiledAgainFailWithoutChangingHostCode) {
    const std::string plain = "void f(void) {}\n";
    // The first address is 4 bytes into base_double, where no function starts. The second is a
    // known function whose ROM size is 0, so there are no instructions to compile again.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"hook=f:0x1000:0x80071004:0", "Function to be hooked does not exist:section: 0x1000 func: 0x80071004"},
        {"hook=f:0x1000:0x80071020:0", "Function is not hookable:section: 0x1000 func: 0x80071020"},
    };
    for (const auto& [directive, text] : cases) {
        SCOPED_TRACE(directive);
        fs::remove_all(mods_);
        fs::create_directories(mods_);
        write_mods({{"m", plain, {directive}}});
        const std::vector<ModLoadErrorDetails> errors = load();
        ASSERT_EQ(errors.size(), 1u) << output_;
        EXPECT_EQ(errors[0].mod_id, "");
        EXPECT_EQ(errors[0].error_param, text);
        // The bytes of both functions are compared in each case, since a hook placed by mistake
        // would have written a jump over one of them.
        EXPECT_EQ(first_bytes(synthetic_base_double), originals_[0]);
        EXPECT_EQ(first_bytes(synthetic_base_runtime), originals_[2]);
    }
}

// The ROM patch replaces the stored image; the hooked function is still compiled from the bytes the
// ahead-of-time code was translated from.
TEST_F(SyntheticGame, HookedFunctionsAreCompiledFromTheImageAsItWasBeforeThePatch) {
    SetUpFolders();
    write_mods({{"hooker", "void h(void) {}\n", {"hook=h:0x1000:0x80071000:0"}}});
    // Keeps the image up to base_double's second word and writes addiu v0, a0, 5 there.
    testing::write_zip(mods_ / "patcher.kmd",
                       {{"mod.json", testing::manifest_json({"patcher", ""})},
                        {"patch.bps", testing::bps_patch(0x2000, 0x1004, std::string("\x24\x82\x00\x05", 4))}});
    ASSERT_TRUE(load().empty()) << output_;
    // The patched image is the 0x1004 bytes kept from the original plus the 4 new ones, which also
    // makes it shorter than the 0x2000 bytes it started with.
    ASSERT_EQ(get_rom().size(), 0x1008u) << "the patch was applied";
    EXPECT_EQ(get_rom()[0x1007], 0x05);
    // Compiled from the patched word, the function would return 7 + 5 = 12; the 14 shows that the
    // earlier image was used.
    EXPECT_EQ(call(synthetic_base_double, 7), 14);
}

// Returns the index it is given, so the result tells which mod the call was made for.
void who_is_asking(uint8_t*, RegisterContext* ctx, size_t mod_index) { ctx->r2 = static_cast<int64_t>(mod_index); }
// The answer 1000 cannot be mistaken for the index of one of the two mods in this test.
void plain_answer(uint8_t*, RegisterContext* ctx) { ctx->r2 = 1000; }

// A runtime export that needs the calling mod gets a stub of its own in each mod that imports it; a
// name exported both ways binds the plain export.
TEST_F(SyntheticGame, ExportsThatTakeTheModIndexGetOneStubPerImportingMod) {
    register_ext_export("test_who_is_asking", who_is_asking);
    // The same name is registered both ways on purpose, with functions whose answers differ, so
    // the result shows which of the two an import was bound to.
    register_base_export("test_both_ways", plain_answer);
    register_ext_export("test_both_ways", who_is_asking);
    SetUpFolders();
    const std::string source =
        "extern int test_who_is_asking(void);\nextern int test_both_ways(void);\n"
        "int ask(void) { return test_who_is_asking(); }\nint both(void) { return test_both_ways(); }\n";
    const std::vector<std::string> imports = {"import=test_who_is_asking:*", "import=test_both_ways:*"};
    write_mods({{"p", source, imports}, {"q", source, imports}});
    ASSERT_TRUE(load().empty()) << output_;
    // One stub in each of the two mods, for test_who_is_asking. Had test_both_ways been bound to
    // the version that takes an index, there would be four.
    EXPECT_EQ(context_.call_thunks.size(), 2u);
    EXPECT_EQ(call_export(0, "ask"), 0);
    // Both mods have the same source, so only the stub can make q answer 1 where p answered 0.
    EXPECT_EQ(call_export(1, "ask"), 1);
    EXPECT_EQ(call_export(1, "both"), 1000);
}

// A stand-in for a mod's code whose event 0 has the global index 40.
class FixedCode final : public ModCodeHandle {
public:
    bool good() override { return true; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(size_t, TranslatedFunction*) override {}
    CodeModLoadError populate_reference_symbols(const N64Kiln::SymbolContext&, std::string&) override {
        return CodeModLoadError::Good;
    }
    // Event numbers within a mod are added to this base, so the mod's event 2 has the global index
    // 42.
    uint32_t get_base_event_index() override { return 40; }
    void set_local_section_address(size_t, int32_t) override {}
    // Gives the same function for every index, one that is not among the native exports set up
    // below. A lookup that returns it must therefore have gone through the mod's own exports.
    TranslatedFunction* get_function_handle(size_t) override { return synthetic_base_double; }
};

TEST_F(SyntheticGame, LookupsPreferTheModsOwnExportAndNumberEventsFromItsBase) {
    SetUpFolders();
    // A folder with nothing but a manifest opens as a mod without code, which leaves its handle
    // and name tables free to be filled in by hand.
    fs::create_directories(mods_ / "looked_up");
    std::ofstream(mods_ / "looked_up" / "mod.json") << testing::manifest_json({"looked_up", ""});
    load();
    ModHandle& mod = context_.opened_mods.at(0);
    mod.code_handle = std::make_unique<FixedCode>();
    mod.exports_by_name = {{"shared_name", 0}};
    mod.native_exports = {{"shared_name", reinterpret_cast<void*>(synthetic_base_runtime)},
                          {"native_only", reinterpret_cast<void*>(synthetic_base_add_one)}};
    mod.events_by_name = {{"first", 0}, {"second", 1}, {"third", 2}};
    TranslatedFunction* found = nullptr;
    ASSERT_TRUE(mod.lookup_export("shared_name", found));
    EXPECT_EQ(found, synthetic_base_double);
    ASSERT_TRUE(mod.lookup_export("native_only", found));
    EXPECT_EQ(found, synthetic_base_add_one);
    EXPECT_FALSE(mod.lookup_export("nothing", found));
    // The variable still holds the function from the lookup before, so callers must go by the
    // returned flag and not by the pointer.
    EXPECT_EQ(found, synthetic_base_add_one) << "a failed lookup leaves the result as it was";
    size_t event = 0;
    ASSERT_TRUE(mod.lookup_event_index("third", event));
    EXPECT_EQ(event, 42u);
    EXPECT_FALSE(mod.lookup_event_index("fourth", event));
}

TEST(ModApiVersion, OnlyVersionOnePassesAndOthersAreNamedUnsigned) {
    struct Case {
        int32_t version;
        CodeModLoadError result;
        std::string message;
    };
    for (const Case& c : {Case{1, CodeModLoadError::Good, ""}, Case{-1, CodeModLoadError::ApiVersionMissing, ""},
                          Case{2, CodeModLoadError::ApiVersionUnsupported, "2"},
                          Case{-2, CodeModLoadError::ApiVersionUnsupported, "4294967294"}}) {
        // Starts with text in it, so the two cases that expect an empty message also check that
        // the function clears it.
        std::string message = "left over";
        EXPECT_EQ(check_mod_api_version(c.version, message), c.result) << c.version;
        EXPECT_EQ(message, c.message) << c.version;
    }
}

// A mod of data alone has no function to compile; its code is empty and usable.
TEST(LiveRecompilerCodeHandle, AModWithoutFunctionsHasEmptyUsableCode) {
    // One section of 16 bytes and no functions: the compile loop is not entered and there are no
    // call sites, so the handle has to be ready and its references bound without any work.
    N64Kiln::SymbolContext data_only;
    data_only.sections.emplace_back().size = 16;
    LiveRecompilerCodeHandle handle(data_only, runtime_links(3), {}, {}, {}, false);
    EXPECT_TRUE(handle.good());
    EXPECT_EQ(handle.get_api_version(), 1);
    EXPECT_EQ(handle.get_base_event_index(), 3u);
    std::string detail;
    EXPECT_EQ(handle.populate_reference_symbols(data_only, detail), CodeModLoadError::Good);
}

// Describes gamma's library by hand, without the symbol tool. The first function has no name, so
// the handle must find it as mod_func_0.
N64Kiln::SymbolContext gamma_symbols() {
    N64Kiln::SymbolContext context;
    for (const char* name : {"", "gamma_on_ping", "gamma_on_entry", "gamma_seen"}) {
        context.functions.emplace_back().name = name;
    }
    N64Kiln::Section& section = context.sections.emplace_back();
    // Builds the relocation of a direct call to a reference, the kind that
    // populate_reference_symbols looks at; the target section then decides whether it takes a
    // slot.
    const auto call = [](uint16_t target, uint32_t offset) {
        N64Kiln::Reloc reloc;
        reloc.type = N64Kiln::RelocType::R_MIPS_26;
        reloc.is_reference = true;
        reloc.target_section = target;
        reloc.target_section_offset = offset;
        return reloc;
    };
    // An import and an event call take no slot of the library's reference table.
    section.relocs = {call(N64Kiln::import_section_index, 0), call(N64Kiln::event_section_index, 0), call(0, 0x20),
                      call(0, 0x10)};
    return context;
}

// Checks the library handle without loading a mod, reading the library's exported variables
// directly to see what the handle wrote and, for the incomplete library, that it wrote nothing.
TEST_F(SyntheticGame, ALibrarysReferencesSkipImportsAndEventsAndAMissingVariableWritesNothing) {
    {
        DynamicLibraryCodeHandle whole(GAMMA_LIBRARY, gamma_symbols(), runtime_links(5));
        ASSERT_TRUE(whole.good());
        EXPECT_EQ(whole.get_api_version(), 1);
        EXPECT_EQ(whole.get_base_event_index(), 5u);
        std::string detail;
        ASSERT_EQ(whole.populate_reference_symbols(gamma_symbols(), detail), CodeModLoadError::Good);
        // Opening the same file while the handle still has it loaded gives the same library in
        // memory, so its table shows what the handle stored.
        const platform::DynamicLibrary library{fs::absolute(GAMMA_LIBRARY)};
        auto* const* references = static_cast<TranslatedFunction* const*>(library.symbol("reference_symbol_funcs"));
        // The calls to 0x20 and 0x10 are third and fourth in the list but fill slots 0 and 1,
        // because the import and the event before them are passed over.
        EXPECT_EQ(references[0], synthetic_base_runtime);
        EXPECT_EQ(references[1], synthetic_base_add_one);
        N64Kiln::SymbolContext missing = gamma_symbols();
        // Moves the last call to an offset where no function starts. The call to 0x20 before it
        // still resolves, so the detail must name the second reference.
        missing.sections[0].relocs[3].target_section_offset = 0x1A0;
        EXPECT_EQ(whole.populate_reference_symbols(missing, detail), CodeModLoadError::ReferenceSymbolMissing);
        EXPECT_EQ(detail, "section: 0 func offset: 0x1a0");
    }
    EXPECT_EQ(reference_symbol_detail(12, 0x1A0), "section: c func offset: 0x1a0");

    DynamicLibraryCodeHandle partial(GAMMA_PARTIAL_LIBRARY, gamma_symbols(), runtime_links(5));
    EXPECT_FALSE(partial.good());
    const platform::DynamicLibrary library{fs::absolute(GAMMA_PARTIAL_LIBRARY)};
    // The links carried a base event index of 5. Finding 0 here, and a null routine below, shows
    // that the constructor returned before its first write.
    EXPECT_EQ(*static_cast<const uint32_t*>(library.symbol("base_event_index")), 0u);
    EXPECT_EQ(*static_cast<void* const*>(library.symbol("kiln_trigger_event")), nullptr);

    DynamicLibraryCodeHandle unversioned(GAMMA_UNVERSIONED_LIBRARY, gamma_symbols(), runtime_links(5));
    // A library that states no version still counts as ready. The version is reported separately
    // as -1, which check_mod_api_version turns into its own error.
    EXPECT_TRUE(unversioned.good());
    EXPECT_EQ(unversioned.get_api_version(), -1);
}

}  // namespace
}  // namespace kiln::mods
