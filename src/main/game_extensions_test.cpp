// The host's extensions reach the game: the pak calls sit in the game's function table under the
// library routines' addresses, so the game's calls land in the host's pak code.
#include "game_extensions.hpp"

#include <gtest/gtest.h>

#include "crash_handler.hpp"
#include "pak/pak_file_system.hpp"

namespace {

TEST(GameExtensions, ThePakCallsTakeTheLibraryRoutinesPlacesInTheFunctionTable) {
    // As start-up does it: before the section is registered, which builds the table.
    hmcf::install_game_extensions();
    hmcf::setup_code_sections();
    const CodeSectionEntry& section = game::code_section();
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
        const SectionFunctionEntry* found = nullptr;
        for (uint64_t i = 0; i < section.function_count; i++) {
            if (section.vram + section.functions[i].offset == e.vram) found = &section.functions[i];
        }
        ASSERT_NE(found, nullptr) << e.name;
        EXPECT_EQ(found->func, e.func) << e.name;
        EXPECT_EQ(found->rom_size, 0u) << e.name;
    }
}

}  // namespace
