// Stand-in for the host's Controller Pak file system at the library's addresses: an in-memory pak
// per port with a 16-entry directory, doing the least the game's pak routines rely on. Tests choose
// each port's accessory, plant files, and can make the pak drop writes (a pak that reads back what it
// held before) to show the game's verification.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "controller/controller.hpp"
#include "controller/pak_saves.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/testing/fakes.hpp"

namespace game::testing {

// Each routine reads its arguments as the game passes them, the first four from registers and the
// rest from the stack, and leaves a status in the return register, 0 for success. The registered
// fakes hold this object's address, so it must stay in place, neither moved nor destroyed, for as
// long as they can be called. Tests may change the public members between calls, since the
// routines look at them afresh each time.
class StandInPak {
public:
    enum class Accessory { None, Rumble, ControllerPak };

    struct File {
        bool used = false;
        uint16_t company = 0;
        uint32_t game = 0;
        std::array<uint8_t, 16> name{};
        std::array<uint8_t, 4> extension{};
        std::vector<uint8_t> data;
    };

    static constexpr uint32_t kPages = 123;  // a fresh pak's free pages

    // Registers the six routines in `fakes` (after a section load).
    explicit StandInPak(kiln::testing::FakeFunctions& fakes) {
        fakes.add(kPakInit, "pak_init").does([this](uint8_t* r, RegisterContext* c) { init(r, c); });
        fakes.add(kPakFreeBlocksAt, "pak_free_blocks").does([this](uint8_t* r, RegisterContext* c) {
            free_blocks(r, c);
        });
        fakes.add(kPakAllocateFileAt, "pak_allocate_file").does([this](uint8_t* r, RegisterContext* c) {
            allocate(r, c);
        });
        fakes.add(kPakDeleteFileAt, "pak_delete_file").does([this](uint8_t* r, RegisterContext* c) { remove(r, c); });
        fakes.add(kPakFileStateAt, "pak_file_state").does([this](uint8_t* r, RegisterContext* c) { state(r, c); });
        fakes.add(kPakReadWriteFileAt, "pak_read_write_file").does([this](uint8_t* r, RegisterContext* c) {
            read_write(r, c);
        });
    }

    std::array<Accessory, 4> accessory{};
    std::array<std::array<File, 16>, 4> files{};
    // Affects only the data bytes of a write: allocation and deletion still change the directory,
    // and the write itself still reports success.
    bool drop_writes = false;

    // Rounds each used file up to whole 256-byte pages: 300 bytes take (300 + 255) / 256 = 2
    // pages, leaving 121. Planted files must not add up to more than kPages, because the
    // subtraction is unsigned.
    uint32_t free_pages(uint32_t port) const {
        uint32_t used = 0;
        for (const File& f : files[port]) used += f.used ? static_cast<uint32_t>((f.data.size() + 255) / 256) : 0;
        return kPages - used;
    }

private:
    // Turns the address of a port's pak record into the port's index. Callers must pass one of the
    // four records, since the result indexes the arrays directly.
    static uint32_t port_of(uint32_t pak) { return (pak - kPortPfs) / kPortPfsSize; }
    bool has_pak(uint32_t pak) const { return accessory[port_of(pak)] == Accessory::ControllerPak; }

