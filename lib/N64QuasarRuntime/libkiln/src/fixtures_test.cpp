// The test fixtures themselves: other tests lean on them to show faults, so they must be right.
#include <array>
#include <thread>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/recomp.hpp"
#include "kiln/testing/testing.hpp"

namespace {

using namespace kiln::testing;

// Checks the shared test helpers against values worked out by hand: simulated memory, register
// contexts, fake functions, planted data, ROM images and child-process capture. The fake-function
// tests mostly follow one path: the function table is emptied, a fake is added at an N64 address,
// get_function looks it up, and the call is judged by the registers it leaves and the log it
// writes. Several data tests write in one width and read in another, so a byte-order mistake
// common to a matching writer and reader still shows.
TEST(TestRdramFixture, TheWholeWindowIsZeroAndWritable) {
    TestRdram rdram;
    // The read before each write also catches aliasing. If addresses wrapped at 8 MB, 0x81000000
    // would land on 0x80000000 and show the 0x01020304 written there in the first round.
    for (uint32_t addr : {0x80000000u, 0x807FFFFCu, 0x81000000u, 0x9FFFFFFCu}) {
        EXPECT_EQ(kiln::read32(rdram, addr), 0u) << std::hex << addr;
        kiln::write32(rdram, addr, 0x01020304);
        EXPECT_EQ(kiln::read32(rdram, addr), 0x01020304u) << std::hex << addr;
    }
}

TEST(TestRdramFixture, EachInstanceStartsClean) {
    {
        // The first instance has to be gone before the second is built, so that memory reused
        // without clearing would show the old 0xFFFFFFFF.
        TestRdram first;
        kiln::write32(first, 0x80000300, 0xFFFFFFFF);
    }
    TestRdram second;
    EXPECT_EQ(kiln::read32(second, 0x80000300), 0u);
}

TEST(TestRdramFixtureDeathTest, AccessBeyondTheWindowFaults) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The memory is built inside the statement, so it belongs to the child process that is meant
    // to die. 0xA0000000 is the first address after the last word tested above, 0x9FFFFFFC.
    EXPECT_DEATH(
        {
            TestRdram rdram;
            kiln::write32(rdram, 0xA0000000u, 1);
        },
        "");
}

TEST(TestContextFixture, StartsAsANewThreadContext) {
    TestContext ctx;
    EXPECT_EQ(ctx->r29, kiln::sext32(kTestStackPointer));
    // f_odd is a pointer into the context's own registers. Measuring it from this context's start
    // fails if it still points into another context, as it would after a plain copy.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(ctx->f_odd) - reinterpret_cast<uint8_t*>(ctx.get()), 260);
    EXPECT_EQ(ctx->status_reg, 0u);
    EXPECT_EQ(ctx->mips3_float_mode, 0);
    EXPECT_EQ(ctx->r2, 0u);
    // A dirty register shows that reset clears the old state as well as moving the stack pointer.
    ctx->r2 = 5;
    ctx.reset(0x80300000);
    EXPECT_EQ(ctx->r2, 0u);
    EXPECT_EQ(ctx->r29, 0xFFFFFFFF80300000ull);
}

class FakeFixture : public ::testing::Test {
protected:
    // Registration comes first because init_loaded_sections rebuilds its maps from whatever table
    // is registered. With an empty table, and earlier functions dropped, an address resolves only
    // to what the running test adds.
    void SetUp() override {
        kiln::register_code_sections({nullptr, 0, 0}, {});
        kiln::init_loaded_sections();
    }
    TestRdram rdram_;
    TestContext ctx_;
};

