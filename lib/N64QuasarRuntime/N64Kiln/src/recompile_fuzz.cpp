// Feeds arbitrary words to the live recompiler as a module of one or two functions, with relocations
// drawn from the input, through compile_function and finish. The code is never run: what is checked
// is that no input crashes, hangs or leaks the front end or the generator.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "N64Kiln/live_generator.hpp"
#include "N64Kiln/recompiler.hpp"

namespace {

constexpr uint32_t kVram = 0x80100000;
int32_t g_section_addresses[2] = {static_cast<int32_t>(kVram), static_cast<int32_t>(kVram)};
int32_t g_game_sections[8] = {};

N64Kiln::LiveGeneratorConfig make_config() {
    N64Kiln::LiveGeneratorConfig c;
    c.cop0_status_write = [](RegisterContext*, uint32_t) {};
    c.cop0_status_read = [](RegisterContext*) -> int64_t { return 0; };
    c.switch_error = [](const char*, uint32_t, uint32_t) {};
    c.do_break = [](uint32_t) {};
    c.get_function = [](int32_t) -> TranslatedFunction* { return nullptr; };
    c.syscall_handler = [](uint8_t*, RegisterContext*, uint32_t) {};
    c.pause_self = [](uint8_t*) {};
    c.trigger_event = [](uint8_t*, RegisterContext*, uint32_t) {};
    c.run_hook = [](uint8_t*, RegisterContext*, uint64_t) {};
    c.reference_section_addresses = g_game_sections;
    c.section_addresses = g_section_addresses;
    c.entry_hook_slots = {{0, 1}};
    c.return_hook_slots = {{1, 2}};
    return c;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    N64Kiln::init_live_decoder_options();
    N64Kiln::recompiler_testing::set_messages_silenced(true);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    // Byte 0: bit 0 two functions, bit 1 a relocatable section, bits 2-7 the number of relocations,
    // each 6 bytes at the end: word index, type, target section choice, symbol, offset (2 bytes).
    const uint8_t flags = data[0];
    size_t reloc_count = flags >> 2;
    const uint8_t* body = data + 1;
    size_t body_size = size - 1;
    if (reloc_count * 6 > body_size) reloc_count = body_size / 6;
    const uint8_t* reloc_bytes = body + body_size - reloc_count * 6;
    body_size -= reloc_count * 6;
    const size_t word_count = body_size / 4;

    N64Kiln::SymbolContext context;
    std::vector<uint8_t> image(body, body + word_count * 4);
    context.image_bytes = image;
    N64Kiln::Section section;
    section.vram = kVram;
    section.size = static_cast<uint32_t>(image.size());
    section.relocatable = (flags & 2) != 0;
    static const uint16_t kTargets[] = {
        0, 1, N64Kiln::absolute_section_index, N64Kiln::event_section_index, N64Kiln::import_section_index, 7};
    static const N64Kiln::RelocType kTypes[] = {N64Kiln::RelocType::R_MIPS_26, N64Kiln::RelocType::R_MIPS_HI16,
                                                N64Kiln::RelocType::R_MIPS_LO16, N64Kiln::RelocType::R_MIPS_32};
    for (size_t r = 0; r < reloc_count && word_count > 0; ++r) {
        const uint8_t* p = reloc_bytes + 6 * r;
        N64Kiln::Reloc reloc;
        reloc.vram = kVram + 4 * static_cast<uint32_t>(p[0] % word_count);
        reloc.type = kTypes[p[1] % 4];
        reloc.target_section = kTargets[p[2] % 6];
        reloc.is_reference = reloc.target_section >= N64Kiln::event_section_index || reloc.target_section == 7;
        reloc.symbol_index = p[3];
        reloc.target_section_offset = static_cast<uint32_t>(p[4] | (p[5] << 8));
        section.relocs.push_back(reloc);
    }
    std::stable_sort(section.relocs.begin(), section.relocs.end(),
                     [](const N64Kiln::Reloc& a, const N64Kiln::Reloc& b) { return a.vram < b.vram; });
    context.sections.push_back(section);
    context.sections.push_back(N64Kiln::Section{.vram = 0x80200000, .size = 0x100});

    const size_t split = (flags & 1) ? word_count / 2 : word_count;
    for (size_t f = 0; f < ((flags & 1) ? 2u : 1u); ++f) {
        N64Kiln::Function function;
        const size_t first = f == 0 ? 0 : split, last = f == 0 ? split : word_count;
        function.vram = kVram + static_cast<uint32_t>(4 * first);
        function.file_offset = static_cast<uint32_t>(4 * first);
        function.name = f == 0 ? "first" : "second";
        for (size_t i = first; i < last; ++i) {
            const uint8_t* w = image.data() + 4 * i;
            function.words.push_back(uint32_t{w[0]} | (uint32_t{w[1]} << 8) | (uint32_t{w[2]} << 16) |
                                     (uint32_t{w[3]} << 24));
        }
        context.functions_by_vram[function.vram].push_back(context.functions.size());
        context.functions.push_back(std::move(function));
    }

    N64Kiln::LiveGenerator generator(context.functions.size(), make_config());
    for (size_t i = 0; i < context.functions.size(); ++i) {
        if (!generator.compile_function(context, i)) break;
    }
    N64Kiln::LiveCompiledCode code = generator.finish();
    return 0;
}
