/*
 * Keeps a value for each catalogue entry and turns the nonzero ones into memory writes or answers
 * to the game's queries. set_cheat_state stores a value and raises a change counter; apply_cheats
 * compares the stored values with those it last acted on, undoes what an old value wrote, then
 * writes the flag and runs the code list of the new one. get_cheat_value and remap_pickup_type
 * read the same values through a slot table. Values, code lists and applied values all share the
 * catalogue's index.
 */
#include "cheat_engine.hpp"

#include <array>
#include <atomic>
#include <charconv>
#include <string>
#include <unordered_map>
#include <vector>

#include "cheat_catalogue.hpp"
#include "kiln/rdram.hpp"

namespace hmcf::cheats {

namespace {

constexpr uint32_t kLastWritable = 0x807FFFFF;  // the console's 8 MB

// One cheat's parsed codes and undo record. code_lists[n] belongs to the value n + 1, and saved
// maps an address to the byte found there before the cheat's first write; it stays empty for
// cheats without restore.
struct CheatRuntime {
    std::vector<std::vector<CheatCode>> code_lists;
    std::unordered_map<uint32_t, uint8_t> saved;
};

// Counts every change of a value, so that a pass with every cheat off and nothing changed since the
// last pass reads one word instead of all 64 values.
std::atomic<uint64_t> state_changes{0};

// What apply_cheats acted on last (touched by the controller thread only).
struct AppliedValues {
    std::vector<uint32_t> values = std::vector<uint32_t>(get_cheat_definitions().size(), 0);
    // All ones differs from the counter's starting 0, so the first pass cannot take the early
    // return.
    uint64_t seen_changes = ~uint64_t{0};
    bool any_active = false;
};

AppliedValues& get_applied_values() {
    static AppliedValues applied;
    return applied;
}

// The vector gets its full size at construction because atomics cannot be moved, which rules out
// growing it later. All values start at 0, off.
std::vector<std::atomic<uint32_t>>& get_cheat_states() {
    static std::vector<std::atomic<uint32_t>> states(get_cheat_definitions().size());
    return states;
}

// Maps a slot to the catalogue index of its owner, or -1 if no cheat claims it. It is built once,
// on first use.
const std::array<int32_t, kCheatSlotCount>& get_cheat_slot_index() {
    static const std::array<int32_t, kCheatSlotCount> index = [] {
        std::array<int32_t, kCheatSlotCount> slots;
        slots.fill(-1);
        const auto& catalogue = get_cheat_definitions();
        for (size_t i = 0; i < catalogue.size(); i++) {
            const int32_t slot = catalogue[i].slot;
            if (slot >= 0 && slot < static_cast<int32_t>(kCheatSlotCount))
                slots[static_cast<size_t>(slot)] = static_cast<int32_t>(i);
        }
        return slots;
    }();
    return index;
}

// The whole string must be hexadecimal and fit 32 bits, otherwise the result is 0: "80Z00000"
// stops at the Z. As an address, 0 gives opcode 0, which run_codes passes over.
uint32_t parse_hex(const std::string& text) {
    uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (error != std::errc{} || end != text.data() + text.size()) return 0;
    return value;
}

// Pairs of strings while a whole pair remains; the opcode is the address's top byte.
std::vector<CheatCode> parse_code_list(const std::vector<std::string>& strings) {
    std::vector<CheatCode> codes;
    // Comparing i + 1 with the size, rather than i with size - 1, keeps an empty list from
    // wrapping around.
    for (size_t i = 0; i + 1 < strings.size(); i += 2) {
        const uint32_t address = parse_hex(strings[i]);
        const uint32_t value = parse_hex(strings[i + 1]);
        // 811AD7EF FFFF becomes opcode 0x81, address 0x801AD7EF and value 0xFFFF.
        codes.push_back(
            {static_cast<uint8_t>(address >> 24), 0x80000000u + (address & 0xFFFFFFu), static_cast<uint16_t>(value)});
    }
    return codes;
}

std::vector<CheatRuntime> parse_cheat_codes() {
    std::vector<CheatRuntime> runtimes;
    for (const CheatDefinition& record : get_cheat_definitions()) {
        CheatRuntime runtime;
        for (const auto& strings : record.code_lists) runtime.code_lists.push_back(parse_code_list(strings));
        runtimes.push_back(std::move(runtime));
    }
    return runtimes;
}

std::vector<CheatRuntime>& get_cheat_runtimes() {
    static std::vector<CheatRuntime> runtimes = parse_cheat_codes();
    return runtimes;
}

void write_code_byte(uint8_t* rdram, CheatRuntime& runtime, bool restore, uint32_t address, uint8_t value) {
    // The limit is checked per byte, so a halfword at 0x807FFFFF writes its high byte and drops
    // the low one.
    if (address > kLastWritable) return;
    // Must come before the write. try_emplace keeps the first byte saved for an address;
    // overwriting it on later passes would record the cheat's own value as the original.
    if (restore) runtime.saved.try_emplace(address, kiln::read8(rdram, address));
    kiln::write8(rdram, address, value);
}

// Opcodes other than 0x80 and 0x81 write nothing here, which covers a repeat that is followed by a
// condition.
void write_code(uint8_t* rdram, CheatRuntime& runtime, bool restore, uint8_t opcode, uint32_t address, uint16_t value) {
    if (opcode == 0x80) {
        write_code_byte(rdram, runtime, restore, address, static_cast<uint8_t>(value));
    } else if (opcode == 0x81) {
        write_code_byte(rdram, runtime, restore, address, static_cast<uint8_t>(value >> 8));
        write_code_byte(rdram, runtime, restore, address + 1, static_cast<uint8_t>(value));
    }
}

// Reads byte by byte, high byte first, so odd addresses work too.
uint16_t halfword_at(const uint8_t* rdram, uint32_t address) {
    return static_cast<uint16_t>((kiln::read8(rdram, address) << 8) | kiln::read8(rdram, address + 1));
}

// Walks the list one code at a time; a failed condition or a finished repeat steps over the code
// after it.
void run_codes(uint8_t* rdram, CheatRuntime& runtime, bool restore, const std::vector<CheatCode>& codes) {
    size_t j = 0;
    while (j < codes.size()) {
        const CheatCode& code = codes[j];
        bool skip_next = false;
        switch (code.opcode) {
            case 0x80:
            case 0x81:
                write_code(rdram, runtime, restore, code.opcode, code.address, code.value);
                break;
            case 0x50:
                if (j + 1 < codes.size()) {
                    const CheatCode& next = codes[j + 1];
                    // The count and step sit in the low two bytes of the address: 50000E02 means
                    // 14 times, 2 bytes apart. The repeat's own value is added to the written
                    // value each time, wrapping at 16 bits.
                    const uint32_t count = (code.address >> 8) & 0xFFu;
                    const uint32_t step = code.address & 0xFFu;
                    for (uint32_t k = 0; k < count; k++) {
                        write_code(rdram, runtime, restore, next.opcode, next.address + k * step,
                                   static_cast<uint16_t>(next.value + k * code.value));
                    }
                    // The repeated code has already had its turns, so it must not run again by
                    // itself. This holds for a count of 0 as well.
                    skip_next = true;
                }
                break;
            case 0xD0:
                // 0xD0 and 0xD1 let the next code run when memory equals the value, 0xD2 and 0xD3
                // when it differs. The byte forms compare just the value's low byte.
                skip_next = kiln::read8(rdram, code.address) != static_cast<uint8_t>(code.value);
                break;
            case 0xD1:
                skip_next = halfword_at(rdram, code.address) != code.value;
                break;
            case 0xD2:
                skip_next = kiln::read8(rdram, code.address) == static_cast<uint8_t>(code.value);
                break;
            case 0xD3:
                skip_next = halfword_at(rdram, code.address) == code.value;
                break;
            default:
                break;
        }
        j += skip_next ? 2 : 1;
    }
}

// A width of 0 writes nothing, so apply_cheats can call this for cheats without a flag.
void write_flag(uint8_t* rdram, const CheatDefinition& record, uint8_t value) {
    const uint32_t address = static_cast<uint32_t>(record.flag_address);
    if (record.flag_width == 2) {
        kiln::write16(rdram, address, value);
    } else if (record.flag_width == 1) {
        kiln::write8(rdram, address, value);
    }
}

}  // namespace

void set_cheat_state(uint64_t index, uint32_t value) {
    auto& states = get_cheat_states();
    if (index >= states.size()) return;
    // The value is stored before the counter rises, so a pass that sees the new count also finds
    // the new value.
    states[index].exchange(value);
    state_changes.fetch_add(1);
}

uint32_t get_cheat_value(uint32_t slot) {
    if (slot >= kCheatSlotCount) return 0;
    const int32_t index = get_cheat_slot_index()[slot];
    if (index < 0) return 0;
    return get_cheat_states()[static_cast<size_t>(index)].load();
}

// Turns the item type into the slot of its pickup cheat, then the chosen value into a row of the
// items. With choice 4 for type 5, slot 11 answers 4 and row 3 supplies the new type.
uint32_t remap_pickup_type(uint32_t item_type) {
    uint32_t slot = 0;
    switch (item_type) {
        case 5:
            slot = 11;
            break;
        case 6:
            slot = 12;
            break;
        case 7:
            slot = 13;
            break;
        case 10:
            slot = 14;
            break;
        case 14:
            slot = 15;
            break;
        case 16:
            slot = 16;
            break;
        case 18:
            slot = 17;
            break;
        default:
            return item_type;
    }
    const uint32_t k = get_cheat_value(slot) - 1u;  // "Normal" wraps to a huge row
    const auto& items = get_pickup_items();
    return k < items.size() ? items[k].item_type : item_type;
}

void apply_cheats(uint8_t* rdram) {
    AppliedValues& applied = get_applied_values();
    const uint64_t changes = state_changes.load();
    // Active cheats need their writes repeated on every pass, since the game may overwrite them,
    // so an unchanged counter alone is not enough to return.
    if (changes == applied.seen_changes && !applied.any_active) return;
    // Uses the count read before the values. A change that arrives during the loop raises the
    // counter past it, and the next pass looks again.
    applied.seen_changes = changes;
    applied.any_active = false;
    const auto& catalogue = get_cheat_definitions();
    auto& states = get_cheat_states();
    auto& runtimes = get_cheat_runtimes();
    for (size_t i = 0; i < applied.values.size(); i++) {
        const uint32_t value = states[i].load();
        if (value == applied.values[i] && value == 0) continue;
        const CheatDefinition& record = catalogue[i];
        CheatRuntime& runtime = runtimes[i];
        if (value != applied.values[i]) {
            // Old bytes go back before the new codes run, so the new choice saves the original
            // bytes and not those of the choice it replaces.
            for (const auto& [address, byte] : runtime.saved) kiln::write8(rdram, address, byte);
            runtime.saved.clear();
            // The flag is cleared once, on the pass that sees the switch to 0; after that the game
            // may set it itself.
            if (value == 0) write_flag(rdram, record, 0);
            applied.values[i] = value;
        }
        if (value == 0) continue;
        applied.any_active = true;
        write_flag(rdram, record, 1);
        // Value 1 selects list 0. Flag and slot cheats have no lists and stop here, as does a
        // value past the last list.
        if (value - 1 >= runtime.code_lists.size()) continue;
        run_codes(rdram, runtime, record.restore, runtime.code_lists[value - 1]);
    }
}

void apply_cheats_hook(uint8_t* rdram, RegisterContext*) { apply_cheats(rdram); }

namespace cheat_engine_testing {
void reset() {
    for (auto& state : get_cheat_states()) state.store(0);
    AppliedValues& applied = get_applied_values();
    for (uint32_t& value : applied.values) value = 0;
    applied.seen_changes = ~uint64_t{0};
    applied.any_active = false;
    for (CheatRuntime& runtime : get_cheat_runtimes()) runtime.saved.clear();
}
std::vector<CheatCode> parse_codes(const std::vector<std::string>& strings) { return parse_code_list(strings); }
// The full qualification is needed because this function's own name hides the engine's run_codes
// inside this namespace.
void run_codes(uint8_t* rdram, const std::vector<CheatCode>& codes) {
    CheatRuntime scratch;
    ::hmcf::cheats::run_codes(rdram, scratch, false, codes);
}
}  // namespace cheat_engine_testing

}  // namespace hmcf::cheats
