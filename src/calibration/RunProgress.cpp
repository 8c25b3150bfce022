/*
 * Updates the progress fields that have to change together. The sets are copied, changed and
 * published whole, so each update goes out as one complete value.
 */
#include "calibration/RunProgress.h"

#include <utility>

namespace ambio {

void RunProgress::beginPass() {
  done.set({});
  failed.set({});
  failure.set(std::nullopt);
}

void RunProgress::markDone(Speaker speaker, std::optional<QString> message) {
  auto finished = *done;
  finished.insert(speaker);
  done.set(std::move(finished));
  // A success leaves an earlier speaker's failure message standing until beginPass().
  if (!message) return;
  auto failing = *failed;
  failing.insert(speaker);
  failed.set(std::move(failing));
  failure.set(std::move(message));
}

void RunProgress::markPointDone(int point) {
  auto points = *donePositions;
  points.insert(point);
  donePositions.set(std::move(points));
}

void RunProgress::measuring(Speaker speaker, QString line) {
  current.set(speaker);
  status.set(std::move(line));
}

void RunProgress::showResponse(Speaker speaker, std::vector<double> response) {
  lastResponse.set(std::move(response));
  lastResponseSpeaker.set(speaker);
}

// Phase, stage, status, position and current speaker are not touched; the caller sets those.
void RunProgress::clear() {
  beginPass();
  lastResponse.set(std::nullopt);
  lastResponseSpeaker.set(std::nullopt);
  donePositions.set({});
  countdown.set(std::nullopt);
}

}  // namespace ambio
