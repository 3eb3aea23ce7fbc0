// The cartridge being written, shared by the segment files of the game_cartridge library (and by no
// one else): the ROM image, the code section's initialised data kept as the game will see it in RDRAM,
// and the allocators of the cartridge's own records. Single-threaded, one writer per image; a segment
// that outgrows its room throws std::length_error.
//
// Segments are planted one after another into the same memory, so a later one could silently change
// what an earlier one laid out. The writer keeps, for every byte of the code section's data and of
// the ROM, the segment that last wrote it; a segment that changes a byte another one wrote throws
// std::logic_error naming both segments and the address, unless it declares that byte an override
// (and why). Rewriting a byte with the value it already holds is no collision.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kiln/testing/rom_image.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge.hpp"

namespace game::testing {

// A screen element: kind, flags, position, data, script.
struct Element {
    uint8_t kind, flags;
    int16_t x, y;
    uint32_t data = 0, script = 0;
};

class CartridgeWriter;

// The image's ROM as the segments write it, big-endian values at ROM offsets: each write goes to the
// image and to its writer's record of who wrote each byte. The image grows, in whole words, when a
// write lies beyond it.
class CartridgeRom {
public:
    CartridgeRom& put_u8(size_t offset, uint8_t value);
    CartridgeRom& put_u16(size_t offset, uint16_t value);
    CartridgeRom& put_u32(size_t offset, uint32_t value);
    CartridgeRom& put_bytes(size_t offset, std::span<const uint8_t> bytes);

private:
    friend class CartridgeWriter;
    explicit CartridgeRom(CartridgeWriter& w) : w_(w) {}
    CartridgeWriter& w_;
};

class CartridgeWriter {
public:
    // A segment of the image: the name its collisions are told by (its file's, cartridge_<name>.cpp),
    // and what it plants.
    struct Segment {
        std::string_view name;
        void (*plant)(CartridgeWriter&);
    };

    // The data is kept over the whole of RDRAM so that the unit tests' planting helpers, which also
    // set a few words of the game's memory beyond the section, can be used as they are; only the
    // section goes into the image, and only its bytes are followed for collisions. The image's
    // segments, in their order, over the header and the audio fixtures' sound ROM.
    CartridgeWriter();
    // These segments alone, in this order, over the header only: the writer's own checks.
    explicit CartridgeWriter(std::span<const Segment> segments);

    // The image with the code section's data copied in.
    std::vector<uint8_t> image();

    uint8_t* data() { return data_.data(); }
    CartridgeRom rom() { return CartridgeRom(*this); }

    // Characters at `at`, without a terminator (the game's tables of names keep their own).
    void put_chars(uint32_t at, std::string_view chars);
    // The elements from `at` on, ended by an element of kind 0.
    void put_elements(uint32_t at, std::span<const Element> elements);
    void put_elements(uint32_t at, std::initializer_list<Element> elements) {
        put_elements(at, std::span(elements.begin(), elements.size()));
    }

    // Records of the cartridge's own. Read-only records (texts, colour tables, input masks, rectangles)
    // go into the text of a large routine that only the host function stands for, so nothing of the
    // game's data moves; records the screens write (element lists, scripts) into a gap of the data that
    // no routine names.
    uint32_t constant(std::span<const uint32_t> words);
    uint32_t constant(std::initializer_list<uint32_t> words) {
        return constant(std::span(words.begin(), words.size()));
    }
    uint32_t text(std::string_view chars);
    // A picture's texels among the read-only records, 8-byte aligned as the renderer loads them.
    uint32_t texels(std::span<const uint8_t> bytes);
    uint32_t writable(uint32_t bytes);
    uint32_t element_list(std::initializer_list<Element> elements);
    // A script without steps whose three input routines answer the screen's masks 0x10, 0x14, 0x18.
    uint32_t input_script(uint32_t first, uint32_t second = 0, uint32_t third = 0);
    // A screen's record; its colours and handlers are the ones the front end set (set_screen_tables).
    void screen(uint32_t at, uint32_t elements, uint32_t masks, uint32_t player = 0);
    void set_screen_tables(uint32_t colours, uint32_t handlers) {
        colours_ = colours;
        handlers_ = handlers;
    }
    uint32_t colours() const { return colours_; }

