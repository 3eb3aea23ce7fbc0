// A placed code mod's host code and its binding (kiln/mods/mod_context.hpp): the code handle, the
// mod's imports, listeners, hooks and replacements, and the hooked base functions compiled again.
#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "kiln/mod_services.hpp"
#include "kiln/mods/host_jump.hpp"
#include "kiln/mods/mod_code_handle.hpp"
#include "kiln/mods/mod_context.hpp"
#include "kiln/mods/mod_dependencies.hpp"
#include "kiln/mods/mod_events.hpp"
#include "kiln/mods/mod_hooks.hpp"
#include "kiln/recomp.hpp"
#include "platform/platform.hpp"

namespace kiln::mods {
namespace {

constexpr std::string_view kOfflineSuffix = ".offline.kmd";

std::string function_detail(uint32_t section_rom, uint32_t vram) {
    return fmt::format("section: 0x{:x} func: 0x{:08x}", section_rom, vram);
}

// The base function at a section ROM address and function address, with its table entry.
bool find_base_function(uint32_t section_rom, uint32_t vram, SectionFunctionEntry& out) {
    const SectionRomMap& map = get_section_rom_map();
    const auto section = map.find(section_rom);
    if (section == map.end()) return false;
    return get_section_function_entry(section->second, vram - get_section_vram(section->second), out);
}

}  // namespace

CodeModLoadError ModContext::create_mod_code_handle(ModHandle& mod, uint32_t base_event_index, std::string& detail) {
    detail.clear();
    const N64Kiln::SymbolContext& context = *mod.code_context;
    // A hook on a function this mod replaces runs inside the replacement, which is compiled with it.
    HookSlotMap entry_hooks;
    HookSlotMap return_hooks;
    for (const N64Kiln::FunctionReplacement& replacement : context.replacements) {
        for (const bool at_return : {false, true}) {
            const auto slot =
                hook_slots.find({replacement.original_section_vrom, replacement.original_vram, at_return});
            if (slot == hook_slots.end() || slot->second >= replacement_hook_slots.size()) continue;
            (at_return ? return_hooks : entry_hooks)[replacement.function_index] = slot->second;
            replacement_hook_slots[slot->second] = true;
        }
    }
    const ModCodeRuntimeLinks links = runtime_links(base_event_index);

    const std::filesystem::path& package = mod.manifest.mod_root_path;
    const std::string package_name = package.filename().string();
    if (package_name.size() >= kOfflineSuffix.size() && package_name.ends_with(kOfflineSuffix)) {
        if (!entry_hooks.empty() || !return_hooks.empty()) return CodeModLoadError::OfflineFunctionHooked;
        std::filesystem::path library_path = package;
        library_path.replace_extension(std::string(platform::DynamicLibrary::native_suffix()));
        auto handle = std::make_unique<DynamicLibraryCodeHandle>(library_path, context, links);
        if (!handle->good()) {
            mod.code_handle.reset();
            detail = library_path.string();
            return CodeModLoadError::OfflineLibraryLoadFailed;
        }
        std::string message;
        const CodeModLoadError version = check_mod_api_version(handle->get_api_version(), message);
        mod.code_handle = std::move(handle);
        if (version != CodeModLoadError::Good) {
            detail = library_path.filename().string() + (message.empty() ? "" : ":" + message);
            return version;
        }
    } else {
        auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, links, entry_hooks, return_hooks,
                                                                 std::vector<uint64_t>(), false);
        if (!handle->good()) {
            mod.code_handle.reset();
            return CodeModLoadError::CompileFailed;
        }
        mod.code_handle = std::move(handle);
    }

    for (const NativeLibraryDeclaration& library : mod.manifest.native_libraries) {
        const CodeModLoadError opened = mod.open_native_library(library, detail);
        if (opened != CodeModLoadError::Good) return opened;
    }

