// Track trains: object class 1 is a train (its track between two level points, its motion along it
// and its engine sound), class 2 one of its up to six cars, chained from the train. The train moves,
// draws and ends its cars; each car takes hits on its own, burns, sets its neighbours on fire or
// turns into a wreck. The level loader creates a train from a placement record; the vehicle movement
// asks which car leads a moving train; the scripted sequences move trains along their tracks. Main
// thread only, as the object passes are.
//
// Guards the console did not have: when a car whose end ends the train (kind 3) is destroyed, the
// train's other cars are freed with it, their cell entities too, so nothing is left that names the
// freed train; the leading car of a record that is no longer a live train is 0; kinds 5 and 7 or more
// start with 0 hit points instead of whatever the reused record held; an answer address of 0 is never
// written.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

namespace train {
constexpr uint32_t kTrainClass = 1;
constexpr uint32_t kCarClass = 2;
constexpr uint32_t kCars = 6;

// Placement record.
constexpr uint32_t kPlaceMode = 0x01;   // byte
constexpr uint32_t kPlaceStart = 0x04;  // s32 point id
constexpr uint32_t kPlaceEnd = 0x08;    // s32 point id
constexpr uint32_t kPlaceSpeed = 0x0C;  // u16
constexpr uint32_t kPlaceWait = 0x0E;   // u16
constexpr uint32_t kPlaceCars = 0x10;   // 6 x s32 descriptor offsets, -1 none
constexpr uint32_t kAreaCarDescriptors = 0x10;
constexpr uint32_t kAreaBounds = 0x14;
// Car descriptor.
constexpr uint32_t kDescKind = 0x01;    // byte
constexpr uint32_t kDescLength = 0x02;  // s16
constexpr uint32_t kDescModels = 0x04;  // 4 x u16: intact, second, third, wreck
constexpr uint16_t kNoModel = 0xFFFF;

// Train record (class 1).
constexpr uint32_t kStartX = 0x0C;       // f32
constexpr uint32_t kStartY = 0x10;       // f32
constexpr uint32_t kTrackLength = 0x14;  // f32
constexpr uint32_t kHeight = 0x18;       // f32
constexpr uint32_t kSolidFrom = 0x1C;    // f32
constexpr uint32_t kSolidTo = 0x20;      // f32
constexpr uint32_t kHeading = 0x24;      // u16
constexpr uint32_t kArea = 0x26;         // byte
constexpr uint32_t kTrainLength = 0x28;  // f32
constexpr uint32_t kPosition = 0x2C;     // f32
constexpr uint32_t kFirstCar = 0x30;
constexpr uint32_t kSpeed = 0x34;     // u16
constexpr uint32_t kWait = 0x36;      // u16
constexpr uint32_t kStamp = 0x38;     // s32
constexpr uint32_t kMode = 0x3C;      // byte
constexpr uint32_t kState = 0x3D;     // byte
constexpr uint32_t kLastStep = 0x3E;  // s16
constexpr uint32_t kSound = 0x40;

enum Mode : uint8_t { kShuttle = 0, kOneWay = 1 };
enum State : uint8_t { kTowardB = 0, kTowardA = 1, kWaitingAtA = 2, kWaitingAtB = 3 };

// Car record (class 2).
constexpr uint32_t kKind = 0x0C;  // s32
constexpr uint32_t kTrain = 0x10;
constexpr uint32_t kNextCar = 0x14;
constexpr uint32_t kRear = 0x18;       // f32
constexpr uint32_t kWidth = 0x1C;      // s16
constexpr uint32_t kLength = 0x1E;     // s16
constexpr uint32_t kCarHeight = 0x20;  // s16
constexpr uint32_t kEntity = 0x22;     // s16, -1 none
constexpr uint32_t kDrawn = 0x24;
constexpr uint32_t kModel2 = 0x28;
constexpr uint32_t kModelWreck = 0x2C;
constexpr uint32_t kModel3 = 0x30;
constexpr uint32_t kHitPoints = 0x34;  // s32
constexpr uint32_t kStartHitPoints = 0x38;
constexpr uint32_t kWreckHeight = 0x3C;  // s16

constexpr int32_t kBurning = -100;
constexpr int32_t kDestroyed = -1;
constexpr int32_t kSturdy = 200000;
constexpr uint32_t kCarEntityKind = 0x200000;
constexpr uint32_t kEngineSound = 44;

// Constants of the game image.
constexpr uint32_t kSolidFromValue = 0x80076B6C;
constexpr uint32_t kSolidToMargin = 0x80076B68;
constexpr uint32_t kOneWayMargin = 0x80076AF0;
constexpr uint32_t kShuttleMarginB = 0x80076AE8;
constexpr uint32_t kShuttleMarginA = 0x80076AEC;
constexpr uint32_t kSoundPointDivisor = 0x80076AF4;
constexpr uint32_t kSoundThreshold = 0x80076AF8;  // f64
constexpr uint32_t kSoundStartLevel = 0x80076B00;
constexpr uint32_t kSoundLevel = 0x80076B04;
constexpr uint32_t kRampB = 0x80076AD0;
constexpr uint32_t kRampMinStart = 0x80076AD4;
constexpr uint32_t kRampMinEnd = 0x80076AD8;
constexpr uint32_t kRampA = 0x80076ADC;
constexpr uint32_t kRampMinA = 0x80076AE0;
constexpr uint32_t kRampDivisor = 0x80076AE4;
constexpr uint32_t kMatrixTemplate = 0x80076B24;
constexpr uint32_t kBlastEffect = 0x80115BC8;
}  // namespace train

// 0x800EF770: a0 placement, a1 level record, sp+0x14 area entry index.
void func_800EF770(uint8_t* rdram, RegisterContext* ctx);
// a0 train, a1 result word (1 = free the train).
void class1_update(uint8_t* rdram, RegisterContext* ctx);
void class1_draw(uint8_t* rdram, RegisterContext* ctx);
// a0 train: stops its engine sound.
void class1_event(uint8_t* rdram, RegisterContext* ctx);
// a0 car, a1 sender, a2 code, a3 hit record, sp+0x10 answer word.
void class2_event(uint8_t* rdram, RegisterContext* ctx);
// f12 highest position, f14 position, a2 speed (f32 bits), a3 1 constant speed / 0 ramped, sp+0x10
// direction (0 toward B, 1 toward A); f0 the signed step.
void class1_speed_step(uint8_t* rdram, RegisterContext* ctx);
// a0 train, a1 new position (f32 bits).
void class1_move_cars(uint8_t* rdram, RegisterContext* ctx);
// a0 car: its cell entity at its centre.
void class2_cell_enter(uint8_t* rdram, RegisterContext* ctx);
// a0 car, a1 1 burning / 0 destroyed.
void class2_burn(uint8_t* rdram, RegisterContext* ctx);
// a0 car: turns into its wreck in place.
void class2_wreck(uint8_t* rdram, RegisterContext* ctx);
// a0 train; v0 the leading car of its motion, 0 for a record that is no longer a train.
void class1_leading_car(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
