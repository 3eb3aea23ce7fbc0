/*
 * Draws drifting points of light into a picture on the stack frame and copies the result over a
 * texture in memory. The level entry finds a texture address in a display list and calls the spawn
 * routine, which allocates the object and starts all the particles. The update then steps
 * particles one by one through the game's function address before it copies. Particle records sit
 * in one fixed table, not in the object, so a further spawn restarts the same particles.
 */
#include "objects/particle_texture.hpp"

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/objective_calls.hpp"
#include "system/calls.hpp"
#include "system/math_calls.hpp"
#include "system/memory.hpp"

namespace game {

namespace {

using namespace objective;
using namespace particle_texture;

constexpr uint32_t kEndList = 0xDF000000;
// Compared with the top byte of a command only, as its lower bits vary: 0xFD100000 >> 24 is 0xFD.
// The end command is compared as a whole word.
constexpr uint32_t kSetTextureImage = 0xFD;
constexpr uint32_t kListGuard = 4096;  // commands looked at before a list without an end is given up

float rf(const uint8_t* rdram, uint32_t a) { return kiln::readf32(rdram, a); }

// The members of k are addresses of constants, not values. The random draws must keep their order
// (column, column speed, rise speed, rise height, brightness), or the same seed gives different
// particles. Fade is chosen so that brightness runs out after h / s steps: brightness 40, height 8
// and speed 2 give 4 steps and a fade of -10.
void new_life(uint8_t* rdram, RegisterContext* ctx, uint32_t p, const LifeConstants& k) {
    const uint32_t r1 = random_word(rdram, ctx);
    kiln::writef32(rdram, p + kColumn, static_cast<float>(r1 & 0x3F));
    kiln::writef32(rdram, p + kColumnSpeed, rf(rdram, k.b) + random_float(rdram, ctx, rf(rdram, k.a)));
    const float s = rf(rdram, k.d) + random_float(rdram, ctx, rf(rdram, k.c));
    const uint32_t r2 = random_word(rdram, ctx);
    const float h = rf(rdram, k.e) + static_cast<float>(r2 & 7);
    const uint32_t r3 = random_word(rdram, ctx);
    const uint32_t range = kiln::read32(rdram, kBrightnessRange);
    // A range of 0 would trap the game's remainder; the random part is then 0.
    const uint32_t sum = (range == 0 ? 0 : r3 % range) + kiln::read32(rdram, kBrightnessBase);
    // The sum is converted as a signed number, so one with its top bit set comes out negative and
    // needs the correction at k.u. The work is done in double because a float cannot hold every
    // 32-bit integer.
    double wide = static_cast<double>(static_cast<int32_t>(sum));
    if (static_cast<int32_t>(sum) < 0) wide += kiln::readf64(rdram, k.u);
    const auto b = static_cast<float>(wide);
    kiln::writef32(rdram, p + kRow, rf(rdram, k.f));
    kiln::writef32(rdram, p + kRowSpeed, -s);
    kiln::writef32(rdram, p + kBrightness, b);
    kiln::writef32(rdram, p + kFade, -(b / (h / s)));
}

// Takes a signed 64-bit index so that neighbours before the picture arrive as negative numbers and
// are dropped. Without the cap a byte would wrap: 250 + 10 would be stored as 4.
void brighten(uint8_t* rdram, uint32_t picture, int64_t i, int32_t amount) {
    if (i < 0 || i >= static_cast<int64_t>(kPictureBytes)) return;
    const uint32_t a = picture + static_cast<uint32_t>(i);
    kiln::write8(rdram, a, static_cast<uint8_t>(std::min(255, kiln::read8(rdram, a) + amount)));
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void class9_particle_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t picture = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x28);
    const float b = rf(rdram, p + kBrightness) + rf(rdram, p + kFade);
    kiln::writef32(rdram, p + kBrightness, b);
    // A particle reborn here is neither moved nor drawn until its next step. Brightness of exactly
    // 0 does not count as faded.
    if (b < 0.0f) {
        new_life(rdram, ctx, p, kRebirth);
        return;
    }
    float x = rf(rdram, p + kColumn) + rf(rdram, p + kColumnSpeed);
    if (x < 0.0f) x += rf(rdram, kWrapBelow);
    // Must follow the correction above: a tiny negative column plus 64 can round to 64.0 exactly,
    // which this line brings back to 0. Each side is corrected once, so a step is taken to be
    // shorter than the width.
    if (x >= rf(rdram, kWidth)) x -= rf(rdram, kWidth);
    kiln::writef32(rdram, p + kColumn, x);
    const float y = rf(rdram, p + kRow) + rf(rdram, p + kRowSpeed);
    kiln::writef32(rdram, p + kRow, y);
    // The game's index is a 32-bit product and sum; its neighbours are looked at beside it.
    const int64_t i = static_cast<int32_t>(static_cast<uint32_t>(kiln::trunc_w(y)) * kRowTexels +
                                           static_cast<uint32_t>(kiln::trunc_w(x)));
    // Only the centre texel is guarded here. The neighbours are tried even when it is outside: row
    // -1, column 63 gives index -1, whose right neighbour is texel 0.
    if (i >= 0 && i < static_cast<int64_t>(kPictureBytes)) {
        const uint32_t a = picture + static_cast<uint32_t>(i);
        const int32_t lit = kiln::trunc_w(static_cast<float>(kiln::read8(rdram, a)) + b);
        kiln::write8(rdram, a, static_cast<uint8_t>(std::min(255, lit)));
    }
    const float k1 = rf(rdram, kNearK1);
    const int32_t near = kiln::trunc_w(k1 * b / rf(rdram, kNearK2));
    const int32_t far = kiln::trunc_w(b / k1);
    for (int64_t d : {1, -1, 64, -64}) brighten(rdram, picture, i + d, near);
    for (int64_t d : {2, -2, 128, -128, 65, 63, -63, -65}) brighten(rdram, picture, i + d, far);
}

[[gnu::noinline, gnu::noipa]] void class9_update(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t object = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20 + kPictureBytes);
    const uint32_t picture = frame.base() + 0x20;
    call_at(rdram, ctx, kLibBlockClear, {picture, kPictureBytes});
    // Read as signed before clamping, so 0xFFFFFFFF counts as -1 and moves no particles instead of
    // 200. The upper limit keeps the loop inside the particle table.
    const auto wanted = static_cast<int32_t>(kiln::read32(rdram, kMovedCount));
    const uint32_t count = std::clamp(wanted, 0, static_cast<int32_t>(kParticleCount));
    for (uint32_t n = 0; n < count; ++n) {
        call_at(rdram, ctx, kClass9ParticleStep, {kParticles + kParticleSize * n, picture});
    }
    const uint32_t texture = kiln::read32(rdram, object + kTexture);
    // Whole words are copied only to an address divisible by 4; others, such as 0x80349002, are
    // filled byte by byte.
    if (texture % 4 == 0) {
        copy_words(rdram, picture, texture, kPictureBytes);
    } else {
        for (uint32_t o = 0; o < kPictureBytes; ++o) kiln::write8(rdram, texture + o, kiln::read8(rdram, picture + o));
    }
}

