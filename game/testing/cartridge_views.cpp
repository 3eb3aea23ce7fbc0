// The cartridge's views segment (cartridge_writer.hpp): what the static graphics block (segment 1)
// holds for the views' screens, beside the frame set-up's list of the code data segment, and the views'
// projection constants and the cameras' mounts in the code data. The views' layouts name a set-up list and a viewport record
// of the block for each part of the screen; each list cuts the screen to its part and points the
// viewport at it, so that one view draws on the whole screen and two to four each in their own part.
#include <cstdint>
#include <iterator>
#include <utility>
#include <vector>

#include "kiln/rdram.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "video/video_state.hpp"

namespace game::testing {

namespace {

struct ScreenPart {
    uint32_t list, viewport;  // offsets in the block
    uint32_t x0, y0, x1, y1;  // pixels of the 320 x 240 screen
};
// The halves of two views and the quarters of three and four, where the layouts name them.
constexpr ScreenPart kParts[] = {
    {0x150, 0x10, 0, 0, 320, 120},   {0x168, 0x20, 0, 120, 320, 240}, {0x180, 0x30, 0, 0, 160, 120},
    {0x198, 0x40, 160, 0, 320, 120}, {0x1B0, 0x50, 0, 120, 160, 240}, {0x1C8, 0x60, 160, 120, 320, 240},
};
// The whole screen's, which the one view's layout names, and which every screen's list, the views'
// overlays and the sequences' plain view call first: the frame's set-up leaves the viewport unset,
// and the view would draw nothing without a list that sets it.
constexpr ScreenPart kWholeScreen{0x138, 0x00, 0, 0, 320, 240};

std::vector<uint8_t> viewport(const ScreenPart& p) {
    // Scale and translation in quarter pixels, the depth over its whole range.
    const uint32_t w = p.x1 - p.x0, h = p.y1 - p.y0;
    const uint16_t words[8] = {static_cast<uint16_t>(2 * w),
                               static_cast<uint16_t>(2 * h),
                               0x1FF,
                               0,
                               static_cast<uint16_t>(4 * p.x0 + 2 * w),
                               static_cast<uint16_t>(4 * p.y0 + 2 * h),
                               0x1FF,
                               0};
    std::vector<uint8_t> out;
    for (uint16_t v : words) out.push_back(static_cast<uint8_t>(v >> 8)), out.push_back(static_cast<uint8_t>(v));
    return out;
}

// The projections of the views, at their set-up and every frame: a 60 degree field of view (30 zoomed
// in), the aspect of the whole screen or of a half (320 x 120), a near plane 10 ahead; the far plane is
// the match's draw distance. The layouts' lateral scales of the views' visibility wedges are 1.
struct ProjectionConstants {
    uint32_t half_aspect, aspect, fov, zoom_fov, near, scale;
};
constexpr ProjectionConstants kSetUp{0x80072CAC, 0x80072CB0, 0x80072CB8, 0x80072CBC, 0x80072CC0, 0x80072CC4};
constexpr ProjectionConstants kEveryFrame{0x80072CD0, 0x80072CD4, 0x80072CD8, 0x80072CDC, 0x80072CC8, 0x80072CCC};
constexpr uint32_t kLateralScales = 0x80072C8C;  // 8 f32, by layout

// The cameras' mounts by vehicle type, two of six floats each (the eye's offset and the target's, in
// the followed vehicle's frame: across, ahead, up), for one view and for split screens: the eye 220
// behind and 90 above the vehicle, looking at a point 60 ahead of it and 20 up; the second mount
// closer.
constexpr uint32_t kMountsOneView = 0x80121D90, kMountsSplit = 0x80122060, kMountsPerType = 0x30;
constexpr float kMounts[2][6] = {{0, -220, 90, 0, 60, 20}, {0, -140, 60, 0, 60, 20}};

// The occlusion columns of the views: a hundred across each view's wedge, column 0 at its left edge
// and 99 at its right, filled with a far depth that nothing on a level lies behind; an end inside
// the wedge falls in the column 49.5 + 49.5 x B / A (each rule's factor, divisor and offset).
constexpr uint32_t kClearDepth = 0x80072DC0, kEmptyDepth = 0x80072E7C, kMidpointDivisor = 0x80072E80;
constexpr float kFarDepth = 1.0e6f;
constexpr uint32_t kColumnRules[][3] = {
    {0x80072E08, 0x80072E0C, 0x80072E10}, {0x80072E14, 0x80072E18, 0x80072E1C}, {0x80072E20, 0x80072E24, 0x80072E28},
    {0x80072E2C, 0x80072E30, 0x80072E5C}, {0x80072E34, 0x80072E38, 0x80072E5C}, {0x80072E3C, 0x80072E40, 0x80072E44},
    {0x80072E48, 0x80072E4C, 0x80072E50}, {0x80072E54, 0x80072E58, 0x80072E5C}, {0x80072E64, 0x80072E68, 0x80072E6C},
};
constexpr uint32_t kLastColumns[] = {0x80072E60, 0x80072E70, 0x80072E74, 0x80072E78};
// An eye above this height looks over the occluders of one level (a level's low blocks) and sees
// what stands behind them; the cameras' mounts keep the eyes below it on a level's ground (90 above
// the vehicle in one view, 60 in split screens). Were every eye high, the views would test the
// level's ground, which holds the eye, as a piece behind the others and drop it.
constexpr uint32_t kEyeHighAbove = 0x80072E88;
constexpr float kHighEye = 400.0f;

void plant_occlusion(CartridgeWriter& w) {
    kiln::writef32(w.data(), kClearDepth, kFarDepth);
    kiln::writef32(w.data(), kEmptyDepth, kFarDepth);
    kiln::writef32(w.data(), kMidpointDivisor, 2.0f);
    for (const auto& rule : kColumnRules) {
        kiln::writef32(w.data(), rule[0], 49.5f);
        kiln::writef32(w.data(), rule[1], 1.0f);
        kiln::writef32(w.data(), rule[2], 49.5f);
    }
    for (uint32_t at : kLastColumns) kiln::writef32(w.data(), at, 99.0f);
    kiln::writef32(w.data(), kEyeHighAbove, kHighEye);
}

}  // namespace

// The unit of the identity that the objects' matrices start from, and of the heading rotations they
// are then built with (the vehicles' for the cameras among them). A rotation leaves the identity's up
// axis as it is: without its unit a vehicle's frame has no height, and a camera's eye and up vector,
// taken through that frame, lose theirs.
constexpr uint32_t kIdentityUnit = 0x80072640;
constexpr uint32_t kHeadingRotationUnits[2] = {0x80072644, 0x80072648};
// The units of the identities the turns in a plane (the vehicles' hulls are drawn through them) start
// from: the axis a turn is about keeps its length by them.
constexpr uint32_t kPlaneTurnUnits[3] = {0x80072654, 0x80072658, 0x8007265C};

void plant_views(CartridgeWriter& w) {
    kiln::writef32(w.data(), kIdentityUnit, 1.0f);
    for (uint32_t at : kHeadingRotationUnits) kiln::writef32(w.data(), at, 1.0f);
    for (uint32_t at : kPlaneTurnUnits) kiln::writef32(w.data(), at, 1.0f);
    for (uint32_t base : {kMountsOneView, kMountsSplit})
        for (uint32_t t = 0; t < cartridge::kVehicleTypes; ++t)
            for (uint32_t m = 0; m < 2; ++m)
                for (uint32_t k = 0; k < 6; ++k)
                    kiln::writef32(w.data(), base + kMountsPerType * t + 24 * m + 4 * k, kMounts[m][k]);
    for (const ProjectionConstants& p : {kSetUp, kEveryFrame}) {
        kiln::writef32(w.data(), p.half_aspect, 320.0f / 120.0f);
        kiln::writef32(w.data(), p.aspect, 320.0f / 240.0f);
        kiln::writef32(w.data(), p.fov, 60.0f);
        kiln::writef32(w.data(), p.zoom_fov, 30.0f);
        kiln::writef32(w.data(), p.near, 10.0f);
        kiln::writef32(w.data(), p.scale, 1.0f);
    }
    for (uint32_t k = 0; k < 8; ++k) kiln::writef32(w.data(), kLateralScales + 4 * k, 1.0f);
    plant_occlusion(w);
    const uint32_t block = kStaticGfxBlockRom - kCartBase;
    std::vector<ScreenPart> parts{kWholeScreen};
    parts.insert(parts.end(), std::begin(kParts), std::end(kParts));
    for (const ScreenPart& p : parts) {
        w.rom().put_bytes(block + p.viewport, viewport(p));
        // Scissor, viewport, end: the 24 bytes each layout's list has before the next one's.
        w.rom().put_bytes(block + p.list,
                          display_list({{0xED000000u | (4 * p.x0) << 12 | 4 * p.y0, (4 * p.x1) << 12 | 4 * p.y1},
                                        {0xDC080008u, 0x01000000u + p.viewport},
                                        {0xDF000000u, 0}}));
    }
}

}  // namespace game::testing
