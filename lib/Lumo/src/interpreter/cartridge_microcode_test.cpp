// The synthetic cartridge's microcode in a build with tests: the interpreter, with its built-in
// database, takes it for the game's dialect wherever the game's graphics tasks name it, and nothing
// but those exact bytes passes for it.
#include "lumo/testing/cartridge_microcode.hpp"

#include <string>

#include <gtest/gtest.h>

#include "display_list_fixture.hpp"
#include "platform/testing/log_capture.hpp"

namespace Lumo {
namespace {

using testing::InterpreterHarness;
using testing::kCartridgeMicrocodeData;
using testing::kCartridgeMicrocodeDataAddress;
using testing::kCartridgeMicrocodeText;
using testing::kCartridgeMicrocodeTextAddress;

// Reaches the data segment at 0x125EC0.
constexpr uint32_t kRdramSize = 4u << 20;

// Physical addresses, as the interpreter masks a task's.
constexpr uint32_t kText = kCartridgeMicrocodeTextAddress & 0xFFFFF8;
constexpr uint32_t kData = kCartridgeMicrocodeDataAddress & 0xFFFFF8;

struct CartridgeRdram {
    // Started under another dialect, so that identification shows in the RSP's constants.
    CartridgeRdram() : h(kRdramSize, GBIType::F3D) {
        for (uint32_t i = 0; i < kCartridgeMicrocodeText.size(); i++)
            h.ram.word(kText + 4 * i, kCartridgeMicrocodeText[i]);
        for (uint32_t i = 0; i < kCartridgeMicrocodeData.size(); i++)
            h.ram.word(kData + 4 * i, kCartridgeMicrocodeData[i]);
    }
    GBI* identify() {
        h.interpreter.setupMicrocode(kCartridgeMicrocodeTextAddress, kCartridgeMicrocodeDataAddress, true);
        return h.interpreter.currentGBI;
    }
    InterpreterHarness h;
};

TEST(CartridgeMicrocode, IsTheGamesDialectAtTheGamesTaskAddresses) {
    CartridgeRdram rdram;
    const GBI* gbi = rdram.identify();
    ASSERT_NE(gbi, nullptr);
    EXPECT_EQ(gbi->type, GBIType::F3DEX2);
    EXPECT_EQ(gbi->flags, GBIFlags{});
    // The F3DEX2 end of a display list, and that dialect's projection flag handed to the RSP (F3D's is 1).
    EXPECT_NE(gbi->handlers[0xDF], nullptr);
    EXPECT_EQ(rdram.h.state.rsp->mtxProjectionBit, 0x4u);
}

TEST(CartridgeMicrocode, OneChangedByteInEitherSegmentIsNotRecognised) {
    struct Row {
        const char* name;
        uint32_t address;
    };
    const Row rows[] = {
        {"first byte of the text", kText},
        {"last byte of the text", kText + sizeof(kCartridgeMicrocodeText) - 1},
        {"first byte of the data", kData},
        {"last byte of the data", kData + sizeof(kCartridgeMicrocodeData) - 1},
    };
    for (const Row& row : rows) {
        CartridgeRdram rdram;
        rdram.h.ram.byte(row.address, 0xEE);
        platform::testing::LogCapture log;
        EXPECT_EQ(rdram.identify(), nullptr) << row.name;
        EXPECT_TRUE(log.contains("Unable to find a matching GBI")) << row.name;
    }
}

TEST(CartridgeMicrocode, SegmentsReadAsTheirNamesInConsoleByteOrder) {
    CartridgeRdram rdram;
    const RDRAMView view = rdram.h.ram.view();
    std::string text;
    for (uint32_t i = 0; i < 29; i++) text += static_cast<char>(view.consoleByte(kText + i));
    EXPECT_EQ(text, "HMCF cartridge microcode text");
    // The renderer's report on unknown microcode finds the data segment's name where real microcode
    // keeps its own.
    rdram.h.ram.byte(kText, 0);
    platform::testing::LogCapture log;
    EXPECT_EQ(rdram.identify(), nullptr);
    EXPECT_TRUE(log.contains("Detected name in data: RSP Gfx ucode HMCF cartridge 1.0"));
}

}  // namespace
}  // namespace Lumo
