// Tells the main window when a disc is inserted into or removed from a CD drive. The desktop
// sends no such message to a program, so the drives' state is polled: real drives through the
// kernel's drive-status request (no command reaches the drive, so a rip is never disturbed),
// virtual drives through their emulated tray and medium.
#pragma once

#include <QObject>
#include <QTimer>
#include <map>
#include <optional>

struct CdDeviceDescriptor;

class CMediaWatcher : public QObject {
  Q_OBJECT
public:
  static constexpr int kDefaultPeriodMs = 1000;

  explicit CMediaWatcher(QObject* parent = nullptr);
  // Takes the drives' current state as the starting point, then polls.
  void Start(int periodMs = kDefaultPeriodMs);
  void Stop();
  // One poll: emits a signal for every drive whose medium came or went since the last poll.
  void Poll();

  // Whether a disc is in the drive; nullopt when that cannot be told.
  static std::optional<bool> IsMediumPresent(const CdDeviceDescriptor& device);

signals:
  void MediaArrived(char driveLetter);
  void MediaRemoved(char driveLetter);

private:
  QTimer m_timer;
  std::map<char, bool> m_state;
};
