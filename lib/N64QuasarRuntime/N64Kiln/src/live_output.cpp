// The live generator's output: finish() places the compiled module in executable memory with the
// unwind tables an exception needs to pass through it, LiveCompiledCode patches its references and
// imports and frees it, and the bound-call thunks come from the same memory.
#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "N64Kiln/live_generator.hpp"
#include "live_state.hpp"
#include "live_unwind_win64.hpp"

namespace N64Kiln {
namespace {

using asmjit::Label;
using x86::rax;

// One allocator for all generated code: every block is mapped twice, executable and writable, so no
// page is ever both.
asmjit::JitAllocator& jit_allocator() {
    static asmjit::JitAllocator allocator = [] {
        asmjit::JitAllocator::CreateParams params;
        params.options = asmjit::JitAllocatorOptions::kUseDualMapping;
        return asmjit::JitAllocator(&params);
    }();
    return allocator;
}

#if !defined(_WIN32)
// Registering unwind tables with the C++ runtime (libgcc's interface).
extern "C" void __register_frame(void* begin);
extern "C" void __deregister_frame(void* begin);

void put_uleb(std::vector<uint8_t>& out, uint64_t value) {
    do {
        uint8_t byte = value & 0x7F;
        value >>= 7;
        if (value) byte |= 0x80;
        out.push_back(byte);
    } while (value);
}

template <typename T>
void put(std::vector<uint8_t>& out, T value) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// Pads a record to a multiple of 8 bytes with DW_CFA_nop and writes its length.
void close_record(std::vector<uint8_t>& out, size_t start) {
    while ((out.size() - start) % 8) out.push_back(0);
    const uint32_t length = static_cast<uint32_t>(out.size() - start - 4);
    std::memcpy(out.data() + start, &length, 4);
}

// The register saves of a prologue as emitted: what an unwinder must know to restore the caller's
// registers. Reads pushes of callee-saved registers and a stack adjustment; stops at anything else.
struct PrologueShape {
    uint32_t size = 0;                                // bytes of the prologue
    uint32_t frame = 8;                               // CFA offset from rsp after it (the return address included)
    std::vector<std::pair<uint8_t, uint32_t>> saves;  // DWARF register, CFA offset it is saved at
};

PrologueShape read_prologue(const uint8_t* code, size_t available) {
    PrologueShape shape;
    size_t i = 0;
    while (i < available) {
        const uint8_t b = code[i];
        if (b >= 0x50 && b <= 0x57 && b != 0x54) {
            static const uint8_t kDwarf[8] = {0, 2, 1, 3, 7, 6, 4, 5};  // rax rcx rdx rbx rsp rbp rsi rdi
            shape.frame += 8;
            shape.saves.push_back({kDwarf[b - 0x50], shape.frame});
            i += 1;
        } else if (b == 0x41 && i + 1 < available && code[i + 1] >= 0x50 && code[i + 1] <= 0x57) {
            shape.frame += 8;
            shape.saves.push_back({static_cast<uint8_t>(8 + code[i + 1] - 0x50), shape.frame});
            i += 2;
        } else if (b == 0x48 && i + 3 < available && code[i + 1] == 0x83 && code[i + 2] == 0xEC) {
            shape.frame += code[i + 3];
            i += 4;
        } else if (b == 0x48 && i + 6 < available && code[i + 1] == 0x81 && code[i + 2] == 0xEC) {
            uint32_t adjust = 0;
            std::memcpy(&adjust, code + i + 3, 4);
            shape.frame += adjust;
            i += 7;
        } else {
            break;
        }
    }
    shape.size = static_cast<uint32_t>(i);
    return shape;
}

// One CIE and one FDE per function: the prologue's bytes unwind as a plain call, everything after it
// with the frame the prologue built. Calls happen only after the prologue, so that is all an
// exception needs.
std::unique_ptr<uint8_t[]> build_unwind_info(const uint8_t* code, size_t code_size, std::vector<size_t> starts) {
    std::vector<uint8_t> out;
    const size_t cie = out.size();
    put<uint32_t>(out, 0);
    put<uint32_t>(out, 0);  // CIE id
    out.push_back(1);       // version
    out.insert(out.end(), {'z', 'R', 0});
    put_uleb(out, 1);                     // code alignment
    out.push_back(0x78);                  // data alignment -8
    put_uleb(out, 16);                    // return address column
    put_uleb(out, 1);                     // augmentation data size
    out.push_back(0x00);                  // absolute 8-byte addresses
    out.insert(out.end(), {0x0C, 7, 8});  // CFA = rsp + 8
    out.insert(out.end(), {0x90, 1});     // return address at CFA - 8
    close_record(out, cie);
    std::sort(starts.begin(), starts.end());
    for (size_t k = 0; k < starts.size(); ++k) {
        const size_t begin = starts[k];
        const size_t end = k + 1 < starts.size() ? starts[k + 1] : code_size;
        const PrologueShape shape = read_prologue(code + begin, end - begin);
        const size_t fde = out.size();
        put<uint32_t>(out, 0);
        put<uint32_t>(out, static_cast<uint32_t>(out.size() - cie));  // back to the CIE
        put<uint64_t>(out, reinterpret_cast<uint64_t>(code + begin));
        put<uint64_t>(out, end - begin);
        put_uleb(out, 0);
        out.push_back(0x04);  // advance past the prologue
        put<uint32_t>(out, shape.size);
        out.push_back(0x0E);  // CFA offset
        put_uleb(out, shape.frame);
        for (const auto& [reg, offset] : shape.saves) {
            out.push_back(static_cast<uint8_t>(0x80 | reg));
            put_uleb(out, offset / 8);
        }
        close_record(out, fde);
    }
    put<uint32_t>(out, 0);  // end of the table
    auto block = std::make_unique<uint8_t[]>(out.size());
    std::memcpy(block.get(), out.data(), out.size());
    return block;
}
#endif

void deregister_unwind_info(uint8_t* info) {
#if defined(_WIN32)
    win64_unwind::deregister_function_table(reinterpret_cast<win64_unwind::RuntimeFunction*>(info));
#else
    __deregister_frame(info);
#endif
}

}  // namespace

LiveCompiledCode LiveGenerator::finish() {
    State& s = *state_;
    LiveCompiledCode out;
    if (s.failed) return out;
    // Those of a function whose translation stopped half-way; its module is not loaded.
    s.emit_cold_paths();
    s.emit_switch_error_stubs();
    for (uint64_t target : s.local_call_targets) {
        if (!s.function_started[target]) return out;
    }
    if (s.failed) return out;
    if (s.code.flatten() != asmjit::kErrorOk || s.code.resolveUnresolvedLinks() != asmjit::kErrorOk || s.failed) {
        return out;
    }
    s.thread_jumps();
    const size_t size = s.code.codeSize();
    if (size == 0) {
        // A module without functions: nothing to run, nothing that failed.
        out.function_entries.assign(s.function_labels.size(), nullptr);
        out.good = true;
        return out;
    }
    // Where the unwinder finds a frame: each function's outer entry and, where it has one, its body's.
    std::vector<size_t> starts;
    for (size_t i = 0; i < s.function_labels.size(); ++i) {
        if (!s.function_started[i]) continue;
        const size_t entry = s.code.labelOffsetFromBase(s.function_labels[i]);
        const size_t body = s.code.labelOffsetFromBase(s.body_labels[i]);
        starts.push_back(entry);
        if (body != entry) starts.push_back(body);
    }
    size_t block_size = size;
#if defined(_WIN32)
    // Code the system unwinder cannot walk would end the program when a thread is ended inside it, so a
    // prolog it cannot describe fails the module here instead.
    const std::optional<win64_unwind::FunctionTable> unwind_table =
        win64_unwind::build_function_table(s.code.textSection()->data(), size, starts);
    if (!unwind_table) return out;
    block_size = unwind_table->unwind_info_offset + unwind_table->unwind_info.size();
#endif
    void* rx = nullptr;
    void* rw = nullptr;
    if (jit_allocator().alloc(&rx, &rw, block_size) != asmjit::kErrorOk) return out;
    if (s.code.relocateToBase(reinterpret_cast<uint64_t>(rx)) != asmjit::kErrorOk) {
        jit_allocator().release(rx);
        return out;
    }
    s.code.copyFlattenedData(rw, size, asmjit::CopySectionFlags::kPadSectionBuffer);
    auto* base = static_cast<uint8_t*>(rx);
    out.code = rx;
    out.code_size = size;
    out.executable_offset = static_cast<uint8_t*>(rx) - static_cast<uint8_t*>(rw);
    for (size_t i = 0; i < s.function_labels.size(); ++i) {
        out.function_entries.push_back(
            s.function_started[i]
                ? reinterpret_cast<TranslatedFunction*>(base + s.code.labelOffsetFromBase(s.function_labels[i]))
                : nullptr);
    }
    for (const State::PatchSite& site : s.reference_sites) {
        out.reference_sites.push_back({site.section_index, site.target_offset, base + site.immediate_offset});
    }
    for (const auto& [import, offset] : s.import_sites) out.import_sites.emplace(import, base + offset);
    for (State::HostTable& table : s.resolved_tables) {
        for (size_t j = 0; j < table.labels.size(); ++j) {
            table.block[j] = reinterpret_cast<uint64_t>(base + s.code.labelOffsetFromBase(table.labels[j]));
        }
        out.jump_table_blocks.push_back(std::move(table.block));
    }
    out.name_blocks = std::move(s.name_blocks);
#if defined(_WIN32)
    // The system reads the unwind codes from the code's block, and the function entries from where they
    // were registered, for as long as the code lives.
    std::memcpy(static_cast<uint8_t*>(rw) + unwind_table->unwind_info_offset, unwind_table->unwind_info.data(),
                unwind_table->unwind_info.size());
    if (!unwind_table->functions.empty()) {
        const size_t bytes = unwind_table->functions.size() * sizeof(win64_unwind::RuntimeFunction);
        out.unwind_info = std::make_unique<uint8_t[]>(bytes);
        std::memcpy(out.unwind_info.get(), unwind_table->functions.data(), bytes);
        auto* functions = reinterpret_cast<win64_unwind::RuntimeFunction*>(out.unwind_info.get());
        if (!win64_unwind::register_function_table(functions, static_cast<uint32_t>(unwind_table->functions.size()),
                                                   base)) {
            out.unwind_info.reset();
            return LiveCompiledCode();  // releases the code
        }
    }
#else
    if (!starts.empty()) {
        out.unwind_info = build_unwind_info(base, size, std::move(starts));
        __register_frame(out.unwind_info.get());
    }
#endif
    s.resolved_tables.clear();
    s.code.reset();
    s.failed = false;
    out.good = true;
    return out;
}

LiveCompiledCode::LiveCompiledCode(LiveCompiledCode&& other) noexcept { *this = std::move(other); }

LiveCompiledCode& LiveCompiledCode::operator=(LiveCompiledCode&& other) noexcept {
    if (this == &other) return *this;
    if (unwind_info) deregister_unwind_info(unwind_info.get());
    if (code) jit_allocator().release(code);
    unwind_info = std::move(other.unwind_info);
    good = other.good;
    name_blocks = std::move(other.name_blocks);
    jump_table_blocks = std::move(other.jump_table_blocks);
    code = other.code;
    code_size = other.code_size;
    function_entries = std::move(other.function_entries);
    reference_sites = std::move(other.reference_sites);
    import_sites = std::move(other.import_sites);
    executable_offset = other.executable_offset;
    other.code = nullptr;
    other.good = false;
    return *this;
}

LiveCompiledCode::~LiveCompiledCode() {
    if (unwind_info) deregister_unwind_info(unwind_info.get());
    if (code) jit_allocator().release(code);
}

void LiveCompiledCode::set_reference_target(size_t site, const void* target) {
    if (site >= reference_sites.size()) return;
    const auto value = reinterpret_cast<uint64_t>(target);
    std::memcpy(reference_sites[site].patch_address - executable_offset, &value, sizeof(value));
}

void LiveCompiledCode::set_import_target(uint64_t import_index, const void* target) {
    const auto value = reinterpret_cast<uint64_t>(target);
    const auto [first, last] = import_sites.equal_range(import_index);
    for (auto it = first; it != last; ++it) std::memcpy(it->second - executable_offset, &value, sizeof(value));
}

BoundCallThunk make_bound_call_thunk(void (*target)(uint8_t* rdram, RegisterContext* ctx, uint64_t bound),
                                     uint64_t bound) {
    BoundCallThunk thunk;
    bool failed = false;
    FailureFlagHandler handler(failed);
    asmjit::CodeHolder code;
    code.init(asmjit::Environment::host());
    code.setErrorHandler(&handler);
    x86::Assembler a(&code);
    const Label entry = a.newLabel();
    a.bind(entry);
    // rdram and the context stay where the caller put them; the bound value becomes the third argument.
    a.mov(kArgs[2], bound);
    a.mov(rax, reinterpret_cast<uint64_t>(target));
    a.jmp(rax);
    if (failed || code.flatten() != asmjit::kErrorOk) return thunk;
    const size_t size = code.codeSize();
    void* rx = nullptr;
    void* rw = nullptr;
    if (jit_allocator().alloc(&rx, &rw, size) != asmjit::kErrorOk) return thunk;
    code.relocateToBase(reinterpret_cast<uint64_t>(rx));
    code.copyFlattenedData(rw, size, asmjit::CopySectionFlags::kPadSectionBuffer);
    thunk.code = rx;
    thunk.entry = reinterpret_cast<TranslatedFunction*>(static_cast<uint8_t*>(rx) + code.labelOffsetFromBase(entry));
    return thunk;
}

void BoundCallThunk::free() {
    if (code) jit_allocator().release(code);
    code = nullptr;
    entry = nullptr;
}

}  // namespace N64Kiln
