// An LZARI encoder for tests: turns synthetic cartridge data (banks, graphics) into the blocks the
// game's decoder reads, so that loaders can be tested from compressed bytes as the ROM holds them.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

#include "system/lzari.hpp"

namespace game::testing {

namespace lz = game::lzari;

// An LZARI encoder after the published description: the same 4096-byte window that starts with
// 4036 spaces, greedy longest matches of 3 to 60 bytes found through hash chains, and the adaptive
// arithmetic coder (15-bit precision, deferred middle bits, a final bit pair and zero padding).
class Encoder {
public:
    struct Result {
        std::vector<uint8_t> block;  // size word (big-endian) and the coded bits
        size_t symbols = 0;
        size_t matches = 0;
        // Set when the first symbol copies from the initial spaces, as nothing else precedes it;
        // stays false for empty input.
        bool first_is_match = false;
    };

    // Each call uses a fresh encoder, because the interval and bit buffer are only set by the
    // field initialisers. Empty input gives five bytes: four zero size bytes, then 0x40 from the
    // end bits.
    static Result encode(const std::vector<uint8_t>& input, bool allow_matches = true) {
        Encoder e;
        return e.run(input, allow_matches);
    }

private:
    static constexpr uint32_t N = lz::kWindowSize;
    static constexpr uint32_t F = lz::kLongestMatch;
    static constexpr uint32_t kStart = N - F;
    // Caps the candidates tried at each position; a longer match further down the chain may be
    // missed, which costs size but not correctness.
    static constexpr int kChainLimit = 1024;

    Result run(const std::vector<uint8_t>& input, bool allow_matches) {
        start_model();
        Result out;
        const uint32_t size = static_cast<uint32_t>(input.size());
        bytes_ = {static_cast<uint8_t>(size >> 24), static_cast<uint8_t>(size >> 16), static_cast<uint8_t>(size >> 8),
                  static_cast<uint8_t>(size)};

        // The decoder's history: the initial spaces, then the data as it is produced.
        std::vector<uint8_t> hist(kStart + input.size(), ' ');
        std::copy(input.begin(), input.end(), hist.begin() + kStart);
        std::vector<int> head(1 << 16, -1);
        std::vector<int> prev(hist.size(), -1);
        // Different triples may share a key, which is harmless since candidates are compared byte
        // by byte.
        auto key = [&](size_t p) { return ((hist[p] << 8) ^ (hist[p + 1] << 4) ^ hist[p + 2]) & 0xFFFF; };
        auto insert = [&](size_t p) {
            // The last two positions have no full triple, so hashing them would read past the end.
            if (p + 2 >= hist.size()) return;
            const int k = key(p);
            prev[p] = head[k];
            head[k] = static_cast<int>(p);
        };
        for (size_t p = 0; p < kStart; ++p) insert(p);

        size_t pos = kStart;
        while (pos < hist.size()) {
            const uint32_t longest = static_cast<uint32_t>(std::min<size_t>(F, hist.size() - pos));
            uint32_t best_len = 0;
            size_t best_src = 0;
            if (allow_matches && longest > lz::kThreshold) {
                int steps = 0;
                for (int s = head[key(pos)]; s >= 0 && steps < kChainLimit; s = prev[s], ++steps) {
                    const size_t src = static_cast<size_t>(s);
                    // Chains run from newest to oldest, so the first source out of reach ends the
                    // search. A distance of 4096 still fits, coded as 4095.
                    if (src + N < pos) break;
                    // The comparison may run past pos into the bytes being coded, so a run of one
                    // byte becomes a match at distance 1.
                    uint32_t len = 0;
                    while (len < longest && hist[src + len] == hist[pos + len]) ++len;
                    // On equal lengths the nearer source stays, and nearer positions have the
                    // larger weights.
                    if (len > best_len) {
                        best_len = len;
                        best_src = src;
                    }
                }
            }
            if (best_len > lz::kThreshold) {
                if (out.symbols == 0) out.first_is_match = true;
                // Match lengths follow the 256 literals: length 3 is code 256, length 60 is code
                // 313.
                encode_char(255 - lz::kThreshold + best_len);
                encode_position(static_cast<uint32_t>(pos - best_src - 1));
                ++out.matches;
            } else {
                // A match too short to use may have left another length here, and the advance
                // below relies on it.
                best_len = 1;
                encode_char(hist[pos]);
            }
            ++out.symbols;
            for (uint32_t i = 0; i < best_len; ++i) insert(pos + i);
            pos += best_len;
        }
        encode_end();
        out.block = std::move(bytes_);
        return out;
    }

