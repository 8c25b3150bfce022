// Plug-ins that crash the process that hosts them, as a faulty third-party plug-in would: the
// first at its first run, the second once it has run two seconds of audio, both by writing
// through a null pointer (a real segmentation fault, not a signal sent; the sanitizers are told
// to let the store happen); the third overflows its stack at its first run, by recursing without
// bound; the last three start a thread of their own at their first run, which writes through a
// null pointer in this library's code, hands a bad address to the C library, or overflows its
// stack.
#include <lv2/core/lv2.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  double rate;
  uint64_t framesRun;
  const float* in;
  float* out;
  pthread_t thread;
  int threadStarted;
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

// Each call keeps a block of its stack in use after the call below it, so no call is a tail
// call the compiler could turn into a loop. The recursion has no end on purpose.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winfinite-recursion"
__attribute__((noinline, no_sanitize("address"))) static uint32_t recurse(uint32_t depth) {
  volatile char block[512];
  block[depth % sizeof block] = (char)depth;
  return recurse(depth + 1) + block[(depth * 7) % sizeof block];
}
#pragma GCC diagnostic pop

static void runOverflow(LV2_Handle h, uint32_t frames) {
  Crash* c = (Crash*)h;
  c->framesRun += recurse(frames);
}

static void* faultInHere(void* unused) {
  fault();
  return NULL;
}

// A write to a bad address inside the C library's memset: the fault is in its code, not here.
static void* faultInTheCLibrary(void* unused) {
  char* volatile nowhere = (char*)16;
  volatile size_t bytes = 64;
  memset(nowhere, 1, bytes);
  return NULL;
}

static void* overflowHere(void* unused) { return (void*)(uintptr_t)recurse(0); }

static void startThreadOnce(Crash* c, void* (*body)(void*), uint32_t frames) {
  if (!c->threadStarted) c->threadStarted = pthread_create(&c->thread, NULL, body, NULL) == 0;
  pass(c, frames);
}

static void runThreadFaultsHere(LV2_Handle h, uint32_t frames) { startThreadOnce((Crash*)h, faultInHere, frames); }

static void runThreadFaultsElsewhere(LV2_Handle h, uint32_t frames) {
  startThreadOnce((Crash*)h, faultInTheCLibrary, frames);
}

static void runThreadOverflows(LV2_Handle h, uint32_t frames) { startThreadOnce((Crash*)h, overflowHere, frames); }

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

static const LV2_Descriptor kOverflow = {"https://tessaro.example/lv2/test-crash-overflow", instantiate, connect,
                                         NULL, runOverflow, NULL, cleanup, NULL};
static const LV2_Descriptor kThreadFaultsHere = {"https://tessaro.example/lv2/test-crash-thread", instantiate,
                                                 connect, NULL, runThreadFaultsHere, NULL, cleanup, NULL};
static const LV2_Descriptor kThreadFaultsElsewhere = {"https://tessaro.example/lv2/test-crash-thread-elsewhere",
                                                      instantiate, connect, NULL, runThreadFaultsElsewhere, NULL,
                                                      cleanup, NULL};

static const LV2_Descriptor kThreadOverflows = {"https://tessaro.example/lv2/test-crash-thread-overflow", instantiate,
                                                connect, NULL, runThreadOverflows, NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  static const LV2_Descriptor* const all[] = {&kCrashAtOnce,      &kCrashLater,           &kOverflow,
                                              &kThreadFaultsHere, &kThreadFaultsElsewhere, &kThreadOverflows};
  return index < sizeof all / sizeof all[0] ? all[index] : NULL;
}
