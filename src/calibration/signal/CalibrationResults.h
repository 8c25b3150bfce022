#pragma once
// The results of a calibration run, computed from its captures: per speaker the averaged
// response and its equaliser fit, then trims from the corrected levels, delays from the
// arrivals, and polarity warnings. Pure and thread-safe: the run computes them in a background
// job.
#include <map>
#include <vector>

#include "audio/model/Speaker.h"
#include "calibration/RoomCalibratorRecords.h"
#include "calibration/settings/CalibrationSettings.h"
#include "calibration/signal/SweepCapture.h"

namespace ambio::CalibrationResults {

// Where speakers' arrival times come from. With the microphone on its own device only the
// captures of point 1 were timed against the reference speaker; later ones carry arrivals on
// their own recording's time base and must not give a delay.
enum class ArrivalBase { firstUsable, timingReference };

// One result per speaker of `order`, in that order; a speaker without usable captures (SNR of
// at least 15 dB) gets a result that is not ok. Captures that are not usable take no part in
// any figure. A speaker's arrival and distance come from one usable capture on the base asked
// for; a speaker without one gets no delay (applying keeps its own) and a warning that says so.
std::vector<Calibration::SpeakerResult> compute(const std::map<Speaker, std::vector<SweepCapture>>& captures,
                                                const std::vector<Speaker>& order, const CalibrationSettings& settings,
                                                ArrivalBase arrivals = ArrivalBase::firstUsable);

}  // namespace ambio::CalibrationResults
