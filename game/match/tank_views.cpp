/*
 * Decides what a player's view follows: the slot-0 or slot-3 vehicle, a wreck, or the object for
 * choosing a vehicle. The routines that change it share one tail, which closes the old choice
 * panel, stores the new object in the tank record and, while the camera is active, points the
 * camera there and refreshes mount and HUD. With the camera released a change is only stored, and
 * resuming catches up with it. The rest handles a player's buttons each time it is called and
 * builds the list of vehicle types on offer.
 */
#include "match/tank_views.hpp"

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "match/tank_queries.hpp"
#include "sound/game_sound.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

constexpr int32_t kPauseSubmode = 5;
constexpr uint32_t kModeWithoutInput = 10;
constexpr uint32_t kStartButton = 0x1000;
constexpr uint32_t kPadPressed = 0x8;

// This bit and the human bit are tested separately: the camera update depends on this one, button
// handling on the other.
constexpr uint8_t kHasView = 0x01;
constexpr uint8_t kHuman = 0x02;
constexpr uint32_t kMountButton = 0x178;
constexpr uint32_t kSwitchButton = 0x17C;
constexpr uint32_t kSecondVehicle = tank::kSlotVehicles + 4 * 3;
// Five bits, one for each of the five roster entries that tank_choice_list_build reads.
constexpr uint32_t kAllChoices = 0x1F;
constexpr uint32_t kMountSize = 0x18;
constexpr uint32_t kMountsPerType = 0x30;
constexpr uint32_t kVehicleAttachment = 2;
// Sizes both choice lists and also bounds the types tried in a mission, 0 to 14, so a mission list
// cannot outgrow its room.
constexpr uint32_t kChoiceRoom = 15;
constexpr uint32_t kMissionTypes = 0x54;  // s32 bits of the mission step record

// Object and vehicle record fields.
constexpr uint32_t kClassWord = 0x04;
constexpr uint32_t kOwnRecord = 0x0C;  // an object's class record (a vehicle's, a choice object's tank)
constexpr uint32_t kChoiceIndex = 0x14;
constexpr uint32_t kVehX = 0x08;
constexpr uint32_t kVehY = 0x0C;
constexpr uint32_t kVehHeading = 0x20;
constexpr uint32_t kVehArea = 0x94;
constexpr uint32_t kVehType = 0x98;
constexpr uint32_t kVehSlot = 0x9C;
constexpr uint32_t kVehValueA = 0x1D4;
constexpr uint32_t kVehValueB = 0x1D8;
constexpr uint32_t kVehFlags = 0x1E0;
constexpr uint32_t kVehWeaponTable = 0x1F6;  // u16 entries
constexpr uint32_t kVehWeaponA = 0x21C;
constexpr uint32_t kVehWeaponB = 0x220;
constexpr uint32_t kDriven = 0x02;

// Start entries: 12 bytes, five a row.
constexpr uint32_t kStartEntrySize = 12;
constexpr uint32_t kStartEntries = 5;

constexpr uint32_t kClassVehicle = 4;
constexpr uint32_t kClassWreck = 3;
constexpr uint32_t kClassChoice = 6;

// A thin handle on a tank record. Nothing is cached: each accessor reads memory again, so a value
// fetched after a call_at includes what that call changed.
struct Tank {
    uint8_t* rdram;
    uint32_t r;
    uint32_t u32(uint32_t off) const { return kiln::read32(rdram, r + off); }
    uint8_t player() const { return kiln::read8(rdram, r + tank::kIndex); }
    uint32_t camera() const { return r + tank::kCamera; }
    uint32_t followed() const { return u32(tank::kFollowed); }
    bool camera_active() const { return kiln::read8(rdram, r + tank::kCameraActive) != 0; }
};

// The class of an object; an object of 0 has none.
uint32_t class_of(const uint8_t* rdram, uint32_t object) {
    // The value for no object equals none of the class numbers 3, 4 and 6, so callers can compare
    // classes without testing for 0 first.
    return object == 0 ? 0xFFFFFFFFu : kiln::read32(rdram, object + kClassWord);
}

