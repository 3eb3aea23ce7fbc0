// Generational ids and the slot map that stores UI contexts and the resources inside them.
//
// Callers: the UI context table and each context's resource table (ui_context.cpp). The map has no lock;
// its owner serialises access (the contexts mutex, or the context being open on one thread).
// Guarantees: a stored value never moves until clear(), so references to it stay valid while the map
// grows; a stale id never finds a newer occupant of its slot; a slot whose 10-bit generation would wrap
// to 0 is retired for good instead of handing out ids that could never be found again.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace kilnui {

// Bits 0-19 slot index (page 12-19, cell 0-11), 20-29 generation, 30 element flag, 31 always 0.
namespace id_bits {
constexpr uint32_t kInvalid = 0xFFFFFFFFu;
constexpr uint32_t kSlotMask = 0x000FFFFFu;
constexpr uint32_t kCellMask = 0x00000FFFu;
constexpr int kPageShift = 12;
constexpr int kGenerationShift = 20;
constexpr uint32_t kGenerationMask = 0x3FFu;
constexpr uint32_t kElementFlag = 1u << 30;
constexpr uint32_t kCellsPerPage = 4096;
constexpr uint32_t kMaxPages = 256;
// More than this many freed ids must wait before the oldest is reused, which spreads generations over
// many slots before any slot comes back.
constexpr size_t kReuseThreshold = 64;

constexpr uint32_t slot_of(uint32_t id) { return id & kSlotMask; }
constexpr uint32_t generation_of(uint32_t id) { return (id >> kGenerationShift) & kGenerationMask; }
}  // namespace id_bits

struct ResourceId {
    uint32_t value = id_bits::kInvalid;

    constexpr bool is_valid() const { return value != id_bits::kInvalid; }
    constexpr bool is_element() const { return is_valid() && (value & id_bits::kElementFlag) != 0; }
    constexpr bool operator==(const ResourceId&) const = default;
};
constexpr ResourceId kInvalidResourceId{};

template <typename T>
class SlotMap {
public:
    SlotMap() = default;
    SlotMap(const SlotMap&) = delete;
    SlotMap& operator=(const SlotMap&) = delete;
    ~SlotMap() { clear(); }

    // Stores a value built from the arguments; nullopt when all 1,048,576 slots are taken.
    template <typename... Args>
    std::optional<uint32_t> emplace(Args&&... args) {
        using namespace id_bits;
        if (freed_.size() > kReuseThreshold) {
            const uint32_t id = freed_.front();
            freed_.pop_front();
            Page& page = *pages_[slot_of(id) >> kPageShift];
            const uint32_t cell = id & kCellMask;
            page.meta[cell].tombstone = 0;
            page.values[cell].emplace(std::forward<Args>(args)...);
            ++count_;
            return id;
        }
        if (pages_.empty() || pages_.back()->used == kCellsPerPage) {
            if (pages_.size() == kMaxPages) return std::nullopt;
            pages_.push_back(std::make_unique<Page>());
        }
        Page& page = *pages_.back();
        const uint32_t cell = page.used++;
        const uint32_t index = static_cast<uint32_t>(pages_.size() - 1) << kPageShift | cell;
        page.meta[cell] = {1, 0};
        page.values[cell].emplace(std::forward<Args>(args)...);
        if (index > highest_) highest_ = index;
        ++count_;
        return index | (1u << kGenerationShift);
    }

    // The value of a live id; null for a stale, foreign or malformed id.
    T* get(uint32_t id) {
        Cell c = locate(id);
        if (!c.page || c.page->meta[c.cell].generation != id_bits::generation_of(id)) return nullptr;
        auto& v = c.page->values[c.cell];
        return v ? &*v : nullptr;
    }
    const T* get(uint32_t id) const { return const_cast<SlotMap*>(this)->get(id); }
    bool contains(uint32_t id) const {
        Cell c = const_cast<SlotMap*>(this)->locate(id);
        return c.page && c.page->meta[c.cell].generation == id_bits::generation_of(id);
    }

    // The cell of an id's slot, whatever its generation; for owners that fill a reserved slot.
    std::optional<T>* cell(uint32_t id) {
        Cell c = locate(id);
        return c.page ? &c.page->values[c.cell] : nullptr;
    }

    // Frees an id's slot and destroys its value. False (and nothing changes) for an id that is not live.
    bool erase(uint32_t id) {
        using namespace id_bits;
        Cell c = locate(id);
        if (!c.page) return false;
        Meta& meta = c.page->meta[c.cell];
        if (meta.tombstone || generation_of(id) == 0 || meta.generation != generation_of(id)) return false;
        ++meta.generation;
        meta.tombstone = 1;
        c.page->values[c.cell].reset();
        --count_;
        // A generation that no longer fits the id's 10 bits would validate nothing: retire the slot.
        if ((meta.generation & kGenerationMask) == meta.generation)
            freed_.push_back(slot_of(id) | static_cast<uint32_t>(meta.generation) << kGenerationShift);
        return true;
    }

    void clear() {
        pages_.clear();
        freed_.clear();
        highest_ = 0;
        count_ = 0;
    }

    size_t size() const { return count_; }
    uint32_t highest_index() const { return highest_; }

    // Visits every slot that holds a value, in slot order, with the value's current id.
    template <typename F>
    void for_each(F&& f) {
        for (uint32_t p = 0; p < pages_.size(); ++p) {
            Page& page = *pages_[p];
            for (uint32_t cell = 0; cell < page.used; ++cell) {
                if (page.meta[cell].tombstone || !page.values[cell]) continue;
                const uint32_t id = p << id_bits::kPageShift | cell |
                                    static_cast<uint32_t>(page.meta[cell].generation) << id_bits::kGenerationShift;
                f(id, *page.values[cell]);
            }
        }
    }

private:
    struct Meta {
        uint16_t generation = 0;
        uint8_t tombstone = 0;
    };
    struct Page {
        std::array<std::optional<T>, id_bits::kCellsPerPage> values{};
        std::array<Meta, id_bits::kCellsPerPage> meta{};
        uint32_t used = 0;
    };
    struct Cell {
        Page* page = nullptr;
        uint32_t cell = 0;
    };

    Cell locate(uint32_t id) {
        using namespace id_bits;
        if (id == kInvalid || (id >> 31) != 0) return {};
        const uint32_t index = slot_of(id);
        if (pages_.empty() || index > highest_) return {};
        const uint32_t page = index >> kPageShift;
        if (page >= pages_.size() || (index & kCellMask) >= pages_[page]->used) return {};
        return {pages_[page].get(), index & kCellMask};
    }

    std::vector<std::unique_ptr<Page>> pages_;
    std::deque<uint32_t> freed_;
    uint32_t highest_ = 0;
    size_t count_ = 0;
};

}  // namespace kilnui
