#include "level_objects/broadcast.hpp"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "objects/object_pool.hpp"
#include "state/match_state.hpp"
#include "system/calls.hpp"

namespace game {

namespace {

using namespace radial;

constexpr int16_t kListEnd = -1;

uint32_t entry_at(uint32_t table, uint32_t i) { return table + kEntrySize * i; }
int32_t distance_of(const uint8_t* rdram, uint32_t entry) { return kiln::reads32(rdram, entry + kDistance); }

// The event routines of the classes a step has delivered to, so that a step over hundreds of objects
// of one class finds their routine once. The class's slot is still read for every delivery, as the
// game's loop did: a slot changed by an event routine is looked up again.
class EventRoutines {
public:
    TranslatedFunction* of(const uint8_t* rdram, uint32_t record) {
        const uint32_t c = kiln::read32(rdram, record + obj::kClass);
        const uint32_t event = kiln::read32(rdram, camera::kObjClassTable + 12 * c + obj::kEvent);
        if (event == 0) return nullptr;
        if (c >= kObjClasses) return function_at(event);
        Resolved& r = resolved_[c];
        if (r.vram != event || r.routine == nullptr) r = {event, function_at(event)};
        return r.routine;
    }

private:
    struct Resolved {
        uint32_t vram = 0;
        TranslatedFunction* routine = nullptr;
    };
    std::array<Resolved, kObjClasses> resolved_{};
};

// An event to one object: a0 record, a1 no sender, a2 code, a3 data, sp+0x10 answer. Sets them one
// by one: what kiln::call builds from a list is read back wider than it was stored, a stall per call.
void send_event(uint8_t* rdram, RegisterContext* ctx, TranslatedFunction* routine, uint32_t record, uint32_t code,
                uint32_t data, uint32_t answer) {
    ctx->r4 = kiln::sext32(record);
    ctx->r5 = 0;
    ctx->r6 = kiln::sext32(code);
    ctx->r7 = kiln::sext32(data);
    kiln::write32(rdram, ctx->r29 + 0x10, answer);
    routine(rdram, ctx);
}

// Offers the hit to the entry's object unless its record was freed or reused since the start; an
// object that accepts is not offered it again.
void deliver(uint8_t* rdram, RegisterContext* ctx, EventRoutines& routines, uint32_t entry, uint32_t hit,
             uint32_t answer) {
    const uint32_t record = kiln::read32(rdram, entry + kRecord);
    if (kiln::read32(rdram, record + obj::kSerial) != kiln::read32(rdram, entry + kSerial)) return;
    TranslatedFunction* const routine = routines.of(rdram, record);
    if (routine == nullptr) return;
    kiln::write8(rdram, answer + kAnswerFlag, 0);
    send_event(rdram, ctx, routine, record, kEventHit, hit, answer);
    if (kiln::read8(rdram, answer + kAnswerFlag) != 0) kiln::write32(rdram, entry + kSerial, kAcceptedSerial);
}

// The game sorts the table with a recursive partition sort that is not stable: entries at equal
// distance end up in an order that only that sort's own steps decide, and both the delivery order
// and the table left in memory follow it. A radix sort settles the order alone when all distances
// differ. Otherwise the partition steps are replayed on host copies, but only over ranges that hold
// equal distances: a range of distinct distances has one sorted order, whatever steps reach it.
class EntrySorter {
public:
    void sort(uint8_t* rdram, uint32_t first, uint32_t n) {
        if (entries_.size() < n) grow(n);
        Entry* entries = entries_.data();
        uint64_t* items = items_.data();
        for (uint32_t i = 0; i < n; ++i) {
            const uint32_t entry = entry_at(first, i);
            const int32_t distance = distance_of(rdram, entry);
            entries[i] = {kiln::read32(rdram, entry + kRecord), kiln::read32(rdram, entry + kSerial), distance};
            items[i] = (uint64_t{static_cast<uint32_t>(distance) ^ 0x80000000u} << 32) | i;  // signed order
        }
        const uint64_t* sorted = radix_sort(items, spare_.data(), n);
        uint32_t* order = order_.data();
        uint32_t ties = 0;
        order[0] = static_cast<uint32_t>(sorted[0]);
        for (uint32_t k = 1; k < n; ++k) {
            order[k] = static_cast<uint32_t>(sorted[k]);
            ties |= (sorted[k] >> 32) == (sorted[k - 1] >> 32) ? 1 : 0;
        }
        if (ties != 0) replay_all(sorted, n);
        for (uint32_t k = 0; k < n; ++k) {
            const Entry& e = entries[order[k]];
            const uint32_t entry = entry_at(first, k);
            kiln::write32(rdram, entry + kRecord, e.record);
            kiln::write32(rdram, entry + kSerial, e.serial);
            kiln::write32(rdram, entry + kDistance, static_cast<uint32_t>(e.distance));
        }
    }

private:
    struct Entry {
        uint32_t record;
        uint32_t serial;
        int32_t distance;
    };

