#include "quasar/os_replacements.hpp"

#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

#include "kiln/app_folder.hpp"
#include "kiln/cart_dma.hpp"
#include "kiln/game_registry.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/save.hpp"
#include "kiln/testing/testing.hpp"
#include "quasar/message_queue.hpp"
#include "quasar/threads.hpp"

namespace {

using kiln::sext32;
using kiln::testing::read_bytes;
using kiln::testing::TestContext;
using kiln::testing::TestRdram;

// ---- 64-bit arithmetic ----------------------------------------------------------------------------

struct Operands {
    uint64_t x;
    uint64_t y;
};

uint64_t run_pair(TranslatedFunction* fn, uint64_t x, uint64_t y) {
    TestContext ctx;
    ctx->r4 = sext32(static_cast<uint32_t>(x >> 32));
    ctx->r5 = sext32(static_cast<uint32_t>(x));
    ctx->r6 = sext32(static_cast<uint32_t>(y >> 32));
    ctx->r7 = sext32(static_cast<uint32_t>(y));
    fn(nullptr, ctx);
    // Both halves come back sign-extended, as the console's registers hold 32-bit results.
    EXPECT_EQ(ctx->r2, sext32(static_cast<uint32_t>(ctx->r2)));
    EXPECT_EQ(ctx->r3, sext32(static_cast<uint32_t>(ctx->r3)));
    return kiln::result_u64(ctx);
}

const Operands kOperands[] = {
    {0, 1},
    {7, 2},
    {0xFFFFFFFFFFFFFFF9ull, 2},                      // -7
    {0xFFFFFFFFFFFFFFF9ull, 0xFFFFFFFFFFFFFFFEull},  // -7, -2
    {7, 0xFFFFFFFFFFFFFFFEull},
    {0x123456789ABCDEF0ull, 0x1000},
    {0x123456789ABCDEF0ull, 0xFFFFFFFFull},  // a low word with its top bit set
    {0x0000000180000000ull, 0x0000000080000000ull},
    {UINT64_MAX, UINT64_MAX},
    {UINT64_MAX, 1},
    {0x8000000000000000ull, 1},
    {0x8000000000000000ull, 0x7FFFFFFFFFFFFFFFull},
    {0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull},
    {1, UINT64_MAX},
    {0xDEADBEEFCAFEBABEull, 0x0000000100000001ull},
};

TEST(Arithmetic64, MatchesHostArithmetic) {
    for (const Operands& o : kOperands) {
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << o.x << ", y 0x" << o.y);
        const auto sx = static_cast<int64_t>(o.x);
        const auto sy = static_cast<int64_t>(o.y);
        EXPECT_EQ(run_pair(div_u64_kiln, o.x, o.y), o.x / o.y);
        EXPECT_EQ(run_pair(rem_u64_kiln, o.x, o.y), o.x % o.y);
        if (!(sx == INT64_MIN && sy == -1)) {
            EXPECT_EQ(run_pair(div_s64_kiln, o.x, o.y), static_cast<uint64_t>(sx / sy));
        }
        EXPECT_EQ(run_pair(mul_64_kiln, o.x, o.y), o.x * o.y);
    }
}

TEST(Arithmetic64, ZeroDivisorsAndOverflowGiveTheDividersResults) {
    struct Case {
        uint64_t x;
        uint64_t div_u;
        uint64_t rem_u;
        int64_t div_s;
    };
    const Case cases[] = {
        {0, UINT64_MAX, 0, -1},
        {5, UINT64_MAX, 5, -1},
        {0x7FFFFFFFFFFFFFFFull, UINT64_MAX, 0x7FFFFFFFFFFFFFFFull, -1},
        {0xFFFFFFFFFFFFFFF9ull, UINT64_MAX, 0xFFFFFFFFFFFFFFF9ull, 1},
        {0x8000000000000000ull, UINT64_MAX, 0x8000000000000000ull, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << "x 0x" << c.x);
        EXPECT_EQ(run_pair(div_u64_kiln, c.x, 0), c.div_u);
        EXPECT_EQ(run_pair(rem_u64_kiln, c.x, 0), c.rem_u);
        EXPECT_EQ(static_cast<int64_t>(run_pair(div_s64_kiln, c.x, 0)), c.div_s);
    }
    EXPECT_EQ(run_pair(div_s64_kiln, 0x8000000000000000ull, UINT64_MAX), 0x8000000000000000ull);
}

