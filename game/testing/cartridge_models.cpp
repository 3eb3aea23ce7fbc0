// The cartridge's models segment (cartridge_writer.hpp): the display lists of the pools, the common
// bank with a model for every vehicle type, the vehicle types' part lists and the teams' colours, and
// the level's textured models that the level segment places, and the constants of the ring the vehicle
// choice shows the types' models on.
//
// Every drawn model is one subpart of three lists, as the game's draw queues flush them: the material
// list (the group's key) loads a 32 x 32 16-bit texture of its own blob, the state list sets the
// render state, and the geometry list loads the vertices of its blob and draws their triangles.
#include <array>
#include <cstdint>
#include <stdexcept>
#include <utility>
#include <vector>

#include "kiln/rdram.hpp"
#include "level_objects/billboards.hpp"
#include "level_objects/class29.hpp"
#include "match/match_setup.hpp"
#include "match/vehicle_choice.hpp"
#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"
#include "vehicles/vehicle_records.hpp"
#include "world/world_records.hpp"

namespace game::testing {

namespace {

constexpr uint32_t kTextureSide = 32;
constexpr uint32_t kTexelUnit = 32;  // texture coordinates are s10.5
constexpr uint32_t kCacheVertices = 32;
constexpr uint32_t kEndList = 0xDF000000;

struct Colour {
    uint8_t r, g, b;
};
Colour scaled(Colour c, float k) {
    auto s = [k](uint8_t v) { return static_cast<uint8_t>(static_cast<float>(v) * k); };
    return {s(c.r), s(c.g), s(c.b)};
}
uint16_t rgba16(Colour c) { return static_cast<uint16_t>((c.r >> 3) << 11 | (c.g >> 3) << 6 | (c.b >> 3) << 1 | 1); }

struct Vertex {
    int16_t x, y, z;  // y is the height, as the game's matrices take it
    int16_t s, t;
    Colour colour;
};

// Triangles of a vertex list: quads of four vertices each, wound counter-clockwise seen from their
// front, the side the back-face culling keeps.
struct Mesh {
    std::vector<Vertex> vertices;

    // The quad from `o` along u then v (u x v is its outward normal), the texture repeated
    // `repeats` times across it.
    void quad(std::array<int32_t, 3> o, std::array<int32_t, 3> u, std::array<int32_t, 3> v, Colour colour,
              int32_t repeats_u = 1, int32_t repeats_v = 1) {
        const int32_t su = repeats_u * static_cast<int32_t>(kTextureSide * kTexelUnit);
        const int32_t tv = repeats_v * static_cast<int32_t>(kTextureSide * kTexelUnit);
        auto at = [&](int32_t a, int32_t b, int32_t s, int32_t t) {
            vertices.push_back({static_cast<int16_t>(o[0] + a * u[0] + b * v[0]),
                                static_cast<int16_t>(o[1] + a * u[1] + b * v[1]),
                                static_cast<int16_t>(o[2] + a * u[2] + b * v[2]), static_cast<int16_t>(s),
                                static_cast<int16_t>(t), colour});
        };
        at(0, 0, 0, tv);
        at(1, 0, su, tv);
        at(1, 1, su, 0);
        at(0, 1, 0, 0);
    }