TEST_F(FakeFixture, AFakeCalledByAddressLogsItsArgumentsAndReturnsItsScript) {
    FakeFunctions fakes;
    fakes.add(0x80071100, "read_value").returns_sequence({10, 20});

    // The script holds two values for three calls: once it runs out, the last one repeats, giving
    // 10, 20, 20.
    for (uint32_t expected : {10u, 20u, 20u}) {
        const uint32_t result = kiln::call_u32(rdram_, ctx_, get_function(static_cast<int32_t>(0x80071100)),
                                               {0x80200000, 0xFFFFFFFF, 3, 4});
        EXPECT_EQ(result, expected);
        EXPECT_EQ(ctx_->r2, kiln::sext32(expected));
    }
    const auto calls = fakes.calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].name, "read_value");
    EXPECT_EQ(calls[0].vram, 0x80071100u);
    EXPECT_EQ(calls[0].args, (std::array<uint32_t, 4>{0x80200000, 0xFFFFFFFF, 3, 4}));
    EXPECT_EQ(calls[0].sp, kTestStackPointer);
}

TEST_F(FakeFixture, FloatArgumentsStackArgumentsAndFloatResults) {
    FakeFunctions fakes;
    auto& fake = fakes.add(0x80071200, "scale").records_stack_args(2).returns_f32(1.5f);
    // The argument list carries integer words only, so float arguments are set in the context
    // beforehand and must survive call_f32's own setup.
    ctx_->f12.fl = 2.0f;
    ctx_->f14.fl = -0.25f;
    const float result =
        kiln::call_f32(rdram_, ctx_, get_function(static_cast<int32_t>(0x80071200)), {1, 2, 3, 4, 0x55, 0x66});
    EXPECT_EQ(result, 1.5f);
    ASSERT_EQ(fake.call_count(), 1u);
    const FakeCall call = fake.calls()[0];
    EXPECT_EQ(call.f12, 2.0f);
    EXPECT_EQ(call.f14, -0.25f);
    // The first four words travel in registers; the fifth and sixth, 0x55 and 0x66, go on the
    // stack.
    EXPECT_EQ(call.stack_args, (std::vector<uint32_t>{0x55, 0x66}));
}

TEST_F(FakeFixture, SixtyFourBitAndDoubleResults) {
    FakeFunctions fakes;
    fakes.add(0x80071300).returns_u64(0x1122334455667788ull);
    // This fake sits one word after the previous one, so the lookup must tell adjacent slots
    // apart.
    fakes.add(0x80071304).returns_f64(0.5);
    kiln::call(rdram_, ctx_, get_function(static_cast<int32_t>(0x80071300)));
    EXPECT_EQ(kiln::result_u64(ctx_), 0x1122334455667788ull);
    kiln::call(rdram_, ctx_, get_function(static_cast<int32_t>(0x80071304)));
    EXPECT_EQ(ctx_->f0.d, 0.5);
}

TEST_F(FakeFixture, CallsOfSeveralFakesFormOneSequence) {
    FakeFunctions fakes;
    fakes.add(0x80071400, "first");
    auto& second = fakes.add(0x80071500, "second");
    // A fake may act on memory and call on, like the routine it stands for.
    second.does([](uint8_t* rdram, RegisterContext* ctx) {
        kiln::write32(rdram, 0x80300000, 0xABCD);
        kiln::call(rdram, ctx, get_function(static_cast<int32_t>(0x80071400)));
    });
    kiln::call(rdram_, ctx_, get_function(static_cast<int32_t>(0x80071400)));
    kiln::call(rdram_, ctx_, get_function(static_cast<int32_t>(0x80071500)));
    // A call is logged on entry, before the fake's action runs. Logging on return would put the
    // nested "first" ahead of "second".
    EXPECT_EQ(fakes.call_addresses(), (std::vector<uint32_t>{0x80071400, 0x80071500, 0x80071400}));
    EXPECT_EQ(fakes.call_names(), (std::vector<std::string>{"first", "second", "first"}));
    EXPECT_EQ(kiln::read32(rdram_, 0x80300000), 0xABCDu);
    fakes.clear_log();
    EXPECT_TRUE(fakes.calls().empty());
}