// Address of a vehicle's camera mount. Each type has two mounts of 0x18 bytes, so type 3 with
// index 1 lies at 3 * 0x30 + 0x18 = 0xA8 from the table's start. The table depends on the view
// count: one for fewer than two views, another for a split screen.
uint32_t vehicle_mount(const uint8_t* rdram, uint32_t vehicle, uint32_t index) {
    const uint32_t base =
        kiln::read8(rdram, game_sound::kViewCount) < 2 ? level_models::kMountsOneView : level_models::kMountsSplit;
    return base + kMountsPerType * kiln::read32(rdram, vehicle + kVehType) + kMountSize * index;
}

uint32_t vehicle_type_record(uint32_t type) { return kVehicleTypeTable + kVehicleTypeSize * type; }

// The view moves from a class-4 vehicle: it is no longer the driven one and its loop sound stops.
void leave_driven_vehicle(uint8_t* rdram, RegisterContext* ctx, const Tank& t) {
    // Works on the object still stored as followed, so it has to run before follow replaces it.
    const uint32_t f = t.followed();
    if (class_of(rdram, f) != kClassVehicle) return;
    const uint32_t v = kiln::read32(rdram, f + kOwnRecord);
    kiln::write32(rdram, v + kVehFlags, kiln::read32(rdram, v + kVehFlags) & ~kDriven);
    call_at(rdram, ctx, kObjectStopSound, {v});
}

// The common tail of every routine that changes the followed object.
void follow(uint8_t* rdram, RegisterContext* ctx, const Tank& t, uint32_t object) {
    // Looks at the old object, so it must come before the write below; afterwards nothing would
    // tell that a choice panel and menu were open.
    if (class_of(rdram, t.followed()) == kClassChoice) {
        call_at(rdram, ctx, kPlayerPanelClear, {t.player()});
        call_at(rdram, ctx, kPlayerMenuClose, {t.player()});
    }
    // Stored even while the camera is released, because tank_camera_resume picks the object up
    // from here. It also has to precede the view refresh, which reads this field and not an
    // argument.
    kiln::write32(rdram, t.r + tank::kFollowed, object);
    if (!t.camera_active()) return;
    call_at(rdram, ctx, kCameraSetFollowed, {t.camera(), object});
    call_at(rdram, ctx, kTankViewRefresh, {t.r});
    if (class_of(rdram, object) != kClassChoice) return;
    // The choice lists live in this frame: 15 types, then 15 availability bytes.
    kiln::StackFrame lists(ctx, 0x70);
    // The lists take 15 * 4 + 15 = 75 bytes from offset 0x18 and end at 0x63, within the frame's
    // 0x70.
    const uint32_t types = lists.base() + 0x18;
    const uint32_t available = types + 4 * kChoiceRoom;
    // For a choice object this word is the record of the tank it belongs to, and the list and the
    // panel are made for that tank's player.
    const uint32_t owner = kiln::read32(rdram, object + kOwnRecord);
    call_at(rdram, ctx, kTankChoiceListBuild, {owner, types, available});
    const uint8_t player = kiln::read8(rdram, owner + tank::kIndex);
    call_at(rdram, ctx, kPlayerPanelShow, {player});
    // The object holds a position in the list, not a type: with types 1, 4 and 9 on offer,
    // position 2 means type 9. The list must therefore be built first.
    const uint32_t chosen = kiln::read32(rdram, types + 4 * kiln::read32(rdram, object + kChoiceIndex));
    call_at(rdram, ctx, kPlayerPanelSetContent, {kiln::read32(rdram, vehicle_type_record(chosen)), player});
}

}  // namespace

