/*
 * Maps a small file and compares its bytes, then checks that a failed open leaves no data and logs
 * which system call failed.
 */
#include <string>

#include <gtest/gtest.h>

#include "platform/platform.hpp"
#include "platform/testing/files.hpp"
#include "platform/testing/log_capture.hpp"

namespace platform {
namespace {

TEST(MappedFile, MapsTheWholeFileAndNamesTheFailingStep) {
    testing::ScratchFolder folder{"mapped"};
    testing::write_file(folder / "data.bin", "mapped bytes");
    testing::write_file(folder / "empty.bin", "");
    MappedFile file;
    ASSERT_TRUE(file.open(folder / "data.bin"));
    // The mapping has no terminating zero, so the string is built from pointer and size.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(file.data()), file.size()), "mapped bytes");

    struct Row {
        const char* name;
        std::filesystem::path path;
        std::string message;
    };
    // On Linux, error 2 is ENOENT and 22 is EINVAL. An empty file opens and passes fstat, but mmap
    // rejects a length of zero.
    const Row rows[] = {
        {"missing file", folder / "missing.bin",
         "open for " + (folder / "missing.bin").string() + " failed with error 2."},
        {"empty file", folder / "empty.bin", "mmap failed with error 22."},
    };
    for (const Row& row : rows) {
        testing::LogCapture log;
        MappedFile failed;
        EXPECT_FALSE(failed.open(row.path)) << row.name;
        EXPECT_EQ(failed.data(), nullptr) << row.name;
        EXPECT_EQ(log.messages(log::Channel::Platform), std::vector<std::string>{row.message}) << row.name;
    }
}

}  // namespace
}  // namespace platform
