// A test world for the effects and weapons: the objects' world with a real pool of a chosen number
// of free records (so that full pools, trail records and freeing are the framework's own), recording
// fakes over the draws, sounds and lights, a result word, and fake event receivers: a class whose
// event routine answers a scripted reply code (and heading).
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "game/routines.hpp"
#include "level_objects/objects_test_world.hpp"
#include "objects/object_pool.hpp"
#include "system/host_cheats.hpp"

namespace game::testing {

constexpr uint32_t kResultWord = 0x80410000;
constexpr uint32_t kReceiverClass = 10;
// Class 10's event slot: the fake receiver takes the place of the class's own routine in the address map.
constexpr uint32_t kSilentClass = 2;  // a class slot whose event routine the test empties

inline uint32_t pool_record(uint32_t i) { return kObjPool + kObjRecordSize * i; }

struct EffectsWorld : ObjectsWorld {
    explicit EffectsWorld(uint32_t free_records = 64) {
        init_pool(free_records);
        // The framework's own allocation, logged: a second fake at the address takes the first one's place.
        alloc = &fake(kObjpoolAlloc, "objpool_alloc").does(objpool_alloc);
        mask = &fake(kViewsVisibleMask, "views_visible_mask").returns(1);
        textured = &fake(kObjectDrawTexturedViews, "object_draw_textured_views").records_stack_args(8);
        lists = &fake(kModelBuildViewLists, "model_build_view_lists").records_stack_args(4);
        in_views = &fake(kObjectDrawInViews, "object_draw_in_views").records_stack_args(3);
        sfx = &fake(kSfxPlayAt, "sfx_play_at").records_stack_args(1);
        kiln::writef32(rdram, 0x8007262C, 0.001f);
        kiln::writef32(rdram, 0x80072630, 0.001f);
        set_frame(100);
        // A receiver that leaves the reply as its template filled it, until a test scripts an answer.
        fake(kFunc800D8758, "receiver_event").records_stack_args(1);
    }
    // Records 0 .. n-1 free, every list empty.
    void init_pool(uint32_t n) {
        for (uint32_t i = 0; i < kObjRecords; ++i) {
            kiln::write32(rdram, pool_record(i), 0);
            kiln::write16(rdram, pool_record(i) + obj::kNext, static_cast<uint16_t>(i + 1 < n ? i + 1 : 0xFFFF));
        }
        kiln::write16(rdram, kObjPoolFreeHead, n == 0 ? 0xFFFF : 0);
        kiln::write16(rdram, kObjRunHead, 0xFFFF);
        for (uint32_t c = 0; c < kObjClasses; ++c) kiln::write16(rdram, kObjClassListHeads + 2 * c, 0xFFFF);
        for (uint32_t c = 0; c < kObjClasses; ++c)
            kiln::write32(rdram, camera::kObjClassTable + 12 * c + obj::kEvent, 0);
        kiln::write32(rdram, camera::kObjClassTable + 12 * kReceiverClass + obj::kEvent, kFunc800D8758);
    }
    int16_t free_head() const { return s16(kObjPoolFreeHead); }
    // A record of the receiving class whose event routine answers `code` (and `heading` for code 5).
    uint32_t receiver(uint32_t index) {
        const uint32_t r = pool_record(index);
        kiln::write32(rdram, r + obj::kClass, kReceiverClass);
        kiln::write32(rdram, r, 900 + index);
        return r;
    }
    kiln::testing::FakeFunction& answer(std::vector<uint32_t> codes, uint32_t heading = 0) {
        auto shared = std::make_shared<std::vector<uint32_t>>(std::move(codes));
        auto calls = std::make_shared<size_t>(0);
        return fake(kFunc800D8758, "receiver_event")
            .records_stack_args(1)
            .does([shared, calls, heading](uint8_t* r, RegisterContext* c) {
                const uint32_t reply = kiln::stack_arg_u32(r, c, 4);
                const size_t i = std::min(*calls, shared->size() - 1);
                ++*calls;
                kiln::write32(r, reply, (*shared)[i]);
                kiln::write16(r, reply + 4, static_cast<uint16_t>(heading));
            });
    }
    // What the segment sweep reports, one entry per query; queries past the script hit nothing.
    struct Contact {
        uint32_t owner;
        float x, y, z;
        float nx = 0.0f, ny = 0.0f, nz = 0.0f;
        uint16_t side = 0;
    };
    kiln::testing::FakeFunction& contacts(std::vector<Contact> script) {
        auto shared = std::make_shared<std::vector<Contact>>(std::move(script));
        auto next = std::make_shared<size_t>(0);
        return fake(kCellSegmentQuery, "cell_segment_query")
            .records_stack_args(3)
            .does([shared, next](uint8_t* r, RegisterContext* c) {
                if (*next >= shared->size()) {
                    c->r2 = 0;
                    return;
                }
                const Contact& k = (*shared)[(*next)++];
                const uint32_t at = kiln::stack_arg_u32(r, c, 6);
                kiln::write32(r, at, k.owner);
                const float v[6] = {k.x, k.y, k.z, k.nx, k.ny, k.nz};
                for (uint32_t i = 0; i < 6; ++i) kiln::writef32(r, at + 8 + 4 * i, v[i]);
                kiln::write16(r, at + 0x20, k.side);
                c->r2 = 1;
            });
    }
    uint32_t run(TranslatedFunction* fn, uint32_t record) {
        kiln::write32(rdram, kResultWord, 0);
        call(fn, {record, kResultWord});
        return u32(kResultWord);
    }
    void descriptor(uint32_t at, std::initializer_list<uint32_t> words) {
        uint32_t a = at;
        for (uint32_t w : words) {
            kiln::write32(rdram, a, w);
            a += 4;
        }
    }
    // The three floats at an address.
    std::vector<float> vec(uint32_t at) const { return {f(at), f(at + 4), f(at + 8)}; }

    kiln::testing::FakeFunction* mask = nullptr;
    kiln::testing::FakeFunction* textured = nullptr;
    kiln::testing::FakeFunction* lists = nullptr;
    kiln::testing::FakeFunction* in_views = nullptr;
    kiln::testing::FakeFunction* sfx = nullptr;
};

// Installs a cheat answer for one slot for the lifetime of the object.
struct ScopedCheat {
    explicit ScopedCheat(uint32_t slot) {
        slot_ = slot;
        set_cheat_value_query([](uint32_t s) { return s == slot_ ? 1u : 0u; });
    }
    ~ScopedCheat() { set_cheat_value_query(nullptr); }
    static inline uint32_t slot_ = 0;
};

}  // namespace game::testing
