// The code of an offline mod, translated ahead of time into a native library that speaks the symbol
// protocol: it listens to another mod's event through an import and hooks a base function's entry.
#include <cstdint>

#include "kiln/register_context.hpp"

// Built three ways: whole, without its API version, and without "section_addresses".
extern "C" {
#ifndef GAMMA_WITHOUT_API_VERSION
extern const int32_t kiln_api_version;
const int32_t kiln_api_version = 1;
#endif
TranslatedFunction* imported_funcs[4];
TranslatedFunction* reference_symbol_funcs[4];
uint32_t base_event_index;
void (*kiln_trigger_event)(uint8_t*, RegisterContext*, uint32_t);
TranslatedFunction* (*get_function)(int32_t);
void (*cop0_status_write)(RegisterContext*, uint32_t);
int64_t (*cop0_status_read)(RegisterContext*);
void (*switch_error)(const char*, uint32_t, uint32_t);
void (*do_break)(uint32_t);
int32_t* reference_section_addresses;
#ifndef GAMMA_WITHOUT_SECTION_ADDRESSES
int32_t section_addresses[8];
#endif

static int32_t scaled_ping;
static int32_t entry_argument;

// Listens to "alpha_ping": keeps beta_scale of the event's argument.
void gamma_on_ping(uint8_t* rdram, RegisterContext* ctx) {
    imported_funcs[0](rdram, ctx);
    scaled_ping = static_cast<int32_t>(ctx->r2);
}

void gamma_on_entry(uint8_t*, RegisterContext* ctx) { entry_argument = static_cast<int32_t>(ctx->r4); }

// The mod's function without an export name: found by its position.
void mod_func_0(uint8_t*, RegisterContext* ctx) { ctx->r2 = 0; }

void gamma_seen(uint8_t*, RegisterContext* ctx) { ctx->r2 = int64_t{scaled_ping} * 1000 + entry_argument; }
}
