// Keeps the desktop from starting its own handler when an audio CD is inserted while the program
// runs, and puts the desktop's settings back afterwards.
//
// On this platform the shell's AutoRun mask and AudioCD verb are the desktop's media-handling
// setting (GNOME's "org.gnome.desktop.media-handling", reached through gsettings). Only values the
// program really changed are written back, and what it changed is recorded in the profile first,
// so that a start after a crash can repair a leftover override.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

// Runs a program with arguments and gives its exit code and standard output (-1 when it could
// not be started). Replaced in tests.
class ICommandRunner {
public:
  virtual ~ICommandRunner() = default;
  virtual int Run(const std::string& program, const std::vector<std::string>& args,
                  std::string* output) = 0;
};

// The desktop's media-handling settings that matter for audio CDs.
class IMediaHandling {
public:
  virtual ~IMediaHandling() = default;
  // "Never prompt or start programs on media insertion"; nullopt when it cannot be read.
  virtual std::optional<bool> GetAutorunNever() = 0;
  virtual bool SetAutorunNever(bool value) = 0;
  // Content types for which a program is started, and for which nothing is done.
  virtual std::optional<std::vector<std::string>> GetStartApp() = 0;
  virtual bool SetStartApp(const std::vector<std::string>& types) = 0;
  virtual std::optional<std::vector<std::string>> GetIgnore() = 0;
  virtual bool SetIgnore(const std::vector<std::string>& types) = 0;
};

// The GNOME setting through the "gsettings" command of the given runner.
class CGSettingsMediaHandling : public IMediaHandling {
public:
  explicit CGSettingsMediaHandling(ICommandRunner& runner) : m_runner(runner) {}
  std::optional<bool> GetAutorunNever() override;
  bool SetAutorunNever(bool value) override;
  std::optional<std::vector<std::string>> GetStartApp() override;
  bool SetStartApp(const std::vector<std::string>& types) override;
  std::optional<std::vector<std::string>> GetIgnore() override;
  bool SetIgnore(const std::vector<std::string>& types) override;

  // gsettings' text form of a string array ("['a', 'b']", "@as []") and back.
  static std::optional<std::vector<std::string>> ParseStringArray(const std::string& text);
  static std::string FormatStringArray(const std::vector<std::string>& items);

private:
  std::optional<std::string> Get(const char* key);
  bool Set(const char* key, const std::string& value);
  ICommandRunner& m_runner;
};

// A runner over QProcess with a time-out, so a hanging command cannot stop the start.
class CProcessCommandRunner : public ICommandRunner {
public:
  int Run(const std::string& program, const std::vector<std::string>& args,
          std::string* output) override;
};

// The backend the functions below use; the program installs the gsettings one at start-up and
// tests a fake. Not owned; nullptr means there is no such setting on this desktop.
IMediaHandling* SetMediaHandling(IMediaHandling* backend);

// At start: with "Settings" "DisableAutoCD" = 1, also keeps the desktop from doing anything with
// an audio CD (restore = false); at exit (restore = true) undoes that.
void SuppressAutoPlay(bool restore);
// At start, always: no program is started on media insertion and none for audio CDs.
void DisableAutoRun();
// At exit: writes back what DisableAutoRun changed.
void RestoreAutoRun();
// At start, before the overrides: undoes an override recorded by a run that never reached its
// exit routine.
void RepairLeftoverAutoPlayOverride();