[[gnu::noinline, gnu::noipa]] void class9_spawn(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t texture = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t object = alloc(rdram, ctx, kClass, kSize);
    if (object == 0) return;
    kiln::write32(rdram, object + kTexture, texture);
    // All records get a life whatever the moved count is, so raising that count later finds
    // started particles. A failed allocation returns earlier and leaves the table as it was.
    for (uint32_t n = 0; n < kParticleCount; ++n) new_life(rdram, ctx, kParticles + kParticleSize * n, kSpawnLife);
}

[[gnu::noinline, gnu::noipa]] void class9_particle_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    new_life(rdram, ctx, p, kInitLife);
}

[[gnu::noinline, gnu::noipa]] void class9_spawn_level(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x18);
    if (model == 0) return;
    // Follows three pointers to reach the list, and a null at any of them ends the search without
    // an object. Each command is two words, with the image address in the second.
    const uint32_t part = kiln::read32(rdram, model);
    const uint32_t subpart = part == 0 ? 0 : kiln::read32(rdram, part);
    const uint32_t list = subpart == 0 ? 0 : kiln::read32(rdram, subpart);
    if (list == 0) return;
    for (uint32_t n = 0; n < kListGuard; ++n) {
        const uint32_t command = kiln::read32(rdram, list + 8 * n);
        if (command == kEndList) return;
        if (command >> 24 == kSetTextureImage) {
            call_at(rdram, ctx, kClass9Spawn, {kiln::read32(rdram, list + 8 * n + 4)});
            return;
        }
    }
}

}  // namespace game
