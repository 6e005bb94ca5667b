/*
 * Installs itself as the application services when constructed and puts the previous ones back
 * when destroyed, so nested fakes must go in reverse order.
 */
#include "tests/support/FakeApplication.h"

#include "platform/MainThreadInvoker.h"

namespace testsupport {

FakeApplication::FakeApplication() : m_previous(SetApplicationServices(this)) {}

FakeApplication::~FakeApplication() { SetApplicationServices(m_previous); }

void FakeApplication::OnConversionFinished(bool runFailed) {
  finishedOnMainThread = MainThread::IsMainThread();
  if (runFailed) ++failed;
  // Raised last, so a test that waits on finished sees the other two fields already updated.
  ++finished;
}

bool FakeApplication::GetWmaBitrate(bool& vbr, unsigned& bitrate) {
  if (!wmaCodec) return false;
  vbr = wmaCodec->vbr != 0;
  bitrate = static_cast<unsigned>(wmaCodec->bitrate);
  return true;
}

bool FakeApplication::GetWmaSettings(WmaEncoderSettings& settings) {
  if (!wmaCodec) return false;
  settings = *wmaCodec;
  return true;
}

}  // namespace testsupport