// Acts on one player's newly pressed buttons and then moves that tank's camera. An index of 0x7F
// means no tank and ends the call at once.
[[gnu::noinline, gnu::noipa]] void pause_request_check(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t i = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x20);
    if (i == 0x7F) return;
    const Tank t{rdram, tank_at(i)};
    const uint8_t flags = kiln::read8(rdram, t.r + tank::kFlags);
    if ((flags & kHuman) != 0 && kiln::read32(rdram, kGameModeSetting) != kModeWithoutInput) {
        const uint32_t pad = call_at_u32(rdram, ctx, kInputReadPlayerMerged, {i});
        // The masks for the mount and switch buttons come from the tank record, so they can differ
        // between players; start is a fixed bit.
        const uint32_t pressed = kiln::read32(rdram, pad + kPadPressed);
        // One frame may act on all three buttons, in this order.
        if ((pressed & t.u32(kMountButton)) != 0) call_at(rdram, ctx, kTankCameraToggle, {t.r});
        // Switching vehicles is blocked while the pause submode is running; the mount toggle above
        // has no such test.
        if ((pressed & t.u32(kSwitchButton)) != 0 && kiln::reads32(rdram, kCurrentSubmode) != kPauseSubmode) {
            call_at(rdram, ctx, kTankToggleFollow, {t.r});
        }
        // Tests the requested submode, not the current one. The request written below therefore
        // stops a second start press, also one from another player, from opening the menu again
        // before the submode has changed.
        if ((pressed & kStartButton) != 0 && kiln::reads32(rdram, kSubRequested) != kPauseSubmode) {
            call_at(rdram, ctx, kSndStopAllFlags, {2});
            call_at(rdram, ctx, kPauseMenuOpen);
            kiln::write32(rdram, kSubRequested, static_cast<uint32_t>(kPauseSubmode));
        }
    }
    // Outside the human test, so the camera also moves for a tank without a human player and in
    // the mode that takes no input.
    if ((flags & kHasView) != 0) call_at(rdram, ctx, kCameraUpdate, {t.camera()});
}

[[gnu::noinline, gnu::noipa]] void tank_camera_toggle(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x18);
    // Steps 0 to 1 and back to 0, the two mounts each vehicle type has.
    uint32_t index = t.u32(tank::kCameraMount) + 1;
    if (index == 2) index = 0;
    // Kept even when no vehicle is followed: tank_view_refresh reads it when the view next moves
    // to one.
    kiln::write32(rdram, t.r + tank::kCameraMount, index);
    const uint32_t f = t.followed();
    if (!t.camera_active() || class_of(rdram, f) != kClassVehicle) return;
    call_at(rdram, ctx, kCameraMountGlide,
            {t.camera(), vehicle_mount(rdram, kiln::read32(rdram, f + kOwnRecord), index)});
}

// Switches between the slot-0 and slot-3 vehicles by calling one of the two follow routines.
// tank_follow_second relies on slot 3 being filled, which the test for 0 here ensures.
[[gnu::noinline, gnu::noipa]] void tank_toggle_follow(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t second = t.u32(kSecondVehicle);
    if (!t.camera_active() || second == 0) return;
    // A vehicle record's first word is its object, the same kind of address as the followed field,
    // so the two can be compared directly.
    const bool on_second = kiln::read32(rdram, second) == t.followed();
    call_at(rdram, ctx, on_second ? kTankFollowVehicle : kTankFollowSecond, {t.r});
}

