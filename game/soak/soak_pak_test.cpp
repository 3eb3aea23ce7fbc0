// The soak's Controller Pak: the host's image of it on disk through the game's pages.
#include "soak/testing/soak_world.hpp"

namespace game::soak {
namespace {

// The Controller Pak in the first pad, the host's own image of it on disk, through the game's pages:
// the options page's SAVE line and the menu's PAK line, each run a process of its own over the image
// the one before left.
namespace hp = hmcf::pak;
constexpr uint16_t kPakCompany = 0x3459;  // the cartridge's company and game codes
constexpr uint32_t kPakGame = 0x4E484D45;
constexpr uint32_t kPakRunFrames = 1200;

// From the title to the options page (D A on the menu), the effects' volume raised, down past the
// music, the choice and the two switches to SAVE, A; 60 frames later A on the pak's page.
constexpr std::string_view kSaveScript = "D A  R20 D D D D D A  - - A  - - - -";
// From the title down the menu to its PAK line, A; 60 frames later A on the pak's page.
constexpr std::string_view kLoadScript = "D D D D A  - - A  - - - -";

Scenario pak_scenario(const char* name, std::string_view script) {
    return {name, 1, 1, join({{0, 90, 94, kStart}}, pad_script(script)), 0, 0, 0};
}

std::map<std::string, std::string> pak_run(const Scenario& row, const fs::path& save_file) {
    scenario = &row;
    pak_save_file = save_file;
    kiln::testing::ScratchFolder app("game_soak_" + row.name);
    platform::testing::StartedChild child = soak_run(app.path(), kPakRunFrames);
    const kiln::testing::ChildResult r = platform::testing::wait_for_child(child);
    pak_save_file.clear();
    EXPECT_TRUE(r.exited) << "signal " << r.signal << "\n" << r.err.substr(0, 8000);
    EXPECT_EQ(r.exit_code, 0) << r.err.substr(0, 8000);
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err.substr(0, 8000);
    std::printf("%s:\n%s", row.name.c_str(), r.out.c_str());
    std::map<std::string, std::string> report = reported_values(r.out);
    EXPECT_EQ(report["fault"], "") << row.name;
    return report;
}

hp::Image image_of(const std::vector<uint8_t>& bytes) {
    hp::Image image{};
    EXPECT_EQ(bytes.size(), image.size());
    std::copy_n(bytes.begin(), std::min(bytes.size(), image.size()), image.begin());
    return image;
}
uint32_t dir_entry(uint32_t e) { return hp::kDirOffset + hp::kDirEntrySize * e; }
// The directory entry of the file with these codes, -1 when there is none.
int find_entry(const hp::Image& image, uint16_t company, uint32_t game) {
    for (uint32_t e = 0; e < hp::kDirEntryCount; ++e)
        if (hp::image_u32(image, dir_entry(e)) == game && hp::image_u16(image, dir_entry(e) + 4) == company)
            return static_cast<int>(e);
    return -1;
}
// The bytes of a file's pages.
std::vector<uint8_t> file_data(const hp::Image& image, int entry) {
    std::vector<uint8_t> data;
    for (uint32_t page : hp::pak_follow_inode_chain(image, hp::image_u16(image, dir_entry(entry) + 6)))
        data.insert(data.end(), image.begin() + page * hp::kPageSize, image.begin() + (page + 1) * hp::kPageSize);
    return data;
}
// What is wrong with an image's file system, empty when nothing: both inode tables carry their
// checksums and agree, and every file's pages are its own.
std::string file_system_faults(const hp::Image& image) {
    std::string faults;
    if (image[hp::kInodePage + 1] != hp::inode_checksum(image, hp::kInodePage)) faults += "inode checksum; ";
    if (!std::equal(image.begin() + hp::kInodePage, image.begin() + hp::kInodePage + hp::kPageSize,
                    image.begin() + hp::kInodeBackupPage))
        faults += "backup inode table differs; ";
    if (!hp::pak_files_own_their_pages(image)) faults += "a file on pages not its own; ";
    return faults;
}
// A formatted image with one file of `pages` pages of another game.
hp::Image image_with_other_file(uint32_t pages) {
    hp::Image image{};
    hp::pak_format_image(image);
    for (uint32_t p = 0; p < pages; ++p)
        hp::set_image_u16(image, hp::kInodePage + 2 * (hp::kFirstDataPage + p),
                          p + 1 == pages ? hp::kInodeLast : static_cast<uint16_t>(hp::kFirstDataPage + p + 1));
    hp::pak_update_inode_table(image);
    const uint32_t at = dir_entry(0);
    hp::set_image_u32(image, at, 0x4E4F5445);
    hp::set_image_u16(image, at + 4, 0x3131);
    image[at + 7] = hp::kFirstDataPage;
    image[at + 8] = 2;
    const uint8_t name[] = {0x28, 0x2D, 0x21, 0x1E, 0x2B};  // OTHER
    std::copy(std::begin(name), std::end(name), image.begin() + at + 16);
    return image;
}

// The options page's SAVE line creates the game's file on an empty pak and writes the options into
// it; a second run loads it on the menu's PAK line and has the options of the first.
TEST(SoakPak, TheOptionsPageSavesTheNoteAndASecondRunLoadsIt) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    const fs::path save_file = saves.path() / "soak.bin", mpk = saves.path() / "soak_pak1.mpk";
    const Scenario save = pak_scenario("PakSave", kSaveScript);
    std::map<std::string, std::string> first = pak_run(save, save_file);
    EXPECT_EQ(first["pak_messages"], "CREATE A SAVE FILE ON THE PAK?");
    EXPECT_NE(first["last_settings"], first["menu_settings"]) << "the effects' volume was raised";
    ASSERT_TRUE(fs::exists(mpk));
    const hp::Image saved = image_of(platform::testing::file_bytes(mpk));
    EXPECT_EQ(file_system_faults(saved), "");
    const int entry = find_entry(saved, kPakCompany, kPakGame);
    ASSERT_GE(entry, 0) << "the game's note is on the pak";
    const std::vector<uint8_t> note = file_data(saved, entry);
    ASSERT_EQ(note.size(), kPakFileSize);
    // The name HARROWMARK.A, and the options as the run left them: effects then music volume.
    const std::vector<uint8_t> name(saved.begin() + dir_entry(entry) + 16, saved.begin() + dir_entry(entry) + 26);
    EXPECT_EQ(name, (std::vector<uint8_t>{0x21, 0x1A, 0x2B, 0x2B, 0x28, 0x30, 0x26, 0x1A, 0x2B, 0x24}));
    EXPECT_EQ(saved[dir_entry(entry) + 12], 0x1A);
    const std::string options = first["last_settings"].substr(first["last_settings"].find("options"));
    EXPECT_EQ(options.substr(8, options.find(' ', 8) - 8), std::to_string(note[63]) + "/" + std::to_string(note[62]));

