// The JSON form of RDP state that texture dumps and the editor write: a tile descriptor with its
// tile-size coordinates, and the texture image registers. Members are set by key, so other members
// of the value stay; every member is an unsigned integer.
#pragma once

#include <nlohmann/json.hpp>

#include "lumo/textures/load_operation.hpp"

namespace Lumo {

void to_json(nlohmann::json& out, const LoadTile& tile);
void to_json(nlohmann::json& out, const TextureImage& image);

}  // namespace Lumo
