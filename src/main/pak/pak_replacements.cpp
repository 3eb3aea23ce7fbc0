#include "pak/pak_replacements.hpp"

#include "controller/pak_saves.hpp"
#include "pak/pak_file_system.hpp"

namespace hmcf {

std::span<const game::FunctionListEntry> pak_replacements() {
    // The game names these addresses for its own save routines, which call them.
    static constexpr game::FunctionListEntry kList[] = {
        {game::kPakInit, &pak_init, 0},
        {game::kPakFreeBlocksAt, &pak_free_blocks, 0},
        {game::kPakAllocateFileAt, &pak_allocate_file, 0},
        {game::kPakDeleteFileAt, &pak_delete_file, 0},
        {game::kPakFileStateAt, &pak_file_state, 0},
        {game::kPakFindFileAt, &pak_find_file, 0},
        {game::kPakReadWriteFileAt, &pak_read_write_file, 0},
    };
    return kList;
}

}  // namespace hmcf