    const Scenario load = pak_scenario("PakLoad", kLoadScript);
    std::map<std::string, std::string> second = pak_run(load, save_file);
    EXPECT_EQ(second["pak_messages"], "SAVE FILE LOADED.");
    EXPECT_EQ(second["menu_settings"], first["menu_settings"]);
    EXPECT_EQ(second["last_settings"].substr(second["last_settings"].find("options")), options);
    EXPECT_EQ(platform::testing::file_bytes(mpk), std::vector<uint8_t>(saved.begin(), saved.end()))
        << "loading writes nothing";
}

// With no pak in the pad the SAVE line's page asks for one, and asks again when A finds none; B gives
// up, and no image file is written.
TEST(SoakPak, WithoutAPakTheSaveLineAsksForOneTwice) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    pak_in_pad = false;
    const Scenario missing = pak_scenario(
        "PakMissing", std::string(kSaveScript.substr(0, kSaveScript.find("  - -"))) + "  - - A  - - B  - -");
    std::map<std::string, std::string> r = pak_run(missing, saves.path() / "soak.bin");
    pak_in_pad = true;
    EXPECT_EQ(r["pak_messages"], "NO CONTROLLER PAK. INSERT ONE. | STILL NO CONTROLLER PAK.");
    EXPECT_FALSE(fs::exists(saves.path() / "soak_pak1.mpk"));
}

// START held at power-on opens the file manager: down and up move over the pak's notes, A on the
// game's own asks whether to delete it, B twice turns back, and the notes stay.
TEST(SoakPak, TheFileManagerAtPowerOnListsTheNotesAndKeepsThemWhenTheUserTurnsBack) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    const fs::path save_file = saves.path() / "soak.bin", mpk = saves.path() / "soak_pak1.mpk";
    platform::testing::write_file(mpk, std::span<const uint8_t>(image_with_other_file(1)));
    pak_run(pak_scenario("PakManagerSave", kSaveScript), save_file);
    const std::vector<uint8_t> before = platform::testing::file_bytes(mpk);
    Scenario manager = pak_scenario("PakManager", "D U D A  - - B  - - B  - -");
    manager.presses.front() = {0, 0, 40, kStart};
    std::map<std::string, std::string> r = pak_run(manager, save_file);
    EXPECT_EQ(r["pak_messages"], "A: DELETE THE CHOSEN FILE | DELETE HARROWMARK.A? | A: DELETE THE CHOSEN FILE");
    EXPECT_EQ(platform::testing::file_bytes(mpk), before);
}

