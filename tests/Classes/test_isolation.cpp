// Every test of this program starts from the same global state, whichever tests ran before it in the same
// process: the game layer's state and service links go back to what a fresh program has.
#include <gtest/gtest.h>

#include "Classes/game_layer.h"

namespace {

struct ResetGameLayer : testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { game_layer_reset_state(); }
};

const bool g_registered = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new ResetGameLayer);
    return true;
}();

}  // namespace
