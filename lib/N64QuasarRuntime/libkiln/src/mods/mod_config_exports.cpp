/*
 * Answers a mod's calls for option values, version, save file, paths and dependency status.
 * Arguments arrive in r4 to r6, text as a guest address, and results go back in r2, f0 or guest
 * memory. A handler reads its text with read_mod_string, queries the mod services, and returns
 * text through make_mod_string as a block in the mod heap. That block belongs to the mod, which
 * gives it back with kiln_free_config_string.
 */
#include "kiln/mods/mod_config_exports.hpp"

#include <cmath>
#include <filesystem>
#include <limits>
#include <stdexcept>
#include <system_error>
#include <type_traits>
#include <variant>

#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_heap.hpp"
#include "kiln/rdram.hpp"
#include "kiln/save.hpp"
#include "path_text.hpp"

namespace kiln::mods {
namespace {

namespace fs = std::filesystem;

// The RDRAM offset of a guest address held in a register, or -1 outside the 512 MB window.
int64_t window_offset(uint64_t reg) {
    // Only the low 32 bits count: 0x80300000 gives 0x300000, while a null or 0x1000 lands at 2 GB
    // or above and is rejected.
    const int64_t offset = static_cast<int64_t>(static_cast<int32_t>(static_cast<uint32_t>(reg))) + kKseg0Base;
    return offset >= 0 && offset < kRdramCommittedSize ? offset : -1;
}

int32_t saturate_to_int32(double value) {
    // NaN compares false with both bounds and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
    if (value >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);  // truncates toward zero
}

// A 32-bit result sits sign-extended in a 64-bit register, so 0x80000001 becomes
// 0xFFFFFFFF80000001.
uint64_t sign_extend(int32_t value) { return static_cast<uint64_t>(static_cast<int64_t>(value)); }

// An empty path stays empty; one that cannot be made absolute is handed over as it is.
std::string absolute_text(const fs::path& path) {
    if (path.empty()) return {};
    std::error_code ec;
    const fs::path absolute = fs::absolute(path, ec);
    return utf8(ec ? path : absolute);
}

// The by-index queries throw for an index no opened mod has; the loader binds only valid ones, but a
// mod's call must never unwind through its generated code.
template <typename T, typename F>
T for_mod(F&& query, T fallback) {
    try {
        return query();
    } catch (const std::out_of_range&) {
        return fallback;
    }
}

}  // namespace

std::string read_mod_string(const uint8_t* rdram, const RegisterContext* ctx) {
    std::string text;
    int64_t offset = window_offset(ctx->r4);
    if (offset < 0) return text;
    for (; offset < kRdramCommittedSize; ++offset) {
        // Guest bytes are stored reversed within each 32-bit word, so guest byte 0 is at host byte
        // 3.
        const char c = static_cast<char>(rdram[offset ^ 3]);
        if (c == '\0') break;
        text.push_back(c);
    }
    return text;
}

// Returns the sign-extended guest address of a terminated copy, or 0 when the text is too long or
// the heap has no block for it.
uint64_t make_mod_string(uint8_t* rdram, std::string_view text) {
    if (text.size() >= kRdramCommittedSize) return 0;
    const auto length = static_cast<uint32_t>(text.size());
    // Rounds to the next multiple of 16 above the length, which leaves room for the terminator: 15
    // asks for 16 bytes, 16 asks for 32.
    auto* block = static_cast<uint8_t*>(heap_alloc(rdram, (length & ~15u) + 16));
    if (block == nullptr) return 0;
    const uint32_t address = heap_guest_address(rdram, block);
    for (uint32_t i = 0; i < length; ++i) write8(rdram, address + i, static_cast<uint8_t>(text[i]));
    write8(rdram, address + length, 0);
    return sign_extend(static_cast<int32_t>(address));
}

// Strings and unset options give 0. Doubles truncate and saturate, so -3.7 gives -3 and 1e12 gives
// 0x7FFFFFFF.
void kiln_get_config_u32(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const config::OptionValue value = get_mod_config_value(mod_index, read_mod_string(rdram, ctx));
    ctx->r2 = std::visit(
        [](const auto& v) -> uint64_t {
            using T = std::decay_t<decltype(v)>;
            if constexpr (std::is_same_v<T, uint32_t>) return sign_extend(static_cast<int32_t>(v));
            if constexpr (std::is_same_v<T, double>) return sign_extend(saturate_to_int32(v));
            if constexpr (std::is_same_v<T, bool>) return v ? 1 : 0;
            return 0;
        },
        value);
}

void kiln_get_config_double(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const config::OptionValue value = get_mod_config_value(mod_index, read_mod_string(rdram, ctx));
    ctx->f0.d = std::visit(
        [](const auto& v) -> double {
            using T = std::decay_t<decltype(v)>;
            // The integer is taken as unsigned here: 0x80000001 gives 2147483649.0, though the u32
            // export returns the same bits sign-extended.
            if constexpr (std::is_same_v<T, uint32_t> || std::is_same_v<T, double>) return static_cast<double>(v);
            if constexpr (std::is_same_v<T, bool>) return v ? 1.0 : 0.0;
            return 0.0;
        },
        value);
}

void kiln_get_config_string(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const config::OptionValue value = get_mod_config_value(mod_index, read_mod_string(rdram, ctx));
    const auto* text = std::get_if<std::string>(&value);
    // 0 means no string option or no memory; an empty string still gets its own block and a
    // nonzero address.
    ctx->r2 = text != nullptr ? make_mod_string(rdram, *text) : 0;
}

void kiln_free_config_string(uint8_t* rdram, RegisterContext* ctx) { kiln_free(rdram, ctx); }

void kiln_get_mod_version(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const Version version = for_mod<Version>([&] { return get_mod_version(mod_index); }, Version{});
    const int32_t parts[3] = {version.major, version.minor, version.patch};
    const uint64_t targets[3] = {ctx->r4, ctx->r5, ctx->r6};
    for (int i = 0; i < 3; ++i) {
        const int64_t offset = window_offset(targets[i]);
        // The whole word must fit in the window. A bad target skips only its own part, so a mod
        // can pass 0 for a part it does not want.
        if (offset < 0 || offset > kRdramCommittedSize - 4) continue;
        write32(rdram, kKseg0Base + static_cast<uint32_t>(offset), static_cast<uint32_t>(parts[i]));
    }
}

void kiln_change_save_file(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const std::string name = read_mod_string(rdram, ctx);
    const std::string mod_id = for_mod<std::string>([&] { return get_mod_id(mod_index); }, {});
    // An unknown index has no id to file the save under, so the current save file stays.
    if (mod_id.empty()) return;
    change_save_file(mod_id, name);
}

void kiln_get_save_file_path(uint8_t* rdram, RegisterContext* ctx) {
    ctx->r2 = make_mod_string(rdram, absolute_text(get_save_file_path()));
}

void kiln_get_mod_folder_path(uint8_t* rdram, RegisterContext* ctx) {
    ctx->r2 = make_mod_string(rdram, absolute_text(get_mods_folder()));
}

void kiln_get_mod_file_path(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const fs::path path = for_mod<fs::path>([&] { return get_mod_path_by_index(mod_index); }, {});
    ctx->r2 = make_mod_string(rdram, absolute_text(path));
}

// Puts 0 in r2 when the dependency is met, 1 when the mod declares no such dependency, 2 when it
// is not loaded, and 3 when the loaded version is too low.
void kiln_is_dependency_met(uint8_t* rdram, RegisterContext* ctx, size_t mod_index) {
    const std::string dependency = read_mod_string(rdram, ctx);
    // An index no opened mod has declares nothing.
    ctx->r2 = sign_extend(for_mod<int>([&] { return get_dependency_status(mod_index, dependency); }, 1));
}

// Ext exports also receive the calling mod's index; base exports work from the registers alone.
void register_config_exports() {
    register_ext_export("kiln_get_config_u32", kiln_get_config_u32);
    register_ext_export("kiln_get_config_double", kiln_get_config_double);
    register_ext_export("kiln_get_config_string", kiln_get_config_string);
    register_base_export("kiln_free_config_string", kiln_free_config_string);
    register_ext_export("kiln_get_mod_version", kiln_get_mod_version);
    register_ext_export("kiln_change_save_file", kiln_change_save_file);
    register_base_export("kiln_get_save_file_path", kiln_get_save_file_path);
    register_base_export("kiln_get_mod_folder_path", kiln_get_mod_folder_path);
    register_ext_export("kiln_get_mod_file_path", kiln_get_mod_file_path);
    register_ext_export("kiln_is_dependency_met", kiln_is_dependency_met);
}

}  // namespace kiln::mods
