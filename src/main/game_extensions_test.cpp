// The host's extensions reach the game: the pak calls sit in the game's function table under the
// library routines' addresses, so the game's calls land in the host's pak code.
#include "game_extensions.hpp"

#include <vector>

#include <gtest/gtest.h>
#include <kiln/rdram.hpp>
#include <kiln/recomp.hpp>
#include <kiln/testing/rdram.hpp>

#include "busy_wait.hpp"
#include "cheat_catalogue.hpp"
#include "cheat_engine.hpp"
#include "core/mod_callbacks.hpp"
#include "crash_handler.hpp"
#include "game_hooks.hpp"
#include "kilnui_fixture.hpp"
#include "pak/pak_file_system.hpp"
#include "settings_hooks.hpp"
#include "synth/synth_records.hpp"
#include "synth/voice_updates.hpp"
#include "system/host_cheats.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"
#include "testing/synth_voice_world.hpp"
#include "widescreen_hooks.hpp"

namespace {

// Looks up each pak routine by its address in the registered section and expects the host's
// function in that entry.
TEST(GameExtensions, ThePakCallsTakeTheLibraryRoutinesPlacesInTheFunctionTable) {
    // As start-up does it: before the section is registered, which builds the table.
    hmcf::install_game_extensions();
    hmcf::setup_code_sections();
    const CodeSectionEntry& section = game::code_section();
    // The addresses are absolute, while the section's entries hold offsets from its start, so the
    // search adds the two before comparing.
    const struct {
        const char* name;
        uint32_t vram;
        TranslatedFunction* func;
    } expected[] = {
        {"pak_init", 0x8010B500, &pak_init},
        {"pak_free_blocks", 0x8010B2A0, &pak_free_blocks},
        {"pak_allocate_file", 0x80109490, &pak_allocate_file},
        {"pak_delete_file", 0x8010A9A0, &pak_delete_file},
        {"pak_file_state", 0x8010AFB0, &pak_file_state},
        {"pak_find_file", 0x8010CCA0, &pak_find_file},
        {"pak_read_write_file", 0x8010C63C, &pak_read_write_file},
    };
    for (const auto& e : expected) {
        // Stays null when no entry has the address. The search does not stop at a match, so if two
        // entries shared an address the later one would be checked.
        const SectionFunctionEntry* found = nullptr;
        for (uint64_t i = 0; i < section.function_count; i++) {
            if (section.vram + section.functions[i].offset == e.vram) found = &section.functions[i];
        }
        // An assertion that ends the test, because the next lines read through the pointer.
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_EQ(found->func, e.func) << e.name;
        EXPECT_EQ(found->rom_size, 0u) << e.name;
    }
}

// Reads the slots back after the installation, then follows one cheat from its state in the host
// to the answers the game's code gets.
TEST(GameExtensions, HookSlotsAndCheatQueriesReachTheHost) {
    hmcf::install_game_extensions();
    EXPECT_EQ(game::host_hook(game::HostHook::YieldBusyLoop), &::hook_yield_busy_loop);
    EXPECT_EQ(game::host_hook(game::HostHook::RelocateDisplayListBuffer), &::hook_relocate_display_list_buffer);
    EXPECT_EQ(game::host_hook(game::HostHook::PatchFrameDisplayList), &::hook_patch_frame_display_list);
    EXPECT_EQ(game::host_hook(game::HostHook::LogFramePacing), &::hook_log_frame_pacing);
    EXPECT_EQ(game::host_hook(game::HostHook::WidenFillRect), &::hook_widen_fill_rect);
    EXPECT_EQ(game::host_hook(game::HostHook::ApplyCheats), &hmcf::cheats::apply_cheats_hook);
    EXPECT_EQ(game::host_hook(game::HostHook::RunUiCallbacks), &kilnui::run_ui_callbacks);
    // From here on the slots come from the table. Their functions are written out again instead of
    // being read from host_hook_functions(), since a loop over the table would compare it with
    // itself and miss a wrong pairing. This is a selection, not the whole table.
    EXPECT_EQ(game::host_hook(game::HostHook::PakIoFail), &::pak_io_fail_stub);
    EXPECT_EQ(game::host_hook(game::HostHook::PakAddressCrc), &::pak_address_crc);
    EXPECT_EQ(game::host_hook(game::HostHook::DisplayListSize), &::hook_display_list_size);
    EXPECT_EQ(game::host_hook(game::HostHook::SfxReverb), &::hook_sfx_reverb);
    EXPECT_EQ(game::host_hook(game::HostHook::ThreadQueueInsert), &::hook_thread_queue_insert);
    EXPECT_EQ(game::host_hook(game::HostHook::ThreadQueueRemove), &::hook_thread_queue_remove);
    EXPECT_EQ(game::host_hook(game::HostHook::ThreadQueuePop), &::hook_thread_queue_pop);
    EXPECT_EQ(game::host_hook(game::HostHook::YieldThread), &::hook_yield_thread);
    EXPECT_EQ(game::host_hook(game::HostHook::RoundFrameStep), &::hook_round_frame_step);
    EXPECT_EQ(game::host_hook(game::HostHook::ScanHudList), &::hook_scan_hud_list);
    EXPECT_EQ(game::host_hook(game::HostHook::AlignHudElement), &::hook_align_hud_element);
    EXPECT_EQ(game::host_hook(game::HostHook::ResetHudAlignment), &::hook_reset_hud_alignment);
    EXPECT_EQ(game::host_hook(game::HostHook::RestoreAlignment), &::hook_restore_alignment);
    EXPECT_EQ(game::host_hook(game::HostHook::AlignByPosition), &::hook_align_by_position);
    EXPECT_EQ(game::host_hook(game::HostHook::WidescreenFov), &::hook_widescreen_fov);
    EXPECT_EQ(game::host_hook(game::HostHook::LoadFrameStep), &::hook_load_frame_step);
    EXPECT_EQ(game::host_hook(game::HostHook::ClampSmallLimit), &::hook_clamp_small_limit);
    EXPECT_EQ(game::host_hook(game::HostHook::RecordEdgeRect), &::hook_record_edge_rect);
    EXPECT_EQ(game::host_hook(game::HostHook::FloorFrameStep), &::hook_floor_frame_step);
    // The game side's own clock-rate scaling and scheduler queue stay.
    EXPECT_EQ(game::host_hook(game::HostHook::ScaleClockRate), nullptr);

    const auto& catalogue = hmcf::cheats::get_cheat_definitions();
    // Cheats are set by their position in the catalogue, so the position is looked up by id and
    // the test does not depend on the catalogue's order. The id must be present, as nothing else
    // ends the search.
    size_t mines = 0;
    while (catalogue[mines].id != "gs_pickup_mines") mines++;
    // One state shows through both queries: pickup type 5 turns into 4, and cheat value 11 reads
    // 4.
    hmcf::cheats::set_cheat_state(mines, 4);  // Nuke
    EXPECT_EQ(game::remap_pickup_type(5), 4u);
    EXPECT_EQ(game::get_cheat_value(11), 4u);
    // The queries stay installed after the reset, so the last check still goes through the host
    // and gets 5 back unchanged. It also keeps the cheat out of later tests.
    hmcf::game_extensions_testing::reset_hook_state();
    EXPECT_EQ(game::remap_pickup_type(5), 5u);
}

// Plays one voice per case and reads the gains it ends up with. The cases differ in the option and
// in the sample's address, which is what tells a sound effect from music here; the music sample
// keeps its 60 even with the option on.
TEST(GameExtensions, TheReverbOptionRaisesTheEffectAmountOfSoundEffectVoices) {
    // The synthesizer's routines reach their neighbours through the address map, as the program's do.
    game::testing::load_game_section();
    hmcf::install_game_extensions();
    struct Case {
        const char* name;
        bool reverb;
        uint32_t sample;  // the wave's cartridge address
        int32_t amount;   // the effect amount the voice's gains come from
    };
    // 50 % adds lround(0.5 x 38.1) = 19 to the queued 60.
    const Case cases[] = {
        {"on, a sound effect", true, 0xB0593A28, 79},
        {"off, a sound effect", false, 0xB0593A28, 60},
        {"on, a music sample", true, 0xB0400000, 60},
    };
    for (const Case& c : cases) {
        hmcf::set_sfx_reverb(c.reverb, 50);
        // A new world for each case, so no voice state carries over from the one before.
        game::testing::SynthVoiceWorld w(100, false);
        w.wave_base(c.sample);
        w.start();
        // This call only queues the mix of 60. The pull after it makes the voice take the change
        // up, so the gains are read after that.
        kiln::call(w.rdram, w.ctx, game::lib_synth_set_fx_mix, {game::testing::SynthVoiceWorld::kVoice, 60});
        w.pull(0);
        using namespace game::synth;
        // The two amounts always add up to 127: 79 is checked as eq(79) and eq(48), 60 as eq(60)
        // and eq(67). A change that reached only one of the gains would fail.
        EXPECT_EQ(kiln::reads16(w.rdram, w.pv + pvoice::kDryAmt), w.eq(c.amount)) << c.name;
        EXPECT_EQ(kiln::reads16(w.rdram, w.pv + pvoice::kWetAmt), w.eq(127 - c.amount)) << c.name;
    }
    // The reverb setting outlives the test, and reset_hook_state is not called here, so it is
    // switched off by hand.
    hmcf::set_sfx_reverb(false, 0);
}

// A global because the callback is a plain function pointer and cannot capture a local.
std::vector<uint32_t> g_mod_callback_elements;
// The first argument of a call arrives in r4 under the MIPS calling convention; here it is the id
// of the element that had the event.
void mod_ui_callback(uint8_t*, RegisterContext* ctx) {
    g_mod_callback_elements.push_back(static_cast<uint32_t>(ctx->r4));
}

// A mod's callback on an element runs when the game swaps buffers: the swap's hook point reaches the
// UI's queue through the slot the host fills.
class ModUiCallbacks : public kilnui::testing::UiTest {};

TEST_F(ModUiCallbacks, AnElementsEventReachesTheModAtTheGamesBufferSwap) {
    hmcf::install_game_extensions();
    // Serves only as a key: the same address registers the native function and stands in the
    // element's callback record, and that is how the two meet.
    constexpr uint32_t kModFunction = 0x80400000;
    kiln::add_loaded_function(static_cast<int32_t>(kModFunction), &mod_ui_callback);
    g_mod_callback_elements.clear();
    kilnui::ContextId context = kilnui::create_context();
    context.open();
    auto* element = context.create_element<kilnui::testing::RecordingElement>(context.get_root_element());
    element->add_ui_callback({context.slot_id, kModFunction, 0});
    context.close();
    kiln::testing::TestRdram rdram;
    kiln::testing::TestContext ctx;
    // Runs whatever creating the element may have queued. The records are then cleared, so the
    // final comparison sees the focus event alone.
    game::run_ui_callbacks(rdram, ctx);  // what the buffer swap calls
    g_mod_callback_elements.clear();

    element->dispatch_event({kilnui::EventType::Focus, kilnui::EventFocus{true}});
    game::run_ui_callbacks(rdram, ctx);
    // Comparing the whole vector checks the count as well as the id: a callback that did not run,
    // or ran twice, fails.
    EXPECT_EQ(g_mod_callback_elements, std::vector<uint32_t>{element->get_resource_id().value});
}

}  // namespace
