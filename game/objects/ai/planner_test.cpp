// Tests of the path planner over the landed cells: straight paths, ways around walls, an empty pool
// and a start inside an obstacle, with the geometry checked against a host segment test.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "game/routines.hpp"
#include "objects/ai/ai_test_world.hpp"

namespace game {
namespace {

using testing::Box;
using testing::PlannerWorld;

// The tests pass this same kind to each box they place, so the boxes count as obstacles unless
// their object is the target.
constexpr uint32_t kWallKind = 0x1;  // one of the kinds the planner walks around

// Edges in ascending order: crosses() and the half-extents in the wall test subtract x0 from x1
// and y0 from y1, so swapped edges would turn both inside out.
struct Rect {
    float x0, y0, x1, y1;
};

// Whether the segment from a to b crosses the inside of the rectangle (Liang-Barsky clipping).
bool crosses(float ax, float ay, float bx, float by, const Rect& r) {
    // The part of the segment still inside the edges handled so far, as fractions of the way from
    // a to b. Each edge can narrow it but not widen it.
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = bx - ax, dy = by - ay;
    // One entry per edge, in the order x0, x1, y0, y1. A point at fraction t is on the inner side
    // of edge i when t * p[i] <= q[i].
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {ax - r.x0, r.x1 - ax, ay - r.y0, r.y1 - ay};
    for (int i = 0; i < 4; ++i) {
        // The segment is parallel to this edge, so dividing by p[i] is impossible. The start alone
        // decides: on or beyond the edge there is no crossing, so a leg running exactly along a
        // wall passes.
        if (p[i] == 0.0f) {
            if (q[i] <= 0.0f) return false;
            continue;
        }
        const float t = q[i] / p[i];
        // A negative p means the segment comes in over this edge, which raises the lower bound; a
        // positive one means it goes out and lowers the upper bound.
        if (p[i] < 0.0f) {
            t0 = std::max(t0, t);
        } else {
            t1 = std::min(t1, t);
        }
        // Equality counts as a miss, so touching a corner is allowed. From (1000, 1000) to (5000,
        // 1000), the wall from x 2900 to 3100 leaves 0.475 to 0.525, which is a crossing.
        if (t0 >= t1) return false;
    }
    return true;
}

// Counts the planner's expansion steps while they run.
struct StepCounter {
    // The fake counts and then forwards to the real step, so the search behaves as without it. The
    // lambda holds this object's address: the counter must stay in place, uncopied, for as long as
    // the world may call the planner.
    explicit StepCounter(PlannerWorld& w) {
        w.fake(kNavSearchStep, "nav_search_step").does([this](uint8_t* r, RegisterContext* c) {
            ++steps;
            ai::nav_search_step(r, c);
        });
    }
    int steps = 0;
};

// The vehicle starts at (1000, 1000), so the goal is 3000 away in x and 500 in y with nothing
// between.
TEST(Planner, AGoalInPlainViewGivesOneWaypointAndATerminalInOneTurn) {
    PlannerWorld w;
    StepCounter counter(w);
    w.target(4000.0f, 1500.0f);
    w.call(ai::nav_plan_update, {w.v});
    const auto path = w.path();
    // An assertion rather than an expectation, because the lines below index both entries.
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(w.kind(path[0]), ai::node::kWaypoint);
    EXPECT_EQ(kiln::read8(w.rdram, w.node(path[0]) + ai::node::kStep), ai::kStepGoal);
    EXPECT_EQ(w.fx(w.node(path[0]) + ai::node::kX), 4000.0f);
    EXPECT_EQ(w.fx(w.node(path[0]) + ai::node::kY), 1500.0f);
    EXPECT_EQ(w.kind(path[1]), ai::node::kTerminal);
    // The solution field holds a node's address, while the path lists node indices; w.node
    // converts between them.
    EXPECT_EQ(w.u32(w.v + ai::av::kSolution), w.node(path[1]));
    // 3000 + 500 / 2 from the start.
    EXPECT_EQ(w.fx(w.node(path[1]) + ai::node::kLength), 3250.0f);
    EXPECT_EQ(counter.steps, 1);
    EXPECT_EQ(w.status() & ai::status::kNoPath, 0);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), 2u);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeldAtTurnEnd), 2u);
    // An untouched pool has 2047 free nodes, and the waypoint and the terminal take two of them.
    EXPECT_EQ(w.free_count(), 2045u);

    // The path is complete and the target has not moved: no new search.
    w.call(ai::nav_plan_update, {w.v});
    EXPECT_EQ(counter.steps, 1);
    EXPECT_EQ(w.path(), path);
}

