/*
 * Builds the fixed list of cheat records and holds the item table and the code formatter it draws
 * on. Small helpers append one record each and fill just the fields their kind of cheat uses: a
 * flag address, code lists or a query slot. The codes in a slot cheat's description are display
 * text, since its record carries no code list. The build runs on the first request and later
 * requests get the same vector. Because a record is known by its position, inserting or reordering
 * calls in the build renumbers the cheats after that point.
 */
#include "cheat_catalogue.hpp"

namespace hmcf::cheats {

namespace {

using Codes = std::vector<std::string>;

// An empty note adds no blank line, so the description then starts directly with the code text.
std::string with_note(const std::string& note, const std::string& text) {
    return note.empty() ? text : note + "<br/><br/>" + text;
}

// Choices stay empty, which makes the cheat a plain on/off option. No code list or slot is set, so
// the flag's address and width are all the record gives the engine to act on.
void make_password_cheat(std::vector<CheatDefinition>& out, const char* id, const char* name, const char* password,
                         const char* note, uint32_t flag_address, uint32_t flag_width) {
    CheatDefinition d;
    d.id = id;
    d.name = name;
    d.description = with_note(note, std::string("Code: <b>") + password + "</b>");
    d.group = kGroupPassword;
    // The address is kept as a signed 32-bit value, so 0x80121CC0 is stored as -2146296640. Code
    // that compares or prints it has to allow for the sign.
    d.flag_address = static_cast<int32_t>(flag_address);
    d.flag_width = flag_width;
    out.push_back(std::move(d));
}

// Returns the record just appended so that the caller can still change it. The reference holds
// only until a later append makes the vector grow, so callers finish with it before they add the
// next record.
CheatDefinition& make_code_cheat(std::vector<CheatDefinition>& out, const char* id, const char* name, const char* note,
                                 Codes codes, bool restore) {
    CheatDefinition d;
    d.id = id;
    d.name = name;
    // The text has to be made before the codes are moved into the record below, or it would be
    // formatted from a moved-from vector.
    d.description = with_note(note, format_cheat_code_text("GameShark", codes));
    d.group = kGroupGameShark;
    d.code_lists.push_back(std::move(codes));
    d.restore = restore;
    out.push_back(std::move(d));
    return out.back();
}

// The slot number is the record's whole link to the game's code, so it must match the number that
// code asks with. The catalogue uses each slot from 0 to 25 exactly once, and a duplicate would
// tie two options to one query.
void make_slot_cheat(std::vector<CheatDefinition>& out, const char* id, const char* name, const char* note,
                     const char* code_text, int32_t slot) {
    CheatDefinition d;
    d.id = id;
    d.name = name;
    d.description = with_note(note, std::string("GameShark code: <b>") + code_text + "</b>");
    d.group = kGroupGameShark;
    d.slot = slot;
    out.push_back(std::move(d));
}

void make_pickup_cheat(std::vector<CheatDefinition>& out, const char* id, const char* name, const char* code_address,
                       int32_t slot) {
    CheatDefinition d;
    d.id = id;
    d.name = name;
    d.description = std::string("What picking this item up gives instead.<br/><br/>GameShark code: <b>") +
                    code_address + " XXXX</b>, XXXX picking the item.";
    d.group = kGroupGameShark;
    d.choices.push_back({"Normal", "Normal"});
    // A choice number is neither the row nor the item type. Choice 7 is row 6, Gun Buddies, whose
    // item_type is 3, so the type has to be looked up in the row.
    for (const PickupItem& item : get_pickup_items()) d.choices.push_back({item.key, item.label});
    d.slot = slot;
    out.push_back(std::move(d));
}

// Takes address and value strings rather than ready text, so that the shared formatter can lay out
// any number of pairs. They still end up in the description alone; the slot is what takes effect.
void make_action_replay_slot_cheat(std::vector<CheatDefinition>& out, const char* id, const char* name,
                                   const char* note, const Codes& codes, int32_t slot) {
    CheatDefinition d;
    d.id = id;
    d.name = name;
    d.description = with_note(note, format_cheat_code_text("Action Replay", codes));
    d.group = kGroupActionReplay;
    d.slot = slot;
    out.push_back(std::move(d));
}

// The lists are pushed in the order of the choices after "Off", because value 1 takes list 0:
// Deathmatch is value 2 and gets list 1. Changing one order without the other would give a mode
// another mode's address.
void make_player_weapons_cheat(std::vector<CheatDefinition>& out, int player, const char* battlelord,
                               const char* deathmatch, const char* holdem) {
    const std::string n = std::to_string(player);
    CheatDefinition d;
    d.id = "p" + n + "_special_weapons";
    d.name = "Player " + n + " Special Weapons";
    d.description = "Player " + n +
                    " has all special weapons and infinite ammo. Each mode has its own code: pick the mode you're "
                    "playing.<br/><br/>Action Replay code: <b>50000E02 0000<br/>81xxxxxx FFFF</b>";
    d.group = kGroupActionReplay;
    d.choices = {{"Off", "Off"},
                 {"Battlelord", "Battlelord"},
                 {"Deathmatch", "Deathmatch, Frenzy, Convoy"},
                 {"HoldEm", "Hold 'Em"}};
    // Fourteen halfwords 0xFFFF, two bytes apart, from the mode's address.
    for (const char* address : {battlelord, deathmatch, holdem})
        d.code_lists.push_back({"50000E02", "0000", address, "FFFF"});
    out.push_back(std::move(d));
}

// A multi-choice GameShark cheat: "Normal" and the choices, each with its one code.
void set_choices(CheatDefinition& d, const char* description,
                 std::initializer_list<std::pair<CheatChoice, Codes>> choices) {
    // Overwrites whatever make_code_cheat composed, so a note passed there would be lost; extra
    // wording belongs in this description.
    d.description = description;
    d.choices = {{"Normal", "Normal"}};
    // make_code_cheat has already pushed one list. Left in place it would answer to value 1 and
    // shift each real list by one choice.
    d.code_lists.clear();
    for (const auto& [choice, codes] : choices) {
        // "Normal" has no list, so choices stays one longer than code_lists. For Tank Size,
        // Microscopic is choice 3 and its code is list 2.
        d.choices.push_back(choice);
        d.code_lists.push_back(codes);
    }
}

std::vector<CheatDefinition> build_catalogue() {
    std::vector<CheatDefinition> c;
    // Room for all 64 records, so the appends below don't reallocate. A longer catalogue would
    // still build correctly, as no reference to a record is used after a later append.
    c.reserve(64);
    constexpr uint32_t kByte = 1;
    constexpr uint32_t kHalf = 2;
    make_password_cheat(c, "custom_gangs", "Custom Gangs", "QZLWVMPGFX", "", 0x80121CC0, kHalf);
    make_password_cheat(c, "level_select", "Level Select", "41KQJ", "", 0x80117F48, kHalf);
    // The flags from here on are single bytes, twelve of them between 0x80125AB0 and 0x80125ABC,
    // with 0x80125AB7 left out. Most are direct neighbours, so a width of kHalf would reach into
    // the next cheat's flag.
    make_password_cheat(c, "invincibility", "Invincibility", "VKQZLMWF", "", 0x80125AB0, kByte);
    make_password_cheat(c, "all_weapons", "All Weapons", "JFWQZMXPVB", "", 0x80125AB1, kByte);
    make_password_cheat(c, "extra_level", "Extra Level in Campaign", "KQJZX", "", 0x80125AB2, kByte);
    make_password_cheat(c, "scramble_models", "Scramble Models", "GZXWQLVJBK", "", 0x80125AB3, kByte);
    make_password_cheat(c, "teddy_bear_flags", "Teddy Bear Flags", "XQZJWKVL", "All the flags show up as teddy bears.",
                        0x80125AB4, kByte);
    make_password_cheat(c, "oriel_gang", "Oriel's Gang", "QJXZKF", "", 0x80125AB5, kByte);
    make_password_cheat(c, "corvin_gang", "Corvin's Gang", "ZVXQJWLG", "", 0x80125AB6, kByte);
    make_password_cheat(c, "mini_tanks_1", "Mini Tanks (Team 1)", "QX7ZJV4", "", 0x80125AB8, kByte);
    make_password_cheat(c, "mini_tanks_2", "Mini Tanks (Team 2)", "ZQX4VJ", "", 0x80125AB9, kByte);
    make_password_cheat(c, "mini_tanks_3", "Mini Tanks (Team 3)", "K8ZQVXJ", "", 0x80125ABA, kByte);
    make_password_cheat(c, "mini_tanks_4", "Mini Tanks (Team 4)", "Q5Z7X2", "", 0x80125ABB, kByte);
    make_password_cheat(c, "mini_tanks_5", "Mini Tanks (Team 5)", "VQZXJ", "", 0x80125ABC, kByte);

    // A code that starts with 80 writes one byte and one with 81 a halfword, so this puts 0x64,
    // which is 100, at 0x80236A9F. With restore false, the old amount isn't put back when the
    // cheat goes off.
    make_code_cheat(c, "gs_tank_bucks", "Infinite Tank Bucks", "", {"80236A9F", "0064"}, false);
    make_code_cheat(c, "gs_less_gravity", "Less Gravity", "", {"8007317D", "0080"}, true);
    make_code_cheat(c, "gs_no_enemies", "Turn Off Enemies", "", {"80114CC1", "0000"}, true);
    make_code_cheat(c, "gs_no_buildings", "Turn Off Buildings", "", {"80114CC0", "0000"}, true);
    make_code_cheat(c, "gs_no_submarines", "Turn Off Submarines", "", {"80114CCF", "0000"}, true);
    make_code_cheat(c, "gs_no_explosives", "Turn Off Explosive Devices", "Like explosive barrels.",
                    {"80114CE8", "0000"}, true);
    make_code_cheat(c, "gs_keep_debris", "Leave Debris Behind", "Turns off the item debris cleaner.",
                    {"80114CF4", "0000"}, true);
    make_code_cheat(c, "gs_move_in_menu", "Move While Menu Is Up", "", {"80114CFD", "0001"}, true);
    make_slot_cheat(c, "gs_invisible", "Everybody Is Invisible", "", "80096554 0001", 0);
    make_code_cheat(c, "gs_miniature_vision", "Miniature World Vision", "", {"800F93C6", "0001"}, true);
    make_code_cheat(c, "gs_granite_world", "Granite World", "", {"80116772", "0020"}, true);
    make_slot_cheat(c, "gs_weapon_types", "All Weapon Types Change",
                    "Mines become Nukes, Gun Buddies become The Edge, and so on.", "8008C5E9 0009", 1);
    make_slot_cheat(c, "gs_weak_shells", "Tank Shells Do Less Damage", "", "8008C808 0020", 2);
    // The code list goes in empty because set_choices supplies both the text and the lists. The
    // two choices write different values, 0x40 and 0x3E, to the same byte, so they have to be
    // alternatives of one cheat.
    set_choices(make_code_cheat(c, "gs_tanker_explosions", "Tanker/Gas Pump Explosions", "", {}, true),
                "GameShark code: <b>80072244 0040</b> (more deadly) or <b>80072244 003E</b> (little damage)",
                {{{"MoreDeadly", "More Deadly"}, {"80072244", "0040"}},
                 {{"LittleDamage", "Little Damage"}, {"80072244", "003E"}}});
    set_choices(make_code_cheat(c, "gs_rocket_speed", "Rocket Speed", "", {}, true),
                "GameShark code: <b>80071AA4 0042</b> (faster) or <b>80071AA4 0040</b> (slower)",
                {{{"Faster", "Faster"}, {"80071AA4", "0042"}}, {{"Slower", "Slower"}, {"80071AA4", "0040"}}});
    make_slot_cheat(c, "gs_ground_fire", "Gun Fire At Ground Level", "", "8008C544 0001", 3);
    // 50001370 repeats the pair after it: 0x13 is the count, 0x70 the step in bytes, and its
    // value, 0000, is what gets added to the written value each time. The first half therefore
    // writes 0x07D0 to 19 halfwords 112 bytes apart, from 0x80124BDE to 0x801253BE. A prefix and
    // its pair must stay together and in this order.
    make_code_cheat(c, "gs_edge_power", "Full Edge Power All Levels", "",
                    {"50001370", "0000", "81124BDE", "07D0", "50001370", "0000", "81124BE0", "0A0A"}, true);
    make_code_cheat(c, "gs_enemies_switch", "Enemies Switch To Your Side",
                    "Numerous enemies switch to your side, on all levels.", {"50001370", "0000", "81124B90", "0000"},
                    true);
    // Slot 10 comes between slots 3 and 4 here: a record's place in the list and its slot number
    // are independent, so moving the call must not change the slot.
    make_slot_cheat(c, "gs_jam_radar", "Jam Radar", "",
                    "50000504 0000<br/>81073D0A 7BEC<br/>50000704 0000<br/>81073D22 7BEC", 10);
    // Same count and step as Full Edge Power, here setting all bits of two halfwords that start
    // four bytes apart.
    make_code_cheat(c, "gs_all_tanks", "All Tanks All Levels", "Every tank, in every level of every campaign.",
                    {"50001370", "0000", "81124BD6", "FFFF", "50001370", "0000", "81124BDA", "FFFF"}, true);
    make_slot_cheat(c, "gs_rapid_fire", "Rapid Fire", "Might only fire so many times each level.", "8008E7F0 0001", 4);
    make_slot_cheat(c, "gs_stinger", "Stinger Weapons", "Weapons now sting, better move fast.", "8008C394 0001", 5);
    make_slot_cheat(c, "gs_move_after_level", "Move After Beating A Level", "Press <b>B</b> to end the level.",
                    "8009C624 0001", 6);
    make_slot_cheat(c, "gs_chain_pumps", "Chain Reaction Pumps",
                    "If one tanker or gas pump blows up, they all do. (Shoot a pump in the Arizona level and a "
                    "message from the staff appears.)",
                    "800A5774 0001", 7);
    set_choices(
        make_code_cheat(c, "gs_edge_area", "Edge Power Area", "", {}, true),
        "GameShark code: <b>80071AF0 0043</b> (hits about everything on the map) or <b>80071AF0 0044</b> "
        "(a large area)",
        {{{"Everything", "About Everything"}, {"80071AF0", "0043"}}, {{"Large", "Large Area"}, {"80071AF0", "0044"}}});
    set_choices(make_code_cheat(c, "gs_laser_damage", "Laser Damage", "", {}, true),
                "GameShark code: <b>80071AB4 0043</b> (massive) or <b>80071AB4 0040</b> (lasers don't do jack)",
                {{{"Massive", "Massive"}, {"80071AB4", "0043"}}, {{"Weak", "Weak"}, {"80071AB4", "0040"}}});
    // Enlarged and Shrunk write the byte at 0x800718F5, while Microscopic writes the halfword at
    // 0x800718F4, which includes that byte. Bytes read while one choice is in force are therefore
    // not the game's originals.
    set_choices(make_code_cheat(c, "gs_tank_size", "Tank Size", "", {}, true),
                "All tanks, from the next one made (a new level or a respawn).<br/><br/>GameShark code: "
                "<b>800718F5 00FF</b> (enlarged), <b>800718F5 0001</b> (shrunk) or <b>810718F4 3E20</b> "
                "(microscopic)",
                {{{"Enlarged", "Enlarged"}, {"800718F5", "00FF"}},
                 {{"Shrunk", "Shrunk"}, {"800718F5", "0001"}},
                 {{"Microscopic", "Microscopic"}, {"810718F4", "3E20"}}});
    make_slot_cheat(c, "gs_enemies_frozen", "Enemies Can't Move", "", "80082854 0001", 8);
    make_slot_cheat(c, "gs_turntable", "Enemies On Turntable", "", "8009D7AE 0020", 9);

    // Slots 11 to 17 follow the code addresses upwards, from Mines at 81071D4E to Radar at
    // 81071D82, whereas the calls follow the order in which the options are listed.
    make_pickup_cheat(c, "gs_pickup_star", "Star Pickups", "81071D56", 13);
    make_pickup_cheat(c, "gs_pickup_ammo", "Ammo Pickups", "81071D62", 14);
    make_pickup_cheat(c, "gs_pickup_health", "Health Pickups", "81071D52", 12);
    make_pickup_cheat(c, "gs_pickup_grenades", "Grenade Pickups", "81071D7A", 16);
    make_pickup_cheat(c, "gs_pickup_mines", "Mine Pickups", "81071D4E", 11);
    make_pickup_cheat(c, "gs_pickup_flamethrower", "Flamethrower Pickups", "81071D72", 15);
    make_pickup_cheat(c, "gs_pickup_radar", "Radar Pickups", "81071D82", 17);

    make_action_replay_slot_cheat(c, "ar_kill_counter", "Enemies Killed Counter Doesn't Increase", "",
                                  {"810A89F8", "2400"}, 18);
    make_action_replay_slot_cheat(c, "ar_guided_forever", "Guided Missiles Fly Forever", "", {"810DB8C4", "2400"}, 19);
    make_action_replay_slot_cheat(c, "ar_gun_buddies", "Gun Buddies Are Invulnerable",
                                  "Nukes, powered up grenades and strong projectiles can still destroy them.",
                                  {"810E459C", "2400"}, 20);
    make_action_replay_slot_cheat(c, "ar_tank_ammo", "Tank Bullets Infinite Ammo", "", {"8108E97C", "2400"}, 21);
    make_action_replay_slot_cheat(c, "ar_tank_bucks", "Infinite Tank Bucks", "", {"810D7420", "2400"}, 22);
    make_action_replay_slot_cheat(c, "ar_laser_shots", "Unlimited Laser Shots", "And powered up guided missiles.",
                                  {"810DC14C", "2400"}, 23);
    make_action_replay_slot_cheat(c, "ar_max_time", "Max Time Limit For Tank Wars", "", {"8109A9C6", "7FFF"}, 24);
    Codes special_ammo;
    // Eleven addresses share one value, which gives 22 strings. The address has to be pushed
    // before its value, since the formatter pairs them by position.
    for (const char* address : {"8108D230", "8108D990", "8108DB20", "8108DD00", "8108DE24", "8108DEF8", "8108E174",
                                "8108E3E0", "8108E4C0", "8108E518", "8108EA84"}) {
        special_ammo.push_back(address);
        special_ammo.push_back("2400");
    }
    make_action_replay_slot_cheat(c, "ar_special_ammo", "Infinite Ammo For Special Weapons", "", special_ammo, 25);

    // The D0 code is a condition on the pair that follows it: the byte at 0x80117EA3 is set to
    // 0xFF only while it reads 0x0F. Swapping the pairs would leave the write unconditional.
    const Codes instant_menus = {"D0117EA3", "000F", "80117EA3", "00FF"};
    CheatDefinition& menus =
        make_code_cheat(c, "ar_instant_menus", "Instant Menu Transitions", "", instant_menus, false);
    // make_code_cheat labels its records as GameShark, so the text and the group are both
    // replaced, before the next append could invalidate the reference.
    menus.description = format_cheat_code_text("Action Replay", instant_menus);
    menus.group = kGroupActionReplay;
    // Each address lies 0x998 bytes above the same mode's address for the previous player, as with
    // 811AD322 and 811ADCBA for Deathmatch, which gives a quick check when one is edited.
    make_player_weapons_cheat(c, 1, "811AD7EF", "811AD322", "811AD7EE");
    make_player_weapons_cheat(c, 2, "811AE187", "811ADCBA", "811AE186");
    make_player_weapons_cheat(c, 3, "811AEB1F", "811AE652", "811AEB1E");
    make_player_weapons_cheat(c, 4, "811AF4B7", "811AEFEA", "811AF4B6");
    // Eleven capitals, "ANNIHILATOR", over a name in the game's read-only data.
    const Codes annihilator = {"81075008", "414E", "8107500A", "4E49", "8107500C", "4849",
                               "8107500E", "4C41", "81075010", "544F", "80075012", "0052"};
    // Five halfword codes write two letters each, 414E being "AN", and the last is a byte code,
    // 0052 for "R", so the byte after the name keeps its value.
    CheatDefinition& boss =
        make_code_cheat(c, "ar_annihilator", "Rename Tank Boss A To Annihilator", "", annihilator, true);
    boss.description = format_cheat_code_text("Action Replay", annihilator);
    boss.group = kGroupActionReplay;
    return c;
}

}  // namespace

const std::vector<PickupItem>& get_pickup_items() {
    // Row order fixes the choice numbers of the pickup cheats, so a row inserted in the middle
    // changes what later choices mean. The item types run from 0 to 18, each used once, in an
    // order of their own.
    static const std::vector<PickupItem> items = {
        {"Swarmers", "Swarmers", 0},
        {"Lasers", "Lasers", 1},
        {"GuidedMissiles", "Guided Missiles", 2},
        {"Nuke", "Nuke", 4},
        {"Mines", "Mines", 5},
        {"Turbo", "Turbo", 11},
        {"GunBuddies", "Gun Buddies", 3},
        {"BouncingBetties", "Bouncing Betties", 13},
        {"Flamethrower", "Flamethrower", 14},
        {"Cloaking", "Cloaking", 15},
        {"Grenades", "Grenades", 16},
        {"TankBucks", "Tank Bucks", 17},
        {"Radar", "Radar", 18},
        {"Health", "Health", 6},
        {"Teleporters", "Teleporters", 8},
        {"PlasmaBolts", "Plasma Bolts", 9},
        {"Shields", "Shields", 12},
        {"Ammo", "Ammo", 10},
        {"Star", "Star", 7},
    };
    return items;
}

// The vector isn't changed after it is built and lives until the program's statics are destroyed,
// so callers may hold references to its records.
const std::vector<CheatDefinition>& get_cheat_definitions() {
    static const std::vector<CheatDefinition> catalogue = build_catalogue();
    return catalogue;
}

std::string format_cheat_code_text(const std::string& label, const std::vector<std::string>& codes) {
    std::string text = label + (codes.size() <= 2 ? " code: <b>" : " code:<br/><b>");
    // Strings at odd positions are values and follow a space; those at even positions after the
    // first start a new line. {"A", "V", "B", "W"} becomes "A V<br/>B W", and an empty list leaves
    // an empty bold pair.
    for (size_t i = 0; i < codes.size(); i++) {
        if (i % 2 == 1) {
            text += " ";
        } else if (i != 0) {
            text += "<br/>";
        }
        text += codes[i];
    }
    return text + "</b>";
}

}  // namespace hmcf::cheats
