/*
 * Plays 16-bit sound by passing it from a writing thread to a Qt sink through a bounded byte
 * queue. Start opens the queue and creates the sink on its own thread, Write adds bytes as room
 * appears, and the sink pulls them out through readData. One mutex guards the queue, the byte
 * count and the failure text, and one condition variable wakes waiting callers when any of these
 * change. Stop takes everything down in reverse and leaves the object ready for another Start.
 */
#include "app/player/AudioOutput.h"

#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QMetaObject>
#include <QThread>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>

namespace {

// The size is fixed in bytes, so the time it covers depends on the format: 88200 bytes last 0.5 s
// at 44100 Hz stereo but 1 s in mono.
constexpr size_t kBufferBytes = 176400 / 2;  // half a second at the CD rate

std::string SinkErrorText(QAudio::Error error) {
  switch (error) {
    case QAudio::OpenError: return "the sound device could not be opened";
    case QAudio::IOError: return "the sound device stopped taking sound";
    case QAudio::FatalError: return "the sound device failed";
    // Other codes give an empty text, which the state handler takes as no failure and Start
    // replaces with a general message.
    default: return {};
  }
}

// The sink reads from here on its own thread.
class PullBuffer : public QIODevice {
public:
  // An empty queue returns 0, not -1: for a sequential device that means no data at the moment
  // rather than an error or the end.
  qint64 readData(char* data, qint64 max) override {
    std::lock_guard lock(mutex);
    const qint64 n = std::min<qint64>(max, static_cast<qint64>(bytes.size()));
    for (qint64 i = 0; i < n; ++i) {
      data[i] = static_cast<char>(bytes.front());
      bytes.pop_front();
    }
    consumed += static_cast<uint64_t>(n);
    changed.notify_all();
    return n;
  }
  qint64 writeData(const char*, qint64) override { return -1; }
  bool isSequential() const override { return true; }
  qint64 bytesAvailable() const override {
    std::lock_guard lock(mutex);
    // The base class counts bytes it has already read ahead into its own buffer, which are no
    // longer in the queue.
    return static_cast<qint64>(bytes.size()) + QIODevice::bytesAvailable();
  }

  mutable std::mutex mutex;
  std::condition_variable changed;
  std::deque<uint8_t> bytes;
  std::string failure;  // the sink stopped taking sound: why
  uint64_t consumed = 0;
};

}  // namespace

struct CQtAudioOutput::Impl {
  QThread thread;
  QAudioSink* sink = nullptr;  // lives on `thread`
  PullBuffer buffer;           // read by the sink on `thread`, filled by Write
  bool started = false;
  std::string error;           // why the last Start failed

  // Runs f on the sink's thread and waits for it, so f may capture the caller's locals by
  // reference. The thread's event loop must be running, and the caller must be neither on that
  // thread nor holding the buffer mutex, which the sink's callbacks take there; either would
  // deadlock.
  template <typename F>
  void OnThread(F f) {
    QObject context;
    context.moveToThread(&thread);
    QMetaObject::invokeMethod(&context, f, Qt::BlockingQueuedConnection);
  }
};

CQtAudioOutput::CQtAudioOutput() : m(std::make_unique<Impl>()) {}

CQtAudioOutput::~CQtAudioOutput() { Stop(); }