    for (size_t i = 0; i < context.functions.size(); ++i) {
        const N64Kiln::Function& function = context.functions[i];
        if (function.section_index >= context.sections.size()) return CodeModLoadError::SymbolFileInvalid;
        const uint32_t placed = function.vram + (mod.section_addresses[function.section_index] -
                                                 context.sections[function.section_index].vram);
        add_loaded_function(static_cast<int32_t>(placed), mod.code_handle->get_function_handle(i));
    }
    return CodeModLoadError::Good;
}

CodeModLoadError ModContext::bind_mod_code(ModHandle& mod, size_t mod_index, std::string& detail) {
    detail.clear();
    const N64Kiln::SymbolContext& context = *mod.code_context;
    ModCodeHandle& code = *mod.code_handle;
    const CodeModLoadError references = code.populate_reference_symbols(context, detail);
    if (references != CodeModLoadError::Good) return references;

    const auto loaded_mod = [&](const std::string& id) -> ModHandle* {
        const auto found = loaded_mod_indices.find(id);
        return found == loaded_mod_indices.end() ? nullptr : &opened_mods[found->second];
    };
    const auto bound_thunk = [&](void (*target)(uint8_t*, RegisterContext*, uint64_t),
                                 uint64_t bound) -> TranslatedFunction* {
        N64Kiln::BoundCallThunk thunk = N64Kiln::make_bound_call_thunk(target, bound);
        if (thunk.entry != nullptr) call_thunks.push_back(thunk);
        return thunk.entry;
    };

    for (size_t i = 0; i < context.imports.size(); ++i) {
        const N64Kiln::ImportSymbol& import = context.imports[i];
        const std::string& dependency = context.dependencies[import.dependency_index];
        TranslatedFunction* function = nullptr;
        if (dependency == "*") {
            function = get_base_export(import.name);
            if (function == nullptr) {
                if (ModAwareFunction* aware = get_ext_export(import.name)) {
                    function = bound_thunk(aware, mod_index);
                    if (function == nullptr) {
                        detail = "no executable memory for the stub of " + import.name;
                        return CodeModLoadError::InternalError;
                    }
                }
            }
        } else if (dependency == ".") {
            mod.lookup_export(import.name, function);
        } else if (ModHandle* other = loaded_mod(dependency)) {
            other->lookup_export(import.name, function);
        } else if (mod.manifest.dependencies_by_id.contains(dependency)) {
            // An optional dependency that is not loaded: the mod loads, and only a call stops the game.
            function = bound_thunk(unmet_dependency_handler, (uint64_t{i} << 32) | mod_index);
            if (function == nullptr) {
                detail = "no executable memory for the stub of " + import.name;
                return CodeModLoadError::InternalError;
            }
        } else {
            detail = "Failed to find import dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        if (function == nullptr) {
            detail = dependency + ":" + import.name;
            return CodeModLoadError::ImportMissing;
        }
        code.set_imported_function(i, function);
    }

    for (const N64Kiln::Callback& callback : context.callbacks) {
        const N64Kiln::DependencyEvent& event = context.dependency_events[callback.dependency_event_index];
        const std::string& dependency = context.dependencies[event.dependency_index];
        size_t event_index = 0;
        bool found = false;
        if (dependency == "*") {
            const int64_t base = get_base_event_index(event.event_name);
            found = base >= 0;
            event_index = static_cast<size_t>(base);
        } else if (dependency == ".") {
            found = mod.lookup_event_index(event.event_name, event_index);
        } else if (ModHandle* other = loaded_mod(dependency)) {
            found = other->lookup_event_index(event.event_name, event_index);
        } else if (const auto declared = mod.manifest.dependencies_by_id.find(dependency);
                   declared != mod.manifest.dependencies_by_id.end() &&
                   mod.manifest.dependencies[declared->second].optional) {
            continue;
        } else {
            detail = "Failed to find callback dependency while loading code: " + dependency;
            return CodeModLoadError::InternalError;
        }
        if (!found) {
            detail = dependency + ":" + event.event_name;
            return CodeModLoadError::CallbackEventMissing;
        }
        add_event_callback(event_index, mod_index, code.get_function_handle(callback.function_index));
    }

    for (const N64Kiln::FunctionHook& hook : context.hooks) {
        const auto slot = hook_slots.find({hook.original_section_vrom, hook.original_vram, (hook.flags & 1) != 0});
        if (slot == hook_slots.end()) {
            detail = "Failed to register hook";
            return CodeModLoadError::InternalError;
        }
        add_hook_callback(slot->second, mod_index, code.get_function_handle(hook.function_index));
    }

    for (size_t i = 0; i < context.sections.size(); ++i) {
        code.set_local_section_address(i, static_cast<int32_t>(mod.section_addresses[i]));
    }

    for (const N64Kiln::FunctionReplacement& replacement : context.replacements) {
        SectionFunctionEntry base{};
        if (!find_base_function(replacement.original_section_vrom, replacement.original_vram, base)) {
            detail = function_detail(replacement.original_section_vrom, replacement.original_vram);
            return CodeModLoadError::ReplacedFunctionMissing;
        }
        // A function the runtime supplies itself has no ROM code for a mod to have been written
        // against; only a replacement that says it means that function may take its place.
        if (base.rom_size == 0 && (replacement.flags & 1) == 0) {
            detail = function_detail(replacement.original_section_vrom, replacement.original_vram);
            return CodeModLoadError::ReplacesPatchedFunction;
        }
        if (const auto earlier = patched_functions.find(base.func); earlier != patched_functions.end()) {
            detail = earlier->second.mod_id;
            return CodeModLoadError::ConflictsWithMod;
        }
        PatchedFunction& patched = patched_functions[base.func];
        std::memcpy(patched.saved_code, reinterpret_cast<const void*>(base.func), kSavedHostCodeSize);
        patched.mod_id = mod.manifest.mod_id;
        if (!write_host_jump(base.func,
                             reinterpret_cast<const void*>(code.get_function_handle(replacement.function_index)))) {
            patched_functions.erase(base.func);
            detail = "the base function's code cannot be written: " +
                     function_detail(replacement.original_section_vrom, replacement.original_vram);
            return CodeModLoadError::InternalError;
        }
    }
    return CodeModLoadError::Good;
}

