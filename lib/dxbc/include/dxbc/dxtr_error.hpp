// The DXBC to SPIR-V translator's one exception type.
//
// Every malformed-input failure of the translator (short containers, bad chunks, token streams that end
// early, shaders the compiler cannot translate) is thrown as dxtr::DxtrError with a message that names
// where it arose ("DxbcReader::read: Unexpected end of file"). Only overflows of a few fixed-size tables
// throw std::out_of_range instead. The translator's caller catches both and treats the shader as
// untranslatable.
#pragma once

#include <string>
#include <utility>

namespace dxtr {

class DxtrError {
public:
    explicit DxtrError(std::string message) : message_(std::move(message)) {}

    const std::string& message() const { return message_; }

private:
    std::string message_;
};

}  // namespace dxtr
