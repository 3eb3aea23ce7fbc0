// GBI manager: the built-in microcode database. Each entry is the XXH3-64 digest (seed 0) of the first
// `size` bytes of a segment as RDRAM stores it (native 32-bit words), with the versions that use that
// segment image. Only entries whose digests are known are listed; others are added by placing an
// all-ones placeholder of the right size and reading the digest identification logs for it.
#include "lumo/interpreter/gbi_manager.hpp"

#ifdef LUMO_CARTRIDGE_MICROCODE
#include <xxhash.h>

#include "lumo/testing/cartridge_microcode.hpp"
#endif

namespace Lumo {
namespace {

// The initialisers are positional: the first field marks the NoN builds, the second the H builds
// and the third the PL builds. Reordering the members of GBIFlags would still compile and would
// silently change what every descriptor below says about its microcode.
constexpr GBIFlags kNoFlags{};
constexpr GBIFlags kNoN{1, 0, 0};
constexpr GBIFlags kH{0, 1, 0};
constexpr GBIFlags kNoNH{1, 1, 0};
constexpr GBIFlags kPL{0, 0, 1};
// Combines the first and third flags, for the two F3DZEX2 builds 2.08I and 2.08J.
constexpr GBIFlags kNoNPL{1, 0, 1};

// Descriptors of the versions the entries below name.
const GBIDescriptor kF3D20F{"2.0D, 04-01-96 (F3D SDK 2.0F)", GBIType::F3D, kNoFlags};
// Same type and flags as 2.0D, so whichever of the three is chosen leads to the same command set;
// the entries differ in the reported name alone.
const GBIDescriptor kF3D20G{"2.0G, 09-30-96 (F3D SDK Unknown)", GBIType::F3D, kNoFlags};
const GBIDescriptor kF3D20H{"2.0H, 02-12-97 (F3D SDK Unknown)", GBIType::F3D, kNoFlags};
// Type None still lets an image be named when its digest matches, but the descriptor assigns it to
// none of the command sets.
const GBIDescriptor kS2D{"2.0H, 02-12-97 (S2D)", GBIType::None, kNoFlags};
const GBIDescriptor kS2DVariant{"2.0H, 02-12-97 (S2D Variant)", GBIType::None, kNoFlags};
const GBIDescriptor kS2DEX2_205{"S2DEX2.fifo 2.05", GBIType::S2DEX2, kNoFlags};
const GBIDescriptor kS2DEX2_206{"S2DEX2.fifo 2.06", GBIType::S2DEX2, kNoFlags};
const GBIDescriptor kS2DEX2_207{"S2DEX2.fifo 2.07", GBIType::S2DEX2, kNoFlags};

// These four images also carry type None although their names resemble F3DEX2 builds. Giving one
// of them a real type is a claim that its command stream decodes like that type, so check the
// commands before changing it.
const GBIDescriptor kF3DAM2{"F3DAM2.fifo 2.05", GBIType::None, kNoFlags};
const GBIDescriptor kF3DFLX2{"F3DFLX2.fifo 2.03F.ReJ", GBIType::None, kNoFlags};
const GBIDescriptor kCruisn{"F3DEX2.fifo 2.08 (Cruis'n Exotica)", GBIType::None, kNoFlags};
// The flags are filled in independently of the type: this build keeps its NoN flag even with type
// None.
const GBIDescriptor kAcclaim{"F3DEX2.NoN.fifo 2.05 (Acclaim)", GBIType::None, kNoN};

// The fifo, xbus and Rej builds below share one type, so they are decoded alike. For example, fifo
// 2.08 and xbus 2.08 have equal type and flags, and only the name string tells them apart.
const GBIDescriptor kEX2_203{"F3DEX2.fifo 2.03", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kLX2_203Rej{"F3DLX2.fifo 2.03.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_204{"F3DEX2.fifo 2.04", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_204H{"F3DEX2.fifo 2.04H", GBIType::F3DEX2, kH};
const GBIDescriptor kEX2_205{"F3DEX2.fifo 2.05", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_205Rej{"F3DEX2.fifo 2.05.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_206Rej{"F3DEX2.fifo 2.06.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kLX2_205Rej{"F3DLX2.fifo 2.05.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kLX2_206Rej{"F3DLX2.fifo 2.06.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_206{"F3DEX2.fifo 2.06", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_207{"F3DEX2.fifo 2.07", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_208{"F3DEX2.fifo 2.08", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_208Rej{"F3DEX2.fifo 2.08.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kLX2_208Rej{"F3DLX2.fifo 2.08.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2_208PL{"F3DEX2.fifo 2.08 (POSLIGHT)", GBIType::F3DEX2, kPL};
const GBIDescriptor kEX2x_205{"F3DEX2.xbus 2.05", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2x_207{"F3DEX2.xbus 2.07", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kLX2x_207Rej{"F3DLX2.xbus 2.07.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2x_208{"F3DEX2.xbus 2.08", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kLX2x_208Rej{"F3DLX2.xbus 2.08.Rej", GBIType::F3DEX2, kNoFlags};
const GBIDescriptor kEX2N_203{"F3DEX2.NoN.fifo 2.03", GBIType::F3DEX2, kNoN};
const GBIDescriptor kEX2N_204{"F3DEX2.NoN.fifo 2.04", GBIType::F3DEX2, kNoN};
const GBIDescriptor kEX2N_205{"F3DEX2.NoN.fifo 2.05", GBIType::F3DEX2, kNoN};
const GBIDescriptor kEX2N_206{"F3DEX2.NoN.fifo 2.06", GBIType::F3DEX2, kNoN};
const GBIDescriptor kEX2N_207{"F3DEX2.NoN.fifo 2.07", GBIType::F3DEX2, kNoN};
const GBIDescriptor kEX2N_208{"F3DEX2.NoN.fifo 2.08", GBIType::F3DEX2, kNoN};
// Needs both flags, so it takes the combined constant; the plain 2.08 build above it sets NoN
// alone.
const GBIDescriptor kEX2N_208H{"F3DEX2.NoN.fifo 2.08H", GBIType::F3DEX2, kNoNH};
const GBIDescriptor kEX2Nx_206{"F3DEX2.NoN.xbus 2.06", GBIType::F3DEX2, kNoN};
const GBIDescriptor kEX2Nx_208{"F3DEX2.NoN.xbus 2.08", GBIType::F3DEX2, kNoN};
const GBIDescriptor kZEX2_206H{"F3DZEX2.NoN.fifo 2.06H", GBIType::F3DZEX2, kNoN};
const GBIDescriptor kZEX2_208I{"F3DZEX2.NoN.fifo 2.08I", GBIType::F3DZEX2, kNoNPL};
const GBIDescriptor kZEX2_208J{"F3DZEX2.NoN.fifo 2.08J", GBIType::F3DZEX2, kNoNPL};

// Entries hold the addresses of the descriptors above, not copies. Those objects have static
// storage, so the pointers stay valid after the database is returned; a descriptor local to this
// function would leave them dangling.
GBIDatabase makeBuiltIn() {
    GBIDatabase db;
    // Each row is the hashed size, the digest and the versions sharing that image. The size
    // belongs to the key, because a digest over 0x1390 bytes says nothing about one taken over
    // 0x1370. The words are hashed in host order, so on a little-endian host a digest made from
    // the cartridge's big-endian bytes will not match. One text image may serve several versions:
    // 0x462D273E7C98CAC7 stands for both F3DEX2 2.05.Rej and 2.06.Rej.
    db.text = {
        {0x1400, 0x34EAA6E921BCF1B2, {&kF3D20F, &kF3D20G, &kF3D20H}},
        {0x18C0, 0x7F6DEA6A33FF67BD, {&kS2DEX2_205, &kS2DEX2_206, &kS2DEX2_207}},
        {0x1188, 0x6F800A00CF591778, {&kF3DAM2}},
        {0x1188, 0x462D273E7C98CAC7, {&kEX2_205Rej, &kEX2_206Rej}},
        {0x1188, 0xB9FBB8E71F72B596, {&kEX2_208Rej}},
        {0x1188, 0x2E8975DFB266FFA1, {&kF3DFLX2}},
        {0x1188, 0x4AEEB7B9E57E2D2E, {&kLX2_203Rej}},
        {0x1188, 0x87A4C67F1885E875, {&kLX2_205Rej, &kLX2_206Rej}},
        {0x1188, 0x5235C026EC14B4FB, {&kLX2_208Rej}},
        {0x1198, 0x3B23DFF75831391C, {&kLX2x_207Rej}},
        {0x1198, 0xD5E0AABE069BA75C, {&kLX2x_208Rej}},
        {0x1370, 0xCFCF197526613F82, {&kEX2N_203}},
        {0x1370, 0xB15C4DE0C3534F47, {&kEX2_203}},
        {0x1378, 0xC2AE06B691610132, {&kCruisn}},
        {0x1390, 0xDF624201BC21895E, {&kEX2N_204}},
        {0x1390, 0x07287E3B3682EFBB, {&kAcclaim}},
        {0x1390, 0x0856C0CA45B9ABC4, {&kEX2N_205}},
        {0x1390, 0x150739719E00ADD0, {&kEX2N_206}},
        {0x1390, 0xA4686FA3C97AD3CC, {&kEX2N_207}},
        {0x1390, 0x4C12DAE0534D7135, {&kEX2N_208}},
        {0x1390, 0x35D374BE816BC7DA, {&kEX2N_208H}},
        {0x1390, 0xF2931E7E69049A7A, {&kEX2_204}},
        {0x1390, 0x15C2462591E78D2B, {&kEX2_204H}},
        {0x1390, 0xBA192DFA28437D3D, {&kEX2_205}},
        {0x1390, 0x0B8FE363267ADCB4, {&kEX2_206}},
        {0x1390, 0x8C1C9814E75E1B4B, {&kEX2_207}},
        {0x1390, 0xCF55FAE288BFE48D, {&kEX2_208}},
        {0x1390, 0x1A24186AD41D2568, {&kZEX2_206H}},
        {0x13A0, 0xBA58701614D1A902, {&kEX2Nx_206}},
        {0x13A0, 0x9BF34794D785E01B, {&kEX2Nx_208}},
        {0x13A0, 0xD734CFD78F6CCD45, {&kEX2x_205}},
        {0x13A0, 0x0A4F40D3A58CB674, {&kEX2x_207}},
        {0x13A0, 0xA7B96A2FC8C94E60, {&kEX2x_208}},
        {0x1630, 0x4588323F6F7E7720, {&kEX2_208PL}},
        {0x1630, 0xF5EE0949F308CFE3, {&kZEX2_208I}},
        {0x1630, 0x7502444D3DDBD4BF, {&kZEX2_208J}},
    };
    // The data segment can separate versions whose text is identical. Text 0x462D273E7C98CAC7
    // names 2.05.Rej and 2.06.Rej, while data 0x9AB5B5144A3BD300 names 2.05.Rej alone, so that is
    // the one version common to both rows. A version need not appear in both tables: the S2DEX2
    // versions have a text row only, and the S2D ones a data row only.
    db.data = {
        {0x800, 0x49651E384B48F694, {&kF3D20F}},      {0xFC0, 0xDC8A6B7535C3EC67, {&kS2D, &kS2DVariant}},
        {0x3B0, 0x33FF4026CF6458F5, {&kF3DFLX2}},     {0x410, 0x9AB5B5144A3BD300, {&kEX2_205Rej}},
        {0x410, 0xD3135F48A08C1982, {&kEX2_206Rej}},  {0x410, 0x14F9D11C0F58AFB5, {&kEX2_208Rej}},
        {0x410, 0xE967951D7760E73C, {&kLX2_203Rej}},  {0x410, 0x7BF113F398B8301C, {&kLX2_205Rej}},
        {0x410, 0x47BA278DD7DB79EB, {&kLX2_206Rej}},  {0x410, 0x25A00931C3C2A573, {&kLX2_208Rej}},
        {0x410, 0xCE0DAA8259433956, {&kLX2x_207Rej}}, {0x410, 0x2869DC3116DEA560, {&kLX2x_208Rej}},
        {0x420, 0x38FF0FE9D7CFBD34, {&kEX2N_203}},    {0x420, 0x2E3B70A49807BF89, {&kEX2N_204}},
        {0x420, 0xD62BDC3A200CBB35, {&kAcclaim}},     {0x420, 0xE57A61CA7770A4EA, {&kEX2N_205}},
        {0x420, 0xD415349186DC365C, {&kEX2N_206}},    {0x420, 0x806BEAF49F944E89, {&kEX2N_207}},
        {0x420, 0x3BE3FAD9073FEB78, {&kEX2N_208}},    {0x420, 0xE762274AB4B747CD, {&kEX2N_208H}},
        {0x420, 0x3E29DC0570E8B835, {&kEX2Nx_206}},   {0x420, 0x8309F513B20C9040, {&kEX2Nx_208}},
        {0x420, 0x3BF767E62B44ABC6, {&kEX2_203}},     {0x420, 0xB2C65790C7A8D338, {&kEX2_204}},
        {0x420, 0x4484B6D3398C3B6C, {&kEX2_204H}},    {0x420, 0xF71B0A57D680F2B3, {&kEX2_205}},
        {0x420, 0xD4619CEDD1213E15, {&kEX2_206}},     {0x420, 0xF8649121FAB40A06, {&kEX2_207}},
        {0x420, 0xD381B0139965EE5C, {&kCruisn}},      {0x420, 0xB411ADC06FAA9D83, {&kEX2_208PL}},
        {0x420, 0x3D4CAB9C82AD3772, {&kEX2_208}},     {0x420, 0x58BA836DE5C3B968, {&kEX2x_205}},
        {0x420, 0x1D0B2B02F7C09D84, {&kEX2x_207}},    {0x420, 0x5FB335C8CDF86F48, {&kEX2x_208}},
        {0x420, 0xE3E5C20BC750105E, {&kZEX2_206H}},   {0x420, 0x002D7FA254ABD8E7, {&kZEX2_208I}},
        {0x420, 0x6069A2803CB39E66, {&kZEX2_208J}},   {0x430, 0xD7D5F81345FC5310, {&kF3DAM2}},
    };
    return db;
}

#ifdef LUMO_CARTRIDGE_MICROCODE
// Builds with tests run the whole game on a synthetic cartridge, which cannot hold the real
// microcode; its own segments stand for it. The game's display lists are in the F3DEX2 command set.
const GBIDescriptor kCartridge{"HMCF cartridge (F3DEX2)", GBIType::F3DEX2, kNoFlags};

// The digests are computed here instead of being written out as constants, so the synthetic arrays
// can change without an edit to the tables. Both rows name the same descriptor, so text and data
// agree on one version.
void addCartridgeMicrocode(GBIDatabase& db) {
    // sizeof applied to a reference gives the size of the object referred to, here the whole array
    // in bytes. That works while the elements are stored inside the object; with a std::vector it
    // would measure the small handle and hash the wrong length.
    const auto& text = testing::kCartridgeMicrocodeText;
    const auto& data = testing::kCartridgeMicrocodeData;
    // RDRAM holds native words, the form these arrays have in memory.
    db.text.push_back({sizeof(text), XXH3_64bits(text.data(), sizeof(text)), {&kCartridge}});
    // The stored size must equal the length passed to the hash, since the size tells how many
    // bytes the digest covers.
    db.data.push_back({sizeof(data), XXH3_64bits(data.data(), sizeof(data)), {&kCartridge}});
}
#endif

}  // namespace

// The database is built on the first call and then shared; C++ guarantees that this initialisation
// runs once even when threads race to it. The returned reference stays valid until static objects
// are destroyed at exit, and it is const, so callers cannot add rows.
const GBIDatabase& GBIManager::builtInDatabase() {
    // The lambda allows the tables to be filled and extended while still mutable, before the
    // result becomes the const object.
    static const GBIDatabase database = [] {
        GBIDatabase db = makeBuiltIn();
#ifdef LUMO_CARTRIDGE_MICROCODE
        // Must happen before the return, as no row can be added once the static is initialised.
        // The extra rows are appended, so the built-in ones keep their positions.
        addCartridgeMicrocode(db);
#endif
        return db;
    }();
    return database;
}

}  // namespace Lumo