std::vector<ModLoadErrorDetails> ModContext::regenerate_hooked_functions(
    const std::vector<std::pair<HookPoint, size_t>>& hooks, const SectionRomMap& section_rom_map,
    std::span<const uint8_t> rom) {
    struct SectionRecord {
        uint32_t rom = 0;
        uint32_t vram = 0;
        uint16_t index = 0;
        size_t first_function = 0;
        bool relocatable = false;
    };
    struct FunctionRecord {
        uint32_t offset = 0;
        uint32_t size = 0;
    };
    std::vector<SectionRecord> sections;
    std::vector<FunctionRecord> functions;
    std::vector<std::vector<RelocEntry>> relocations;  // by section record
    std::vector<TranslatedFunction*> host_functions;
    HookSlotMap entry_hooks;
    HookSlotMap return_hooks;
    const auto fail = [](CodeModLoadError error, const std::string& detail) {
        return std::vector<ModLoadErrorDetails>{
            {"", ModLoadError::CodeLoadFailed, code_load_error_detail(error, detail)}};
    };

    bool first = true;
    HookPoint previous;
    for (const auto& [point, slot] : hooks) {
        const bool new_section = first || point.section_rom != previous.section_rom;
        if (new_section) {
            const auto found = section_rom_map.find(point.section_rom);
            if (found == section_rom_map.end()) {
                return fail(CodeModLoadError::HookedFunctionMissing,
                            function_detail(point.section_rom, point.function_vram));
            }
            sections.push_back(
                {point.section_rom, get_section_vram(found->second), found->second, functions.size(), false});
            sections.back().relocatable = get_section_relocs(found->second).count != 0;
            relocations.emplace_back();
        }
        if (new_section || point.function_vram != previous.function_vram) {
            const SectionRecord& section = sections.back();
            SectionFunctionEntry entry{};
            if (!get_section_function_entry(section.index, point.function_vram - section.vram, entry) ||
                entry.offset != point.function_vram - section.vram) {
                return fail(CodeModLoadError::HookedFunctionMissing,
                            function_detail(point.section_rom, point.function_vram));
            }
            if (entry.rom_size == 0) {
                return fail(CodeModLoadError::NotHookable, function_detail(point.section_rom, point.function_vram));
            }
            // The code is read from the ROM view; a range past its end is no function of this ROM.
            if (uint64_t{section.rom} + entry.offset + entry.rom_size > rom.size() || entry.rom_size % 4 != 0) {
                return fail(CodeModLoadError::InternalError,
                            "the hooked function lies outside the ROM: " +
                                function_detail(point.section_rom, point.function_vram));
            }
            functions.push_back({entry.offset, entry.rom_size});
            host_functions.push_back(entry.func);
            const RelocView relocs = get_section_relocs(section.index);
            for (uint64_t r = 0; r < relocs.count; ++r) {
                const RelocEntry& reloc = relocs.relocs[r];
                if (reloc.offset >= entry.offset && reloc.offset < entry.offset + entry.rom_size) {
                    relocations.back().push_back(reloc);
                }
            }
        }
        (point.at_return ? return_hooks : entry_hooks)[functions.size() - 1] = slot;
        previous = point;
        first = false;
    }

    N64Kiln::SymbolContext context;
    context.all_calls_by_lookup = true;
    context.image_bytes = rom;
    std::vector<uint64_t> game_section_indices;
    for (size_t s = 0; s < sections.size(); ++s) {
        const SectionRecord& record = sections[s];
        N64Kiln::Section& section = context.sections.emplace_back();
        section.name = "patch_section_" + std::to_string(s);
        section.vram = record.vram;
        section.file_offset = record.rom;
        section.relocatable = record.relocatable;
        for (const RelocEntry& entry : relocations[s]) {
            N64Kiln::Reloc& reloc = section.relocs.emplace_back();
            reloc.vram = record.vram + entry.offset;
            reloc.target_section_offset = entry.target_offset;
            reloc.target_section = entry.target_section;
            reloc.type = static_cast<N64Kiln::RelocType>(entry.type);
            reloc.is_reference = true;
        }
        std::stable_sort(section.relocs.begin(), section.relocs.end(),
                         [](const N64Kiln::Reloc& a, const N64Kiln::Reloc& b) { return a.vram < b.vram; });
        game_section_indices.push_back(record.index);
        const size_t end = s + 1 < sections.size() ? sections[s + 1].first_function : functions.size();
        for (size_t f = record.first_function; f < end; ++f) {
            N64Kiln::Function& function = context.functions.emplace_back();
            function.name = "patch_function_" + std::to_string(f);
            function.vram = record.vram + functions[f].offset;
            function.file_offset = record.rom + functions[f].offset;
            function.section_index = static_cast<uint16_t>(s);
            function.words.resize(functions[f].size / 4);
            std::memcpy(function.words.data(), rom.data() + function.file_offset, functions[f].size);
            context.functions_by_vram[function.vram].push_back(f);
        }
    }

    auto handle = std::make_unique<LiveRecompilerCodeHandle>(context, runtime_links(0), entry_hooks, return_hooks,
                                                             std::move(game_section_indices), true);
    std::string detail;
    if (!handle->good() || handle->populate_reference_symbols(context, detail) != CodeModLoadError::Good) {
        regenerated_base_code.reset();
        return {{"", ModLoadError::CodeLoadFailed, code_load_error_detail(CodeModLoadError::InternalError, "")}};
    }
    for (size_t f = 0; f < host_functions.size(); ++f) {
        if (!write_host_jump(host_functions[f], reinterpret_cast<const void*>(handle->get_function_handle(f)))) {
            // Functions redirected before this one keep their jumps, so their new code must stay.
            regenerated_base_code = std::move(handle);
            return fail(CodeModLoadError::InternalError, "a hooked base function's code cannot be written");
        }
    }
    regenerated_base_code = std::move(handle);
    return {};
}

}  // namespace kiln::mods
