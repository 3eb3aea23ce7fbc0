// Every fixture for tests of game code and of the runtime.
#pragma once

#include "kiln/testing/child_process.hpp"
#include "kiln/testing/config.hpp"
#include "kiln/testing/fakes.hpp"
#include "kiln/testing/files.hpp"
#include "kiln/testing/plant.hpp"
#include "kiln/testing/rdram.hpp"
#include "kiln/testing/rom_image.hpp"
