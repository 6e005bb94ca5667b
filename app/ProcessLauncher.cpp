/*
 * Runs one external program at a time and owns its process object. SetCommandLine stores the text,
 * Run splits and starts it, and the destructor ends a copy that still runs. A separate function
 * picks the volume-control command.
 */
#include "app/ProcessLauncher.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include "platform/Profile.h"

CProcessLauncher::CProcessLauncher() = default;

CProcessLauncher::~CProcessLauncher() {
  // Asks politely first and kills only after two seconds, so destruction can block for about three
  // seconds.
  if (IsRunning()) {
    m_process->terminate();
    if (!m_process->waitForFinished(2000)) {
      m_process->kill();
      m_process->waitForFinished(1000);
    }
  }
}

void CProcessLauncher::SetCommandLine(const char* text) { m_commandLine = text ? text : ""; }

bool CProcessLauncher::IsRunning() const {
  if (!m_process || m_process->state() == QProcess::NotRunning) return false;
  // Lets the process object notice an exit even when no event loop runs.
  return !m_process->waitForFinished(0);
}

int CProcessLauncher::Run() {
  if (IsRunning() || m_commandLine.empty()) return 1;
  QStringList args = QProcess::splitCommand(QString::fromStdString(m_commandLine));
  if (args.isEmpty()) return 1;
  const QString program = args.takeFirst();
  // Replaces the object of an earlier copy. The IsRunning test above ensures that copy has ended,
  // since destroying a QProcess kills its running program.
  m_process = std::make_unique<QProcess>();
  m_process->setProcessChannelMode(QProcess::ForwardedChannels);
  m_process->start(program, args);
  if (!m_process->waitForStarted(3000)) m_process.reset();
  return 1;
}

std::string GetMixerCommandLine() {
  const std::string configured = Profile::GetString("Settings", "MixerProgram", "");
  if (!configured.empty()) return configured;
  // Each pair is the executable to look for and the command line to return for it; order sets the
  // preference.
  static const char* const kMixers[][2] = {
      {"pavucontrol", "pavucontrol"},
      {"pavucontrol-qt", "pavucontrol-qt"},
      {"gnome-control-center", "gnome-control-center sound"},
      {"kmix", "kmix"},
      {"xfce4-mixer", "xfce4-mixer"},
  };
  for (const auto& m : kMixers)
    if (!QStandardPaths::findExecutable(m[0]).isEmpty()) return m[1];
  return {};
}
