/*
 * Runs the callback queue end to end against test memory: events dispatched on an element are
 * drained, and two fake mod functions note the registers, record and context state they were
 * called with. Each test dispatches first, drains once or twice, then inspects the noted calls or
 * the memory at the stack pointer.
 */
#include "core/mod_callbacks.hpp"

#include <bit>
#include <vector>

#include <gtest/gtest.h>
#include <kiln/rdram.hpp>
#include <kiln/recomp.hpp>
#include <kiln/testing/rdram.hpp>

#include "kilnui_fixture.hpp"

namespace kilnui {
namespace {

using kiln::testing::kTestStackPointer;

struct Call {
    uint32_t function;
    uint32_t element;
    uint32_t record[4];
    uint32_t user_data;
    uint64_t sp;
    bool context_open;
};
// Global because mod functions are plain function pointers and cannot carry a pointer to the
// fixture.
std::vector<Call> g_calls;

// The address is a template argument, so each instantiation is a separate function that can report
// which address was called.
template <uint32_t Address>
void mod_function(uint8_t* rdram, RegisterContext* ctx) {
    Call call{Address, static_cast<uint32_t>(ctx->r4), {}, static_cast<uint32_t>(ctx->r6), ctx->r29, false};
    for (int i = 0; i < 4; ++i) call.record[i] = kiln::read32(rdram, static_cast<uint32_t>(ctx->r5) + 4u * i);
    // Closing the current context is how the function learns whether one is open; it must be
    // reopened, because run_ui_callbacks closes it after the call.
    const ContextId open = try_close_current_context();
    call.context_open = open != ContextId::null();
    if (call.context_open) open.open();
    g_calls.push_back(call);
}

constexpr uint32_t kFirst = 0x80400000;
constexpr uint32_t kSecond = 0x80400100;

class ModCallbacks : public testing::UiTest {
protected:
    void SetUp() override {
        UiTest::SetUp();
        kiln::add_loaded_function(static_cast<int32_t>(kFirst), &mod_function<kFirst>);
        kiln::add_loaded_function(static_cast<int32_t>(kSecond), &mod_function<kSecond>);
        g_calls.clear();
        context_ = create_context();
        context_.open();
        element_ = context_.create_element<testing::RecordingElement>(context_.get_root_element());
        element_->add_ui_callback({context_.slot_id, kFirst, 11});
        element_->add_ui_callback({context_.slot_id, kSecond, 22});
        context_.close();
        // Setting up the element may already have queued events, so these are drained and their
        // calls forgotten before the test body starts.
        drain();
        g_calls.clear();
    }
    void drain() {
        const uint32_t before = static_cast<uint32_t>(ctx_->r29);
        run_ui_callbacks(rdram_, ctx_);
        EXPECT_EQ(static_cast<uint32_t>(ctx_->r29), before) << "the stack pointer comes back";
    }
    kiln::testing::TestRdram rdram_;
    kiln::testing::TestContext ctx_;
    ContextId context_;
    testing::RecordingElement* element_ = nullptr;
};

TEST_F(ModCallbacks, FocusReachesEveryCallbackInOrder) {
    // A marker in the fourth word, which a Focus record must not touch.
    kiln::write32(rdram_, kTestStackPointer + 12, 0xDEADBEEF);
    element_->dispatch_event({EventType::Focus, EventFocus{true}});
    drain();
    ASSERT_EQ(g_calls.size(), 2u);
    EXPECT_EQ(g_calls[0].function, kFirst);
    EXPECT_EQ(g_calls[1].function, kSecond);
    for (const Call& c : g_calls) {
        EXPECT_EQ(c.element, element_->get_resource_id().value);
        EXPECT_EQ(c.record[0], 2u);
        EXPECT_EQ(c.record[1], 1u);
        EXPECT_EQ(c.record[2], 0u);
        EXPECT_EQ(c.record[3], 0xDEADBEEFu) << "the last word is left alone";
        EXPECT_EQ(static_cast<uint32_t>(c.sp), kTestStackPointer - 16) << "the record lies above the callee's stack";
        EXPECT_TRUE(c.context_open);
    }
    EXPECT_EQ(g_calls[0].user_data, 11u);
    EXPECT_EQ(g_calls[1].user_data, 22u);
}

// Two events with two callbacks each give four calls, in the order drag, drag, click, click. Index
// 2 is therefore the first click, whose fourth word still holds the 2 that the drag wrote to the
// same address.
TEST_F(ModCallbacks, DragWritesPositionAndPhaseAndALaterClickKeepsThePhase) {
    element_->dispatch_event({EventType::Drag, EventDrag{12.5f, 40.0f, DragPhase::Move}});
    element_->dispatch_event({EventType::Click, EventClick{1.0f, 2.0f}});
    drain();
    ASSERT_EQ(g_calls.size(), 4u);
    EXPECT_EQ(g_calls[0].record[0], 5u);
    EXPECT_EQ(g_calls[0].record[1], std::bit_cast<uint32_t>(12.5f));
    EXPECT_EQ(g_calls[0].record[2], std::bit_cast<uint32_t>(40.0f));
    EXPECT_EQ(g_calls[0].record[3], 2u);
    EXPECT_EQ(g_calls[2].record[0], 1u);
    EXPECT_EQ(g_calls[2].record[3], 2u);
}

// With two callbacks registered, the three events queue six entries; each is taken off the queue
// before its type is rejected, so the second drain finds nothing.
TEST_F(ModCallbacks, UndeliveredTypesAreDroppedWithoutACall) {
    element_->dispatch_event({EventType::Text, EventText{"typed"}});
    element_->dispatch_event({EventType::Navigate, EventNavigate{NavDirection::Up}});
    element_->dispatch_event({EventType::MouseButton, EventMouseButton{0, 0, 0, true}});
    drain();
    EXPECT_TRUE(g_calls.empty());
    drain();
    EXPECT_TRUE(g_calls.empty()) << "and they are gone from the queue";
}

// The record is written after an entry has been dequeued, so a drain without entries must leave
// the word at the stack pointer alone.
TEST_F(ModCallbacks, EmptyQueueWritesNothing) {
    kiln::write32(rdram_, kTestStackPointer, 0x12345678);
    drain();
    EXPECT_EQ(kiln::read32(rdram_, kTestStackPointer), 0x12345678u);
}

}  // namespace
}  // namespace kilnui
