#!/usr/bin/env python3
"""Writes a SPIR-V module as a C++ header holding one array of 32-bit words."""
import struct
import sys


def main():
    spv_path, header_path, name = sys.argv[1:4]
    with open(spv_path, "rb") as f:
        data = f.read()
    if len(data) % 4 != 0:
        sys.exit(f"{spv_path}: not a whole number of words")
    words = struct.unpack(f"<{len(data) // 4}I", data)
    lines = [f"// Generated from {spv_path.rsplit('/', 1)[-1]}; do not edit.", "#pragma once", "#include <cstdint>",
             f"const uint32_t {name}[] = {{"]
    for i in range(0, len(words), 8):
        lines.append("    " + ", ".join(f"0x{w:08x}" for w in words[i:i + 8]) + ",")
    lines.append("};")
    with open(header_path, "w", encoding="utf-8") as f:
        f.write("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
