#pragma once
// One sweep measurement run as the calibration runs it (a job on the main thread), waited for
// while `letTimePass` moves the hardware or the event loop on, for at most `limitMs` of real
// time. The measurement's failure is thrown again here.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "audio/engine/OutputEngine.h"
#include "calibration/microphone/MicRecorder.h"
#include "calibration/microphone/SweepMeasurement.h"
#include "platform/async/Job.h"

namespace ambio::test {

inline SweepCapture runSweep(OutputEngine& engine, std::shared_ptr<MicRecorder> recorder,
                             SweepMeasurement::Request request, const std::function<void()>& letTimePass,
                             int limitMs) {
  std::optional<SweepCapture> result;
  std::exception_ptr failure;
  auto job = platform::Job::start(nullptr, [&](platform::JobToken token) -> QCoro::Task<> {
    try {
      result = co_await SweepMeasurement::measure(token, engine, recorder, request, {});
    } catch (...) {
      failure = std::current_exception();
    }
  });
  QElapsedTimer real;
  real.start();
  while (!job.isFinished() && real.elapsed() < limitMs) letTimePass();
  if (failure) std::rethrow_exception(failure);
  EXPECT_TRUE(result) << "the measurement did not end";
  return result.value_or(SweepCapture{});
}

}  // namespace ambio::test
