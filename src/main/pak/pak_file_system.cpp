/*
 * Answers the game's file calls on an in-memory pak image and saves the image after each change. A
 * file call decodes registers and emulated stack, checks those values, the record and the
 * accessory, and only then takes the pak mutex and works on the channel's image. pak_init has to
 * come first: it loads the image and sets the status word that check_record demands of the other
 * file calls. A directory entry names a file and holds its start link, from which
 * pak_follow_inode_chain collects the pages; allocation and deletion edit both tables and save
 * once at the end.
 */
#include "pak/pak_file_system.hpp"

#include <algorithm>
#include <array>
#include <atomic>

#include "kiln/arguments.hpp"
#include "kiln/rdram.hpp"

namespace hmcf::pak {

namespace {

// Atomic because the host stores it while game threads may be reading it. It is read before the
// pak mutex is taken, so that mutex does not protect it.
std::atomic<AccessoryQuery> accessory_query{nullptr};

// These values must match what the installed getter returns. A value other than these three is
// treated like an empty port.
constexpr uint32_t kAccessoryControllerPak = 0;
constexpr uint32_t kAccessoryRumblePak = 1;
constexpr uint32_t kAccessoryNone = 2;

// The pointer is loaded once into a local, so the null test and the call see the same getter even
// if set_accessory_query stores null in between.
uint32_t accessory(int port) {
    const AccessoryQuery query = accessory_query.load(std::memory_order_acquire);
    return query != nullptr ? query(port) : kAccessoryNone;
}

// Whether [address, address + size) lies in the RDRAM the program maps.
bool in_rdram(uint32_t address, uint64_t size) {
    // The sum is taken in 64 bits: in 32 bits, 0xFFFFFFF0 + 0x20 would wrap to 0x10 and pass the
    // upper test. The end is exclusive, so a range may finish exactly on the last mapped byte.
    return address >= kiln::kKseg0Base &&
           uint64_t{address} + size <= uint64_t{kiln::kKseg0Base} + kiln::kRdramCommittedSize;
}

// The stack argument at sp + offset, or nothing when the stack lies outside RDRAM.
std::optional<uint32_t> stack_word(const uint8_t* rdram, const RegisterContext* ctx, uint32_t offset) {
    // Only the low 32 bits of the stack pointer form the address. The caller's first four
    // arguments travel in registers but keep 16 bytes of stack reserved, so the fifth argument is
    // at offset 0x10, the sixth at 0x14 and the seventh at 0x18.
    const uint32_t address = static_cast<uint32_t>(ctx->r29) + offset;
    if (!in_rdram(address, 4)) return std::nullopt;
    return kiln::read32(rdram, address);
}

// The four values that together identify a file. Name and extension are raw bytes of fixed length,
// compared in full with their padding, so no terminator is needed and a 16-character name fits.
struct FileKey {
    uint16_t company = 0;
    uint32_t game_code = 0;
    std::array<uint8_t, 16> name{};
    std::array<uint8_t, 4> ext{};
};

// Name and extension copied from RDRAM; false when either lies outside it.
bool read_key_strings(const uint8_t* rdram, uint32_t name_address, uint32_t ext_address, FileKey& key) {
    // Both ranges are checked before either copy, so a refused call leaves the key's strings
    // untouched.
    if (!in_rdram(name_address, key.name.size()) || !in_rdram(ext_address, key.ext.size())) return false;
    kiln::copy_from_rdram(rdram, name_address, key.name.data(), key.name.size());
    kiln::copy_from_rdram(rdram, ext_address, key.ext.data(), key.ext.size());
    return true;
}

// The checks every call but the initialisation makes first: an initialised record on channel 0 to 3
// whose port holds a Controller Pak. Gives the error code, or nothing with the channel set.
std::optional<uint32_t> check_record(const uint8_t* rdram, uint32_t pfs, int& channel) {
    // The bounds test has to precede the two reads, since the record's address comes straight from
    // the game.
    if (!in_rdram(pfs, PfsField::kSize)) return kPakInvalid;
    const uint32_t status = kiln::read32(rdram, pfs + PfsField::kStatus);
    channel = kiln::reads32(rdram, pfs + PfsField::kChannel);
    // The channel later indexes the ports and the images, so it must be proved to be 0 to 3 before
    // the accessory query. When an error is returned, the caller's channel may hold an unchecked
    // value and must not be used.
    if ((status & 1) == 0 || channel < 0 || channel > 3) return kPakInvalid;
    // A Rumble Pak gets the same answer as an empty port here; only pak_init tells the two apart.
    if (accessory(channel) != kAccessoryControllerPak) return kPakNoPak;
    return std::nullopt;
}

// The entry number is not checked here; callers pass 0 to kDirEntryCount - 1.
uint32_t dir_entry_offset(int entry) { return kDirOffset + kDirEntrySize * static_cast<uint32_t>(entry); }

uint32_t entry_game_code(const Image& image, int entry) { return image_u32(image, dir_entry_offset(entry)); }
uint16_t entry_company(const Image& image, int entry) { return image_u16(image, dir_entry_offset(entry) + 4); }

// Entry layout: game code at 0, company at 4, start link at 6 (bank byte, then page byte), state
// byte at 8, extension at 12, name at 16. The caller updates the page table and saves the image.
void write_dir_entry(Image& image, int entry, const FileKey& key, uint8_t start_page) {
    const uint32_t at = dir_entry_offset(entry);
    // Clearing the whole entry first leaves bytes 9 to 11 zero, whatever an earlier file or
    // program put there.
    std::fill_n(image.begin() + at, kDirEntrySize, uint8_t{0});
    set_image_u32(image, at, key.game_code);
    set_image_u16(image, at + 4, key.company);
    image[at + 6] = 0;
    image[at + 7] = start_page;
    image[at + 8] = 2;
    std::copy(key.ext.begin(), key.ext.end(), image.begin() + at + 12);
    std::copy(key.name.begin(), key.name.end(), image.begin() + at + 16);
}

// The inverse of write_dir_entry for the identifying fields. It also decodes a free entry, so
// callers test the two codes for zero before they use the key.
FileKey entry_key(const Image& image, int entry) {
    const uint32_t at = dir_entry_offset(entry);
    FileKey key;
    key.game_code = entry_game_code(image, entry);
    key.company = entry_company(image, entry);
    std::copy_n(image.begin() + at + 12, 4, key.ext.begin());
    std::copy_n(image.begin() + at + 16, 16, key.name.begin());
    return key;
}

uint32_t free_data_pages(const Image& image) {
    uint32_t count = 0;
    // The count starts at the first data page because the table's earlier slots belong to system
    // pages, which no file may take.
    for (uint32_t page = kFirstDataPage; page < kPageCount; page++) {
        if (image_u16(image, kInodePage + 2 * page) == kInodeFree) count++;
    }
    return count;
}

// Returns void, so a handler can set v0 and leave in a single return statement.
void set_result(RegisterContext* ctx, uint32_t code) { kiln::ret_u32(ctx, code); }

}  // namespace

// The release store pairs with the acquire load in accessory(), so whatever the host prepared
// before installing the getter is visible to the thread that calls it. Passing null makes every
// port report no accessory again.
void set_accessory_query(AccessoryQuery query) { accessory_query.store(query, std::memory_order_release); }

int pak_find_dir_entry(const Image& image, uint16_t company, uint32_t game_code, std::span<const uint8_t, 16> name,
                       std::span<const uint8_t, 4> ext) {
    for (int entry = 0; entry < static_cast<int>(kDirEntryCount); entry++) {
        const uint32_t at = dir_entry_offset(entry);
        const uint32_t entry_code = image_u32(image, at);
        const uint16_t entry_company_code = image_u16(image, at + 4);
        // The zero tests keep a search for code 0 from matching a free entry. pak_find_file relies
        // on them, since it does not check the codes itself.
        if (entry_code == 0 || entry_code != game_code) continue;
        if (entry_company_code == 0 || entry_company_code != company) continue;
        if (!std::equal(name.begin(), name.end(), image.begin() + at + 16)) continue;
        if (!std::equal(ext.begin(), ext.end(), image.begin() + at + 12)) continue;
        return entry;
    }
    return -1;
}

// A link holds the bank in its high byte and the page in its low byte. With start 0x0005, page 5
// linking to 0x0006 and page 6 to kInodeLast, the result is {5, 6}. The whole list is built before
// it is returned, so a caller may overwrite the links while going through it.
std::vector<uint32_t> pak_follow_inode_chain(const Image& image, uint16_t start) {
    std::vector<uint32_t> pages;
    uint16_t value = start;
    while (value != kInodeLast) {
        const uint32_t bank = value >> 8;
        const uint32_t page = value & 0xFFu;
        // A page past the image would send reads and writes outside it; a chain longer than the data
        // pages must loop.
        if (bank != 0 || page < kFirstDataPage || page >= kPageCount || pages.size() >= kDataPageCount) return {};
        pages.push_back(page);
        value = image_u16(image, kInodePage + 2 * page);
    }
    return pages;
}

// Long division one bit at a time, keeping the remainder below 32. For address 1 the single set
// bit enters at bit 5 and is shifted five times to 0x20; the XOR with 0x35 then leaves 0x15, the
// code.
uint8_t pak_crc5(uint16_t address) {
    // The 11 address bits followed by five zero bits, divided by x^5 + x^4 + x^2 + 1.
    uint32_t remainder = 0;
    const uint32_t message = static_cast<uint32_t>(address & 0x7FFu) << 5;
    for (int bit = 15; bit >= 0; bit--) {
        remainder = (remainder << 1) | ((message >> bit) & 1u);
        // Bit 5 set means the generator fits once; the XOR subtracts it and clears that bit.
        if (remainder & 0x20u) remainder ^= 0x35u;
    }
    return static_cast<uint8_t>(remainder & 0x1Fu);
}

}  // namespace hmcf::pak

