// The computer driving: the controller object of class 5 with its turn rings, the path node pool that
// the planner and the vehicle movement helpers share, the vehicles' pair relations and type radii,
// and the arc record of the match start. Translated-code routines on the game's main thread, one at a
// time, taking no locks. Records are trusted as the game's code trusts them: node indices are the
// pool's own. What cannot be served is a result: an empty pool gives node 0, an exhausted heap or
// object pool leaves the match without controller (AiControlPtr 0).
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game::ai {
constexpr uint32_t kUnsignedLimit = 0x800718EC;

// ---- Path node pool ---------------------------------------------------------------------------------
// a0 block: node 0 null, nodes 1..2047 on the free list in order, the pool parameters written.
void path_pool_init(uint8_t* rdram, RegisterContext* ctx);
// a0 address receiving the node's address (or 0), a1 kind; v0 node index, 0 with 0 stored when empty.
void path_node_alloc(uint8_t* rdram, RegisterContext* ctx);
// a0 index; v0 node address, 0 for index 0.
void path_node_at(uint8_t* rdram, RegisterContext* ctx);
// a0 node address; v0 successor index (a waypoint's +0x16, a fork's branch 2), 0 otherwise.
void path_node_next(uint8_t* rdram, RegisterContext* ctx);
// a0 node address, a1 u16 address; v0 the first waypoint after the node, or 0; the u16 its index.
void path_first_waypoint(uint8_t* rdram, RegisterContext* ctx);
// a0 index: the node becomes the free list's head.
void path_node_free(uint8_t* rdram, RegisterContext* ctx);
// a0 u16 slot holding a root: the whole tree freed, the slot cleared; v0 nodes freed.
void path_tree_free(uint8_t* rdram, RegisterContext* ctx);
// a0 u16 slot: every fork along the chain replaced by one of its branches; v0 nodes freed.
void path_forks_collapse(uint8_t* rdram, RegisterContext* ctx);
// a0 u16 slot, a1 waypoints kept; v0 nodes freed, 0 when the chain is shorter.
void path_chain_truncate(uint8_t* rdram, RegisterContext* ctx);
// a0 parent, a1 u16 slot, a2 chain; v0 nodes of the inserted chain, 0 when a2 is 0.
void path_chain_splice(uint8_t* rdram, RegisterContext* ctx);

// ---- Planner geometry: side references, end points, costs ---------------------------------------------
// Nodes are passed by address unless an argument says index.
// a0 reference: object 0, cell entity 0xFFFF, side 0.
void side_ref_clear(uint8_t* rdram, RegisterContext* ctx);
// v0 1 when the low 16 bits of a0 are 1..4.
void side_kind_is_box(uint8_t* rdram, RegisterContext* ctx);
// a0 source, a1 destination: the 7 bytes.
void side_ref_copy(uint8_t* rdram, RegisterContext* ctx);
// a0 source, a1 step code, a2 destination: object and entity, the side turned by the code's table.
void side_ref_copy_turned(uint8_t* rdram, RegisterContext* ctx);
// a0 destination, a1 segment-query hit record.
void side_ref_from_hit(uint8_t* rdram, RegisterContext* ctx);
// a0, a1 references; v0 1 when object and entity are equal.
void side_ref_equal(uint8_t* rdram, RegisterContext* ctx);
// a0 reference, a1 clearance (f32 bits), a2 point A (second end point), a3 point B (first end point).
void side_ref_point(uint8_t* rdram, RegisterContext* ctx);
// a0 p, a1 q, a2 r; v0 1 left, 2 right, 0 collinear.
void point_side_test(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 its type's inner radius with status bit 0x08, else its outer radius.
void vehicle_clearance(uint8_t* rdram, RegisterContext* ctx);
// a0 node, a1 destination: its side reference, a fork's that of its parent waypoint.
void path_node_side_ref(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 node; v0 the position of the first waypoint at or above it, else the path start.
void nav_goal_of_node(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 node index, a2 step code or branch; v0 the new waypoint's index, 0 for none.
void nav_follow_side(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 node; f0 the length of the path from the start to it.
void nav_path_cost(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 fork: its cost and estimate.
void nav_fork_score(uint8_t* rdram, RegisterContext* ctx);

// Host helper of the planner's routines: a segment query from `from` to `to` as the planner makes
// it; 0 when clear or when only the search's target was met, else the query's result with the hit.
uint32_t planner_segment_query(uint8_t* rdram, RegisterContext* ctx, uint32_t v, uint32_t from, uint32_t to,
                               uint32_t hit_record);

// ---- Search control ---------------------------------------------------------------------------------------
// a0 vehicle: one planning turn (at most 100 steps) when the path no longer fits the target.
void nav_plan_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 target point or 0; v0 1 to plan again.
void nav_needs_replan(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the old tree freed, the root from the start segment.
void nav_search_start(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: one expansion; v0 0 when the search cannot continue.
void nav_search_step(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the open fork of lowest estimate and its branch.
void nav_pick_branch(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 fork index: into the open list by estimate.
void nav_fork_push(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 address for the fork's address or 0; v0 fork index, 0 when the list is empty.
void nav_fork_pop(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the tree pruned to one chain, at most the path quota long.
void nav_search_finish(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 the path's first node, 0 for none.
void nav_path_head(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the first waypoint was reached and is dropped.
void nav_path_advance(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 0 when the queue quota is used up exactly, else 1 (the queue trimmed below it).
void nav_path_trim(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: no path, no search.
void nav_path_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the navigation state of a vehicle entering a control kind.
void nav_state_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle + 0xF0: the search cursors cleared.
void nav_search_reset(uint8_t* rdram, RegisterContext* ctx);

// ---- Goals and weapon choice ------------------------------------------------------------------------------
// a1 object (a0 not read); v0 1 when it is a class-16 object still usable as a goal.
void target_is_valid(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: no goal (kind 0), or kind 1 for the second.
void goal_clear(uint8_t* rdram, RegisterContext* ctx);
void goal_clear_kind1(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 object: the goal is the object (kind 5, position at +0x10; kind 6, at +0x0C).
void goal_set_record(uint8_t* rdram, RegisterContext* ctx);
void goal_set_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 its goal point, 0 without one.
void goal_point(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 u32 address; v0 the heading to the goal (1 stored), or the own heading (0 stored).
void goal_heading(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle with a goal point; v0 the weapon to fire: 0 none (out of reach), 1 the main gun, else special.
void weapon_choose(uint8_t* rdram, RegisterContext* ctx);

// ---- State machine --------------------------------------------------------------------------------------
// a0 vehicle, a1 state: stored, and for 0..30 the state's set-up run.
void func_80086208(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the current state's update.
void ai_state_update(uint8_t* rdram, RegisterContext* ctx);
// Set-up (a0 vehicle, further arguments by state) and update (a0 vehicle) routines of the states.
void ai_enter_hold(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_patrol(uint8_t* rdram, RegisterContext* ctx);
void ai_patrol_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_search(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_follow(uint8_t* rdram, RegisterContext* ctx);
void ai_follow_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_hunt(uint8_t* rdram, RegisterContext* ctx);
void ai_hunt_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_wait(uint8_t* rdram, RegisterContext* ctx);
void ai_wait_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 the nearest live class-28 object, or 0.
void nearest_object28(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_chase28(uint8_t* rdram, RegisterContext* ctx);
void ai_chase28_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_act(uint8_t* rdram, RegisterContext* ctx);
void ai_act_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_seek7(uint8_t* rdram, RegisterContext* ctx);
void ai_seek7_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_escort(uint8_t* rdram, RegisterContext* ctx);
void ai_escort_update(uint8_t* rdram, RegisterContext* ctx);
void ai_enter_repair(uint8_t* rdram, RegisterContext* ctx);
void ai_repair_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 delay, a2 skip the spin: the spin states' set-up (also the blasts' stun).
void actor_state_step(uint8_t* rdram, RegisterContext* ctx);
void ai_spin_update(uint8_t* rdram, RegisterContext* ctx);

// ---- States with their own movement --------------------------------------------------------------------
// a0 vehicle: the circle ahead of it (built on a wall met within 2000), state 10's set-up.
void ai_enter_circle(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: circling, shrinking after a disturbance, pausing, turning back.
void ai_circle_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: drives round the current circle while circling, waiting or turning back.
void ai_circle_steer(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the detour picks a free point, drives there, and returns to its state.
void ai_detour_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 1 when a random free point became the move target.
void detour_point_pick(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the raid on an enemy class-20 object and the way home.
void ai_enter_raid(uint8_t* rdram, RegisterContext* ctx);
void ai_raid_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 class-20 object; v0 1 when its state is 7 and the vehicle is within its limit.
void raid_target_in_reach(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the rail state (without a rail record: state 4).
void ai_enter_rail(uint8_t* rdram, RegisterContext* ctx);
void ai_rail_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: the slide along the rail.
void ai_rail_steer(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 1 when it reached or passed its destination on the rail.
void rail_end_switch(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 slot mask; v0 the nearest vehicle of the mask near the rail, or 0.
void rail_nearest_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: the drive-out pushes the vehicle straight on while its footprint is clear.
void ai_exit_steer(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: out of the enclosure, the state taken afterwards.
void ai_exit_update(uint8_t* rdram, RegisterContext* ctx);

// ---- Tank commands -------------------------------------------------------------------------------------
// a0 team record; v0 its bit, v1 its index (any other address: 0xF8000000, 4, and a1 = 5).
void team_bit_of(uint8_t* rdram, RegisterContext* ctx);
// a0 tank: team bit, the three points, command state 0.
void tank_command_init(uint8_t* rdram, RegisterContext* ctx);
// a0 tank, a1 command state, a2 word holding the target, a3 non-zero when a2 is valid; v0 1 on change.
void func_8008723C(uint8_t* rdram, RegisterContext* ctx);
// a0 tank: its turn of the controller.
void tank_command_update(uint8_t* rdram, RegisterContext* ctx);
// a0 tank: the command state from the class-7 objects; v0 the state change's result.
void tank_command_choose(uint8_t* rdram, RegisterContext* ctx);
// a0 tank: the queued commands to its vehicles.
void tank_command_dispatch(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 AI state of the command; f0 its score.
void vehicle_command_score(uint8_t* rdram, RegisterContext* ctx);

// ---- Goal update ---------------------------------------------------------------------------------------
// a0 vehicle, once per AI turn: the goal kept, or a new one searched.
void func_80088CA8(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle + 0xD0: no goal, its parameter from the reset word.
void goal_record_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 record; v0 1 when it is non-null and its word +0xC is non-zero.
void object_has_data(uint8_t* rdram, RegisterContext* ctx);
// a0 record; v0 1 when byte +0x3D of the record its word +0x20 names is 7.
void object_state7_test(uint8_t* rdram, RegisterContext* ctx);

// ---- Move target ----------------------------------------------------------------------------------------
// a0 vehicle: no target; the arrived bit cleared.
void move_target_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle + 0xB4: no target, the status byte untouched.
void move_target_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 point (copied), a2 radius (f32 bits), a3 stop flag.
void move_target_set_point(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 target vehicle record, a2 radius, a3 stop flag.
void move_target_set_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 class-28 object, a2 radius, a3 stop flag.
void move_target_set_object(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 the address of its move target's point, or 0.
void move_target_point(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: arrival, sight and progress toward the target, once per turn.
void move_target_track(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 blocked target point: a detour by the AI state.
void detour_start(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 state to return to, a2 radius (f32 bits), a3 point.
void detour_setup(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: an enemy vehicle of its area as move target, players first.
void enemy_target_choose(uint8_t* rdram, RegisterContext* ctx);

// ---- Arc record, pair relations and type radii ----------------------------------------------------------
// The match start's quarter-turn arc record.
void arc_range_init(uint8_t* rdram, RegisterContext* ctx);
// a0 record, a1 start angle, a2 end angle.
void arc_sine_range(uint8_t* rdram, RegisterContext* ctx);
// The 276 slot pairs in order; the cursor before pair 0; no slot player-driven.
void pair_table_init(uint8_t* rdram, RegisterContext* ctx);
// The next 69 pairs: enemy and ally masks.
void pair_relations_update(uint8_t* rdram, RegisterContext* ctx);
// Match start: arc record, pair table, each vehicle type's outer and inner radius.
void actor_distance_update(uint8_t* rdram, RegisterContext* ctx);

// ---- Control-kind changes ---------------------------------------------------------------------------
// a0 vehicle, a1 old kind, a2 new kind, a3 creation request or 0: set-up from kind 4, release into it,
// the probe for computer driving and the vehicle's bit in PlayerDrivenMask.
void func_80089F40(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle + 0x168: state 0, status byte 0.
void ai_state_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 state after: the drive-out state 25 set up.
void ai_enter_exit(uint8_t* rdram, RegisterContext* ctx);
void ai_exit_setup(uint8_t* rdram, RegisterContext* ctx);

// ---- Control-kind helpers ------------------------------------------------------------------------------
// a0 list {count, 24 vehicles}, a1 slot mask, a2 team record, a3 take the team's, sp+0x10 take others';
// v0 the count (vehicles without tank record are of no team and never taken).
void vehicles_collect(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: its bit out of every related vehicle's mask, its own masks cleared.
void vehicle_relations_drop(uint8_t* rdram, RegisterContext* ctx);
// a0 non-zero mask; v0 the lowest set bit's index.
void mask_lowest_slot(uint8_t* rdram, RegisterContext* ctx);
// a0 mask; v0 the vehicle of its lowest slot, 0 for an empty mask.
void mask_first_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 address: the word cleared.
void word_clear(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: steering and stuck state cleared.
void nav_steer_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle + 0x134: the stuck record restarted at this frame.
void nav_stuck_reset(uint8_t* rdram, RegisterContext* ctx);

// ---- Path following and the forward probe -------------------------------------------------------------
// a0 vehicle: before the steering, the path followed or, at the move target, a flanking position.
void nav_steer_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 1 when a flanking path beside the reached enemy was set (or kept).
void nav_flank_target(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: skip waypoints, or check the way to the current one, or give up the path.
void nav_path_follow(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 1 when waypoints were skipped.
void nav_path_shortcut(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 1 when the way to the current path point is usable.
void nav_segment_check(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 side reference of a blocking vehicle; v0 1 when a detour waypoint was put in front.
void nav_detour_vehicle(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the steering set up for the path root, and a passed point dropped.
void nav_target_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle; v0 the current path point, or 0 (always 0 with the cheat "enemies can't move").
void nav_next_point(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 point or 0; v0 1 when it counts as passed.
void nav_point_passed(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the probe's entity placed in front of it.
void probe_attach(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the probe reshaped when it is due, turned or left behind.
void probe_update(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the probe's entity freed.
void probe_detach(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 six parameter words: refire factor, reach, radii, speed, retreat threshold, chance.
void ai_params_apply(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle + 0x158: idle since this frame.
void ai_timer_reset(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: a waiting state holds for 30 frames when due, any other becomes idle.
void ai_timer_step(uint8_t* rdram, RegisterContext* ctx);

// ---- Controller and turn scheduling --------------------------------------------------------------------
// The controller's block and class-5 object; nothing when the heap or the pool is exhausted.
void objlist_spawn(uint8_t* rdram, RegisterContext* ctx);
// a0 controller object, a1 result word (1 frees it when there is no block).
void ai_controller_update(uint8_t* rdram, RegisterContext* ctx);
// a0 ring; v0 the entry whose turn it is.
void turn_ring_next(uint8_t* rdram, RegisterContext* ctx);
// a0 ring, a1 entry index; v0 the entry, re-validated.
void turn_ring_refresh(uint8_t* rdram, RegisterContext* ctx);

// ---- AI turn -------------------------------------------------------------------------------------------
// a0 the class-4 object whose turn it is: the vehicle's AI state, move target, planning, path target,
// timed state and goal, in that order.
void ai_vehicle_turn(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle (computer-driven), every frame: steering record, turn and drive, probe, aim and fire.
void vehicle_ai_drive(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: toward the current path point, or standing to face the goal.
void steer_path_follow(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: turn by the type's rate, then move (backing off after a block).
void steer_drive(uint8_t* rdram, RegisterContext* ctx);
// a0 class-4 object of the refresh ring: nothing.
void ai_turn_spare(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: the aim heading toward the goal (the hull's too when it faces it).
void steer_goal_heading(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: turns a turret toward the aim; v0 1 when a shot may be fired.
void aim_ready_check(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 weapon; v0 1 when its refire interval is below 10 frames.
void weapon_refire_short(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: bursts of shots at the goal, planned when the last one is over.
void fire_control(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle, a1 steering record: the spin of states 26 and 27.
void ai_spin_steer(uint8_t* rdram, RegisterContext* ctx);
// a0 vehicle: the look-ahead point ahead by its speed, or where the way ahead is blocked.
void vehicle_lookahead(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game::ai
