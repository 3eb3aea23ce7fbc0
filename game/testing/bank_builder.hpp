// Synthetic model and level banks for the loaders' tests: a builder of the decompressed bank (header
// h0..h7, areas, placement instances and records, source models, parts and subparts), compressed with
// the test LZARI encoder, and a fake cartridge (kiln's RomImageBuilder behind a recording DMA stand-in)
// that holds the banks and the display-list blobs where the loaders read them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kiln/gamecode.hpp"
#include "kiln/testing/testing.hpp"
#include "testing/lzari_encoder.hpp"

namespace game::testing {

// ROM offsets of what the loaders read.
constexpr uint32_t kCommonBankRom = 0x3F6EE8;
constexpr uint32_t kCommonBankRoom = 0x2C74;
constexpr uint32_t kMaterialPoolRom = 0x102C70;
constexpr uint32_t kStatePoolRom = 0x2F8070;
constexpr uint32_t kGeometryPoolRom = 0x3013F0;
constexpr uint32_t kCartBase = 0xB0000000;

struct SourceSubpart {
    uint32_t geometry, geometry_size, state, state_size;
    uint32_t material = 0xFFFFFFFF, material_size = 0;
};
struct SourceModel {
    uint8_t parts;
    uint16_t first_part;
    int16_t x0, z0, y0, x1, z1, y1;
};
struct SourceArea {
    uint16_t count, first;
    int16_t x0, z0, y0, x1, z1, y1;
};
struct Instance {
    int16_t x, z, y;
    uint16_t heading;
    uint32_t record;  // offset of its record in section 3
};

class BankBuilder {
public:
    uint32_t area_count = 0;
    std::vector<SourceArea> areas;
    std::vector<Instance> instances;
    std::vector<uint8_t> records;
    std::vector<SourceModel> models;
    std::vector<std::pair<uint8_t, uint16_t>> parts;  // subpart count, first subpart
    std::vector<SourceSubpart> subparts;

    // Appends a placement record (4-aligned) and returns its offset in section 3.
    uint32_t record(std::vector<uint8_t> bytes) {
        while (records.size() % 4 != 0) records.push_back(0);
        const auto at = static_cast<uint32_t>(records.size());
        records.insert(records.end(), bytes.begin(), bytes.end());
        return at;
    }
    // A model of one part of the given subparts.
    uint16_t model(std::vector<SourceSubpart> subs, int16_t x0, int16_t y0, int16_t x1, int16_t y1, int16_t z0 = 0,
                   int16_t z1 = 50) {
        parts.push_back({static_cast<uint8_t>(subs.size()), static_cast<uint16_t>(subparts.size())});
        subparts.insert(subparts.end(), subs.begin(), subs.end());
        models.push_back({1, static_cast<uint16_t>(parts.size() - 1), x0, z0, y0, x1, z1, y1});
        return static_cast<uint16_t>(models.size() - 1);
    }

