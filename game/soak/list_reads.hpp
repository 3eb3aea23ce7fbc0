// A stand-in for the renderer, for the soak, which cannot run the GPU renderer: it reads a graphics
// task's display lists as the RSP does (following calls and branches through the segment table, with
// the vertices, matrices, moved memory and texture loads they name), waits as a slow renderer would,
// and reads the same memory again. A change between the two reads is memory the game wrote while the
// renderer was still reading it. It also checks that each task handed over is one of the game's frame
// tasks. The reads run on the Gfx Thread inside the recording renderer's send_display_list; the soak's
// main thread takes the findings at its frame checks. A list that runs off memory or past any frame's
// length, an image drawn anywhere but the frame's buffers, or a task that is no frame's, is a finding
// of its own; nothing here writes the game's memory.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "kiln/rdram.hpp"
#include "quasar/os_task.hpp"
#include "video/video_state.hpp"

namespace game::soak::list_reads {

// What the game's frame task records hold (video_init fills them; gfx_submit_frame_task adds the list).
inline constexpr uint32_t kFrameUcodeBoot = 0x800F8DB0;
inline constexpr uint32_t kFrameUcode = 0x800F8E80;
inline constexpr uint32_t kFrameUcodeData = 0x80125EC0;
inline constexpr uint32_t kTopLevelListSize = 256;

// Memory the RSP read for one command or the data it named.
struct Span {
    enum Kind { List, Vertices, Matrix, MovedMemory, Texture, Palette };
    Kind kind;
    uint32_t at;  // physical, word-aligned
    std::vector<uint32_t> words;
    uint32_t command = 0;  // where the command that named it lies (for data), physical
};

inline const char* kind_name(Span::Kind kind) {
    switch (kind) {
        case Span::List:
            return "display list";
        case Span::Vertices:
            return "vertices";
        case Span::Matrix:
            return "matrix";
        case Span::MovedMemory:
            return "moved memory";
        case Span::Texture:
            return "texture";
        default:
            return "palette";
    }
}

inline std::string hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "%08X", v);
    return text;
}

struct TaskRead {
    std::vector<Span> spans;
    uint32_t commands = 0;
    std::string fault;  // a list that ran off memory or did not end
};

inline constexpr uint32_t kMemoryBytes = 8u << 20;
// Far more than any frame of the game holds; a list that has not ended by then runs away.
inline constexpr uint32_t kMostCommands = 200'000;
// The microcode's return stack.
inline constexpr uint32_t kCallDepth = 18;

class Reader {
public:
    explicit Reader(const uint8_t* rdram) : rdram_(rdram) {}