using namespace hmcf::pak;

void pak_init(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t queue = kiln::arg_u32(ctx, 0);
    const uint32_t pfs = kiln::arg_u32(ctx, 1);
    const uint32_t channel = kiln::arg_u32(ctx, 2);
    // The channel is unsigned here, so a negative argument becomes a huge number and is refused
    // too. This must come before the accessory query, which takes a port number.
    if (channel >= 4) return set_result(ctx, kPakControllerFailure);
    if (!in_rdram(pfs, PfsField::kSize)) return set_result(ctx, kPakInvalid);
    const uint32_t held = accessory(static_cast<int>(channel));
    if (held == kAccessoryRumblePak) return set_result(ctx, kPakWrongAccessory);
    if (held != kAccessoryControllerPak) return set_result(ctx, kPakNoPak);

    // Loading replaces the image that other threads' calls use, so the lock covers the load and
    // the copies taken from it.
    std::lock_guard lock(pak_mutex());
    const int port = static_cast<int>(channel);
    pak_load_image(port);
    const Image& image = pak_image(port);
    // This sets the status bit check_record looks for. A refused pak_init returns before this
    // point and leaves the record as it was.
    kiln::write32(rdram, pfs + PfsField::kStatus, 1);
    kiln::write32(rdram, pfs + PfsField::kQueue, queue);
    kiln::write32(rdram, pfs + PfsField::kChannel, channel);
    kiln::copy_to_rdram(rdram, pfs + PfsField::kId, image.data() + 0x20, 32);
    kiln::copy_to_rdram(rdram, pfs + PfsField::kLabel, image.data(), 32);
    // Offset 0x3B is byte 27 of the 32-byte block at 0x20 that was just copied into the record.
    kiln::write32(rdram, pfs + PfsField::kVersion, image[0x3B]);
    kiln::write32(rdram, pfs + PfsField::kDirSize, kDirEntryCount);
    // Positions in units of 32 bytes.
    kiln::write32(rdram, pfs + PfsField::kInodeTable, 8);
    kiln::write32(rdram, pfs + PfsField::kMinodeTable, 16);
    kiln::write32(rdram, pfs + PfsField::kDirTable, 24);
    kiln::write32(rdram, pfs + PfsField::kInodeStartPage, kFirstDataPage);
    kiln::write8(rdram, pfs + PfsField::kBanks, 1);
    kiln::write8(rdram, pfs + PfsField::kActiveBank, 0);
    set_result(ctx, kPakOk);
}

