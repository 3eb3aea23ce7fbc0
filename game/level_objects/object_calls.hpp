// The addresses of the routines that the level objects, weapons and effects call in the framework,
// the system library, the views and the draw queues; the calls go through the address map
// (system/calls.hpp), so a hook, a mod or a test's recording stand-in answers where the console's code
// jumped. The helpers that wrap such calls live below every caller, in system/.
#pragma once

#include <cstdint>

#include "kiln/gamecode.hpp"
#include "system/calls.hpp"

namespace game::object_calls {

constexpr uint32_t kObjpoolAlloc = 0x800A18D0;
constexpr uint32_t kObjpoolFree = 0x800A1BE0;
constexpr uint32_t kRandomFloat = 0x8009D8A0;
constexpr uint32_t kRandomU32 = 0x8009D914;
constexpr uint32_t kSinLookup = 0x8009D4B0;
constexpr uint32_t kCosLookup = 0x8009D510;
constexpr uint32_t kSfxPlayAt = 0x80097FB4;
constexpr uint32_t kEffectSpawn = 0x800A5BD8;
constexpr uint32_t kViewsVisibleMask = 0x800AD14C;
constexpr uint32_t kViewsVisibleMaskShape = 0x800ACF20;
constexpr uint32_t kViewsVisibleMaskB = 0x800ACFE0;
constexpr uint32_t kObjectLightDl = 0x800AA058;
constexpr uint32_t kLightEntryWord = 0x800AA598;
constexpr uint32_t kObjectDrawInViews = 0x800AE4D0;
constexpr uint32_t kModelBuildViewLists = 0x800AD9A8;
constexpr uint32_t kObjectDrawTexturedViews = 0x800AD6A8;
constexpr uint32_t kDrawQueueAdd = 0x8007B1F0;
constexpr uint32_t kVtxpoolAlloc = 0x8007B190;
constexpr uint32_t kVtxpoolAllocCopy = 0x8007B0E4;
constexpr uint32_t kDlMaxVertexExtent = 0x80079570;
constexpr uint32_t kLibBlockCopy = 0x80102C00;
constexpr uint32_t kCellEntityFree = 0x800B22F8;
constexpr uint32_t kCellEntityQuery = 0x800B129C;
constexpr uint32_t kCellEntityCreateOriented = 0x800B1898;
constexpr uint32_t kCellEntityPlaceModel = 0x800DF89C;
constexpr uint32_t kBankModelRecord = 0x800DF758;
constexpr uint32_t kLevelPieceAdd = 0x800DF558;
constexpr uint32_t kCellSegmentQuery = 0x800B49E0;
constexpr uint32_t kWeaponFire = 0x800DC968;
constexpr uint32_t kMtx4Identity = 0x8009EEE0;
constexpr uint32_t kMtx4SetTranslation = 0x8009EF30;
constexpr uint32_t kMtx4RotationAxisB = 0x8009EFD4;
constexpr uint32_t kMtx4FromAnglesPos = 0x8009F090;
constexpr uint32_t kMtx4TransformPoint = 0x8009F288;
constexpr uint32_t kMtx4CopyRows = 0x8009F444;
constexpr uint32_t kMtx4Multiply = 0x8009F4B4;
constexpr uint32_t kMtx4Scale = 0x8009F824;
constexpr uint32_t kMtx4RotateX = 0x8009F8A0;
constexpr uint32_t kMtx4RotateY = 0x8009FA04;
constexpr uint32_t kMtx4RotateZ = 0x8009FB68;
constexpr uint32_t kMtx4LookAt = 0x8009FFB8;

// The frame step of the match (the frame counter and the view count are the match state's).
constexpr uint32_t kFrameStep = 0x80219488;

}  // namespace game::object_calls
