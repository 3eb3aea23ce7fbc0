// Recording fakes: host functions registered at the addresses of the routines that the code under
// test calls. Each call is logged with its arguments and answered with scripted results, so a
// routine's calls can be checked as one sequence.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "kiln/recomp.hpp"

namespace kiln::testing {

struct FakeCall {
    uint32_t vram;  // address of the fake that was called
    std::string name;
    std::array<uint32_t, 4> args;      // a0-a3, low 32 bits
    std::vector<uint32_t> stack_args;  // from sp + 0x10, as many as the fake records
    float f12;
    float f14;
    double f12_double;
    double f14_double;
    uint32_t sp;
};

// Registers set when a call returns; unset fields keep what the caller left in them.
struct FakeResult {
    std::optional<uint32_t> v0;
    std::optional<uint32_t> v1;
    std::optional<float> f0;
    std::optional<double> f0_double;
};

class FakeFunctions;

class FakeFunction {
public:
    // One result for every call.
    FakeFunction& returns(uint32_t v0);
    FakeFunction& returns_f32(float f0);
    FakeFunction& returns_f64(double f0);
    FakeFunction& returns_u64(uint64_t value);  // high half in v0, low half in v1
    FakeFunction& returns(const FakeResult& result);
    // One result per call in order; the last one repeats.
    FakeFunction& returns_sequence(std::initializer_list<uint32_t> v0s);
    FakeFunction& returns_f32_sequence(std::initializer_list<float> f0s);
    FakeFunction& returns_sequence(std::vector<FakeResult> results);
    // Logs this many stack words from sp + 0x10 with each call.
    FakeFunction& records_stack_args(int count);
    // Runs on every call after logging and before the scripted results are set.
    FakeFunction& does(std::function<void(uint8_t* rdram, RegisterContext* ctx)> action);

    uint32_t vram() const { return vram_; }
    const std::string& name() const { return name_; }
    TranslatedFunction* function() const { return function_; }
    size_t call_count() const;
    std::vector<FakeCall> calls() const;

    FakeFunction(const FakeFunction&) = delete;
    FakeFunction& operator=(const FakeFunction&) = delete;
    ~FakeFunction();

private:
    friend class FakeFunctions;
    friend void dispatch_fake(size_t slot, uint8_t* rdram, RegisterContext* ctx);
    FakeFunction(FakeFunctions* owner, uint32_t vram, std::string name);
    void invoke(uint8_t* rdram, RegisterContext* ctx);

    FakeFunctions* owner_;
    uint32_t vram_;
    std::string name_;
    size_t slot_;
    TranslatedFunction* function_;
    mutable std::mutex mutex_;
    std::vector<FakeResult> script_;
    size_t calls_made_ = 0;
    std::vector<FakeCall> calls_;
    int stack_arg_count_ = 0;
    std::function<void(uint8_t*, RegisterContext*)> action_;
};

// Owns a set of fakes and their shared call log. Fakes enter the runtime's address map through
// kiln::add_loaded_function, so get_function finds them: add them after the game's sections are
// loaded, since a section load clears the map. A fake called after its set is gone fails the test.
class FakeFunctions {
public:
    FakeFunctions();
    ~FakeFunctions();
    FakeFunctions(const FakeFunctions&) = delete;
    FakeFunctions& operator=(const FakeFunctions&) = delete;

    // A fake at an N64 address, entered into the address map (replacing what was there).
    FakeFunction& add(uint32_t vram, std::string name = {});
    // A fake that is not entered into the map, for tables and direct hand-over.
    FakeFunction& add_unregistered(uint32_t vram, std::string name = {});

    std::vector<FakeCall> calls() const;
    std::vector<uint32_t> call_addresses() const;  // the address of every call, in call order
    std::vector<std::string> call_names() const;
    void clear_log();

private:
    friend class FakeFunction;
    void log(FakeCall call);

    std::vector<std::unique_ptr<FakeFunction>> fakes_;
    mutable std::mutex mutex_;
    std::vector<FakeCall> log_;
};

}  // namespace kiln::testing
