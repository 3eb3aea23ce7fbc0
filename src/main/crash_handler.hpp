// The crash report: when the program dies of a fault no code handles, or of an exception nothing
// caught, the user gets a message box and "crash_log.txt" in the working directory naming the game
// functions involved (N64 addresses), not anonymous host code.
//
// setup_code_sections registers the game's code with the runtime and builds a sorted table from host
// code addresses to game functions, then installs the fault handler and the runtime's handler of a call
// to an address without a function (the short report, then the runtime's stop with status 1). A fault handler report is the
// detailed one; the terminate handler writes the short one (write_crash_report). A later report
// replaces an earlier one. Faults inside emulated memory are reported like any other, except once quit
// has begun, when game threads may touch memory that is going away: then the process ends silently
// with status 0.
// Threads: the report is written on the faulting thread; only the first fault of the process reports.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "kiln/recomp.hpp"

namespace hmcf {

struct CrashFunctionEntry {
    uint64_t host = 0;  // address of the function's host code
    uint32_t vram = 0;  // the game function's N64 address
    uint32_t rom_size = 0;
};

struct CrashReport {
    const char* kind = "";
    uint32_t code = 0;
    const char* module = "";  // base name; empty when unknown
    char detail[512] = {};
    uint64_t fault_address = 0;
    uint64_t module_base = 0;
    bool has_data_address = false;
    uint64_t data_address = 0;
    bool write = false;
};

void setup_code_sections();
// Builds the lookup table from a section table and installs the fault handler.
void build_crash_function_table(const CodeSectionEntry* sections, size_t count);
void set_rdram_base(uint8_t* rdram);

// The game function holding a host address, or null.
const CrashFunctionEntry* find_crash_function(uint64_t address);

// The short report: stderr and crash_log.txt, then the message box.
void write_crash_report(const char* message);
// The detailed report; `stack` holds `words` 8-byte values from the faulting stack pointer upwards.
void write_crash_details(FILE* out, const CrashReport& report, const uint64_t* stack, size_t words);
// A decorated C++ type name (".?AVruntime_error@std@@") as source text ("std::runtime_error").
void demangle_type_name(const char* decorated, char out[128]);

namespace crash_testing {
// Replaces the table (the fault handler is not touched) and the rdram base.
void set_table(std::vector<CrashFunctionEntry> table);
}  // namespace crash_testing

}  // namespace hmcf
