// Reads a Controller Pak image file as the host's pak reads it and tells what it holds, for the
// program-level pak test: one line per note ("note <company> <game code> <name>.<extension> pages
// <n> bytes <its first page's 64 first bytes in hex>"), then "consistent" or what is wrong with its file
// system (a file not 32 KB long, an inode table whose checksum or backup disagrees, a file on pages
// that are free or another's, a note whose chain is broken).
// Usage: pak_check <image.mpk>; exit 0 when consistent, 1 when not, 2 when the file cannot be read.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pak/pak_file_system.hpp"
#include "pak/pak_image.hpp"

namespace hp = hmcf::pak;

namespace {

// The pak's characters for codes 15 (a space) to 65.
char pak_char(uint8_t code) {
    static constexpr char kChars[] = " 0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ!\"#'*+,-./:=?@";
    return code >= 15 && code <= 65 ? kChars[code - 15] : '~';
}

std::string text_of(const hp::Image& image, size_t at, size_t length) {
    std::string text;
    for (size_t i = 0; i < length && image[at + i] != 0; ++i) text += pak_char(image[at + i]);
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: pak_check <image.mpk>\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> faults;
    if (bytes.size() != hp::kImageSize) faults.push_back("the file is " + std::to_string(bytes.size()) + " bytes");
    hp::Image image{};
    for (size_t i = 0; i < image.size() && i < bytes.size(); ++i) image[i] = static_cast<uint8_t>(bytes[i]);

    if (image[hp::kInodePage + 1] != hp::inode_checksum(image, hp::kInodePage))
        faults.push_back("the inode table's checksum is wrong");
    for (uint32_t i = 0; i < hp::kPageSize; ++i) {
        if (image[hp::kInodePage + i] != image[hp::kInodeBackupPage + i]) {
            faults.push_back("the inode table's backup differs");
            break;
        }
    }
    if (!hp::pak_files_own_their_pages(image)) faults.push_back("a file lies on pages that are free or another's");
    for (uint32_t e = 0; e < hp::kDirEntryCount; ++e) {
        const uint32_t at = hp::kDirOffset + hp::kDirEntrySize * e;
        const uint32_t game = hp::image_u32(image, at);
        const uint16_t company = hp::image_u16(image, at + 4);
        if (game == 0 && company == 0) continue;
        const std::vector<uint32_t> pages = hp::pak_follow_inode_chain(image, hp::image_u16(image, at + 6));
        if (pages.empty()) faults.push_back("note " + std::to_string(e) + "'s chain is broken");
        std::printf("note %04X %08X %s.%s pages %zu bytes", company, game, text_of(image, at + 16, 16).c_str(),
                    text_of(image, at + 12, 4).c_str(), pages.size());
        for (uint32_t i = 0; i < 64 && !pages.empty(); ++i) std::printf(" %02X", image[pages[0] * hp::kPageSize + i]);
        std::printf("\n");
    }
    for (const std::string& fault : faults) std::printf("fault: %s\n", fault.c_str());
    if (faults.empty()) std::printf("consistent\n");
    return faults.empty() ? 0 : 1;
}