void pak_free_blocks(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pfs = kiln::arg_u32(ctx, 0);
    const uint32_t out = kiln::arg_u32(ctx, 1);
    int channel = 0;
    if (auto error = check_record(rdram, pfs, channel)) return set_result(ctx, *error);
    if (!in_rdram(out, 4)) return set_result(ctx, kPakInvalid);
    std::lock_guard lock(pak_mutex());
    // The answer is in bytes: 123 free pages give 123 x 256 = 31488.
    kiln::write32(rdram, out, free_data_pages(pak_image(channel)) * kPageSize);
    set_result(ctx, kPakOk);
}

void pak_allocate_file(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pfs = kiln::arg_u32(ctx, 0);
    FileKey key;
    key.company = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    key.game_code = kiln::arg_u32(ctx, 2);
    const uint32_t name_address = kiln::arg_u32(ctx, 3);
    const auto ext_address = stack_word(rdram, ctx, 0x10);
    const auto size_word = stack_word(rdram, ctx, 0x14);
    const auto file_no_address = stack_word(rdram, ctx, 0x18);
    if (!ext_address || !size_word || !file_no_address) return set_result(ctx, kPakInvalid);
    const int32_t size = static_cast<int32_t>(*size_word);
    // Zero codes would make an entry that the search skips. A size below 1 would need no page, and
    // the linking below assumes at least one.
    if (key.company == 0 || key.game_code == 0 || size < 1) return set_result(ctx, kPakInvalid);
    int channel = 0;
    if (auto error = check_record(rdram, pfs, channel)) return set_result(ctx, *error);
    if (!read_key_strings(rdram, name_address, *ext_address, key) || !in_rdram(*file_no_address, 4))
        return set_result(ctx, kPakInvalid);

    std::lock_guard lock(pak_mutex());
    Image& image = pak_image(channel);
    // Tested before the directory is searched for room, so an existing file is reported as such
    // even when the directory is full.
    if (pak_find_dir_entry(image, key.company, key.game_code, key.name, key.ext) >= 0)
        return set_result(ctx, kPakExists);
    int free_entry = -1;
    for (int entry = 0; entry < static_cast<int>(kDirEntryCount); entry++) {
        const uint32_t at = dir_entry_offset(entry);
        // An entry counts as free only when game code and company, its first six bytes, are all
        // zero.
        if (std::all_of(image.begin() + at, image.begin() + at + 6, [](uint8_t b) { return b == 0; })) {
            free_entry = entry;
            break;
        }
    }
    if (free_entry < 0) return set_result(ctx, kPakDirFull);
    // Rounds up to whole pages: 1 and 256 bytes need one, 300 bytes need (300 + 255) >> 8 = 2.
    const uint32_t needed = (static_cast<uint32_t>(size) + kPageSize - 1) >> 8;
    // Space is checked before any link is written, so a full pak needs no undoing.
    if (free_data_pages(image) < needed) return set_result(ctx, kPakDataFull);

    uint32_t first = 0;
    uint32_t previous = 0;
    uint32_t taken = 0;
    // Takes the lowest free pages. Each page's link is written when the next one is found, so a
    // file can step over pages in use: with 5 and 7 free and 6 taken, page 5 links to 7.
    for (uint32_t page = kFirstDataPage; page < kPageCount && taken < needed; page++) {
        if (image_u16(image, kInodePage + 2 * page) != kInodeFree) continue;
        if (taken == 0) {
            first = page;
        } else {
            set_image_u16(image, kInodePage + 2 * previous, static_cast<uint16_t>(page));
        }
        previous = page;
        taken++;
    }
    set_image_u16(image, kInodePage + 2 * previous, kInodeLast);
    // Runs after the last link is set, because the table's checksum and second copy are made from
    // the finished links.
    pak_update_inode_table(image);
    write_dir_entry(image, free_entry, key, static_cast<uint8_t>(first));
    pak_save_image(channel);
    kiln::write32(rdram, *file_no_address, static_cast<uint32_t>(free_entry));
    set_result(ctx, kPakOk);
}