// The goal lies 40 units from the start. The planner leaves no nodes behind, and kNoPath is set
// although nothing blocks the way.
TEST(Planner, AGoalWithinTheClearanceNeedsNoPath) {
    PlannerWorld w;
    w.target(1040.0f, 1000.0f);
    w.call(ai::nav_plan_update, {w.v});
    EXPECT_TRUE(w.path().empty());
    EXPECT_EQ(w.free_count(), 2047u);
    EXPECT_NE(w.status() & ai::status::kNoPath, 0) << "no complete path";
}

struct WallCase {
    const char* name;
    std::vector<Rect> walls;
    float gx, gy;
};

TEST(Planner, WallsGiveAPathAroundThemWithinTheQuotaAndTheStepLimit) {
    // In the first case the straight line runs along y = 1000 into the middle of the wall. The
    // third swaps x and y of the first, so a planner that handled just one axis would fail there.
    const WallCase cases[] = {
        {"one wall across the way", {{2900, 0, 3100, 2000}}, 5000, 1000},
        {"a wall with a second behind it", {{2900, 0, 3100, 2000}, {3800, 1500, 4000, 3500}}, 5000, 2500},
        {"a rotated view of the first", {{0, 2900, 2000, 3100}}, 1000, 5000},
    };
    for (const WallCase& c : cases) {
        // A new world for each case, so that walls, nodes and the step count do not carry over.
        PlannerWorld w;
        StepCounter counter(w);
        for (const Rect& r : c.walls) {
            // A box is given by its centre and offsets from it: the wall 2900..3100 by 0..2000
            // becomes centre (3000, 1000) with half-extents 100 and 1000. All values have to fit
            // in 16 signed bits.
            const auto cx = static_cast<int16_t>((r.x0 + r.x1) / 2), cy = static_cast<int16_t>((r.y0 + r.y1) / 2);
            const auto hx = static_cast<int16_t>((r.x1 - r.x0) / 2), hy = static_cast<int16_t>((r.y1 - r.y0) / 2);
            w.place(Box{cx, cy, 0, static_cast<int16_t>(-hx), hx, static_cast<int16_t>(-hy), hy, 0, 100}, kWallKind);
        }
        w.target(c.gx, c.gy);
        w.call(ai::nav_plan_update, {w.v});
        const auto path = w.path();
        ASSERT_GE(path.size(), 2u) << c.name;
        ASSERT_EQ(w.kind(path.back()), ai::node::kTerminal) << c.name;
        EXPECT_EQ(w.u32(w.v + ai::av::kSolution), w.node(path.back())) << c.name;
        EXPECT_LE(path.size(), 64u) << c.name;
        EXPECT_LE(counter.steps, 100) << c.name;
        EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), path.size()) << "the pruned chain alone: " << c.name;
        // The same claim from the pool's side: a node of a dropped branch that was not given back
        // would be neither free nor in the path, and the sum would fall below 2047.
        EXPECT_EQ(w.free_count() + path.size(), 2047u) << c.name;
        EXPECT_EQ(w.status() & ai::status::kNoPath, 0) << c.name;
        // No leg of the way from the start through every waypoint crosses a wall (the last waypoint's
        // code says the goal is in reach from there; the planner does not query that leg).
        float x = 1000.0f, y = 1000.0f;
        // Stops before the last entry, which is the terminal and not a place to drive to.
        for (size_t k = 0; k + 1 < path.size(); ++k) {
            const float nx = w.fx(w.node(path[k]) + ai::node::kX), ny = w.fx(w.node(path[k]) + ai::node::kY);
            for (const Rect& r : c.walls) EXPECT_FALSE(crosses(x, y, nx, ny, r)) << c.name << " leg " << k;
            x = nx;
            y = ny;
        }
        // The count of visited cells has to be back at zero once the turn is over.
        EXPECT_EQ(kiln::read16(w.rdram, kCellVisitedCount), 0u);
    }
}

