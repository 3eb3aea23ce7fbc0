#include "crash_handler.hpp"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "function_table.hpp"
#include "host_statics.hpp"
#include "kiln/start.hpp"
#include "platform/fault_signals.hpp"
#include "platform/platform.hpp"

namespace hmcf {

namespace {

std::vector<CrashFunctionEntry> crash_function_table;
std::atomic<uint64_t> rdram_base{0};
std::atomic_flag crash_filter_entered = ATOMIC_FLAG_INIT;

constexpr const char* kLogFile = "crash_log.txt";
// The game's reservation: 512 MB usable above N64 address 0x80000000.
constexpr uint64_t kRdramWindow = 0x20000000ull;
constexpr size_t kMaxStackBytes = 65536;
constexpr int kMaxStackLines = 24;

struct KindText {
    platform::FaultKind kind;
    uint32_t code;
    const char* text;
};
// The codes the reports have always carried, so reports read the same on every system.
constexpr KindText kKinds[] = {
    {platform::FaultKind::Breakpoint, 0x80000003u, "breakpoint"},
    {platform::FaultKind::AccessViolation, 0xC0000005u, "access violation"},
    {platform::FaultKind::InPageError, 0xC0000006u, "in-page error"},
    {platform::FaultKind::IllegalInstruction, 0xC000001Du, "illegal instruction"},
    {platform::FaultKind::IntegerDivideByZero, 0xC0000094u, "integer divide by zero"},
    {platform::FaultKind::PrivilegedInstruction, 0xC0000096u, "privileged instruction"},
    {platform::FaultKind::StackOverflow, 0xC00000FDu, "stack overflow"},
};

// The walk reads whatever lies on the faulting stack, including slots of frames that are gone; the
// address checker must not take those reads for the program's own.
__attribute__((no_sanitize("address"))) uint64_t read_stack_word(const uint64_t* stack, size_t index) {
    return stack[index];
}

// The log is written relative to the working directory, which need not be the game's folder: the box
// names the folder it was really written to, or says that it could not be written.
void show_crash_box(bool log_written) {
    char folder[4096];
    const std::string path = getcwd(folder, sizeof folder) != nullptr
                                 ? (std::filesystem::path(folder) / kLogFile).string()
                                 : std::string(kLogFile) + " in the working directory";
    const std::string text = log_written ? "The game crashed. Details were saved to " + path +
                                               " -- please include that file when reporting the problem."
                                         : "The game crashed. Details could not be saved to " + path +
                                               "; they were printed to the standard error output.";
    platform::show_message_box(platform::MessageBoxKind::error, window_title, text);
}

const char* base_name(const char* path) {
    if (path == nullptr) return "";
    const char* name = path;
    for (const char* p = path; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    return name;
}

void on_fault(const platform::FaultInfo& fault) {
    if (crash_filter_entered.test_and_set()) return;
    const uint64_t base = rdram_base.load();
    // Once quit has begun, game threads left running may touch memory that is being given back; that
    // is the end of the process, not a crash.
    if (fault.has_data_address && base != 0 && fault.data_address >= base && fault.data_address - base < kRdramWindow &&
        kiln::exit_flag.load()) {
        platform::quick_exit_process(0);
    }

    CrashReport report;
    report.kind = "unhandled exception";
    report.code = 0xE0000000u | static_cast<uint32_t>(fault.signal);
    for (const KindText& entry : kKinds) {
        if (entry.kind == fault.kind) {
            report.kind = entry.text;
            report.code = entry.code;
        }
    }
    report.fault_address = fault.instruction;
    platform::ModuleInfo module;
    if (platform::find_module(fault.instruction, module)) {
        report.module_base = module.base;
        report.module = base_name(module.path);
    }
    report.has_data_address = fault.has_data_address;
    report.data_address = fault.data_address;
    report.write = fault.write;

    // A thread that ran out of stack faults with its stack pointer below the stack: the walk starts
    // where the stack's memory does.
    const uint64_t walk_from = std::max(fault.stack_pointer, fault.stack_low) & ~uint64_t{7};
    size_t words = 0;
    if (fault.stack_high > walk_from) words = std::min<uint64_t>(fault.stack_high - walk_from, kMaxStackBytes) / 8;
    const auto* stack = reinterpret_cast<const uint64_t*>(walk_from);
    write_crash_details(stderr, report, stack, words);
    FILE* file = std::fopen(kLogFile, "w");
    if (file != nullptr) {
        write_crash_details(file, report, stack, words);
        std::fclose(file);
    }
    show_crash_box(file != nullptr);
}

// A game that calls an address where no function lies (a ROM that is not the game's, data the game
// misread) ends as surely as a crash, and the user learns of it the same way.
void on_unknown_function(uint32_t vram) {
    char text[64];
    std::snprintf(text, sizeof text, "Failed to find function at 0x%08X", vram);
    write_crash_report(text);
}

}  // namespace

void setup_code_sections() {
    game::register_code_section();
    build_crash_function_table(&game::code_section(), 1);
}

void build_crash_function_table(const CodeSectionEntry* sections, size_t count) {
    std::vector<CrashFunctionEntry> table;
    for (size_t s = 0; s < count; s++) {
        const CodeSectionEntry& section = sections[s];
        for (uint64_t i = 0; i < section.function_count; i++) {
            const SectionFunctionEntry& entry = section.functions[i];
            table.push_back({reinterpret_cast<uint64_t>(entry.func), section.vram + entry.offset, entry.rom_size});
        }
    }
    std::sort(table.begin(), table.end(),
              [](const CrashFunctionEntry& a, const CrashFunctionEntry& b) { return a.host < b.host; });
    crash_function_table = std::move(table);
    platform::install_fault_handler(&on_fault);
    kiln::set_unknown_function_handler(&on_unknown_function);
}

void set_rdram_base(uint8_t* rdram) { rdram_base.store(reinterpret_cast<uint64_t>(rdram)); }

const CrashFunctionEntry* find_crash_function(uint64_t address) {
    auto it = std::upper_bound(crash_function_table.begin(), crash_function_table.end(), address,
                               [](uint64_t a, const CrashFunctionEntry& e) { return a < e.host; });
    if (it == crash_function_table.begin()) return nullptr;
    --it;
    // Host code is larger than the MIPS code it stands for; this reach keeps a stray address far past
    // the last function from being blamed on it.
    if (address - it->host > uint64_t{it->rom_size} * 64 + 0x10000) return nullptr;
    return &*it;
}

void write_crash_report(const char* message) {
    FILE* file = std::fopen(kLogFile, "w");
    for (FILE* out : {stderr, file}) {
        if (out == nullptr) continue;
        std::fprintf(out, "%s crashed.\n", window_title.c_str());
        std::fprintf(out, "Error: %s\n", message);
        std::fflush(out);
    }
    if (file != nullptr) std::fclose(file);
    show_crash_box(file != nullptr);
}

void write_crash_details(FILE* out, const CrashReport& report, const uint64_t* stack, size_t words) {
    std::fprintf(out, "%s crashed.\n", window_title.c_str());
    std::fprintf(out, "Exception: %s (code 0x%08X)\n", report.kind, report.code);
    if (report.detail[0] != '\0') std::fprintf(out, "Details: %s\n", report.detail);
    std::fprintf(out, "Fault offset: 0x%llx in %s\n",
                 static_cast<unsigned long long>(report.fault_address - report.module_base),
                 report.module[0] != '\0' ? report.module : "unknown module");
    if (const CrashFunctionEntry* function = find_crash_function(report.fault_address)) {
        std::fprintf(out, "In game function: func_%08X (+0x%llx host bytes)\n", function->vram,
                     static_cast<unsigned long long>(report.fault_address - function->host));
    } else {
        std::fprintf(out, "Not in a recompiled game function.\n");
    }
    if (report.has_data_address) {
        const uint64_t base = rdram_base.load();
        const char* access = report.write ? "Writing" : "Reading";
        if (base != 0 && report.data_address >= base && report.data_address - base < 0x100000000ull) {
            std::fprintf(out, "%s N64 address 0x%08X\n", access,
                         static_cast<uint32_t>(report.data_address - base + 0x80000000ull));
        } else {
            std::fprintf(out, "%s host address 0x%llx (outside N64 memory)\n", access,
                         static_cast<unsigned long long>(report.data_address));
        }
    }
    std::fprintf(out, "Game functions on the stack (most recent first, best effort):\n");
    uint32_t last = 0;
    int lines = 0;
    for (size_t i = 0; i < words && lines < kMaxStackLines; i++) {
        const CrashFunctionEntry* function = find_crash_function(read_stack_word(stack, i));
        if (function == nullptr || function->vram == last) continue;
        std::fprintf(out, "  func_%08X\n", function->vram);
        last = function->vram;
        lines++;
    }
    std::fflush(out);
}

void demangle_type_name(const char* decorated, char out[128]) {
    if (std::strncmp(decorated, ".?A", 3) != 0 || decorated[3] == '\0') {
        std::snprintf(out, 128, "%s", decorated);
        return;
    }
    const char* rest = decorated + 4;
    const char* parts[8];
    size_t lengths[8];
    int count = 0;
    while (count < 8 && *rest != '\0') {
        const char* at = std::strchr(rest, '@');
        const size_t length = at != nullptr ? static_cast<size_t>(at - rest) : std::strlen(rest);
        if (length == 0) break;
        parts[count] = rest;
        lengths[count] = length;
        count++;
        if (at == nullptr) break;
        rest = at + 1;
    }
    size_t written = 0;
    out[0] = '\0';
    for (int i = count - 1; i >= 0 && written < 127; i--) {
        if (i != count - 1) {
            const size_t n = std::min<size_t>(2, 127 - written);
            std::memcpy(out + written, "::", n);
            written += n;
        }
        const size_t n = std::min(lengths[i], 127 - written);
        std::memcpy(out + written, parts[i], n);
        written += n;
    }
    out[written] = '\0';
}

namespace crash_testing {
void set_table(std::vector<CrashFunctionEntry> table) {
    std::sort(table.begin(), table.end(),
              [](const CrashFunctionEntry& a, const CrashFunctionEntry& b) { return a.host < b.host; });
    crash_function_table = std::move(table);
}
}  // namespace crash_testing

}  // namespace hmcf
