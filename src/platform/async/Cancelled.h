#pragma once
// The two ways a main-thread job can be stopped from outside.
#include <exception>

namespace ambio::platform {

// Thrown at a job's suspension points once the job is cancelled. It carries no message: a
// cancelled workflow ends without telling the user anything.
class Cancelled : public std::exception {
 public:
  const char* what() const noexcept override { return ""; }
};

// Thrown at a job's suspension points once the object that owned the job is destroyed. It is
// deliberately not a std::exception and not a Cancelled, so that the owner's own
// `catch (const Cancelled&)` and `catch (const std::exception&)` handlers, which would touch the
// destroyed owner, are skipped while the job unwinds. Job::start swallows it.
class Abandoned {};

}  // namespace ambio::platform
