#include "kiln/safe_file.hpp"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "kiln/testing/child_process.hpp"
#include "kiln/testing/files.hpp"

namespace fs = std::filesystem;
using kiln::safe_file_testing::CommitStep;
using kiln::testing::file_text;
using kiln::testing::run_in_child;
using kiln::testing::write_file;

namespace {

class SafeFile : public ::testing::Test {
protected:
    void TearDown() override { kiln::safe_file_testing::set_commit_step_hook(nullptr); }

    // Raw-file readers: P, or the backup when P cannot be opened.
    static std::optional<std::string> read_raw(const fs::path& path) {
        std::ifstream in;
        kiln::open_input_file_with_backup(in, path, std::ios::binary);
        if (!in.good()) return std::nullopt;
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Parsed-file readers: P, or the backup when P cannot be opened or does not parse.
    static std::optional<nlohmann::json> read_parsed(const fs::path& path) {
        std::ifstream in(path);
        if (in.good()) {
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (!parsed.is_discarded()) return parsed;
        }
        kiln::open_backup_input_file(in, path);
        if (in.good()) {
            auto parsed = nlohmann::json::parse(in, nullptr, false);
            if (!parsed.is_discarded()) return parsed;
        }
        return std::nullopt;
    }

    kiln::testing::ScratchFolder dir_{"safe_file"};
    fs::path file_ = dir_ / "general.json";
};

TEST_F(SafeFile, SuffixesGoOnTheWholeFileName) {
    EXPECT_EQ(kiln::temp_file_path(dir_ / "general.json"), dir_ / "general.json.temp");
    EXPECT_EQ(kiln::backup_file_path(dir_ / "general.json"), dir_ / "general.json.bak");
    EXPECT_EQ(kiln::temp_file_path(dir_ / "savefile"), dir_ / "savefile.temp");
}

TEST_F(SafeFile, FirstWriteLeavesNoTemporaryAndNoBackup) {
    ASSERT_TRUE(kiln::write_file_safely(file_, std::string_view("first")));
    EXPECT_EQ(file_text(file_), "first");
    EXPECT_FALSE(fs::exists(kiln::temp_file_path(file_)));
    EXPECT_FALSE(fs::exists(kiln::backup_file_path(file_)));
}

TEST_F(SafeFile, SecondWriteKeepsTheFirstAsBackup) {
    ASSERT_TRUE(kiln::write_file_safely(file_, std::string_view("first")));
    const std::vector<uint8_t> second{0x00, 0xFF, 0x10, 0x0A};
    ASSERT_TRUE(kiln::write_file_safely(file_, second));
    EXPECT_EQ(file_text(file_), std::string("\x00\xFF\x10\x0A", 4));
    EXPECT_EQ(file_text(kiln::backup_file_path(file_)), "first");
    EXPECT_FALSE(fs::exists(kiln::temp_file_path(file_)));
}

TEST_F(SafeFile, StreamWriterProtocolCommitsWhatWasWritten) {
    write_file(file_, "{\"old\": true}");
    std::ofstream out;
    kiln::open_temp_output_file(out, file_, std::ios::out);
    ASSERT_TRUE(out.good());
    out << nlohmann::json{{"volume", 70}}.dump(4);
    out.close();
    // Until the commit, P is untouched.
    EXPECT_EQ(file_text(file_), "{\"old\": true}");
    ASSERT_TRUE(kiln::commit_temp_output_file(file_));
    EXPECT_EQ(read_parsed(file_), (nlohmann::json{{"volume", 70}}));
    EXPECT_EQ(file_text(kiln::backup_file_path(file_)), "{\"old\": true}");
}

TEST_F(SafeFile, CorruptFileFallsBackToItsBackup) {
    write_file(file_, "{\"volume\": 7");  // cut off mid-object
    write_file(kiln::backup_file_path(file_), "{\"volume\": 70}");
    EXPECT_EQ(read_parsed(file_), (nlohmann::json{{"volume", 70}}));
}

TEST_F(SafeFile, RawReaderFallsBackOnlyWhenTheFileCannotBeOpened) {
    write_file(kiln::backup_file_path(file_), "backup");
    EXPECT_EQ(read_raw(file_), "backup");
    write_file(file_, "");  // present, even if empty: raw readers take it
    EXPECT_EQ(read_raw(file_), "");
    fs::remove(kiln::backup_file_path(file_));
    fs::remove(file_);
    EXPECT_EQ(read_raw(file_), std::nullopt);
}

TEST_F(SafeFile, UnopenableTemporaryChangesNothing) {
    const fs::path missing_folder = dir_ / "missing" / "general.json";
    EXPECT_FALSE(kiln::write_file_safely(missing_folder, std::string_view("x")));
    EXPECT_FALSE(fs::exists(dir_ / "missing"));
    EXPECT_FALSE(kiln::commit_temp_output_file(file_));  // no temporary at all
    EXPECT_FALSE(fs::exists(file_));
}

TEST_F(SafeFile, ShortWriteFailsAndLeavesTheOldFile) {
    ASSERT_TRUE(kiln::write_file_safely(file_, std::string_view("old")));
    // The temporary name leads to a device that is always full, so the write comes up short.
    fs::create_symlink("/dev/full", kiln::temp_file_path(file_));
    EXPECT_FALSE(kiln::write_file_safely(file_, std::string(1 << 16, 'n')));
    EXPECT_EQ(file_text(file_), "old");
    EXPECT_FALSE(fs::exists(kiln::backup_file_path(file_)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(kiln::temp_file_path(file_))));
}

// Commits where the folder cannot be written: its write bits removed, in a child process that is not
// root (root ignores permission bits).
bool commit_in_read_only_folder(const fs::path& dir, const fs::path& file) {
    fs::permissions(dir, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    const auto child = run_in_child([&] {
        if (!kiln::testing::give_up_root()) _exit(2);
        _exit(kiln::commit_temp_output_file(file) ? 1 : 0);
    });
    fs::permissions(dir, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_TRUE(child.exited);
    EXPECT_NE(child.exit_code, 2) << "could not drop privileges";
    return child.exit_code == 1;
}

TEST_F(SafeFile, ReadOnlyFolderMakesTheCommitFailAndKeepsBothVersions) {
    write_file(file_, "old");
    write_file(kiln::temp_file_path(file_), "new");
    fs::permissions(dir_, fs::perms::all & ~fs::perms::group_write & ~fs::perms::others_write);
    fs::permissions(file_,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(kiln::temp_file_path(file_),
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read | fs::perms::others_read);
    EXPECT_FALSE(commit_in_read_only_folder(dir_, file_));
    EXPECT_EQ(file_text(file_), "old");
    EXPECT_EQ(file_text(kiln::temp_file_path(file_)), "new");
    EXPECT_FALSE(fs::exists(kiln::backup_file_path(file_)));
}

// A file marked read-only is not replaced, even though the folder would allow the renames: the
// commit fails, P keeps its content and mark, no backup appears and the new content stays in the
// temporary for another try. Checked as this process (often root) and as an ordinary user.
TEST_F(SafeFile, ReadOnlyFileRefusesTheCommitAndKeepsTheNewContentInTheTemporary) {
    write_file(file_, "old");
    write_file(kiln::temp_file_path(file_), "new");
    const fs::perms read_only = fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read;
    fs::permissions(file_, read_only);

    EXPECT_FALSE(kiln::commit_temp_output_file(file_));
    const auto child = run_in_child([&] {
        if (!kiln::testing::give_up_root()) _exit(2);
        _exit(kiln::commit_temp_output_file(file_) ? 1 : 0);
    });
    EXPECT_TRUE(child.exited);
    EXPECT_EQ(child.exit_code, 0);

    EXPECT_EQ(file_text(file_), "old");
    EXPECT_EQ(fs::status(file_).permissions() & fs::perms::all, read_only);
    EXPECT_EQ(file_text(kiln::temp_file_path(file_)), "new");
    EXPECT_FALSE(fs::exists(kiln::backup_file_path(file_)));
    fs::permissions(file_, fs::perms::owner_write, fs::perm_options::add);
}

// A crash at each step of the commit (the child ends at once, as a killed process would) leaves the
// old or the new content readable in full through both reader protocols.
TEST_F(SafeFile, CrashAtEachCommitStepLeavesOldOrNewContent) {
    const std::string old_json = nlohmann::json{{"version", 1}}.dump(4);
    const std::string new_json = nlohmann::json{{"version", 2}, {"pad", std::string(1 << 20, 'x')}}.dump(4);
    struct Case {
        CommitStep step;
        bool expect_new;
    };
    for (const Case c : {Case{CommitStep::temp_synced, false}, Case{CommitStep::old_moved, false},
                         Case{CommitStep::new_in_place, true}}) {
        SCOPED_TRACE(static_cast<int>(c.step));
        fs::remove(kiln::backup_file_path(file_));
        fs::remove(kiln::temp_file_path(file_));
        write_file(file_, old_json);

        static CommitStep crash_at;
        crash_at = c.step;
        const auto child = run_in_child([&] {
            kiln::safe_file_testing::set_commit_step_hook([](CommitStep step) {
                if (step == crash_at) _exit(42);
            });
            kiln::write_file_safely(file_, new_json);
        });
        ASSERT_TRUE(child.exited);
        ASSERT_EQ(child.exit_code, 42);

        const std::string& expected = c.expect_new ? new_json : old_json;
        EXPECT_EQ(read_raw(file_), expected);
        EXPECT_EQ(read_parsed(file_), nlohmann::json::parse(expected));

        // The next write recovers whatever state the crash left.
        ASSERT_TRUE(kiln::write_file_safely(file_, std::string_view("{\"version\": 3}")));
        EXPECT_EQ(read_parsed(file_), (nlohmann::json{{"version", 3}}));
        EXPECT_FALSE(fs::exists(kiln::temp_file_path(file_)));
    }
}

TEST_F(SafeFile, CrashDuringAFirstWriteLeavesNoFile) {
    const auto child = run_in_child([&] {
        kiln::safe_file_testing::set_commit_step_hook([](CommitStep) { _exit(42); });
        kiln::write_file_safely(file_, std::string_view("{}"));
    });
    ASSERT_EQ(child.exit_code, 42);
    EXPECT_EQ(read_raw(file_), std::nullopt);
    EXPECT_EQ(read_parsed(file_), std::nullopt);
}

// A writer killed with SIGKILL at arbitrary moments of a loop of large writes: whatever the moment,
// the readers see one complete version. Each version is one repeated byte plus a trailer, so a
// truncated or mixed file is easy to spot.
TEST_F(SafeFile, WriterKilledAtRandomMomentsLeavesACompleteVersion) {
    constexpr size_t kSize = 4 << 20;
    auto version = [](char fill) {
        std::string s(kSize, fill);
        s += "END";
        return s;
    };
    auto is_complete = [&](const std::string& s) {
        return s.size() == kSize + 3 && s.ends_with("END") && s.find_first_not_of(s[0], 0) == kSize;
    };
    ASSERT_TRUE(kiln::write_file_safely(file_, version('a')));
    for (int delay_us : {0, 200, 1000, 3000, 7000, 15000, 30000, 60000}) {
        SCOPED_TRACE(delay_us);
        const pid_t child = fork();
        if (child == 0) {
            for (char fill = 'b';; fill = fill == 'y' ? 'b' : static_cast<char>(fill + 1)) {
                kiln::write_file_safely(file_, version(fill));
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status));

        const auto raw = read_raw(file_);
        ASSERT_TRUE(raw.has_value());
        EXPECT_TRUE(is_complete(*raw)) << "size " << raw->size();
    }
}

}  // namespace
