// Plug-ins that crash the process that hosts them, as a faulty third-party plug-in would: the
// first at its first run, the second once it has run two seconds of audio. Both write through
// a null pointer: a real segmentation fault, not a signal sent (the sanitizers are told to let
// the store happen).
#include <lv2/core/lv2.h>
#include <stdint.h>
#include <stdlib.h>

typedef struct {
  double rate;
  uint64_t framesRun;
  const float* in;
  float* out;
} Crash;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  Crash* c = (Crash*)calloc(1, sizeof(Crash));
  if (c) c->rate = rate;
  return c;
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Crash* c = (Crash*)h;
  if (port == 0) c->in = (const float*)data;
  if (port == 1) c->out = (float*)data;
}

__attribute__((no_sanitize("address", "undefined"))) static void fault(void) {
  volatile int* volatile nowhere = NULL;
  *nowhere = 1;
}

static void pass(Crash* c, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) c->out[i] = c->in[i];
  c->framesRun += frames;
}

static void runCrashAtOnce(LV2_Handle h, uint32_t frames) { fault(); }

static void runCrashLater(LV2_Handle h, uint32_t frames) {
  Crash* c = (Crash*)h;
  if (c->framesRun >= (uint64_t)(2.0 * c->rate)) fault();
  pass(c, frames);
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kCrashAtOnce = {"https://tessaro.example/lv2/test-crash", instantiate, connect, NULL,
                                            runCrashAtOnce, NULL, cleanup, NULL};
static const LV2_Descriptor kCrashLater = {"https://tessaro.example/lv2/test-crash-later", instantiate, connect,
                                           NULL, runCrashLater, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kCrashAtOnce : index == 1 ? &kCrashLater : NULL;
}
