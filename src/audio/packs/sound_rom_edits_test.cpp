// A game start's ROM edits in the mod loader's order: the image read from disk, the on-init patch of the
// earlier game's sounds, the mods enabled (which records the sound pack), then the ROM step with a
// "patch.bps" mod. The result must be the patched pristine image with the earlier game's sounds and the
// pack on top.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "audio/hm1_sounds.hpp"
#include "audio/sound_bank.hpp"
#include "audio/sound_packs.hpp"
#include "audio/testing/sound_roms.hpp"
#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/mods/bps_patch.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/rom_edits.hpp"
#include "kiln/rom_store.hpp"
#include "platform/testing/files.hpp"

namespace hmcf {
namespace {

using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

uint32_t crc32(std::span<const uint8_t> bytes) {
    uint32_t crc = 0xFFFFFFFFu;
    for (const uint8_t byte : bytes) {
        crc ^= byte;
        for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

void put_number(Bytes& out, uint64_t value) {
    for (;;) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        --value;
    }
}

void put_crc(Bytes& out, uint32_t crc) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(crc >> (8 * i)));
}

// A patch that writes the whole target as new bytes: the least a BPS file can be, and independent of
// the applier.
Bytes bps_patch(const Bytes& source, const Bytes& target) {
    Bytes patch = {'B', 'P', 'S', '1'};
    put_number(patch, source.size());
    put_number(patch, target.size());
    put_number(patch, 0);
    put_number(patch, (target.size() - 1) << 2 | 1);  // TargetRead of every byte
    patch.insert(patch.end(), target.begin(), target.end());
    put_crc(patch, crc32(source));
    put_crc(patch, crc32(target));
    put_crc(patch, crc32(patch));
    return patch;
}

void write(const fs::path& path, std::span<const uint8_t> bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string wav(uint32_t samples) {
    std::string out("RIFF\0\0\0\0WAVEfmt ", 16);
    const auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(static_cast<char>(v >> (8 * i)));
    };
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(22050, 4);
    le(44100, 4);
    le(2, 2);
    le(16, 2);
    out += "data";
    le(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i) le(static_cast<uint16_t>((i * 2000) % 16000), 2);
    return out;
}

class Mods : public kiln::mods::ModContext {
public:
    using ModContext::opened_mods;
};

TEST(SoundRomEdits, APatchModTheEarlierGamesSoundsAndAPackLoadTogether) {
    platform::testing::ScratchFolder folder("hm_sound_rom_edits");
    const fs::path app = folder / "app";
    kiln::set_app_folder(fs::path(app));
    kiln::GameEntry game{};
    game.rom_hash = 0;
    game.internal_name = "HarrowmarkCF";
    game.display_name = "Sound edits";
    game.game_id = "hmcf.sound.edits";
    game.mod_game_id = "hmcf";
    game.on_init_callback = &patch_rom_with_hm1_sfx;
    kiln::register_game(game);

    const Bytes pristine = audio::testing::make_game_sound_rom();
    Bytes target = pristine;
    target[0x2000] ^= 0x5A;  // the patch changes a byte of code, and grows the image
    target.resize(target.size() + 0x100, 0xEE);
    write(app / (game.game_id + ".z64"), pristine);
    const Bytes earlier = audio::testing::make_earlier_sound_rom();
    const Hm1Digests digests{fnv1a64(std::span(earlier).subspan(kHm1BankRomOffset, kHm1BankBytes)),
                             hm1_pieces_digest(earlier)};
    const Bytes stored = *build_hm1_stored_file(earlier, digests);
    write(get_hm1_sounds_path(), stored);
    set_hm1_option_state(true, true);

    const fs::path mods = app / "mods";
    const std::string manifest =
        R"({"game_id":"hmcf","id":"fix","display_name":"Fix","version":"1.0.0","authors":["a"],)"
        R"("minimum_kiln_version":"0.0.0"})";
    write(mods / "fix/mod.json", std::span(reinterpret_cast<const uint8_t*>(manifest.data()), manifest.size()));
    write(mods / "fix/patch.bps", bps_patch(pristine, target));
    for (const char* slot : {"0000", "0005"}) {
        const std::string sample = wav(slot[3] == '0' ? 800 : 1600);
        write(mods / "kit/sfx" / ("BANK_00_INSTR_" + std::string(slot) + ".wav"),
              std::span(reinterpret_cast<const uint8_t*>(sample.data()), sample.size()));
    }
    // Its description file is what makes the zip a sound pack.
    write(mods / "kit/hmcf_audio.json", std::span(reinterpret_cast<const uint8_t*>("{}"), 2));
    ASSERT_EQ(std::system(("cd '" + (mods / "kit").string() + "' && zip -q -r ../kit.zip sfx hmcf_audio.json").c_str()),
              0);
    fs::remove_all(mods / "kit");

    Mods context;
    context.register_mod_game("hmcf");
    const kiln::mods::ModContentTypeId pack = context.register_content_type(sound_pack_content_type());
    context.register_container_type("zip", {pack}, false);
    ::testing::internal::CaptureStdout();
    const auto open_errors = context.open_mods_folder(mods);
    ::testing::internal::GetCapturedStdout();
    ASSERT_TRUE(open_errors.empty());
    context.apply_saved_mod_list();
    ASSERT_EQ(context.get_mod_order_index("kit"), 1);
    context.enable_mod("fix", true, false);
    context.enable_mod("kit", true, false);
    kiln::mods::set_rom_edit_step(&run_sound_edits_after_rom_patch);

    // The game start: the stored image, the on-init patch, the mods enabled in mod-index order, the ROM step.
    ASSERT_TRUE(kiln::load_stored_rom(game.game_id));
    game.on_init_callback(nullptr, nullptr);
    const Bytes edited(kiln::get_rom().begin(), kiln::get_rom().end());
    ASSERT_GT(edited.size(), pristine.size()) << "the earlier game's sounds are in";
    Bytes unused;
    EXPECT_NE(kiln::mods::apply_bps_patch(edited, bps_patch(pristine, target), unused), kiln::mods::BpsPatchResult::Ok)
        << "the patch does not fit the edited image";
    const kiln::mods::ModHandle* patch_mod = nullptr;
    for (kiln::mods::ModHandle& mod : context.opened_mods) {
        std::string detail;
        ASSERT_EQ(context.activate_mod(mod, detail), kiln::mods::ModLoadError::Good);
        if (mod.manifest.mod_id == "fix") patch_mod = &mod;
    }
    ASSERT_NE(patch_mod, nullptr);
    std::string detail;
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(kiln::mods::apply_rom_edits(context, game, patch_mod, detail), kiln::mods::ModLoadError::Good);
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("Sound pack kit: 2 effects replaced.\n"), std::string::npos) << out;
    kiln::mods::set_rom_edit_step(nullptr);