TEST(Planner, AnExhaustedPoolEndsTheTurnWithoutPathAndWithoutHarm) {
    // With 0 nodes left the first allocation already fails; with 3 the search can begin and runs
    // dry on the way.
    for (uint32_t left : {0u, 3u}) {
        PlannerWorld w;
        w.place(Box{3000, 1000, 0, -100, 100, -1000, 1000, 0, 100}, kWallKind);
        // Nodes taken here belong to no path, so they are kept apart and counted in the sum below.
        std::vector<uint16_t> taken;
        while (w.free_count() > left) taken.push_back(static_cast<uint16_t>(w.call(ai::path_node_alloc, {0, 3})));
        // Index 0 stands for no node, as in kRoot. A planner that wrote through a failed
        // allocation would change these bytes.
        const auto null_node = kiln::testing::read_bytes(w.rdram, w.block, 24);
        w.target(5000.0f, 1000.0f);
        w.call(ai::nav_plan_update, {w.v});
        EXPECT_NE(w.status() & ai::status::kNoPath, 0) << left;
        EXPECT_EQ(w.u32(w.v + ai::av::kSolution), 0u) << left;
        EXPECT_EQ(kiln::testing::read_bytes(w.rdram, w.block, 24), null_node) << "node 0 untouched, " << left;
        const auto path = w.path();
        EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), path.size()) << left;
        EXPECT_EQ(w.free_count() + path.size() + taken.size(), 2047u) << left;
        for (uint16_t i : path) EXPECT_EQ(w.kind(i), ai::node::kWaypoint) << "the chain above the last fork, " << left;
    }
}

// The box covers 800 to 1200 on both axes, with the start at its centre. This turn yields the
// status bit and an empty path; the smaller clearance is what vehicle_clearance reports
// afterwards.
TEST(Planner, AStartInsideAnObstacleSwitchesToTheInnerRadius) {
    PlannerWorld w;
    w.place(Box{1000, 1000, 0, -200, 200, -200, 200, 0, 100}, kWallKind);
    w.target(5000.0f, 1000.0f);
    w.call(ai::nav_plan_update, {w.v});
    EXPECT_NE(w.status() & ai::status::kInnerRadius, 0);
    EXPECT_EQ(w.u32(w.v + ai::av::kSearchStatus), 0u);
    EXPECT_TRUE(w.path().empty());
    EXPECT_EQ(w.call(ai::vehicle_clearance, {w.v}), testing::kTestInnerRadius);
}

TEST(Planner, AHitOnTheTargetIsNoObstacle) {
    PlannerWorld w;
    constexpr uint32_t kTargetObject = 0x80225100;
    kiln::write32(w.rdram, kTargetObject, 1234);
    // The box is centred on the goal itself and carries the target's object. The serial stored in
    // that object equals the vehicle's kTargetSerial, which is what lets the planner see the hit
    // as the target.
    w.place(Box{4000, 1000, 0, -100, 100, -100, 100, 0, 100}, kWallKind, 0, kTargetObject);
    kiln::write32(w.rdram, w.v + ai::av::kTargetSerial, 1234);
    w.target(4000.0f, 1000.0f);
    w.call(ai::nav_plan_update, {w.v});
    const auto path = w.path();
    ASSERT_EQ(path.size(), 2u);
    EXPECT_EQ(w.fx(w.node(path[0]) + ai::node::kX), 4000.0f);
}

// The path is one waypoint and a terminal. Advancing uses up the waypoint, and the terminal must
// go with it, or the solution would point at a path with nothing left to drive.
TEST(Planner, AdvancingPastTheLastWaypointLeavesNeitherPathNorSolution) {
    PlannerWorld w;
    w.target(4000.0f, 1500.0f);
    w.call(ai::nav_plan_update, {w.v});
    w.call(ai::nav_path_advance, {w.v});
    EXPECT_EQ(w.u32(w.v + ai::av::kSolution), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kRoot), 0u);
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), 0u);
    EXPECT_EQ(w.free_count(), 2047u);
    EXPECT_EQ(w.fx(w.v + ai::av::kStartX), 4000.0f) << "the path starts at the reached waypoint";
}

