// Identifies a task's graphics microcode by XXH3-64 digests of the leading bytes of its text and data
// segments, looked up in a database of known microcode versions, and hands out the dialect record
// (GBI) of the match, built on first use. Also supplies the record for raw RDP command lists and the
// dispatcher of the extended commands.
//
// Owned by the interpreter; Gfx Thread only. An unknown microcode gives null after a report on the
// developer log naming what can be learned from its data segment. A database entry whose hash is all
// ones is a placeholder: identification logs the digest of its size instead of matching, which is how
// entries are added.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "lumo/common/rdram_view.hpp"
#include "lumo/interpreter/gbi.hpp"

namespace Lumo {

struct GBIDescriptor {
    const char* name;
    GBIType type;
    GBIFlags flags;
};

struct GBIDatabaseEntry {
    uint32_t size;
    uint64_t hash;
    std::vector<const GBIDescriptor*> gbis;
};

struct GBIDatabase {
    std::vector<GBIDatabaseEntry> text;
    std::vector<GBIDatabaseEntry> data;
};

class GBIManager {
public:
    static constexpr uint64_t kPlaceholderHash = 0xFFFFFFFFFFFFFFFFull;

    // The built-in database: the entries whose digests are known.
    GBIManager();
    // Tests bring their own database.
    explicit GBIManager(GBIDatabase database);

    // Null for an unknown microcode or one whose segments lie outside RDRAM.
    GBI* identifyGBI(const RDRAMView& rdram, uint32_t textAddress, uint32_t dataAddress);
    const GBI* getRDPGBI();
    // The record of a dialect, built on first use, for callers that know the dialect without
    // identifying microcode (the test tool, tests).
    GBI* dialect(GBIType type, GBIFlags flags = {});
    GBIFunction getExtendedHandler() const;
    void printUcodeInfo(const RDRAMView& rdram, uint32_t dataAddress) const;

    static const GBIDatabase& builtInDatabase();

private:
    int32_t scan(const RDRAMView& rdram, uint32_t address, const std::vector<GBIDatabaseEntry>& entries) const;
    GBI& build(GBIType type);

    GBIDatabase database_;
    std::array<GBI, static_cast<size_t>(GBIType::Count)> records_;
};

}  // namespace Lumo