    TaskRead read(uint32_t list) {
        TaskRead out;
        for (uint32_t& s : segments_) s = 0;
        std::vector<uint32_t> stack;
        uint32_t pc = list & 0x1FFFFFFFu;
        uint32_t texture_image = 0, texture_size = 0, texture_width = 0;
        uint32_t list_start = pc, called_at = 0;
        auto close_list = [&](uint32_t end) {
            if (end > list_start) add(out, Span::List, list_start, end - list_start);
        };
        for (;;) {
            if (out.commands >= kMostCommands) {
                close_list(pc);
                out.fault = "a list ran " + std::to_string(kMostCommands) + " commands without an end, to " + hex(pc) +
                            ", from " + hex(list_start) + " (called at " + hex(called_at) + ")";
                return out;
            }
            if (pc + 8 > kMemoryBytes || (pc & 7) != 0) {
                close_list(pc);
                out.fault = "a list read at " + hex(pc) + ", off memory or misaligned";
                return out;
            }
            const uint32_t w0 = word(pc), w1 = word(pc + 4);
            command_ = pc;
            ++out.commands;
            pc += 8;
            switch (w0 >> 24) {
                case 0x01: {  // G_VTX
                    const uint32_t n = (w0 >> 12) & 0xFF;
                    if (!add_at(out, Span::Vertices, w1, n * 16)) return out;
                    break;
                }
                case 0xDA:  // G_MTX
                    if (!add_at(out, Span::Matrix, w1, 64)) return out;
                    break;
                case 0xDC:  // G_MOVEMEM
                    if (!add_at(out, Span::MovedMemory, w1, (((w0 >> 19) & 0x1F) + 1) * 8)) return out;
                    break;
                case 0xDB:  // G_MOVEWORD; index 6 writes a segment's base
                    if (((w0 >> 16) & 0xFF) == 6) segments_[((w0 & 0xFFFF) / 4) & 0xF] = w1 & 0x1FFFFFFFu;
                    break;
                case 0xFD:  // G_SETTIMG
                    texture_image = w1;
                    texture_size = (w0 >> 19) & 3;
                    texture_width = (w0 & 0xFFF) + 1;
                    break;
                case 0xF3: {  // G_LOADBLOCK: texels from the image's start, lrs + 1 of them
                    const uint32_t texels = ((w1 >> 12) & 0xFFF) + 1;
                    if (!add_at(out, Span::Texture, texture_image, ((texels << texture_size) >> 1))) return out;
                    break;
                }
                case 0xF4: {  // G_LOADTILE: a rectangle of the image, coordinates in quarter texels
                    const uint32_t uls = ((w0 >> 12) & 0xFFF) >> 2, ult = (w0 & 0xFFF) >> 2;
                    const uint32_t lrs = ((w1 >> 12) & 0xFFF) >> 2, lrt = (w1 & 0xFFF) >> 2;
                    for (uint32_t row = ult; row <= lrt && lrs >= uls; ++row) {
                        const uint32_t from = texture_image + (((row * texture_width + uls) << texture_size) >> 1);
                        if (!add_at(out, Span::Texture, from, ((lrs - uls + 1) << texture_size) >> 1)) return out;
                    }
                    break;
                }
                // G_SETCIMG, G_SETZIMG: the renderer writes what it draws back to memory at the image's
                // address, row by row across the image's width, so an image anywhere but the game's
                // framebuffers and depth buffer overwrites the game's memory there.
                case 0xFF:
                case 0xFE:
                    if (!known_image(resolve(w1))) {
                        close_list(pc);
                        out.fault = std::string(w0 >> 24 == 0xFF ? "colour" : "depth") + " image set at " +
                                    hex(resolve(w1)) + ", none of the frame's buffers, at " + hex(pc - 8);
                        return out;
                    }
                    break;
                case 0xF0:  // G_LOADTLUT: 16-bit entries
                    if (!add_at(out, Span::Palette, texture_image, ((((w1 >> 14) & 0x3FF) + 1) * 2))) return out;
                    break;
                // G_LOAD_UCODE: the game's lists never change microcode; a renderer that meets one looks
                // for a microcode at whatever its words name, and draws nothing more.
                case 0xDD:
                    close_list(pc);
                    out.fault = "a list loads other microcode, " + hex(w1) + ", at " + hex(pc - 8);
                    return out;
                case 0xDE: {  // G_DL: a call keeps where to come back; a branch does not
                    close_list(pc);
                    called_at = pc - 8;
                    if (((w0 >> 16) & 0xFF) == 0) {
                        if (stack.size() >= kCallDepth) {
                            out.fault = "a list called " + std::to_string(kCallDepth) + " deep, at " + hex(pc - 8);
                            return out;
                        }
                        stack.push_back(pc);
                    }
                    pc = resolve(w1);
                    list_start = pc;
                    break;
                }
                case 0xDF:  // G_ENDDL
                    close_list(pc);
                    if (stack.empty()) return out;
                    pc = stack.back();
                    stack.pop_back();
                    list_start = pc;
                    break;
                default:
                    break;
            }
        }
    }

private:
    uint32_t word(uint32_t physical) const { return kiln::read32(rdram_, 0x80000000u | physical); }

