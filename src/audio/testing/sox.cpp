/*
 * Runs the sox command through the shell and turns its output into samples or numbers, and writes
 * WAV files without sox's help. Failures come back as an empty vector or nullopt, so a caller can
 * tell a missing tool from a measurement. difference_rms_db chains the other helpers: it quotes
 * the paths, runs sox_report and picks one figure out with report_value.
 */
#include "audio/testing/sox.hpp"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sys/wait.h>

namespace audio::testing {

namespace {

std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// Writes the low byte first whatever the host's byte order: 44100 in 4 bytes becomes 44 AC 00 00.
void put_le(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

}  // namespace

std::vector<int16_t> sox_synth(const std::filesystem::path& folder, uint32_t rate, std::string_view synth_args) {
    const std::filesystem::path raw = folder / "synth.raw";
    const std::string command = "sox -n -r " + std::to_string(rate) + " -b 16 -c 1 -e signed-integer -L -t raw " +
                                quoted(raw) + " synth " + std::string(synth_args) + " 2>/dev/null";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream in(raw, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<int16_t> samples(bytes.size() / 2);
    // The casts to uint8_t stop a low byte of 0x80 or more from sign-extending over the high byte:
    // 80 01 gives 0x0180, which is 384.
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] =
            static_cast<int16_t>(static_cast<uint8_t>(bytes[2 * i]) | (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
    return samples;
}

void write_wav(const std::filesystem::path& path, const std::vector<int16_t>& samples, uint32_t rate,
               uint32_t channels) {
    const auto data_bytes = static_cast<uint32_t>(samples.size() * 2);
    std::string out = "RIFF";
    // The RIFF size leaves out its own 8 bytes: 4 for "WAVE", 24 for the format chunk and 8 for
    // the data chunk's header make 36.
    put_le(out, 36 + data_bytes, 4);
    out += "WAVEfmt ";
    put_le(out, 16, 4);
    put_le(out, 1, 2);  // PCM
    put_le(out, channels, 2);
    put_le(out, rate, 4);
    put_le(out, rate * channels * 2, 4);
    put_le(out, channels * 2, 2);
    put_le(out, 16, 2);
    out += "data";
    put_le(out, data_bytes, 4);
    for (int16_t s : samples) put_le(out, static_cast<uint16_t>(s), 2);
    std::ofstream(path, std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::optional<std::string> sox_report(std::string_view arguments) {
    const std::string command = "sox " + std::string(arguments) + " 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return std::nullopt;
    std::string text;
    std::array<char, 4096> buffer{};
    size_t n = 0;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) text.append(buffer.data(), n);
    // The pipe is read to its end before closing, so sox can't stall on a full pipe. A shell that
    // can't find sox exits with a nonzero status, which also yields nullopt.
    const int status = pclose(pipe);
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

std::optional<double> report_value(std::string_view report, std::string_view label) {
    size_t at = 0;
    while ((at = report.find(label, at)) != std::string_view::npos) {
        // Only a label at the start of a line counts, so that a word inside another line is not taken.
        if (at == 0 || report[at - 1] == '\n') break;
        at += label.size();
    }
    if (at == std::string_view::npos) return std::nullopt;
    const std::string rest(report.substr(at + label.size(), 64));
    // Skips the padding between label and number. A level printed as "-inf" starts at its minus
    // sign, and strtod reads it as negative infinity.
    const size_t first = rest.find_first_of("-+0123456789.");
    if (first == std::string::npos) return std::nullopt;
    char* end = nullptr;
    const double v = std::strtod(rest.c_str() + first, &end);
    if (end == rest.c_str() + first) return std::nullopt;
    return v;
}

std::optional<double> difference_rms_db(const std::filesystem::path& a, const std::filesystem::path& b) {
    // The volume of -1 applies to the second file only, so mixing the two subtracts it from the
    // first.
    const auto report = sox_report("-m " + quoted(a) + " -v -1 " + quoted(b) + " -n stats");
    if (!report) return std::nullopt;
    return report_value(*report, "RMS lev dB");
}

}  // namespace audio::testing
