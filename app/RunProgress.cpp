/*
 * Turns the track list and the current time into the figures of a run. The first Update takes a
 * snapshot, later ones move its records between queued and done, and then percent and time left
 * are computed from both records and live items. Reset makes the next Update start afresh.
 */
#include "app/RunProgress.h"

#include <cstdio>

#include "core/TrackItem.h"
#include "core/TrackList.h"
#include "resources/ImageIds.h"

CRunProgress::Figures CRunProgress::Update(const CTrackItem* head, Clock::time_point now) {
  if (!m_started) {
    m_started = true;
    m_start = now;
    m_records.clear();
    m_records.reserve(GetAddedTrackItemCount());
    for (const CTrackItem* item = head; item; item = item->next)
      m_records.push_back({item->seconds, false, item->checked.load() && item->GetProgressPercent() < 100});
  } else {
    // Records and items are paired by position, so the list must keep its order during a run.
    size_t i = 0;
    for (const CTrackItem* item = head; item && i < m_records.size(); item = item->next, ++i) {
      Record& r = m_records[i];
      const int percent = item->GetProgressPercent();
      const bool checked = item->checked.load();
      // Only a queued item can become done; one already at 100 percent at the snapshot stays out
      // of the counts.
      if (percent == 100 && r.queued && !r.done) r.done = true;
      if (checked && percent < 100 && !r.queued) r.queued = true;
      // An item unchecked before it reaches 100 percent leaves the queue, and its seconds leave
      // the total.
      if (!checked && percent < 100 && r.queued) r.queued = false;
    }
  }

  Figures f;
  long long doneSeconds = 0, totalSeconds = 0;
  int done = 0;
  for (const Record& r : m_records) {
    if (r.done) {
      doneSeconds += r.seconds;
      ++done;
    }
    if (r.queued || r.done) {
      ++f.trackCount;
      totalSeconds += r.seconds;
    }
  }
  f.trackNumber = 1 + done;
  size_t i = 0;
  for (const CTrackItem* item = head; item && i < m_records.size(); item = item->next, ++i)
    if (item->checked.load()) doneSeconds += static_cast<long long>(item->seconds) * item->GetProgressPercent() / 100;
  // With a finished, unchecked item of 100 s and a checked one of 300 s at 50 percent, this gives
  // (100 + 150) * 100 / 400 = 62.
  f.percent = totalSeconds > 0 ? static_cast<int>(doneSeconds * 100 / totalSeconds) : 0;
  if (f.percent > 100) f.percent = 100;

  const long long elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - m_start).count();
  const long long estimate = f.percent > 0 ? elapsed * 100 / f.percent : elapsed * 100;
  // Averages the new estimate of the whole run with the previous one to damp jumps: 30 s at 25
  // percent estimates 120, and with 140 before gives 130, so 100 s are left.
  m_smoothed = (estimate + (m_smoothed < 0 ? estimate : m_smoothed)) / 2;
  const long long left = m_smoothed - elapsed;
  f.secondsLeft = left > 0 ? static_cast<int>(left) : 0;
  return f;
}

void CRunProgress::Reset() {
  m_records.clear();
  m_started = false;
}

std::string CRunProgress::FormatTimeLeft(int seconds) {
  if (seconds < 0) seconds = 0;
  const int h = (seconds / 3600) % 24, m = (seconds / 60) % 60, s = seconds % 60;
  char text[32];
  if (h == 0)
    std::snprintf(text, sizeof text, "%02d.%02d", m, s);
  else
    std::snprintf(text, sizeof text, "%02d:%02d.%02d", h, m, s);
  return text;
}

unsigned CRunProgress::TrayIconOfPercent(int percent) {
  static const int kUpper[] = {6, 13, 20, 27, 35, 42, 49, 56, 63, 70, 77, 85, 92, 98};
  unsigned icon = IconTrayProgressFirst;
  // Each bound is the last percent of its icon, so 7 passes 6 and takes the second. The icon ids
  // must be consecutive.
  for (int upper : kUpper) {
    if (percent <= upper) return icon;
    ++icon;
  }
  return IconTrayProgressLast;
}
