// A call queued from any thread for the thread of a context object, dropped when the context is
// destroyed first. The calls wait in a queue of our own under a lock the thread checkers see;
// Qt's event queue, whose locks they cannot see, carries only a wake-up that Qt allocates itself.
#pragma once

#include <functional>

class QObject;

void PostQueuedCall(QObject* context, std::function<void()> fn);
