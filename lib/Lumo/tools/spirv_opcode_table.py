#!/usr/bin/env python3
"""Writes the SPIR-V opcode table of the specialiser (name, result id, result type) from the grammar
file that spirv-headers installs, so that the table follows the headers instead of a hand copy.

Usage: spirv_opcode_table.py spirv.core.grammar.json output.hpp
"""
import json
import sys


def main():
    grammar_path, out_path = sys.argv[1], sys.argv[2]
    with open(grammar_path, encoding="utf-8") as f:
        grammar = json.load(f)
    # Several names share an opcode (vendor aliases); the first one listed is the core name.
    by_opcode = {}
    for inst in grammar["instructions"]:
        opcode = inst["opcode"]
        if opcode in by_opcode:
            continue
        kinds = [operand["kind"] for operand in inst.get("operands", [])]
        by_opcode[opcode] = (inst["opname"], "IdResult" in kinds, "IdResultType" in kinds)
    lines = [
        "// Generated from spirv.core.grammar.json by lib/Lumo/tools/spirv_opcode_table.py; do not edit.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace Lumo::spirv_opcodes {",
        "",
        "struct OpcodeEntry {",
        "    uint32_t opcode;",
        "    const char* name;",
        "    bool hasResult;",
        "    bool hasType;",
        "};",
        "",
        "// Sorted by opcode.",
        "inline constexpr OpcodeEntry kOpcodes[] = {",
    ]
    for opcode in sorted(by_opcode):
        name, has_result, has_type = by_opcode[opcode]
        lines.append(f'    {{{opcode}, "{name}", {str(has_result).lower()}, {str(has_type).lower()}}},')
    lines += ["};", "", "}  // namespace Lumo::spirv_opcodes", ""]
    text = "\n".join(lines)
    try:
        with open(out_path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(out_path, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
