/*
 * Checks how CRunProgress turns the Track List and a given time into a track number, a track
 * count, a percent and the time left. The tests fill the global list, change the items by hand as
 * a worker would, and call Update again with invented later times, so no thread runs and nothing
 * waits. The first Update of a run records its items and its start; later calls are measured
 * against that record until Reset begins a new run.
 */
#include "app/RunProgress.h"

#include <gtest/gtest.h>

#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/ImageIds.h"

namespace {

using namespace std::chrono_literals;

// A Track List of items with the given playing times, all checked.
void MakeList(const std::vector<int>& seconds) {
  ClearTrackList();
  // The list is empty here, so the tail starts as null and is then handed from one append to the
  // next.
  CTrackItem* tail = nullptr;
  for (int s : seconds) {
    auto* item = new CTrackItem(nullptr);
    item->seconds = s;
    AppendTrackItem(item, tail);
  }
}

void Converting(CTrackItem* item, int percent) {
  item->busy = true;
  item->percent = percent;
}

void Finished(CTrackItem* item) {
  item->busy = false;
  item->GetTargetPart().present = true;
  item->checked = false;  // the worker unchecks what it finished
}

struct ListGuard {
  ~ListGuard() { ClearTrackList(); }
};

TEST(RunProgressTest, TheFirstTickWeighsByPlayingTime) {
  ListGuard guard;
  MakeList({60, 120, 120});
  Converting(GetTrackItemAt(0), 50);
  CRunProgress progress;
  const auto f = progress.Update(theTrackList, CRunProgress::Clock::now());
  EXPECT_EQ(f.trackNumber, 1);
  EXPECT_EQ(f.trackCount, 3);
  EXPECT_EQ(f.percent, 10);  // 30 of 300 seconds
}

TEST(RunProgressTest, AFinishedItemCountsThroughItsRecord) {
  ListGuard guard;
  MakeList({60, 60});
  CRunProgress progress;
  const auto t0 = CRunProgress::Clock::now();
  // This call puts both items on record. Without it the first item, unchecked when finished, would
  // not belong to the run.
  progress.Update(theTrackList, t0);
  Finished(GetTrackItemAt(0));
  const auto f = progress.Update(theTrackList, t0 + 10s);
  EXPECT_EQ(f.trackNumber, 2);
  EXPECT_EQ(f.trackCount, 2);
  EXPECT_EQ(f.percent, 50);
}

TEST(RunProgressTest, UncheckingAQueuedItemTakesItOutAndItemsAddedLaterAreIgnored) {
  ListGuard guard;
  MakeList({100, 100});
  CRunProgress progress;
  const auto t0 = CRunProgress::Clock::now();
  progress.Update(theTrackList, t0);
  GetTrackItemAt(1)->checked = false;
  CTrackItem* tail = GetLastTrackItem();
  auto* late = new CTrackItem(nullptr);
  late->seconds = 1000;
  Converting(late, 50);
  AppendTrackItem(late, tail);
  Converting(GetTrackItemAt(0), 50);
  const auto f = progress.Update(theTrackList, t0 + 1s);
  // The count is the telling check: with the late item included, the percent would be 50 as well
  // (550 of 1100 seconds).
  EXPECT_EQ(f.trackCount, 1);
  EXPECT_EQ(f.percent, 50);
}

TEST(RunProgressTest, TheTimeLeftIsSmoothedAcrossTicksAndRuns) {
  ListGuard guard;
  MakeList({100});
  CRunProgress progress;
  const auto t0 = CRunProgress::Clock::now();
  progress.Update(theTrackList, t0);
  Converting(GetTrackItemAt(0), 25);
  auto f = progress.Update(theTrackList, t0 + 10s);  // estimate 40 s, smoothed (40 + 0) / 2
  // The time left is the smoothed total less the time passed: 20 - 10 = 10, and after the next
  // tick 30 - 20 = 10.
  EXPECT_EQ(f.secondsLeft, 10);
  Converting(GetTrackItemAt(0), 50);
  f = progress.Update(theTrackList, t0 + 20s);  // estimate 40, smoothed (40 + 20) / 2 = 30
  EXPECT_EQ(f.secondsLeft, 10);
  // Reset drops the record of the run but keeps the smoothed total of 30, which the next run
  // starts from.
  progress.Reset();
  Converting(GetTrackItemAt(0), 50);
  const auto t1 = t0 + 100s;
  progress.Update(theTrackList, t1);  // a new run: estimate 0, smoothed (0 + 30) / 2
  f = progress.Update(theTrackList, t1 + 10s);  // estimate 20, smoothed (20 + 15) / 2 = 17
  // 17 - 10 = 7; the half of 17.5 is cut off.
  EXPECT_EQ(f.secondsLeft, 7);
}

TEST(RunProgressTest, TimeTextAndTrayIcons) {
  EXPECT_EQ(CRunProgress::FormatTimeLeft(0), "00.00");
  EXPECT_EQ(CRunProgress::FormatTimeLeft(125), "02.05");
  // 3725 seconds are 1 hour, 2 minutes and 5 seconds; the hours appear only when there are any.
  EXPECT_EQ(CRunProgress::FormatTimeLeft(3725), "01:02.05");
  struct Case {
    int percent;
    unsigned icon;
  };
  // Most values sit at the edge of a step. Dividing by 7 would not do: 7 is already step 1, but 35
  // is still step 4.
  for (const Case& c : {Case{0, IconTrayProgressFirst}, Case{6, IconTrayProgressFirst},
                        Case{7, IconTrayProgressFirst + 1}, Case{35, IconTrayProgressFirst + 4},
                        Case{36, IconTrayProgressFirst + 5}, Case{75, IconTrayProgressFirst + 10},
                        Case{85, IconTrayProgressFirst + 11}, Case{86, IconTrayProgressFirst + 12},
                        Case{98, IconTrayProgressFirst + 13}, Case{99, IconTrayProgressLast},
                        Case{100, IconTrayProgressLast}})
    EXPECT_EQ(CRunProgress::TrayIconOfPercent(c.percent), c.icon) << c.percent;
}

}  // namespace
