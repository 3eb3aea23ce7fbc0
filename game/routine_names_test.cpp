// The game's code names each routine it calls once, by the function table's name: the constants of
// game/routines.hpp, generated from the modules' lists, and calls it through the address map. These
// tests read game code's own sources and fail on a private constant or a literal for a routine's
// address, on one address under two names, on a literal for a data address another file names, and on
// a routine's host function called or handed on by name.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "system/calls.hpp"
#include "testing/game_world.hpp"

namespace game {
namespace {

namespace fs = std::filesystem;

// An 8-digit address literal of game code, with the constant it initialises (empty for a bare one).
struct AddressUse {
    uint32_t address;
    std::string name;
    std::string where;
};

bool ident_char(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// The text with comments and string or character literals blanked out, lines kept.
std::string code_only(const std::string& text) {
    std::string out = text;
    size_t i = 0;
    auto blank = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < out.size(); ++k) {
            if (out[k] != '\n') out[k] = ' ';
        }
    };
    while (i < text.size()) {
        if (text.compare(i, 2, "//") == 0) {
            size_t end = text.find('\n', i);
            if (end == std::string::npos) end = text.size();
            blank(i, end);
            i = end;
        } else if (text.compare(i, 2, "/*") == 0) {
            size_t end = text.find("*/", i + 2);
            end = end == std::string::npos ? text.size() : end + 2;
            blank(i, end);
            i = end;
        } else if (text[i] == '"' ||
                   (text[i] == '\'' && (i == 0 || !std::isxdigit(static_cast<unsigned char>(text[i - 1]))))) {
            const char quote = text[i];
            size_t k = i + 1;
            while (k < text.size() && text[k] != quote && text[k] != '\n') k += text[k] == '\\' ? 2 : 1;
            blank(i + 1, k);
            i = k + 1;
        } else {
            ++i;
        }
    }
    return out;
}

// Every 0x80xxxxxx literal of the code, with the `kName =` that precedes it if any.
std::vector<AddressUse> address_uses(const std::string& text, const std::string& file) {
    const std::string code = code_only(text);
    std::vector<AddressUse> uses;
    for (size_t i = code.find("0x"); i != std::string::npos; i = code.find("0x", i + 2)) {
        if (i > 0 && ident_char(code[i - 1])) continue;
        size_t end = i + 2;
        while (end < code.size() && std::isxdigit(static_cast<unsigned char>(code[end]))) ++end;
        if (end - i != 10 || (end < code.size() && ident_char(code[end]) && code[end] != 'u')) continue;
        const uint32_t value = static_cast<uint32_t>(std::stoul(code.substr(i + 2, 8), nullptr, 16));
        // 0x80000000 is the sign bit and the stick's left flag as often as the start of kseg0.
        if (value >> 24 != 0x80 || value == 0x80000000u) continue;
        size_t k = i;
        while (k > 0 && code[k - 1] == ' ') --k;
        std::string name;
        if (k > 0 && code[k - 1] == '=' &&
            (k < 2 || (code[k - 2] != '=' && code[k - 2] != '!' && code[k - 2] != '<' && code[k - 2] != '>'))) {
            --k;
            while (k > 0 && code[k - 1] == ' ') --k;
            size_t start = k;
            while (start > 0 && ident_char(code[start - 1])) --start;
            if (start < k && code[start] == 'k' && (start == 0 || code[start - 1] != '.'))
                name = code.substr(start, k - start);
        }
        const auto line = std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(i), '\n') + 1;
        uses.push_back({value, name, file + ":" + std::to_string(line)});
    }
    return uses;
}

bool is_list_file(const std::string& rel) { return rel.ends_with("_functions.cpp"); }

// game/'s product sources: tests, benchmarks, fuzzers, their fixtures and the generator aside.
std::vector<std::pair<std::string, std::string>> product_sources() {
    std::vector<std::pair<std::string, std::string>> out;
    const fs::path root = HM_GAME_SOURCE_DIR;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_regular_file()) continue;
        const std::string ext = e.path().extension().string();
        if (ext != ".cpp" && ext != ".hpp") continue;
        const std::string rel = fs::relative(e.path(), root).generic_string();
        const std::string stem = e.path().stem().string();
        // Test programs and their worlds (foo_test.cpp, foo_test_world.hpp) plant addresses of their own.
        if (stem.find("_test") != std::string::npos || stem.ends_with("_bench") || stem.ends_with("_fuzz")) continue;
        if (rel.starts_with("testing/") || rel.find("/testing/") != std::string::npos) continue;
        // The soak is a test program and its checks, nothing of the game's.
        if (rel.starts_with("soak/")) continue;
        std::ifstream in(e.path());
        std::stringstream text;
        text << in.rdbuf();
        // A test world under another name (it takes a testing header) is a test's too.
        if (text.str().find("#include \"testing/") != std::string::npos ||
            text.str().find("#include \"kiln/testing/") != std::string::npos)
            continue;
        out.emplace_back(rel, text.str());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::unordered_map<uint32_t, std::string> listed_routines() {
    std::unordered_map<uint32_t, std::string> out;
    for (const ListedRoutine& r : kListedRoutines) out.emplace(r.address, r.name);
    return out;
}

