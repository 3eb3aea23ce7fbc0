// The user's mod list file "mods.json" (enabled mods, load order, the game mode started last) and the
// thread that writes it.
//
// The file is read after every opening of the mods folder and written only by the saver thread.
// Changes post small requests; the saver waits until a second has passed without a further request
// and then writes once, so a burst of toggles or a drag through the list costs one write. Asked to
// end, the saver first writes whatever is still pending, so a change made just before quitting is
// not lost.
//
// Any thread may post, with or without locks held; only the saver thread takes requests. The saver
// takes the context's state mutex to copy the mod list and, for a mod configuration, its
// configuration mutex inside it; it writes mods.json with no lock held.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <variant>
#include <vector>

#include <concurrentqueue/blockingconcurrentqueue.h>

namespace kiln::mods {

class ModContext;

// Write this mod's configuration file. Nothing in the program posts it today; the mod menu saves a
// mod's configuration itself.
struct ModConfigQueueSaveMod {
    std::string mod_id;
};
// Write mods.json.
struct ModConfigQueueSave {};
// Write what is pending, then stop the saver.
struct ModConfigQueueEnd {};
// The game mode started last changed; write mods.json.
struct ModConfigSetLatestGamemode {};
using ModConfigQueueEntry =
    std::variant<ModConfigQueueSaveMod, ModConfigQueueSave, ModConfigQueueEnd, ModConfigSetLatestGamemode>;

// Reads the file, or its ".bak" copy when the file cannot be opened or does not parse. False, with
// the outputs untouched, when both fail. A document that is not an object reads as empty. A member
// of the wrong type is skipped alone: "enabled_mods" adds nothing unless it is an array of strings
// only, "mod_order" becomes empty unless it is one, and a "latest_game_mode" that is not a string
// empties the game mode; an absent "latest_game_mode" leaves it as given.
bool read_mods_json(const std::filesystem::path& path, std::string& latest_game_mode,
                    std::unordered_set<std::string>& enabled_mods, std::vector<std::string>& mod_order);
// Writes {"enabled_mods", "latest_game_mode", "mod_order"} with keys in byte order, indented by four
// spaces, without a final newline, through the safe writer (the old file becomes ".bak"). Text that
// is not valid UTF-8 is written with replacement characters. False when the file was not replaced.
bool write_mods_json(const std::filesystem::path& path, const std::string& latest_game_mode,
                     const std::unordered_set<std::string>& enabled_mods, const std::vector<std::string>& mod_order);

class ModConfigSaver {
public:
    // The thread starts with the first request: the context exists from before main, and a process
    // that forks before using it (the tests' child processes) would otherwise lose the thread.
    explicit ModConfigSaver(ModContext& context);
    // Joins the thread (see join).
    ~ModConfigSaver();
    ModConfigSaver(const ModConfigSaver&) = delete;
    ModConfigSaver& operator=(const ModConfigSaver&) = delete;

    // Any thread. After join, requests are kept but never acted on. Throws std::system_error when the
    // first request cannot start the thread.
    void post(ModConfigQueueEntry entry);
    // Posts ModConfigQueueEnd and waits until the saver has written what was pending and ended.
    // Later calls return at once. Any thread but the saver's own.
    void join();

private:
    void run();

    ModContext& context_;
    moodycamel::BlockingConcurrentQueue<ModConfigQueueEntry> requests_{192};
    std::mutex thread_mutex_;  // guards the start and the join of the thread
    std::thread thread_;
    bool joined_ = false;  // under thread_mutex_
};

}  // namespace kiln::mods