    std::vector<uint8_t> bytes() const {
        std::vector<uint8_t> out(32, 0);
        auto u8 = [&](uint32_t v) { out.push_back(static_cast<uint8_t>(v)); };
        auto u16 = [&](uint32_t v) { u8(v >> 8), u8(v); };
        auto u32 = [&](uint32_t v) { u16(v >> 16), u16(v); };
        uint32_t h[8];
        h[0] = 32;
        u32(area_count);
        h[1] = static_cast<uint32_t>(out.size());
        for (const SourceArea& a : areas) {
            u16(a.count), u16(a.first);
            for (int16_t v : {a.x0, a.z0, a.y0, a.x1, a.z1, a.y1}) u16(static_cast<uint16_t>(v));
        }
        h[2] = static_cast<uint32_t>(out.size());
        for (const Instance& i : instances) {
            for (int16_t v : {i.x, i.z, i.y}) u16(static_cast<uint16_t>(v));
            u16(i.heading), u32(i.record);
        }
        h[3] = static_cast<uint32_t>(out.size());
        out.insert(out.end(), records.begin(), records.end());
        while (out.size() % 4 != 0) out.push_back(0);
        h[4] = static_cast<uint32_t>(out.size());
        for (const SourceModel& m : models) {
            u8(m.parts), u8(0), u16(m.first_part);
            for (int16_t v : {m.x0, m.z0, m.y0, m.x1, m.z1, m.y1}) u16(static_cast<uint16_t>(v));
        }
        h[5] = static_cast<uint32_t>(out.size());
        for (auto [count, first] : parts) u8(count), u8(0), u16(first);
        h[6] = static_cast<uint32_t>(out.size());
        for (const SourceSubpart& s : subparts) {
            for (uint32_t v : {s.geometry, s.geometry_size, s.state, s.state_size, s.material, s.material_size}) u32(v);
        }
        h[7] = static_cast<uint32_t>(out.size());
        for (uint32_t i = 0; i < 8; ++i) {
            for (uint32_t b = 0; b < 4; ++b) out[4 * i + b] = static_cast<uint8_t>(h[i] >> (24 - 8 * b));
        }
        return out;
    }
    std::vector<uint8_t> compressed() const { return lzari_compress(bytes()); }
};

// The common bank's placement record 0: a halfword, then the source model of every model number
// (0xFFFF for none); instance 0 names it.
inline void add_model_index_table(BankBuilder& b, const std::vector<std::pair<uint32_t, uint16_t>>& sources) {
    std::vector<uint16_t> table(264, 0xFFFF);
    for (auto [m, k] : sources) table[m] = k;
    std::vector<uint8_t> bytes = {0, 0};
    for (uint16_t v : table) bytes.push_back(static_cast<uint8_t>(v >> 8)), bytes.push_back(static_cast<uint8_t>(v));
    const uint32_t at = b.record(bytes);
    b.instances.insert(b.instances.begin(), Instance{0, 0, 0, 0, at});
}

// Display-list commands as the cartridge holds them (big-endian words).
inline std::vector<uint8_t> display_list(const std::vector<std::pair<uint32_t, uint32_t>>& commands) {
    std::vector<uint8_t> out;
    for (auto [w0, w1] : commands) {
        for (uint32_t w : {w0, w1}) {
            for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(w >> s));
        }
    }
    return out;
}

// The cartridge behind the DMA: reads copy from the image (zeros past its end) and are logged.
struct FakeCartridge {
    kiln::testing::RomImageBuilder rom{0x1000};
    struct Read {
        uint32_t cart, dest, count;
    };
    std::vector<Read> reads;

    void put(uint32_t rom_offset, const std::vector<uint8_t>& bytes) { rom.put_bytes(rom_offset, bytes); }
    size_t reads_from(uint32_t cart) const {
        size_t n = 0;
        for (const Read& r : reads) n += r.cart == cart ? 1 : 0;
        return n;
    }
    void install(kiln::testing::FakeFunctions& fakes) {
        fakes.add(0x80105DF0, "invalidate_dcache");
        fakes.add(0x8010D880, "osRecvMesg");
        fakes.add(0x8010CE60, "osPiStartDma").does([this](uint8_t* rdram, RegisterContext* ctx) {
            const auto cart = static_cast<uint32_t>(ctx->r7);
            const uint32_t sp = static_cast<uint32_t>(ctx->r29);
            const uint32_t dest = kiln::read32(rdram, sp + 0x10);
            const uint32_t count = kiln::read32(rdram, sp + 0x14);
            reads.push_back({cart, dest, count});
            const std::vector<uint8_t>& image = rom.big_endian();
            for (uint32_t i = 0; i < count; ++i) {
                const uint64_t at = uint64_t{cart} - kCartBase + i;
                kiln::write8(rdram, dest + i, at < image.size() ? image[at] : 0);
            }
        });
    }
};

}  // namespace game::testing
