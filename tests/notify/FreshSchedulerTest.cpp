// A program of its own: these checks need the scheduler exactly as its first use makes it.

#include <orv/Notifier.h>

#include "NotifyTestSupport.h"

#include <gtest/gtest.h>

namespace {

using namespace notifytest;

TEST(FreshSchedulerTest, StartsWithTwentyListsAndGrowsOnlyOnDemand)
{
    Source top;
    Recorder shallow;
    top.addObserver(shallow);

    top.post();  // the first posting creates the scheduler
    EXPECT_EQ(Access::listCount(), 20u);
    EXPECT_EQ(Access::firstNonEmpty(), 20u);
    EXPECT_EQ(shallow.updates(), 1u);

    Source deep;
    deep.setDepth(24);
    Recorder atTwentyFive;
    deep.addObserver(atTwentyFive);
    orv::Notifier::blockNotifications();
    deep.post();
    EXPECT_EQ(Access::listCount(), 26u);
    EXPECT_EQ(Access::firstNonEmpty(), 25u);
    orv::Notifier::unblockNotifications();
    EXPECT_EQ(Access::listCount(), 26u);
    EXPECT_EQ(Access::firstNonEmpty(), 26u);
}

}  // namespace
