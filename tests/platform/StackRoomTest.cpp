#include "orbcalc/platform/StackRoom.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>

namespace {

// Descends while the stack has room, each level holding a frame of its own;
// gives the number of levels reached. Without the check it would overflow.
int DescendWhileRoom(int Depth) {
    volatile int frame[128];
    if (!orb::StackRoomLeft()) return Depth;
    // Written after the call, so the call cannot become a loop.
    frame[0] = DescendWhileRoom(Depth + 1);
    return frame[0];
}

struct TRun {
    int Levels = 0;
};

void* Descend(void* Arg) {
    static_cast<TRun*>(Arg)->Levels = DescendWhileRoom(0);
    return nullptr;
}

int LevelsOnAStackOf(std::size_t Size) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, Size);
    TRun run;
    pthread_t thread;
    EXPECT_EQ(pthread_create(&thread, &attr, Descend, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    return run.Levels;
}

}  // namespace

// A small stack ends the descent before it overflows, a bigger one later.
TEST(StackRoom, EndsADescentBeforeTheStackOverflows) {
    const int small = LevelsOnAStackOf(256 * 1024);
    const int big = LevelsOnAStackOf(4 * 1024 * 1024);
    EXPECT_GT(small, 50);
    EXPECT_GT(big, 4 * small);
}

TEST(StackRoom, TheMainThreadHasRoomAtItsStart) { EXPECT_TRUE(orb::StackRoomLeft()); }