    void grow(uint32_t n) {
        for (auto* v : {&order_, &group_start_, &ties_before_, &above_, &below_, &scratch_}) v->resize(n);
        entries_.resize(n);
        items_.resize(n);
        spare_.resize(n);
        keys_.resize(n);
    }

    // By the high words, least significant byte first, skipping bytes that all keys share; the
    // result is in one of the two buffers.
    static const uint64_t* radix_sort(uint64_t* from, uint64_t* to, uint32_t n) {
        uint32_t counts[4][256] = {};
        for (uint32_t i = 0; i < n; ++i) {
            const auto key = static_cast<uint32_t>(from[i] >> 32);
            ++counts[0][key & 0xFF];
            ++counts[1][(key >> 8) & 0xFF];
            ++counts[2][(key >> 16) & 0xFF];
            ++counts[3][key >> 24];
        }
        for (uint32_t d = 0; d < 4; ++d) {
            const uint32_t shift = 32 + 8 * d;
            uint32_t* count = counts[d];
            if (count[(from[0] >> shift) & 0xFF] == n) continue;
            uint32_t sum = 0;
            for (uint32_t b = 0; b < 256; ++b) {
                const uint32_t c = count[b];
                count[b] = sum;
                sum += c;
            }
            for (uint32_t i = 0; i < n; ++i) to[count[(from[i] >> shift) & 0xFF]++] = from[i];
            std::swap(from, to);
        }
        return from;
    }

    void replay_all(const uint64_t* sorted, uint32_t n) {
        uint32_t start = 0;
        for (uint32_t k = 0; k < n; ++k) {
            const bool tie = k > 0 && (sorted[k] >> 32) == (sorted[k - 1] >> 32);
            if (!tie) start = k;
            group_start_[order_[k]] = start;
            ties_before_[k] = k == 0 ? 0 : ties_before_[k - 1] + (tie ? 1 : 0);
        }
        // The replay starts from the table as it was.
        for (uint32_t k = 0; k < n; ++k) {
            order_[k] = k;
            keys_[k] = entries_[k].distance;
        }
        replay(0, n);
    }

    // The game's partition steps over positions [lo, lo + m) of order_ (and keys_ beside it);
    // ranges without equal distances take their sorted order at once.
    void replay(uint32_t lo, uint32_t m) {
        while (m >= 2) {
            if (ties_before_[lo + m - 1] == ties_before_[lo]) return place(lo, m);
            uint32_t* w = order_.data() + lo;
            int32_t* key = keys_.data() + lo;
            auto swap = [&](uint32_t a, uint32_t b) {
                std::swap(w[a], w[b]);
                std::swap(key[a], key[b]);
            };
            if (m == 2) {
                if (key[1] < key[0]) swap(0, 1);
                return;
            }
            // The game scans in from both ends and swaps each entry above the pivot (from the left)
            // with one below it (from the right) while the two scans have not met; entries equal to
            // the pivot never move. So the k-th above from the left meets the k-th below from the right.
            const int32_t pivot = key[0];
            uint32_t* above = above_.data();
            uint32_t* below = below_.data();  // ascending: the k-th from the right is below[nb - 1 - k]
            uint32_t na = 0;
            uint32_t nb = 0;
            for (uint32_t r = 1; r < m; ++r) {
                const int32_t k = key[r];
                above[na] = r;
                below[nb] = r;
                na += k > pivot ? 1 : 0;
                nb += k < pivot ? 1 : 0;
            }
            uint32_t swaps = 0;
            while (swaps < na && swaps < nb && above[swaps] < below[nb - 1 - swaps]) {
                swap(above[swaps], below[nb - 1 - swaps]);
                ++swaps;
            }
            // Where the scans meet: the left one stops at the next entry above the pivot unless it
            // reaches the right one first.
            const uint32_t right = swaps > 0 ? below[nb - swaps] : m - 1;
            const uint32_t i = swaps < na ? std::min(above[swaps], right) : right;
            const uint32_t split = key[i] < pivot ? i : i - 1;
            swap(0, split);
            // The two sides are independent: the smaller one first, the larger one in this loop.
            const uint32_t right_count = m - split - 1;
            if (split < right_count) {
                replay(lo, split);
                lo += split + 1;
                m = right_count;
            } else {
                replay(lo + split + 1, right_count);
                m = split;
            }
        }
    }

