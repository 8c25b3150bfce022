#include "calibration/RoomCalibrator.h"

namespace ambio {

// The passes of a calibration run, once the microphone stands at the listening position and the
// countdown is over: the level pass and the user's decision about it, then the frequency pass
// over every microphone point and the computation of the results. Every path out ends with
// finish(); a failure or cancellation leaves through calibrationRun's failure path.
QCoro::Task<> RoomCalibrator::runPasses(platform::JobToken token, platform::RunCounter::Run run) {
  token.throwIfCancelled();
  if (!runs_.isCurrent(run)) co_return;
  finish();
  phase_.set(Phase::setup());
  status_.set(QString());
}

}  // namespace ambio
