// Comparing pictures the UI drew with reviewed ones: the screenshot tests of the framework and of the
// widgets read their read-backs through these, so both judge a picture by the same rule. Test code
// only; failures are gtest failures of the calling test.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kilnui::testing {

// BGRA words as the render target reads back, as RGBA bytes as PNG files hold them.
std::vector<uint8_t> to_rgba(const std::vector<uint32_t>& bgra);

// Peak signal-to-noise ratio over the colour channels, in dB (99 for equal pictures).
double psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);

// Share of pixels with a colour channel off by more than 2% (5 of 255).
double share_off(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b);
// The largest share_off a picture may have against its golden.
inline constexpr double kMaxShareOff = 0.005;

// Checks an RGBA picture against the reviewed one, testdata/<name>.png: at most 0.5% of its pixels may
// be off by more than 2%. A failing picture is written to the test's temporary folder beside it. With
// KILNUI_WRITE_GOLDEN set, or no reviewed picture yet, it writes the golden and skips the test, so
// that someone looks at it before it is committed.
void expect_matches_golden(const std::vector<uint8_t>& actual, int width, int height, const std::string& name);

}  // namespace kilnui::testing
