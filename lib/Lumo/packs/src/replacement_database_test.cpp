/*
 * Checks how database documents are read, written and indexed, mostly by feeding short JSON texts
 * through the read helper and comparing the result or its written form. Tables of rows cover
 * defaults, number conversion, hash parsing and error messages, and each row's name or text is
 * printed on failure. The last test compares the saved text byte for byte with what Python's json
 * module prints, so it needs python3 and a shell.
 */
#include "Lumo/replacement_database.hpp"

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "platform/testing/files.hpp"

namespace Lumo {
namespace {

using nlohmann::json;

// Parse errors and type errors both pass through to the test.
ReplacementDatabase read(const std::string& text) {
    ReplacementDatabase database;
    from_json(json::parse(text), database);
    return database;
}

json written(const ReplacementDatabase& database) {
    json j;
    to_json(j, database);
    return j;
}

TEST(ReplacementDatabaseJson, DefaultsOfMissingKeys) {
    struct Row {
        const char* name;
        std::string text;
        ReplacementConfiguration expected;
    };
    // Expected values are listed as autoPath, operation, shift, configurationVersion, hashVersion.
    // The version is 3 in every row because reading upgrades it. In the last two rows 1e300 is
    // clamped to 0xFFFFFFFF, true counts as version 1 and so gives shift None, and 4294967302
    // keeps only its low 32 bits, 6.
    const Row rows[] = {
        {"empty document",
         "{}",
         {ReplacementAutoPath::Lumo, ReplacementOperation::Stream, ReplacementShift::Half, 3, 5}},
        {"empty configuration",
         R"({"configuration":{}})",
         {ReplacementAutoPath::Lumo, ReplacementOperation::Stream, ReplacementShift::None, 3, 1}},
        {"version 3 without shift",
         R"({"configuration":{"configurationVersion":3}})",
         {ReplacementAutoPath::Lumo, ReplacementOperation::Stream, ReplacementShift::Half, 3, 1}},
        {"version 2 without shift",
         R"({"configuration":{"configurationVersion":2,"hashVersion":4}})",
         {ReplacementAutoPath::Lumo, ReplacementOperation::Stream, ReplacementShift::None, 3, 4}},
        {"huge fraction saturates",
         R"({"configuration":{"hashVersion":1e300,"autoPath":"rice"}})",
         {ReplacementAutoPath::Rice, ReplacementOperation::Stream, ReplacementShift::None, 3, 0xFFFFFFFF}},
        {"boolean and wide integer",
         R"({"configuration":{"configurationVersion":true,"hashVersion":4294967302}})",
         {ReplacementAutoPath::Lumo, ReplacementOperation::Stream, ReplacementShift::None, 3, 6}},
    };
    for (const Row& row : rows) EXPECT_EQ(read(row.text).config, row.expected) << row.name;

    // The library's default object type sorts its keys, so the dump has one fixed text that can be
    // compared whole.
    const json empty = written(read("{}"));
    EXPECT_EQ(empty.dump(), R"({"configuration":{"autoPath":"lumo","configurationVersion":3,"defaultOperation":)"
                            R"("stream","defaultShift":"half","hashVersion":5},"extraFiles":[],"operationFilters":[],)"
                            R"("shiftFilters":[],"textures":[]})");
    // The saved document claims version 3, whose implied shift would be "half"; writing "none"
    // explicitly is what preserves the old behaviour.
    const json old = written(read(R"({"configuration":{}})"));
    EXPECT_EQ(old["configuration"]["defaultShift"], "none") << "an old pack keeps its meaning when saved";
    EXPECT_EQ(old["configuration"]["hashVersion"], 1);
}

TEST(ReplacementDatabaseJson, EntriesFiltersAndSpellings) {
    const ReplacementDatabase database = read(R"({
        "textures": [
            {"path": "a\\b", "hashes": {"lumov1": "00000000000000ff"}},
            {"hashes": {"lumov1": "1", "lumo": "2"}, "operation": "Stream", "shift": "halfish"},
            {"operation": 1, "shift": "half"}
        ],
        "operationFilters": [{"wildcard": "ui\\*"}],
        "shiftFilters": [{"wildcard": "x"}],
        "extraFiles": ["notes.txt"],
        "unknown": {"dropped": true}
    })");
    ASSERT_EQ(database.textures.size(), 3u);
    EXPECT_EQ(database.textures[0].path, "a\\b") << "paths keep their separators";
    EXPECT_EQ(database.textures[0].hashes.lumo, "00000000000000ff");
    EXPECT_EQ(database.textures[0].operation, ReplacementOperation::Auto);
    // Both spellings of the key are present with different values, and "lumo" takes precedence.
    EXPECT_EQ(database.textures[1].hashes.lumo, "2");
    // The key is present, so the Auto fallback does not apply and the unrecognised text becomes
    // the first enumerator.
    EXPECT_EQ(database.textures[1].operation, ReplacementOperation::Preload) << "capital letter";
    EXPECT_EQ(database.textures[1].shift, ReplacementShift::None) << "misspelt";
    // The number 1 is not taken as an enumerator's value, which would have been Stream; anything
    // but a string gives the first one.
    EXPECT_EQ(database.textures[2].operation, ReplacementOperation::Preload) << "number";
    EXPECT_EQ(database.textures[2].shift, ReplacementShift::Half);
    EXPECT_EQ(database.operationFilters[0].wildcard, "ui/*");
    EXPECT_EQ(database.operationFilters[0].operation, ReplacementOperation::Stream);
    EXPECT_EQ(database.shiftFilters[0].shift, ReplacementShift::Half);