    // Declares that the segment being planted writes `bytes` bytes of the data from the N64 address
    // `at` (or of the ROM from `offset`) over different ones of an earlier segment, and why. A
    // declaration holds for the declaring segment only, made before or after its writes; one that
    // overrides nothing throws std::logic_error once the segment is planted, so that none outlives
    // its reason.
    void overrides(uint32_t at, uint32_t bytes, std::string_view why);
    void overrides_rom(uint32_t offset, uint32_t bytes, std::string_view why);

private:
    friend class CartridgeRom;
    enum class Background : uint8_t { Zero = 0x00, Ones = 0xFF };
    enum class Memory : uint8_t { Data, Rom };
    // Who wrote a byte: no one, the base the segments are planted over, or a segment (2 on).
    static constexpr uint8_t kNoOne = 0, kBase = 1;
    struct Override {
        Memory memory;
        uint32_t at, bytes;
        std::string why;
        bool used = false;
    };
    // A byte that the segment being planted wrote over another's with a different value: the data's
    // by its N64 address, the ROM's by offset.
    struct Collision {
        Memory memory;
        uint8_t owner;
        uint32_t at;
        auto operator<=>(const Collision&) const = default;
    };

    CartridgeWriter(std::span<const Segment> segments, std::span<const uint8_t> sound_rom);
    // A writer whose untouched data is `background`, with nothing planted.
    CartridgeWriter(Background background, std::span<const uint8_t> sound_rom);
    void plant(std::span<const Segment> segments);
    // Stops the image at the collisions of the segment just planted that it did not declare, and at
    // a declaration of it that overrode nothing.
    void settle(std::span<const Segment> segments);
    std::string segment_name(std::span<const Segment> segments, uint8_t owner) const;
    void write_rom(size_t offset, std::span<const uint8_t> bytes);
    void declare(Memory memory, uint32_t at, uint32_t bytes, std::string_view why);
    uint32_t take_constant(uint32_t bytes);

    uint32_t colours_ = 0, handlers_ = 0;
    // The segment being planted; kNoOne outside the planting, and always in the second writer that
    // the planting keeps beside this one.
    uint8_t segment_ = kNoOne;
    std::vector<Override> overrides_;
    std::vector<Collision> collisions_;
    std::vector<uint8_t> rom_owner_;
    uint32_t next_constant_ = cartridge::kConstantsStart;
    uint32_t next_writable_ = cartridge::kWritableStart;
    kiln::testing::RomImageBuilder rom_{cartridge::kImageSize};
    std::vector<uint8_t> data_;
};

// The one subpart every model of the cartridge draws with: a geometry list and a state list of the
// pools that do nothing but end (cartridge_models.cpp).
inline constexpr SourceSubpart kPlainSubpart{0x100, 16, 0x100, 16};

// The level's textured models, whose lists the models segment writes into the pools: the subpart
// that names them, for the level segment's banks.
enum class LevelModel { Ground, Block, Base };
SourceSubpart level_model_subpart(LevelModel model);

// The segments, in the order the writer plants them; the records of the cartridge's own are
// allocated in this order, so it is part of the image.
void plant_code_data(CartridgeWriter& w);
void plant_sound(CartridgeWriter& w);
void plant_fonts_and_pictures(CartridgeWriter& w);
void plant_screens(CartridgeWriter& w);
void plant_models(CartridgeWriter& w);
void plant_views(CartridgeWriter& w);
void plant_level(CartridgeWriter& w);
void plant_modes(CartridgeWriter& w);
void plant_campaign(CartridgeWriter& w);
// The level's placements that only the modes read, added to level 3's first bank.
void place_mode_objects(BankBuilder& bank);
// Those that the missions must not read, added to level 3's second bank outside the missions.
void place_mode_only_objects(BankBuilder& bank);
void plant_combat(CartridgeWriter& w);
void plant_level_objects(CartridgeWriter& w);
void plant_match_view(CartridgeWriter& w);
void plant_front_end_pages(CartridgeWriter& w);
void plant_sequence(CartridgeWriter& w);
void plant_weapons(CartridgeWriter& w);
void plant_pak(CartridgeWriter& w);
void plant_drivers(CartridgeWriter& w);
void plant_static_lists(CartridgeWriter& w);
void plant_delivery(CartridgeWriter& w);
void plant_blast_yard(CartridgeWriter& w);
void plant_full_yard(CartridgeWriter& w);
void plant_vehicle_parts(CartridgeWriter& w);

}  // namespace game::testing
