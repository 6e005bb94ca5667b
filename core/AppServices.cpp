/*
 * Holds the process-wide pointers through which lower layers reach the main window, the
 * application object and the track window, plus the CD state and the reader of stored mask
 * settings. Each setter swaps its pointer in one atomic step and returns the old one, so a caller
 * can put it back later. The atomics guard the pointer alone; the installed object has to stay
 * alive while a thread may still use it.
 */
#include "core/AppServices.h"

#include <algorithm>
#include <atomic>

#include "platform/Profile.h"

namespace {
std::atomic<IMainWindowServices*> g_mainWindow{nullptr};
std::atomic<IApplicationServices*> g_application{nullptr};
std::atomic<ITrackInfoWindowServices*> g_trackInfoWindow{nullptr};
}  // namespace

std::atomic<int> theCdState{CdStateNoDisc};

IMainWindowServices* SetMainWindowServices(IMainWindowServices* services) {
  return g_mainWindow.exchange(services);
}
IApplicationServices* SetApplicationServices(IApplicationServices* services) {
  return g_application.exchange(services);
}
ITrackInfoWindowServices* SetTrackInfoWindowServices(ITrackInfoWindowServices* services) {
  return g_trackInfoWindow.exchange(services);
}
ITrackInfoWindowServices* GetTrackInfoWindowServices() { return g_trackInfoWindow.load(); }
IMainWindowServices* GetMainWindowServices() { return g_mainWindow.load(); }
IApplicationServices* GetApplicationServices() { return g_application.load(); }

std::string CMaskComboProfile::LoadSelectedMask(const std::string& section,
                                                const std::string& defaultText) {
  // With 2 stored, Template2 is read; without a stored number the fallback 0 leads to Template0.
  const int selection = Profile::GetInt(section, "LastSelection", 0);
  if (selection < 0) return defaultText;
  return Profile::GetString(section, "Template" + std::to_string(selection), defaultText);
}

// Clamped to the ranges of the mask editor's spin controls and case options.
int CMaskComboProfile::LoadCounterStartAt(const std::string& section) {
  return std::clamp(Profile::GetInt(section, "CounterStartAt", 0), 0, 32767);
}
int CMaskComboProfile::LoadCounterLength(const std::string& section) {
  // A stored 0 becomes 1 and a stored 9 becomes 6.
  return std::clamp(Profile::GetInt(section, "CounterLength", 1), 1, 6);
}
int CMaskComboProfile::LoadCaseConversion(const std::string& section) {
  return std::clamp(Profile::GetInt(section, "CaseConversion", 0), 0, 6);
}
