#include "pak/pak_replacements.hpp"

#include "pak/pak_file_system.hpp"

namespace hmcf {

std::span<const game::FunctionListEntry> pak_replacements() {
    static constexpr game::FunctionListEntry kList[] = {
        {0x8010B500, &pak_init, 0},
        {0x8010B2A0, &pak_free_blocks, 0},
        {0x80109490, &pak_allocate_file, 0},
        {0x8010A9A0, &pak_delete_file, 0},
        {0x8010AFB0, &pak_file_state, 0},
        {0x8010CCA0, &pak_find_file, 0},
        {0x8010C63C, &pak_read_write_file, 0},
    };
    return kList;
}

}  // namespace hmcf
