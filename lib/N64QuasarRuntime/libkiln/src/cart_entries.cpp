/*
 * Translates the game's PI library calls into kiln::do_dma: each entry picks its arguments out of
 * the register context, the game's stack or records in RDRAM, forms a physical cartridge address
 * and passes the transfer on. The copy is finished when do_dma returns, so the start functions
 * report 0 at once and completion reaches the game through its queue. The handle entry fills in
 * the record that the handle-based DMA later reads its base address from.
 */
#include "kiln/cart_entries.hpp"

#include <cstdint>

#include "kiln/cart_dma.hpp"
#include "kiln/gamecode.hpp"
#include "kiln/rdram.hpp"
#include "quasar/services.hpp"

using kiln::arg_u32;
using kiln::stack_arg_u32;

namespace {

// The N64 address as a register holds it.
int64_t sign_extend(uint32_t address) { return static_cast<int64_t>(static_cast<int32_t>(address)); }

// Fields of the console's PI handle and I/O message records that the DMA reads.
constexpr uint32_t kHandleType = 0x04;    // u8
constexpr uint32_t kHandleDomain = 0x09;  // u8
constexpr uint32_t kHandleBase = 0x0C;    // u32
constexpr uint32_t kIoQueue = 0x04;
constexpr uint32_t kIoDramAddress = 0x08;
constexpr uint32_t kIoDeviceAddress = 0x0C;
constexpr uint32_t kIoSize = 0x10;

// The ROM's uncached address; masked with 0x1FFFFFFF it becomes the physical address 0x10000000.
constexpr uint32_t kCartRomBase = 0xB0000000u;

constexpr const char* kRawDmaMessage =
    "Stub `osEPiRawStartDma_kiln` function called!\n"
    "Games rarely call this function directly. That it was reached means that the N64 library\n"
    "function calling it was not identified when the game was translated.\n"
    "Please make sure that every library function of the game has been identified. If they have,\n"
    "report this problem together with the game and the steps that lead to it.\n"
    "The application will close now, bye and good luck!";

}  // namespace

// Rewrites the record at its fixed RDRAM address on each call, so repeated calls return the same
// handle with the same contents.
void cart_rom_handle_kiln(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t handle = kiln::kCartRomHandle;
    kiln::write8(rdram, handle + kHandleType, 0);
    kiln::write8(rdram, handle + kHandleDomain, 0);
    kiln::write32(rdram, handle + kHandleBase, kCartRomBase);
    kiln::ret_u32(ctx, handle);
}

void osPiStartDma_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t direction = arg_u32(ctx, 2);
    // Accepts a plain ROM offset or a full cartridge address: the top four bits are dropped and
    // the ROM base put in. The result is never below that base, so this entry cannot reach save
    // memory.
    const uint32_t physical = (arg_u32(ctx, 3) & 0x0FFFFFFFu) | kiln::kPiRomBase;
    // The first four arguments travel in registers; the fifth and later ones are on the game's
    // stack.
    const uint32_t dram = stack_arg_u32(rdram, ctx, 4);
    const uint32_t size = stack_arg_u32(rdram, ctx, 5);
    const uint32_t queue = stack_arg_u32(rdram, ctx, 6);
    // The RDRAM address is sign-extended, so 0x80100000 is passed as 0xFFFFFFFF80100000, the form
    // a 64-bit register holds.
    kiln::do_dma(rdram, static_cast<int32_t>(queue), sign_extend(dram), physical, size, direction);
    kiln::ret_u32(ctx, 0);
}

void osEPiStartDma_kiln(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t handle = arg_u32(ctx, 0);
    const uint32_t message = arg_u32(ctx, 1);
    const uint32_t direction = arg_u32(ctx, 2);
    const uint32_t queue = kiln::read32(rdram, message + kIoQueue);
    const uint32_t dram = kiln::read32(rdram, message + kIoDramAddress);
    const uint32_t device = kiln::read32(rdram, message + kIoDeviceAddress);
    const uint32_t size = kiln::read32(rdram, message + kIoSize);
    // The base is joined with OR, so a device address that already contains it is unchanged. With
    // base 0xB0000000, device address 0x100 gives 0xB0000100 and, masked, 0x10000100.
    const uint32_t physical = (device | kiln::read32(rdram, handle + kHandleBase)) & 0x1FFFFFFFu;
    kiln::do_dma(rdram, static_cast<int32_t>(queue), sign_extend(dram), physical, size, direction);
    kiln::ret_u32(ctx, 0);
}

void osEPiRawStartDma_kiln(uint8_t* /*rdram*/, RegisterContext* /*ctx*/) {
    quasar::report_error(kRawDmaMessage);
    quasar::quick_exit(__FILE__, __LINE__, "osEPiRawStartDma_kiln", 1);
}
