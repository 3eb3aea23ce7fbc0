// The cartridge's Controller Pak segment (cartridge_writer.hpp): the game's identity on a pak (its
// file's name, extension, company and game codes) and the table that turns pak character codes into
// text; the pak screen that runs the save flow while it is open and ends it by the flow's exit code;
// its file list page and its message page, whose elements show the fields the flow fills (the
// heading, the message, the confirmation, the extra text, the B and Z labels, each line's name and
// size, the free pages); the two format strings of the list; and the messages the flow names.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "controller/pak_saves.hpp"
#include "game/routines.hpp"
#include "kiln/rdram.hpp"
#include "screens/match_screens.hpp"
#include "screens/screens.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

using namespace cartridge;

// A text at a fixed address, which must end before `next`, the text the game names after it.
void fixed_text(CartridgeWriter& w, uint32_t at, uint32_t next, std::string_view chars) {
    if (at + chars.size() + 1 > next)
        throw std::length_error("The pak text at " + std::to_string(at) + " runs into the next one");
    w.put_chars(at, chars);
    kiln::write8(w.data(), at + chars.size(), 0);
}

// The messages, in the order of their addresses; each ends before the next one's start.
constexpr std::pair<uint32_t, std::string_view> kMessages[] = {
    {0x8011F2A8, "CONTROLLER PAK"},
    {0x8011F2C4, "NO SAVE FILE"},
    {0x8011F2E8, "FILES"},
    {0x8011F2F0, "THE PAK IS FULL. DELETE A FILE TO MAKE ROOM FOR THE SAVE FILE."},
    {0x8011F37C, "A: DELETE THE CHOSEN FILE"},
    {0x8011F3D8, "A: OK"},
    {0x8011F3E0, "A: TRY AGAIN"},
    {0x8011F3FC, "NO CONTROLLER PAK. INSERT ONE."},
    {0x8011F434, "STILL NO CONTROLLER PAK."},
    {0x8011F470, "THE PAK COULD NOT BE READ."},
    {0x8011F4A0, "THE PAK DOES NOT ANSWER."},
    {0x8011F4D8, "THE PAK IS DAMAGED."},
    {0x8011F4F8, "Z: REPAIR IT"},
    {0x8011F51C, "CREATE A SAVE FILE ON THE PAK?"},
    {0x8011F55C, "THERE IS NO SAVE FILE ON THE PAK."},
    {0x8011F5BC, "SAVE FILE LOADED."},
    {0x8011F5DC, "LOADED"},
    {0x8011F5F4, "THE PAK IS REPAIRED."},
    {0x8011F61C, "ANOTHER PAK IS IN."},
    {0x8011F644, "SAVE"},
    {0x8011F650, "SAVE YOUR PROGRESS?"},
};
constexpr uint32_t kMessagesEnd = 0x8011F690;

// The pak's character codes the game's name and the list's names use: 15 a space, 16 to 25 the
// digits, 26 to 51 the letters, then the symbols.
constexpr std::string_view kPakCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#'*+,-./:=?@";
constexpr uint8_t kFirstDigitCode = 16;
uint8_t pak_code(char c) { return static_cast<uint8_t>(kFirstDigitCode + kPakCharacters.find(c)); }

constexpr uint32_t kUp = 0x0800 | ui::kStickUp, kDown = 0x0400 | ui::kStickDown;
constexpr uint32_t kActs = ui::kButtonA | ui::kButtonStart | ui::kButtonZ;

// The page fields' wrapped texts: a text word, then the wrapping width and the line height.
constexpr uint32_t kWrapped[] = {0x8011F834, 0x8011F83C, 0x8011F844, 0x8011F84C};
constexpr uint32_t kLineSizes = 0x8011F820, kFreePages = 0x8011F828;
constexpr uint32_t kFirstLabel = 0x8011F82C, kSecondLabel = 0x8011F830;
constexpr uint32_t kMessage = kWrapped[0], kHeading = kWrapped[1], kConfirm = kWrapped[2], kExtra = kWrapped[3];
constexpr uint32_t kLineTexts = 0x803A62D0;
// The message page's list lies after the screen's fields; the list page's ends with the four lines'
// page counts, whose kinds the list's fill sets.
constexpr uint32_t kMessageList = 0x8011F854;
constexpr uint32_t kLineCounts = 0x8011F9EC;
// The pak screen's own list and scripts go after the list page, where no routine names anything.
constexpr uint32_t kOwnRecords = 0x8011FA5C, kOwnRecordsEnd = 0x8011FB40;

class Records {
public:
    explicit Records(CartridgeWriter& w) : w_(w) {}
    uint32_t words(std::initializer_list<uint32_t> values) {
        const uint32_t at = take(4 * static_cast<uint32_t>(values.size()));
        uint32_t i = 0;
        for (uint32_t v : values) kiln::write32(w_.data(), at + 4 * i++, v);
        return at;
    }
    uint32_t list(std::initializer_list<Element> elements) {
        const uint32_t at = take(16 * static_cast<uint32_t>(elements.size() + 1));
        w_.put_elements(at, std::span(elements.begin(), elements.size()));
        return at;
    }

private:
    uint32_t take(uint32_t bytes) {
        const uint32_t at = next_;
        next_ += (bytes + 3) & ~3u;
        if (next_ > kOwnRecordsEnd) throw std::length_error("The pak screen's records outgrow their room");
        return at;
    }
    CartridgeWriter& w_;
    uint32_t next_ = kOwnRecords;
};

}  // namespace

