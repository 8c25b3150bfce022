// A mono gain: out = in × gain. The second descriptor is the same code under a URI whose
// description requires a feature no host offers; the third passes the input through and has
// no control port at all; the fourth adds a fixed 120 dB, as a plug-in gone wild might.
#include <lv2/core/lv2.h>
#include <stdint.h>
#include <stdlib.h>

typedef struct {
  const float* in;
  float* out;
  const float* gain;
} Gain;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  return calloc(1, sizeof(Gain));
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Gain* g = (Gain*)h;
  if (port == 0) g->in = (const float*)data;
  if (port == 1) g->out = (float*)data;
  if (port == 2) g->gain = (const float*)data;
}

static void run(LV2_Handle h, uint32_t frames) {
  Gain* g = (Gain*)h;
  for (uint32_t i = 0; i < frames; ++i) g->out[i] = g->in[i] * *g->gain;
}

static void runThrough(LV2_Handle h, uint32_t frames) {
  Gain* g = (Gain*)h;
  for (uint32_t i = 0; i < frames; ++i) g->out[i] = g->in[i];
}

static void runLoud(LV2_Handle h, uint32_t frames) {
  Gain* g = (Gain*)h;
  for (uint32_t i = 0; i < frames; ++i) g->out[i] = g->in[i] * 1e6f;
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kGain = {"https://tessaro.example/lv2/test-gain", instantiate, connect, NULL, run,
                                     NULL, cleanup, NULL};
static const LV2_Descriptor kNeedsFeature = {"https://tessaro.example/lv2/test-needs-feature", instantiate,
                                             connect, NULL, run, NULL, cleanup, NULL};

static const LV2_Descriptor kThrough = {"https://tessaro.example/lv2/test-through", instantiate, connect, NULL,
                                        runThrough, NULL, cleanup, NULL};

static const LV2_Descriptor kLoud = {"https://tessaro.example/lv2/test-loud", instantiate, connect, NULL, runLoud,
                                     NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  return index == 0 ? &kGain : index == 1 ? &kNeedsFeature : index == 2 ? &kThrough : index == 3 ? &kLoud : NULL;
}
