/*
 * Checks one generator step: seed 1 must give 16807.
 */
#include <gtest/gtest.h>

#include "text/text_routines.h"

TEST(ParkMillerNext, SmokeOne) { EXPECT_EQ(ParkMillerNext(1), 16807u); }
