#include "level_objects/broadcast.hpp"

#include "kiln/gamecode.hpp"
#include "match/match_state.hpp"
#include "objects/object_pool.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace radial;

constexpr int16_t kListEnd = -1;

uint32_t entry_at(uint32_t table, uint32_t i) { return table + kEntrySize * i; }
int32_t distance_of(const uint8_t* rdram, uint32_t entry) { return kiln::reads32(rdram, entry + kDistance); }

// The event routine of the record's class, 0 when the class takes no events.
uint32_t event_routine(const uint8_t* rdram, uint32_t record) {
    const uint32_t c = kiln::read32(rdram, record + obj::kClass);
    return kiln::read32(rdram, kObjClassTable + 12 * c + obj::kEvent);
}

void swap_entries(uint8_t* rdram, uint32_t a, uint32_t b) {
    for (uint32_t o = 0; o < kEntrySize; o += 4) {
        const uint32_t t = kiln::read32(rdram, a + o);
        kiln::write32(rdram, a + o, kiln::read32(rdram, b + o));
        kiln::write32(rdram, b + o, t);
    }
}

// Offers the hit to the entry's object unless its record was freed or reused since the start; an
// object that accepts is not offered it again.
void deliver(uint8_t* rdram, RegisterContext* ctx, uint32_t entry, uint32_t hit, uint32_t answer) {
    const uint32_t record = kiln::read32(rdram, entry + kRecord);
    if (kiln::read32(rdram, record + obj::kSerial) != kiln::read32(rdram, entry + kSerial)) return;
    const uint32_t event = event_routine(rdram, record);
    if (event == 0) return;
    kiln::write8(rdram, answer + kAnswerFlag, 0);
    call_at(rdram, ctx, event, {record, 0, kEventHit, hit, answer});
    if (kiln::read8(rdram, answer + kAnswerFlag) != 0) kiln::write32(rdram, entry + kSerial, kAcceptedSerial);
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void radial_entries_sort(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t first = kiln::arg_u32(ctx, 0);
    const int32_t n = kiln::arg_s32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x30);
    if (n < 2) return;
    auto key = [&](int32_t i) { return distance_of(rdram, entry_at(first, static_cast<uint32_t>(i))); };
    auto swap = [&](int32_t a, int32_t b) {
        swap_entries(rdram, entry_at(first, static_cast<uint32_t>(a)), entry_at(first, static_cast<uint32_t>(b)));
    };
    if (n == 2) {
        if (key(1) < key(0)) swap(0, 1);
        return;
    }
    const int32_t pivot = key(0);
    int32_t i = 1;
    int32_t j = n - 1;
    while (i < j) {
        if (key(i) > pivot) {
            if (key(j) < pivot) {
                swap(i, j);
            } else {
                --j;
            }
        } else {
            ++i;
        }
    }
    auto sort = [&](int32_t from, int32_t count) {
        kiln::call(rdram, ctx, radial_entries_sort,
                   {entry_at(first, static_cast<uint32_t>(from)), static_cast<uint32_t>(count)});
    };
    if (key(i) < pivot) {
        swap(0, i);
        sort(0, i);
        sort(i + 1, n - i - 1);
    } else {
        swap(0, i - 1);
        sort(0, i - 1);
        sort(i, n - i);
    }
}

[[gnu::noinline, gnu::noipa]] void radial_event_end(uint8_t* rdram, RegisterContext*) {
    if (kiln::read8(rdram, kPriority) == kGoalPriority) {
        kiln::write32(rdram, kMatchLimit, kiln::read32(rdram, kMatchLimit) - 1);
    }
    kiln::write8(rdram, kPriority, 0);
}

