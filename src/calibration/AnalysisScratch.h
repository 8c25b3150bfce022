#pragma once
// The calibrator's memory for its background analyses (each sweep capture, the subwoofer
// alignment): the long transforms' buffers, faulted in by the first analysis and reused by
// every one after it. Freshly mapped each time, their pages cost more than the transforms'
// arithmetic; kept for the whole process, they held tens of megabytes after the wizard closed.
//
// Threads: use() from any thread. Each analysis has a set of its own while it runs; analyses
// running at once get one each, so there are as many sets as analyses ever ran together.
// Ownership: shared by the calibrator's measuring steps and every job that runs an analysis
// with it, so the memory goes with the calibrator, or with the last analysis it started when
// that ends later.
#include <cstddef>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "calibration/signal/MeasureDSP.h"

namespace ambio {

class AnalysisScratch {
 public:
  // Runs work(scratch) with a set no other analysis uses meanwhile, and keeps the set for the
  // next one; returns what work returns.
  template <typename Work>
  decltype(auto) use(Work&& work) {
    const Held held(*this);
    return std::forward<Work>(work)(*held.set);
  }

  // The sets kept now (for tests and the cost measurement).
  std::size_t idleSets() const;

 private:
  struct Held {
    AnalysisScratch& owner;
    std::unique_ptr<MeasureDSP::Scratch> set;
    explicit Held(AnalysisScratch& from) : owner(from), set(from.take()) {}
    ~Held() { owner.giveBack(std::move(set)); }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
  };

  std::unique_ptr<MeasureDSP::Scratch> take();
  void giveBack(std::unique_ptr<MeasureDSP::Scratch> set);

  mutable std::mutex mutex_;
  std::vector<std::unique_ptr<MeasureDSP::Scratch>> idle_;
  std::size_t made_ = 0;
};

// work(scratch) in a set of `pool`'s, or, without a pool, in a scratch of its own that goes when
// it returns.
template <typename Work>
decltype(auto) withScratch(AnalysisScratch* pool, Work&& work) {
  if (pool) return pool->use(std::forward<Work>(work));
  MeasureDSP::Scratch own;
  return std::forward<Work>(work)(own);
}

}  // namespace ambio
