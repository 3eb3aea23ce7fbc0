// Save memory without the writer thread; tests that start it live with the threaded runtime tests.
#include "kiln/save.hpp"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/testing/files.hpp"
#include "quasar/callbacks.hpp"

namespace {

namespace fs = std::filesystem;

// Kept at file level because the error callback is a plain function with no place for a context
// pointer; SetUp empties it before each test.
std::vector<std::string> reported;
void record_error(const char* text) { reported.emplace_back(text); }

TEST(SaveTypes, SizesAndSramAccess) {
    struct Case {
        uint32_t type;
        size_t size;
        bool sram;
    };
    // Types 3 and 5 are the two that allow SRAM, so size alone does not decide it: 4 and 5 both
    // take 0x20000 bytes. Values outside the enum, such as 6 and 0xFFFFFFFF, count as no save
    // memory.
    const Case cases[] = {
        {0, 0, false},       {1, 512, false},    {2, 2048, false}, {3, 0x8000, true},
        {4, 0x20000, false}, {5, 0x20000, true}, {6, 0, false},    {0xFFFFFFFFu, 0, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kiln::save_type_size(c.type), c.size) << "type " << c.type;
        EXPECT_EQ(kiln::save_type_allows_sram(c.type), c.sram) << "type " << c.type;
    }
    EXPECT_FALSE(kiln::sram_allowed()) << "no save memory before the first game start";
}

class SaveFileNames : public ::testing::Test {
protected:
    void SetUp() override {
        // The app folder sits one level down, so a path that climbs one or two levels out of
        // app/saves still ends inside the scratch folder.
        fs::create_directories(folder_ / "app");
        kiln::set_app_folder(folder_ / "app");
        reported.clear();
        quasar::set_error_callbacks({record_error});
    }
    void TearDown() override { quasar::set_error_callbacks({}); }
    kiln::testing::ScratchFolder folder_{"kiln_save_names"};
};

// The current save path is process-wide and stays set once a name is accepted, so this test has to
// run before PlainNamesAreAccepted.
TEST_F(SaveFileNames, NamesThatLeaveTheSavesFolderAreRefused) {
    struct Case {
        std::string subfolder;
        std::string name;
    };
    // The explicit length 3 keeps the embedded zero; without it the string would end at "a", a
    // plain name. An empty subfolder is allowed, an empty name is not.
    const Case cases[] = {
        {"", ""},           {"", "."},        {"", ".."},
        {"", "a/b"},        {"", "a\\b"},     {"", "/etc/passwd"},
        {"", "../escape"},  {"", "C:escape"}, {"", std::string("a\0b", 3)},
        {".", "slot"},      {"..", "slot"},   {"../..", "slot"},
        {"mods/x", "slot"}, {"/tmp", "slot"}, {"..\\up", "slot"},
        {"C:", "slot"},     {"mod", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("subfolder \"" + c.subfolder + "\", name \"" + c.name + "\"");
        reported.clear();
        EXPECT_FALSE(kiln::change_save_file(c.subfolder, c.name));
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_NE(reported[0].find("Refused"), std::string::npos);
        EXPECT_TRUE(kiln::get_save_file_path().empty()) << "the current file stays";
    }
    EXPECT_FALSE(fs::exists(folder_ / "escape.bin"));
    EXPECT_FALSE(fs::exists(folder_ / "slot.bin"));
    EXPECT_FALSE(fs::exists(folder_ / "app" / "slot.bin"));
}

TEST_F(SaveFileNames, PlainNamesAreAccepted) {
    EXPECT_TRUE(kiln::change_save_file("some.mod", "slot 1..2"));
    EXPECT_EQ(kiln::get_save_file_path(), folder_ / "app" / "saves" / "some.mod" / "slot 1..2.bin");
    // The switch creates the folder while looking for the new file, before anything is written to
    // it.
    EXPECT_TRUE(fs::is_directory(folder_ / "app" / "saves" / "some.mod"));
    EXPECT_TRUE(kiln::change_save_file("", "top"));
    EXPECT_EQ(kiln::get_save_file_path(), folder_ / "app" / "saves" / "top.bin");
    EXPECT_TRUE(reported.empty());
}

}  // namespace
