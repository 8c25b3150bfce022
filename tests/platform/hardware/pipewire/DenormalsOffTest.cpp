// Flush-to-zero and denormals-are-zero hold inside the guard's scope and only there.
#include <gtest/gtest.h>

#include <cfloat>

#include "platform/hardware/DenormalsOff.h"

namespace ambio::test {
namespace {

// A denormal times one: itself, or zero where denormals are flushed. Volatile, so the
// compiler cannot work it out beforehand.
float timesOne(float x) {
  volatile float a = x;
  volatile float b = 1.0f;
  return a * b;
}

TEST(DenormalsOff, FlushesDenormalsInsideItsScopeOnly) {
  const float tiny = FLT_MIN / 4;  // a denormal
  ASSERT_EQ(timesOne(tiny), tiny) << "denormals already flushed before the guard";
  {
    const platform::hw::DenormalsOff off;
    EXPECT_EQ(timesOne(tiny), 0.0f);
    EXPECT_EQ(timesOne(FLT_MIN), FLT_MIN) << "normal numbers are untouched";
  }
  EXPECT_EQ(timesOne(tiny), tiny) << "the previous mode is restored";
}

}  // namespace
}  // namespace ambio::test
