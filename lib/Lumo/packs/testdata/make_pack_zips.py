#!/usr/bin/env python3
"""Writes the zip packs the pack file-system tests read, into the folder given as the only argument.

python_zipfile.lmz  written by Python's zipfile: deflate, stored, bzip2 and lzma entries, a directory
                    entry, a name with backslashes, a repeated name and a base folder.
zip_cli.lmz         written by zip(1) from a folder tree.
handmade.lmz        written record by record: Zstandard, stored and deflated entries.
broken.lmz          written record by record: entries broken on purpose (names starting with "bad_")
                    and one of an unsupported method.
"""
import os
import struct
import subprocess
import sys
import zipfile
import zlib

out_dir = sys.argv[1]
os.makedirs(out_dir, exist_ok=True)


def payload(seed, size):
    return bytes((seed * 131 + i * 7 + (i >> 5)) & 0xFF for i in range(size))


with zipfile.ZipFile(os.path.join(out_dir, "python_zipfile.lmz"), "w") as z:
    z.writestr(zipfile.ZipInfo("textures/"), b"")
    z.writestr("textures/a/b.dds", payload(1, 3000), zipfile.ZIP_DEFLATED)
    z.writestr("textures/e.png", payload(2, 100), zipfile.ZIP_STORED)
    z.writestr("texturesX/c.dds", payload(3, 50), zipfile.ZIP_DEFLATED)
    z.writestr("other/d.dds", payload(4, 50), zipfile.ZIP_DEFLATED)
    z.writestr("win\\style\\f.dds", payload(5, 70), zipfile.ZIP_DEFLATED)
    z.writestr("unsupported_bzip2.dds", payload(6, 500), zipfile.ZIP_BZIP2)
    z.writestr("unsupported_lzma.dds", payload(7, 500), zipfile.ZIP_LZMA)
    z.writestr("dup.dds", b"first copy", zipfile.ZIP_STORED)
    import warnings
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        z.writestr("dup.dds", b"second copy, served", zipfile.ZIP_DEFLATED)

tree = os.path.join(out_dir, "zip_cli_tree")
for name, seed, size in [("pack/x.dds", 8, 4096), ("pack/sub/y.png", 9, 10), ("pack/empty.dds", 10, 0)]:
    path = os.path.join(tree, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(payload(seed, size))
target = os.path.abspath(os.path.join(out_dir, "zip_cli.lmz"))
if os.path.exists(target):
    os.remove(target)
subprocess.run(["zip", "-q", "-r", target, "pack"], cwd=tree, check=True)


def zstd(data):
    return subprocess.run(["zstd", "-q", "-c", "-"], input=data, capture_output=True, check=True).stdout


def deflate(data):
    c = zlib.compressobj(9, zlib.DEFLATED, -15)
    return c.compress(data) + c.flush()


# (name, method, stored bytes, recorded size, recorded crc, local signature)
records = []


def add(name, method, data, stored=None, size=None, crc=None, signature=0x04034B50):
    records.append((name, method, stored if stored is not None else data, len(data) if size is None else size,
                    zlib.crc32(data) if crc is None else crc, signature))


add("zs/one.dds", 93, payload(11, 20000), stored=zstd(payload(11, 20000)))
add("zs/two.png", 93, payload(12, 5), stored=zstd(payload(12, 5)))
add("plain.dds", 0, payload(13, 40))
add("deflated.dds", 8, payload(14, 900), stored=deflate(payload(14, 900)))
add("deflated_empty.dds", 8, b"", stored=deflate(b""))
add("zs/empty.dds", 93, b"", stored=zstd(b""))


def write_records(file_name):
    blob = bytearray()
    directory = bytearray()
    for name, method, stored, size, crc, signature in records:
        offset = len(blob)
        n = name.encode()
        blob += struct.pack("<IHHHHHIIIHH", signature, 63, 0, method, 0, 0, crc, len(stored), size, len(n), 0) + n
        blob += stored
        directory += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, method, 0, 0, crc, len(stored), size,
                                 len(n), 0, 0, 0, 0, 0, offset) + n
    start = len(blob)
    blob += directory
    blob += struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(records), len(records), len(directory), start, 0)
    with open(os.path.join(out_dir, file_name), "wb") as f:
        f.write(blob)
    records.clear()


write_records("handmade.lmz")
add("bad_zstd_short.dds", 93, payload(15, 100), stored=zstd(payload(15, 90)), crc=zlib.crc32(payload(15, 90)))
add("bad_deflate_short.dds", 8, payload(16, 100), stored=deflate(payload(16, 90)), crc=zlib.crc32(payload(16, 90)))
add("bad_crc.dds", 0, payload(17, 30), crc=12345)
add("bad_deflate_trailing.dds", 8, payload(21, 100), stored=deflate(payload(21, 100)) + b"junk")
add("bad_zstd_long.dds", 93, payload(22, 90), stored=zstd(payload(22, 100)), crc=zlib.crc32(payload(22, 90)))
add("bad_deflate_long.dds", 8, payload(23, 90), stored=deflate(payload(23, 100)), crc=zlib.crc32(payload(23, 90)))
add("bad_zstd_crc.dds", 93, payload(18, 30), stored=zstd(payload(18, 30)), crc=54321)
add("unsupported_method_12.dds", 12, payload(20, 30))

write_records("broken.lmz")
