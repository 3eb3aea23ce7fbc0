// The cartridge's sequence segment (cartridge_writer.hpp): the intro that the game-mode menu's intro
// line plays, a camera's flight and a caption, and the demonstration sequence that its demo line
// plays, a block of scripts over the cartridge's level: the camera's flight with its field of view,
// colours, draw distance and music; the level's two lights; a scripted vehicle that drives, fires and
// ends; a pop-up gun, a smoke source and the scripts that borrow the level's own objects; a marker;
// and the four kinds of overlay (a caption that glides and fades, a wrapped text, a picture, a filled
// rectangle). The decoder's and the scripts' scales of the game image are all 1, so the scripts'
// numbers are world units, frames and degrees as they stand.
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "kiln/rdram.hpp"
#include "objects/smoke.hpp"
#include "screens/scripted_things.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

namespace {

using namespace cartridge;

// A script's command stream, big-endian as the decoder reads it.
class Script {
public:
    Script& op(std::initializer_list<int> bytes) {
        for (int b : bytes) bytes_.push_back(static_cast<uint8_t>(b));
        return *this;
    }
    Script& u16(uint32_t v) { return op({static_cast<int>(v >> 8 & 0xFF), static_cast<int>(v & 0xFF)}); }
    Script& s24(int32_t v) {
        const auto u = static_cast<uint32_t>(v);
        return op({static_cast<int>(u >> 16 & 0xFF), static_cast<int>(u >> 8 & 0xFF), static_cast<int>(u & 0xFF)});
    }
    // Opcode 3 or 4 with three 16-bit fields, and the angle when one is given.
    Script& position(int opcode, int16_t x, int16_t y, int16_t z, int angle = -1) {
        op({opcode, angle >= 0 ? 0x6A : 0x2A});
        u16(static_cast<uint16_t>(x)).u16(static_cast<uint16_t>(y)).u16(static_cast<uint16_t>(z));
        if (angle >= 0) u16(static_cast<uint32_t>(angle));
        return *this;
    }
    Script& wait(uint32_t frames) { return op({1}).u16(frames); }
    Script& text(std::string_view chars) {
        op({21});
        for (char c : chars) bytes_.push_back(static_cast<uint8_t>(c));
        bytes_.push_back(0);
        return *this;
    }
    const std::vector<uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<uint8_t> bytes_;
};

std::vector<Script> demo_scripts() {
    std::vector<Script> scripts(15);
    // The camera: from a corner of the level it closes in on the middle over 120 frames, widens its
    // view and holds; its end ends the sequence.
    Script& camera = scripts[0];
    camera.op({8, 0}).op({6}).u16(37).op({5, 0x15}).u16(0).u16(0).u16(1);
    camera.position(3, -3000, -3000, 900).position(4, 0, 0, 10);
    camera.op({13, 0x80, 0x90, 0xA0}).op({14, 0x40, 0x40, 0x50}).op({48, 0x20, 0x20, 0x30}).op({49, 0x60, 0x50, 0x40});
    camera.op({44}).u16(6000).op({47, static_cast<int>(kTitleMusic)});
    for (int k = 0; k < 60; ++k) camera.position(3, 25, 25, -5).op({2});
    camera.op({6}).u16(50).op({45}).wait(60);
    camera.op({0});
    // The level's two lights: a colour and a second triple each, changed once.
    for (int light = 1; light <= 2; ++light) {
        Script& s = scripts[light];
        s.op({8, light}).op({15, 0xFF, 0xE0, 0xC0}).op({7, 0x15, 0x30, 0x40, 0x50}).wait(40);
        s.op({15, 0x80, 0x80, 0xFF}).op({7, 0x01, 0x20}).wait(40).op({0});
    }
    // A vehicle of the first kind: put down near the middle facing along x with its flags, armed
    // and firing once, driven along x, then taken away.
    Script& vehicle = scripts[3];
    vehicle.op({8, 10}).position(3, -400, 200, 10, 0).op({12, 1}).op({41, 1}).op({46}).op({38}).u16(300).op({2});
    vehicle.op({10, 0}).op({9, 0}).wait(10);
    for (int k = 0; k < 20; ++k) vehicle.position(3, 20, 0, 0).op({2});
    vehicle.op({11, 0}).op({16, 6}).wait(20).op({0});
    // A marker point with an effect command that does nothing.
    scripts[4].op({8, 40}).position(3, 100, 100, 10, 0x4000).op({16, 6}).wait(60).op({0});
    // A caption that glides in, fades and hides.
    Script& caption = scripts[5];
    caption.op({8, 50}).text("CINDER GAP").op({22}).u16(160).u16(30).op({25, 0xFF, 0xFF, 0xFF, 0xFF});
    caption.op({28, 0}).op({37, 2}).op({40}).u16(1).u16(1).op({32, 1}).op({29}).wait(20);
    caption.op({23}).u16(160).u16(60).u16(30).op({24, 0xFF, 0xD0, 0x40, 0x80}).u16(30).wait(40);
    caption.op({27, 0xFF}).u16(20).op({26, 0xC0}).op({15, 0xFF, 0xFF, 0xFF}).wait(30).op({30}).wait(10).op({0});
    // A wrapped text, a picture that steps its frames, a filled rectangle.
    Script& wrapped = scripts[6];
    wrapped.op({8, 51}).text("FOUR SIDES MEET IN THE GAP").op({22}).u16(40).u16(180).op({33}).u16(240).u16(10);
    wrapped.op({25, 0xE0, 0xE0, 0xFF, 0xFF}).op({29}).wait(90).op({0});
    Script& picture = scripts[7];
    picture.op({8, 52}).op({31, 0}).op({22}).u16(280).u16(20).op({33}).u16(32).u16(32).op({34}).u16(0);
    picture.op({35}).u16(10).op({25, 0xFF, 0xFF, 0xFF, 0xFF}).op({29}).wait(40).op({36}).wait(40).op({0});
    Script& rectangle = scripts[8];
    rectangle.op({8, 53}).op({22}).u16(20).u16(170).op({33}).u16(280).u16(40).op({25, 0x10, 0x18, 0x28, 0xC0});
    rectangle.op({29}).wait(100).op({0});
    // A script of a type the game has no interpreter for keeps its slot and does nothing.
    scripts[9].op({8, 5}).wait(10).op({0});
    // The level's own objects, borrowed by the scripts that name their classes: the train nearest a
    // point set at the track's start and moved along it; the team vehicle and the class-31 object
    // nearest a place put there, turned and moved, and put back where they stood at the script's end.
    // A level without such an object lends none, and the scripts run on without it.
    Script& train = scripts[10];
    train.op({8, 32}).op({20}).s24(0).s24(-1200).wait(10);
    for (int k = 0; k < 10; ++k) train.op({19}).s24(40).op({2});
    train.wait(10).op({0});
    for (int type : {33, 34}) {
        Script& s = scripts[static_cast<size_t>(type - 22)];
        s.op({8, type}).position(3, -300, -300, 10, 0x2000).op({12, 3}).op({2});
        for (int k = 0; k < 10; ++k) s.position(3, 10, 10, 0).op({2});
        s.op({12, 5}).wait(20).op({0});
    }
    // A smoke source set down near the middle, off and then on (its emission the game's default),
    // moved, and finished at the script's end.
    Script& smoke = scripts[13];
    smoke.op({8, 41}).position(3, 300, -300, 10).op({30}).op({2}).wait(20).op({29});
    for (int k = 0; k < 10; ++k) smoke.position(3, 5, 0, 0).op({2});
    smoke.wait(20).op({0});
    // A pop-up gun of the first kind put down beside the middle facing along y, raised, firing a
    // while and lowered; the script's end destroys it.
    Script& gun = scripts[14];
    gun.op({8, 30}).position(3, 600, -600, 10, 0x4000).op({2}).op({17}).wait(30).op({10}).wait(40).op({11});
    gun.op({9}).wait(10).op({18}).wait(30).op({0});
    return scripts;
}

// The intro: the camera flies in over the level for 90 frames from a corner, its height the up of
// its view (the camera's start leaves it no up, and a view without one shows nothing), sees as far
// as the level reaches, and holds a second before its end ends the sequence; a caption shows the
// game's name meanwhile, centred, in the font the sequence loads for it (the sequence's start
// forgets the front end's).
std::vector<Script> intro_scripts() {
    std::vector<Script> scripts(2);
    Script& camera = scripts[0];
    camera.op({8, 0}).op({5, 0x15}).u16(0).u16(0).u16(1).op({44}).u16(6000).op({6}).u16(37);
    camera.position(3, 3000, -3000, 600).position(4, 0, 0, 10);
    for (int k = 0; k < 90; ++k) camera.position(3, -20, 20, -4).op({2});
    camera.wait(30).op({0});
    Script& caption = scripts[1];
    caption.op({8, 50}).text("HARROWMARK").op({22}).u16(160).u16(100).op({25, 0xFF, 0xFF, 0xFF, 0xFF});
    caption.op({28, 0}).op({37, 2}).op({40}).u16(1).u16(1).op({32, 1}).op({29}).wait(90).op({30}).op({0});
    return scripts;
}

// A sequence's block: the level's code, the view's variant and the scripts' count, then the scripts.
void put_block(CartridgeWriter& w, const std::vector<Script>& scripts, uint32_t rom, uint32_t end) {
    std::vector<uint8_t> block = {kSequenceLevelCode, 0, 0, static_cast<uint8_t>(scripts.size())};
    for (const Script& s : scripts) block.insert(block.end(), s.bytes().begin(), s.bytes().end());
    if (block.size() > end - rom) throw std::length_error("A sequence outgrows its room");
    w.rom().put_bytes(rom, block);
}

// The smoke source's puffs: one in three frames gives off a puff that lives 30 frames, 20 to 30
// across at birth, growing, turning and drifting a little, rising, and fading from full.
void plant_smoke_constants(CartridgeWriter& w) {
    const float k[std::size(smoke::kK)] = {30.0f,  10.0f,  20.0f, 1.0f,  1.0f, 0.5f, 1.0f,          0.5f,
                                           100.0f, 100.0f, 2.0f,  -1.0f, 1.0f, 0.5f, 255.0f / 30.0f};
    for (size_t i = 0; i < std::size(smoke::kK); ++i) kiln::writef32(w.data(), smoke::kK[i], k[i]);
    kiln::writef32(w.data(), scripted::kSmokeDefault, 10.0f);
}

}  // namespace

