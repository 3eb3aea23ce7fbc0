# Seams that exist only in builds with tests, so that the program those builds make can run on the
# project's own synthetic data. The program that scripts/run.sh builds (HM_BUILD_TESTS=OFF) has none of
# them; cmake/check_test_seams.cmake checks that against run.sh's own configuration.
#
# HM_CARTRIDGE_MICROCODE: the renderer recognises the synthetic cartridge's microcode
# (lib/Lumo/testing/include/lumo/testing/cartridge_microcode.hpp) as the game's.
set(HM_CARTRIDGE_MICROCODE ${HM_BUILD_TESTS})
