/*
 * Parses a signature chunk into elements and answers look-ups by register or by semantic. The tag
 * decides the element layout, and names are read through offsets into the same chunk. Look-ups
 * scan the elements in file order, so the first match wins.
 */
#include "dxbc/signature.hpp"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The file's component types: 0 (unknown) and 1 read as unsigned, 2 signed, 3 float.
DxbcValueType component_type(uint32_t code) {
    switch (code) {
        case 0:
        case 1:
            return DxbcValueType::U32;
        case 2:
            return DxbcValueType::S32;
        case 3:
            return DxbcValueType::F32;
        default:
            throw std::out_of_range("DxbcSignature: Invalid component type");
    }
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many characters from `b` as `a` has.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return fold(x) == fold(y); });
}

}  // namespace

DxbcSignature::DxbcSignature(DxbcReader reader, DxbcTag tag) {
    const uint32_t count = reader.readU32();
    reader.skip(4);

    const bool hasStream =
        tag == DxbcTag("OSG5") || tag == DxbcTag("ISG1") || tag == DxbcTag("OSG1") || tag == DxbcTag("PSG1");
    const bool hasTrailer = tag == DxbcTag("ISG1") || tag == DxbcTag("OSG1") || tag == DxbcTag("PSG1");
    // Six words are common to all layouts: ISGN elements take 24 bytes, OSG5 ones 28 with the
    // stream, ISG1 ones 32 with the trailer too.
    const uint64_t elementSize = 24 + (hasStream ? 4 : 0) + (hasTrailer ? 4 : 0);

    // The count comes from the file: storage is reserved only once the chunk is known to hold that many.
    if (uint64_t{count} * elementSize <= reader.remaining()) elements_.reserve(count);

    for (uint32_t i = 0; i < count; ++i) {
        DxbcSignatureElement element;
        element.streamId = hasStream ? reader.readU32() : 0;
        const uint32_t nameOffset = reader.readU32();
        element.semanticIndex = reader.readU32();
        element.systemValue = static_cast<DxbcSystemValue>(reader.readU32());
        element.componentType = component_type(reader.readU32());
        element.registerId = reader.readU32();
        // Stages pass at most 32 registers; a system value without one (depth, coverage) names ~0.
        if (element.registerId >= 32 && element.registerId != ~0u)
            throw std::out_of_range("DxbcSignature: Invalid register");
        const uint32_t masks = reader.readU32();
        // The component mask is in bits 0-3 and the read/write mask in bits 8-11; other bits are
        // dropped.
        element.componentMask = static_cast<uint8_t>(masks & 0xF);
        element.rwMask = static_cast<uint8_t>((masks >> 8) & 0xF);
        if (hasTrailer) reader.skip(4);
        // Name offsets count from the start of the chunk data. Reading through a clone leaves this
        // reader at the next element.
        element.semanticName = reader.clone(nameOffset).readString();
        elements_.push_back(std::move(element));
    }
}

// The pointer refers into elements_ and is valid as long as the signature is.
const DxbcSignatureElement* DxbcSignature::findByRegister(uint32_t registerId) const {
    for (const DxbcSignatureElement& e : elements_) {
        if (e.registerId == registerId) return &e;
    }
    return nullptr;
}

const DxbcSignatureElement* DxbcSignature::findBySemantic(std::string_view name, uint32_t semanticIndex,
                                                          uint32_t streamId) const {
    for (const DxbcSignatureElement& e : elements_) {
        if (e.semanticIndex == semanticIndex && e.streamId == streamId && equal_ignoring_case(e.semanticName, name)) {
            return &e;
        }
    }
    return nullptr;
}

// Several elements can share a register, so their masks are combined: 0x3 and 0xC give 0xF.
uint8_t DxbcSignature::registerMask(uint32_t registerId) const {
    uint8_t mask = 0;
    for (const DxbcSignatureElement& e : elements_) {
        if (e.registerId == registerId) mask |= e.componentMask;
    }
    return mask;
}

uint32_t DxbcSignature::registerCount() const {
    uint32_t count = 0;
    // For an element without a register, ~0 + 1 wraps to 0 and does not raise the count.
    for (const DxbcSignatureElement& e : elements_) count = std::max(count, e.registerId + 1);
    return count;
}
