// The settings-driven game hooks on small planted records, with the worked numbers.
#include "settings_hooks.hpp"

#include <cstring>

#include <gtest/gtest.h>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"
#include "kiln/testing/rdram.hpp"

namespace {

using namespace hmcf;

// The settings live in process-wide atomics, so SetUp puts them back to their initial values
// before each test; the registers start at zero because every test has its own context.
class Hooks : public ::testing::Test {
protected:
    kiln::testing::TestRdram rdram;
    RegisterContext ctx{};
    void SetUp() override {
        set_sfx_reverb(false, 0);
        set_sound_channels(0);
        set_fog_enabled(true);
        set_draw_distance(0);
        set_widescreen_factor(1.0f);
    }
    uint8_t* mem() { return rdram.get(); }
};

TEST_F(Hooks, ReverbAddsToSoundEffectVoicesOnly) {
    struct Case {
        const char* name;
        uint32_t record;  // the sample record's address in the sound
        uint32_t cart;    // the sample's cartridge address
        uint32_t send;
        uint32_t expected;
    };
    constexpr uint32_t kRecord = 0x80300000;
    // The rows sit on the edges of the hook's checks: the first and last address of the effect
    // range, the first added address, and the first record address past the console's memory.
    const Case cases[] = {
        {"an effect sample", kRecord, 0xB0593A28, 100, 119},      {"clamped at 127", kRecord, 0xB061A697, 120, 127},
        {"an added sample", kRecord, 0xB0800000, 0, 19},          {"a music sample", kRecord, 0xB0400000, 100, 100},
        {"below the cartridge", kRecord, 0x80001000, 100, 100},   {"a null record", 0, 0xB0593A28, 100, 100},
        {"a record past 8 MB", 0x80800000, 0xB0593A28, 100, 100},
    };
    set_sfx_reverb(true, 50);  // lround(0.5 x 38.1) = 19
    for (const Case& c : cases) {
        constexpr uint32_t kSound = 0x80200000;
        constexpr uint32_t kVoice = 0x80210000;
        kiln::write32(mem(), kSound + 0x20, c.record);
        // Planted at kRecord even in the rows whose record pointer leads elsewhere. Those rows
        // therefore pass because the hook rejects the pointer, not because an effect address was
        // lacking.
        kiln::write32(mem(), kRecord, c.cart);
        // Written again for each row, since the hook adds to the value in place.
        kiln::write32(mem(), kVoice + 0xC, c.send);
        ctx.r16 = kiln::sext32(kSound);
        ctx.r4 = kiln::sext32(kVoice);
        hook_sfx_reverb(mem(), &ctx);
        EXPECT_EQ(kiln::read32(mem(), kVoice + 0xC), c.expected) << c.name;
    }
    // The amount of 19 stays stored and the sample is a valid effect, so an unchanged 100 shows
    // that the flag alone stops the hook. The registers still hold the addresses from the last
    // row.
    set_sfx_reverb(false, 50);
    kiln::write32(mem(), 0x80200000 + 0x20, kRecord);
    kiln::write32(mem(), kRecord, 0xB0593A28);
    kiln::write32(mem(), 0x80210000 + 0xC, 100);
    hook_sfx_reverb(mem(), &ctx);
    EXPECT_EQ(kiln::read32(mem(), 0x80210000 + 0xC), 100u) << "off";
}

TEST_F(Hooks, ReverbAmountsRoundFromPercent) {
    // The rows cover rounding and both clamps: 30 % is 11.43 and becomes 11, 250 % stops at 38,
    // and -5 % stops at 0.
    const struct {
        double percent;
        int32_t amount;
    } cases[] = {{50, 19}, {100, 38}, {250, 38}, {0, 0}, {-5, 0}, {30, 11}};
    for (const auto& c : cases) {
        set_sfx_reverb(true, c.percent);
        EXPECT_EQ(get_sfx_reverb_amount(), c.amount) << c.percent;
    }
}

TEST_F(Hooks, SoundChannelsEnlargeTheGamesPools) {
    constexpr uint32_t kSp = 0x80100000;
    // The hook rewrites the configuration in place, so it is planted afresh before every run. The
    // 0xDEADBEEF word lies 16 bytes into the new heap and shows whether the heap was cleared.
    auto plant = [&] {
        kiln::write32(mem(), kSp + 0x14, 42);
        kiln::write32(mem(), kSp + 0x20, 0x80150000);
        kiln::write32(mem(), kSp + 0x24, 0x10000);
        kiln::write32(mem(), kSp + 0x38, 42);
        kiln::write32(mem(), kSp + 0x40, 100);
        kiln::write32(mem(), kSp + 0x48, 1);
        kiln::write32(mem(), 0x80800010, 0xDEADBEEF);
        ctx.r29 = kiln::sext32(kSp);
    };
    // The boundary case: a count equal to the game's own returns before any write.
    set_sound_channels(42);
    plant();
    hook_sound_channels(mem(), &ctx);
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x14), 42u);
    EXPECT_EQ(kiln::read32(mem(), 0x80800010), 0xDEADBEEFu) << "42 channels leave everything";

    set_sound_channels(64);
    plant();
    hook_sound_channels(mem(), &ctx);
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x14), 64u);
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x20), 0x80800000u);
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x24), 0x200000u);
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x38), 64u);   // (64 x 42 + 41) / 42
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x40), 153u);  // (64 x 100 + 41) / 42 = 6441 / 42
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x48), 2u);    // 1 rounds up
    EXPECT_EQ(kiln::read32(mem(), 0x80800010), 0u) << "the audio heap is cleared";

    // The setting is still 64 here, so only the planted count of 40 can make the hook return
    // early.
    plant();
    kiln::write32(mem(), kSp + 0x14, 40);
    hook_sound_channels(mem(), &ctx);
    EXPECT_EQ(kiln::read32(mem(), kSp + 0x38), 42u) << "a configuration that is not the game's 42 is left alone";
}

