/*
 * Provides fake translated functions that record their calls and answer with scripted results. A
 * fake claims a slot, and that slot's trampoline is the plain function pointer the runtime calls;
 * the call passes through dispatch_fake to the fake's invoke. There it is recorded in the fake and
 * in its owner's shared log, then an optional action runs and the scripted result goes into the
 * registers. A fake must stay alive as long as its pointer may be called.
 */
#include "kiln/testing/fakes.hpp"

#include <atomic>
#include <stdexcept>
#include <utility>

#include <gtest/gtest.h>

#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"

namespace kiln::testing {

void dispatch_fake(size_t slot, uint8_t* rdram, RegisterContext* ctx);

namespace {

// A host function pointer carries no state, so each fake borrows one of a fixed set of entry points,
// each of which forwards to whatever fake holds its slot.
constexpr size_t kSlotCount = 1024;

std::mutex slots_mutex;
// Claiming and releasing happen under slots_mutex, while dispatch_fake reads without it, hence the
// atomic pointers.
std::array<std::atomic<FakeFunction*>, kSlotCount> slots{};

// Each index makes a separate function with its own address, so the address alone tells which slot
// was called.
template <size_t I>
void trampoline(uint8_t* rdram, RegisterContext* ctx) {
    dispatch_fake(I, rdram, ctx);
}

template <size_t... I>
constexpr std::array<TranslatedFunction*, kSlotCount> make_trampolines(std::index_sequence<I...>) {
    return {&trampoline<I>...};
}

constexpr std::array<TranslatedFunction*, kSlotCount> trampolines =
    make_trampolines(std::make_index_sequence<kSlotCount>{});

size_t claim_slot(FakeFunction* fake) {
    // The search and the store share one lock, so two threads cannot take the same free slot.
    std::lock_guard lock(slots_mutex);
    for (size_t i = 0; i < kSlotCount; ++i) {
        if (slots[i].load() == nullptr) {
            slots[i].store(fake);
            return i;
        }
    }
    throw std::runtime_error("Too many fake functions alive at once");
}

}  // namespace

void dispatch_fake(size_t slot, uint8_t* rdram, RegisterContext* ctx) {
    FakeFunction* fake = slots[slot].load();
    // An empty slot means the pointer outlived its fake; the test fails with a message instead of
    // following a null pointer.
    if (fake == nullptr) {
        ADD_FAILURE() << "A fake function was called after its test fixture was gone";
        return;
    }
    fake->invoke(rdram, ctx);
}

// function_ is looked up with slot_, so slot_ has to be initialised first. That follows the order
// of declaration in the class, not the order written here.
FakeFunction::FakeFunction(FakeFunctions* owner, uint32_t vram, std::string name)
    : owner_(owner), vram_(vram), name_(std::move(name)), slot_(claim_slot(this)), function_(trampolines[slot_]) {}

FakeFunction::~FakeFunction() {
    std::lock_guard lock(slots_mutex);
    // The slot becomes free for another fake, which will then have the same function pointer.
    slots[slot_].store(nullptr);
}

FakeFunction& FakeFunction::returns(uint32_t v0) { return returns(FakeResult{.v0 = v0}); }
FakeFunction& FakeFunction::returns_f32(float f0) { return returns(FakeResult{.f0 = f0}); }
FakeFunction& FakeFunction::returns_f64(double f0) { return returns(FakeResult{.f0_double = f0}); }
FakeFunction& FakeFunction::returns_u64(uint64_t value) {
    // A 64-bit result is split over two registers, high half first: 0x1122334455667788 gives v0 =
    // 0x11223344 and v1 = 0x55667788.
    return returns(FakeResult{.v0 = static_cast<uint32_t>(value >> 32), .v1 = static_cast<uint32_t>(value)});
}
FakeFunction& FakeFunction::returns(const FakeResult& result) {
    // A script of one entry repeats for every call.
    return returns_sequence(std::vector<FakeResult>{result});
}

FakeFunction& FakeFunction::returns_sequence(std::initializer_list<uint32_t> v0s) {
    std::vector<FakeResult> results;
    for (uint32_t v : v0s) results.push_back({.v0 = v});
    return returns_sequence(std::move(results));
}

FakeFunction& FakeFunction::returns_f32_sequence(std::initializer_list<float> f0s) {
    std::vector<FakeResult> results;
    for (float f : f0s) results.push_back({.f0 = f});
    return returns_sequence(std::move(results));
}

FakeFunction& FakeFunction::returns_sequence(std::vector<FakeResult> results) {
    std::lock_guard lock(mutex_);
    // Replaces the script without resetting the call count. After two calls, a new script of three
    // entries starts at its third.
    script_ = std::move(results);
    return *this;
}

FakeFunction& FakeFunction::records_stack_args(int count) {
    std::lock_guard lock(mutex_);
    stack_arg_count_ = count;
    return *this;
}

FakeFunction& FakeFunction::does(std::function<void(uint8_t*, RegisterContext*)> action) {
    std::lock_guard lock(mutex_);
    action_ = std::move(action);
    return *this;
}

size_t FakeFunction::call_count() const {
    std::lock_guard lock(mutex_);
    return calls_made_;
}

std::vector<FakeCall> FakeFunction::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

// Takes down the arguments before the action can change the registers.
void FakeFunction::invoke(uint8_t* rdram, RegisterContext* ctx) {
    FakeCall call{vram_,      name_,       {arg_u32(ctx, 0), arg_u32(ctx, 1), arg_u32(ctx, 2), arg_u32(ctx, 3)},
                  {},         ctx->f12.fl, ctx->f14.fl,
                  ctx->f12.d, ctx->f14.d,  static_cast<uint32_t>(ctx->r29)};
    std::optional<FakeResult> result;
    std::function<void(uint8_t*, RegisterContext*)> action;
    {
        std::lock_guard lock(mutex_);
        // The first four arguments are in registers, so those on the stack start at index 4.
        for (int i = 0; i < stack_arg_count_; ++i) call.stack_args.push_back(stack_arg_u32(rdram, ctx, 4 + i));
        // Past the end the last entry repeats: three entries are used as 0, 1, 2, 2 and so on. An
        // empty script leaves the registers alone.
        if (!script_.empty()) result = script_[std::min(calls_made_, script_.size() - 1)];
        ++calls_made_;
        calls_.push_back(call);
        // Copied so that it can run without the lock; an action may then call this fake again or
        // query it without a deadlock.
        action = action_;
    }
    owner_->log(std::move(call));
    if (action) action(rdram, ctx);
    // Applied after the action, so a scripted value wins over one the action left in the same
    // register. Parts not set in the result stay as they are.
    if (result) {
        if (result->v0) ctx->r2 = sext32(*result->v0);
        if (result->v1) ctx->r3 = sext32(*result->v1);
        if (result->f0) ret_f32(ctx, *result->f0);
        if (result->f0_double) ret_f64(ctx, *result->f0_double);
    }
}

FakeFunctions::FakeFunctions() = default;
FakeFunctions::~FakeFunctions() = default;

FakeFunction& FakeFunctions::add(uint32_t vram, std::string name) {
    FakeFunction& fake = add_unregistered(vram, std::move(name));
    // Makes the runtime find the fake when code calls this address; add_unregistered leaves this
    // step out.
    kiln::add_loaded_function(static_cast<int32_t>(vram), fake.function());
    return fake;
}

FakeFunction& FakeFunctions::add_unregistered(uint32_t vram, std::string name) {
    // Each fake is allocated separately because its slot holds its address, which must not change
    // when the vector grows.
    fakes_.push_back(std::unique_ptr<FakeFunction>(new FakeFunction(this, vram, std::move(name))));
    return *fakes_.back();
}

std::vector<FakeCall> FakeFunctions::calls() const {
    // Returns a copy made under the lock, so the caller can go through it while calls are still
    // being logged.
    std::lock_guard lock(mutex_);
    return log_;
}

std::vector<uint32_t> FakeFunctions::call_addresses() const {
    std::lock_guard lock(mutex_);
    std::vector<uint32_t> out;
    for (const FakeCall& c : log_) out.push_back(c.vram);
    return out;
}

std::vector<std::string> FakeFunctions::call_names() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const FakeCall& c : log_) out.push_back(c.name);
    return out;
}

void FakeFunctions::clear_log() {
    std::lock_guard lock(mutex_);
    // Empties only the shared log. Each fake keeps its own calls and its place in the script.
    log_.clear();
}

void FakeFunctions::log(FakeCall call) {
    std::lock_guard lock(mutex_);
    log_.push_back(std::move(call));
}

}  // namespace kiln::testing