TEST_F(FakeFixture, AFakeWithoutAScriptLeavesTheResultRegisters) {
    FakeFunctions fakes;
    auto& fake = fakes.add_unregistered(0x80071600);
    // The marker 77 would be overwritten if a fake without a script stored a default result.
    ctx_->r2 = 77;
    fake.function()(rdram_, ctx_);
    EXPECT_EQ(ctx_->r2, 77u);
    EXPECT_EQ(fake.call_count(), 1u);
}

TEST_F(FakeFixture, CallingAFakeAfterItsSetIsGoneFailsTheTest) {
    TranslatedFunction* stale = nullptr;
    {
        FakeFunctions fakes;
        stale = fakes.add_unregistered(0x80071700).function();
    }
    // The function pointer must stay callable after its set is destroyed. The macro intercepts the
    // reported failure, so this test passes only if that failure is raised with this text.
    EXPECT_NONFATAL_FAILURE(stale(rdram_, ctx_), "after its test fixture was gone");
}

TEST_F(FakeFixture, FakesCanBeCalledFromSeveralHostThreads) {
    FakeFunctions fakes;
    auto& fake = fakes.add(0x80071800).returns(1);
    auto worker = [&] {
        // Calls write to the register context, so each thread needs its own; the memory and the
        // fake are shared.
        TestContext ctx;
        for (int i = 0; i < 500; ++i)
            kiln::call(rdram_, ctx, get_function(static_cast<int32_t>(0x80071800)), {static_cast<uint32_t>(i)});
    };
    std::thread a(worker), b(worker);
    a.join();
    b.join();
    // Two threads make 500 calls each, so a lost log entry would leave fewer than 1000.
    EXPECT_EQ(fake.call_count(), 1000u);
    EXPECT_EQ(fakes.calls().size(), 1000u);
}

TEST(PlantHelpers, TablesAndTextsRoundTrip) {
    TestRdram rdram;
    plant_words(rdram, 0x80120000, {1, 2, 0xFFFFFFFF});
    EXPECT_EQ(read_words(rdram, 0x80120000, 3), (std::vector<uint32_t>{1, 2, 0xFFFFFFFF}));
    plant_halfwords(rdram, 0x80120010, {0x1234, 0x5678, 0x9ABC});
    EXPECT_EQ(kiln::read32(rdram, 0x80120010), 0x12345678u);
    EXPECT_EQ(read_halfwords(rdram, 0x80120012, 2), (std::vector<uint16_t>{0x5678, 0x9ABC}));
    plant_bytes(rdram, 0x80120021, {0xAA, 0xBB});
    // The bytes start at an odd address and fill the middle of the word; the zeros on both sides
    // show that neighbours were left alone.
    EXPECT_EQ(kiln::read32(rdram, 0x80120020), 0x00AABB00u);
    plant_floats(rdram, 0x80120030, {1.0f, -1.0f});
    EXPECT_EQ(read_words(rdram, 0x80120030, 2), (std::vector<uint32_t>{0x3F800000, 0xBF800000}));
    plant_doubles(rdram, 0x80120040, {2.0});
    // The high word of a double is at the lower address: 2.0 is 0x40000000 followed by 0.
    EXPECT_EQ(read_words(rdram, 0x80120040, 2), (std::vector<uint32_t>{0x40000000, 0}));
    plant_string(rdram, 0x80120051, "HMCF");
    EXPECT_EQ(read_string(rdram, 0x80120051), "HMCF");
    EXPECT_EQ(kiln::read8(rdram, 0x80120055), 0);
}

