// The application object as the engine layers see it, for tests: installed for its lifetime,
// it records the ends of conversion runs, answers the busy question and offers a WMA codec's
// settings record when a test gives it one.
#pragma once

#include <atomic>
#include <functional>
#include <optional>

#include "core/AppServices.h"
#include "core/WmaSettings.h"

namespace testsupport {

class FakeApplication : public IApplicationServices {
public:
  FakeApplication();
  ~FakeApplication() override;
  FakeApplication(const FakeApplication&) = delete;
  FakeApplication& operator=(const FakeApplication&) = delete;

  void OnConversionFinished(bool failed) override;
  bool IsBusy() override { return isBusy ? isBusy() : busy.load(); }
  // From the codec record: its VBR flag and bitrate.
  bool GetWmaBitrate(bool& vbr, unsigned& bitrate) override;
  bool GetWmaSettings(WmaEncoderSettings& settings) override;

  // Runs that ended through the up-call; of them, those that ended as a failure.
  std::atomic<int> finished{0};
  std::atomic<int> failed{0};
  std::atomic<bool> finishedOnMainThread{false};
  // What IsBusy answers: the function when set, else the flag.
  std::atomic<bool> busy{false};
  std::function<bool()> isBusy;
  // The codec's settings record; none: the program has no WMA codec.
  std::optional<WmaEncoderSettings> wmaCodec;

private:
  IApplicationServices* m_previous;
};

}  // namespace testsupport
