// SIGTERM, SIGINT and SIGHUP (a logout, a kill) end the program the way its Exit command does:
// the windows are closed (which stops a run and a lookup first), then the event loop ends, so the
// exit routine still runs and saves.
#pragma once

class QCoreApplication;

void QuitOnTerminationSignals(QCoreApplication& app);
// One of the signals has arrived.
bool IsTerminationRequested();
