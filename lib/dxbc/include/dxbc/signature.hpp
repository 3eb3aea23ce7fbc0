// The input, output and patch-constant signatures of a DXBC container: one element per interface
// register and semantic, in file order.
//
// DxbcModule parses each signature chunk once; the compiler's passes look elements up by register or by
// semantic. Malformed chunks throw dxtr::DxtrError with the reader's messages, and a component type the
// format does not define throws std::out_of_range. A signature never changes after it is parsed.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "dxbc/enums.hpp"
#include "dxbc/reader.hpp"

// A four-character chunk tag, compared byte for byte.
struct DxbcTag {
    char chars[4] = {};

    DxbcTag() = default;
    // From a four-letter literal such as "SHEX".
    constexpr DxbcTag(const char (&text)[5]) : chars{text[0], text[1], text[2], text[3]} {}

    bool operator==(const DxbcTag&) const = default;
};

struct DxbcSignatureElement {
    std::string semanticName;
    uint32_t semanticIndex = 0;
    uint32_t registerId = 0;
    uint8_t componentMask = 0;
    uint8_t rwMask = 0;
    DxbcValueType componentType = DxbcValueType::U32;
    DxbcSystemValue systemValue = DxbcSystemValue::None;
    uint32_t streamId = 0;
};

class DxbcSignature {
public:
    // Parses a signature chunk's data; the tag chooses the element layout ("ISGN", "OSGN", "PCSG": 24 bytes;
    // "OSG5": 28 with a leading stream; "ISG1", "OSG1", "PSG1": 32 with a stream and a trailing word).
    DxbcSignature(DxbcReader reader, DxbcTag tag);

    // The first element on the register, or null.
    const DxbcSignatureElement* findByRegister(uint32_t registerId) const;

    // The first element with this index and stream whose name equals `name` ignoring ASCII letter case, or
    // null.
    const DxbcSignatureElement* findBySemantic(std::string_view name, uint32_t semanticIndex, uint32_t streamId) const;

    // The OR of the component masks of every element on the register.
    uint8_t registerMask(uint32_t registerId) const;

    // One more than the largest register of any element; 0 when there are none.
    uint32_t registerCount() const;

    const std::vector<DxbcSignatureElement>& elements() const { return elements_; }

private:
    std::vector<DxbcSignatureElement> elements_;
};
