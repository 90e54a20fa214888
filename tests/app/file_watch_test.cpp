// The --watch file watch: a change is reported once, and only after the file
// has stayed the same for the settle time, so a file being written in steps
// is read once, whole.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "app/script_restart.h"
#include "files/scratch_dir.h"

namespace corvale {
namespace {

TEST(FileWatch, ReportsAChangeOnceWhenTheFileHasSettled) {
    ScratchDir dir;
    const std::string path = dir / "script.txt";
    WriteTestFile(path, "0 0 a PLAY\n");
    FileWatch watch(path);
    ASSERT_TRUE(watch.Active());
    EXPECT_FALSE(watch.Settled(1000));  // nothing changed since the watch began

    WriteTestFile(path, "");  // an editor empties the file first ...
    EXPECT_FALSE(watch.Settled(2000));
    EXPECT_FALSE(watch.Settled(2000 + kWatchSettleMs / 2));
    WriteTestFile(path, "0 0 a PLAY\n0 0 b PLAY\n");  // ... then writes it: the wait starts again
    EXPECT_FALSE(watch.Settled(2000 + kWatchSettleMs));
    EXPECT_FALSE(watch.Settled(2000 + kWatchSettleMs + kWatchSettleMs - 1));
    EXPECT_TRUE(watch.Settled(2000 + 2 * kWatchSettleMs));
    EXPECT_FALSE(watch.Settled(2000 + 3 * kWatchSettleMs));  // once per change

    // Near the tick counter's wrap the wait is still measured as a difference.
    WriteTestFile(path, "0 0 c PLAY\n");
    EXPECT_FALSE(watch.Settled(UINT32_MAX - 10));
    EXPECT_TRUE(watch.Settled(kWatchSettleMs));
}

// A deleted script is told once it has stayed away for the settle time (an
// editor that replaces the file in one step is no deletion); its return is a
// change.
TEST(FileWatch, ADeletedFileIsToldOnceAndItsReturnIsAChange) {
    ScratchDir dir;
    const std::string path = dir / "script.txt";
    WriteTestFile(path, "0 0 a PLAY\n");
    FileWatch watch(path);
    std::remove(path.c_str());
    EXPECT_FALSE(watch.Settled(1000));
    EXPECT_FALSE(watch.Vanished(1000));
    EXPECT_FALSE(watch.Vanished(1000 + kWatchSettleMs - 1));
    EXPECT_TRUE(watch.Vanished(1000 + kWatchSettleMs));
    EXPECT_FALSE(watch.Vanished(1000 + 2 * kWatchSettleMs));  // once
    EXPECT_FALSE(watch.Settled(1000 + 2 * kWatchSettleMs));

    WriteTestFile(path, "0 0 a PLAY\n");  // the same text again
    EXPECT_FALSE(watch.Settled(2000));
    EXPECT_FALSE(watch.Vanished(2000));
    EXPECT_TRUE(watch.Settled(2000 + kWatchSettleMs));

    // Gone and back between two looks: no deletion to tell.
    std::remove(path.c_str());
    EXPECT_FALSE(watch.Vanished(3000));
    WriteTestFile(path, "0 0 b PLAY\n");
    EXPECT_FALSE(watch.Vanished(3000 + kWatchSettleMs));
    EXPECT_TRUE(watch.Settled(3000 + 2 * kWatchSettleMs));
}

TEST(FileWatch, NoPathWatchesNothing) {
    FileWatch watch("");
    EXPECT_FALSE(watch.Active());
    EXPECT_FALSE(watch.Settled(5000));
}

}  // namespace
}  // namespace corvale
