// The save memory with its writer thread: files per save type, coalescing of bursts, changes that
// arrive while a write is under way, the flush at quit and switches of file.
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/safe_file.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/callbacks.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using kiln::testing::byte_pattern;
using kiln::testing::file_bytes;
using kiln::testing::n64;
using kiln::testing::write_file;

constexpr uint32_t kData = 0x80100000u;
constexpr auto kPatience = 20s;

std::mutex errors_mutex;
std::vector<std::string> errors;
void record_error(const char* text) {
    std::lock_guard lock(errors_mutex);
    errors.emplace_back(text);
}

// Records every file write the save system makes and can hold the writer inside one of them.
class WriteRecorder {
public:
    void install() {
        kiln::save_testing::set_write_hook([this](std::span<const uint8_t> snapshot) { on_write(snapshot); });
    }

    // The next write waits inside the hook until release().
    void hold_next_write() {
        std::lock_guard lock(mutex_);
        hold_ = true;
    }
    // Waits until a held write has reached the hook.
    bool wait_until_held() {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kPatience, [this] { return holding_; });
    }
    void release() {
        std::lock_guard lock(mutex_);
        hold_ = false;
        cv_.notify_all();
    }
    bool wait_for_writes(size_t count) {
        std::unique_lock lock(mutex_);
        return cv_.wait_for(lock, kPatience, [&] { return snapshots_.size() >= count; });
    }
    std::vector<std::vector<uint8_t>> snapshots() {
        std::lock_guard lock(mutex_);
        return snapshots_;
    }

private:
    void on_write(std::span<const uint8_t> snapshot) {
        std::unique_lock lock(mutex_);
        snapshots_.emplace_back(snapshot.begin(), snapshot.end());
        if (hold_) {
            holding_ = true;
            cv_.notify_all();
            cv_.wait(lock, [this] { return !hold_; });
            holding_ = false;
        }
        cv_.notify_all();
    }

    std::mutex mutex_;
    std::condition_variable cv_;
    bool hold_ = false;
    bool holding_ = false;
    std::vector<std::vector<uint8_t>> snapshots_;
};

class SaveWriter : public ::testing::Test {
protected:
    void SetUp() override {
        kiln::set_app_folder(fs::path(folder_));
        {
            std::lock_guard lock(errors_mutex);
            errors.clear();
        }
        quasar::set_error_callbacks({record_error});
        recorder_.install();
    }

    void TearDown() override {
        recorder_.release();
        kiln::join_save_thread();
        kiln::save_testing::set_write_hook({});
        quasar::set_error_callbacks({});
    }

    // Registers a game of that save type under an id of its own and starts its saves.
    void start_game(uint32_t save_type) {
        const std::string id = "save.test." + std::to_string(save_type);
        kiln::GameEntry entry{};
        entry.display_name = "Save test";
        entry.game_id = id;
        entry.save_type = save_type;
        kiln::register_game(entry);
        kiln::set_current_game_id(id);
        kiln::init_saves(rdram_);
    }

    fs::path game_file(uint32_t save_type) const {
        return folder_ / "saves" / ("save.test." + std::to_string(save_type) + ".bin");
    }

    // The game writes these bytes at a save offset, through RDRAM.
    void game_writes(size_t offset, const std::vector<uint8_t>& bytes) {
        kiln::copy_to_rdram(rdram_, kData, bytes.data(), bytes.size());
        kiln::save_write(rdram_, n64(kData), offset, bytes.size());
    }
    std::vector<uint8_t> game_reads(size_t offset, size_t size) {
        kiln::save_read(rdram_, n64(kData), offset, size);
        return kiln::testing::read_bytes(rdram_, kData, size);
    }

    // In an SRAM game: a first change, whose write the writer is held inside of, then a second change
    // made while that write is under way.
    bool change_during_a_held_write() {
        start_game(3);
        recorder_.hold_next_write();
        game_writes(0, {0xA1});
        if (!recorder_.wait_until_held()) return false;
        game_writes(1, {0xB2});
        return true;
    }
    static std::vector<uint8_t> both_changes() {
        std::vector<uint8_t> image(0x8000, 0);
        image[0] = 0xA1;
        image[1] = 0xB2;
        return image;
    }

