// The live generator: turns the front end's operations for one module of MIPS functions directly into
// x86-64 host code, so that mod functions (and game functions compiled again because mods hook them)
// run as TranslatedFunctions. Also the output of a compilation, the patching of its call sites, and
// small trampolines that bind a value to a host routine.
//
// The mod loader builds one LiveGenerator per module on the thread that loads mods, calls
// compile_function for each function in index order, then finish once. An operation the generator
// cannot realise sets a failure flag; finish then returns an output that is not `good` and holds no
// code. The generator prints nothing. Code lives in memory that is never writable and executable at
// once: it is written through a second, writable mapping, and so are the later patches. The generated
// code is reentrant; it keeps hi, lo and the FPU condition in callee-saved host registers for the
// life of one call, and reads the section-address tables when it runs, so those tables must stay at
// the same address for as long as the code exists. What the generated code's speed-ups take for
// granted is listed at the top of live_generator.cpp.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "N64Kiln/generator.hpp"
#include "N64Kiln/symbol_context.hpp"
#include "kiln/register_context.hpp"

namespace N64Kiln {

struct LiveGeneratorConfig {
    uint32_t base_event_index = 0;  // added to every module-local event index
    void (*cop0_status_write)(RegisterContext* ctx, uint32_t value) = nullptr;
    int64_t (*cop0_status_read)(RegisterContext* ctx) = nullptr;  // the status, sign-extended
    void (*switch_error)(const char* function_name, uint32_t vram, uint32_t table_vram) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    TranslatedFunction* (*get_function)(int32_t vram) = nullptr;
    // Empty in the loader's configurations: a syscall in the module then fails its compilation.
    void (*syscall_handler)(uint8_t* rdram, RegisterContext* ctx, uint32_t vram) = nullptr;
    void (*pause_self)(uint8_t* rdram) = nullptr;
    void (*trigger_event)(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index) = nullptr;
    const int32_t* reference_section_addresses = nullptr;  // one per base-game section, read at run time
    const int32_t* section_addresses = nullptr;            // one per section of the module, read at run time
    void (*run_hook)(uint8_t* rdram, RegisterContext* ctx, uint64_t slot) = nullptr;
    std::unordered_map<uint64_t, uint64_t> entry_hook_slots;   // function index -> hook slot
    std::unordered_map<uint64_t, uint64_t> return_hook_slots;  // function index -> hook slot
    std::vector<uint64_t> game_section_indices;  // empty for mods; the game section of each module section
};

struct ReferenceSite {
    uint16_t section_index = 0;
    uint32_t target_offset = 0;
    uint8_t* patch_address = nullptr;  // the rewritable 64-bit target, in the executable view
};

// The output of one compilation; owned by the loader for the life of the module. Move-only; its
// destruction releases the code, the jump tables and the names.
struct LiveCompiledCode {
    bool good = false;
    std::vector<std::unique_ptr<char[]>> name_blocks;
    std::vector<std::unique_ptr<uint64_t[]>> jump_table_blocks;
    void* code = nullptr;
    uint64_t code_size = 0;
    std::vector<TranslatedFunction*> function_entries;  // null for a function that was never started
    std::vector<ReferenceSite> reference_sites;
    std::multimap<uint64_t, uint8_t*> import_sites;
    // Executable address minus writable address of the code: patches are written at
    // (site - executable_offset).
    std::ptrdiff_t executable_offset = 0;
    // Unwind tables of the generated functions, registered while the code lives, so that an exception
    // thrown below generated code (an emulated thread being ended) unwinds through it: DWARF records
    // for the C++ runtime, or on Windows the function entries for the system (their unwind codes lie
    // after the code, in its block).
    std::unique_ptr<uint8_t[]> unwind_info;