// Sets the camera mount and the HUD's sources for the object now followed. Wrecks and choice
// objects get the default mount and no HUD change; an object of another class than these or a
// vehicle changes nothing.
[[gnu::noinline, gnu::noipa]] void tank_view_refresh(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t f = t.followed();
    const uint32_t cls = class_of(rdram, f);
    if (cls == kClassWreck || cls == kClassChoice) {
        call_at(rdram, ctx, kCameraMountGlide, {t.camera(), kMountDefault});
        return;
    }
    if (cls != kClassVehicle) return;
    const uint32_t v = kiln::read32(rdram, f + kOwnRecord);
    call_at(rdram, ctx, kCameraMountGlide, {t.camera(), vehicle_mount(rdram, v, t.u32(tank::kCameraMount))});
    call_at(rdram, ctx, kCameraSetAttachment, {t.camera(), kVehicleAttachment});
    // At the match's first frame the camera is at the mount at once; later it flies in.
    if (kiln::read32(rdram, kFrameCounter) != 0) call_at(rdram, ctx, kCameraGlideFrom, {t.camera(), kMountFlyIn});
    // The HUD is tied to a vehicle only when it is the driven one, so a routine that makes a
    // vehicle driven must set the bit before it comes here through follow.
    if ((kiln::read32(rdram, v + kVehFlags) & kDriven) == 0) return;
    // These are indices into the vehicle's u16 table: index 3 gives the address v + 0x1F6 + 6 = v
    // + 0x1FC.
    const uint32_t weapon_a = kiln::read32(rdram, v + kVehWeaponA);
    const uint32_t weapon_b = kiln::read32(rdram, v + kVehWeaponB);
    // The HUD reads these values every frame where they live: it takes their addresses.
    call_at(rdram, ctx, kFunc800C8F00,
            {v + kVehWeaponTable + 2 * weapon_a, t.player(), kiln::read32(rdram, v + kVehType)});
    call_at(rdram, ctx, kFunc800C924C, {v + kVehWeaponTable + 2 * weapon_b, t.player(), weapon_b});
    call_at(rdram, ctx, kMenuSetPlayerValue, {v + kVehValueA, v + kVehValueB, t.player()});
    call_at(rdram, ctx, kMenuPlayerTableC, {t.r + tank::kPoints, t.player()});
    const uint32_t team_record = t.u32(tank::kTeam);
    // The game type picks which record the HUD's mode value is read from: the start of the team
    // record, the team's second score or the tank's carried count. Other types leave the HUD's
    // setting as it was.
    switch (kiln::read32(rdram, kGameType)) {
        case 0:
        case 8:
            call_at(rdram, ctx, kHudSetModeValue, {team_record, t.player()});
            break;
        case 2:
        case 7:
        case 13:
            call_at(rdram, ctx, kHudSetModeValue, {team_record + team::kScoreB, t.player()});
            break;
        case 14:
            call_at(rdram, ctx, kHudSetModeValue, {t.r + tank::kCarried, t.player()});
            break;
        default:
            break;
    }
}

// Leaves the driven bit of the vehicle followed so far as it is, unlike the two routines below,
// which clear it first.
[[gnu::noinline, gnu::noipa]] void tank_follow_object(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t object = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    follow(rdram, ctx, t, object);
}

[[gnu::noinline, gnu::noipa]] void tank_follow_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x18);
    const uint32_t v = t.u32(tank::kSlotVehicles);
    // Without a slot-0 vehicle the view falls back to the tank's choice object; -1 is returned,
    // with nothing changed, when that is missing too.
    const uint32_t object = v != 0 ? kiln::read32(rdram, v) : t.u32(tank::kChoiceObject);
    if (object == 0) return kiln::ret_s32(ctx, -1);
    // Clear first, set second: if the view is already on this vehicle, the other order would leave
    // it undriven. The bit must also be set before follow, whose refresh reads it.
    leave_driven_vehicle(rdram, ctx, t);
    if (v != 0) kiln::write32(rdram, v + kVehFlags, kiln::read32(rdram, v + kVehFlags) | kDriven);
    follow(rdram, ctx, t, object);
    kiln::ret_u32(ctx, 0);
}

// Needs a vehicle at the front of slot 3, since the record is read without a test for 0;
// tank_toggle_follow makes sure of that before it calls.
[[gnu::noinline, gnu::noipa]] void tank_follow_second(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x18);
    leave_driven_vehicle(rdram, ctx, t);
    const uint32_t v = t.u32(kSecondVehicle);
    kiln::write32(rdram, v + kVehFlags, kiln::read32(rdram, v + kVehFlags) | kDriven);
    follow(rdram, ctx, t, kiln::read32(rdram, v));
    kiln::ret_u32(ctx, 0);
}