TEST_F(Hooks, DrawDistanceScalesTheChosenDistance) {
    // The last two rows lie on either side of the cap: 6 x 8000 = 48000 becomes 45000, while 3 x
    // 5000 = 15000 passes through.
    const struct {
        int32_t setting;
        uint32_t distance;
        uint32_t expected;
    } cases[] = {{0, 3400, 3400},  {1, 3400, 10200}, {2, 3400, 20400},
                 {3, 3400, 45000}, {2, 8000, 45000}, {1, 5000, 15000}};
    for (const auto& c : cases) {
        set_draw_distance(c.setting);
        ctx.r2 = kiln::sext32(c.distance);
        hook_scale_draw_distance(mem(), &ctx);
        EXPECT_EQ(ctx.r2, kiln::sext32(c.expected)) << c.setting << " " << c.distance;
    }
}

TEST_F(Hooks, FogAndFieldOfView) {
    // A nonzero value, so that the change to zero can be seen once fog is off.
    ctx.r3 = kiln::sext32(0x64009D00);
    hook_disable_fog(mem(), &ctx);
    EXPECT_EQ(ctx.r3, kiln::sext32(0x64009D00));
    set_fog_enabled(false);
    hook_disable_fog(mem(), &ctx);
    EXPECT_EQ(ctx.r3, 0u);

    constexpr uint32_t kObject = 0x80220000;
    const struct {
        const char* name;
        uint32_t kind;
        float factor;
        float expected;
    } cases[] = {
        {"16:9", 0x01000138, 1.3333334f, 1.3f / (1.3333334f * 1.3f)},
        {"below 1 counts as 1", 0x01000150, 0.5f, 1.3f / 1.3f},
        {"another object", 0x01000100, 2.0f, 1.3f},
    };
    // The first row works out to 1.3 / 1.7333 = 0.75. In the last row a factor of 2 would give
    // 0.5, but the kind is not one the hook accepts, so 1.3 stays.
    for (const auto& c : cases) {
        set_widescreen_factor(c.factor);
        kiln::write32(mem(), kObject + 0x118, c.kind);
        ctx.r16 = kiln::sext32(kObject);
        // Set again for each row because the hook divides the register in place.
        ctx.f0.fl = 1.3f;
        hook_widescreen_fov(mem(), &ctx);
        EXPECT_FLOAT_EQ(ctx.f0.fl, c.expected) << c.name;
    }
}

}  // namespace