void plant_pak(CartridgeWriter& w) {
    for (uint32_t i = 0; i < std::size(kMessages); ++i) {
        const uint32_t next = i + 1 < std::size(kMessages) ? kMessages[i + 1].first : kMessagesEnd;
        fixed_text(w, kMessages[i].first, next, kMessages[i].second);
    }
    fixed_text(w, 0x80074034, 0x8007403C, "%2d. ");
    fixed_text(w, 0x8007403C, 0x80074050, "DELETE %s?");

    // The game's file: HARROWMARK.A of company 0x3459, game NHME.
    constexpr std::string_view kName = "HARROWMARK";
    for (uint32_t i = 0; i < kName.size(); ++i) kiln::write8(w.data(), kPakGameName + i, pak_code(kName[i]));
    kiln::write8(w.data(), kPakExtension, pak_code('A'));
    kiln::write16(w.data(), kPakCompanyCode, 0x3459);
    kiln::write32(w.data(), kPakGameCode, 0x4E484D45);
    for (uint32_t i = 0; i < kPakCharacters.size(); ++i)
        kiln::write8(w.data(), kPakTextTable + kFirstDigitCode + i, static_cast<uint8_t>(kPakCharacters[i]));

    for (uint32_t at : kWrapped) {
        kiln::write16(w.data(), at + 4, 240);
        kiln::write16(w.data(), at + 6, 10);
    }
    // The B and Z labels are the buttons' icons, here the level's picture.
    for (uint32_t label : {match_ui::kLabelB, match_ui::kLabelZ})
        for (uint32_t i = 0; i < 28; i += 4)
            kiln::write32(w.data(), label + i, kiln::read32(w.data(), kLevelMapPicture + i));

    const uint32_t style = w.constant({0, 0x3F800000, 0x3F800000});
    const uint32_t backdrop = w.constant({0x011800C0, 0x202030FF});

    // The pak screen: while no page of its own is open its per-frame routine runs the flow, and once
    // the flow is over its exit code ends it.
    Records own(w);
    const uint32_t leave = own.words({7 << 16, 0, kUiGetExitCode, 0, 7 << 16, 0, kPakFlowExit, 0});
    kiln::write32(w.data(), leave + 12, leave + 16);
    const uint32_t pak_list = own.list({
        {3, 0, 20, 20, backdrop, own.words({leave, 0, 0, 0, 0})},
        {2, 0, 0, 0, style},
        {6, 0x01, 160, 28, w.text("CONTROLLER PAK")},
    });
    w.screen(match_ui::kPakScreen, pak_list, w.constant({0, 0, 0, 0, 0, 0, 0}));
    kiln::write32(w.data(), match_ui::kPakScreen + 0x10, w.constant({kPakFlowStep, 0, 0, 0, 0}));

    // Both pages act on A, Start and Z through their confirmation, the one element to focus, and on
    // B through the screen; the list's up and down move its selection.
    const uint32_t acts = own.words({0, 0, kPakPageInput, 0, 0});
    w.put_elements(kMessageList, {
                                     {2, 0, 0, 0, style},
                                     {9, 0x01, 40, 50, kHeading},
                                     {9, 0x01, 40, 80, kMessage},
                                     {9, 0x01, 40, 130, kExtra},
                                     {9, 0x90, 40, 180, kConfirm, acts},
                                     {13, 0, 200, 176, kFirstLabel},
                                     {13, 0, 240, 176, kSecondLabel},
                                 });
    w.screen(match_ui::kPakMessagePage, kMessageList, w.constant({0, 0, ui::kButtonB, 0, kActs, 0, 0}));
    kiln::write32(w.data(), match_ui::kPakMessagePage + 0x10, w.constant({0, 0, 0, 0, kPakPageInput}));

    const Element before_counts[] = {
        {2, 0, 0, 0, style},
        {9, 0x01, 40, 46, kHeading},
        {4, 0x10, 200, 62, w.text("FREE")},
        {8, 0x01, 250, 62, w.constant({kFreePages, 0x00300000})},
        {4, 0x01, 40, 78, kLineTexts},
        {4, 0x01, 40, 92, kLineTexts + 32},
        {4, 0x01, 40, 106, kLineTexts + 64},
        {4, 0x01, 40, 120, kLineTexts + 96},
        {9, 0x01, 40, 144, kMessage},
        {9, 0x90, 40, 180, kConfirm, acts},
        {13, 0, 200, 176, kFirstLabel},
    };
    const uint32_t list_at = kLineCounts - 16 * static_cast<uint32_t>(std::size(before_counts));
    if (list_at < match_ui::kPakMessagePage + 0x1C)
        throw std::length_error("The pak list page's elements run into the message page");
    Element elements[std::size(before_counts) + 4];
    std::copy(std::begin(before_counts), std::end(before_counts), elements);
    for (uint32_t k = 0; k < 4; ++k)
        elements[std::size(before_counts) + k] = {8, 0x01, 260, static_cast<int16_t>(78 + 14 * k),
                                                  w.constant({kLineSizes + 2 * k, 0x00300000})};
    w.put_elements(list_at, elements);
    w.screen(match_ui::kPakListPage, list_at, w.constant({kUp, kDown, ui::kButtonB, 0, kActs, 0, 0}));
    kiln::write32(w.data(), match_ui::kPakListPage + 0x10, w.constant({0, kPakListUp, kPakListDown, 0, kPakPageInput}));
}

}  // namespace game::testing