    const json out = written(database);
    // Read from "lumov1" but saved as "lumo". An empty rice is still written, while Auto operation
    // and shift are omitted.
    EXPECT_EQ(out["textures"][0].dump(), R"({"hashes":{"lumo":"00000000000000ff","rice":""},"path":"a\\b"})");
    EXPECT_FALSE(out.contains("unknown"));
    EXPECT_EQ(read(out.dump()), database) << "written and read back";
}

// Callers see these messages, so the test pins their endings; the part before them, with the
// library's error number and context, is left open.
TEST(ReplacementDatabaseJson, WrongTypesRaiseTheLibrarysErrors) {
    struct Row {
        const char* name;
        std::string text;
        std::string message_end;
    };
    // The "value()" messages come from require_object, the array one from require_array, and the
    // string and number ones from the final get call of the key's type.
    const Row rows[] = {
        {"textures as object", R"({"textures":{}})", "type must be array, but is object"},
        {"path as number", R"({"textures":[{"path":5}]})", "type must be string, but is number"},
        {"version as string", R"({"configuration":{"configurationVersion":"3"}})",
         "type must be number, but is string"},
        {"texture as string", R"({"textures":["a"]})", "cannot use value() with string"},
        {"document as array", R"([1])", "cannot use value() with array"},
    };
    for (const Row& row : rows) {
        try {
            read(row.text);
            ADD_FAILURE() << row.name << ": no error";
        } catch (const json::type_error& e) {
            EXPECT_TRUE(std::string(e.what()).ends_with(row.message_end)) << row.name << ": " << e.what();
        }
    }
}

TEST(ReplacementDatabaseEntries, HashesAndReplacement) {
    ReplacementDatabase database = read(R"({"textures":[
        {"path":"first","hashes":{"lumo":"00000000000000aa"}},
        {"path":"second","hashes":{"lumo":"00000000000000AA"}},
        {"path":"no hash"}]})");
    // Both texts parse to 0xaa despite the different case, and the later entry wins the index.
    EXPECT_EQ(database.getReplacement(0xaa).path, "second");
    EXPECT_EQ(database.hashToIndex.size(), 1u) << "an empty lumo text has no key";
    EXPECT_TRUE(database.getReplacement(0x55).hashes.lumo.empty());
    ReplacementTexture third{"third", {"aa", ""}, ReplacementOperation::Stall, ReplacementShift::None};
    // The short text "aa" parses to the same key, so entry 1 is replaced and the list does not
    // grow.
    EXPECT_EQ(database.addReplacement(third), 1u);
    EXPECT_EQ(database.textures.size(), 3u);
    EXPECT_EQ(database.textures[1].path, "third");
    // The list already holds three entries, including the one without a hash, so the new one gets
    // index 3.
    EXPECT_EQ(database.addReplacement(ReplacementTexture{"new", {"bb", ""}}), 3u);

    struct Row {
        const char* text;
        uint64_t hash;
    };
    // "  -1" skips the blanks and wraps round to the largest value; eighteen f digits overflow 64
    // bits and are clamped to the same value. "zz" has no digits and gives 0.
    const Row rows[] = {{"", 0},        {"0x1F", 31}, {"  -1", UINT64_MAX}, {"ffffffffffffffffff", UINT64_MAX},
                        {"12zz", 0x12}, {"zz", 0}};
    for (const Row& row : rows) EXPECT_EQ((ReplacementHashes{row.text, ""}.lumoHash()), row.hash) << row.text;
    EXPECT_EQ(hashToString(255), "00000000000000ff");
}

TEST(ReplacementDatabaseJson, WrittenTextEqualsPythonsSortedDump) {
    platform::testing::ScratchFolder folder{"database_json"};
    ReplacementDatabase database;
    database.config.defaultShift = ReplacementShift::None;
    database.textures.push_back({"textures/\xC3\xA9t\xC3\xA9/a",
                                 {"0123456789abcdef", "abc#1"},
                                 ReplacementOperation::Stall,
                                 ReplacementShift::Auto});
    // Covers characters JSON must escape: a tab, quotes, a backslash and a control character with
    // no short form.
    database.textures.push_back({"tab\there \"quoted\" \\ \x01", {"", ""}});
    database.operationFilters.push_back({"ui/*", ReplacementOperation::Preload});
    database.shiftFilters.push_back({"*.png", ReplacementShift::Half});
    database.extraFiles = {"readme.txt", "\xE2\x9C\x93"};
    // Python's print ends its output with a newline, so one is added here for the exact
    // comparison.
    const std::string text = written(database).dump(4) + "\n";
    platform::testing::write_file(folder / "lumo.json", text);
    // ensure_ascii=False, sorted keys and an indent of 4 match dump(4). The script reads the file
    // just written, so this also checks that another parser accepts it.
    const std::string command =
        "python3 -c \"import json,sys; print(json.dumps(json.load(open(sys.argv[1], encoding='utf-8')), "
        "sort_keys=True, indent=4, ensure_ascii=False))\" '" +
        (folder / "lumo.json").string() + "' > '" + (folder / "python.json").string() + "'";
    // Stops the test here if the command fails, before its output is compared.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(platform::testing::file_text(folder / "python.json").value_or(""), text);
}

}  // namespace
}  // namespace Lumo
