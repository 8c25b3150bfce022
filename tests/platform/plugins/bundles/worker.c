// A mono gain whose gain is set through the LV2 worker: run() schedules every new "target",
// the work answers it off the render thread and the response sets the gain the next cycle.
// Control outputs report the gain in use, the nominal and maximum block lengths announced at
// instantiation, whether the work ran off run()'s thread and how many runs ended.
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  float gain;
  float offThread;
} Answer;

typedef struct {
  const float* in;
  float* out;
  const float* target;
  float* gainOut;
  float* nominalOut;
  float* maximumOut;
  float* offThreadOut;
  float* endRunsOut;
  LV2_Worker_Schedule* schedule;
  float requested;
  float gain;
  float offThread;
  float endRuns;
  float nominal, maximum;
  pthread_t runThread;
} Worker;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  LV2_URID_Map* map = NULL;
  const LV2_Options_Option* options = NULL;
  LV2_Worker_Schedule* schedule = NULL;
  for (int i = 0; features && features[i]; ++i) {
    if (!strcmp(features[i]->URI, LV2_URID__map)) map = (LV2_URID_Map*)features[i]->data;
    if (!strcmp(features[i]->URI, LV2_OPTIONS__options)) options = (const LV2_Options_Option*)features[i]->data;
    if (!strcmp(features[i]->URI, LV2_WORKER__schedule)) schedule = (LV2_Worker_Schedule*)features[i]->data;
  }
  if (!map || !schedule) return NULL;
  Worker* w = (Worker*)calloc(1, sizeof(Worker));
  w->schedule = schedule;
  w->gain = 1.0f;
  w->requested = 1.0f;
  const LV2_URID nominal = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
  const LV2_URID maximum = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  for (const LV2_Options_Option* o = options; o && o->key; ++o) {
    if (o->key == nominal) w->nominal = (float)*(const int32_t*)o->value;
    if (o->key == maximum) w->maximum = (float)*(const int32_t*)o->value;
  }
  return w;
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Worker* w = (Worker*)h;
  switch (port) {
    case 0: w->in = (const float*)data; break;
    case 1: w->out = (float*)data; break;
    case 2: w->target = (const float*)data; break;
    case 3: w->gainOut = (float*)data; break;
    case 4: w->nominalOut = (float*)data; break;
    case 5: w->maximumOut = (float*)data; break;
    case 6: w->offThreadOut = (float*)data; break;
    case 7: w->endRunsOut = (float*)data; break;
  }
}

static void run(LV2_Handle h, uint32_t frames) {
  Worker* w = (Worker*)h;
  __atomic_store_n(&w->runThread, pthread_self(), __ATOMIC_RELEASE);
  if (*w->target != w->requested) {
    w->requested = *w->target;
    w->schedule->schedule_work(w->schedule->handle, sizeof(float), &w->requested);
  }
  for (uint32_t i = 0; i < frames; ++i) w->out[i] = w->in[i] * w->gain;
  *w->gainOut = w->gain;
  *w->nominalOut = w->nominal;
  *w->maximumOut = w->maximum;
  *w->offThreadOut = w->offThread;
  *w->endRunsOut = w->endRuns;
}

static LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                              uint32_t size, const void* data) {
  Worker* w = (Worker*)h;
  if (size != sizeof(float)) return LV2_WORKER_ERR_UNKNOWN;
  const pthread_t runThread = __atomic_load_n(&w->runThread, __ATOMIC_ACQUIRE);
  Answer answer = {*(const float*)data, pthread_equal(runThread, pthread_self()) ? 0.0f : 1.0f};
  return respond(handle, sizeof answer, &answer);
}

static LV2_Worker_Status workResponse(LV2_Handle h, uint32_t size, const void* data) {
  Worker* w = (Worker*)h;
  if (size != sizeof(Answer)) return LV2_WORKER_ERR_UNKNOWN;
  const Answer* answer = (const Answer*)data;
  w->gain = answer->gain;
  w->offThread = answer->offThread;
  return LV2_WORKER_SUCCESS;
}

static LV2_Worker_Status endRun(LV2_Handle h) {
  ((Worker*)h)->endRuns += 1;
  return LV2_WORKER_SUCCESS;
}

static const void* extensionData(const char* uri) {
  static const LV2_Worker_Interface kWorker = {work, workResponse, endRun};
  return strcmp(uri, LV2_WORKER__interface) == 0 ? &kWorker : NULL;
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kDescriptor = {"https://tessaro.example/lv2/test-worker", instantiate, connect, NULL, run,
                                           NULL, cleanup, extensionData};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kDescriptor : NULL; }
