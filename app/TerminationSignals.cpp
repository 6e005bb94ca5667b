/*
 * Turns a termination signal into an ordinary event: the handler writes one byte into a socket
 * pair, and a notifier on the other end closes the windows and quits from within the event loop.
 */
#include "app/TerminationSignals.h"

#include <QApplication>
#include <QSocketNotifier>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_signalPipe[2] = {-1, -1};
bool g_terminating = false;

void OnTerminationSignal(int) {
  // A signal can interrupt the program anywhere, so the handler does nothing but write, which is
  // async-signal-safe; Qt calls are not.
  const char byte = 1;
  [[maybe_unused]] const ssize_t n = ::write(g_signalPipe[1], &byte, 1);
}

}  // namespace

void QuitOnTerminationSignals(QCoreApplication& app) {
  // A second call finds the pair made and changes nothing.
  if (g_signalPipe[0] >= 0) return;
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_signalPipe) != 0) return;
  auto* notifier = new QSocketNotifier(g_signalPipe[0], QSocketNotifier::Read, &app);
  QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
    char byte;
    [[maybe_unused]] const ssize_t n = ::read(g_signalPipe[0], &byte, 1);
    // Closing the windows ends an open message box too, and the main window keeps its place.
    g_terminating = true;
    QApplication::closeAllWindows();
    app.quit();
  });
  std::signal(SIGTERM, OnTerminationSignal);
  std::signal(SIGINT, OnTerminationSignal);
  std::signal(SIGHUP, OnTerminationSignal);
}

bool IsTerminationRequested() { return g_terminating; }
