/*
 * Recognises the microcode a task runs by hashing its text and data segments in RDRAM, and hands
 * out the command table of the matching dialect. The constructor sorts both database lists by
 * size, which the incremental hashing in scan depends on. identifyGBI scans both segments, picks a
 * descriptor listed under both matches and lets build fill the record for its type on first use.
 * Records are kept per type and shared, so a later call for the same type changes the flags seen
 * through pointers handed out before. An unknown microcode gives a null pointer and log messages.
 */
#include "lumo/interpreter/gbi_manager.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <xxhash.h>

#include "extended_gbi.hpp"
#include "platform/log.hpp"

namespace Lumo {
namespace {

using platform::log::Channel;

// States from XXH3_createState have to go back through XXH3_freeState, so the default delete of
// unique_ptr would not do.
struct XXH3StateDeleter {
    void operator()(XXH3_state_t* state) const { XXH3_freeState(state); }
};

// The sort is stable because scan lets the later of two equal matches win, which keeps the
// database's own order meaningful among entries of one size.
void sortBySize(std::vector<GBIDatabaseEntry>& entries) {
    std::stable_sort(entries.begin(), entries.end(),
                     [](const GBIDatabaseEntry& a, const GBIDatabaseEntry& b) { return a.size < b.size; });
}

}  // namespace

GBIManager::GBIManager() : GBIManager(builtInDatabase()) {}

GBIManager::GBIManager(GBIDatabase database) : database_(std::move(database)) {
    // Identification extends one running digest from each size to the next, so entries go by size.
    sortBySize(database_.text);
    sortBySize(database_.data);
}

// Returns the index of the last matching entry in the sorted list, or -1. With sizes 0x800, 0x800
// and 0x1000, the first 0x800 bytes are hashed once, the second entry reuses that digest, and the
// third adds just the next 0x800 bytes.
int32_t GBIManager::scan(const RDRAMView& rdram, uint32_t address, const std::vector<GBIDatabaseEntry>& entries) const {
    std::unique_ptr<XXH3_state_t, XXH3StateDeleter> state(XXH3_createState());
    if (!state || XXH3_64bits_reset(state.get()) == XXH_ERROR) return -1;
    uint32_t hashed = 0;
    uint64_t digest = XXH3_64bits_digest(state.get());
    int32_t found = -1;
    for (size_t i = 0; i < entries.size(); i++) {
        const GBIDatabaseEntry& entry = entries[i];
        if (entry.size > hashed) {
            // A segment that would run past RDRAM matches nothing of this size or larger.
            const uint8_t* bytes = rdram.bytes(address + hashed, entry.size - hashed);
            // The second test catches a 32-bit wrap of the address. Leaving the loop keeps a match
            // already found at a smaller size.
            if (bytes == nullptr || address + hashed < address) break;
            XXH3_64bits_update(state.get(), bytes, entry.size - hashed);
            // Taking a digest does not finish the state, so it can be extended for the next size.
            digest = XXH3_64bits_digest(state.get());
            hashed = entry.size;
        }
        // A placeholder entry never matches; it logs the digest of the segment at its size
        // instead.
        if (entry.hash == kPlaceholderHash) {
            platform::log::info(Channel::Render, "HASH: 0x{:016X}ULL SIZE: 0x{:X}", digest, hashed);
        } else if (entry.hash == digest) {
            found = static_cast<int32_t>(i);
        }
    }
    return found;
}

GBI* GBIManager::identifyGBI(const RDRAMView& rdram, uint32_t textAddress, uint32_t dataAddress) {
    const int32_t textIndex = scan(rdram, textAddress, database_.text);
    const int32_t dataIndex = scan(rdram, dataAddress, database_.data);
    if (textIndex < 0 || dataIndex < 0) {
        platform::log::warn(
            Channel::Render,
            "Unable to find a matching GBI in the current database. This game is not supported in HLE.");
        printUcodeInfo(rdram, dataAddress);
        return nullptr;
    }
    const std::vector<const GBIDescriptor*>& inData = database_.data[dataIndex].gbis;
    const GBIDescriptor* chosen = nullptr;
    // Descriptors are compared by pointer, so both lists must refer to the same objects. The last
    // shared one in text order wins: text A, B, C and data B, C give C.
    for (const GBIDescriptor* descriptor : database_.text[textIndex].gbis)
        if (std::find(inData.begin(), inData.end(), descriptor) != inData.end()) chosen = descriptor;
    if (chosen == nullptr) {
        platform::log::warn(Channel::Render,
                            "Unable to find a GBI that is shared between the text and data segment. "
                            "Is the GBI database configured incorrectly?");
        return nullptr;
    }
    GBI& record = build(chosen->type);
    // Versions of one dialect share the record but not their flags.
    record.flags = chosen->flags;
    return &record;
}

// Fills the record for a type once and returns the same object afterwards. The type is used as an
// index, so it must be a valid one.
GBI& GBIManager::build(GBIType type) {
    GBI& record = records_[static_cast<size_t>(type)];
    if (record.built) return record;
    record.type = type;
    record.built = true;
    if (type == GBIType::RDP) {
        record.fillRDPTable(GBI::RDPTableMode::Raw);
        return record;
    }
    // The RDP commands go in first because a dialect's setup may replace some of them, as
    // setupF3DEX2 does for the image commands.
    record.fillRDPTable(GBI::RDPTableMode::DisplayList);
    switch (type) {
        case GBIType::F3D:
            record.setupF3D();
            break;
        case GBIType::F3DGE007:
            record.setupF3DGE007();
            break;
        case GBIType::F3DPD:
            record.setupF3DPD();
            break;
        case GBIType::F3DWaveRace:
            record.setupF3DWaveRace();
            break;
        case GBIType::F3DEX:
            record.setupF3DEX();
            break;
        case GBIType::S2DEX:
            record.setupS2DEX();
            break;
        case GBIType::S2DEX2:
            record.setupS2DEX2();
            break;
        case GBIType::F3DEX2:
            record.setupF3DEX2();
            break;
        case GBIType::F3DZEX2:
            record.setupF3DZEX2();
            break;
        case GBIType::L3DEX2:
            record.setupL3DEX2();
            break;
        case GBIType::None:
            break;
        // The record still counts as built, so this warning appears once per type and the RDP
        // commands keep working.
        default:
            platform::log::warn(Channel::Render, "GBI type {} has only its RDP commands in this build",
                                static_cast<uint32_t>(type));
            break;
    }
    return record;
}

const GBI* GBIManager::getRDPGBI() { return &build(GBIType::RDP); }

GBI* GBIManager::dialect(GBIType type, GBIFlags flags) {
    // The raw RDP table numbers its commands differently and is reached through getRDPGBI. The
    // second test keeps Count and larger values away from the index in build.
    if (type == GBIType::RDP || type >= GBIType::Count) return nullptr;
    GBI& record = build(type);
    record.flags = flags;
    return &record;
}

GBIFunction GBIManager::getExtendedHandler() const { return extendedDispatcher; }

// Helps to identify an unknown microcode by logging the name found in its data segment; it has no
// effect on the result of identifyGBI.
void GBIManager::printUcodeInfo(const RDRAMView& rdram, uint32_t dataAddress) const {
    std::array<uint8_t, 2048> buffer;
    for (uint32_t i = 0; i < buffer.size(); i++) buffer[i] = rdram.consoleByte(dataAddress + i);
    const std::string_view text(reinterpret_cast<const char*>(buffer.data()), buffer.size());
    const size_t start = text.find("RSP");
    if (start == std::string_view::npos) return;
    // The name runs up to the first byte of 10 or below, such as a newline or a zero. The cast
    // keeps bytes above 127 from comparing as negative where char is signed.
    size_t end = start;
    while (end < text.size() && static_cast<uint8_t>(text[end]) > 10) end++;
    const std::string_view name = text.substr(start, end - start);
    platform::log::warn(Channel::Render, "Detected name in data: {}", name);
    const auto word = [&buffer](uint32_t offset) {
        return static_cast<uint32_t>(buffer[offset]) << 24 | static_cast<uint32_t>(buffer[offset + 1]) << 16 |
               static_cast<uint32_t>(buffer[offset + 2]) << 8 | buffer[offset + 3];
    };
    const auto half = [&buffer](uint32_t offset) {
        return static_cast<uint32_t>(buffer[offset]) << 8 | buffer[offset + 1];
    };
    // The fixed offsets read below are used just for names containing "2.", and the largest of
    // them lies well inside the 2048-byte buffer.
    const bool versionTwo = name.find("2.") != std::string_view::npos;
    if (name.size() >= 5 && name.find("F3DEX") != std::string_view::npos && versionTwo) {
        platform::log::warn(Channel::Render, "Detected text size is 0x{:X}", word(0x410) + half(0x414) + 1);
        platform::log::warn(Channel::Render, "Estimated data size is 0x{:X}", half(0x380));
    }
    if (name.size() >= 5 && name.find("S2DEX") != std::string_view::npos && versionTwo)
        platform::log::warn(Channel::Render, "Detected text size is 0x{:X}", word(0x31C) + half(0x320) + 1);
}

}  // namespace Lumo