    // The same edits made one after the other by hand.
    Bytes expected = target;
    std::array<int8_t, 76> adjustments{};
    ASSERT_TRUE(apply_hm1_sounds(stored, expected, adjustments));
    kiln::mods::ModOpenError error{};
    kiln::mods::ZipModFileHandle kit(mods / "kit.zip", error);
    SoundPackState state;
    EXPECT_EQ(apply_sound_pack("kit", context.get_mod_order_index("kit"), kit, expected, state), 2u);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), kiln::get_rom().begin(), kiln::get_rom().end()));
    EXPECT_EQ(kiln::get_rom()[0x2000], target[0x2000]);
    // Slot 0 took the earlier game's sound and then the pack's: its key byte is the game's again.
    EXPECT_EQ(kiln::get_rom()[audio::locate_bank_slot(kiln::get_rom(), 0)->key_byte], 48);
    EXPECT_EQ(get_hm1_sound_adjustment(2), 23) << "the earlier game's sounds were applied again";

    // A patch that does not fit the stored image leaves the image and records the failure.
    const Bytes before(kiln::get_rom().begin(), kiln::get_rom().end());
    write(mods / "fix/patch.bps", bps_patch(target, target));
    detail = "x";
    EXPECT_EQ(kiln::mods::apply_rom_edits(context, game, patch_mod, detail), kiln::mods::ModLoadError::InvalidRomPatch);
    EXPECT_EQ(detail, "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), kiln::get_rom().begin(), kiln::get_rom().end()));
    fs::remove(mods / "fix/patch.bps");
    EXPECT_EQ(kiln::mods::apply_rom_edits(context, game, patch_mod, detail), kiln::mods::ModLoadError::InvalidRomPatch);
    EXPECT_EQ(detail, "Internal error");
    set_hm1_option_state(false, false);
    reset_sound_packs();
}

}  // namespace
}  // namespace hmcf
