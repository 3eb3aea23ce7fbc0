// Test signals and measurements made by sox, an independent tool, so that audio tests do not check
// the program's arithmetic with more of the program's arithmetic. Tests only; sox must be installed
// (scripts/setup.sh). Files live in the caller's scratch folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio::testing {

// Mono 16-bit samples from `sox -n ... synth <synth_args>` at `rate` Hz; empty when sox fails.
std::vector<int16_t> sox_synth(const std::filesystem::path& folder, uint32_t rate, std::string_view synth_args);

// A 16-bit PCM WAV file of interleaved samples.
void write_wav(const std::filesystem::path& path, const std::vector<int16_t>& samples, uint32_t rate,
               uint32_t channels);

// Runs sox with these arguments (effects that print, such as "-n stats") and returns what it printed on
// both streams; nothing when it could not run or failed.
std::optional<std::string> sox_report(std::string_view arguments);

// The number after `label` in a sox report ("RMS lev dB", "Rough   frequency"); the first column when
// the line has several. Nothing when the label is missing.
std::optional<double> report_value(std::string_view report, std::string_view label);

// Root-mean-square level, in dB, of the difference between two WAV files of equal length.
std::optional<double> difference_rms_db(const std::filesystem::path& a, const std::filesystem::path& b);

}  // namespace audio::testing
