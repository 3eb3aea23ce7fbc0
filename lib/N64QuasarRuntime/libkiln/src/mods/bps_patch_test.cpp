/*
 * Checks the BPS applier in two ways: a round trip through an encoder written here, and a table of
 * small hand-built patches with the outcome each must give. The put_ helpers write the format's
 * numbers, offsets and actions, and both ways build on them. A patch is assembled strictly front
 * to back: header, then actions, then twelve checksum bytes, since the applier finds the end of
 * the actions by counting back from the patch's end. The encoder mirrors the applier's two copy
 * cursors, because each copy offset is relative to where the previous copy of that kind ended.
 */
#include "kiln/mods/bps_patch.hpp"

#include <cstdint>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>
#include <zlib.h>

#include <gtest/gtest.h>

namespace kiln::mods {
namespace {

using Bytes = std::vector<uint8_t>;

// Writes seven bits per byte, lowest first, with the high bit marking the last byte. The decrement
// takes off the weight read_number adds for every continued byte: 128 leaves 1 after the shift,
// which drops to 0, so it is written 00 80, and reading gives 0 + 128 + 0.
void put_number(Bytes& out, uint64_t value) {
    while (true) {
        const uint8_t low = value & 0x7F;
        value >>= 7;
        if (value == 0) {
            out.push_back(0x80 | low);
            return;
        }
        out.push_back(low);
        value--;
    }
}

// The sign goes in bit 0 and the magnitude above it, as move_cursor takes them apart: -4 becomes
// 9, 4 becomes 8.
void put_offset(Bytes& out, int64_t offset) {
    const uint64_t magnitude = offset < 0 ? static_cast<uint64_t>(-offset) : static_cast<uint64_t>(offset);
    put_number(out, (magnitude << 1) | (offset < 0 ? 1 : 0));
}

// The values are the low two bits of an action number, which the applier switches on.
enum Kind : uint64_t { SourceRead = 0, TargetRead = 1, SourceCopy = 2, TargetCopy = 3 };

// The length is stored less one, so it must be at least 1; 0 would wrap. A target copy of 6 bytes
// is (5 << 2) | 3 = 23, a single byte 0x97.
void put_action(Bytes& out, Kind kind, uint64_t length) { put_number(out, ((length - 1) << 2) | kind); }

void put_u32(Bytes& out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

// Header of a patch; the caller appends actions and then finish().
Bytes header(uint64_t source_size, uint64_t target_size, const std::string& metadata = "") {
    Bytes out{'B', 'P', 'S', '1'};
    put_number(out, source_size);
    put_number(out, target_size);
    put_number(out, metadata.size());
    out.insert(out.end(), metadata.begin(), metadata.end());
    return out;
}

uint32_t crc(const Bytes& bytes, size_t length) {
    return static_cast<uint32_t>(crc32(0, bytes.data(), static_cast<uInt>(length)));
}

// The order matters: the last checksum is taken once the other two are in the patch, so it covers
// them as well.
void finish(Bytes& patch, const Bytes& source, const Bytes& target) {
    put_u32(patch, crc(source, source.size()));
    put_u32(patch, crc(target, target.size()));
    put_u32(patch, crc(patch, patch.size()));
}

// A plain encoder, independent of the applier: source reads where the images agree, source copies
// and target copies of matches found through a table of 8-byte windows, literals otherwise.
Bytes encode(const Bytes& source, const Bytes& target) {
    constexpr size_t kWindow = 8;
    // Packs eight whole bytes into 64 bits, so equal keys mean equal windows and a hit needs no
    // second comparison. The caller makes sure that at + 8 stays within the image.
    auto key = [](const Bytes& b, size_t at) {
        uint64_t k = 0;
        for (size_t i = 0; i < kWindow; ++i) k = (k << 8) | b[at + i];
        return k;
    };
    std::unordered_map<uint64_t, size_t> source_windows;
    // Only every 16th source position is entered, which keeps the table small. A long block moved
    // from an unlisted position is still found, at most 15 bytes into it, where a listed window
    // begins. Of equal windows the first is kept.
    for (size_t i = 0; i + kWindow <= source.size(); i += 16) source_windows.try_emplace(key(source, i), i);
    std::unordered_map<uint64_t, size_t> target_windows;

    Bytes patch = header(source.size(), target.size(), "test encoder");
    int64_t source_cursor = 0;
    int64_t target_cursor = 0;
    Bytes literal;
    auto flush_literal = [&] {
        // An empty run must write nothing, as an action cannot express length 0.
        if (literal.empty()) return;
        put_action(patch, TargetRead, literal.size());
        patch.insert(patch.end(), literal.begin(), literal.end());
        literal.clear();
    };
    size_t at = 0;
    while (at < target.size()) {
        auto run_length = [&](const Bytes& from, size_t start) {
            size_t n = 0;
            while (at + n < target.size() && start + n < from.size() && from[start + n] == target[at + n]) ++n;
            return n;
        };
        size_t same = at < source.size() ? run_length(source, at) : 0;
        if (same >= 4) {
            // Pending literals come earlier in the output, so they must be written before any
            // other action. A source read also depends on it: it takes its position from the
            // output's length, which would fall short without them.
            flush_literal();
            put_action(patch, SourceRead, same);
            at += same;
            continue;
        }
        if (at + kWindow <= target.size()) {
            const uint64_t k = key(target, at);
            if (auto it = source_windows.find(k); it != source_windows.end()) {
                const size_t n = run_length(source, it->second);
                flush_literal();
                put_action(patch, SourceCopy, n);
                put_offset(patch, static_cast<int64_t>(it->second) - source_cursor);
                // The applier's cursor rests just past the copied bytes, so the next offset counts
                // from there. Source and target reads leave both cursors alone.
                source_cursor = static_cast<int64_t>(it->second + n);
                at += n;
                continue;
            }
            if (auto it = target_windows.find(k); it != target_windows.end()) {
                // The match starts before `at` but may run on past it, since the whole target is
                // known here. In a three-byte pattern the window three bytes back matches to the
                // pattern's end, giving a copy that overlaps its own output.
                const size_t n = run_length(target, it->second);
                flush_literal();
                put_action(patch, TargetCopy, n);
                put_offset(patch, static_cast<int64_t>(it->second) - target_cursor);
                target_cursor = static_cast<int64_t>(it->second + n);
                at += n;
                continue;
            }
            // Entered only after the lookup has failed, so a position never matches itself and
            // each window keeps its first place.
            target_windows.emplace(k, at);
        }
        literal.push_back(target[at++]);
    }
    flush_literal();
    finish(patch, source, target);
    return patch;
}

TEST(BpsPatch, EncodedPatchesOfLargeImagesRebuildTheTarget) {
    std::mt19937_64 random(19);
    Bytes source(8u << 20);
    for (auto& b : source) b = static_cast<uint8_t>(random());
    for (int round = 0; round < 1; ++round) {
        // The target moves blocks of the source around, overwrites some with noise and repeats
        // patterns, so every kind of action appears.
        Bytes target = source;
        for (int edit = 0; edit < 200; ++edit) {
            // Leaves 70000 bytes after `at`, more than the longest edit of 65536, so no edit runs
            // past the target.
            const size_t at = random() % (target.size() - 70000);
            const size_t length = 1 + random() % 65536;
            switch (random() % 3) {
                case 0: {
                    const size_t from = random() % (source.size() - length);
                    std::copy_n(source.begin() + static_cast<std::ptrdiff_t>(from), length,
                                target.begin() + static_cast<std::ptrdiff_t>(at));
                    break;
                }
                case 1:
                    for (size_t i = 0; i < length % 300; ++i) target[at + i] = static_cast<uint8_t>(random());
                    break;
                case 2:
                    // The first three bytes stay and every later one repeats them, the overlapping
                    // case of a target copy.
                    for (size_t i = 3; i < length; ++i) target[at + i] = target[at + i % 3];
                    break;
            }
        }
        // Changes the length by up to 999 bytes either way, so source and target sizes usually
        // differ; growth adds zeros.
        target.resize(target.size() - random() % 1000 + random() % 1000);
        const Bytes patch = encode(source, target);
        // Starts with content, so the comparison also shows that the result is replaced and not
        // appended to.
        Bytes result{1, 2, 3};
        ASSERT_EQ(apply_bps_patch(source, patch, result), BpsPatchResult::Ok) << "round " << round;
        ASSERT_EQ(result, target) << "round " << round;
    }
}

struct Case {
    const char* name;
    Bytes source;
    Bytes patch;
    BpsPatchResult expected;
    Bytes output;  // compared only on Ok
};

// Each byte equals its index, so with 32 bytes the expected outputs can be read as source
// positions.
Bytes numbered(size_t count) {
    Bytes out(count);
    for (size_t i = 0; i < count; ++i) out[i] = static_cast<uint8_t>(i);
    return out;
}

std::vector<Case> cases() {
    std::vector<Case> all;
    const Bytes source = numbered(32);
    auto with_checksums = [](Bytes patch) {
        // Stands in for finish(): the applier needs room for twelve bytes after the actions,
        // whatever they hold.
        patch.insert(patch.end(), 12, 0xEE);  // never compared
        return patch;
    };
    all.push_back({"magic alone", {}, {'B', 'P', 'S', '1'}, BpsPatchResult::Invalid, {}});
    all.push_back({"three bytes", {}, {'B', 'P', 'S'}, BpsPatchResult::Invalid, {}});
    all.push_back(
        {"wrong magic", {}, with_checksums({'B', 'P', 'S', '2', 0x80, 0x80, 0x80}), BpsPatchResult::Invalid, {}});
    all.push_back({"source size runs to the end", {}, {'B', 'P', 'S', '1', 0x01, 0x01}, BpsPatchResult::Invalid, {}});
    // The parts of nine 0x7F bytes sum to 2^63 - 1, and the weights added between them to more;
    // adding the next weight, 2^63, no longer fits, so reading stops at the ninth byte.
    all.push_back({"number wider than 64 bits",
                   {},
                   with_checksums({'B', 'P', 'S', '1', 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0x7F, 0xFF,
                                   0x80, 0x80}),
                   BpsPatchResult::Invalid,
                   {}});
    {
        Bytes p = header(33, 4);
        put_action(p, TargetCopy, 1000);  // never read: the size check comes first
        all.push_back(
            {"source one byte longer than the ROM", source, with_checksums(p), BpsPatchResult::SourceSizeMismatch, {}});
    }
    {
        Bytes p = header(0, 0, std::string(40, 'm'));
        // Dropping the last byte leaves 39 where the header announces 40.
        all.push_back({"metadata past the end", {}, Bytes(p.begin(), p.end() - 1), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 2);
        put_action(p, TargetRead, 2);
        p.push_back(0x41);
        p.push_back(0x42);
        put_action(p, TargetCopy, 6);
        // The cursor is at 0 with two bytes written, so the copy runs are 2 and then 4 bytes long.
        // The output is 8 bytes although the header declares 2.
        put_offset(p, 0);
        all.push_back({"overlapping target copy repeats a pattern",
                       source,
                       with_checksums(p),
                       BpsPatchResult::Ok,
                       {0x41, 0x42, 0x41, 0x42, 0x41, 0x42, 0x41, 0x42}});
    }
    {
        // A pattern that starts after other output and ends part-way through a period.
        Bytes p = header(32, 24);
        put_action(p, TargetRead, 4);
        p.insert(p.end(), {9, 1, 2, 3});
        put_action(p, TargetCopy, 20);
        // Reading from 1 with four bytes written gives runs of 3, 6 and 11; the 20 bytes are six
        // periods and two bytes more.
        put_offset(p, 1);
        Bytes out{9};
        for (int i = 0; i < 23; ++i) out.push_back(static_cast<uint8_t>(1 + i % 3));
        all.push_back({"target copy of a three-byte pattern ends mid-period", source, with_checksums(p),
                       BpsPatchResult::Ok, out});
    }
    {
        // The usual way a patch fills padding: one byte, then a copy of it one byte behind.
        constexpr size_t kFill = (size_t{1} << 24) + 5;
        Bytes p = header(32, kFill + 2);
        put_action(p, TargetRead, 2);
        p.insert(p.end(), {0x11, 0xFF});
        put_action(p, TargetCopy, kFill);
        // Skips the 0x11. The runs double from one byte, so 24 of them copy 2^24 - 1 bytes and a
        // 25th the last 6.
        put_offset(p, 1);
        Bytes out(kFill + 2, 0xFF);
        out[0] = 0x11;
        all.push_back({"one-byte fill of sixteen megabytes", source, with_checksums(p), BpsPatchResult::Ok, out});
    }
    {
        Bytes p = header(32, 1u << 30);
        put_action(p, SourceCopy, 3);
        put_offset(p, 10);
        put_action(p, SourceCopy, 2);
        // The first copy left the cursor at 13, so -4 leads to 9. The source read that follows
        // ignores the cursor and takes byte 5, the output's length by then.
        put_offset(p, -4);
        put_action(p, SourceRead, 1);
        all.push_back({"source cursor advances by each copy",
                       source,
                       with_checksums(p),
                       BpsPatchResult::Ok,
                       {10, 11, 12, 9, 10, 5}});
    }
    {
        Bytes p = header(32, 4);
        put_action(p, SourceCopy, 4);
        put_offset(p, -1);
        all.push_back({"source cursor below zero", source, with_checksums(p), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 4);
        put_action(p, SourceCopy, 1);
        // This copy must succeed: it leaves the cursor at 2, without which the next offset would
        // still fit.
        put_offset(p, 1);
        put_action(p, SourceCopy, 1);
        put_number(p, ~uint64_t{1});  // +(2^63 - 1): the cursor would pass the largest signed value
        all.push_back({"source cursor overflows", source, with_checksums(p), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 4);
        put_action(p, SourceCopy, 3);
        put_offset(p, 30);
        all.push_back({"source copy past the end", source, with_checksums(p), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 40);
        put_action(p, SourceRead, 33);
        all.push_back({"source read past the end", source, with_checksums(p), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 4);
        put_action(p, TargetRead, 1);
        p.push_back(7);
        put_action(p, TargetCopy, 1);
        // One byte has been written, so position 1 is the first that does not exist yet.
        put_offset(p, 1);
        all.push_back({"target cursor at the output's end", source, with_checksums(p), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 4);
        put_action(p, TargetRead, 20);
        p.push_back(1);
        all.push_back({"target read past the end", source, p, BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, 1);
        put_action(p, TargetRead, 2);
        p.push_back(1);
        p.push_back(2);
        // One byte short, the actions are taken to end at 9, but the two literals carry the reader
        // to 10, and the final position check refuses the patch.
        Bytes checks(11, 0);
        p.insert(p.end(), checks.begin(), checks.end());
        all.push_back({"only eleven checksum bytes remain", source, p, BpsPatchResult::Invalid, {}});
    }
    {
        // About 30 bytes that ask for 2^40 bytes of output: refused before anything is allocated.
        Bytes p = header(0, uint64_t{1} << 40);
        // Gives the copy a byte to start from, so its length is the only thing wrong with it.
        put_action(p, TargetRead, 1);
        p.push_back(0);
        put_action(p, TargetCopy, uint64_t{1} << 40);
        put_offset(p, 0);
        all.push_back({"terabyte output from a tiny patch", {}, with_checksums(p), BpsPatchResult::Invalid, {}});
    }
    {
        Bytes p = header(32, uint64_t{1} << 62);
        put_action(p, SourceRead, 2);
        all.push_back({"declared target size is only a hint", source, with_checksums(p), BpsPatchResult::Ok, {0, 1}});
    }
    return all;
}

TEST(BpsPatch, EdgeCases) {
    for (const Case& c : cases()) {
        // Marker bytes: the applier moves its output into the result only on success, so they must
        // survive every failure.
        Bytes result{0xAA, 0xBB};
        const BpsPatchResult got = apply_bps_patch(c.source, c.patch, result);
        EXPECT_EQ(got, c.expected) << c.name;
        if (c.expected == BpsPatchResult::Ok) {
            EXPECT_EQ(result, c.output) << c.name;
        } else {
            EXPECT_EQ(result, (Bytes{0xAA, 0xBB})) << c.name << ": a failed patch must leave the result alone";
        }
    }
}

}  // namespace
}  // namespace kiln::mods
