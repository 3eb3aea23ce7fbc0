// A tank's view and the vehicles it drives: once per frame the human player's camera-mount, view-switch
// and pause buttons and the camera update; the routines that move the view to another followed object
// (the driven vehicle, the second vehicle, the vehicle-choice object, the wreck after a loss, a watched
// weapon) and keep the driven-vehicle flag, the camera mount and the player's menu in step; the list of
// vehicle types a tank may choose; and the creation of a chosen vehicle at the tank's start row. Main
// thread only. A followed object of 0 counts as of no class; a vehicle that cannot be created leaves the
// view where it is and reports -1.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"
#include "sound/helpers.hpp"

namespace game {

// Camera mounts of the image (24 bytes each).
constexpr uint32_t kMountDefault = 0x80122330;
constexpr uint32_t kMountFlyIn = 0x80122348;
constexpr uint32_t kSubRequested = 0x802195C8;

// a0 tank index (0x7F none): the human player's buttons, then the camera of a tank with a view.
void pause_request_check(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record: the other camera mount.
void tank_camera_toggle(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record: the view to the other of the slot-0 and slot-3 vehicles.
void tank_toggle_follow(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record: camera mount and menu data for the followed object.
void tank_view_refresh(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 object: the view follows it.
void tank_follow_object(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record -> v0 0, or -1 (nothing changed) when there is neither slot-0 vehicle nor choice object.
void tank_follow_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record with a slot-3 vehicle -> v0 0.
void tank_follow_second(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 the vehicle record lost.
void tank_vehicle_lost(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 vehicle type, a2 1 for a vehicle without the tank's items -> v0 0, or -1 when no start
// entry is free or the vehicle could not be created (the view then stays).
void tank_spawn_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 object: the camera watches the object while the followed object stays.
void tank_camera_release(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record: the camera back on the followed object.
void tank_camera_resume(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 roster entry: uses it up; when none is left all five come back.
void tank_choice_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 tank record, a1 s32 list of vehicle types, a2 byte list of availability (room for 15) -> v0 count.
void tank_choice_list_build(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