TEST(Planner, AQuotaThatCutsTheTerminalLeavesNoSolution) {
    // A quota of one node: the plain-view path of one waypoint and a terminal loses its terminal, which the
    // planner must no longer hold as a complete path (its node is free again).
    PlannerWorld w;
    // The quota lies in the block that kSceneWord points to and must be lowered before the planner
    // runs.
    kiln::write16(w.rdram, kiln::read32(w.rdram, kSceneWord) + ai::block::kPathQuota, 1);
    w.target(4000.0f, 1500.0f);
    w.call(ai::nav_plan_update, {w.v});
    EXPECT_EQ(kiln::read16(w.rdram, w.v + ai::av::kHeld), 1u);
    EXPECT_NE(kiln::read16(w.rdram, w.v + ai::av::kRoot), 0u) << "the waypoint stays";
    EXPECT_EQ(w.u32(w.v + ai::av::kSolution), 0u);
    EXPECT_EQ(w.free_count(), 2047u - 1) << "all but the kept waypoint";
}

// Calls the decision routine directly on fields written by hand, with no search run. The second
// and third cases differ just in the arrived bit, which shows that the bit overrides the distance
// rule.
TEST(Planner, ReplanningFollowsTheTargetAndTheStatusBits) {
    struct Case {
        const char* name;
        float tx, ty;  // where the target is when asked again
        uint8_t status;
        bool complete;
        uint16_t held;
        uint32_t want;
    };
    // The path ran from (1000, 1000) to (4000, 1000): A = D(start, T), B = D(goal, T); again when 2B > A.
    const Case cases[] = {
        {"the target moved 1900: 2 x 1900 < 3000 + 1900 / 2", 4000, 2900, 0, true, 2, 0},
        {"it moved 2200: 4400 > 3000 + 2200 / 2", 4000, 3200, 0, true, 2, 1},
        {"arrived", 4000, 3200, ai::status::kArrived, true, 2, 0},
        {"no complete path and 2 nodes", 4000, 1000, 0, false, 2, 1},
        {"no complete path and 3 nodes", 4000, 1000, 0, false, 3, 0},
        {"the last turn found no path", 4000, 1000, ai::status::kNoPath, false, 2, 0},
    };
    for (const Case& c : cases) {
        PlannerWorld w;
        kiln::write16(w.rdram, w.v + ai::av::kRoot, 5);
        kiln::writef32(w.rdram, w.v + ai::av::kStartX, 1000.0f);
        kiln::writef32(w.rdram, w.v + ai::av::kStartY, 1000.0f);
        kiln::writef32(w.rdram, w.v + ai::av::kGoalX, 4000.0f);
        kiln::writef32(w.rdram, w.v + ai::av::kGoalY, 1000.0f);
        // Whether the path is complete is told by this field alone: a node's address or zero.
        kiln::write32(w.rdram, w.v + ai::av::kSolution, c.complete ? w.node(6) : 0);
        kiln::write16(w.rdram, w.v + ai::av::kHeld, c.held);
        kiln::write8(w.rdram, w.v + veh::kAiStatus, c.status);
        w.target(c.tx, c.ty);
        EXPECT_EQ(w.call(ai::nav_needs_replan, {w.v, w.v + ai::av::kTargetObject}), c.want) << c.name;
    }
    // A fresh world has no path yet, so the answers differ by the target argument alone: a null
    // target gives 0 even though a path is lacking.
    PlannerWorld w;
    EXPECT_EQ(w.call(ai::nav_needs_replan, {w.v, 0}), 0u) << "no target";
    EXPECT_EQ(w.call(ai::nav_needs_replan, {w.v, w.v + ai::av::kTargetObject}), 1u) << "no path";
}

}  // namespace
}  // namespace game
