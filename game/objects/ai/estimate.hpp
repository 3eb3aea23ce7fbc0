// The AI's ground distance estimate: the larger axis difference plus a weighted share of the other,
// instead of a square root. Each use site has its own single-precision weights in the game's .rodata;
// a site names their addresses, and some sites weigh the minor difference by the axis it lies along.
#pragma once

#include <cmath>
#include <cstdint>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"

namespace game::ai {

struct EstimateSite {
    // Numerator and divisor for a positive minor difference along x and along y, then for a minor
    // difference that is not positive, along x and along y.
    uint32_t pos_x_num, pos_x_div, pos_y_num, pos_y_div;
    uint32_t neg_x_num, neg_x_div, neg_y_num, neg_y_div;
};

// A site whose weights do not depend on the axis.
constexpr EstimateSite estimate_site(uint32_t p, uint32_t q, uint32_t n, uint32_t r) {
    return {p, q, p, q, n, r, n, r};
}

// D(a, b) for two 2-float points at a and b.
inline float estimate(const uint8_t* rdram, const EstimateSite& site, uint32_t a, uint32_t b) {
    const float dx = kiln::readf32(rdram, a) - kiln::readf32(rdram, b);
    const float dy = kiln::readf32(rdram, a + 4) - kiln::readf32(rdram, b + 4);
    const bool minor_along_x = std::fabs(dy) > std::fabs(dx);
    const float major = minor_along_x ? std::fabs(dy) : std::fabs(dx);
    const float minor = minor_along_x ? dx : dy;
    if (minor > 0.0f) {
        const uint32_t num = minor_along_x ? site.pos_x_num : site.pos_y_num;
        const uint32_t div = minor_along_x ? site.pos_x_div : site.pos_y_div;
        return major + minor * kiln::readf32(rdram, num) / kiln::readf32(rdram, div);
    }
    const uint32_t num = minor_along_x ? site.neg_x_num : site.neg_y_num;
    const uint32_t div = minor_along_x ? site.neg_x_div : site.neg_y_div;
    return major + (-minor) * kiln::readf32(rdram, num) / kiln::readf32(rdram, div);
}

// The sites of the planner and the weapon choice.
namespace site {
constexpr EstimateSite kReplanStart = estimate_site(0x800710E0, 0x800710E4, 0x800710E8, 0x800710EC);
constexpr EstimateSite kReplanGoal = estimate_site(0x800710F0, 0x800710F4, 0x800710F8, 0x800710FC);
constexpr EstimateSite kSearchStart = {0x80071110, 0x80071114, 0x80071110, 0x80071114,
                                       0x80071108, 0x8007110C, 0x80071118, 0x8007111C};
constexpr EstimateSite kBranchSecond = estimate_site(0x80071124, 0x80071128, 0x8007112C, 0x80071130);
constexpr EstimateSite kBranchFirst = {0x80071134, 0x80071138, 0x8007113C, 0x80071140,
                                       0x80071144, 0x80071148, 0x80071144, 0x80071148};
constexpr EstimateSite kPathCost = estimate_site(0x8007119C, 0x800711A0, 0x8007119C, 0x800711A0);
constexpr EstimateSite kForkScore = {0x800711A4, 0x800711B0, 0x800711A8, 0x800711B0,
                                     0x800711AC, 0x800711B0, 0x800711AC, 0x800711B0};
constexpr EstimateSite kWeaponChoose = estimate_site(0x8007174C, 0x80071750, 0x80071754, 0x80071758);
}  // namespace site

}  // namespace game::ai