TEST(RomImage, HeaderCodeAndPlantedDataInBigEndianOrder) {
    RomImageBuilder rom;
    const uint32_t code[] = {0x27BDFFE8, 0xAFBF0014};
    // Code is placed by its address relative to the entry point 0x80071000, which maps to image
    // offset 0x1000, so 0x80071010 lands at 0x1010. The other puts take image offsets directly.
    rom.put_code(0x80071010, code).put_u32(0x200000, 0xDEADBEEF).put_u16(0x40, 0x1234);
    const auto& image = rom.big_endian();
    ASSERT_EQ(image.size(), 0x200004u);
    EXPECT_EQ((std::vector<uint8_t>(image.begin(), image.begin() + 4)), (std::vector<uint8_t>{0x80, 0x37, 0x12, 0x40}));
    EXPECT_EQ((std::vector<uint8_t>(image.begin() + 8, image.begin() + 12)),
              (std::vector<uint8_t>{0x80, 0x07, 0x10, 0x00}));
    EXPECT_EQ(std::string(image.begin() + 0x20, image.begin() + 0x34), "HarrowmarkCF        ");
    EXPECT_EQ((std::vector<uint8_t>(image.begin() + 0x1010, image.begin() + 0x1018)),
              (std::vector<uint8_t>{0x27, 0xBD, 0xFF, 0xE8, 0xAF, 0xBF, 0x00, 0x14}));
    EXPECT_EQ(image[0x200000], 0xDE);
    EXPECT_EQ(image[0x40], 0x12);
    // This address is 0x100000 bytes past the entry point, just outside the 1 MB that code may
    // occupy.
    EXPECT_THROW(rom.put_code(0x80171000, code), std::out_of_range);
}

TEST(RomImage, OddSizesGrowToWholeWords) {
    RomImageBuilder rom(0x41);
    EXPECT_EQ(rom.big_endian().size(), 0x44u);
    // A byte at 0x45 needs a size of 0x46, which rounds up to 0x48.
    rom.put_u8(0x45, 1);
    EXPECT_EQ(rom.big_endian().size(), 0x48u);
}

TEST(RomImage, SwappedVariantsStartWithTheirSignatures) {
    RomImageBuilder rom(0x1000);
    rom.put_u32(0x100, 0x11223344);
    // Byte swapping exchanges the bytes within each pair, turning 11 22 33 44 into 22 11 44 33;
    // the word-swapped form reverses all four.
    const auto bs = rom.byte_swapped();
    const auto ws = rom.word_swapped();
    EXPECT_EQ((std::vector<uint8_t>(bs.begin(), bs.begin() + 4)), (std::vector<uint8_t>{0x37, 0x80, 0x40, 0x12}));
    EXPECT_EQ((std::vector<uint8_t>(ws.begin(), ws.begin() + 4)), (std::vector<uint8_t>{0x40, 0x12, 0x37, 0x80}));
    EXPECT_EQ((std::vector<uint8_t>(bs.begin() + 0x100, bs.begin() + 0x104)),
              (std::vector<uint8_t>{0x22, 0x11, 0x44, 0x33}));
    EXPECT_EQ((std::vector<uint8_t>(ws.begin() + 0x100, ws.begin() + 0x104)),
              (std::vector<uint8_t>{0x44, 0x33, 0x22, 0x11}));
}

TEST(RomImage, DigestFollowsTheBigEndianBytes) {
    RomImageBuilder a(0x1000), b(0x1000);
    EXPECT_EQ(a.digest(), b.digest());
    // Offset 0xFFF is the last byte of the image, so the size stays the same and only the content
    // can change the digest.
    b.put_u8(0xFFF, 1);
    EXPECT_NE(a.digest(), b.digest());
}

TEST(ChildProcess, CapturesBothStreamsAndTheStatus) {
    // Neither text ends in a newline, so buffered output must be flushed before the child ends or
    // "out" would be lost.
    const auto ok = run_in_child([] {
        std::printf("out");
        std::fprintf(stderr, "err");
    });
    EXPECT_TRUE(ok.exited);
    EXPECT_EQ(ok.exit_code, 0);
    EXPECT_EQ(ok.out, "out");
    EXPECT_EQ(ok.err, "err");
    // An escaping exception is turned into exit code 100 and a message on stderr.
    const auto thrown = run_in_child([] { throw std::runtime_error("boom"); });
    EXPECT_EQ(thrown.exit_code, 100);
    EXPECT_EQ(thrown.err, "uncaught exception: boom\n");
}

}  // namespace
