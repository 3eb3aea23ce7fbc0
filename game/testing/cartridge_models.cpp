// The cartridge's models segment (cartridge_writer.hpp): the display lists of the pools and the common
// bank, whose one model every model number names.
#include <stdexcept>
#include <utility>
#include <vector>

#include "testing/bank_builder.hpp"
#include "testing/cartridge_writer.hpp"

namespace game::testing {

void plant_models(CartridgeWriter& w) {
    w.rom().put_bytes(kGeometryPoolRom + kPlainSubpart.geometry, display_list({{0xE7000000, 0}, {0xDF000000, 0}}));
    w.rom().put_bytes(kStatePoolRom + kPlainSubpart.state, display_list({{0xD9000000, 0}, {0xDF000000, 0}}));
    BankBuilder common;
    common.model({kPlainSubpart}, -40, -40, 40, 40, 0, 40);
    std::vector<std::pair<uint32_t, uint16_t>> sources;
    for (uint32_t m = 0; m < 264; ++m) sources.emplace_back(m, 0);
    add_model_index_table(common, sources);
    const std::vector<uint8_t> common_bytes = common.compressed();
    if (common_bytes.size() > kCommonBankRoom) throw std::length_error("The common bank outgrows its room");
    w.rom().put_bytes(kCommonBankRom, common_bytes);
}

}  // namespace game::testing