// A pak without room shows its full message; the user deletes the other game's file there. A note
// whose sum is broken shows the read failure twice (A tries again) and stays as it was, as does one
// whose chain is broken; a cut short image is kept beside itself before the save writes a fresh one.
TEST(SoakPak, AFullPakADamagedNoteAndACutShortImageShowTheGamesMessagesAndKeepTheUsersData) {
    kiln::testing::ScratchFolder saves("game_soak_pak");
    const fs::path save_file = saves.path() / "soak.bin", mpk = saves.path() / "soak_pak1.mpk";

    const hp::Image full = image_with_other_file(hp::kDataPageCount);
    platform::testing::write_file(mpk, std::span<const uint8_t>(full));
    const Scenario full_run = pak_scenario("PakFull", std::string(kSaveScript.substr(0, kSaveScript.find("  - -"))) +
                                                          "  - - A  - - D U A  - - A  - - B  - - A  - -");
    std::map<std::string, std::string> r = pak_run(full_run, save_file);
    // Back on the file list with room made, B asks again to create the file, which A does.
    EXPECT_EQ(r["pak_messages"],
              "CREATE A SAVE FILE ON THE PAK? | THE PAK IS FULL. DELETE A FILE TO MAKE ROOM FOR THE SAVE FILE. | "
              "DELETE OTHER? | A: DELETE THE CHOSEN FILE | CREATE A SAVE FILE ON THE PAK?");
    hp::Image after = image_of(platform::testing::file_bytes(mpk));
    EXPECT_EQ(file_system_faults(after), "");
    EXPECT_EQ(find_entry(after, 0x3131, 0x4E4F5445), -1) << "the user deleted it";
    EXPECT_GE(find_entry(after, kPakCompany, kPakGame), 0);

    // The first run's note with a byte of its record changed.
    hp::Image damaged = image_with_other_file(1);
    const Scenario save = pak_scenario("PakSaveBeside", kSaveScript);
    platform::testing::write_file(mpk, std::span<const uint8_t>(damaged));
    pak_run(save, save_file);
    damaged = image_of(platform::testing::file_bytes(mpk));
    const int entry = find_entry(damaged, kPakCompany, kPakGame);
    ASSERT_GE(entry, 0);
    ASSERT_EQ(find_entry(damaged, 0x3131, 0x4E4F5445), 0) << "the other file stays";
    const std::vector<uint32_t> pages =
        hp::pak_follow_inode_chain(damaged, hp::image_u16(damaged, dir_entry(entry) + 6));
    ASSERT_EQ(pages.size(), 1u);
    damaged[pages[0] * hp::kPageSize + 62] ^= 0x55;
    platform::testing::write_file(mpk, std::span<const uint8_t>(damaged));
    const Scenario load = pak_scenario(
        "PakDamaged", std::string(kLoadScript.substr(0, kLoadScript.find("  - -"))) + "  - - A  - - B  - -");
    r = pak_run(load, save_file);
    EXPECT_EQ(r["pak_messages"], "THE PAK COULD NOT BE READ. | THE PAK COULD NOT BE READ.");
    EXPECT_EQ(platform::testing::file_bytes(mpk), std::vector<uint8_t>(damaged.begin(), damaged.end()));

    // The note's chain starting on a page of the pak's own tables: the host leaves such a note out, so
    // the game finds none, and the file stays as it is until a save keeps it beside the new one.
    hp::Image broken = damaged;
    broken[dir_entry(static_cast<uint32_t>(entry)) + 7] = 2;
    platform::testing::write_file(mpk, std::span<const uint8_t>(broken));
    const Scenario broken_run =
        pak_scenario("PakBrokenChain", std::string(kLoadScript.substr(0, kLoadScript.find("  - -"))) + "  - - B  - -");
    r = pak_run(broken_run, save_file);
    EXPECT_EQ(r["pak_messages"], "THERE IS NO SAVE FILE ON THE PAK.");
    EXPECT_EQ(platform::testing::file_bytes(mpk), std::vector<uint8_t>(broken.begin(), broken.end()));

    // Cut short with no backup beside it, which the host would use instead.
    const std::vector<uint8_t> cut(damaged.begin(), damaged.begin() + 1000);
    platform::testing::write_file(mpk, std::span<const uint8_t>(cut));
    fs::remove(kiln::backup_file_path(mpk));
    const Scenario cut_run = pak_scenario("PakCutShort", kSaveScript);
    r = pak_run(cut_run, save_file);
    EXPECT_EQ(r["pak_messages"], "CREATE A SAVE FILE ON THE PAK?");
    EXPECT_EQ(platform::testing::file_bytes(fs::path(mpk).concat(".damaged")), cut);
    after = image_of(platform::testing::file_bytes(mpk));
    EXPECT_EQ(file_system_faults(after), "");
    EXPECT_GE(find_entry(after, kPakCompany, kPakGame), 0);
}

}  // namespace
}  // namespace game::soak
