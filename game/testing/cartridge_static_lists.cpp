// The cartridge's lists segment (cartridge_writer.hpp): display lists the game calls that no other
// segment writes, each a pipe sync and its end, as the image's other plain lists are. Without them a
// call runs on over whatever follows, to memory's end:
// - in the static graphics block (segment 1), the UI models' part list (+0x348) and the ribbons'
//   set-up before their rings (+0x3C0), with the empty rest of the block and memory after them;
// - the flame puffs' two state lists, which their colour commands branch to on alternate draws
//   (the words at 0x801257D8 and 0x801257E0): a word of 0 branches to the framebuffers.
#include <cstdint>
#include <vector>

#include "kiln/rdram.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "video/video_state.hpp"

namespace game::testing {

namespace {

constexpr uint32_t kPuffStateLists[] = {0x801257D8, 0x801257E0};

}  // namespace

void plant_static_lists(CartridgeWriter& w) {
    const uint32_t block = kStaticGfxBlockRom - kCartBase;
    for (const uint32_t list : {0x348u, 0x3C0u})
        w.rom().put_bytes(block + list, display_list({{0xE7000000u, 0}, {0xDF000000u, 0}}));
    const uint32_t plain = w.constant({0xE7000000u, 0, 0xDF000000u, 0});
    for (const uint32_t at : kPuffStateLists) kiln::write32(w.data(), at, plain);
}

}  // namespace game::testing
