// The controller module's entries of the game's function table: controllers, pads and rumble, the
// Controller Pak save routines and the pak library's own code. ROM sizes run from each
// routine's address to the next known function of the image.
#include "function_table.hpp"
// Its part of that header: controller_functions.

#include <array>

#include "controller/controller.hpp"
#include "controller/pak_library.hpp"
#include "controller/pak_saves.hpp"

namespace game {

namespace {

// Each row gives the guest address, the host function and the size in bytes. From the first row to
// pak_free_space the ranges touch: 0x80098250 + 0xE4 is 0x80098334, the next row's address. Moving
// an address there means correcting the size of the row before it too. The lib_pak rows leave
// gaps, and the first two stand ahead of lower addresses (0x8010CA40 before 0x801081E4), so the
// list is not sorted and code that walks it must not search it by halves.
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
    FunctionListEntry{0x8010CA40, lib_pak_identity_check, 0x260},
    FunctionListEntry{0x8010CF88, lib_pak_word, 0x18},
    FunctionListEntry{0x801081E4, lib_pak_ram_write_in, 0x17C},
    FunctionListEntry{0x80108734, lib_pak_ram_write, 0x398},
    FunctionListEntry{0x80108ACC, lib_pak_ram_read, 0x2F4},
    FunctionListEntry{0x80109914, lib_pak_pages_take, 0x264},
    FunctionListEntry{0x80109B78, lib_pak_page_clear, 0xC8},
    FunctionListEntry{0x80109C40, lib_pak_byte_sum, 0x5C},
    FunctionListEntry{0x80109C9C, lib_pak_id_sums, 0xD04},
    FunctionListEntry{0x8010AC80, lib_pak_inodes_repair, 0x238},
    FunctionListEntry{0x8010AEB8, lib_pak_inodes_read, 0xF8},
    FunctionListEntry{0x8010C540, lib_pak_inode_entry, 0xFC},
};

}  // namespace

// The span points straight at the array, which has static storage, so a caller may keep it for the
// whole run. Its length comes from the array, whose size is deduced from the rows; adding a row
// needs no count changed here.
std::span<const FunctionListEntry> controller_functions() { return kControllerFunctions; }

}  // namespace game