[[gnu::noinline, gnu::noipa]] void tank_vehicle_lost(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t v = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    // Losing a vehicle that nobody drives does not touch the view; only the class-6 spawn is asked
    // for.
    if ((kiln::read32(rdram, v + kVehFlags) & kDriven) == 0) {
        call_at(rdram, ctx, kClass6Spawn, {t.r});
        return;
    }
    // The position travels in the float registers f12 and f14. They take the place of the first
    // two argument words, which is why the list below starts with two zeros.
    ctx->f12.fl = kiln::readf32(rdram, v + kVehX);
    ctx->f14.fl = kiln::readf32(rdram, v + kVehY);
    // A slot-0 vehicle gives kind 1, one from any other slot kind 2.
    const uint32_t kind = kiln::read32(rdram, v + kVehSlot) == 0 ? 1 : 2;
    const uint32_t wreck =
        call_at_u32(rdram, ctx, kClass3Spawn,
                    {0, 0, kiln::read16(rdram, v + kVehHeading), kiln::read8(rdram, v + kVehArea), kind, t.player()});
    follow(rdram, ctx, t, wreck);
}

// Creates a vehicle of the given type at the first free entry of the tank's start row and moves
// the view to it. Returns 0, or -1 when all five entries are taken or nothing could be created;
// the view then stays where it is.
[[gnu::noinline, gnu::noipa]] void tank_spawn_vehicle(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t type = kiln::arg_u32(ctx, 1);
    const uint32_t no_items = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x60);
    const uint32_t row = t.u32(tank::kStartRow);
    uint32_t entry = 0;
    for (uint32_t j = 0; j < kStartEntries && entry == 0; ++j) {
        const uint32_t e = row + kStartEntrySize * j;
        // The spot test gets whole coordinates cut towards zero, so 120.9 is tested as 120; the
        // request below copies the entry's exact floats.
        const auto x = static_cast<int16_t>(kiln::trunc_w(kiln::readf32(rdram, e + 0x0)));
        const auto y = static_cast<int16_t>(kiln::trunc_w(kiln::readf32(rdram, e + 0x4)));
        const uint32_t free = call_at_u32(rdram, ctx, kVehicleSpotTest,
                                          {type, static_cast<uint32_t>(int32_t{x}), static_cast<uint32_t>(int32_t{y}),
                                           kiln::read16(rdram, e + 0x8), kiln::read8(rdram, e + 0xA), 1, 0, 0});
        if (free != 0) entry = e;
    }
    if (entry == 0) return kiln::ret_s32(ctx, -1);
    // The request's 11 words run from 0x28 to 0x54, inside the frame's 0x60 bytes.
    const uint32_t a = frame.base() + 0x28;  // the creation request, in this frame
    kiln::writef32(rdram, a + 0x00, kiln::readf32(rdram, entry + 0x0));
    kiln::writef32(rdram, a + 0x04, kiln::readf32(rdram, entry + 0x4));
    kiln::writef32(rdram, a + 0x08, 0.0f);
    kiln::write16(rdram, a + 0x0C, kiln::read16(rdram, entry + 0x8));
    kiln::write8(rdram, a + 0x0E, kiln::read8(rdram, entry + 0xA));
    kiln::write8(rdram, a + 0x0F, t.player());
    kiln::write32(rdram, a + 0x10, type);
    kiln::write32(rdram, a + 0x14, 0);
    kiln::write32(rdram, a + 0x18, 4);
    kiln::write32(rdram, a + 0x1C, kDriven);
    // A non-zero third argument leaves both item words 0; otherwise the tank's two words are
    // handed on.
    kiln::write32(rdram, a + 0x20, no_items == 0 ? t.u32(tank::kItemKinds) : 0);
    kiln::write32(rdram, a + 0x24, no_items == 0 ? t.u32(tank::kItemKinds + 4) : 0);
    kiln::write32(rdram, a + 0x28, 0);
    const uint32_t vehicle = call_at_u32(rdram, ctx, kClass4Spawn, {a});
    // A full pool or vehicle table creates nothing: the view stays on what it follows.
    if (vehicle == 0) return kiln::ret_s32(ctx, -1);
    follow(rdram, ctx, t, kiln::read32(rdram, vehicle));
    kiln::ret_u32(ctx, 0);
}

