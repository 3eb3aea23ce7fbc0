#include "testing/cartridge_writer.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "audio/testing/sound_roms.hpp"
#include "boot/boot.hpp"
#include "function_table.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"

namespace game::testing {

namespace {
// Records start on `align` bytes: 16 for the read-only ones, 8 (a double's) for the written ones,
// whose region is the smaller.
uint32_t take(uint32_t& next, uint32_t bytes, uint32_t end, const char* region, uint32_t align = 16) {
    const uint32_t at = next;
    next = (next + bytes + align - 1) & ~(align - 1);
    if (next > end) throw std::length_error(std::string("The cartridge's ") + region + " outgrow their region");
    return at;
}

// The image's segments in the order they are planted; the records of the cartridge's own are
// allocated in this order, so it is part of the image.
constexpr CartridgeWriter::Segment kImageSegments[] = {
    {"code_data", plant_code_data},
    {"sound", plant_sound},
    {"fonts_pictures", plant_fonts_and_pictures},
    {"screens", plant_screens},
    {"models", plant_models},
    {"views", plant_views},
    {"level", plant_level},
    {"modes", plant_modes},
    {"campaign", plant_campaign},
    {"combat", plant_combat},
    {"level_objects", plant_level_objects},
    {"match_view", plant_match_view},
    {"front_end", plant_front_end_pages},
    {"sequence", plant_sequence},
    {"weapons", plant_weapons},
    {"pak", plant_pak},
    {"drivers", plant_drivers},
    {"static_lists", plant_static_lists},
    {"delivery", plant_delivery},
    {"level8", plant_blast_yard},
    {"level9", plant_full_yard},
    {"parts", plant_vehicle_parts},
};

// Who last wrote each byte of the code section's data, followed over the segments. A byte's change
// between two segments shows who wrote it, but not a write of the value it already held, so a second
// writer plants the same segments over untouched data that is all ones: a byte that changes there
// to the first writer's value was written too. Only a change in the first writer can be a collision,
// as only that one changes the image.
class SectionOwners {
public:
    static constexpr uint8_t kNoOne = 0;

    SectionOwners(std::span<const uint8_t> zero, std::span<const uint8_t> ones)
        : zero_(zero.begin(), zero.end()), ones_(ones.begin(), ones.end()), owner_(zero.size(), kNoOne) {}

