// A mod context for menu tests: a list of mods with their states kept in plain fields, installed as the
// runtime's context through mod_services_testing for the fixture's lifetime, and the calls the menus
// make recorded.
#pragma once

#include <algorithm>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "kiln/mod_services.hpp"
#include "kiln/mods/mod_context.hpp"

namespace kilnui::testing {

// add() fills the first two fields by position, so details and enabled must stay in front and in
// this order.
struct FakeMod {
    kiln::mods::ModDetails details;
    bool enabled = false;
    bool auto_enabled = false;
    bool flagged = false;
    kiln::mods::ModKnownIssue issue = kiln::mods::ModKnownIssueNone;
    std::vector<char> thumbnail;
};

// The descriptions are derived from the name, so "Mod 3" gets "Mod 3 in short" and "Mod 3 at
// length", and a test can tell which mod a text came from.
inline kiln::mods::ModDetails mod_details(const std::string& id, const std::string& name,
                                          bool custom_gamemode = false) {
    kiln::mods::ModDetails d;
    d.mod_id = id;
    d.display_name = name;
    d.short_description = name + " in short";
    d.description = name + " at length";
    d.version = {1, 2, 3, ""};
    d.custom_gamemode = custom_gamemode;
    return d;
}

class FakeModContext : public kiln::mods::ModContext {
public:
    // The context that was installed before is kept and put back by the destructor, so nested
    // fakes must end in the reverse order of their creation.
    FakeModContext() { previous_ = kiln::mods::mod_services_testing::set_mod_context(this); }
    ~FakeModContext() override { kiln::mods::mod_services_testing::set_mod_context(previous_); }

    // The reference points into the vector and holds only until mods next changes.
    FakeMod& add(const kiln::mods::ModDetails& details, bool enabled = true) {
        mods.push_back({details, enabled});
        return mods.back();
    }
    // The mod with the id (ids are unique in a context). An index by id answers as a real context's
    // hash sets do, so that a list of hundreds of mods does not measure the fake's searches; tests
    // change `mods` directly, so a hit is checked against it and a miss searches it again.
    FakeMod* find(const std::string& id) {
        // A stored place counts only if it is still in range and still holds this id. If "b" was
        // indexed at 2 and has since moved to 0, the check fails and the index is rebuilt.
        if (auto it = index_.find(id);
            it != index_.end() && it->second < mods.size() && mods[it->second].details.mod_id == id)
            return &mods[it->second];
        index_.clear();
        FakeMod* found = nullptr;
        // Walking from the back lets the lowest place win should an id occur twice. An unknown id
        // is not remembered, so each query for it searches the whole list and returns null.
        for (size_t i = mods.size(); i-- > 0;) {
            index_[mods[i].details.mod_id] = i;
            if (mods[i].details.mod_id == id) found = &mods[i];
        }
        return found;
    }

    // The game id is recorded but does not filter: the caller gets all mods, in list order.
    std::vector<kiln::mods::ModDetails> get_all_mod_details(const std::string& mod_game_id) override {
        detail_requests.push_back(mod_game_id);
        std::vector<kiln::mods::ModDetails> out;
        out.reserve(mods.size());
        for (const FakeMod& m : mods) out.push_back(m.details);
        return out;
    }
    // An unknown id answers false. The second find is a cheap index hit, since the first has just
    // confirmed or rebuilt the entry.
    bool is_mod_enabled(const std::string& id) override { return find(id) && find(id)->enabled; }
    bool is_mod_auto_enabled(const std::string& id) override { return find(id) && find(id)->auto_enabled; }
    bool is_mod_flagged(const std::string& id, const kiln::Version&) override { return find(id) && find(id)->flagged; }
    kiln::mods::ModKnownIssue get_mod_known_issue(const std::string& id) override {
        return find(id) ? find(id)->issue : kiln::mods::ModKnownIssueNone;
    }
    // The result is a reference, so an unknown id gets the empty member vector and not a temporary
    // that would be gone on return.
    const std::vector<char>& get_mod_thumbnail(const std::string& id) override {
        return find(id) ? find(id)->thumbnail : no_thumbnail_;
    }
    // Configs are looked up by mod id on their own, so a mod in the list without an entry in
    // configs gets the empty schema here and null from get_mod_config.
    const kiln::config::ConfigSchema& get_mod_config_schema(const std::string& id) override {
        auto it = configs.find(id);
        return it == configs.end() ? no_schema_ : it->second.get_config_schema();
    }
    kiln::config::Config* get_mod_config(const std::string& id) override {
        auto it = configs.find(id);
        return it == configs.end() ? nullptr : &it->second;
    }
    // The call is recorded even if no mod has the id; only the state change needs a match.
    void enable_mod(const std::string& id, bool enabled, bool) override {
        enable_calls.push_back(id + (enabled ? "=on" : "=off"));
        if (FakeMod* m = find(id)) m->enabled = enabled;
    }
    void set_mod_index(const std::string& game, const std::string& id, size_t index) override {
        index_calls.push_back({game, id, index});
        auto it = std::find_if(mods.begin(), mods.end(), [&](const FakeMod& m) { return m.details.mod_id == id; });
        if (it == mods.end()) return;
        // Copied before the erase, which destroys the element. The index then counts places in the
        // shortened list: in a, b, c, d, moving a to 2 leaves b, c, d and gives b, c, a, d. An
        // index past the end is cut to the list's size and appends.
        FakeMod moved = *it;
        mods.erase(it);
        mods.insert(mods.begin() + static_cast<std::ptrdiff_t>(std::min(index, mods.size())), moved);
    }
    size_t get_custom_gamemode_count(const std::string&, bool include_disabled) override {
        return static_cast<size_t>(std::count_if(mods.begin(), mods.end(), [&](const FakeMod& m) {
            // With include_disabled false, a gamemode mod still counts if it is only auto-enabled.
            return m.details.custom_gamemode && (include_disabled || m.enabled || m.auto_enabled);
        }));
    }
    std::string get_latest_game_mode() override { return latest_game_mode; }
    std::vector<kiln::mods::ModOpenErrorDetails> open_mods_folder(const std::filesystem::path&) override {
        ++scans;
        // Mods waiting in found_by_scan join the list at the first scan and are then cleared, so a
        // second scan adds nothing new.
        for (const FakeMod& m : found_by_scan) mods.push_back(m);
        found_by_scan.clear();
        return {};
    }
    bool apply_saved_mod_list() override { return false; }

    struct IndexCall {
        std::string game;
        std::string mod_id;
        size_t index;
        bool operator==(const IndexCall&) const = default;
    };
    std::vector<FakeMod> mods;
    std::vector<FakeMod> found_by_scan;
    std::unordered_map<std::string, kiln::config::Config> configs;
    std::string latest_game_mode;
    std::vector<std::string> detail_requests;
    std::vector<std::string> enable_calls;
    std::vector<IndexCall> index_calls;
    int scans = 0;

private:
    kiln::mods::ModContext* previous_ = nullptr;
    std::unordered_map<std::string, size_t> index_;  // place in `mods` by id, remade on a miss
    std::vector<char> no_thumbnail_;
    kiln::config::ConfigSchema no_schema_;
};

}  // namespace kilnui::testing
