// A bounds-checked window over the bytes of a DXBC container.
//
// The reader borrows its bytes: whoever builds modules keeps the container alive meanwhile. Every read
// past the window's end throws dxtr::DxtrError naming the operation ("DxbcReader::read: Unexpected end of
// file"); nothing is ever read outside the window, whatever offsets and sizes the file claims. A reader is
// a small value, copied freely; one reader is used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class DxbcReader {
public:
    DxbcReader(const void* data, size_t size);

    // Copies `size` bytes from the position into `dst` and moves past them.
    void read(void* dst, size_t size);
    uint32_t readU32();
    uint16_t readU16();

    // Moves the position on by `size` bytes.
    void skip(size_t size);

    // A reader over [window start + offset, window end) at position 0; the offset counts from the window's
    // start, not from the position. An offset equal to the size gives an empty reader.
    DxbcReader clone(size_t offset) const;

    // A reader with the same start and position and a window of `size` bytes, no larger than this one.
    DxbcReader resize(size_t size) const;

    // The bytes from the position up to the first NUL, which is consumed. A name with no NUL inside the
    // window fails rather than reading past the window's end.
    std::string readString();

    // Bytes left between the position and the window's end; 0 when a shrunk window ends before the position.
    size_t remaining() const { return pos_ < size_ ? static_cast<size_t>(size_ - pos_) : 0; }
    size_t size() const { return static_cast<size_t>(size_); }
    size_t pos() const { return static_cast<size_t>(pos_); }

private:
    const uint8_t* data_;
    int64_t size_;
    int64_t pos_ = 0;
};
