/*
 * Binds a mod's code to the running game, taking it from a native library that is already compiled
 * or compiling it when the handle is built. Both constructors get the runtime's routines and
 * tables through the links that runtime_links gathers, and leave the outcome in ready_. The
 * remaining methods then fill in what the code refers to: imported functions, base game functions
 * and the addresses of its own sections. They write through pointers or compiled code that the
 * constructor set up, so they need a handle that came out ready.
 */
#include "kiln/mods/mod_code_handle.hpp"

#include <cstring>
#include <utility>

#include <fmt/format.h>

#include "kiln/mods/mod_events.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "kiln/recomp.hpp"
#include "quasar/threads.hpp"

namespace kiln::mods {
namespace {

// The order is shared with the routines array in the library constructor: entry i here names the
// variable that receives pointer i there, so the two lists must change together.
constexpr const char* kRoutineNames[6] = {"kiln_trigger_event", "get_function", "cop0_status_write",
                                          "cop0_status_read",   "switch_error", "do_break"};

TranslatedFunction* lookup_function(int32_t vram) { return ::get_function(vram); }

void status_write(RegisterContext* ctx, uint32_t value) { ::cop0_status_write(ctx, value); }

int64_t status_read(RegisterContext* ctx) { return ::cop0_status_read(ctx); }

void bad_switch(const char* function, uint32_t vram, uint32_t jump_table) {
    ::switch_error(function, vram, jump_table);
}

void break_at(uint32_t vram) { ::do_break(vram); }

}  // namespace

// Only the base event index differs from one call to the next. The section address table is handed
// over as a pointer, so the mod's code reads the runtime's own table.
ModCodeRuntimeLinks runtime_links(uint32_t base_event_index) {
    ModCodeRuntimeLinks links;
    links.base_event_index = base_event_index;
    links.trigger_event = kiln_trigger_event;
    links.get_function = lookup_function;
    links.cop0_status_write = status_write;
    links.cop0_status_read = status_read;
    links.switch_error = bad_switch;
    links.do_break = break_at;
    links.reference_section_addresses = ::reference_section_addresses;
    return links;
}

// The value -1 stands for a library that states no version. The message is emptied first, so text
// from an earlier check cannot survive a result that has no detail.
CodeModLoadError check_mod_api_version(int32_t version, std::string& message) {
    message.clear();
    if (version == 1) return CodeModLoadError::Good;
    if (version == -1) return CodeModLoadError::ApiVersionMissing;
    // The number is shown unsigned: version -2 is reported as 4294967294.
    message = std::to_string(static_cast<uint32_t>(version));
    return CodeModLoadError::ApiVersionUnsupported;
}

// Both numbers are hexadecimal but only the offset carries a prefix, so section 12 with offset
// 0x1A0 reads "section: c func offset: 0x1a0".
std::string reference_symbol_detail(uint16_t section, uint32_t offset) {
    return fmt::format("section: {:x} func offset: 0x{:x}", section, offset);
}

// ---- Native library -----------------------------------------------------------------------------

DynamicLibraryCodeHandle::DynamicLibraryCodeHandle(const std::filesystem::path& library_path,
                                                   const N64Kiln::SymbolContext& context,
                                                   const ModCodeRuntimeLinks& links)
    : library_(std::make_unique<NativeLibrary>(library_path)) {
    if (!library_->handle.is_open()) {
        ready_ = false;
        return;
    }
    const platform::DynamicLibrary& library = library_->handle;
    function_table_.assign(context.functions.size(), nullptr);
    for (size_t i = 0; i < context.functions.size(); ++i) {
        const std::string& name = context.functions[i].name;
        // A function without a name is looked up by its index, so an unnamed first function must
        // be exported as mod_func_0.
        const std::string symbol = name.empty() ? "mod_func_" + std::to_string(i) : name;
        function_table_[i] = reinterpret_cast<TranslatedFunction*>(library.symbol(symbol.c_str()));
        // The first function that is missing ends the constructor here, before the protocol's
        // variables are looked up or written.
        if (function_table_[i] == nullptr) {
            ready_ = false;
            return;
        }
    }
    // Every protocol symbol is looked up, so the developer log names each one that is missing.
    const auto find = [&](const char* name) {
        void* address = library.symbol(name);
        if (address == nullptr) ready_ = false;
        return address;
    };
    imported_funcs_ = static_cast<TranslatedFunction**>(find("imported_funcs"));
    reference_symbol_funcs_ = static_cast<TranslatedFunction**>(find("reference_symbol_funcs"));
    base_event_index_ = static_cast<uint32_t*>(find("base_event_index"));
    for (size_t i = 0; i < 6; ++i) runtime_routines_[i] = static_cast<void**>(find(kRoutineNames[i]));
    reference_section_addresses_ = static_cast<int32_t**>(find("reference_section_addresses"));
    section_addresses_ = static_cast<int32_t*>(find("section_addresses"));
    // Nothing is written to the library until all lookups have succeeded. Past this line the
    // stored pointers are not null, and a library lacking one variable keeps the others at their
    // initial values.
    if (!ready_) return;

    *base_event_index_ = links.base_event_index;
    const void* routines[6] = {
        reinterpret_cast<const void*>(links.trigger_event),     reinterpret_cast<const void*>(links.get_function),
        reinterpret_cast<const void*>(links.cop0_status_write), reinterpret_cast<const void*>(links.cop0_status_read),
        reinterpret_cast<const void*>(links.switch_error),      reinterpret_cast<const void*>(links.do_break)};
    // Each symbol is the address of a function pointer variable in the library. Copying the bytes
    // stores the routine there without writing through a pointer of another type.
    for (size_t i = 0; i < 6; ++i) std::memcpy(runtime_routines_[i], &routines[i], sizeof(void*));
    *reference_section_addresses_ = links.reference_section_addresses;
}

// The index is not checked, so it must be one of the mod's import indices and the handle must be
// ready.
void DynamicLibraryCodeHandle::set_imported_function(size_t import_index, TranslatedFunction* function) {
    imported_funcs_[import_index] = function;
}

CodeModLoadError DynamicLibraryCodeHandle::populate_reference_symbols(const N64Kiln::SymbolContext& context,
                                                                      std::string& error_param) {
    // Slots count only the calls that pass the filters below, in section and relocation order,
    // which must be the order of the library's table. With an import, an event, a call to 0x20 and
    // a call to 0x10, the last two take slots 0 and 1. Two calls to one function take two slots.
    size_t slot = 0;
    for (const N64Kiln::Section& section : context.sections) {
        for (const N64Kiln::Reloc& reloc : section.relocs) {
            if (reloc.type != N64Kiln::RelocType::R_MIPS_26 || !reloc.is_reference) continue;
            // Imports and events are bound by their own steps.
            if (reloc.target_section == N64Kiln::event_section_index ||
                reloc.target_section == N64Kiln::import_section_index) {
                continue;
            }
            TranslatedFunction* target = find_section_function(reloc.target_section, reloc.target_section_offset);
            // Slots filled before the missing target stay written; the caller learns of the
            // failure from the result and the detail.
            if (target == nullptr) {
                error_param = reference_symbol_detail(reloc.target_section, reloc.target_section_offset);
                return CodeModLoadError::ReferenceSymbolMissing;
            }
            reference_symbol_funcs_[slot++] = target;
        }
    }
    return CodeModLoadError::Good;
}

uint32_t DynamicLibraryCodeHandle::get_base_event_index() { return *base_event_index_; }

void DynamicLibraryCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    section_addresses_[section_index] = address;
}

