// The cartridge's lists segment (cartridge_writer.hpp): display lists the game calls that no other
// segment writes. Without them a call runs on over whatever follows, to memory's end:
// - in the static graphics block (segment 1), the UI models' state (+0x348), which the vehicle
//   choice's ring and the pages' models take in place of their parts' material and state lists, and
//   the ribbons' set-up before their rings (+0x3C0), a pipe sync and its end as the image's other
//   plain lists are, with the empty rest of the block and memory after them;
// - the flame puffs' two state lists, which their colour commands branch to on alternate draws
//   (the words at 0x801257D8 and 0x801257E0), plain lists too: a word of 0 branches to the
//   framebuffers.
#include <cstdint>
#include <utility>
#include <vector>

#include "kiln/rdram.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "video/video_state.hpp"

namespace game::testing {

namespace {

constexpr uint32_t kPuffStateLists[] = {0x801257D8, 0x801257E0};

// The UI models' state, in place of their parts' own material and state lists: the vehicle choice's
// ring colours each model by the primitive colour its draw sets before the part, the shade of the
// vertex colours giving the faces their light; untextured, over the world (no depth test), the back
// faces culled so that a model's far side does not show through it.
const std::vector<std::pair<uint32_t, uint32_t>> kUiModelState = {
    {0xE7000000, 0},          {0xD9000000, 0x00200404},  // smooth shading, shade, back faces culled
    {0xE3000A01, 0},                                     // one cycle
    {0xE200001C, 0x0F0A2200},                            // opaque surface, no depth
    {0xFC327E64, 0xFFFFFDFE},                            // (primitive - 0) * shade + 0, alpha 1
    {0xD7000000, 0},                                     // texturing off
    {0xDF000000, 0},
};

}  // namespace

void plant_static_lists(CartridgeWriter& w) {
    const uint32_t block = kStaticGfxBlockRom - kCartBase;
    w.rom().put_bytes(block + 0x348, display_list(kUiModelState));
    w.rom().put_bytes(block + 0x3C0, display_list({{0xE7000000u, 0}, {0xDF000000u, 0}}));
    const uint32_t plain = w.constant({0xE7000000u, 0, 0xDF000000u, 0});
    for (const uint32_t at : kPuffStateLists) kiln::write32(w.data(), at, plain);
}

}  // namespace game::testing