// Points the camera at another object without touching the tank's followed field. While the active
// byte is 0, follow stores new objects but leaves the camera alone, so the object given here stays
// in view until the camera is resumed.
[[gnu::noinline, gnu::noipa]] void tank_camera_release(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t object = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x18);
    kiln::write8(rdram, t.r + tank::kCameraActive, 0);
    call_at(rdram, ctx, kCameraSetFollowed, {t.camera(), object});
}

[[gnu::noinline, gnu::noipa]] void tank_camera_resume(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    kiln::StackFrame frame(ctx, 0x18);
    // An active camera already shows the followed object, so a repeated call does not start the
    // glide again.
    if (t.camera_active()) return;
    kiln::write8(rdram, t.r + tank::kCameraActive, 1);
    // Uses the object stored now, which may differ from the one followed when the camera was
    // released.
    call_at(rdram, ctx, kCameraSetFollowed, {t.camera(), t.followed()});
    call_at(rdram, ctx, kTankViewRefresh, {t.r});
}

[[gnu::noinline, gnu::noipa]] void tank_choice_clear(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t r = kiln::arg_u32(ctx, 0);
    const uint32_t k = kiln::arg_u32(ctx, 1);
    // Only the low five bits of k count for the shift. Clearing entry 2 from 0x05 leaves 0x01;
    // clearing entry 0 from that leaves 0, and then all five entries are open again.
    const uint32_t left = kiln::read8(rdram, r + tank::kRosterChoice) & ~(1u << (k & 31));
    kiln::write8(rdram, r + tank::kRosterChoice, static_cast<uint8_t>(left != 0 ? left : kAllChoices));
}

// Fills the caller's two lists, types as words and availability as bytes, and returns the number
// of entries. The caller must provide room for 15 of each.
[[gnu::noinline, gnu::noipa]] void tank_choice_list_build(uint8_t* rdram, RegisterContext* ctx) {
    const Tank t{rdram, kiln::arg_u32(ctx, 0)};
    const uint32_t types = kiln::arg_u32(ctx, 1);
    const uint32_t available = kiln::arg_u32(ctx, 2);
    kiln::StackFrame frame(ctx, 0x20);
    const uint32_t game_type = kiln::read32(rdram, kGameType);
    // Outside game types 7 to 14 the five types come from the tank's roster, and the choice bits,
    // not credits, decide which are available.
    if (game_type < 7 || game_type > 14) {
        const uint32_t roster = call_at_u32(rdram, ctx, kTankTypeRecord, {t.u32(tank::kRosterId)});
        const uint8_t bits = kiln::read8(rdram, t.r + tank::kRosterChoice);
        for (uint32_t k = 0; k < 5; ++k) {
            kiln::write32(rdram, types + 4 * k, kiln::read32(rdram, roster + 4 * k));
            kiln::write8(rdram, available + k, static_cast<uint8_t>((bits >> k) & 1));
        }
        return kiln::ret_u32(ctx, 5);
    }
    const uint32_t allowed = kiln::read32(rdram, kiln::read32(rdram, kCurrentStepRecord) + kMissionTypes);
    const int32_t credits = kiln::reads32(rdram, t.u32(tank::kTeam) + team::kCredits);
    uint32_t n = 0;
    for (uint32_t type = 0; type < kChoiceRoom; ++type) {
        // Allowed types are packed without gaps: a mask of 0x12 writes types 1 and 4 at positions
        // 0 and 1 and returns 2.
        if (((allowed >> type) & 1) == 0) continue;
        kiln::write32(rdram, types + 4 * n, type);
        const int32_t price = kiln::reads32(rdram, vehicle_type_record(type) + kVehicleTypePrice);
        // A type the team cannot pay for stays in the list, marked 0. Credits equal to the price
        // are enough, and the comparison is signed.
        kiln::write8(rdram, available + n, credits >= price ? 1 : 0);
        ++n;
    }
    kiln::ret_u32(ctx, n);
}

}  // namespace game
