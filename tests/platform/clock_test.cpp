#include "platform/clock.h"

#include <gtest/gtest.h>

TEST(Clock, FakeClockMovesOnlyWhenToldOrSleeping)
{
    clock_fake_install(1000, 1700000000);
    EXPECT_EQ(clock_ms(), 1000u);
    clock_sleep_ms(250);
    EXPECT_EQ(clock_ms(), 1250u);
    clock_fake_set(0xFFFFFFF0u);
    clock_sleep_ms(0x20);
    EXPECT_EQ(clock_ms(), 0x10u);  // wraps like a 32-bit millisecond counter
    EXPECT_EQ(clock_unix_now(), 1700000000 + 0);
    clock_fake_remove();
    uint32_t a = clock_ms();
    clock_sleep_ms(2);
    EXPECT_GE(uint32_t(clock_ms() - a), 2u);
}

TEST(Clock, LocalTimeRoundTrip)
{
    SYSTEMTIME t{};
    clock_unix_to_local(1700000000, &t);
    int64_t back = 0;
    ASSERT_EQ(clock_local_to_unix(&t, &back), 0);
    EXPECT_EQ(back, 1700000000);
    EXPECT_GE(t.wYear, 2023);
    SYSTEMTIME bad = t;
    bad.wMonth = 13;
    EXPECT_EQ(clock_local_to_unix(&bad, &back), 1);
}