std::string constant_of(const std::string& name) {
    std::string out = "k";
    bool upper = true;
    for (char c : name) {
        if (c == '_') {
            upper = true;
            continue;
        }
        out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
        upper = false;
    }
    return out;
}

// The faults of game code's naming of addresses, one line each.
std::vector<std::string> naming_faults(const std::vector<std::pair<std::string, std::string>>& sources) {
    const auto routines = listed_routines();
    std::set<std::string> routine_constants;
    for (const auto& [address, name] : routines) {
        std::string routine = name;
        if (routine.ends_with("_kiln")) routine.resize(routine.size() - 5);
        routine_constants.insert(constant_of(routine));
    }
    std::vector<std::string> faults;
    std::map<uint32_t, std::map<std::string, std::string>> names;  // address -> name -> first place
    std::map<uint32_t, std::set<std::string>> naming_files;
    for (const auto& [file, text] : sources) {
        for (const AddressUse& use : address_uses(text, file)) {
            const auto routine = routines.find(use.address);
            if (routine != routines.end() && !is_list_file(file)) {
                faults.push_back(use.where + ": " + (use.name.empty() ? "a literal" : use.name) +
                                 " stands for the routine " + routine->second);
                continue;
            }
            if (use.name.empty()) continue;
            if (routine_constants.count(use.name) != 0) {
                faults.push_back(use.where + ": " + use.name + " is a routine's name, not this address's");
            }
            names[use.address].emplace(use.name, use.where);
            naming_files[use.address].insert(file);
        }
    }
    // A data address named in one file and written as a bare literal in another: the name is the one place
    // that says what the address holds.
    for (const auto& [file, text] : sources) {
        for (const AddressUse& use : address_uses(text, file)) {
            const auto named = names.find(use.address);
            if (!use.name.empty() || named == names.end() || routines.count(use.address) != 0) continue;
            if (naming_files[use.address].count(file) != 0) continue;
            const auto& [name, where] = *named->second.begin();
            faults.push_back(use.where + ": a literal for " + name + " (" + where + ")");
        }
    }
    for (const auto& [address, by_name] : names) {
        if (by_name.size() < 2) continue;
        std::string line;
        for (const auto& [name, where] : by_name) line += (line.empty() ? "" : ", ") + name + " (" + where + ")";
        char hex[16];
        std::snprintf(hex, sizeof hex, "0x%08X", address);
        faults.push_back(std::string(hex) + " has several names: " + line);
    }
    return faults;
}