[[gnu::noinline, gnu::noipa]] void radial_event_start(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t centre = kiln::arg_u32(ctx, 0);
    const auto area = static_cast<uint8_t>(kiln::arg_u32(ctx, 1));
    const uint32_t param_a = kiln::arg_u32(ctx, 2);
    const uint32_t param_b = kiln::arg_u32(ctx, 3);
    const auto priority = static_cast<uint8_t>(kiln::stack_arg_u32(rdram, ctx, 4));
    const uint32_t param_c = kiln::stack_arg_u32(rdram, ctx, 5);
    if (kiln::read8(rdram, kPriority) >= priority) return kiln::ret_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x48);
    const uint32_t query = frame.base() + 0x20;
    const uint32_t answer = query + kQuerySize;

    const float cx = kiln::readf32(rdram, centre);
    const float cy = kiln::readf32(rdram, centre + 4);
    kiln::writef32(rdram, kCentre, cx);
    kiln::writef32(rdram, kCentre + 4, cy);
    kiln::write8(rdram, kArea, area);
    kiln::write32(rdram, kCleared, 0);
    kiln::write32(rdram, kCount, 0);
    kiln::write32(rdram, kParamB, param_b);
    kiln::write32(rdram, kParamA, param_a);
    kiln::write32(rdram, kParamC, param_c);
    kiln::write8(rdram, kPriority, priority);
    kiln::write8(rdram, query + kQueryArea, area);
    kiln::write32(rdram, query + kQueryParamC, param_c);

    for (uint32_t c = 0; c < kObjClasses; ++c) {
        const uint32_t event = kiln::read32(rdram, kObjClassTable + 12 * c + obj::kEvent);
        if (event == 0) continue;
        for (int16_t at = kiln::reads16(rdram, kObjClassListHeads + 2 * c); at != kListEnd;) {
            const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(static_cast<uint16_t>(at));
            kiln::write8(rdram, answer + kAnswerFlag, 0);
            call_at(rdram, ctx, event, {record, 0, kEventQuery, query, answer});
            const uint8_t flag = kiln::read8(rdram, answer + kAnswerFlag);
            const uint32_t count = kiln::read32(rdram, kCount);
            if (flag != 0 && count < kEntries) {
                int32_t distance = kEveryStep;
                if (flag != kAnswerEveryStep) {
                    const auto dx = static_cast<uint32_t>(kiln::trunc_w(cx - kiln::readf32(rdram, answer + kAnswerX)));
                    const auto dy = static_cast<uint32_t>(kiln::trunc_w(cy - kiln::readf32(rdram, answer + kAnswerY)));
                    distance = static_cast<int32_t>(dx * dx + dy * dy);
                }
                const uint32_t entry = entry_at(kTable, count);
                kiln::write32(rdram, entry + kRecord, record);
                kiln::write32(rdram, entry + kSerial, kiln::read32(rdram, record + obj::kSerial));
                kiln::write32(rdram, entry + kDistance, static_cast<uint32_t>(distance));
                kiln::write32(rdram, kCount, count + 1);
            }
            at = kiln::reads16(rdram, record + obj::kNext);
        }
    }

    const uint32_t count = kiln::read32(rdram, kCount);
    kiln::call(rdram, ctx, radial_entries_sort, {kTable, count});
    uint32_t index = 0;
    while (index < count && distance_of(rdram, entry_at(kTable, index)) == kEveryStep) ++index;
    kiln::write32(rdram, kIndex, index);
    kiln::ret_u32(ctx, 1);
}

[[gnu::noinline, gnu::noipa]] void radial_event_step(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t radius = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x50);
    const uint32_t hit = frame.base() + 0x20;
    const uint32_t answer = hit + kHitSize;
    const uint32_t squared = radius * radius;
    kiln::write32(rdram, hit + kHitCentreX, kiln::read32(rdram, kCentre));
    kiln::write32(rdram, hit + kHitCentreY, kiln::read32(rdram, kCentre + 4));
    kiln::write32(rdram, hit + kHitRadiusSquared, squared);
    kiln::write32(rdram, hit + kHitParamA, kiln::read32(rdram, kParamA));
    kiln::write32(rdram, hit + kHitParamC, kiln::read32(rdram, kParamC));
    kiln::write32(rdram, hit + kHitParamB, kiln::read32(rdram, kParamB));
    kiln::write8(rdram, hit + kHitArea, kiln::read8(rdram, kArea));

    const auto count = kiln::reads32(rdram, kCount);
    if (count >= 1 && distance_of(rdram, kTable) == kEveryStep) {
        for (int32_t k = 0; k < count && distance_of(rdram, entry_at(kTable, static_cast<uint32_t>(k))) == kEveryStep;
             ++k) {
            deliver(rdram, ctx, entry_at(kTable, static_cast<uint32_t>(k)), hit, answer);
        }
    }
    for (int32_t index = kiln::reads32(rdram, kIndex); index < count; ++index) {
        const uint32_t entry = entry_at(kTable, static_cast<uint32_t>(index));
        if (static_cast<int32_t>(squared) < distance_of(rdram, entry)) break;
        deliver(rdram, ctx, entry, hit, answer);
        kiln::write32(rdram, kIndex, static_cast<uint32_t>(index + 1));
    }
}

[[gnu::noinline, gnu::noipa]] void ramp_value(uint8_t* rdram, RegisterContext* ctx) {
    const auto amount = static_cast<float>(kiln::arg_s32(ctx, 0));
    const auto squared = static_cast<float>(kiln::arg_s32(ctx, 1));
    const float end = kiln::readf32(rdram, kRampRadius);
    const float scale = (end - squared) / end * kiln::readf32(rdram, kRampSlope) + kiln::readf32(rdram, kRampFloor);
    kiln::ret_s32(ctx, kiln::trunc_w(amount * scale));
}

[[gnu::noinline, gnu::noipa]] void radial_event_reset(uint8_t* rdram, RegisterContext*) {
    kiln::write8(rdram, kPriority, 0);
}

}  // namespace game
