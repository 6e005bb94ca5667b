// The progress of a conversion run as the main window shows it: which track of how many, the
// run's percent weighted by playing time, the time left, and the tray icon for the percent.
//
// A snapshot of the Track List is taken at the run's first update: one record per item with its
// playing time and whether it is queued or done. The worker unchecks an item when it finishes
// it, so a finished item counts through its record alone.
#pragma once

#include <chrono>
#include <string>
#include <vector>

class CTrackItem;

class CRunProgress {
public:
  using Clock = std::chrono::steady_clock;

  struct Figures {
    int trackNumber = 0;  // 1 + the number of finished items
    int trackCount = 0;   // items queued or finished
    int percent = 0;      // 0-100, weighted by playing time
    int secondsLeft = 0;
  };

  // One update while the run is active; the first of a run takes the snapshot. Items appended
  // after the snapshot lie beyond its records and are ignored.
  Figures Update(const CTrackItem* head, Clock::time_point now);
  // The run ended: the snapshot goes. The smoothed total is kept for the next run.
  void Reset();
  bool HasSnapshot() const { return !m_records.empty() || m_started; }

  // "%M.%S" below an hour, else "%H:%M.%S" (hours modulo 24).
  static std::string FormatTimeLeft(int seconds);
  // Tray icon resource of a percent: IconTrayProgressFirst (0-6) to IconTrayProgressLast (99 and
  // above).
  static unsigned TrayIconOfPercent(int percent);

private:
  struct Record {
    int seconds = 0;
    bool done = false;
    bool queued = false;
  };
  std::vector<Record> m_records;
  bool m_started = false;
  Clock::time_point m_start;
  long long m_smoothed = -1;
};