TEST(Arithmetic64, RegistersAsTheGameSeesThem) {
    TestContext ctx;
    ctx->r4 = 0xFFFFFFFF;
    ctx->r5 = 0xFFFFFFF9;  // the low word as unsigned, whatever its upper half says
    ctx->r6 = 0;
    ctx->r7 = 2;
    div_s64_kiln(nullptr, ctx);
    EXPECT_EQ(ctx->r2, 0xFFFFFFFFFFFFFFFFull);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFFFFFFFFFDull);

    ctx->r4 = 0xFFFFFFFF;
    ctx->r5 = 0xFFFFFFF9;
    ctx->r6 = 0;
    ctx->r7 = 2;
    div_u64_kiln(nullptr, ctx);
    EXPECT_EQ(ctx->r2, 0x7FFFFFFFull);
    EXPECT_EQ(ctx->r3, 0xFFFFFFFFFFFFFFFCull);
}

// ---- Entries with nothing to do --------------------------------------------------------------------

TEST(OsNoOperations, LeaveEveryRegisterAsItWas) {
    TranslatedFunction* const entries[] = {
        osInitialize_kiln,         interrupts_disable_kiln, interrupts_restore_kiln, invalidate_dcache_kiln,
        osWritebackDCacheAll_kiln, osSetIntMask_kiln,       create_pi_manager_kiln,  rdp_set_next_buffer_kiln,
        pre_nmi_hook_kiln,         osSpTaskLoad_kiln,       osSpTaskYield_kiln,      osCreateViManager_kiln,
        stub_80105EA0_kiln,        stub_80112060_kiln,
    };
    for (TranslatedFunction* fn : entries) {
        TestContext ctx;
        gpr* regs = ctx->gprs();
        for (int i = 1; i < 32; ++i) regs[i] = 0x0123456789ABCDEFull * static_cast<uint64_t>(i);
        RegisterContext before;
        std::memcpy(&before, ctx.get(), sizeof before);
        fn(nullptr, ctx);
        EXPECT_EQ(std::memcmp(&before, ctx.get(), sizeof before), 0);
    }
}

TEST(OsFixedAnswers, ReturnZero) {
    for (TranslatedFunction* fn : {osAiGetStatus_kiln, osSpTaskYielded_kiln, stub_8010F890_kiln}) {
        TestContext ctx;
        ctx->r2 = 0x55;
        ctx->r4 = 0x80123450;
        fn(nullptr, ctx);
        EXPECT_EQ(ctx->r2, 0u);
    }
}

// ---- Cartridge -------------------------------------------------------------------------------------

constexpr uint32_t kQueue = 0x80300000u;
constexpr uint32_t kIoMessage = 0x80300040u;
constexpr uint32_t kTarget = 0x80100000u;

class CartEntries : public ::testing::Test {
protected:
    void SetUp() override {
        kiln::set_rom_contents(kiln::testing::byte_pattern(0x3000));
        quasar::mark_game_thread();
        quasar::create_message_queue(rdram_, kQueue, 0x80300100u, 8);
        quasar::dequeue_external_messages(rdram_);
    }

    std::vector<uint8_t> rom_bytes(size_t offset, size_t size) const {
        const auto rom = kiln::get_rom();
        return {rom.begin() + static_cast<std::ptrdiff_t>(offset),
                rom.begin() + static_cast<std::ptrdiff_t>(offset + size)};
    }
    int32_t take_message() { return quasar::recv_message(rdram_, kQueue, 0, 0); }

    TestRdram rdram_;
    TestContext ctx_;
};

TEST_F(CartEntries, RomHandleIsRewrittenOnEveryCall) {
    for (int call = 0; call < 2; ++call) {
        kiln::testing::plant_words(rdram_, quasar::kCartRomHandle,
                                   {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu});
        cart_rom_handle_kiln(rdram_, ctx_);
        EXPECT_EQ(ctx_->r2, 0xFFFFFFFF80800000ull);
        EXPECT_EQ(kiln::read8(rdram_, quasar::kCartRomHandle + 0x04), 0);
        EXPECT_EQ(kiln::read8(rdram_, quasar::kCartRomHandle + 0x09), 0);
        EXPECT_EQ(kiln::read32(rdram_, quasar::kCartRomHandle + 0x0C), 0xB0000000u);
        EXPECT_EQ(kiln::read8(rdram_, quasar::kCartRomHandle + 0x05), 0xFF) << "other fields are the game's";
    }
}

