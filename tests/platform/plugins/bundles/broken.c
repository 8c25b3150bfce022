// A plug-in that can never be created: instantiate always fails.
#include <lv2/core/lv2.h>
#include <stddef.h>

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  // NULL is how an LV2 plug-in reports that it could not be created, so the host gets no handle.
  return NULL;
}

// With no handle to pass to them, these callbacks stay empty and just fill the descriptor's slots.
static void connect(LV2_Handle h, uint32_t port, void* data) {}
static void run(LV2_Handle h, uint32_t frames) {}
static void cleanup(LV2_Handle h) {}

static const LV2_Descriptor kBroken = {"https://tessaro.example/lv2/test-broken", instantiate, connect, NULL, run,
                                       NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kBroken : NULL; }
