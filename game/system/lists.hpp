// The N64 library's doubly linked list primitives. A node is two words, next at +0 and previous at +4;
// a list head is a node whose next word is the first element. The audio library and the sound driver
// keep their voice lists with them. Translated-code routines; game threads only.
#pragma once

#include <cstdint>

#include "kiln/recomp.hpp"

namespace game {

// a0 node: its neighbours are linked to each other; the node's own links are left as they were.
void lib_list_unlink(uint8_t* rdram, RegisterContext* ctx);
// a0 node, a1 list node: inserts the node directly after the list node.
void lib_list_insert_after(uint8_t* rdram, RegisterContext* ctx);

}  // namespace game
