/*
 * Decodes a bank of source models from the cartridge, checks its offsets and index ranges, and
 * turns it into run-time model, part and subpart records with their display-list blobs loaded
 * behind them. The order is fixed: load_bank fills a descriptor, the blobs are gathered without
 * repeats into three scratch lists, assign_offsets gives them places, the records are built with
 * those addresses, and read_blobs brings in the bytes. level_load_graphics follows this path for
 * the common bank and then registers the first material of model 21 for reuse. Other routines here
 * patch, recolour or count commands in display lists already in memory.
 */
#include "world/level_load.hpp"
// Its part of that header: records_size, record_in_bank, load_bank and 12 more.

#include <algorithm>

#include "game/routines.hpp"
#include "kiln/gamecode.hpp"
#include "system/calls.hpp"
#include "world/world_records.hpp"

namespace game {

namespace {

constexpr uint32_t kCommonBank = 0xB03F6EE8;
constexpr uint32_t kCommonBankSize = 0x2C74;
constexpr uint32_t kMaterialPool = 0xB0102C70;
constexpr uint32_t kStatePool = 0xB02F8070;
constexpr uint32_t kGeometryPool = 0xB03013F0;
// The two tables adjoin: 17 commands of 8 bytes take 0x88 bytes, and 0x80116710 + 0x88 is
// 0x80116798.
constexpr uint32_t kPatterns = 0x80116710;  // 17 commands, then their 17 replacements
constexpr uint32_t kReplacements = 0x80116798;
constexpr uint32_t kPatternCount = 17;
constexpr uint32_t kEndDl = 0xDF000000;
constexpr uint8_t kSetTimg = 0xFD;
constexpr uint8_t kVtx = 0x01;
constexpr uint8_t kGeometryMode = 0xD9;
constexpr uint32_t kSetEnvColor = 0xFB000000;
constexpr uint32_t kColourWalkLimit = 1000;
constexpr uint32_t kRdramEnd = 0x80800000;
constexpr uint32_t kCommonModels = 263;  // model 263 is never loaded by the common bank
constexpr uint32_t kSharedModel = 21;
constexpr uint32_t kHeaderBytes = 32;
// No blob comes near this; larger sizes can only come from damaged data and would wrap the totals.
constexpr uint32_t kLargestBlob = 0x400000;
// Three lists at this limit come to 0x30000000 bytes, which leaves the size sum in
// level_load_graphics well inside 32 bits.
constexpr uint32_t kLargestTotal = 0x10000000;

// A level's records point at one another; a damaged bank can point anywhere, and the console's memory
// ends at kRdramEnd.
bool in_ram(uint32_t addr, uint32_t bytes) { return kiln::in_rdram(addr, bytes, kRdramEnd); }

// Describes one blob list by offsets from the scratch base: at is the count word with the entries
// behind it, room is the entry limit, and total is the word that receives the aligned byte sum. An
// entry holds the blob's offset in its ROM pool, its size, and at +8 the place that assign_offsets
// gives it.
struct Lists {
    uint32_t at, room, total;
};
constexpr Lists kGeometryList{scratch::kGeometryLists, scratch::kGeometryRoom, scratch::kGeometryTotal};
constexpr Lists kStateList{scratch::kStateLists, scratch::kStateRoom, scratch::kStateTotal};
constexpr Lists kMaterialList{scratch::kMaterialLists, scratch::kMaterialRoom, scratch::kMaterialTotal};

// Adds {rom, size} to a list unless present; false when the list is full. State and material lists
// take an entry while their count is 255 or less, the geometry list while it is below 2800.
bool require(uint8_t* rdram, uint32_t s, const Lists& l, uint32_t rom, uint32_t size) {
    const uint32_t list = s + l.at;
    const uint32_t count = kiln::read32(rdram, list);
    // The ROM offset alone identifies a blob, so a repeat keeps the size recorded first and
    // succeeds even when the list is full.
    for (uint32_t i = 0; i < count && i < l.room; ++i) {
        if (kiln::read32(rdram, list + 4 + scratch::kListEntrySize * i) == rom) return true;
    }
    if (count >= l.room) return false;
    const uint32_t entry = list + 4 + scratch::kListEntrySize * count;
    kiln::write32(rdram, entry, rom);
    kiln::write32(rdram, entry + 4, size);
    kiln::write32(rdram, list, count + 1);
    return true;
}

// The second word of every command whose first byte is `op` gets `base` added, up to G_ENDDL.
void relocate(uint8_t* rdram, uint32_t blob, uint32_t size, uint8_t op) {
    // Operands are stored relative to the blob's start: with the blob at 0x80300000, an operand of
    // 0x120 becomes 0x80300120. The sum is written in place, so this may run once per loaded copy;
    // a second pass would add the base again.
    for (uint32_t i = 0; i < size / 8; ++i) {
        const uint32_t c = blob + 8 * i;
        const uint32_t w0 = kiln::read32(rdram, c);
        if (w0 == kEndDl) return;
        if ((w0 >> 24) == op) kiln::write32(rdram, c + 4, kiln::read32(rdram, c + 4) + blob);
    }
}

// The header is eight offsets from the bank's start: area count, area entries, instances, records,
// models, parts, subparts, end. require_model and build_records follow the stored indices without
// tests of their own, so the ranges are settled here, before a descriptor exists.
bool header_fits(const uint8_t* rdram, uint32_t c, uint32_t decoded, bool level_bank) {
    uint32_t h[8];
    for (uint32_t i = 0; i < 8; ++i) h[i] = kiln::read32(rdram, c + 4 * i);
    // The area count is a word inside the bank: past the bank's end lies the next bank, decoded after
    // this one's header was checked.
    if (decoded < kHeaderBytes || h[7] > decoded || h[7] < 4 || h[0] > h[7] - 4 || h[1] > h[7]) return false;
    // With h[2] to h[7] in rising order the subtractions below cannot wrap; two equal neighbours
    // simply make an empty table.
    for (uint32_t i = 2; i < 7; ++i) {
        if (h[i] > h[i + 1]) return false;
    }
    const uint32_t instances = (h[3] - h[2]) / source::kInstanceSize;
    const uint32_t records = h[4] - h[3];
    const uint32_t models = (h[5] - h[4]) / source::kModelSize;
    const uint32_t parts = (h[6] - h[5]) / source::kPartSize;
    const uint32_t subparts = (h[7] - h[6]) / source::kSubpartSize;
    // The word at +8 of an instance is the offset of its record, counted from the start of the
    // record region.
    for (uint32_t q = 0; q < instances; ++q) {
        if (kiln::read32(rdram, c + h[2] + source::kInstanceSize * q + 8) >= records) return false;
    }
    // A model names a run of parts by a count at +0 and a first index at +2: first 10 with count 3
    // needs at least 13 parts. The sum is made in int, so it does not wrap at 16 bits. A count of
    // 0 passes with a first index equal to parts, which is why level_load_graphics compares the
    // index again.
    for (uint32_t k = 0; k < models; ++k) {
        const uint32_t m = c + h[4] + source::kModelSize * k;
        if (kiln::read16(rdram, m + 2) + kiln::read8(rdram, m) > parts) return false;
    }
    for (uint32_t j = 0; j < parts; ++j) {
        const uint32_t p = c + h[5] + source::kPartSize * j;
        if (kiln::read16(rdram, p + 2) + kiln::read8(rdram, p) > subparts) return false;
    }
    // The words at +4, +12 and +20 are the byte sizes of the geometry, state and material blobs.
    for (uint32_t i = 0; i < subparts; ++i) {
        const uint32_t e = c + h[6] + source::kSubpartSize * i;
        if (kiln::read32(rdram, e + 4) > kLargestBlob || kiln::read32(rdram, e + 12) > kLargestBlob ||
            kiln::read32(rdram, e + 20) > kLargestBlob) {
            return false;
        }
    }
    // The table needs 2 + 2 * 263 = 528 bytes from the start of that record. The instance loop has
    // already shown the record's offset to be below records, so the sum does not wrap.
    if (!level_bank) {
        // The model index table after instance 0's record: 263 halfwords after a leading one.
        return instances > 0 && kiln::read32(rdram, c + h[2] + 8) + 2 + 2 * kCommonModels <= records;
    }
    // The count is capped before it is multiplied, which keeps the product small. An area entry
    // holds an instance count at +0 and its first instance at +2.
    const uint32_t areas = kiln::read32(rdram, c + h[0]);
    if (areas > kMaxAreas || h[1] + source::kAreaEntrySize * areas > h[7]) return false;
    for (uint32_t i = 0; i < areas; ++i) {
        const uint32_t e = c + h[1] + source::kAreaEntrySize * i;
        if (kiln::read16(rdram, e) + kiln::read16(rdram, e + 2) > instances) return false;
    }
    return true;
}

}  // namespace

namespace banks {

// The model table begins where the records end, so the distance between the two addresses is the
// size of the record region in bytes.
uint32_t records_size(const uint8_t* rdram, uint32_t descriptor) {
    return kiln::read32(rdram, descriptor + bank::kModels) - kiln::read32(rdram, descriptor + bank::kRecords);
}

// An offset equal to the size is already outside, and an empty region refuses offset 0 too.
bool record_in_bank(const uint8_t* rdram, uint32_t descriptor, uint32_t offset) {
    return offset < records_size(rdram, descriptor);
}

// Reads span compressed bytes into staging, decodes them to cursor, and fills the descriptor with
// absolute addresses and counts. Returns the bank's length, h[7], or -1. The descriptor is written
// after the last test, so a refused bank leaves it as it was. It points into the decoded bank,
// which must stay in place as long as the descriptor is used.
int32_t load_bank(uint8_t* rdram, RegisterContext* ctx, uint32_t cart, uint32_t span, uint32_t staging,
                  uint32_t staging_room, uint32_t cursor, uint32_t room, uint32_t descriptor, bool level_bank) {
    // The compressed bytes land in the heap first: a range that does not fit there is refused.
    const uint32_t read = (span + 1) & ~1u;
    // An odd span reads one byte more, 0x2C75 becoming 0x2C76. For a span of 0xFFFFFFFF the
    // rounding wraps to 0, and the test on span itself catches that.
    if (span >= staging_room || read > staging_room) return -1;
    call_at(rdram, ctx, kRomDmaRead, {cart, staging, read});
    // The decoder's capacity is the buffer still free, not the size the bank claims for itself.
    if (call_at_s32(rdram, ctx, kLzariDecode, {span, staging, room, cursor}) < 0) return -1;
    // The compressed data begins with its decoded length, so staging must not be overwritten
    // before this read.
    const uint32_t decoded = kiln::read32(rdram, staging);
    if (decoded > room || !header_fits(rdram, cursor, decoded, level_bank)) return -1;
    uint32_t h[8];
    for (uint32_t i = 0; i < 8; ++i) h[i] = kiln::read32(rdram, cursor + 4 * i);
    const uint32_t d = descriptor;
    kiln::write32(rdram, d + bank::kAreas, cursor + h[0]);
    kiln::write32(rdram, d + bank::kAreaEntries, cursor + h[1]);
    kiln::write32(rdram, d + bank::kInstances, cursor + h[2]);
    kiln::write32(rdram, d + bank::kInstanceCount, (h[3] - h[2]) / source::kInstanceSize);
    kiln::write32(rdram, d + bank::kRecords, cursor + h[3]);
    kiln::write32(rdram, d + bank::kModels, cursor + h[4]);
    kiln::write32(rdram, d + bank::kModelCount, (h[5] - h[4]) / source::kModelSize);
    kiln::write32(rdram, d + bank::kParts, cursor + h[5]);
    kiln::write32(rdram, d + bank::kPartCount, (h[6] - h[5]) / source::kPartSize);
    kiln::write32(rdram, d + bank::kSubparts, cursor + h[6]);
    kiln::write32(rdram, d + bank::kSubpartCount, (h[7] - h[6]) / source::kSubpartSize);
    return static_cast<int32_t>(h[7]);
}

// Finds a blob by its ROM offset and returns the place stored at +8, which has a meaning once
// assign_offsets has run. An unlisted blob gives 0, also the place of the first entry. That
// happens for common-bank models that were not asked for: their blobs are not gathered, and
// level_load_graphics puts no address of their records in the model table.
uint32_t list_offset(const uint8_t* rdram, uint32_t list, uint32_t rom) {
    const uint32_t count = kiln::read32(rdram, list);
    for (uint32_t i = 0; i < count && i < scratch::kGeometryRoom; ++i) {
        const uint32_t e = list + 4 + scratch::kListEntrySize * i;
        if (kiln::read32(rdram, e) == rom) return kiln::read32(rdram, e + 8);
    }
    return 0;
}

// Packs each list's blobs in entry order, with the next one on an 8-byte boundary: sizes 0x14 and
// 0x20 get offsets 0 and 0x18 and a total of 0x38. A total above kLargestTotal returns false at
// once, leaving later lists without offsets, so the caller has to give up the load.
bool assign_offsets(uint8_t* rdram, uint32_t s) {
    for (const Lists* l : {&kMaterialList, &kGeometryList, &kStateList}) {
        const uint32_t list = s + l->at;
        // 64 bits wide because 2800 blobs of 0x400000 bytes come to more than 32 bits can hold,
        // and the limit test has to see the true sum.
        uint64_t o = 0;
        for (uint32_t i = 0; i < kiln::read32(rdram, list) && i < l->room; ++i) {
            const uint32_t e = list + 4 + scratch::kListEntrySize * i;
            kiln::write32(rdram, e + 8, static_cast<uint32_t>(o));
            o = (o + kiln::read32(rdram, e + 4) + 7) & ~uint64_t{7};
        }
        if (o > kLargestTotal) return false;
        kiln::write32(rdram, s + l->total, static_cast<uint32_t>(o));
    }
    return true;
}

// Copies the listed blobs from their ROM pools to area plus offset, so assign_offsets must have
// run and the areas must have room for the totals. A blob is listed once however many subparts
// share it, and is therefore relocated once.
void read_blobs(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t materials, uint32_t geometry,
                uint32_t states) {
    struct Pass {
        const Lists* list;
        uint32_t area, pool;
        uint8_t relocated_op;
        bool patched;
    };
    // Materials have their texture image addresses relocated and geometry its vertex addresses. Op
    // 0 on the state lists means that there is nothing to relocate. Geometry does not go through
    // dl_patch_modes.
    const Pass passes[] = {{&kMaterialList, materials, kMaterialPool, kSetTimg, true},
                           {&kGeometryList, geometry, kGeometryPool, kVtx, false},
                           {&kStateList, states, kStatePool, 0, true}};
    for (const Pass& p : passes) {
        const uint32_t list = s + p.list->at;
        for (uint32_t i = 0; i < kiln::read32(rdram, list) && i < p.list->room; ++i) {
            const uint32_t e = list + 4 + scratch::kListEntrySize * i;
            const uint32_t size = kiln::read32(rdram, e + 4);
            const uint32_t blob = p.area + kiln::read32(rdram, e + 8);
            call_at(rdram, ctx, kRomDmaRead, {p.pool + kiln::read32(rdram, e), blob, size});
            if (p.relocated_op != 0) relocate(rdram, blob, size, p.relocated_op);
            if (p.patched && call_at_u32(rdram, ctx, kReturnOne) != 0) {
                call_at(rdram, ctx, kDlPatchModes, {blob, size / 8});
            }
        }
    }
}

}  // namespace banks

[[gnu::noinline, gnu::noipa]] void return_one(uint8_t*, RegisterContext* ctx) { kiln::ret_u32(ctx, 1); }

// Adds the blobs of subpart i to the three lists. A source subpart is three pairs of ROM offset
// and size, for geometry, state and material, where a material offset of 0xFFFFFFFF means none.
// When a list is full the result is -1 and blobs added before that stay listed; require_model and
// the scan pass the failure on, and the load ends.
[[gnu::noinline, gnu::noipa]] void subpart_require(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    const uint32_t d = kiln::arg_u32(ctx, 1);
    const uint32_t i = kiln::arg_u32(ctx, 2);
    const uint32_t e = kiln::read32(rdram, d + bank::kSubparts) + source::kSubpartSize * i;
    bool ok = require(rdram, s, kGeometryList, kiln::read32(rdram, e), kiln::read32(rdram, e + 4)) &&
              require(rdram, s, kStateList, kiln::read32(rdram, e + 8), kiln::read32(rdram, e + 12));
    if (ok && kiln::read32(rdram, e + 16) != 0xFFFFFFFF)
        ok = require(rdram, s, kMaterialList, kiln::read32(rdram, e + 16), kiln::read32(rdram, e + 20));
    kiln::ret_s32(ctx, ok ? 0 : -1);
}

namespace {

// The model index table of the common bank: instance 0's record, after its leading halfword.
uint32_t model_index_table(const uint8_t* rdram, uint32_t d) {
    return kiln::read32(rdram, d + bank::kRecords) +
           kiln::read32(rdram, kiln::read32(rdram, d + bank::kInstances) + 8) + 2;
}

// Calls subpart_require for every subpart of every part of source model k; false on -1.
bool require_model(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t d, uint32_t k) {
    const uint32_t m = kiln::read32(rdram, d + bank::kModels) + source::kModelSize * k;
    // The byte at +0 is the part count and the halfword at +2 the first part, so a count of 0
    // requires nothing. header_fits has already kept both runs inside their tables.
    for (uint32_t j = kiln::read16(rdram, m + 2), pn = 0; pn < kiln::read8(rdram, m); ++j, ++pn) {
        const uint32_t p = kiln::read32(rdram, d + bank::kParts) + source::kPartSize * j;
        for (uint32_t sub = kiln::read16(rdram, p + 2), sn = 0; sn < kiln::read8(rdram, p); ++sub, ++sn) {
            if (call_at_s32(rdram, ctx, kSubpartRequire, {s, d, sub}) < 0) return false;
        }
    }
    return true;
}

// Adds the bank's full counts and not those of the wanted models, because build_records writes a
// record for every source model, part and subpart of the bank.
void add_counts(uint8_t* rdram, uint32_t s, uint32_t d) {
    auto add = [&](uint32_t at, uint32_t count_at) {
        kiln::write32(rdram, s + at, kiln::read32(rdram, s + at) + kiln::read32(rdram, d + count_at));
    };
    add(scratch::kModelTotal, bank::kModelCount);
    add(scratch::kPartTotal, bank::kPartCount);
    add(scratch::kSubpartTotal, bank::kSubpartCount);
}

}  // namespace

// Gathers the blobs of the wanted common models, then adds the record counts and lays out the
// lists. Returns 0, or -1 when a list is full or a total is too large. The scratch lists and
// totals must start at zero, since this adds to them.
[[gnu::noinline, gnu::noipa]] void common_requirements_scan(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t s = kiln::arg_u32(ctx, 0);
    kiln::StackFrame frame(ctx, 0x28);
    const uint32_t d = s + scratch::kDescriptors;
    const uint32_t t = model_index_table(rdram, d);
    const uint32_t models = kiln::read32(rdram, d + bank::kModelCount);
    for (uint32_t m = 0; m < kCommonModels; ++m) {
        const uint16_t k = kiln::read16(rdram, t + 2 * m);
        // An entry of 0 is a request; 0xFFFFFFFF declines the model. A table value of 0xFFFF, or
        // one past the model count, means that this bank has no such model, and the entry then
        // stays 0.
        if (kiln::read32(rdram, kModelTable + 4 * m) != 0 || k == 0xFFFF || k >= models) continue;
        if (!require_model(rdram, ctx, s, d, k)) return kiln::ret_s32(ctx, -1);
    }
    add_counts(rdram, s, d);
    kiln::ret_s32(ctx, banks::assign_offsets(rdram, s) ? 0 : -1);
}

namespace {

// Start addresses of the six regions of a load. The first three are arrays indexed by record
// number; the last three are blob regions to which list_offset results are added.
struct Areas {
    uint32_t models, parts, subparts, materials, geometry, states;
};

// Model, part and subpart records of every source model of a bank, at the run-time indices its
// bases give; subparts point at their blobs (a registered shared material first, when asked).
void build_records(uint8_t* rdram, uint32_t s, uint32_t d, const Areas& a, bool shared) {
    const uint32_t model_base = kiln::read32(rdram, d + bank::kModelBase);
    const uint32_t part_base = kiln::read32(rdram, d + bank::kPartBase);
    const uint32_t subpart_base = kiln::read32(rdram, d + bank::kSubpartBase);
    // With a model base of 12 and a part base of 40, source model 3 becomes record 15, and its
    // first part 5 becomes the address of part record 45. The bases let several banks share one
    // set of arrays.
    for (uint32_t k = 0; k < kiln::read32(rdram, d + bank::kModelCount); ++k) {
        const uint32_t src = kiln::read32(rdram, d + bank::kModels) + source::kModelSize * k;
        const uint32_t r = a.models + model::kSize * (model_base + k);
        kiln::write32(rdram, r + model::kFirstPart,
                      a.parts + model::kPartSize * (kiln::read16(rdram, src + 2) + part_base));
        // The source box is six halfwords from +4: low x, low height, low y, high x, high height,
        // high y. The record keeps the footprint, so the heights at +6 and +0xC are left out.
        kiln::write16(rdram, r + model::kRect, kiln::read16(rdram, src + 0x4));
        kiln::write16(rdram, r + model::kRect + 2, kiln::read16(rdram, src + 0x8));
        kiln::write16(rdram, r + model::kRect + 4, kiln::read16(rdram, src + 0xA));
        kiln::write16(rdram, r + model::kRect + 6, kiln::read16(rdram, src + 0xE));
        kiln::write8(rdram, r + model::kPartCount, kiln::read8(rdram, src));
    }
    for (uint32_t j = 0; j < kiln::read32(rdram, d + bank::kPartCount); ++j) {
        const uint32_t src = kiln::read32(rdram, d + bank::kParts) + source::kPartSize * j;
        const uint32_t r = a.parts + model::kPartSize * (part_base + j);
        kiln::write32(rdram, r + model::kPartSubparts,
                      a.subparts + model::kSubpartSize * (kiln::read16(rdram, src + 2) + subpart_base));
        kiln::write8(rdram, r + model::kPartSubpartCount, kiln::read8(rdram, src));
    }
    for (uint32_t i = 0; i < kiln::read32(rdram, d + bank::kSubpartCount); ++i) {
        const uint32_t e = kiln::read32(rdram, d + bank::kSubparts) + source::kSubpartSize * i;
        const uint32_t r = a.subparts + model::kSubpartSize * (subpart_base + i);
        kiln::write32(rdram, r + model::kGeometry,
                      a.geometry + banks::list_offset(rdram, s + scratch::kGeometryLists, kiln::read32(rdram, e)));
        kiln::write32(rdram, r + model::kState,
                      a.states + banks::list_offset(rdram, s + scratch::kStateLists, kiln::read32(rdram, e + 8)));
        const uint32_t material = kiln::read32(rdram, e + 16);
        uint32_t address = 0;
        if (material != 0xFFFFFFFF) {
            address = a.materials + banks::list_offset(rdram, s + scratch::kMaterialLists, material);
            // A registered pair is an address followed by the material's ROM offset. On a match
            // the subpart points at the copy already in memory; a pair with address 0 is passed
            // over. The minimum keeps the search to four pairs whatever the count word holds.
            const uint32_t count = std::min<uint32_t>(kiln::read32(rdram, kSharedMaterialCount), 4);
            for (uint32_t m = 0; shared && m < count; ++m) {
                if (kiln::read32(rdram, kSharedMaterials + 8 * m + 4) == material &&
                    kiln::read32(rdram, kSharedMaterials + 8 * m) != 0) {
                    address = kiln::read32(rdram, kSharedMaterials + 8 * m);
                    break;
                }
            }
        }
        kiln::write32(rdram, r + model::kMaterial, address);
    }
}

}  // namespace

namespace banks {
// Takes plain addresses and passes them on, so the Areas type stays private to this code.
void build_bank_records(uint8_t* rdram, uint32_t s, uint32_t d, uint32_t models, uint32_t parts, uint32_t subparts,
                        uint32_t materials, uint32_t geometry, uint32_t states, bool shared) {
    build_records(rdram, s, d, {models, parts, subparts, materials, geometry, states}, shared);
}
}  // namespace banks

// Loads the wanted models of the common bank into the heap block at p and returns the block's size
// in bytes, or -1. The caller must have marked unwanted table entries beforehand, because entries
// of 0 are filled in here. The decoded bank stays in buffer to the end, since the record builder
// and the search for the shared material read from it.
[[gnu::noinline, gnu::noipa]] void level_load_graphics(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t p = kiln::arg_u32(ctx, 0);
    const uint32_t available = kiln::arg_u32(ctx, 1);
    const uint32_t buffer = kiln::arg_u32(ctx, 2);
    const uint32_t s = kiln::stack_arg_u32(rdram, ctx, 4);
    kiln::StackFrame frame(ctx, 0x30);
    call_at(rdram, ctx, kLibBlockClear, {s, scratch::kDescriptors});
    kiln::write32(rdram, s + scratch::kBankCount, 1);
    const uint32_t d = s + scratch::kDescriptors;
    kiln::write32(rdram, s + scratch::kBanks, d);
    // Clearing the descriptor also leaves its record bases at 0, so this bank's records begin the
    // arrays, and the table entries below can be computed from k alone.
    call_at(rdram, ctx, kLibBlockClear, {d, bank::kSize});
    // The heap block is used twice: the compressed bytes are staged at p first, and once the bank
    // is decoded the same memory is cleared and takes the records.
    if (banks::load_bank(rdram, ctx, kCommonBank, kCommonBankSize, p, available, buffer, kDecodeBufferSize, d, false) <
        0) {
        return kiln::ret_s32(ctx, -1);
    }
    if (call_at_s32(rdram, ctx, kCommonRequirementsScan, {s}) < 0) return kiln::ret_s32(ctx, -1);
    auto total = [&](uint32_t at) { return kiln::read32(rdram, s + at); };
    const uint32_t models = total(scratch::kModelTotal), parts = total(scratch::kPartTotal);
    const uint32_t subparts = total(scratch::kSubpartTotal);
    // A model record takes 16 bytes, a part 8 and a subpart 12. The spare 0x40 covers the
    // alignment steps below, which add at most 3 + 3 + 7 + 7 + 7 = 27 bytes.
    const uint32_t size = 16 * models + 8 * parts + 12 * subparts + total(scratch::kStateTotal) +
                          total(scratch::kMaterialTotal) + total(scratch::kGeometryTotal) + 0x40;
    if (available < size) return kiln::ret_s32(ctx, -1);
    call_at(rdram, ctx, kLibBlockClear, {p, size});
    Areas a{};
    // For an aligned p with 10 models, 20 parts and 30 subparts, the parts start at p + 0xA0, the
    // subparts at p + 0x140 and the materials at p + 0x2A8.
    a.models = p;
    a.parts = (a.models + 16 * models + 3) & ~3u;
    a.subparts = (a.parts + 8 * parts + 3) & ~3u;
    a.materials = (a.subparts + 12 * subparts + 7) & ~7u;
    a.geometry = (a.materials + total(scratch::kMaterialTotal) + 7) & ~7u;
    a.states = (a.geometry + total(scratch::kGeometryTotal) + 7) & ~7u;
    build_records(rdram, s, d, a, false);
    const uint32_t t = model_index_table(rdram, d);
    for (uint32_t m = 0; m < kCommonModels; ++m) {
        const uint16_t k = kiln::read16(rdram, t + 2 * m);
        // These are the conditions of common_requirements_scan again, so a record that enters the
        // table is one whose blobs were gathered.
        if (kiln::read32(rdram, kModelTable + 4 * m) == 0 && k != 0xFFFF && k < models) {
            kiln::write32(rdram, kModelTable + 4 * m, a.models + model::kSize * k);
        }
    }
    banks::read_blobs(rdram, ctx, s, a.materials, a.geometry, a.states);
    // Cleared before the test, so that the count stays 0 when model 21 is not loaded and no pair
    // from an earlier load is matched.
    kiln::write32(rdram, kSharedMaterialCount, 0);
    const uint32_t shared = kiln::read32(rdram, kModelTable + 4 * kSharedModel);
    const uint16_t k = kiln::read16(rdram, t + 2 * kSharedModel);
    if (shared != 0 && shared != 0xFFFFFFFF && k < models) {
        const uint32_t m = kiln::read32(rdram, d + bank::kModels) + source::kModelSize * k;
        const uint32_t j = kiln::read16(rdram, m + 2);
        const uint32_t part = kiln::read32(rdram, d + bank::kParts) + source::kPartSize * j;
        const uint32_t sub = kiln::read16(rdram, part + 2);
        // A model without parts, or a part without subparts, has no first material to share.
        if (j < kiln::read32(rdram, d + bank::kPartCount) && sub < kiln::read32(rdram, d + bank::kSubpartCount)) {
            // The ROM offset of the material of model 21's first subpart in its first part. Stored
            // with the loaded address, it lets build_records find this copy for subparts of other
            // banks.
            const uint32_t r =
                kiln::read32(rdram, kiln::read32(rdram, d + bank::kSubparts) + source::kSubpartSize * sub + 16);
            kiln::write32(rdram, kSharedMaterials,
                          a.materials + banks::list_offset(rdram, s + scratch::kMaterialLists, r));
            kiln::write32(rdram, kSharedMaterials + 4, r);
            kiln::write32(rdram, kSharedMaterialCount, 1);
        }
    }
    kiln::ret_u32(ctx, size);
}

// Rewrites up to n commands in place and stops at G_ENDDL. Geometry-mode commands are adjusted
// first, so the patterns are compared with the adjusted words and not with those in the list.
[[gnu::noinline, gnu::noipa]] void dl_patch_modes(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    const uint32_t n = kiln::arg_u32(ctx, 1);
    for (uint32_t i = 0; i < n; ++i) {
        const uint32_t c = list + 8 * i;
        uint32_t w0 = kiln::read32(rdram, c);
        uint32_t w1 = kiln::read32(rdram, c + 4);
        if (w0 == kEndDl) return;
        if ((w0 >> 24) == kGeometryMode) {
            // Fog and back-face culling on, front-face culling off.
            if (w1 == 0) {
                // With a second word of 0 the command sets nothing, and the low 24 bits of the
                // first word are the mode bits to keep. After this OR, back-face culling, 0x400,
                // is the one bit it can still clear.
                w0 |= 0x00FFFBFF;
            } else {
                // For example, 0x00000205 becomes 0x00010605 by the OR and 0x00010405 after the
                // mask.
                w1 = (w1 | 0x00010400) & 0xFFFFFDFF;
            }
        }
        // The search goes on after a match, so a replacement that equals a later pattern is
        // replaced again; the order of the table matters.
        for (uint32_t p = 0; p < kPatternCount; ++p) {
            if (w0 == kiln::read32(rdram, kPatterns + 8 * p) && w1 == kiln::read32(rdram, kPatterns + 8 * p + 4)) {
                w0 = kiln::read32(rdram, kReplacements + 8 * p);
                w1 = kiln::read32(rdram, kReplacements + 8 * p + 4);
            }
        }
        kiln::write32(rdram, c, w0);
        kiln::write32(rdram, c + 4, w1);
    }
}

// Paints a model in a tank's colour by editing the state list of its first subpart in place. Equal
// state blobs are loaded once per load, so models that share the list change colour together. The
// pointers to the part and its subparts are range-tested before they are followed, and one outside
// RAM ends the routine.
[[gnu::noinline, gnu::noipa]] void model_tank_colour_apply(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t model = kiln::arg_u32(ctx, 0);
    const uint32_t tank_index = kiln::arg_u32(ctx, 1);
    kiln::StackFrame frame(ctx, 0x20);
    if (!in_ram(model + model::kFirstPart, 4)) return;
    const uint32_t part = kiln::read32(rdram, model + model::kFirstPart);
    if (!in_ram(part, model::kPartSubpartCount + 1)) return;
    const uint32_t first = kiln::read32(rdram, part + model::kPartSubparts);
    if (!in_ram(first, model::kSubpartSize)) return;
    const uint32_t list = kiln::read32(rdram, first + model::kState);
    const uint32_t colour = kTankColours + 3 * tank_index;
    // Three colour bytes plus a full alpha: 0x10, 0x20 and 0x30 give 0x102030FF.
    const uint32_t rgba = (uint32_t{kiln::read8(rdram, colour)} << 24) |
                          (uint32_t{kiln::read8(rdram, colour + 1)} << 16) |
                          (uint32_t{kiln::read8(rdram, colour + 2)} << 8) | 0xFF;
    for (uint32_t i = 0; i < kColourWalkLimit; ++i) {
        const uint32_t c = list + 8 * i;
        // Leaves the walk, not the routine, so the second subpart below is still handled when the
        // list ends or runs out of RAM.
        if (!in_ram(c, 8) || kiln::read32(rdram, c) == kEndDl) break;
        if (kiln::read32(rdram, c) == kSetEnvColor) kiln::write32(rdram, c + 4, rgba);
    }
    // A model with exactly two subparts also gets its second one replaced, by the state and
    // material looked up from the tank's roster id. A state of 0 leaves that subpart as it was
    // loaded.
    if (kiln::read8(rdram, part + model::kPartSubpartCount) != 2) return;
    const uint32_t state_out = frame.base() + 0x10;
    const uint32_t material_out = frame.base() + 0x14;
    call_at(rdram, ctx, kTable12Lookup,
            {kiln::read32(rdram, kTankRosterIds + 4 * tank_index), state_out, material_out});
    const uint32_t state = kiln::read32(rdram, state_out);
    if (state == 0) return;
    const uint32_t second = first + model::kSubpartSize;
    if (!in_ram(second, model::kSubpartSize)) return;
    kiln::write32(rdram, second + model::kState, state);
    kiln::write32(rdram, second + model::kMaterial, kiln::read32(rdram, material_out));
}

// Returns one less than the number of texture image commands before the end of the list: three
// give 2, while one and none both give 0.
[[gnu::noinline, gnu::noipa]] void material_texture_count(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t list = kiln::arg_u32(ctx, 0);
    uint32_t count = 0;
    // A list without its end stops at the end of RDRAM instead of running on.
    for (uint32_t c = list; in_ram(c, 8) && kiln::read32(rdram, c) != kEndDl; c += 8) {
        if ((kiln::read32(rdram, c) >> 24) == kSetTimg) ++count;
    }
    kiln::ret_u32(ctx, count == 0 ? 0 : count - 1);
}

// The pairs stay in memory, but build_records reads no further than the count, so a count of 0
// hides them.
[[gnu::noinline, gnu::noipa]] void shared_materials_reset(uint8_t* rdram, RegisterContext*) {
    kiln::write32(rdram, kSharedMaterialCount, 0);
}

}  // namespace game