void pak_delete_file(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pfs = kiln::arg_u32(ctx, 0);
    FileKey key;
    key.company = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    key.game_code = kiln::arg_u32(ctx, 2);
    const uint32_t name_address = kiln::arg_u32(ctx, 3);
    const auto ext_address = stack_word(rdram, ctx, 0x10);
    if (!ext_address) return set_result(ctx, kPakInvalid);
    if (key.company == 0 || key.game_code == 0) return set_result(ctx, kPakInvalid);
    int channel = 0;
    if (auto error = check_record(rdram, pfs, channel)) return set_result(ctx, *error);
    if (!read_key_strings(rdram, name_address, *ext_address, key)) return set_result(ctx, kPakInvalid);

    std::lock_guard lock(pak_mutex());
    Image& image = pak_image(channel);
    const int entry = pak_find_dir_entry(image, key.company, key.game_code, key.name, key.ext);
    if (entry < 0) return set_result(ctx, kPakInvalid);
    const uint32_t at = dir_entry_offset(entry);
    // The pages must be freed while the entry still holds its start link. A broken chain yields no
    // pages, so then only the entry is removed and the table's links stay as they are.
    for (uint32_t page : pak_follow_inode_chain(image, image_u16(image, at + 6)))
        set_image_u16(image, kInodePage + 2 * page, kInodeFree);
    pak_update_inode_table(image);
    std::fill_n(image.begin() + at, kDirEntrySize, uint8_t{0});
    pak_save_image(channel);
    set_result(ctx, kPakOk);
}