TranslatedFunction* DynamicLibraryCodeHandle::get_function_handle(size_t function_index) {
    return function_table_.at(function_index);
}

// ---- Live recompiler ----------------------------------------------------------------------------

LiveRecompilerCodeHandle::LiveRecompilerCodeHandle(const N64Kiln::SymbolContext& context,
                                                   const ModCodeRuntimeLinks& links, const HookSlotMap& entry_hooks,
                                                   const HookSlotMap& return_hooks,
                                                   std::vector<uint64_t>&& game_section_indices, bool regenerate)
    : base_event_index_(links.base_event_index) {
    // A mod gets a zeroed table with one address per section. Code regenerated from the game has
    // no table of its own and uses the runtime's addresses for its sections too, as chosen below.
    if (!regenerate) section_addresses_ = std::make_unique<int32_t[]>(context.sections.size());
    N64Kiln::LiveGeneratorConfig config;
    config.base_event_index = links.base_event_index;
    config.cop0_status_write = links.cop0_status_write;
    config.cop0_status_read = links.cop0_status_read;
    config.switch_error = links.switch_error;
    config.do_break = links.do_break;
    config.get_function = links.get_function;
    config.pause_self = quasar::run_idle_loop;
    config.trigger_event = links.trigger_event;
    config.reference_section_addresses = links.reference_section_addresses;
    config.section_addresses = regenerate ? links.reference_section_addresses : section_addresses_.get();
    config.run_hook = run_hook;
    config.entry_hook_slots = entry_hooks;
    config.return_hook_slots = return_hooks;
    config.game_section_indices = std::move(game_section_indices);

    N64Kiln::LiveGenerator generator(context.functions.size(), config);
    bool translated = true;
    // Compilation stops at the first function that fails. With no functions the loop does not run
    // and translated stays true, so a mod of data alone can still be ready.
    for (size_t i = 0; i < context.functions.size() && translated; ++i) {
        translated = generator.compile_function(context, i);
    }
    compiled_code_ = std::make_unique<N64Kiln::LiveCompiledCode>(generator.finish());
    ready_ = translated && compiled_code_->good;
}

void LiveRecompilerCodeHandle::set_imported_function(size_t import_index, TranslatedFunction* function) {
    compiled_code_->set_import_target(import_index, reinterpret_cast<const void*>(function));
}

// The compiled code keeps the section and offset of each call site, so the symbol context is not
// needed here and sites are bound by their own number.
CodeModLoadError LiveRecompilerCodeHandle::populate_reference_symbols(const N64Kiln::SymbolContext&,
                                                                      std::string& error_param) {
    for (size_t site = 0; site < compiled_code_->reference_site_count(); ++site) {
        const auto [section, offset] = compiled_code_->reference_site_key(site);
        TranslatedFunction* target = find_section_function(section, offset);
        if (target == nullptr) {
            error_param = reference_symbol_detail(section, offset);
            return CodeModLoadError::ReferenceSymbolMissing;
        }
        compiled_code_->set_reference_target(site, reinterpret_cast<const void*>(target));
    }
    return CodeModLoadError::Good;
}

// Needs a handle built without regenerate, since otherwise section_addresses_ was not allocated.
// The generator was given this same table, so addresses can be filled in after compilation.
void LiveRecompilerCodeHandle::set_local_section_address(size_t section_index, int32_t address) {
    section_addresses_[section_index] = address;
}

TranslatedFunction* LiveRecompilerCodeHandle::get_function_handle(size_t function_index) {
    return compiled_code_->function_entries.at(function_index);
}

}  // namespace kiln::mods
