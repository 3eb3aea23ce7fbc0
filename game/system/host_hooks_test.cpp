#include "system/host_hooks.hpp"

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game {
namespace {

void answer_seven(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 7); }

TEST(HostHooks, EmptyResultSlotsGiveWhatTheConsolesCodeGaveAndFilledOnesAnswerInstead) {
    struct Row {
        const char* name;
        HostHook hook;
        TranslatedFunction* point;
        uint32_t empty_result;
    };
    const Row rows[] = {
        {"status register read", HostHook::ZeroResult, hook_zero_result, 0},
        {"raw pak transfer", HostHook::PakIoFail, pak_io_fail_stub, 0xFFFFFFFF},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        testing::GameWorld w;
        w.ctx->r2 = 0x1234;
        EXPECT_EQ(w.call(row.point), row.empty_result);
        EXPECT_EQ(w.ctx->r2, kiln::sext32(row.empty_result)) << "sign-extended as the console's registers hold it";
        testing::ScopedHostHook filled(row.hook, answer_seven);
        EXPECT_EQ(w.call(row.point), 7u);
    }
}

}  // namespace
}  // namespace game