void pak_file_state(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pfs = kiln::arg_u32(ctx, 0);
    const int32_t file_no = kiln::arg_s32(ctx, 1);
    const uint32_t out = kiln::arg_u32(ctx, 2);
    if (file_no < 0 || file_no >= static_cast<int32_t>(kDirEntryCount)) return set_result(ctx, kPakInvalid);
    int channel = 0;
    if (auto error = check_record(rdram, pfs, channel)) return set_result(ctx, *error);
    if (!in_rdram(out, PfsStateField::kSize)) return set_result(ctx, kPakInvalid);

    std::lock_guard lock(pak_mutex());
    const Image& image = pak_image(channel);
    const FileKey key = entry_key(image, file_no);
    // A free entry is an invalid argument, while an entry in use with a broken chain is reported
    // as inconsistent.
    if (key.game_code == 0 || key.company == 0) return set_result(ctx, kPakInvalid);
    const std::vector<uint32_t> pages = pak_follow_inode_chain(image, image_u16(image, dir_entry_offset(file_no) + 6));
    if (pages.empty()) return set_result(ctx, kPakInconsistent);
    // The size counts whole pages, so a file allocated with 300 bytes reports 512.
    kiln::write32(rdram, out + PfsStateField::kFileSize, static_cast<uint32_t>(pages.size()) * kPageSize);
    kiln::write32(rdram, out + PfsStateField::kGameCode, key.game_code);
    kiln::write16(rdram, out + PfsStateField::kCompanyCode, key.company);
    kiln::copy_to_rdram(rdram, out + PfsStateField::kExtName, key.ext.data(), key.ext.size());
    kiln::copy_to_rdram(rdram, out + PfsStateField::kGameName, key.name.data(), key.name.size());
    set_result(ctx, kPakOk);
}

