/*
 * Reads little-endian values from a window over bytes it does not own, so the buffer must outlive
 * the reader and its clones. Reads move a position and throw when the window is too short, leaving
 * the position as it was; clone() and resize() derive new windows instead.
 */
#include "dxbc/reader.hpp"

#include <cstring>

#include "dxbc/dxtr_error.hpp"

DxbcReader::DxbcReader(const void* data, size_t size)
    : data_(static_cast<const uint8_t*>(data)), size_(static_cast<int64_t>(size)) {}

void DxbcReader::read(void* dst, size_t size) {
    // Compared against what is left rather than by adding to the position, so a size near the top of the
    // range cannot wrap around the check.
    if (size > remaining()) throw dxtr::DxtrError("DxbcReader::read: Unexpected end of file");
    // An empty read may come with a null pointer, which memcpy does not allow even for zero bytes.
    if (size != 0) std::memcpy(dst, data_ + pos_, size);
    pos_ += static_cast<int64_t>(size);
}

uint32_t DxbcReader::readU32() {
    uint8_t bytes[4];
    read(bytes, sizeof bytes);
    return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

uint16_t DxbcReader::readU16() {
    uint8_t bytes[2];
    read(bytes, sizeof bytes);
    return static_cast<uint16_t>(bytes[0] | bytes[1] << 8);
}

void DxbcReader::skip(size_t size) {
    if (size > remaining()) throw dxtr::DxtrError("DxbcReader::skip: Unexpected end of file");
    pos_ += static_cast<int64_t>(size);
}

// The offset counts from the window's start, not from the position; the new window starts at
// position 0.
DxbcReader DxbcReader::clone(size_t offset) const {
    if (offset > this->size()) throw dxtr::DxtrError("DxbcReader::clone: Invalid offset");
    return DxbcReader(data_ + offset, this->size() - offset);
}

DxbcReader DxbcReader::resize(size_t size) const {
    if (size > this->size()) throw dxtr::DxtrError("DxbcReader::resize: Invalid size");
    DxbcReader result(data_, size);
    result.pos_ = pos_;
    return result;
}

// The position ends up behind the NUL, which the result leaves out.
std::string DxbcReader::readString() {
    const size_t left = remaining();
    const auto* start = reinterpret_cast<const char*>(data_ + pos_);
    const void* nul = left != 0 ? std::memchr(start, 0, left) : nullptr;
    if (nul == nullptr) throw dxtr::DxtrError("DxbcReader::readString: Unexpected end of file");
    const size_t length = static_cast<size_t>(static_cast<const char*>(nul) - start);
    pos_ += static_cast<int64_t>(length + 1);
    return std::string(start, length);
}
