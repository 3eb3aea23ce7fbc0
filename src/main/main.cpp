// The program's entry (no SDL main wrapper): everything happens in run_program.
#include "host_statics.hpp"
#include "program_entry.hpp"

int main(int argc, char** argv) { return hmcf::run_program(argc, argv, hmcf::game_entries()); }
