// The four Controller Pak images, one per controller port: 32 KB each in host memory, in the pak's own
// big-endian layout, kept on disk as one .mpk file per port beside the game's save file.
//
// Callers: the pak file-system calls (pak_file_system.hpp) on the game's threads, and the program's end
// (pak_save_pending_images). Every function that touches an image or its file expects the pak mutex to
// be held, except pak_save_pending_images, which takes it.
//
// Loading never loses the user's data: a file that cannot be used as it stands (unreadable, shorter
// than 32 KB, with both copies of its inode table broken, or with files on pages that are free or
// belong to another file) is copied beside itself as ".damaged" before anything is written over it,
// and when that copy fails nothing is written at all. A save that fails keeps the image marked as
// unsaved; the next save of any port and the program's end try again, and reloading a port whose
// image is unsaved keeps the image in memory instead of the older file.
// Failures reach the user through quasar::report_error (the first save refused because a file could
// not be kept names that file); the load's notes, each naming its file, go to the developer log.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <mutex>

namespace hmcf::pak {

constexpr size_t kImageSize = 0x8000;
constexpr uint32_t kPageSize = 256;
constexpr uint32_t kPageCount = 128;
constexpr uint32_t kFirstDataPage = 5;
constexpr uint32_t kDataPageCount = kPageCount - kFirstDataPage;  // 123
constexpr uint32_t kDirEntryCount = 16;
constexpr uint32_t kDirEntrySize = 32;
constexpr uint32_t kDirOffset = 0x300;
constexpr uint32_t kInodePage = 0x100;
constexpr uint32_t kInodeBackupPage = 0x200;
constexpr int kPortCount = 4;

// Inode entry values.
constexpr uint16_t kInodeFree = 0x0003;
constexpr uint16_t kInodeLast = 0x0001;

using Image = std::array<uint8_t, kImageSize>;

std::mutex& pak_mutex();
// The image of a port (0 to 3).
Image& pak_image(int port);

// Big-endian fields of an image.
uint16_t image_u16(const Image& image, size_t offset);
void set_image_u16(Image& image, size_t offset, uint16_t value);
uint32_t image_u32(const Image& image, size_t offset);
void set_image_u32(Image& image, size_t offset, uint32_t value);

// The inode checksum of the table at `page_offset` (kInodePage or kInodeBackupPage): the byte sum of
// entries 5 to 127.
uint8_t inode_checksum(const Image& image, uint32_t page_offset);
// After a change of the inode table: the first entry's high byte cleared, the checksum stored and the
// table copied to its backup page.
void pak_update_inode_table(Image& image);
void pak_format_image(Image& image);
// Whether every page that the chain of a file in use (game and company code not 0) reaches, up to
// where the chain ends or breaks, is marked used and reached by that file alone.
bool pak_files_own_their_pages(const Image& image);
// Clears the directory entries of the files that fail the check above and frees the pages they
// reached; gives how many were cleared. Afterwards pak_files_own_their_pages holds.
uint32_t pak_drop_unowned_files(Image& image);

// <save folder>/<save name without extension>_pak<port + 1>.mpk; empty before a game has a save file.
std::filesystem::path pak_file_path(int port);
void pak_load_image(int port);
void pak_save_image(int port);
// Saves every image whose last save failed; takes the pak mutex, but gives up after a second when a
// game thread still holds it at the program's end (one blocked in an error box, say).
void pak_save_pending_images();

namespace pak_testing {
// Replaces the save file path the pak files are named from; empty restores the runtime's.
void set_save_file_path(const std::filesystem::path& path);
// Zeroes the images and forgets unsaved and damaged-file state.
void reset();
bool save_pending(int port);
}  // namespace pak_testing

}  // namespace hmcf::pak
