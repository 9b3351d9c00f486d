/*
 * Passes when the fixture can set up the engine and run three frames without failing.
 */
#include "tests/support/test_support.h"
using EngineSmoke = testing_support::EngineTest;
TEST_F(EngineSmoke, Runs) {
  Frames(3);
}
