// Test world of the game's save routines on the host's own pak: the file-system calls the host puts
// in the game's table at the library's addresses, a pak image formatted in a scratch folder for port 2,
// the controller token checked around every pak access, and helpers that read the saved file where
// the game cannot see it.
#pragma once

#include <algorithm>
#include <array>
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "controller/controller.hpp"
#include "controller/pak_saves.hpp"
#include "function_table.hpp"
#include "pak/pak_file_system.hpp"
#include "pak/pak_image.hpp"
#include "pak/pak_replacements.hpp"
#include "platform/testing/files.hpp"
#include "system/host_hooks.hpp"
#include "testing/game_world.hpp"

namespace game::host_pak_testing {

namespace hp = hmcf::pak;

constexpr uint32_t kPort = 2;  // the pak on port 2, passed as 3
constexpr uint32_t kPfs = kPortPfs + kPortPfsSize * kPort;
constexpr uint32_t kQueue = 0x80300F00;
constexpr uint32_t kStates = 0x80300000;
constexpr uint32_t kCount = 0x80300400;
constexpr uint32_t kBuffer = 0x80300800;
constexpr uint32_t kFileNumber = 0x80300C00;
constexpr uint16_t kCompany = 0x3459;
constexpr uint32_t kGame = 0x4E484D45;
constexpr std::array<uint8_t, 16> kName = {0x21, 0x1A, 0x2B, 0x2B, 0x28, 0x30, 0x26, 0x1A, 0x2B, 0x24};
constexpr std::array<uint8_t, 4> kExtension = {0x1A, 0, 0, 0};

// 0 Controller Pak, 2 none.
inline std::array<uint32_t, 4> port_accessory{};
inline uint32_t accessory_of(int port) { return port_accessory[static_cast<size_t>(port)]; }

// Must come before the game world: the game's table is built once, at its first section load.
struct HostPakInstalled {
    HostPakInstalled() { set_host_replacement_functions(hmcf::pak_replacements()); }
};

// The game's identity where its data holds it, a Controller Pak on port 2 whose record the host's
// initialisation filled from a freshly formatted image, and the token's queue recorded so every pak
// access can be checked for holding it.
struct HostPakWorld : HostPakInstalled, testing::GameWorld {
    HostPakWorld() {
        hp::pak_testing::reset();
        hp::pak_testing::set_save_file_path(folder / "hmcf.bin");
        port_accessory = {2, 2, 0, 2};
        hp::set_accessory_query(&accessory_of);

        kiln::write16(rdram, kPakCompanyCode, kCompany);
        kiln::write32(rdram, kPakGameCode, kGame);
        kiln::copy_to_rdram(rdram, kPakGameName, kName.data(), kName.size());
        kiln::copy_to_rdram(rdram, kPakExtension, kExtension.data(), kExtension.size());
        fake(0x8010D880, "take_token").does([this](uint8_t*, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 0), kControllerToken);
            EXPECT_FALSE(holding) << "the token was taken twice";
            holding = true;
            kiln::ret_s32(c, 0);
        });
        fake(0x8010F6D0, "give_token").does([this](uint8_t*, RegisterContext* c) {
            EXPECT_EQ(kiln::arg_u32(c, 0), kControllerToken);
            EXPECT_TRUE(holding);
            holding = false;
            kiln::ret_s32(c, 0);
        });
        for (const FunctionListEntry& e : hmcf::pak_replacements()) {
            EXPECT_EQ(get_function(static_cast<int32_t>(e.vram)), e.func) << "the host's routine is in the table";
        }
        for (uint32_t vram : {kPakFileStateAt, kPakAllocateFileAt, kPakDeleteFileAt, kPakFreeBlocksAt}) {
            wrap(vram, [](const RegisterContext*) {});
        }
        wrap(kPakReadWriteFileAt, [this](const RegisterContext* c) {
            if (kiln::arg_u32(c, 2) == 1 && after_write) after_write();
        });
        EXPECT_EQ(call(get_function(static_cast<int32_t>(kPakInit)), {kQueue, kPfs, kPort}), 0u);
    }
    ~HostPakWorld() {
        hp::set_accessory_query(nullptr);
        hp::pak_testing::set_save_file_path({});
        hp::pak_testing::reset();
    }

    // Runs the host's routine with the token held, then `then` with the call's arguments (a fault of
    // the pak, say).
    template <class Then>
    void wrap(uint32_t vram, Then then) {
        TranslatedFunction* inner = get_function(static_cast<int32_t>(vram));
        fakes.add(vram, "held").does([this, inner, then](uint8_t* r, RegisterContext* c) {
            EXPECT_TRUE(holding) << "pak access without the token";
            const RegisterContext args = *c;
            inner(r, c);
            then(&args);
        });
    }
    void fill_save(uint8_t seed) {
        for (uint32_t i = 4; i < kPakFileSize; ++i) kiln::write8(rdram, kBuffer + i, static_cast<uint8_t>(seed + i));
    }
    int32_t s32_call(TranslatedFunction* fn, std::initializer_list<uint32_t> args) {
        return static_cast<int32_t>(call(fn, args));
    }

    hp::Image& image() { return hp::pak_image(kPort); }
    uint32_t entry(uint32_t file) const { return hp::kDirOffset + hp::kDirEntrySize * file; }
    // The bytes of a file's only page in the image.
    uint8_t* page_of(uint32_t file) {
        const std::vector<uint32_t> pages =
            hp::pak_follow_inode_chain(image(), hp::image_u16(image(), entry(file) + 6));
        EXPECT_EQ(pages.size(), 1u);
        return pages.empty() ? nullptr : image().data() + pages[0] * hp::kPageSize;
    }
    std::vector<uint8_t> rdram_bytes(uint32_t addr, uint32_t size) {
        std::vector<uint8_t> out(size);
        for (uint32_t i = 0; i < size; ++i) out[i] = kiln::read8(rdram, addr + i);
        return out;
    }

    platform::testing::ScratchFolder folder{"hm_pak_saves"};
    bool holding = false;
    std::function<void()> after_write;
};

}  // namespace game::host_pak_testing