// The host function of a routine, where game code reaches it but through the address map: called by
// name (a call of the contract's two arguments standing as a statement), or taken as a value (handed to
// kiln::call or to a helper). Its declaration and definition, member names and the wrappers of other
// signatures that share a routine's name (`random_float(rdram, ctx, scale)`) pass.
std::vector<std::string> direct_call_faults(const std::vector<std::pair<std::string, std::string>>& sources) {
    std::set<std::string> hosts;
    for (const ListedRoutine& r : kListedRoutines) hosts.insert(r.name);
    std::vector<std::string> faults;
    for (const auto& [file, text] : sources) {
        if (is_list_file(file)) continue;
        const std::string code = code_only(text);
        auto skip_space_back = [&](size_t k) {
            while (k > 0 && std::isspace(static_cast<unsigned char>(code[k - 1]))) --k;
            return k;
        };
        auto skip_space = [&](size_t k) {
            while (k < code.size() && std::isspace(static_cast<unsigned char>(code[k]))) ++k;
            return k;
        };
        for (size_t i = 0; i < code.size();) {
            if (!ident_char(code[i]) || (i > 0 && ident_char(code[i - 1]))) {
                ++i;
                continue;
            }
            size_t end = i;
            while (end < code.size() && ident_char(code[end])) ++end;
            const std::string name = code.substr(i, end - i);
            const size_t start = i;
            i = end;
            if (hosts.count(name) == 0) continue;
            // Back over qualifiers (`game::`, `::`) to what stands before the name.
            size_t k = skip_space_back(start);
            while (k >= 2 && code[k - 1] == ':' && code[k - 2] == ':') {
                k = skip_space_back(k - 2);
                while (k > 0 && ident_char(code[k - 1])) --k;
                k = skip_space_back(k);
            }
            const char before = k > 0 ? code[k - 1] : ';';
            if (before == '.' || (before == '>' && k >= 2 && code[k - 2] == '-')) continue;  // a member
            std::string word_before;
            for (size_t w = k; w > 0 && ident_char(code[w - 1]); --w)
                word_before.insert(word_before.begin(), code[w - 1]);
            const bool keyword = word_before == "return" || word_before == "else" || word_before == "do";
            // A return type before the name: its declaration or definition.
            if (!keyword && ident_char(before)) continue;
            const size_t open = skip_space(end);
            const auto line = std::count(code.begin(), code.begin() + static_cast<std::ptrdiff_t>(start), '\n') + 1;
            const std::string where = file + ":" + std::to_string(line) + ": ";
            if (open < code.size() && code[open] == '(') {
                // The arguments at the top level: a routine's host function takes exactly two.
                int depth = 0;
                size_t commas = 0;
                size_t close = open;
                for (; close < code.size(); ++close) {
                    const char c = code[close];
                    if (c == '(' || c == '{' || c == '[') ++depth;
                    if (c == ')' || c == '}' || c == ']') {
                        if (--depth == 0) break;
                    }
                    if (c == ',' && depth == 1) ++commas;
                }
                const size_t after = skip_space(close + 1);
                const bool statement = keyword || before == ';' || before == '{' || before == '}' || before == ')' ||
                                       (before == ':' && (k < 2 || code[k - 2] != ':'));
                if (commas == 1 && statement && after < code.size() && code[after] == ';') {
                    faults.push_back(where + "calls " + name + " directly, not through the address map");
                }
                continue;
            }
            faults.push_back(where + "takes " + name + " as a value, not its address");
        }
    }
    return faults;
}

// Game code's own sources read by one of the readers above: each fault a failure of its own.
void expect_no_faults(std::vector<std::string> (*reader)(const std::vector<std::pair<std::string, std::string>>&),
                      const char* kind) {
    const auto sources = product_sources();
    ASSERT_GT(sources.size(), 100u) << "game code's sources not found under " << HM_GAME_SOURCE_DIR;
    const auto faults = reader(sources);
    for (const std::string& fault : faults) ADD_FAILURE() << fault;
    EXPECT_TRUE(faults.empty()) << faults.size() << " " << kind;
}

TEST(RoutineNames, GameCodeNamesEachAddressOnceAndEachRoutineByTheTable) {
    expect_no_faults(naming_faults, "naming faults");
}

TEST(RoutineNames, GameCodeCallsEachRoutineOfTheTableThroughTheAddressMap) {
    expect_no_faults(direct_call_faults, "direct calls");
}