    // The bytes segment `segment` changed, as the two writers have them after it: `collides(i, owner)`
    // hears of each byte that another owner wrote with a different value.
    template <class Collides>
    void take(uint8_t segment, std::span<const uint8_t> zero, std::span<const uint8_t> ones, Collides collides) {
        constexpr size_t kBlock = 256;
        for (size_t b = 0; b < zero.size(); b += kBlock) {
            const size_t n = std::min(kBlock, zero.size() - b);
            if (std::memcmp(zero.data() + b, zero_.data() + b, n) == 0 &&
                std::memcmp(ones.data() + b, ones_.data() + b, n) == 0)
                continue;
            for (size_t i = b; i < b + n; ++i) {
                if (zero[i] != zero_[i]) {
                    if (owner_[i] != kNoOne && owner_[i] != segment) collides(i, owner_[i]);
                    owner_[i] = segment;
                } else if (ones[i] != ones_[i] && ones[i] == zero[i] && owner_[i] == kNoOne) {
                    owner_[i] = segment;
                }
            }
            std::memcpy(zero_.data() + b, zero.data() + b, n);
            std::memcpy(ones_.data() + b, ones.data() + b, n);
        }
    }

private:
    std::vector<uint8_t> zero_, ones_, owner_;
};

std::string hex(uint32_t v) {
    char out[16];
    std::snprintf(out, sizeof out, "0x%X", v);
    return out;
}

constexpr uint32_t kSectionStart = kiln::rdram_offset(kGameEntry), kSectionEnd = kiln::rdram_offset(kBssClearStart);
std::span<const uint8_t> section(const std::vector<uint8_t>& data) {
    return std::span(data).subspan(kSectionStart, kSectionEnd - kSectionStart);
}
}  // namespace

CartridgeRom& CartridgeRom::put_u8(size_t offset, uint8_t value) { return put_bytes(offset, std::span(&value, 1)); }

CartridgeRom& CartridgeRom::put_u16(size_t offset, uint16_t value) {
    const uint8_t bytes[2] = {static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return put_bytes(offset, bytes);
}

CartridgeRom& CartridgeRom::put_u32(size_t offset, uint32_t value) {
    const uint8_t bytes[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                              static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
    return put_bytes(offset, bytes);
}

CartridgeRom& CartridgeRom::put_bytes(size_t offset, std::span<const uint8_t> bytes) {
    w_.write_rom(offset, bytes);
    return *this;
}

CartridgeWriter::CartridgeWriter() : CartridgeWriter(kImageSegments, audio::testing::make_game_sound_rom()) {}

CartridgeWriter::CartridgeWriter(std::span<const Segment> segments)
    : CartridgeWriter(segments, std::span<const uint8_t>{}) {}

CartridgeWriter::CartridgeWriter(std::span<const Segment> segments, std::span<const uint8_t> sound_rom)
    : CartridgeWriter(Background::Zero, sound_rom) {
    plant(segments);
}

CartridgeWriter::CartridgeWriter(Background background, std::span<const uint8_t> sound_rom)
    : data_(cartridge::kRdramBytes, static_cast<uint8_t>(background)) {
    // The audio fixtures' game sound ROM holds the effects bank where the game reads it; the
    // segments are written over the rest of its image.
    if (sound_rom.size() > 0x40) rom_.put_bytes(0x40, sound_rom.subspan(0x40));
}

void CartridgeWriter::plant(std::span<const Segment> segments) {
    if (segments.size() > 0xFF - 2) throw std::logic_error("The cartridge has more segments than the writer tells");
    // What the segments write over: the header and the sound ROM own their bytes but the zeros.
    const std::vector<uint8_t>& base = rom_.big_endian();
    rom_owner_.assign(base.size(), kNoOne);
    for (size_t i = 0; i < base.size(); ++i)
        if (base[i] != 0) rom_owner_[i] = kBase;
    // The second writer only shows the data's writes of what the bytes held; the ROM's writes are
    // followed one by one.
    CartridgeWriter ones(Background::Ones, {});
    SectionOwners data(section(data_), section(ones.data_));
    for (size_t k = 0; k < segments.size(); ++k) {
        segment_ = static_cast<uint8_t>(k + 2);
        segments[k].plant(*this);
        segments[k].plant(ones);
        data.take(segment_, section(data_), section(ones.data_), [&](size_t i, uint8_t owner) {
            const auto at = kiln::kKseg0Base + static_cast<uint32_t>((kSectionStart + i) ^ 3u);
            collisions_.push_back({Memory::Data, owner, at});
        });
        settle(segments);
        segment_ = kNoOne;
    }
    // The image copies the code section's data over the ROM it is loaded from.
    for (uint32_t i = kCodeRom; i < kCodeRom + (kSectionEnd - kSectionStart) && i < rom_owner_.size(); ++i) {
        if (rom_owner_[i] != kNoOne)
            throw std::logic_error("The cartridge's image holds " + segment_name(segments, rom_owner_[i]) +
                                   "'s ROM at " + hex(i) + ", where it puts the code section's data");
    }
}

std::string CartridgeWriter::segment_name(std::span<const Segment> segments, uint8_t owner) const {
    if (owner == kBase) return "the image's header and sound ROM";
    return "cartridge_" + std::string(segments[owner - 2].name) + ".cpp";
}

void CartridgeWriter::settle(std::span<const Segment> segments) {
    std::vector<Collision> undeclared;
    for (const Collision& c : collisions_) {
        bool declared = false;
        for (Override& o : overrides_) {
            if (o.memory == c.memory && c.at - o.at < o.bytes) declared = o.used = true;
        }
        if (!declared) undeclared.push_back(c);
    }
    collisions_.clear();
    const std::string self = "segment " + segment_name(segments, segment_);
    if (!undeclared.empty()) {
        // Told as runs of the same owner's bytes; a run goes on over the bytes of a record that kept
        // their value.
        std::sort(undeclared.begin(), undeclared.end());
        std::string message;
        size_t runs = 0;
        for (size_t c = 0; c < undeclared.size();) {
            size_t e = c;
            while (e + 1 < undeclared.size() && undeclared[e + 1].memory == undeclared[c].memory &&
                   undeclared[e + 1].owner == undeclared[c].owner && undeclared[e + 1].at - undeclared[e].at <= 8)
                ++e;
            if (++runs <= 8) {
                const Collision& x = undeclared[c];
                message += "The cartridge's " + self + " writes over what " + segment_name(segments, x.owner) +
                           " wrote at " + (x.memory == Memory::Rom ? "ROM " : "") + hex(x.at) + " to " +
                           hex(undeclared[e].at) + " with different bytes, and declares no override of them.\n";
            }
            c = e + 1;
        }
        if (runs > 8) message += "... and " + std::to_string(runs - 8) + " more runs.\n";
        throw std::logic_error(message);
    }
    for (const Override& o : overrides_) {
        if (!o.used)
            throw std::logic_error("The cartridge's " + self + " declares an override of " +
                                   (o.memory == Memory::Rom ? "ROM " : "") + hex(o.at) + " (" +
                                   std::to_string(o.bytes) +
                                   " bytes) that no earlier segment wrote otherwise: " + o.why);
    }
    overrides_.clear();
}

void CartridgeWriter::write_rom(size_t offset, std::span<const uint8_t> bytes) {
    if (segment_ != kNoOne) {
        const std::vector<uint8_t>& image = rom_.big_endian();
        if (rom_owner_.size() < offset + bytes.size()) rom_owner_.resize(offset + bytes.size(), kNoOne);
        for (size_t i = 0; i < bytes.size(); ++i) {
            const size_t at = offset + i;
            uint8_t& owner = rom_owner_[at];
            const uint8_t now = at < image.size() ? image[at] : 0;
            if (owner != kNoOne && owner != segment_ && now != bytes[i])
                collisions_.push_back({Memory::Rom, owner, static_cast<uint32_t>(at)});
            owner = segment_;
        }
    }
    rom_.put_bytes(offset, bytes);
}

void CartridgeWriter::declare(Memory memory, uint32_t at, uint32_t bytes, std::string_view why) {
    if (why.empty()) throw std::logic_error("An override of the cartridge at " + hex(at) + " says not why");
    if (segment_ != kNoOne) overrides_.push_back({memory, at, bytes, std::string(why)});
}

void CartridgeWriter::overrides(uint32_t at, uint32_t bytes, std::string_view why) {
    declare(Memory::Data, at, bytes, why);
}

void CartridgeWriter::overrides_rom(uint32_t offset, uint32_t bytes, std::string_view why) {
    declare(Memory::Rom, offset, bytes, why);
}

std::vector<uint8_t> CartridgeWriter::image() {
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4)
        rom_.put_u32(kCodeRom + (at - kGameEntry), kiln::read32(data_.data(), at));
    return rom_.big_endian();
}

void CartridgeWriter::put_chars(uint32_t at, std::string_view chars) {
    for (size_t i = 0; i < chars.size(); ++i) kiln::write8(data(), at + i, static_cast<uint8_t>(chars[i]));
}

void CartridgeWriter::put_elements(uint32_t at, std::span<const Element> elements) {
    uint32_t e = at;
    for (const Element& el : elements) {
        kiln::write8(data(), e, el.kind);
        kiln::write8(data(), e + 1, el.flags);
        kiln::write16(data(), e + 2, static_cast<uint16_t>(el.x));
        kiln::write16(data(), e + 4, static_cast<uint16_t>(el.y));
        kiln::write32(data(), e + 8, el.data);
        kiln::write32(data(), e + 12, el.script);
        e += 16;
    }
    kiln::write8(data(), e, 0);
}

uint32_t CartridgeWriter::take_constant(uint32_t bytes) {
    // A record never straddles the two regions: the one that does not fit the first starts the second,
    // also when the records before it filled the first to its very end.
    const bool in_first = next_constant_ <= cartridge::kConstantsEnd;
    if (in_first && next_constant_ + bytes > cartridge::kConstantsEnd) next_constant_ = cartridge::kMoreConstantsStart;
    const uint32_t end =
        next_constant_ < cartridge::kConstantsEnd ? cartridge::kConstantsEnd : cartridge::kMoreConstantsEnd;
    return take(next_constant_, bytes, end, "read-only records");
}

uint32_t CartridgeWriter::constant(std::span<const uint32_t> words) {
    const uint32_t at = take_constant(4 * static_cast<uint32_t>(words.size()));
    for (size_t i = 0; i < words.size(); ++i) kiln::write32(data(), at + 4 * i, words[i]);
    return at;
}

uint32_t CartridgeWriter::text(std::string_view chars) {
    const uint32_t at = take_constant(static_cast<uint32_t>(chars.size()) + 1);
    put_chars(at, chars);
    kiln::write8(data(), at + chars.size(), 0);
    return at;
}

uint32_t CartridgeWriter::texels(std::span<const uint8_t> bytes) {
    const uint32_t at = (take_constant(static_cast<uint32_t>(bytes.size()) + 4) + 7) & ~7u;
    for (size_t i = 0; i < bytes.size(); ++i) kiln::write8(data(), at + static_cast<uint32_t>(i), bytes[i]);
    return at;
}

uint32_t CartridgeWriter::writable(uint32_t bytes) {
    return take(next_writable_, bytes, cartridge::kWritableEnd, "written records", 8);
}

uint32_t CartridgeWriter::element_list(std::initializer_list<Element> elements) {
    const uint32_t at = writable(16 * static_cast<uint32_t>(elements.size() + 1));
    put_elements(at, std::span(elements.begin(), elements.size()));
    return at;
}

uint32_t CartridgeWriter::input_script(uint32_t first, uint32_t second, uint32_t third) {
    const uint32_t at = writable(20);
    const uint32_t words[] = {0, 0, first, second, third};
    for (uint32_t i = 0; i < 5; ++i) kiln::write32(data(), at + 4 * i, words[i]);
    return at;
}

void CartridgeWriter::screen(uint32_t at, uint32_t elements, uint32_t masks, uint32_t player) {
    const uint32_t words[] = {0, elements, colours_, masks, handlers_, player << 16, 0};
    for (uint32_t i = 0; i < 7; ++i) kiln::write32(data(), at + 4 * i, words[i]);
}

std::vector<uint8_t> make_cartridge() { return CartridgeWriter().image(); }

void load_code_data(uint8_t* rdram, const std::vector<uint8_t>& image) {
    for (uint32_t at = kGameEntry; at < kBssClearStart; at += 4) {
        const uint32_t rom = kCodeRom + (at - kGameEntry);
        kiln::write32(rdram, at,
                      static_cast<uint32_t>(image[rom]) << 24 | static_cast<uint32_t>(image[rom + 1]) << 16 |
                          static_cast<uint32_t>(image[rom + 2]) << 8 | image[rom + 3]);
    }
}

}  // namespace game::testing