    // Goes by the channel number in the third argument, while the other routines work out the port
    // from the pak address. A channel above 3 skips the switch and keeps the 4, so it cannot index
    // past the array.
    void init(uint8_t*, RegisterContext* ctx) {
        const uint32_t channel = kiln::arg_u32(ctx, 2);
        int32_t result = 4;
        if (channel <= 3) {
            switch (accessory[channel]) {
                case Accessory::None:
                    result = 1;
                    break;
                case Accessory::Rumble:
                    result = 10;
                    break;
                case Accessory::ControllerPak:
                    result = 0;
                    break;
            }
        }
        kiln::ret_s32(ctx, result);
    }
    void free_blocks(uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t pak = kiln::arg_u32(ctx, 0);
        if (!has_pak(pak)) return kiln::ret_s32(ctx, 1);
        // The answer is in bytes, so an empty pak gives 123 * 256 = 31488.
        kiln::write32(rdram, kiln::arg_u32(ctx, 1), free_pages(port_of(pak)) * 256);
        kiln::ret_s32(ctx, 0);
    }
    // Takes the first unused entry and reports its number through the seventh argument. The 8 at
    // the end is reached only when all 16 entries are in use.
    void allocate(uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t pak = kiln::arg_u32(ctx, 0);
        if (!has_pak(pak)) return kiln::ret_s32(ctx, 1);
        auto& dir = files[port_of(pak)];
        for (uint32_t j = 0; j < dir.size(); ++j) {
            if (dir[j].used) continue;
            File& f = dir[j];
            f.used = true;
            f.company = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
            f.game = kiln::arg_u32(ctx, 2);
            for (uint32_t i = 0; i < 16; ++i) f.name[i] = kiln::read8(rdram, kiln::arg_u32(ctx, 3) + i);
            const uint32_t ext = kiln::stack_arg_u32(rdram, ctx, 4);
            for (uint32_t i = 0; i < 4; ++i) f.extension[i] = kiln::read8(rdram, ext + i);
            // Sets the file's size, which is kept nowhere but in the vector's length, and zeroes
            // whatever data the entry held before.
            f.data.assign(kiln::stack_arg_u32(rdram, ctx, 5), 0);
            kiln::write32(rdram, kiln::stack_arg_u32(rdram, ctx, 6), j);
            return kiln::ret_s32(ctx, 0);
        }
        kiln::ret_s32(ctx, 8);
    }
    // A file matches only when the company, the game, all 16 name bytes and all 4 extension bytes
    // agree; a zero company or game code matches nothing. Only the first match is removed.
    void remove(uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t pak = kiln::arg_u32(ctx, 0);
        if (!has_pak(pak)) return kiln::ret_s32(ctx, 1);
        const auto company = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
        const uint32_t game = kiln::arg_u32(ctx, 2);
        for (File& f : files[port_of(pak)]) {
            if (!f.used || company == 0 || game == 0 || f.company != company || f.game != game) continue;
            bool same = true;
            for (uint32_t i = 0; i < 16; ++i) same &= f.name[i] == kiln::read8(rdram, kiln::arg_u32(ctx, 3) + i);
            const uint32_t ext = kiln::stack_arg_u32(rdram, ctx, 4);
            for (uint32_t i = 0; i < 4; ++i) same &= f.extension[i] == kiln::read8(rdram, ext + i);
            if (!same) continue;
            // Resetting the entry clears `used`, which gives back both the directory slot and the
            // pages it was counted for.
            f = File{};
            return kiln::ret_s32(ctx, 0);
        }
        kiln::ret_s32(ctx, kPakNoSuchFile);
    }
    void state(uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t pak = kiln::arg_u32(ctx, 0);
        const uint32_t j = kiln::arg_u32(ctx, 1);
        const uint32_t rec = kiln::arg_u32(ctx, 2);
        if (!has_pak(pak)) return kiln::ret_s32(ctx, 1);
        // The index is tested before it is used, so one out of range gets the same answer as an
        // empty entry.
        if (j >= 16 || !files[port_of(pak)][j].used) return kiln::ret_s32(ctx, kPakNoSuchFile);
        const File& f = files[port_of(pak)][j];
        kiln::write32(rdram, rec + pak_state::kSize, static_cast<uint32_t>(f.data.size()));
        kiln::write32(rdram, rec + pak_state::kGameCode, f.game);
        kiln::write16(rdram, rec + pak_state::kCompanyCode, f.company);
        for (uint32_t i = 0; i < 4; ++i) kiln::write8(rdram, rec + pak_state::kExtension + i, f.extension[i]);
        for (uint32_t i = 0; i < 16; ++i) kiln::write8(rdram, rec + pak_state::kGameName + i, f.name[i]);
        kiln::ret_s32(ctx, 0);
    }
    void read_write(uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t pak = kiln::arg_u32(ctx, 0);
        const uint32_t j = kiln::arg_u32(ctx, 1);
        const bool write = kiln::arg_u32(ctx, 2) != 0;
        const uint32_t offset = kiln::arg_u32(ctx, 3);
        const uint32_t size = kiln::stack_arg_u32(rdram, ctx, 4);
        const uint32_t buffer = kiln::stack_arg_u32(rdram, ctx, 5);
        if (!has_pak(pak)) return kiln::ret_s32(ctx, 1);
        if (j >= 16 || !files[port_of(pak)][j].used) return kiln::ret_s32(ctx, kPakNoSuchFile);
        File& f = files[port_of(pak)][j];
        // Checked before any byte moves, so a refused transfer changes neither the file nor the
        // buffer. A transfer may end exactly at the file's end: in a 256-byte file, 32 bytes at
        // 224 pass and 32 at 225 do not.
        if (offset + size > f.data.size()) return kiln::ret_s32(ctx, 3);
        for (uint32_t i = 0; i < size; ++i) {
            // A dropped write takes neither branch and still returns 0, so the caller can notice
            // it only by reading the file back.
            if (!write) {
                kiln::write8(rdram, buffer + i, f.data[offset + i]);
            } else if (!drop_writes) {
                f.data[offset + i] = kiln::read8(rdram, buffer + i);
            }
        }
        kiln::ret_s32(ctx, 0);
    }
};

}  // namespace game::testing