// The reader itself, on small planted sources: each fault it must see, and what it must let pass.
TEST(RoutineNames, TheReaderFindsEachKindOfFault) {
    const uint32_t routine = kListedRoutines[0].address;
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", routine);
    const std::string lit = hex;
    const std::string routine_constant = constant_of(kListedRoutines[0].name);
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> sources;
        size_t faults;
    };
    const Case cases[] = {
        {"a private constant for a routine", {{"a/b.cpp", "constexpr uint32_t kMine = " + lit + ";\n"}}, 1},
        {"a literal routine address in a call", {{"a/b.cpp", "void f() { call_at(rdram, ctx, " + lit + "u); }\n"}}, 1},
        {"the list entry itself", {{"a/a_functions.cpp", "FunctionListEntry{" + lit + ", f, 0x10},\n"}}, 0},
        {"a routine address in a comment or a string",
         {{"a/b.cpp", "// " + lit + "\nconst char* s = \"" + lit + "\";\n"}},
         0},
        {"one data address under two names in two files",
         {{"a/b.hpp", "constexpr uint32_t kTable = 0x80200000;\n"},
          {"c/d.cpp", "constexpr uint32_t kList = 0x80200000;\n"}},
         1},
        {"one data address under one name in two files",
         {{"a/b.hpp", "constexpr uint32_t kTable = 0x80200000;\n"},
          {"c/d.cpp", "constexpr uint32_t kTable = 0x80200000;\n"}},
         0},
        {"a data constant under a routine's name",
         {{"a/b.cpp", "constexpr uint32_t " + routine_constant + " = 0x80200000;\n"}},
         1},
        {"the sign bit is not an address",
         {{"a/b.cpp", "constexpr uint32_t kSign = 0x80000000;\n"},
          {"c/d.cpp", "constexpr uint32_t kLeft = 0x80000000;\n"}},
         0},
        {"comparisons and masks are not names",
         {{"a/b.cpp", "bool f(uint32_t a) { return a == 0x80200000 || kMask != 0x80000000; }\n"}},
         0},
        {"a literal for a data address another file names",
         {{"a/b.hpp", "constexpr uint32_t kTable = 0x80200000;\n"},
          {"c/d.cpp", "void f() { kiln::write32(rdram, 0x80200000 + 4, 0); }\n"}},
         1},
        {"a literal for a data address its own file names",
         {{"a/b.cpp", "constexpr uint32_t kTable = 0x80200000;\nvoid f() { g(0x80200000); }\n"}},
         0},
        {"a literal for a data address no file names", {{"c/d.cpp", "void f() { g(0x80200000); }\n"}}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(naming_faults(c.sources).size(), c.faults) << c.what;
}

// The reader of direct calls, on small planted sources: each way of reaching a routine's host function
// past the address map, and the uses that are not calls of it.
TEST(RoutineNames, TheReaderFindsEachDirectCallOfARoutine) {
    const std::string f = kListedRoutines[0].name;
    const std::string k = constant_of(f);
    struct Case {
        const char* what;
        std::string source;
        size_t faults;
    };
    const Case cases[] = {
        {"a call by name", "void g(uint8_t* rdram, RegisterContext* ctx) { " + f + "(rdram, ctx); }\n", 1},
        {"a qualified call after a condition", "if (x) game::" + f + "(rdram, ctx);\n", 1},
        {"a call returned", "void g(uint8_t* rdram, RegisterContext* ctx) { return " + f + "(rdram, ctx); }\n", 1},
        {"a call as a case", "switch (x) {\n    case 1: " + f + "(rdram, ctx);\n}\n", 1},
        {"the host function handed to kiln::call", "kiln::call(rdram, ctx, " + f + ", {1, 2});\n", 1},
        {"its address taken for a helper", "kiln::call_u32(rdram, ctx, &game::" + f + ");\n", 1},
        {"a choice of host functions", "kiln::call(rdram, ctx, x ? " + f + " : other, {});\n", 1},
        {"its declaration", "void " + f + "(uint8_t* rdram, RegisterContext* ctx);\n", 0},
        {"its definition",
         "[[gnu::noinline, gnu::noipa]] void " + f + "(uint8_t* rdram, RegisterContext* ctx) { ctx->r2 = 0; }\n", 0},
        {"a call through the address map", "call_at(rdram, ctx, " + k + ", {1});\n", 0},
        {"a wrapper of another signature", "const float v = " + f + "(rdram, ctx, 2.0f);\n", 0},
        {"a wrapper's value in a condition", "if (" + f + "(rdram, ctx)) return;\n", 0},
        {"a member of the same name", "w." + f + "(1);\nw->" + f + "(rdram, ctx);\n", 0},
        {"a comment or a string", "// " + f + "(rdram, ctx);\nconst char* s = \"" + f + "\";\n", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(direct_call_faults({{"a/b.cpp", c.source}}).size(), c.faults) << c.what << ": " << c.source;
    }
    EXPECT_TRUE(
        direct_call_faults({{"a/a_functions.cpp", "FunctionListEntry{0x80100000, " + f + ", 0x10},\n"}}).empty())
        << "the list entry itself";
}

TEST(RoutineNames, TheGeneratedListIsTheRunningFunctionTable) {
    testing::load_game_section();
    const CodeSectionEntry& section = code_section();
    std::set<uint32_t> table;
    for (uint64_t i = 0; i < section.function_count; ++i) table.insert(section.vram + section.functions[i].offset);
    std::set<uint32_t> listed;
    for (const ListedRoutine& r : kListedRoutines) {
        EXPECT_TRUE(listed.insert(r.address).second) << r.name << " listed twice";
        EXPECT_EQ(table.count(r.address), 1u) << r.name << " is not in the function table";
        EXPECT_NE(function_at(r.address), nullptr) << r.name;
    }
    for (uint32_t address : table) EXPECT_EQ(listed.count(address), 1u) << std::hex << address << " is not listed";
    EXPECT_EQ(kRadarAddBlip, 0x800C8238u) << "a constant's name is its entry's, in PascalCase";
    EXPECT_EQ(kOsAiGetLength, 0x801029D0u) << "an OS replacement's constant drops its _kiln";
}

// The stand-ins of the game's test world name the routines they stand for by the table's name.
TEST(RoutineNames, StandInsCarryTheTablesNames) {
    const auto routines = listed_routines();
    for (const testing::StandIn& s : testing::kStandIns) {
        const auto it = routines.find(s.vram);
        ASSERT_NE(it, routines.end()) << s.name;
        EXPECT_EQ(it->second, s.name);
    }
}

}  // namespace
}  // namespace game