    void start_model() {
        sym_cum_[lz::kSymbolCount] = 0;
        for (uint32_t s = lz::kSymbolCount; s >= 1; --s) {
            char_to_sym_[s - 1] = s;
            sym_to_char_[s] = s - 1;
            sym_freq_[s] = 1;
            sym_cum_[s - 1] = sym_cum_[s] + 1;
        }
        // No real symbol's frequency falls to 0, so this entry stops the backward search in
        // update_model.
        sym_freq_[0] = 0;
        pos_cum_[N] = 0;
        // Weights fall with distance and never change: position 0 gets 10000 / 201 = 49, position
        // 4095 gets 2.
        for (uint32_t i = N; i >= 1; --i) pos_cum_[i - 1] = pos_cum_[i] + 10000 / (i + 200);
    }

    void update_model(uint32_t sym) {
        if (sym_cum_[0] >= lz::kMaxCumulative) {
            uint32_t c = 0;
            for (uint32_t i = lz::kSymbolCount; i > 0; --i) {
                sym_cum_[i] = c;
                // Rounding up keeps each frequency at least 1, so every symbol stays codable: 5
                // becomes 3, 1 stays 1.
                c += (sym_freq_[i] = (sym_freq_[i] + 1) >> 1);
            }
            sym_cum_[0] = c;
        }
        // Finds the first symbol of equal frequency, so that the increment keeps the order
        // descending. With 5, 3, 3, 3, coding symbol 4 swaps its character with symbol 2's, giving
        // 5, 4, 3, 3.
        uint32_t i = sym;
        while (sym_freq_[i] == sym_freq_[i - 1]) --i;
        if (i < sym) {
            const uint32_t ci = sym_to_char_[i];
            const uint32_t cs = sym_to_char_[sym];
            sym_to_char_[i] = cs;
            sym_to_char_[sym] = ci;
            char_to_sym_[ci] = sym;
            char_to_sym_[cs] = i;
        }
        ++sym_freq_[i];
        while (i > 0) ++sym_cum_[--i];
    }

    void put_bit(bool bit) {
        if (bit) buffer_ |= mask_;
        mask_ >>= 1;
        if (mask_ == 0) {
            bytes_.push_back(buffer_);
            buffer_ = 0;
            mask_ = 0x80;
        }
    }

    void output(bool bit) {
        put_bit(bit);
        // The deferred bits are the opposite of the one that settles them: with two pending, a 1
        // goes out as 100.
        for (; shifter_ > 0; --shifter_) put_bit(!bit);
    }

    void narrow(uint32_t to, uint32_t from, uint32_t total) {
        const uint32_t range = high_ - low_;
        // Both bounds derive from the old low_, so high_ must be set first.
        high_ = low_ + range * to / total;
        low_ += range * from / total;
        for (;;) {
            if (high_ <= lz::kQ2) {
                output(false);
            } else if (low_ >= lz::kQ2) {
                output(true);
                low_ -= lz::kQ2;
                high_ -= lz::kQ2;
            } else if (low_ >= lz::kQ1 && high_ <= lz::kQ3) {
                // The interval straddles the middle, so the bit is still unknown; it is counted
                // and the middle half widened.
                ++shifter_;
                low_ -= lz::kQ1;
                high_ -= lz::kQ1;
            } else {
                break;
            }
            low_ += low_;
            high_ += high_;
        }
    }

    void encode_char(uint32_t ch) {
        const uint32_t sym = char_to_sym_[ch];
        narrow(sym_cum_[sym - 1], sym_cum_[sym], sym_cum_[0]);
        // Updating comes after coding, since a decoder knows the symbol only once it has decoded
        // it with the old counts.
        update_model(sym);
    }

    void encode_position(uint32_t position) { narrow(pos_cum_[position], pos_cum_[position + 1], pos_cum_[0]); }

    void encode_end() {
        ++shifter_;
        output(low_ >= lz::kQ1);
        // Seven zeros complete any partly filled byte; on a byte boundary they add none.
        for (int i = 0; i < 7; ++i) put_bit(false);
    }

    uint32_t char_to_sym_[lz::kSymbolCount]{};
    uint32_t sym_to_char_[lz::kSymbolCount + 1]{};
    uint32_t sym_freq_[lz::kSymbolCount + 1]{};
    uint32_t sym_cum_[lz::kSymbolCount + 1]{};
    uint32_t pos_cum_[N + 1]{};
    uint32_t low_ = 0;
    uint32_t high_ = lz::kQ4;
    uint32_t shifter_ = 0;
    uint8_t buffer_ = 0;
    uint8_t mask_ = 0x80;
    std::vector<uint8_t> bytes_;
};

// The block for `data`: its size word, then the coded bits.
inline std::vector<uint8_t> lzari_compress(const std::vector<uint8_t>& data) { return Encoder::encode(data).block; }

}  // namespace game::testing
