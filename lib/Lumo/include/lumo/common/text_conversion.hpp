// UTF-8 to UTF-16 conversion for names handed to interfaces that take UTF-16 text. Strict: any
// sequence that is not well-formed UTF-8 (overlong forms, surrogates, values past U+10FFFF,
// truncated or stray bytes) fails the whole conversion, nothing partial is returned. Any thread.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace win32 {

// The error code the conversion reports for malformed input, as the system interface numbers it.
constexpr uint32_t kErrorNoUnicodeTranslation = 1113;

class Utf8ConversionException : public std::runtime_error {
public:
    Utf8ConversionException(const char* message, uint32_t code) : std::runtime_error(message), errorCode(code) {}
    uint32_t errorCode;
};

// Throws Utf8ConversionException ("Invalid UTF-8 sequence found in input string.", code 1113) for
// malformed input, std::overflow_error for input longer than 0x7FFFFFFF bytes.
std::u16string convertUtf8ToUtf16(std::string_view text);

}  // namespace win32