TEST_F(CartEntries, PiStartDmaAlwaysAddressesTheRom) {
    for (uint32_t address : {0xB0001000u, 0x00001000u, 0x10001000u, 0xA0001000u}) {
        SCOPED_TRACE(::testing::Message() << std::hex << "a3 0x" << address);
        kiln::testing::plant_words(rdram_, kTarget, {0, 0, 0, 0});
        ctx_->r4 = 0x80300040;
        ctx_->r5 = 0;
        ctx_->r6 = 0;
        ctx_->r7 = sext32(address);
        kiln::testing::plant_words(rdram_, static_cast<uint32_t>(ctx_->r29) + 0x10, {kTarget + 1, 6, kQueue});
        ctx_->r2 = 0x99;
        osPiStartDma_kiln(rdram_, ctx_);
        EXPECT_EQ(ctx_->r2, 0u);
        EXPECT_EQ(read_bytes(rdram_, kTarget + 1, 6), rom_bytes(0x1000, 6));
        EXPECT_EQ(kiln::read8(rdram_, kTarget + 7), 0);
        EXPECT_EQ(take_message(), 0);
    }
}

TEST_F(CartEntries, EPiStartDmaCombinesTheHandleAndTheMessage) {
    cart_rom_handle_kiln(rdram_, ctx_);
    const uint32_t handle = static_cast<uint32_t>(ctx_->r2);
    kiln::testing::plant_words(rdram_, kIoMessage, {0, kQueue, kTarget + 3, 0x00002001u, 5});
    ctx_->r4 = sext32(handle);
    ctx_->r5 = sext32(kIoMessage);
    ctx_->r6 = 0;
    osEPiStartDma_kiln(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 0u);
    EXPECT_EQ(read_bytes(rdram_, kTarget + 3, 5), rom_bytes(0x2001, 5));
    EXPECT_EQ(take_message(), 0);
    EXPECT_EQ(take_message(), -1);
}

TEST_F(CartEntries, EPiStartDmaWithASaveMemoryHandleReachesTheSave) {
    const auto folder = std::filesystem::temp_directory_path() / ("quasar_os_repl_" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    kiln::set_app_folder(std::filesystem::path(folder));
    kiln::GameEntry entry{};
    entry.display_name = "Replacement test";
    entry.game_id = "replacement.test";
    entry.save_type = static_cast<uint32_t>(kiln::SaveType::Sram);
    kiln::register_game(entry);
    kiln::set_current_game_id("replacement.test");
    kiln::init_saves(rdram_);

    constexpr uint32_t sram_handle = 0x80300080u;
    kiln::write32(rdram_, sram_handle + 0x0C, 0xA8000000u);
    kiln::testing::plant_bytes(rdram_, kTarget, {0x12, 0x34});
    kiln::testing::plant_words(rdram_, kIoMessage, {0, kQueue, kTarget, 0x00000010u, 2});
    ctx_->r4 = sext32(sram_handle);
    ctx_->r5 = sext32(kIoMessage);
    ctx_->r6 = 1;
    osEPiStartDma_kiln(rdram_, ctx_);
    EXPECT_EQ(take_message(), 0);

    kiln::testing::plant_words(rdram_, kIoMessage, {0, kQueue, kTarget + 0x20, 0x0000000Fu, 4});
    ctx_->r6 = 0;
    osEPiStartDma_kiln(rdram_, ctx_);
    EXPECT_EQ(read_bytes(rdram_, kTarget + 0x20, 4), std::vector<uint8_t>({0, 0x12, 0x34, 0}));
    kiln::join_save_thread();
    std::filesystem::remove_all(folder);
}

TEST(OsEPiRawStartDma, StopsTheProgramWithAnExplanation) {
    const auto result = kiln::testing::run_in_child([] {
        TestContext ctx;
        osEPiRawStartDma_kiln(nullptr, ctx);
    });
    EXPECT_EQ(result.exit_code, 1);
    EXPECT_EQ(result.err.rfind("Stub `osEPiRawStartDma_kiln` function called!\n", 0), 0u);
    EXPECT_NE(result.err.find("The application will close now, bye and good luck!\n"), std::string::npos);
    EXPECT_NE(result.err.find("Exiting with exit status '1'. Function osEPiRawStartDma_kiln"), std::string::npos);
}

}  // namespace
