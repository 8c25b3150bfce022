#include "calibration/AnalysisScratch.h"

namespace ambio {

std::size_t AnalysisScratch::idleSets() const {
  const std::lock_guard lock(mutex_);
  return idle_.size();
}

std::unique_ptr<MeasureDSP::Scratch> AnalysisScratch::take() {
  {
    const std::lock_guard lock(mutex_);
    if (!idle_.empty()) {
      auto set = std::move(idle_.back());
      idle_.pop_back();
      return set;
    }
  }
  // Empty until the first analysis grows it.
  auto set = std::make_unique<MeasureDSP::Scratch>();
  // Room for every set made so far: giving one back never allocates.
  const std::lock_guard lock(mutex_);
  idle_.reserve(++made_);
  return set;
}

void AnalysisScratch::giveBack(std::unique_ptr<MeasureDSP::Scratch> set) {
  const std::lock_guard lock(mutex_);
  idle_.push_back(std::move(set));
}

}  // namespace ambio
