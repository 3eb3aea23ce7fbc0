// A display-list dialect (GBI): the 256-slot opcode table of one microcode family, its per-task
// callbacks, dialect constants and behaviour flags; and the cursor through which handlers read and
// move along a display list. Records are built by the GBI manager on the Gfx Thread and only read
// afterwards.
//
// Handlers never hold raw pointers past the command they were given: they read following commands
// through the cursor, which refuses anything outside RDRAM (or outside the raw command they got), and
// they branch by address. A command they cannot read ends the list.
#pragma once

#include <array>
#include <cstdint>
#include <unordered_map>

#include "lumo/common/gbi_command.hpp"
#include "lumo/common/rdram_view.hpp"

namespace Lumo {

class State;

enum class GBIType : uint32_t {
    None = 0,
    RDP = 1,
    F3D = 2,
    F3DGE007 = 3,
    F3DPD = 4,
    F3DWaveRace = 5,
    F3DEX = 6,
    F3DEX2 = 7,
    F3DZEX2 = 8,
    S2DEX = 9,
    S2DEX2 = 10,
    L3DEX2 = 11,
    Count = 12,
};

struct GBIFlags {
    uint8_t noN = 0;
    uint8_t specialMatrixRecalc = 0;
    uint8_t pointLighting = 0;
    bool operator==(const GBIFlags&) const = default;
};

enum class GBIConstant : uint32_t {
    MtxProjection = 1,
    MtxLoad = 3,
    MtxPush = 5,
    ShadingSmooth = 7,
    CullFront = 8,
    CullBoth = 10,
};

// Where a handler stands in its list. In a display list `address` is the current command's RDRAM
// address and following commands are read from RDRAM; for a raw RDP command the handler gets a copy
// of exactly its own words.
class CommandCursor {
public:
    static CommandCursor inList(const RDRAMView& rdram, uint32_t address) {
        CommandCursor cursor;
        cursor.rdram_ = &rdram;
        cursor.address_ = address;
        return cursor;
    }
    static CommandCursor inRawCommand(const GBICommand* words, uint32_t count) {
        CommandCursor cursor;
        cursor.raw_ = words;
        cursor.rawCount_ = count;
        return cursor;
    }

    uint32_t address() const { return address_; }
    // In a display list rather than in the words of one raw command.
    bool inList() const { return raw_ == nullptr; }
    bool ended() const { return ended_; }
    // The k-th command from the current one (0 is the current); null when it cannot be read. Inline:
    // the interpreter and most handlers read the current command through it once per command.
    const GBICommand* at(uint32_t k) const {
        if (raw_ != nullptr) return k < rawCount_ ? raw_ + k : nullptr;
        if (rdram_ == nullptr || k > 0x1FFFFFFF) return nullptr;
        const uint64_t address = static_cast<uint64_t>(address_) + 8ull * k;
        return address > 0xFFFFFFFFull ? nullptr : rdram_->command(static_cast<uint32_t>(address));
    }
    // How many commands from the current one on can be read: for each k below it, at(k) is at(0) + k.
    uint32_t readable() const {
        if (raw_ != nullptr) return rawCount_;
        if (rdram_ == nullptr || rdram_->command(address_) == nullptr) return 0;
        return (rdram_->size() - address_) / 8;
    }
    // Steps over k data commands the handler consumed; the list ends when they are not readable.
    void consume(uint32_t k);
    // The next command run is the one at `target`.
    void branch(uint32_t target) { address_ = target - 8; }
    // The next command run is the one after `address` (a return from a call made there).
    void resumeAfter(uint32_t address) { address_ = address; }
    // The interpreter's advance to the following command.
    void step() { address_ += 8; }
    void end() { ended_ = true; }

private:
    const RDRAMView* rdram_ = nullptr;
    uint32_t address_ = 0;
    const GBICommand* raw_ = nullptr;
    uint32_t rawCount_ = 0;
    bool ended_ = false;
};

using GBIFunction = void (*)(State& state, CommandCursor& cursor);
using GBITaskFunction = void (*)(State& state);

struct GBI {
    GBIType type = GBIType::None;  // None while unbuilt
    bool built = false;
    GBITaskFunction onTaskStart = nullptr;
    GBITaskFunction onLoadUcode = nullptr;
    std::array<GBIFunction, 256> handlers = {};
    std::unordered_map<uint32_t, uint32_t> constants;
    GBIFlags flags;

    uint32_t constant(GBIConstant id) const {
        const auto found = constants.find(static_cast<uint32_t>(id));
        return found == constants.end() ? 0 : found->second;
    }

    // RDP commands: display-list slots 0xE4-0xFF, or raw slots 0x24-0x3F with raw triangles at 0x08-0x0F.
    enum class RDPTableMode { DisplayList, Raw };
    void fillRDPTable(RDPTableMode mode);
    void setupF3D();
    void setupF3DGE007();
    void setupF3DPD();
    void setupF3DWaveRace();
    void setupF3DEX();
    void setupF3DEX2();
    void setupF3DZEX2();
    void setupS2DEX();
    void setupS2DEX2();
    void setupL3DEX2();
};

// The raw triangle handler (raw slots 0x08-0x0F).
void decodeRDPTriangle(State& state, CommandCursor& cursor);

}  // namespace Lumo
