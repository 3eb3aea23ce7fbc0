// The controller module's entries of the game's function table: controllers, pads and rumble, the
// Controller Pak save routines and the pak library's identity check. ROM sizes run from each
// routine's address to the next known function of the image.
#include <array>

#include "controller/controller.hpp"
#include "controller/pak_saves.hpp"
#include "function_table.hpp"

namespace game {

namespace {

constexpr std::array kControllerFunctions = {
    FunctionListEntry{0x80098250, input_read_player_merged, 0xE4},
    FunctionListEntry{0x80098334, input_all_c_buttons_held, 0x38},
    FunctionListEntry{0x8009836C, input_read_player, 0x1C8},
    FunctionListEntry{0x80098534, input_latch_previous, 0x6C},
    FunctionListEntry{0x800985A0, controller_init, 0x348},
    FunctionListEntry{0x800988E8, controller_thread, 0x214},
    FunctionListEntry{0x80098AFC, controller_tick, 0x30},
    FunctionListEntry{0x80098B2C, controller_request_read, 0x14},
    FunctionListEntry{0x80098B40, controller_wait_read, 0x18},
    FunctionListEntry{0x80098B58, rumble_request, 0xA0},
    FunctionListEntry{0x80098BF8, rumble_stop_all, 0xD0},
    FunctionListEntry{0x80098CC8, controller_redetect, 0x25C},
    FunctionListEntry{0x80098F24, rumble_check_lost, 0x98},
    FunctionListEntry{0x80098FBC, rumble_presence_refresh, 0x6C},
    FunctionListEntry{0x80099028, pak_first_present, 0x138},
    FunctionListEntry{0x80099160, pak_name_to_text, 0x6C},
    FunctionListEntry{0x800991CC, pak_read_file_states, 0x114},
    FunctionListEntry{0x800992E0, pak_create_save_file, 0xD0},
    FunctionListEntry{0x800993B0, pak_delete_save_file, 0xB4},
    FunctionListEntry{0x80099464, pak_read_save, 0xD0},
    FunctionListEntry{0x80099534, pak_write_save, 0x190},
    FunctionListEntry{0x800996C4, pak_recheck_id, 0x94},
    FunctionListEntry{0x80099758, pak_save_checksum, 0x2C},
    FunctionListEntry{0x80099784, pak_free_space, 0xAC},
    FunctionListEntry{kPakIdentityCheckAt, lib_pak_identity_check, 0x260},
    FunctionListEntry{0x8010CF88, lib_pak_word, 0x18},
    // The rest of the pak library: nothing in this system reaches it (its transfers would fail); a
    // lookup by address stops the program naming the routine.
    GAME_MISSING_FUNCTION(0x801081E4, 0x17C),
    GAME_MISSING_FUNCTION(0x80108734, 0x398),
    GAME_MISSING_FUNCTION(0x80108ACC, 0x2F4),
    GAME_MISSING_FUNCTION(0x80109914, 0x264),
    GAME_MISSING_FUNCTION(0x80109B78, 0xC8),
    GAME_MISSING_FUNCTION(0x80109C40, 0x5C),
    GAME_MISSING_FUNCTION(0x80109C9C, 0xD04),
    GAME_MISSING_FUNCTION(0x8010AC80, 0x238),
    GAME_MISSING_FUNCTION(0x8010AEB8, 0xF8),
    GAME_MISSING_FUNCTION(0x8010C540, 0xFC),
};

}  // namespace

std::span<const FunctionListEntry> controller_functions() { return kControllerFunctions; }

}  // namespace game
