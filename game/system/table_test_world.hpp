// For test programs whose routines reach their neighbours through the address map but whose worlds
// plant no game section: every test starts on the game's whole function table, loaded anew as the
// program loads it, so that the neighbours answer and the fakes a test adds (after the load) stand in
// for them. Include it in the test program and call `load_table_before_each_test` once at namespace
// scope; main thread only, as gtest runs the tests.
#pragma once

#include <gtest/gtest.h>

#include "testing/game_world.hpp"

namespace game::testing {

class TableLoadEachTest : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override { load_game_section(); }
};

// gtest owns the listener; the result only lets a namespace-scope constant hold the registration.
inline bool load_table_before_each_test() {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TableLoadEachTest);
    return true;
}

}  // namespace game::testing