bool CQtAudioOutput::Start(int sampleRate, int channels) {
  Stop();
  m->error.clear();
  const QAudioDevice device = QMediaDevices::defaultAudioOutput();
  if (device.isNull()) {
    m->error = "no sound output device was found";
    return false;
  }
  QAudioFormat format;
  format.setSampleRate(sampleRate);
  format.setChannelCount(channels);
  format.setSampleFormat(QAudioFormat::Int16);
  if (!device.isFormatSupported(format)) {
    m->error = "the sound device \"" + device.description().toStdString() + "\" does not take " +
               std::to_string(sampleRate) + " Hz, " + std::to_string(channels) + " channel 16-bit sound";
    return false;
  }
  m->buffer.open(QIODevice::ReadOnly);
  m->thread.start();
  QAudio::Error error = QAudio::NoError;
  m->OnThread([&] {
    m->sink = new QAudioSink(device, format);
    // A sink that stops on an error later frees the writer that waits for room.
    QObject::connect(m->sink, &QAudioSink::stateChanged, m->sink, [this](QAudio::State state) {
      const std::string failure = state == QAudio::StoppedState ? SinkErrorText(m->sink->error()) : std::string();
      if (failure.empty()) return;
      std::lock_guard lock(m->buffer.mutex);
      m->buffer.failure = failure;
      m->buffer.changed.notify_all();
    });
    m->sink->start(&m->buffer);
    error = m->sink->error();
  });
  // Set before the error check because Stop does nothing unless this is true, and a refused sink
  // and its thread still need taking down. Stop leaves m->error alone, so GetError can report it
  // afterwards.
  m->started = true;
  if (error != QAudio::NoError) {
    m->error = SinkErrorText(error);
    if (m->error.empty()) m->error = "the sound device refused to start";
    Stop();
    return false;
  }
  return true;
}

std::string CQtAudioOutput::GetError() const {
  if (!m->error.empty()) return m->error;
  std::lock_guard lock(m->buffer.mutex);
  return m->buffer.failure;
}

// Blocks until all bytes are queued, cancel is set or the sink fails; a result below bytes means
// one of the last two. With 80000 bytes queued, a write of 10000 adds 8200 at once and the other
// 1800 when the sink has read some.
size_t CQtAudioOutput::Write(const uint8_t* data, size_t bytes, const std::atomic<bool>& cancel) {
  size_t taken = 0;
  std::unique_lock lock(m->buffer.mutex);
  while (taken < bytes && !cancel.load() && m->buffer.failure.empty()) {
    const size_t room = kBufferBytes > m->buffer.bytes.size() ? kBufferBytes - m->buffer.bytes.size() : 0;
    if (room == 0) {
      // Waiting releases the mutex so that readData can run. Setting cancel notifies nobody, so
      // the timeout bounds how long it goes unnoticed.
      m->buffer.changed.wait_for(lock, std::chrono::milliseconds(50));
      continue;
    }
    const size_t n = std::min(room, bytes - taken);
    m->buffer.bytes.insert(m->buffer.bytes.end(), data + taken, data + taken + n);
    taken += n;
  }
  return taken;
}

void CQtAudioOutput::Pause() {
  if (m->sink) m->OnThread([&] { m->sink->suspend(); });
}

void CQtAudioOutput::Resume() {
  if (m->sink) m->OnThread([&] { m->sink->resume(); });
}

uint64_t CQtAudioOutput::PlayedBytes() const {
  std::lock_guard lock(m->buffer.mutex);
  // Counts bytes the sink has taken, which may be ahead of what is heard; Stop sets it back to 0.
  return m->buffer.consumed;
}

void CQtAudioOutput::Drain(const std::atomic<bool>& cancel) {
  std::unique_lock lock(m->buffer.mutex);
  while (!m->buffer.bytes.empty() && !cancel.load() && m->buffer.failure.empty())
    m->buffer.changed.wait_for(lock, std::chrono::milliseconds(50));
}

void CQtAudioOutput::Stop() {
  if (!m->started) return;
  if (m->sink)
    m->OnThread([&] {
      // The sink is deleted on the thread it lives on, while the event loop still runs. Only after
      // the thread has ended is the buffer closed, since nothing can read from it then.
      m->sink->stop();
      delete m->sink;
      m->sink = nullptr;
    });
  m->thread.quit();
  m->thread.wait();
  m->buffer.close();
  {
    std::lock_guard lock(m->buffer.mutex);
    m->buffer.bytes.clear();
    m->buffer.consumed = 0;
    m->buffer.failure.clear();
  }
  m->started = false;
}

void InstallDesktopAudioOutput() {
  SetCdAudioOutputFactory([] { return std::make_unique<CQtAudioOutput>(); });
}