    // A box on its base (no bottom face), each face shaded by the way it looks, as a light from
    // above and in front would.
    void box(int32_t x0, int32_t x1, int32_t y0, int32_t y1, int32_t z0, int32_t z1, Colour colour) {
        const int32_t dx = x1 - x0, dy = y1 - y0, dz = z1 - z0;
        quad({x0, y1, z0}, {0, 0, dz}, {dx, 0, 0}, colour);                  // top
        quad({x0, y0, z1}, {dx, 0, 0}, {0, dy, 0}, scaled(colour, 0.85f));   // front
        quad({x1, y0, z0}, {-dx, 0, 0}, {0, dy, 0}, scaled(colour, 0.55f));  // back
        quad({x1, y0, z1}, {0, 0, -dz}, {0, dy, 0}, scaled(colour, 0.7f));   // right
        quad({x0, y0, z0}, {0, 0, dz}, {0, dy, 0}, scaled(colour, 0.7f));    // left
    }
};

using Commands = std::vector<std::pair<uint32_t, uint32_t>>;

std::vector<uint8_t> with_data(const Commands& commands, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> out = display_list(commands);
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

void put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(static_cast<uint8_t>(v >> 8));
    out.push_back(static_cast<uint8_t>(v));
}

// The geometry list: the vertices in loads of whole quads that fit the vertex cache, each load's
// quads as two triangles each; the vertices follow the list's end, where the loader's relocation of
// the loads' addresses (offsets in the blob) does not reach.
std::vector<uint8_t> geometry_list(const Mesh& mesh) {
    constexpr uint32_t kQuadsPerLoad = kCacheVertices / 4;
    const auto quads = static_cast<uint32_t>(mesh.vertices.size() / 4);
    const uint32_t loads = (quads + kQuadsPerLoad - 1) / kQuadsPerLoad;
    const uint32_t commands = loads + quads + 1;
    Commands list;
    for (uint32_t first = 0; first < quads; first += kQuadsPerLoad) {
        const uint32_t n = std::min(kQuadsPerLoad, quads - first);
        list.emplace_back(0x01000000u | (4 * n) << 12 | (4 * n) << 1, 8 * commands + 16 * 4 * first);
        for (uint32_t q = 0; q < n; ++q) {
            auto tri = [](uint32_t a, uint32_t b, uint32_t c) { return (2 * a) << 16 | (2 * b) << 8 | 2 * c; };
            list.emplace_back(0x06000000u | tri(4 * q, 4 * q + 1, 4 * q + 2), tri(4 * q, 4 * q + 2, 4 * q + 3));
        }
    }
    list.emplace_back(kEndList, 0);
    std::vector<uint8_t> vertices;
    for (const Vertex& v : mesh.vertices) {
        for (int16_t c : {v.x, v.y, v.z, int16_t{0}, v.s, v.t}) put16(vertices, static_cast<uint16_t>(c));
        for (uint8_t c : {v.colour.r, v.colour.g, v.colour.b, uint8_t{0xFF}}) vertices.push_back(c);
    }
    return with_data(list, vertices);
}

// The material list: a 32 x 32 16-bit texture, wrapped both ways, loaded as one block into tile 0;
// the texels follow the list's end (the loader relocates the image address, an offset in the blob).
std::vector<uint8_t> material_list(const std::vector<uint16_t>& texels) {
    constexpr uint32_t kCommands = 8;
    constexpr uint32_t kLineWords = kTextureSide * 2 / 8;
    constexpr uint32_t kMask = 5;  // 32 texels
    const Commands list = {
        {0xFD100000, 8 * kCommands},
        {0xF5100000, 0x07000000},
        {0xE6000000, 0},
        {0xF3000000, 0x07000000 | (kTextureSide * kTextureSide - 1) << 12 | (2048 + kLineWords - 1) / kLineWords},
        {0xE7000000, 0},
        {0xF5100000 | kLineWords << 9, kMask << 14 | kMask << 4},
        {0xF2000000, ((kTextureSide - 1) << 2) << 12 | (kTextureSide - 1) << 2},
        {kEndList, 0},
    };
    std::vector<uint8_t> bytes;
    for (uint16_t t : texels) put16(bytes, t);
    return with_data(list, bytes);
}

// The colour combiner's command for (a - b) * c + d in colour and alpha, the same in both cycles.
std::pair<uint32_t, uint32_t> combine(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t alpha) {
    const uint32_t w0 = 0xFC000000u | a << 20 | c << 15 | 7u << 12 | 7u << 9 | a << 5 | c;
    const uint32_t w1 =
        b << 28 | b << 24 | 7u << 21 | 7u << 18 | d << 15 | 7u << 12 | alpha << 9 | d << 6 | 7u << 3 | alpha;
    return {w0, w1};
}
constexpr uint32_t kTexel0 = 1, kShade = 4, kEnvironment = 5, kZero = 15, kZeroD = 7, kOne = 6;

// How a surface takes its texture: the level's as texture times shade, the vehicles' with the texture
// choosing between the shaded body (black texels) and the team's colour, which the vehicle drawing
// puts into the environment colour (white texels).
enum class Surface { Level, Vehicle };

// The state list: one cycle, perspective-correct and filtered texturing, an opaque depth-tested
// surface, smooth shading of the vertex colours (the loader adds fog and back-face culling), and the
// combiner of the surface. The vehicles' environment colour is where the game writes a tank's colour.
std::vector<uint8_t> state_list(Surface surface) {
    const auto mix = surface == Surface::Level ? combine(kTexel0, kZero, kShade, kZeroD, kOne)
                                               : combine(kEnvironment, kShade, kTexel0, kShade, kOne);
    Commands list = {
        {0xE7000000, 0},
        {0xD9000000, 0x00200005},  // smooth shading, shade, depth
        {0xE3000A01, 0},           // one cycle
        {0xE3000C00, 0x00080000},  // perspective
        {0xE3001201, 0x00002000},  // bilinear
        {0xE3001001, 0},           // no palette
        {0xE200001C, 0x0F0A2230},  // opaque surface, depth compared and written
        mix,
        {0xD7000002, 0xFFFFFFFF},  // texturing on, tile 0 at full scale
    };
    if (surface == Surface::Vehicle) list.emplace_back(0xFB000000, 0xFFFFFFFF);
    list.emplace_back(kEndList, 0);
    return display_list(list);
}

// Textures, 32 x 32 texels.
template <typename F>
std::vector<uint16_t> texture(F texel) {
    std::vector<uint16_t> texels(kTextureSide * kTextureSide);
    for (uint32_t y = 0; y < kTextureSide; ++y)
        for (uint32_t x = 0; x < kTextureSide; ++x) texels[y * kTextureSide + x] = rgba16(texel(x, y));
    return texels;
}
// A small hash of a texel's place, for the grain of the ground and the walls.
uint8_t grain(uint32_t x, uint32_t y) { return static_cast<uint8_t>((x * 73u + y * 151u + x * y * 19u) % 29u); }

// The ground: grass in four tiles with darker seams, so that a view's motion over it shows.
std::vector<uint16_t> ground_texture() {
    return texture([](uint32_t x, uint32_t y) {
        const bool seam = x % 16 == 0 || y % 16 == 0;
        const auto g = static_cast<uint8_t>(seam ? 90 : 140 + grain(x, y));
        return seam ? Colour{60, g, 40} : Colour{static_cast<uint8_t>(70 + grain(y, x)), g, 50};
    });
}
// The blocks: rows of bricks, offset row by row.
std::vector<uint16_t> brick_texture() {
    return texture([](uint32_t x, uint32_t y) {
        const bool mortar = y % 8 == 0 || (x + (y / 8 % 2) * 8) % 16 == 0;
        return mortar ? Colour{200, 190, 170} : Colour{static_cast<uint8_t>(160 + grain(x, y)), 70, 50};
    });
}
// The team bases: concrete with a yellow and black band.
std::vector<uint16_t> base_texture() {
    return texture([](uint32_t x, uint32_t y) {
        if (y >= 12 && y < 20) return (x + y) % 8 < 4 ? Colour{230, 200, 30} : Colour{30, 30, 30};
        const auto v = static_cast<uint8_t>(150 + grain(x, y));
        return Colour{v, v, v};
    });
}
// A vehicle type's markings: white where the team's colour shows, in one of four patterns.
std::vector<uint16_t> marking_texture(uint32_t type) {
    return texture([type](uint32_t x, uint32_t y) {
        bool team = false;
        switch (type % 4) {
            case 0:  // a band across
                team = y >= 10 && y < 22;
                break;
            case 1:  // two stripes along
                team = (x >= 6 && x < 12) || (x >= 20 && x < 26);
                break;
            case 2:  // a chevron
                team = (y + (x < 16 ? x : 31 - x)) % 16 < 6;
                break;
            default:  // a border
                team = x < 5 || x >= 27 || y < 5 || y >= 27;
                break;
        }
        return team ? Colour{255, 255, 255} : Colour{0, 0, 0};
    });
}

// The vehicle types' bodies, one colour each, and the model numbers the types' part lists name.
constexpr Colour kBodyColours[cartridge::kVehicleTypes] = {
    {120, 130, 90},  {150, 140, 110}, {110, 110, 120}, {90, 110, 80},   {160, 150, 130},
    {130, 120, 100}, {100, 120, 130}, {140, 130, 140}, {120, 100, 80},  {110, 130, 110},
    {150, 120, 90},  {100, 100, 100}, {130, 140, 120}, {140, 110, 110}, {120, 120, 140},
};

// A vehicle of the type's extents (80 wide, 120 long, 40 high): the hull, a turret and its barrel,
// which points ahead (+z, the way a heading of 0 drives).
Mesh vehicle_mesh(uint32_t type) {
    Mesh m;
    const Colour body = kBodyColours[type];
    m.box(-40, 40, 0, 22, -60, 60, body);
    m.box(-24, 24, 22, 38, -34, 18, scaled(body, 0.9f));
    m.box(-5, 5, 27, 35, 18, 80, scaled(body, 0.6f));
    return m;
}

// The ground, 8000 square with its top at 10, in 64 quads of 1000 square, two textures across each.
Mesh ground_mesh() {
    Mesh m;
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t column = 0; column < 8; ++column) {
            const Colour c = (row + column) % 2 == 0 ? Colour{255, 255, 255} : Colour{225, 235, 215};
            m.quad({-4000 + 1000 * column, 10, -4000 + 1000 * row}, {0, 0, 1000}, {1000, 0, 0}, c, 2, 2);
        }
    return m;
}

// Where each model's lists lie in the pools: fixed places by model, past the plain lists, so that
// the level segment can name a model's lists before the lists are written.
constexpr uint32_t kGeometrySlot = 0x2000, kMaterialSlot = 0x1000, kStateSlot = 0x100, kStateFirst = 0x200;
constexpr uint32_t kFirstVehicleSlot = 3;
constexpr uint32_t kBillboardSlot = kFirstVehicleSlot + cartridge::kVehicleTypes;

// The model whose first list the billboards of a change of sides draw: the one the billboards' model
// word names in the model table.
constexpr uint32_t kBillboardModel = (billboard::kModelPointer - kModelTable) / 4;
static_assert(kBillboardModel < 264);

struct Lists {
    std::vector<uint8_t> geometry, state, material;
};
Lists level_lists(LevelModel model) {
    switch (model) {
        case LevelModel::Ground:
            return {geometry_list(ground_mesh()), state_list(Surface::Level), material_list(ground_texture())};
        case LevelModel::Block: {
            Mesh m;
            m.box(-300, 300, 0, 100, -300, 300, {255, 255, 255});
            return {geometry_list(m), state_list(Surface::Level), material_list(brick_texture())};
        }
        case LevelModel::Base:
        default: {
            Mesh m;
            m.box(-200, 200, 0, 120, -200, 200, {255, 255, 255});
            return {geometry_list(m), state_list(Surface::Level), material_list(base_texture())};
        }
    }
}
Lists vehicle_lists(uint32_t type) {
    return {geometry_list(vehicle_mesh(type)), state_list(Surface::Vehicle), material_list(marking_texture(type))};
}

SourceSubpart place(uint32_t slot, const Lists& lists) {
    const auto size = [](const std::vector<uint8_t>& v) { return static_cast<uint32_t>(v.size()); };
    if (size(lists.geometry) > kGeometrySlot || size(lists.material) > kMaterialSlot || size(lists.state) > kStateSlot)
        throw std::length_error("A model's lists outgrow their place in the pools");
    return {kGeometrySlot * (slot + 1), size(lists.geometry),       kStateFirst + kStateSlot * slot,
            size(lists.state),          kMaterialSlot * (slot + 1), size(lists.material)};
}

void put_lists(CartridgeWriter& w, const SourceSubpart& s, const Lists& lists) {
    w.rom().put_bytes(kGeometryPoolRom + s.geometry, lists.geometry);
    w.rom().put_bytes(kStatePoolRom + s.state, lists.state);
    w.rom().put_bytes(kMaterialPoolRom + s.material, lists.material);
}

constexpr uint32_t kDrawnUnscaledSize = 0x80072068, kMatrixUnscaledSize = 0x80072160, kGunHeightFactor = 0x8007215C;

// The teams' colours, which the match set-up copies into the tanks' records: red, blue, yellow, green.
constexpr Colour kTeamColourBytes[4] = {{220, 40, 40}, {40, 90, 230}, {235, 200, 30}, {40, 190, 70}};

// The ring of the next vehicle's choice, which shows the tank's types as their models: a scroll
// step grows its progress from 0 to its end, half a unit, in five frames of a frame step of 1, and turns the ring by one
// entry's share of the turn meanwhile (the ring's turn times the end is the whole turn); the entry
// leaving the front shrinks from the selected size to the ordinary one as its neighbour grows. The
// selected entry is white, the others grey, the unavailable ones dark. The ring's points are in the
// eye's space of the player's view (across, ahead as -y, height), which its draws take with the
// view's projection alone: the centre 450 units ahead of the eye keeps the whole ring in the view,
// the current entry at the front, nearest.
void plant_choice_ring(CartridgeWriter& w) {
    using namespace choice;
    constexpr float kStep = 0.1f;
    constexpr double kEnd = 0.5;
    for (uint32_t at : {kScrollBack, kScrollOn}) {
        kiln::writef32(w.data(), at, kStep);
        kiln::writef64(w.data(), at + 8, kEnd);
    }
    for (uint32_t k = 0; k < 2; ++k) kiln::writef32(w.data(), kRingTurn + 4 * k, static_cast<float>(65535.0 / kEnd));
    const float centre[3] = {0.0f, -450.0f, 0.0f};
    for (uint32_t k = 0; k < 3; ++k) kiln::writef32(w.data(), kRingCentre + 4 * k, centre[k]);
    kiln::writef32(w.data(), kRingRadius, 150.0f);
    const float sizes[4] = {1.5f, 1.0f, 1.5f, 0.5f};  // leaving, ordinary, selected, the models' scale
    for (uint32_t k = 0; k < 4; ++k) kiln::writef32(w.data(), kSizes + 4 * k, sizes[k]);
    const uint8_t colours[3][3] = {{60, 60, 60}, {150, 150, 150}, {255, 255, 255}};
    for (uint32_t k = 0; k < 3; ++k) {
        kiln::write8(w.data(), kColourUnavailable + k, colours[0][k]);
        kiln::write8(w.data(), kColourSides + k, colours[1][k]);
        kiln::write8(w.data(), kColourFront + k, colours[2][k]);
    }
}

}  // namespace

