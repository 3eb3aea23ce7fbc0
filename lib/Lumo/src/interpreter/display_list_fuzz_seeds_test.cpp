// The fuzz harness's seed inputs run in every build, so the shapes they cover stay covered.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include <gtest/gtest.h>

#include "display_list_fuzz_input.hpp"
#include "platform/testing/log_capture.hpp"

namespace {

TEST(DisplayListFuzzSeeds, EverySeedRunsToItsEnd) {
    platform::testing::LogCapture log;
    size_t seeds = 0;
    for (const auto& entry : std::filesystem::directory_iterator(LUMO_FUZZ_SEEDS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        Lumo::testing::runFuzzInput(bytes.data(), bytes.size());
        seeds++;
    }
    EXPECT_GE(seeds, 4u);
}

}  // namespace