    LiveCompiledCode() = default;
    LiveCompiledCode(LiveCompiledCode&& other) noexcept;
    LiveCompiledCode& operator=(LiveCompiledCode&& other) noexcept;
    LiveCompiledCode(const LiveCompiledCode&) = delete;
    LiveCompiledCode& operator=(const LiveCompiledCode&) = delete;
    ~LiveCompiledCode();

    size_t reference_site_count() const { return reference_sites.size(); }
    std::pair<uint16_t, uint32_t> reference_site_key(size_t site) const {
        return {reference_sites[site].section_index, reference_sites[site].target_offset};
    }
    void set_reference_target(size_t site, const void* target);
    // Patches every site of the import; an index without sites changes nothing.
    void set_import_target(uint64_t import_index, const void* target);
};

class LiveGenerator : public Generator {
public:
    LiveGenerator(size_t function_count, const LiveGeneratorConfig& config);
    ~LiveGenerator() override;
    LiveGenerator(const LiveGenerator&) = delete;
    LiveGenerator& operator=(const LiveGenerator&) = delete;

    // Runs the front end for one function; true when it succeeded. The generator's own failures show
    // only in finish().
    bool compile_function(const SymbolContext& context, size_t function_index);
    LiveCompiledCode finish();

    void emit_binary_op(const BinaryOpDesc& op, const InstrFields& fields) override;
    void emit_unary_op(const UnaryOpDesc& op, const InstrFields& fields) override;
    void emit_store_op(const StoreOpDesc& op, const InstrFields& fields) override;
    void emit_function_start(const std::string& name, uint64_t function_index) override;
    void emit_function_end() override;
    void emit_call_by_lookup(uint32_t vram) override;
    void emit_call_by_register(int reg) override;
    void emit_call_reference_symbol(const SymbolContext& context, uint16_t section_index, uint64_t symbol_index,
                                    uint32_t target_offset) override;
    void emit_call_local_function(const SymbolContext& context, uint64_t function_index) override;
    void emit_call_by_name(const std::string& name) override;
    void emit_goto(const std::string& label) override;
    void emit_label(const std::string& label) override;
    void emit_jump_table_addend(const JumpTableInfo&, int) override {}
    void emit_branch_condition(const BranchOpDesc& op, const InstrFields& fields) override;
    void emit_branch_close() override;
    void emit_switch(const SymbolContext& context, const JumpTableInfo& table, int reg) override;
    void emit_case(int, const std::string&) override {}
    void emit_switch_error(uint32_t, uint32_t) override {}
    void emit_switch_close() override {}
    void emit_return(const SymbolContext& context, uint64_t function_index) override;
    void emit_check_float_mode(int) override {}
    void emit_check_nan(int, bool) override {}
    void emit_cop0_status_read(int reg) override;
    void emit_cop0_status_write(int reg) override;
    void emit_fpu_control_read(int reg) override;
    void emit_fpu_control_write(int reg) override;
    void emit_muldiv(InstrId id, int rs, int rt) override;
    void emit_syscall(uint32_t vram) override;
    void emit_do_break(uint32_t vram) override;
    void emit_pause_self() override;
    void emit_trigger_event(uint32_t event_index) override;
    // No code; tells the generator which instruction the operations that follow belong to.
    void emit_comment(const std::string& text) override;

    struct State;

private:
    std::unique_ptr<State> state_;
};

// A tiny generated function (rdram, ctx) that tail-calls target(rdram, ctx, bound).
struct BoundCallThunk {
    void* code = nullptr;
    TranslatedFunction* entry = nullptr;
    void free();
};
// An empty thunk (both fields null) when no executable memory could be had.
BoundCallThunk make_bound_call_thunk(void (*target)(uint8_t* rdram, RegisterContext* ctx, uint64_t bound),
                                     uint64_t bound);

namespace live_testing {
// Makes generators built afterwards use only what every x86-64 host has (SSE2), so that tests reach the
// paths taken on hosts without SSE4.1 or AVX. On by default.
void set_sse41_allowed(bool allowed);
}  // namespace live_testing

}  // namespace N64Kiln