    static bool known_image(uint32_t physical) {
        for (uint32_t i = 0; i < 3; ++i)
            if (physical == ((kFramebufferBase + i * kFramebufferBytes) & 0x1FFFFFFFu)) return true;
        return physical == (kDepthBuffer & 0x1FFFFFFFu);
    }

    uint32_t resolve(uint32_t segmented) const {
        return (segments_[(segmented >> 24) & 0xF] + (segmented & 0x00FFFFFFu)) & 0x1FFFFFFFu;
    }

    void add(TaskRead& out, Span::Kind kind, uint32_t physical, uint32_t bytes) const {
        Span span{kind, physical & ~3u, {}, command_};
        const uint32_t end = (physical + bytes + 3) & ~3u;
        for (uint32_t at = span.at; at < end; at += 4) span.words.push_back(word(at));
        out.spans.push_back(std::move(span));
    }

    bool add_at(TaskRead& out, Span::Kind kind, uint32_t segmented, uint32_t bytes) const {
        const uint32_t physical = resolve(segmented);
        if (physical + bytes > kMemoryBytes || physical + bytes < physical) {
            out.fault = std::string(kind_name(kind)) + " read at " + hex(physical) + ", off memory (named by " +
                        hex(command_) + ": " + hex(word(command_)) + " " + hex(word(command_ + 4)) + ")";
            return false;
        }
        add(out, kind, physical, bytes);
        return true;
    }

    const uint8_t* rdram_;
    uint32_t segments_[16] = {};
    uint32_t command_ = 0;
};

// Words the game writes in the frame after the one that drew them, on the console too, while its RSP
// may still be reading that frame's lists: the check passes them. Each answers for a physical address.
struct RacedByTheGame {
    const char* what;
    bool (*holds)(const uint8_t* rdram, uint32_t physical);
};

// The class-29 texture scroll: its three list copies turn by one each update, and a frame updates
// once from the object pool, once more where the level's colours are applied (which also writes the
// colour commands of all three copies), and a third time where a light or tint effect ends and applies
// them again; its update also points the level's calls of the list at the new copy. A third update in
// a frame rewrites the copy the frame before drew with. What the renderer then draws of the scroll is
// the next frame's, or half of it: a step of the scroll, no more.
inline bool class29_word(const uint8_t* rdram, uint32_t physical) {
    constexpr uint32_t kObject = 0x80125AC0, kLists = 0x80125AC8, kListsEnd = kLists + 3 * 120;
    constexpr uint32_t kCount = 0x0B, kCommands = 0x0C, kMostCommands = 10;
    const uint32_t at = 0x80000000u | physical;
    if (at >= kLists && at < kListsEnd) return true;
    const uint32_t record = kiln::read32(rdram, kObject);
    if (record == 0 || !kiln::in_rdram(record, kCommands + 4 * kMostCommands)) return false;
    for (uint32_t i = 0; i < kiln::read8(rdram, record + kCount) && i < kMostCommands; ++i)
        if ((kiln::read32(rdram, record + kCommands + 4 * i) | 0x80000000u) + 4 == at) return true;
    return false;
}

inline constexpr RacedByTheGame kRacedByTheGame[] = {
    {"the class-29 scroll's lists and the level's calls of them", class29_word},
};

inline bool raced_by_the_game(const uint8_t* rdram, uint32_t physical) {
    for (const RacedByTheGame& r : kRacedByTheGame)
        if (r.holds(rdram, physical)) return true;
    return false;
}

// The first word of what was read that memory no longer holds, but for the words the game races on
// the console too; empty when every other word is as read.
inline std::string first_change(const uint8_t* rdram, const TaskRead& read) {
    for (const Span& span : read.spans) {
        for (size_t i = 0; i < span.words.size(); ++i) {
            const uint32_t at = span.at + static_cast<uint32_t>(4 * i);
            const uint32_t now = kiln::read32(rdram, 0x80000000u | at);
            if (now != span.words[i] && !raced_by_the_game(rdram, at))
                return std::string(kind_name(span.kind)) + " at " + hex(at) + " read as " + hex(span.words[i]) +
                       ", then " + hex(now) +
                       (span.kind == Span::List ? "" : " (named by the command at " + hex(span.command) + ")");
        }
    }
    return {};
}