SourceSubpart level_model_subpart(LevelModel model) { return place(static_cast<uint32_t>(model), level_lists(model)); }

void plant_models(CartridgeWriter& w) {
    using namespace cartridge;
    w.rom().put_bytes(kGeometryPoolRom + kPlainSubpart.geometry, display_list({{0xE7000000, 0}, {kEndList, 0}}));
    w.rom().put_bytes(kStatePoolRom + kPlainSubpart.state, display_list({{0xD9000000, 0}, {kEndList, 0}}));
    for (LevelModel m : {LevelModel::Ground, LevelModel::Block, LevelModel::Base})
        put_lists(w, level_model_subpart(m), level_lists(m));
    // Source model 0 draws nothing, for every model number but the vehicles'; source model 1 + t is
    // vehicle type t's.
    BankBuilder common;
    common.model({kPlainSubpart}, -40, -40, 40, 40, 0, 40);
    std::vector<std::pair<uint32_t, uint16_t>> sources;
    for (uint32_t m = 0; m < 264; ++m) sources.emplace_back(m, 0);
    std::vector<uint32_t> part_lists;
    for (uint32_t t = 0; t < kVehicleTypes; ++t) {
        const Lists lists = vehicle_lists(t);
        const SourceSubpart s = place(kFirstVehicleSlot + t, lists);
        put_lists(w, s, lists);
        // The level start's patch pass of the types' part lists takes a model record's byte +4 (the
        // high byte of its rectangle's x0) for a count of 12-byte parts: a rectangle from x0 = 0 keeps
        // it at none, where a negative x0 would send the pass through 255 records that are not there.
        // Nothing else reads the rectangle of a model of the common bank.
        sources[kFirstVehicleModel + t].second = common.model({s}, 0, 0, 80, 120, 0, 40);
        part_lists.insert(part_lists.end(), {0, kFirstVehicleModel + t});  // a plain part, drawn with the hull
    }
    // A square standing upright, drawn from both sides, its top corners at the billboards' marker
    // height, which each billboard's copy jitters. The copy takes the list as far as its vertices
    // reach, so they must follow the list's end: a list without them would be copied as nothing and
    // the billboard's list would call itself.
    Mesh board;
    constexpr int32_t kSide = billboard::kMarkerStep;
    board.quad({-kSide / 2, 0, 0}, {kSide, 0, 0}, {0, kSide, 0}, {255, 255, 255});
    board.quad({kSide / 2, 0, 0}, {-kSide, 0, 0}, {0, kSide, 0}, {255, 255, 255});
    const Lists board_lists{geometry_list(board), state_list(Surface::Level), material_list(base_texture())};
    const SourceSubpart board_subpart = place(kBillboardSlot, board_lists);
    put_lists(w, board_subpart, board_lists);
    sources[kBillboardModel].second = common.model({board_subpart}, 0, 0, kSide, kSide, 0, kSide);
    add_model_index_table(common, sources);
    const std::vector<uint8_t> common_bytes = common.compressed();
    if (common_bytes.size() > kCommonBankRoom) throw std::length_error("The common bank outgrows its room");
    w.rom().put_bytes(kCommonBankRom, common_bytes);
    // The vehicles' sizes are the code data's; their drawing and their matrix for the cameras take 1
    // as the size that needs no scaling, and the gun's height is the vehicle's own.
    kiln::writef32(w.data(), kDrawnUnscaledSize, 1.0f);
    kiln::writef32(w.data(), kMatrixUnscaledSize, 1.0f);
    kiln::writef32(w.data(), kGunHeightFactor, 1.0f);
    // Each type draws its one part whole or damaged.
    const uint32_t lists = w.constant(part_lists);
    for (uint32_t t = 0; t < kVehicleTypes; ++t) {
        const uint32_t r = vehicle_type_at(t);
        for (uint32_t list : {0x00u, 0x08u}) {
            kiln::write32(w.data(), r + list, 1);
            kiln::write32(w.data(), r + list + 4, lists + 8 * t);
        }
    }
    plant_choice_ring(w);
    // The animated texture's three copies of its list are the match view segment's.
    for (uint32_t t = 0; t < 4; ++t) {
        const Colour c = kTeamColourBytes[t];
        for (uint32_t k = 0; k < 3; ++k)
            kiln::write8(w.data(), kTeamColours + 3 * t + k, k == 0 ? c.r : k == 1 ? c.g : c.b);
    }
}

}  // namespace game::testing