void plant_sequence(CartridgeWriter& w) {
    plant_smoke_constants(w);
    put_block(w, demo_scripts(), kDemoSequenceRom, kDemoSequenceEnd);
    put_block(w, intro_scripts(), kIntroSequenceRom, kIntroSequenceEnd);
    for (uint32_t at = kSequenceScales[0]; at <= kSequenceScales[1]; at += 4) kiln::writef32(w.data(), at, 1.0f);
    // The view: the aspect of variant 0, the view factor of the field of view, the near plane and the
    // perspective's scale, and the overlays' first scale and frame timer.
    kiln::writef32(w.data(), kSequenceAspect, 4.0f / 3.0f);
    for (uint32_t at : kSequenceFactorScales) kiln::writef32(w.data(), at, 1.0f / 37.0f);
    for (uint32_t at : kSequenceFactorBases) kiln::writef32(w.data(), at, 0.0f);
    for (uint32_t at : kSequenceFactorCorrections) kiln::writef64(w.data(), at, 1.0);
    kiln::writef32(w.data(), kSequenceNear, 10.0f);
    kiln::writef32(w.data(), kSequenceScale, 1.0f);
    kiln::writef32(w.data(), kOverlayFirstScale, 1.0f);
    kiln::writef32(w.data(), kOverlayFrameTimer, 10.0f);
    kiln::write32(w.data(), kOverlayImages, kLevelMapPicture);
}

}  // namespace game::testing