// Why a task handed to the renderer is none of the game's frame tasks; empty when it is one.
inline std::string frame_task_fault(const OSTask& task) {
    const uint32_t list = task.data_ptr();
    const bool top_level = list == kTopLevelLists || list == kTopLevelLists + kTopLevelListSize;
    if (task.type() == OSTask::kTypeGraphics && task.field(OSTask::kUcodeBoot) == kFrameUcodeBoot &&
        task.ucode() == kFrameUcode && task.field(OSTask::kUcodeData) == kFrameUcodeData && top_level &&
        task.field(OSTask::kDataSize) != 0 && task.field(OSTask::kDataSize) <= kTopLevelListSize)
        return {};
    return "a task of type " + std::to_string(task.type()) + ", microcode " + hex(task.ucode()) + " data " +
           hex(task.field(OSTask::kUcodeData)) + ", list " + hex(list) + " of " +
           std::to_string(task.field(OSTask::kDataSize)) + " bytes";
}

// The slow renderer's wait between its two reads, for a run whose main thread counts its passes of the
// main loop (`frames`) and its turns in the game's busy waits (`waits`): until the game has begun the
// frame after the next (all it builds while one task is on the renderer), or has waited a few turns,
// which it does when it needs the renderer's answer first, or else a while in time, for the waits on
// a message rather than in a busy loop.
inline void wait_for_the_next_frame(const std::atomic<uint32_t>& frames, const std::atomic<uint32_t>& waits) {
    constexpr uint32_t kTurns = 8;
    const uint32_t frame = frames.load(std::memory_order_acquire);
    const uint32_t turn = waits.load(std::memory_order_acquire);
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(100);
    while (frames.load(std::memory_order_acquire) == frame && waits.load(std::memory_order_acquire) - turn < kTurns &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::microseconds(100));
}

// The stand-in itself: what the soak installs as the recording renderer's display-list hook. `wait`
// is the slow renderer's time between its two reads (nothing when null).
class SlowRenderer {
public:
    void set_rdram(const uint8_t* rdram) { rdram_ = rdram; }
    void set_wait(std::function<void()> wait) { wait_ = std::move(wait); }

    // On the Gfx Thread, for each graphics task.
    void on_display_list(const OSTask& task) {
        tasks_.fetch_add(1, std::memory_order_relaxed);
        const std::string wrong = frame_task_fault(task);
        if (!wrong.empty()) {
            note(wrong);
            return;
        }
        Reader reader(rdram_);
        const TaskRead first = reader.read(task.data_ptr());
        if (!first.fault.empty()) note("task " + hex(task.data_ptr()) + ": " + first.fault);
        if (wait_ && first.fault.empty()) wait_();
        const std::string changed = first_change(rdram_, first);
        if (!changed.empty()) note("task " + hex(task.data_ptr()) + ": the game wrote its " + changed);
    }

    uint32_t tasks() const { return tasks_.load(std::memory_order_relaxed); }
    uint32_t findings() const { return findings_.load(std::memory_order_relaxed); }
    std::string first_finding() const {
        std::lock_guard lock(mutex_);
        return first_;
    }

private:
    void note(const std::string& what) {
        if (findings_.fetch_add(1, std::memory_order_relaxed) != 0) return;
        std::lock_guard lock(mutex_);
        first_ = what;
    }

    const uint8_t* rdram_ = nullptr;
    std::function<void()> wait_;
    std::atomic<uint32_t> tasks_{0}, findings_{0};
    mutable std::mutex mutex_;
    std::string first_;
};

}  // namespace game::soak::list_reads