    bool wait_for_file(const fs::path& path, const std::vector<uint8_t>& content) {
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        while (file_bytes(path) != content) {
            if (std::chrono::steady_clock::now() > give_up) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    kiln::testing::ScratchFolder folder_{"kiln_save_writer"};
    kiln::testing::TestRdram rdram_;
    WriteRecorder recorder_;
};

TEST_F(SaveWriter, EachSaveTypeKeepsAFileOfExactlyItsSize) {
    struct Case {
        uint32_t type;
        size_t size;
    };
    for (const Case c : {Case{1, 512}, Case{2, 2048}, Case{3, 0x8000}, Case{4, 0x20000}, Case{5, 0x20000}}) {
        SCOPED_TRACE("save type " + std::to_string(c.type));
        const std::vector<uint8_t> before = byte_pattern(c.size, static_cast<uint8_t>(c.type));
        write_file(game_file(c.type), before);
        start_game(c.type);
        EXPECT_EQ(game_reads(0, c.size), before) << "the file is read at game start";

        // One access changing both ends: the writer cannot split it, so exactly one write replaces
        // the file and the backup is the file the game started with.
        std::vector<uint8_t> after = before;
        after[0] = 0xDE;
        after[1] = 0xAD;
        after[c.size - 3] = 1;
        after[c.size - 2] = 2;
        after[c.size - 1] = 3;
        game_writes(0, after);
        kiln::join_save_thread();

        EXPECT_EQ(file_bytes(game_file(c.type)), after);
        EXPECT_EQ(file_bytes(kiln::backup_file_path(game_file(c.type))), before) << "the old file stays as backup";
    }
}

TEST_F(SaveWriter, MissingShortAndLongFiles) {
    // No file and no backup: zeros.
    start_game(3);
    EXPECT_EQ(game_reads(0, 0x8000), std::vector<uint8_t>(0x8000, 0));
    kiln::join_save_thread();
    EXPECT_FALSE(fs::exists(game_file(3))) << "nothing changed, nothing written";

    // A 100-byte file: its bytes, then zeros.
    const std::vector<uint8_t> short_file = byte_pattern(100, 7);
    write_file(game_file(3), short_file);
    start_game(3);
    std::vector<uint8_t> expected = short_file;
    expected.resize(0x8000, 0);
    EXPECT_EQ(game_reads(0, 0x8000), expected);

    // A file longer than the type: the type's size is read, and the next write cuts it to size.
    kiln::join_save_thread();
    write_file(game_file(1), byte_pattern(700, 9));
    start_game(1);
    EXPECT_EQ(game_reads(0, 512), byte_pattern(512, 9));
    game_writes(0, {5});
    kiln::join_save_thread();
    EXPECT_EQ(fs::file_size(game_file(1)), 512u);
}

TEST_F(SaveWriter, OnlyTheBackupLeft) {
    write_file(kiln::backup_file_path(game_file(3)), byte_pattern(0x8000, 1));
    start_game(3);
    EXPECT_EQ(game_reads(0, 0x8000), byte_pattern(0x8000, 1));
}

TEST_F(SaveWriter, AccessesPastTheEndOfSaveMemory) {
    start_game(1);
    kiln::testing::plant_bytes(rdram_, kData, {9, 9, 9, 9, 9, 9, 9, 9});
    kiln::save_read(rdram_, n64(kData), 508, 8);
    EXPECT_EQ(kiln::testing::read_bytes(rdram_, kData, 8), std::vector<uint8_t>({0, 0, 0, 0, 0, 0, 0, 0}));
    game_writes(510, {1, 2, 3, 4});
    game_writes(4096, {7});
    kiln::save_write(rdram_, n64(kiln::kKseg0Base + kiln::kRdramCommittedSize - 1), 0, 16);
    kiln::join_save_thread();
    const std::vector<uint8_t> file = file_bytes(game_file(1));
    ASSERT_EQ(file.size(), 512u);
    EXPECT_EQ(file[510], 1);
    EXPECT_EQ(file[511], 2);
}

TEST_F(SaveWriter, PiTransfersReachSaveMemory) {
    start_game(5);
    constexpr uint32_t queue = 0x80300000u;
    quasar::mark_game_thread();
    quasar::create_message_queue(rdram_, queue, 0x80300100u, 4);
    kiln::testing::plant_bytes(rdram_, kData, {0x11, 0x22, 0x33});
    kiln::do_dma(rdram_, static_cast<int32_t>(queue), n64(kData + 1), 0x08000101u, 2, 1);
    kiln::do_dma(rdram_, static_cast<int32_t>(queue), n64(kData + 0x40), 0x08000100u, 4, 0);
    EXPECT_EQ(kiln::testing::read_bytes(rdram_, kData + 0x40, 4), std::vector<uint8_t>({0, 0x22, 0x33, 0}));
    for (int i = 0; i < 2; ++i) EXPECT_EQ(quasar::recv_message(rdram_, queue, 0, 0), 0) << "completion " << i;
    kiln::join_save_thread();
    const std::vector<uint8_t> file = file_bytes(game_file(5));
    ASSERT_EQ(file.size(), 0x20000u);
    EXPECT_EQ(file[0x101], 0x22);
    EXPECT_EQ(file[0x102], 0x33);
}

TEST_F(SaveWriter, ABurstIsWrittenOncePer129Accesses) {
    start_game(3);
    // Keep the writer inside a first write while the burst piles up, so the burst's size alone
    // decides how the accesses are grouped.
    recorder_.hold_next_write();
    game_writes(0, {1});
    ASSERT_TRUE(recorder_.wait_until_held());
    for (int i = 0; i < 300; ++i) game_writes(static_cast<size_t>(i), {static_cast<uint8_t>(i)});
    recorder_.release();
    ASSERT_TRUE(recorder_.wait_for_writes(4));
    kiln::join_save_thread();
    EXPECT_EQ(recorder_.snapshots().size(), 4u) << "the first write, then 129, 129 and 42 accesses";
    std::vector<uint8_t> expected(0x8000, 0);
    for (int i = 0; i < 300; ++i) expected[static_cast<size_t>(i)] = static_cast<uint8_t>(i);
    EXPECT_EQ(file_bytes(game_file(3)), expected);
}

TEST_F(SaveWriter, AChangeDuringAWriteIsWrittenNext) {
    ASSERT_TRUE(change_during_a_held_write());
    recorder_.release();
    EXPECT_TRUE(wait_for_file(game_file(3), both_changes()));
    const auto snapshots = recorder_.snapshots();
    ASSERT_GE(snapshots.size(), 2u);
    EXPECT_EQ(snapshots[0][1], 0) << "the held write was taken before the change";
}

TEST_F(SaveWriter, QuitWritesWhatTheWritersLastPassMissed) {
    // The second change's request is still pending when the writer stops.
    ASSERT_TRUE(change_during_a_held_write());
    std::thread quit([] { kiln::join_save_thread(); });
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!kiln::save_testing::writer_stopping() && std::chrono::steady_clock::now() < give_up) {
        std::this_thread::sleep_for(1ms);
    }
    recorder_.release();
    quit.join();
    const auto snapshots = recorder_.snapshots();
    ASSERT_EQ(snapshots.size(), 2u) << "the held write, then the flush at quit";
    EXPECT_EQ(snapshots[0][1], 0);
    EXPECT_EQ(snapshots[1][1], 0xB2);
    EXPECT_EQ(file_bytes(game_file(3)), both_changes());
}

// The game's threads are never joined: one may still change the save after the shutdown's final
// flush, with no writer left to take the request.
TEST_F(SaveWriter, AChangeAfterTheFinalFlushStillReachesTheFile) {
    start_game(3);
    game_writes(0, {0xA1});
    kiln::join_save_thread();
    game_writes(1, {0xB2});
    EXPECT_EQ(file_bytes(game_file(3)), both_changes());
}

TEST_F(SaveWriter, SwitchingFilesKeepsEveryChangeWithItsFile) {
    start_game(3);
    game_writes(0, {0x0D});  // the old file lacks it until the switch writes it
    const std::vector<uint8_t> short_slot = {0x51, 0x52};
    write_file(folder_ / "saves" / "mod.a" / "slot.bin", short_slot);
    ASSERT_TRUE(kiln::change_save_file("mod.a", "slot"));
    EXPECT_EQ(kiln::get_save_file_path(), folder_ / "saves" / "mod.a" / "slot.bin");
    std::vector<uint8_t> old_file(0x8000, 0);
    old_file[0] = 0x0D;
    EXPECT_EQ(file_bytes(game_file(3)), old_file);
    std::vector<uint8_t> slot = short_slot;
    slot.resize(0x8000, 0);
    EXPECT_EQ(game_reads(0, 0x8000), slot) << "past the new file's end the old save does not show through";

    game_writes(5, {0x55});
    kiln::join_save_thread();
    slot[5] = 0x55;
    EXPECT_EQ(file_bytes(folder_ / "saves" / "mod.a" / "slot.bin"), slot);
    EXPECT_EQ(file_bytes(game_file(3)), old_file);
}

TEST_F(SaveWriter, AFailedWriteIsReportedAndTriedAgain) {
    start_game(3);
    // A folder where the temporary file should go makes every write fail.
    const fs::path blocker = kiln::temp_file_path(game_file(3));
    fs::create_directories(blocker);
    game_writes(0, {0x42});
    {
        const auto give_up = std::chrono::steady_clock::now() + kPatience;
        for (;;) {
            {
                std::lock_guard lock(errors_mutex);
                if (!errors.empty()) break;
            }
            ASSERT_LT(std::chrono::steady_clock::now(), give_up);
            std::this_thread::sleep_for(1ms);
        }
    }
    {
        std::lock_guard lock(errors_mutex);
        EXPECT_EQ(errors[0],
                  "Failed to write to the save file. Check your file permissions and whether the save folder has been "
                  "moved to Dropbox or similar, as this can cause issues.");
    }
    EXPECT_FALSE(fs::exists(game_file(3)));
    EXPECT_FALSE(kiln::change_save_file("", "elsewhere")) << "a switch would drop the unwritten change";
    fs::remove_all(blocker);
    kiln::join_save_thread();
    std::vector<uint8_t> expected(0x8000, 0);
    expected[0] = 0x42;
    EXPECT_EQ(file_bytes(game_file(3)), expected) << "the change was kept and written at quit";
}

}  // namespace
