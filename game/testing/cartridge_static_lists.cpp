// The cartridge's static lists segment (cartridge_writer.hpp): the lists of the static graphics block
// (segment 1) that the game calls by their place in it and no other segment writes: the ribbons'
// set-up before their rings (+0x3C0) and the part list of the UI's models (+0x348). A pipe sync and
// the end each, as the block's other calls have: without them a call runs on through the rest of the
// block and the empty memory after it, and never ends.
#include <cstdint>
#include <vector>

#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "video/video_state.hpp"

namespace game::testing {

void plant_static_lists(CartridgeWriter& w) {
    const uint32_t block = kStaticGfxBlockRom - kCartBase;
    for (const uint32_t list : {0x348u, 0x3C0u})
        w.rom().put_bytes(block + list, display_list({{0xE7000000u, 0}, {0xDF000000u, 0}}));
}

}  // namespace game::testing