    // Positions [lo, lo + m) hold distinct distances: each entry goes to its distance's sorted
    // position, or to lo where entries of that distance sorted before the range.
    void place(uint32_t lo, uint32_t m) {
        std::copy_n(order_.begin() + lo, m, scratch_.begin());
        for (uint32_t t = 0; t < m; ++t) {
            const uint32_t e = scratch_[t];
            order_[std::max(lo, group_start_[e])] = e;
        }
    }

    std::vector<Entry> entries_;           // as read, by table index
    std::vector<uint64_t> items_, spare_;  // biased distance << 32 | table index
    std::vector<uint32_t> order_;          // sorted position -> table index
    std::vector<uint32_t> group_start_;    // table index -> first sorted position of its distance
    std::vector<uint32_t> ties_before_;    // sorted position -> equal neighbours before it
    std::vector<int32_t> keys_;            // the replay's distances, beside order_
    std::vector<uint32_t> above_, below_;  // one partition's scan
    std::vector<uint32_t> scratch_;
};

// Main thread only, like the broadcast; keeps its buffers between sorts.
EntrySorter& entry_sorter() {
    static EntrySorter sorter;
    return sorter;
}

}  // namespace

[[gnu::noinline, gnu::noipa]] void radial_entries_sort(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t first = kiln::arg_u32(ctx, 0);
    const int32_t n = kiln::arg_s32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x30);
    if (n < 2) return;
    entry_sorter().sort(rdram, first, static_cast<uint32_t>(n));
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
        const uint32_t event = kiln::read32(rdram, camera::kObjClassTable + 12 * c + obj::kEvent);
        if (event == 0) continue;
        // The class's records all answer through the routine its slot held when the walk began.
        TranslatedFunction* const routine = function_at(event);
        for (int16_t at = kiln::reads16(rdram, kObjClassListHeads + 2 * c); at != kListEnd;) {
            const uint32_t record = kObjPool + kObjRecordSize * static_cast<uint32_t>(static_cast<uint16_t>(at));
            kiln::write8(rdram, answer + kAnswerFlag, 0);
            send_event(rdram, ctx, routine, record, kEventQuery, query, answer);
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
    call_at(rdram, ctx, kRadialEntriesSort, {kTable, count});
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

    EventRoutines routines;
    const auto count = kiln::reads32(rdram, kCount);
    if (count >= 1 && distance_of(rdram, kTable) == kEveryStep) {
        for (int32_t k = 0; k < count && distance_of(rdram, entry_at(kTable, static_cast<uint32_t>(k))) == kEveryStep;
             ++k) {
            deliver(rdram, ctx, routines, entry_at(kTable, static_cast<uint32_t>(k)), hit, answer);
        }
    }
    for (int32_t index = kiln::reads32(rdram, kIndex); index < count; ++index) {
        const uint32_t entry = entry_at(kTable, static_cast<uint32_t>(index));
        if (static_cast<int32_t>(squared) < distance_of(rdram, entry)) break;
        deliver(rdram, ctx, routines, entry, hit, answer);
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