void pak_find_file(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pfs = kiln::arg_u32(ctx, 0);
    FileKey key;
    key.company = static_cast<uint16_t>(kiln::arg_u32(ctx, 1));
    key.game_code = kiln::arg_u32(ctx, 2);
    const uint32_t name_address = kiln::arg_u32(ctx, 3);
    const auto ext_address = stack_word(rdram, ctx, 0x10);
    const auto file_no_address = stack_word(rdram, ctx, 0x14);
    if (!ext_address || !file_no_address) return set_result(ctx, kPakInvalid);
    int channel = 0;
    if (auto error = check_record(rdram, pfs, channel)) return set_result(ctx, *error);
    if (!read_key_strings(rdram, name_address, *ext_address, key) || !in_rdram(*file_no_address, 4))
        return set_result(ctx, kPakInvalid);

    std::lock_guard lock(pak_mutex());
    const int entry = pak_find_dir_entry(pak_image(channel), key.company, key.game_code, key.name, key.ext);
    // On a miss the result word receives -1 as well as the call returning an error code.
    kiln::write32(rdram, *file_no_address, static_cast<uint32_t>(entry));
    set_result(ctx, entry >= 0 ? kPakOk : kPakInvalid);
}

void pak_read_write_file(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pfs = kiln::arg_u32(ctx, 0);
    const int32_t file_no = kiln::arg_s32(ctx, 1);
    // Only the low byte of the flag counts; other bits in the register are ignored.
    const bool write = (kiln::arg_u32(ctx, 2) & 0xFFu) != 0;
    const int32_t offset = kiln::arg_s32(ctx, 3);
    const auto size_word = stack_word(rdram, ctx, 0x10);
    const auto buffer = stack_word(rdram, ctx, 0x14);
    if (!size_word || !buffer) return set_result(ctx, kPakInvalid);
    const int32_t size = static_cast<int32_t>(*size_word);
    if (file_no < 0 || file_no >= static_cast<int32_t>(kDirEntryCount)) return set_result(ctx, kPakInvalid);
    // Transfers go in blocks of 32 bytes. The signs are tested first, so the casts to unsigned
    // below keep their values.
    if (size <= 0 || offset < 0 || size % 32 != 0 || offset % 32 != 0) return set_result(ctx, kPakInvalid);
    int channel = 0;
    if (auto error = check_record(rdram, pfs, channel)) return set_result(ctx, *error);
    if (!in_rdram(*buffer, static_cast<uint32_t>(size))) return set_result(ctx, kPakInvalid);

    std::lock_guard lock(pak_mutex());
    Image& image = pak_image(channel);
    const uint32_t at = dir_entry_offset(file_no);
    const FileKey key = entry_key(image, file_no);
    if (key.game_code == 0 || key.company == 0) return set_result(ctx, kPakInvalid);
    const std::vector<uint32_t> pages = pak_follow_inode_chain(image, image_u16(image, at + 6));
    if (pages.empty()) return set_result(ctx, kPakInconsistent);
    // The limit is the file's whole pages, not the size it was allocated with. It also keeps the
    // index into pages in range during the copy.
    if (uint64_t{pages.size()} * kPageSize < uint64_t{static_cast<uint32_t>(offset)} + static_cast<uint32_t>(size))
        return set_result(ctx, kPakInvalid);

    for (uint32_t i = 0; i < static_cast<uint32_t>(size); i++) {
        const uint32_t f = static_cast<uint32_t>(offset) + i;
        // The file offset is split into a position in the chain and a byte in that page. With
        // pages {5, 7}, file byte 264 is byte 8 of pages[1], image offset 7 x 256 + 8.
        uint8_t& byte = image[pages[f / kPageSize] * kPageSize + f % kPageSize];
        if (write) {
            byte = kiln::read8(rdram, *buffer + i);
        } else {
            kiln::write8(rdram, *buffer + i, byte);
        }
    }
    if (write) {
        // An entry whose state byte is not 2 is rebuilt from the key decoded above, which sets the
        // byte and clears 9 to 11. The low start byte is enough, since the chain walk has already
        // refused a nonzero bank.
        if (image[at + 8] != 2) write_dir_entry(image, file_no, key, image[at + 7]);
        pak_save_image(channel);
    }
    set_result(ctx, kPakOk);
}

void pak_io_fail_stub(uint8_t*, RegisterContext* ctx) { kiln::ret_s32(ctx, -1); }

// Only the low 11 bits of a0 matter; pak_crc5 masks off the rest.
void pak_address_crc(uint8_t*, RegisterContext* ctx) {
    kiln::ret_u32(ctx, pak_crc5(static_cast<uint16_t>(kiln::arg_u32(ctx, 0))));
}
