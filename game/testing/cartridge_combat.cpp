// The cartridge's combat segment (cartridge_writer.hpp): what the flying shots, their impacts and the
// effects those start read from the code data: the shots' lifetime, sweep, bounce and draw constants,
// their models, trails and impact effects per kind, and the constants of the effects an impact starts.
#include <cstdint>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "effects/bullet.hpp"
#include "effects/effect_spawn.hpp"
#include "effects/flashes.hpp"
#include "effects/laser.hpp"
#include "effects/particles.hpp"
#include "effects/pieces.hpp"
#include "effects/sequences.hpp"
#include "effects/shots.hpp"
#include "effects/stages.hpp"
#include "kiln/rdram.hpp"
#include "testing/cartridge_writer.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/shared_effects.hpp"

namespace game::testing {

namespace {

using namespace cartridge;

constexpr float kTwoTo31 = 2147483648.0f;
// The model the fire, the smoke and the flash draw: the common bank's, as every model number is.
constexpr uint32_t kSmokeModel = 200;
constexpr uint32_t kKeyedLayerWords = flash_fx::kKeyedLayerSize / 4, kFadeLayerWords = flash_fx::kFadeLayerSize / 4;

void put_floats(CartridgeWriter& w, uint32_t at, std::initializer_list<float> values) {
    for (float v : values) {
        kiln::writef32(w.data(), at, v);
        at += 4;
    }
}

// The 4x4 identity the shots' draws start their matrices from, and the word after it.
void put_identity(CartridgeWriter& w, uint32_t at) {
    for (uint32_t i = 0; i < 16; ++i) kiln::writef32(w.data(), at + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
    kiln::write32(w.data(), at + 64, 0);
}

// A step of a sequence: when it starts, where (turned with the sequence), which effect, with
// which V.
struct Step {
    float time;
    float x = 0, y = 0, z = 0;
    uint32_t effect = 0, v = 0;
};
// The steps' table of a sequence, 28 bytes a step: time, offset x, y, z, the angle (upper half of
// the word, 0 here), the effect (0 ends the sequence) and its V.
uint32_t sequence_steps(CartridgeWriter& w, std::initializer_list<Step> steps) {
    std::vector<uint32_t> words;
    for (const Step& s : steps) {
        for (float f : {s.time, s.x, s.y, s.z}) words.push_back(kiln::f32_bits(f));
        for (uint32_t word : {0u, s.effect, s.v}) words.push_back(word);
    }
    return w.constant(words);
}

// The impact of every shot kind: a sequence that throws a burst of sparks and lights the area for a
// few frames, then ends.
struct ImpactEffects {
    uint32_t sparks, light;
};
ImpactEffects impact_effects(CartridgeWriter& w) {
    return {w.constant({12, 3, 6, 0xFFE0A0FF, 0xC08040FF, 0xFFFFFFFF, 0}), w.constant({3, 0xFFC08060, 6})};
}
uint32_t impact_steps(CartridgeWriter& w, const ImpactEffects& e) {
    return sequence_steps(w, {{0.0f, 0, 0, 0, e.sparks}, {0.0f, 0, 0, 0, e.light}, {1.0f}});
}

// Bytes at their places in a record of words (the console's byte order, through the accessors).
void put_bytes(CartridgeWriter& w, uint32_t at, std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) kiln::write8(w.data(), at++, b);
}

// The flash of a blast: over 10 frames, a layer that swells from half to one and a half of its 50
// across, bright at first and gone at the end, and a turning layer that grows in its first fifth
// and shrinks in its last two; each list ends with a layer whose first time is below 0.
uint32_t flash_effect(CartridgeWriter& w) {
    const uint32_t keyed = w.constant(std::vector<uint32_t>(2 * kKeyedLayerWords, 0));
    put_floats(w, keyed, {0.0f, 0.3f, 1.0f, 0.5f, 1.0f, 1.5f});
    put_bytes(w, keyed + 0x18, {255, 200, 0, 0xFF, 0x80, 0x20, 0xFF, 0xFF, 0xC0});
    kiln::write32(w.data(), keyed + 0x24, kSmokeModel);
    kiln::writef32(w.data(), keyed + 4 * kKeyedLayerWords, -1.0f);
    const uint32_t fading = w.constant(std::vector<uint32_t>(2 * kFadeLayerWords, 0));
    put_floats(w, fading, {0.0f, 0.2f, 0.6f, 1.0f});
    kiln::write16(w.data(), fading + 0x10, 0x4000);
    put_bytes(w, fading + 0x12, {0x80, 0x40, 0x00, 0xFF, 0xE0, 0x80});
    kiln::write32(w.data(), fading + 0x18, kSmokeModel);
    kiln::writef32(w.data(), fading + 4 * kFadeLayerWords, -1.0f);
    return w.constant({4, 10, kiln::f32_bits(50.0f), fading, keyed});
}

// A vehicle's destruction and a mine's going off: the impact's sparks and light, and a fire that
// grows from 20 to 60 across and fades from yellow to dark red over 8 frames, turning, then a
// smoke puff that rises 1.5 a step for 20 frames as it widens and darkens; both draw the common
// model. Sparks go on flying from about the place for 30 frames, every view is tinted a translucent
// orange for 6 frames, fading out, and the blast flashes and spreads a ring.
uint32_t blast_steps(CartridgeWriter& w, const ImpactEffects& e) {
    const uint32_t fire =
        w.constant({2, 0xFFE060FF, 0x804000FF, 0x60100000, 0x20000000, kiln::f32_bits(20.0f), kiln::f32_bits(60.0f),
                    kiln::f32_bits(1.0f), kiln::f32_bits(0.0f), 8, 0x0200u << 16, kSmokeModel, 0});
    const uint32_t smoke =
        w.constant({10, 20, kiln::f32_bits(1.0f), kiln::f32_bits(0.5f), kiln::f32_bits(1.0f), kiln::f32_bits(2.0f),
                    0x808080C0, 0x404040C0, 0x30303000, 0x10101000, kSmokeModel, 0});
    // The smoke's width, height and rise before their random shares.
    const uint32_t rise = w.constant({kiln::f32_bits(20.0f), kiln::f32_bits(20.0f), kiln::f32_bits(1.5f)});
    const uint32_t emitter =
        w.constant({11, 30, kiln::f32_bits(80.0f), kiln::f32_bits(40.0f), kiln::f32_bits(0.3f), e.sparks});
    const uint32_t tint = w.constant({7, 0xFF802000, 6});
    const uint32_t flash = flash_effect(w);
    // A ring of the common model that spreads from half to three times its size and flattens over
    // 12 frames, white to dark orange, with no second model.
    const uint32_t ring = w.constant({5, 0xFFFFFFC0, 0xFF8000C0, 0x80402000, 0x40200000, kiln::f32_bits(0.5f),
                                      kiln::f32_bits(3.0f), kiln::f32_bits(0.2f), kiln::f32_bits(0.1f), 12,
                                      0x0100u << 16, kSmokeModel, stage::kNoSecondModel, 0});
    return sequence_steps(w, {{0.0f, 0, 0, 0, e.sparks},
                              {0.0f, 0, 0, 0, e.light},
                              {0.0f, 0, 0, 0, fire},
                              {0.0f, 0, 0, 0, emitter},
                              {0.0f, 0, 0, 0, tint},
                              {0.0f, 0, 0, 20.0f, flash},
                              {0.0f, 0, 0, 0, ring},
                              {3.0f, 0, 0, 30.0f, smoke, rise},
                              {6.0f}});
}

// The kill counter's and the credits' texts that a player's view shows (the messages themselves and
// their screens are the fonts and pictures segment's).
void plant_messages(CartridgeWriter& w) {
    w.put_chars(kOneKillText, std::string_view("1 KILL\0", 7));
    w.put_chars(kKillsFormat, std::string_view("%d KILLS\0", 9));
    w.put_chars(kCreditsText, std::string_view("CREDITS\0", 8));
}

// The special weapons the sides fire besides the main gun (the tanks' two slots name them): the
// laser, whose beam reaches as far as the computers open fire and fades over its eight frames (the
// level objects' hidden gun fires it too), and the ricochet bullets, thrown three at a time at 30 a
// step so that they cross the level within their 240 frames. Each does the main gun's damage, ends
// in its impact and fires at most once a second (at 0 a computer's burst would fire every frame).
void plant_special_weapons(CartridgeWriter& w, uint32_t impact_steps) {
    uint8_t* d = w.data();
    kiln::write32(d, kTankTypes + 0x18, kLaserWeaponId);
    kiln::write32(d, kTankTypes + 0x1C, kBulletWeaponId);
    for (uint32_t weapon : {kLaserWeapon, kBulletWeapon}) kiln::write8(d, kRefireBytes + weapon, 30);
    constexpr float kDamage = static_cast<float>(kMainGunDamage);
    put_floats(w, kLaserDamage, {kDamage, kTwoTo31});
    put_floats(w, kBulletDamage, {kDamage, kTwoTo31, 30.0f});
    // Every vehicle type's second muzzle is its gun's.
    for (uint32_t t = 0; t < kVehicleTypes; ++t)
        put_floats(w, vehicle_type_at(t) + vtype::kMuzzle2, {0.0f, 60.0f, 20.0f});
    // The beam: 4,000 long (the drivers' reach), at the height of the vehicles' tops when it is level
    // above them, shrinking 750 a frame, 8 wide; a target without an answer stops it, and a beam
    // that passes through one ends within 1 of its end. Splits rise not at all.
    kiln::writef32(d, laser::kRange, 4000.0f);
    put_floats(w, laser::kLevelBeamAbove, {100.0f, 30.0f, 1.0f, 0.0f, 0.0f});
    kiln::writef64(d, laser::kShrink, 750.0);
    kiln::writef32(d, laser::kWidth, 8.0f);
    kiln::write32(d, laser::kReplyTemplate, 1);
    kiln::write32(d, hidden_gun::kShot, 1);
    kiln::write32(d, hidden_gun::kShot + 4, impact_steps);
    // The bullets: a wobble of a twentieth of their speed about their way, swept at the tops'
    // height above them, leaving a wall by a step, their stop at full scale halfway back; a head
    // of 10 and a trail 6 wide that narrows by a fifth a segment, whose length is the longer side
    // and half the shorter.
    kiln::write32(d, bullet::kReplyTemplate, 1);
    put_floats(w, bullet::kWobble, {0.05f, 2.0f, 100.0f, 30.0f, 1.0f, 1.0f, 0.5f});
    put_identity(w, bullet::kSegmentTemplate);
    put_floats(w, bullet::kLengthFactors, {1.0f, 1.0f, 1.0f, 2.0f, 1.0f, 2.0f, 6.0f, 10.0f});
    kiln::writef64(d, bullet::kNarrowing, 0.8);
    kiln::write32(d, bullet::kStopEffect, 1);
    kiln::write32(d, bullet::kStopEffect + 4, impact_steps);
}

}  // namespace

void plant_combat(CartridgeWriter& w) {
    uint8_t* d = w.data();
    // A shot lives kShotLifetime frame steps: the main gun's 20 a step reach 6,000, across the level
    // from corner to corner, as far as the computer drivers open fire. It flies straight, with no
    // shift or jitter at its creation.
    kiln::writef32(d, shot::kAgeLimit, kShotLifetime);
    put_floats(w, shot::kShift, {0.0f, 0.0f, 0.0f});
    // The reply a target's class leaves alone: the shot stops.
    const uint32_t reply[7] = {1, 0, 0, 0, 0, 0, 0};
    for (uint32_t i = 0; i < 7; ++i) kiln::write32(d, shot::kReplyTemplate + 4 * i, reply[i]);
    // Shots above the vehicles' tops sweep at the tops' height; a bounce keeps the speed.
    put_floats(w, shot::kHighSweep, {100.0f, 30.0f});
    put_floats(w, shot::kBounce, {1.0f, 1.0f, 1.0f, 1.0f});
    put_identity(w, shot::kDrawTemplate);
    put_floats(w, shot::kDetail, {0.5f, 1.0f, 2.0f});
    kiln::writef32(d, shot::kCopySpacing, 0.5f);
    // The computer drivers' bursts: with random floats that work, a pause of twice the refire
    // factor's share of a burst leaves no burst at all, one shot each 75 to 85 frames; a quarter's
    // share keeps them firing for three quarters of each.
    w.overrides(kBurstPauseShare, 4,
                "the computer-driving tests' pause of twice the share leaves no burst once the random floats work");
    kiln::writef32(d, kBurstPauseShare, 0.25f);
    // A tilted vehicle's height is the mean of its four corners' (at 0, every vehicle whose corners
    // part, as a blast or a player's first landing leaves them, is at an infinite height); a corner
    // that lands falling stops.
    kiln::writef32(d, kCornerMeanDivisor, 4.0f);
    w.overrides(kFallingLanding, 4, "a corner that lands falling stops; the motion tests' keeps a quarter of its fall");
    kiln::writef32(d, kFallingLanding, 0.0f);
    // The gun's muzzle: at the front of the box, half its height up. Its shots take half of a
    // vehicle's 100 hit points, so the second hit destroys.
    for (uint32_t t = 0; t < kVehicleTypes; ++t) {
        put_floats(w, vehicle_type_at(t) + vtype::kMuzzle, {0.0f, 60.0f, 20.0f});
        w.overrides(vehicle_type_at(t) + vtype::kDamage, 4,
                    "the code data's damage of 10 is the vehicle tests'; in the fights the second hit destroys");
        kiln::write32(d, vehicle_type_at(t) + vtype::kDamage, kMainGunDamage);
    }
    // Every kind draws the common model, leaves no trail and ends in the one impact effect.
    const ImpactEffects effects = impact_effects(w);
    const uint32_t impact = w.constant({1, impact_steps(w, effects)});
    const uint32_t blast = blast_steps(w, effects);
    // A vehicle's destruction and a mine's going off start the same sequence, from the game's own
    // descriptors.
    for (uint32_t at : {kDestructionEffect, kMineTriggerEffect}) {
        kiln::write32(d, at, 1);
        kiln::write32(d, at + 4, blast);
    }
    for (uint32_t kind = 0; kind < kShotKinds; ++kind) {
        kiln::write32(d, shot::kModels + 4 * kind, shot::kCoreModel);
        kiln::write32(d, shot::kTrailKinds + 4 * kind, 0);
        kiln::write32(d, shot::kTrailIntervals + 4 * kind, 1);
        kiln::write32(d, shot::kImpactKinds + 4 * kind, impact);
    }
    plant_special_weapons(w, kiln::read32(d, impact + 4));
    // The sparks: thrown at 4 a step in every direction about up, falling 0.3 a step, living 6 to
    // 20 frames.
    put_floats(w, particle::kConstants, {0.5f, 0.25f, 0.5f, 0.5f, 0.3f, 4.0f, -0.5f, 1.0f, 1.0f, 1.0f, 6.0f});
    // The light: full for half its time, then fading out; the conversions' bounds.
    kiln::writef64(d, flash_fx::kLightEnd, 1.0);
    kiln::writef32(d, flash_fx::kLightFade, 0.5f);
    kiln::writef32(d, flash_fx::kLightOne, 1.0f);
    for (uint32_t at : flash_fx::kLightBound) kiln::writef32(d, at, kTwoTo31);
    // The flying pieces of what breaks apart: launched at 6 a frame, falling 0.5 a frame, each frame,
    // so each lands and ends; their parts' centres halfway between their vertices' bounds, which
    // start from the widest bounds there are.
    put_floats(w, model_piece::kBoundsMin, {32767.0f, 32767.0f, 32767.0f});
    put_floats(w, model_piece::kBoundsMax, {-32768.0f, -32768.0f, -32768.0f});
    put_identity(w, model_piece::kSpawnTemplate);
    put_identity(w, model_piece::kDrawTemplate);
    kiln::writef32(d, model_piece::kCentreDivisor, 2.0f);
    put_floats(w, model_piece::kDriftRange, {1.0f, 0.5f, 1.0f, 1.0f, 6.0f, 1.0f, 0.5f});
    put_floats(w, model_piece::kFactor2, {1.0f, 1.0f, 1.0f});
    // The stages' colour conversions' bounds, and the smoke's random shares of its sizes and rise:
    // each 0.75 and up to a half more.
    for (uint32_t at : {stage::kSpriteColourBound[0], stage::kSpriteColourBound[1], stage::kRisingColourBound[0],
                        stage::kRisingColourBound[1]})
        kiln::writef32(d, at, kTwoTo31);
    put_floats(w, effect::kRisingConstants, {0.5f, 0.75f, 0.5f, 0.5f});
    put_floats(w, stage::kModelColourBound[0], {kTwoTo31, kTwoTo31});
    put_identity(w, stage::kMatrixTemplate);
    // The emitter's chances are out of 1, its spreads halved. The tint fades from its first frame
    // and is at most 96 of 255 opaque: it goes over every view, wherever the blast is, and every
    // weapon's blast starts the destruction's sequence, so at full strength a fight would hide the
    // views behind orange frames.
    put_floats(w, emitter::kChanceRange, {1.0f, 2.0f});
    put_floats(w, flash_fx::kLayerAlphaBound[0], {kTwoTo31, kTwoTo31});
    put_floats(w, flash_fx::kReverseOne, {1.0f, kTwoTo31, 1.0f});
    kiln::writef64(d, flash_fx::kTintEnd, 1.0);
    put_floats(w, flash_fx::kTintFade, {0.0f, 1.0f, 96.0f, kTwoTo31});
    plant_messages(w);
}

}  // namespace game::testing
