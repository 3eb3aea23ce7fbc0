// A loaded code mod's executable code: either a native library translated ahead of time that speaks
// the symbol protocol below, or code the live recompiler made from the mod's symbols at load time.
// Loading reaches the mod's host functions through it and fills in what the code needs from outside:
// imported functions, base-game functions it calls directly, and where its sections were placed.
//
// Handles are made and bound on the thread that loads mods, before any game thread runs; the game's
// threads then only call the functions handed out, which stay valid while the handle lives.
//
// The library protocol: a library exports, by C name, one TranslatedFunction per function of the mod
// (its export name, or "mod_func_<index>" for a function without one) and the variables
// "imported_funcs" (TranslatedFunction*[imports]), "reference_symbol_funcs" (TranslatedFunction*[one
// per direct call into the base game]), "base_event_index" (uint32_t), the function-pointer variables
// "kiln_trigger_event", "get_function", "cop0_status_write", "cop0_status_read", "switch_error" and
// "do_break", "reference_section_addresses" (int32_t*), "section_addresses" (int32_t[sections]), and
// "kiln_api_version" (int32_t, 1). The handle never checks the arrays' lengths.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "N64Kiln/live_generator.hpp"
#include "N64Kiln/symbol_context.hpp"
#include "kiln/mods/mod_files.hpp"
#include "kiln/mods/mod_records.hpp"
#include "kiln/register_context.hpp"

namespace kiln::mods {

// What a mod's code calls in the runtime, and the first global index of its events.
struct ModCodeRuntimeLinks {
    uint32_t base_event_index = 0;
    void (*trigger_event)(uint8_t* rdram, RegisterContext* ctx, uint32_t event_index) = nullptr;
    TranslatedFunction* (*get_function)(int32_t vram) = nullptr;
    void (*cop0_status_write)(RegisterContext* ctx, uint32_t value) = nullptr;
    int64_t (*cop0_status_read)(RegisterContext* ctx) = nullptr;
    void (*switch_error)(const char* function, uint32_t vram, uint32_t jump_table) = nullptr;
    void (*do_break)(uint32_t vram) = nullptr;
    int32_t* reference_section_addresses = nullptr;
};

// The runtime's own routines and section table.
ModCodeRuntimeLinks runtime_links(uint32_t base_event_index);

// Function index -> hook slot.
using HookSlotMap = std::unordered_map<uint64_t, uint64_t>;

class ModCodeHandle {
public:
    virtual ~ModCodeHandle() = default;
    virtual bool good() = 0;
    virtual int32_t get_api_version() = 0;
    virtual void set_imported_function(size_t import_index, TranslatedFunction* function) = 0;
    // Binds every direct call into the base game; ReferenceSymbolMissing with "section: <hex> func
    // offset: 0x<hex>" for a target where no base function starts.
    virtual CodeModLoadError populate_reference_symbols(const N64Kiln::SymbolContext& context,
                                                        std::string& error_param) = 0;
    virtual uint32_t get_base_event_index() = 0;
    virtual void set_local_section_address(size_t section_index, int32_t address) = 0;
    virtual TranslatedFunction* get_function_handle(size_t function_index) = 0;
};

class DynamicLibraryCodeHandle final : public ModCodeHandle {
public:
    // Loads the library and reads every symbol of the protocol; writes the runtime's links into the
    // library only when all of them are there.
    DynamicLibraryCodeHandle(const std::filesystem::path& library_path, const N64Kiln::SymbolContext& context,
                             const ModCodeRuntimeLinks& links);

    bool good() override { return library_->handle.is_open() && ready_; }
    int32_t get_api_version() override { return library_->api_version; }
    void set_imported_function(size_t import_index, TranslatedFunction* function) override;
    CodeModLoadError populate_reference_symbols(const N64Kiln::SymbolContext& context,
                                                std::string& error_param) override;
    uint32_t get_base_event_index() override;
    void set_local_section_address(size_t section_index, int32_t address) override;
    TranslatedFunction* get_function_handle(size_t function_index) override;

private:
    bool ready_ = true;
    std::unique_ptr<NativeLibrary> library_;
    std::vector<TranslatedFunction*> function_table_;
    TranslatedFunction** imported_funcs_ = nullptr;
    TranslatedFunction** reference_symbol_funcs_ = nullptr;
    uint32_t* base_event_index_ = nullptr;
    void** runtime_routines_[6] = {};
    int32_t** reference_section_addresses_ = nullptr;
    int32_t* section_addresses_ = nullptr;
};

class LiveRecompilerCodeHandle final : public ModCodeHandle {
public:
    // Translates every function of `context` with the live generator. With `regenerate` the functions
    // are base-game functions compiled again: their sections are the game's (`game_section_indices`
    // gives each one's base section) and they read the game's section addresses as their own.
    LiveRecompilerCodeHandle(const N64Kiln::SymbolContext& context, const ModCodeRuntimeLinks& links,
                             const HookSlotMap& entry_hooks, const HookSlotMap& return_hooks,
                             std::vector<uint64_t>&& game_section_indices, bool regenerate);

    bool good() override { return ready_; }
    int32_t get_api_version() override { return 1; }
    void set_imported_function(size_t import_index, TranslatedFunction* function) override;
    CodeModLoadError populate_reference_symbols(const N64Kiln::SymbolContext& context,
                                                std::string& error_param) override;
    uint32_t get_base_event_index() override { return base_event_index_; }
    void set_local_section_address(size_t section_index, int32_t address) override;
    TranslatedFunction* get_function_handle(size_t function_index) override;

private:
    uint32_t base_event_index_ = 0;
    std::unique_ptr<N64Kiln::LiveCompiledCode> compiled_code_;
    bool ready_ = false;
    std::unique_ptr<int32_t[]> section_addresses_;  // the generated code reads it; absent when regenerating
};

// A native library's "kiln_api_version": 1 passes; none (-1) gives ApiVersionMissing, any other value
// ApiVersionUnsupported with the value in unsigned decimal as `message`.
CodeModLoadError check_mod_api_version(int32_t version, std::string& message);

// "section: <hex> func offset: 0x<hex>", lower case, no padding.
std::string reference_symbol_detail(uint16_t section, uint32_t offset);

}  // namespace kiln::mods
