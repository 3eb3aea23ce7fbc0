#!/usr/bin/env python3
"""Writes the header of the game's call addresses from the modules' function lists.

Each routine's address is written once, in its list entry; game code calls it through the constant made
here from the entry's name (k + the name in PascalCase; the runtime's OS replacements drop their _kiln).
Two entries at one address, two entries that make one constant, or an entry whose address is not a literal
stop the build, so a routine cannot gain a second name or a second address.

usage: routine_names.py OUTPUT SOURCE_ROOT LIST_FILE...
"""
import os
import re
import sys

# {address, host function, ROM size}; the host function may be qualified or taken by address.
ENTRY = re.compile(r"\{\s*([^{},]+?)\s*,\s*&?\s*((?:::)?(?:\w+::)*\w+)\s*,\s*(0x[0-9A-Fa-f]+|\d+)\s*\}")
LITERAL = re.compile(r"0x[0-9A-Fa-f]{8}u?")


def constant_name(function):
    name = function.split("::")[-1]
    if name.endswith("_kiln"):
        name = name[: -len("_kiln")]
    return "k" + "".join(word[:1].upper() + word[1:] for word in name.split("_") if word)


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", lambda m: re.sub(r"[^\n]", " ", m.group(0)), text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def read_entries(path, shown):
    return entries_of(open(path, encoding="utf-8").read(), shown)


def entries_of(text, shown):
    text = strip_comments(text)
    entries = []
    for m in ENTRY.finditer(text):
        line = text.count("\n", 0, m.start()) + 1
        where = f"{shown}:{line}"
        address, function = m.group(1), m.group(2)
        if not LITERAL.fullmatch(address):
            raise SystemExit(f"{where}: the entry of {function} gives its address as '{address}', not a literal")
        entries.append((int(address.rstrip("u"), 16), function.split("::")[-1], constant_name(function), where))
    return entries


def main(argv):
    if len(argv) < 4:
        raise SystemExit(__doc__)
    output, root, lists = argv[1], argv[2], argv[3:]
    entries = []
    for path in lists:
        entries += read_entries(path, os.path.relpath(path, root))
    errors = []
    by_address, by_name = {}, {}
    for entry in entries:
        address, _, constant, where = entry
        if address in by_address:
            errors.append(f"{where}: 0x{address:08X} is already listed at {by_address[address][3]}")
        if constant in by_name:
            other = by_name[constant]
            errors.append(f"{where}: {constant} is already the name of 0x{other[0]:08X} ({other[3]})")
        by_address.setdefault(address, entry)
        by_name.setdefault(constant, entry)
    if errors:
        raise SystemExit("\n".join(errors))
    entries.sort()
    out = [
        "// Generated from the game's function lists by game/tools/routine_names.py; edit the lists.",
        "#pragma once",
        "",
        "#include <cstdint>",
        "",
        "namespace game {",
        "",
    ]
    for address, _, constant, where in entries:
        out.append(f"inline constexpr uint32_t {constant} = 0x{address:08X};  // {where.rsplit(':', 1)[0]}")
    out += [
        "",
        "// Every listed routine by address, with its name in the list.",
        "struct ListedRoutine {",
        "    uint32_t address;",
        "    const char* name;",
        "};",
        "inline constexpr ListedRoutine kListedRoutines[] = {",
    ]
    out += [f'    {{0x{address:08X}, "{name}"}},' for address, name, _, _ in entries]
    out += ["};", "", "}  // namespace game", ""]
    text = "\n".join(out)
    # Only a changed header is written, so an edit of a list's code does not rebuild every caller.
    if os.path.exists(output) and open(output, encoding="utf-8").read() == text:
        return
    os.makedirs(os.path.dirname(output), exist_ok=True)
    with open(output, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main(sys.argv)
