/*
 * Writes tile and image descriptors as JSON objects with one key per field. nlohmann::json finds
 * these overloads by argument-dependent lookup, so they must stay in the namespace of their types.
 */
#include "lumo/textures/rdp_json.hpp"

namespace Lumo {

void to_json(nlohmann::json& out, const LoadTile& tile) {
    out["fmt"] = uint32_t(tile.fmt);
    out["siz"] = uint32_t(tile.siz);
    out["line"] = uint32_t(tile.line);
    out["tmem"] = uint32_t(tile.tmem);
    out["palette"] = uint32_t(tile.palette);
    out["cms"] = uint32_t(tile.cms);
    out["cmt"] = uint32_t(tile.cmt);
    out["masks"] = uint32_t(tile.masks);
    out["maskt"] = uint32_t(tile.maskt);
    out["shifts"] = uint32_t(tile.shifts);
    out["shiftt"] = uint32_t(tile.shiftt);
    out["uls"] = uint32_t(tile.uls);
    out["ult"] = uint32_t(tile.ult);
    out["lrs"] = uint32_t(tile.lrs);
    out["lrt"] = uint32_t(tile.lrt);
}

// The key names are what readers of the JSON depend on, so renaming a field here changes the
// output format.
void to_json(nlohmann::json& out, const TextureImage& image) {
    out["address"] = image.address;
    out["fmt"] = uint32_t(image.fmt);
    out["siz"] = uint32_t(image.siz);
    out["width"] = uint32_t(image.width);
}

}  // namespace Lumo
