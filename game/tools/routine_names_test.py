#!/usr/bin/env python3
"""The generator of the game's call addresses, on small planted lists."""
import os
import subprocess
import sys
import tempfile
import unittest

GENERATOR = os.path.join(os.path.dirname(os.path.abspath(__file__)), "routine_names.py")


def generate(*lists):
    with tempfile.TemporaryDirectory() as root:
        paths = []
        for i, text in enumerate(lists):
            path = os.path.join(root, f"m{i}/m{i}_functions.cpp")
            os.makedirs(os.path.dirname(path))
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
            paths.append(path)
        out = os.path.join(root, "out/game/routines.hpp")
        run = subprocess.run([sys.executable, GENERATOR, out, root] + paths, capture_output=True, text=True)
        header = open(out, encoding="utf-8").read() if os.path.exists(out) else None
        return run.returncode, run.stderr, header


class RoutineNames(unittest.TestCase):
    def test_constants_are_the_list_names_in_pascal_case_sorted_by_address(self):
        code, err, header = generate(
            "FunctionListEntry{0x800C8238, radar_add_blip, 0x1F8},\n"
            "    {0x801029D0, osAiGetLength_kiln, 0},  // an OS replacement\n",
            "FunctionListEntry{0x8007D470, ai::side_ref_clear, 0x14}, FunctionListEntry{0x8007D484, &f_2, 0x1C},\n",
        )
        self.assertEqual(code, 0, err)
        constants = [line.split()[3] for line in header.splitlines() if line.startswith("inline constexpr uint32_t")]
        self.assertEqual(constants, ["kSideRefClear", "kF2", "kRadarAddBlip", "kOsAiGetLength"])
        self.assertIn("inline constexpr uint32_t kRadarAddBlip = 0x800C8238;  // m0/m0_functions.cpp", header)
        self.assertIn('{0x801029D0, "osAiGetLength_kiln"},', header)

    def test_a_faulty_list_stops_the_build_naming_the_entry(self):
        cases = [
            ("one address twice", ["{0x80100000, a_b, 0x10},\n", "{0x80100000, c_d, 0x10},\n"],
             "m1/m1_functions.cpp:1: 0x80100000 is already listed at m0/m0_functions.cpp:1"),
            ("two entries making one constant", ["{0x80100000, a_b, 0x10},\n{0x80100010, aB, 0x10},\n"],
             "m0/m0_functions.cpp:2: kAB is already the name of 0x80100000"),
            ("an address that is not a literal", ["\n{kSomeRoutine, some_routine, 0x10},\n"],
             "m0/m0_functions.cpp:2: the entry of some_routine gives its address as 'kSomeRoutine', not a literal"),
        ]
        for what, lists, message in cases:
            with self.subTest(what):
                code, err, header = generate(*lists)
                self.assertNotEqual(code, 0)
                self.assertIn(message, err)
                self.assertIsNone(header)

    def test_entries_in_comments_are_not_listed(self):
        code, err, header = generate("// {0x80100000, old_name, 0x10},\n/* {0x80100010, gone, 0x4} */\n")
        self.assertEqual(code, 0, err)
        self.assertNotIn("kOldName", header)
        self.assertNotIn("kGone", header)


if __name__ == "__main__":
    unittest.main()
