// Starts an external program once (the desktop's volume control); asked again while that copy
// still runs, it starts no second one. The copy it started ends with the launcher.
#pragma once

#include <memory>
#include <string>

class QProcess;

class CProcessLauncher {
public:
  CProcessLauncher();
  ~CProcessLauncher();
  CProcessLauncher(const CProcessLauncher&) = delete;
  CProcessLauncher& operator=(const CProcessLauncher&) = delete;

  // The command: a program and its arguments, split as a shell would split them.
  void SetCommandLine(const char* text);
  // The copy this launcher started still runs.
  bool IsRunning() const;
  // Starts the command unless the launcher's copy runs; a command that cannot be started is
  // not reported. Always 1.
  int Run();

private:
  std::string m_commandLine;
  std::unique_ptr<QProcess> m_process;
};

// The volume-control command: "Settings" "MixerProgram", else the first of the desktop's usual
// mixers found on the search path (empty when none is).
std::string GetMixerCommandLine();
