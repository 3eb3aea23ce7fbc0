// A test world for the radial broadcast and its receivers: an empty object framework whose class
// lists the test fills by hand, and one scripted event routine that answers queries with planted
// positions and flags and logs every hit it takes.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kiln/gamecode.hpp"
#include "level_objects/broadcast.hpp"
#include "objects/object_pool.hpp"
#include "testing/game_world.hpp"

namespace game::testing {

constexpr uint32_t kAnswererRoutine = 0x80600000;  // the scripted event routine's invented address
constexpr uint32_t kCentrePoint = 0x80610000;      // where tests put a start's centre

struct Answer {
    uint8_t flag = radial::kAnswerNear;
    float x = 0.0f;
    float y = 0.0f;
    bool accepts = true;  // answer to a hit
};

struct Delivery {
    uint32_t record;
    uint32_t squared;
};

struct BroadcastWorld : GameWorld {
    BroadcastWorld() {
        for (uint32_t c = 0; c < kObjClasses; ++c) {
            for (uint32_t w = 0; w < 3; ++w) kiln::write32(rdram, camera::kObjClassTable + 12 * c + 4 * w, 0);
            kiln::write16(rdram, kObjClassListHeads + 2 * c, 0xFFFF);
        }
        answerer =
            &fake(kAnswererRoutine, "answerer").records_stack_args(1).does([this](uint8_t* r, RegisterContext* c) {
                const uint32_t record = kiln::arg_u32(c, 0);
                const uint32_t code = kiln::arg_u32(c, 2);
                const uint32_t data = kiln::arg_u32(c, 3);
                const uint32_t out = kiln::stack_arg_u32(r, c, 4);
                const Answer& a = answers[record];
                if (code == radial::kEventQuery) {
                    queries.push_back(record);
                    kiln::write8(r, out + radial::kAnswerFlag, a.flag);
                    kiln::writef32(r, out + radial::kAnswerX, a.x);
                    kiln::writef32(r, out + radial::kAnswerY, a.y);
                } else if (code == radial::kEventHit) {
                    hits.push_back({record, kiln::read32(r, data + radial::kHitRadiusSquared)});
                    kiln::write8(r, out + radial::kAnswerFlag, a.accepts ? 1 : 0);
                }
            });
    }

    // Takes pool record `index` for class `c` at the end of that class's list.
    uint32_t plant(uint32_t index, uint32_t c, Answer a = {}, bool takes_events = true) {
        const uint32_t record = kObjPool + kObjRecordSize * index;
        kiln::write32(rdram, record + obj::kSerial, 1000 + index);
        kiln::write32(rdram, record + obj::kClass, c);
        kiln::write16(rdram, record + obj::kNext, 0xFFFF);
        uint32_t link = kObjClassListHeads + 2 * c;
        while (kiln::reads16(rdram, link) != -1)
            link = kObjPool + kObjRecordSize * kiln::read16(rdram, link) + obj::kNext;
        kiln::write16(rdram, link, static_cast<uint16_t>(index));
        if (takes_events) kiln::write32(rdram, camera::kObjClassTable + 12 * c + obj::kEvent, kAnswererRoutine);
        answers[record] = a;
        return record;
    }

    uint32_t start(float x, float y, uint32_t priority, uint32_t area = 3, uint32_t a = 127, uint32_t b = 100,
                   uint32_t c = 0) {
        kiln::writef32(rdram, kCentrePoint, x);
        kiln::writef32(rdram, kCentrePoint + 4, y);
        return call(radial_event_start, {kCentrePoint, area, a, b, priority, c});
    }
    void step(int32_t radius) { call(radial_event_step, {static_cast<uint32_t>(radius)}); }
    std::vector<uint32_t> hit_records() const {
        std::vector<uint32_t> out;
        for (const Delivery& d : hits) out.push_back(d.record);
        return out;
    }
    uint32_t count() const { return u32(radial::kCount); }
    uint32_t entry(uint32_t i, uint32_t field) const { return u32(radial::kTable + radial::kEntrySize * i + field); }

    kiln::testing::FakeFunction* answerer = nullptr;
    std::map<uint32_t, Answer> answers;
    std::vector<uint32_t> queries;
    std::vector<Delivery> hits;
};

}  // namespace game::testing
