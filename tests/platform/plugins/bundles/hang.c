// Plug-ins that hang their host, as a faulty third-party plug-in might: the first never
// returns from its first run, the second never returns from its creation, the third's worker
// never returns from any job (its first runs schedule one job each), the fourth never returns
// from the first save of its state, the fifth from its cleanup. Each waits on a
// condition rather than spinning, so a hung test process costs no processor time; as it starts
// to wait it creates the file AMBIO_TEST_HANG_NOTE names, when that is set, so that a test
// knows the hang has begun. ambio_test_hang_release() (found with dlsym by a test that loads
// the same module) lets every hang under way go, so an in-process test can end cleanly; a later
// one hangs again.
#include <fcntl.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/worker/worker.h>
#include <pthread.h>
#include <string.h>
#include <stdint.h>
#include <stdlib.h>
#include <unistd.h>

static pthread_mutex_t gLock = PTHREAD_MUTEX_INITIALIZER;
static pthread_cond_t gReleased = PTHREAD_COND_INITIALIZER;
static uint64_t gReleases = 0;

static void hang(void) {
  const char* note = getenv("AMBIO_TEST_HANG_NOTE");
  if (note) {
    const int fd = open(note, O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) close(fd);
  }
  pthread_mutex_lock(&gLock);
  const uint64_t at = gReleases;
  while (gReleases == at) pthread_cond_wait(&gReleased, &gLock);
  pthread_mutex_unlock(&gLock);
}

LV2_SYMBOL_EXPORT void ambio_test_hang_release(void) {
  pthread_mutex_lock(&gLock);
  ++gReleases;
  pthread_cond_broadcast(&gReleased);
  pthread_mutex_unlock(&gLock);
}

typedef struct {
  const float* in;
  float* out;
  int hung;  // each instance hangs once
  LV2_Worker_Schedule* schedule;
  uint32_t jobsScheduled;
} Hang;

// Jobs the worker plug-in's first runs schedule, one a run.
enum { kJobs = 4 };

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  Hang* h = (Hang*)calloc(1, sizeof(Hang));
  for (int i = 0; h && features && features[i]; ++i)
    if (!strcmp(features[i]->URI, LV2_WORKER__schedule)) h->schedule = (LV2_Worker_Schedule*)features[i]->data;
  return h;
}

static LV2_Handle instantiateAndHang(const LV2_Descriptor* d, double rate, const char* path,
                                     const LV2_Feature* const* features) {
  hang();
  return instantiate(d, rate, path, features);
}

static void connect(LV2_Handle handle, uint32_t port, void* data) {
  Hang* h = (Hang*)handle;
  if (port == 0) h->in = (const float*)data;
  if (port == 1) h->out = (float*)data;
}

static void pass(Hang* h, uint32_t frames) {
  for (uint32_t i = 0; i < frames; ++i) h->out[i] = h->in[i];
}

static void hangOnce(Hang* h) {
  if (h->hung) return;
  h->hung = 1;
  hang();
}

static void runHangAtOnce(LV2_Handle handle, uint32_t frames) {
  hangOnce((Hang*)handle);
  pass((Hang*)handle, frames);
}

static void run(LV2_Handle handle, uint32_t frames) { pass((Hang*)handle, frames); }

static void runSchedulingJobs(LV2_Handle handle, uint32_t frames) {
  Hang* h = (Hang*)handle;
  if (h->schedule && h->jobsScheduled < kJobs) {
    const uint32_t job = h->jobsScheduled++;
    h->schedule->schedule_work(h->schedule->handle, sizeof job, &job);
  }
  pass(h, frames);
}

static LV2_Worker_Status work(LV2_Handle handle, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle target,
                              uint32_t size, const void* data) {
  hang();
  return LV2_WORKER_SUCCESS;
}

static LV2_Worker_Status workResponse(LV2_Handle handle, uint32_t size, const void* data) { return LV2_WORKER_SUCCESS; }

static const void* workerExtension(const char* uri) {
  static const LV2_Worker_Interface kWorker = {work, workResponse, NULL};
  return !strcmp(uri, LV2_WORKER__interface) ? &kWorker : NULL;
}

static void cleanup(LV2_Handle handle) { free(handle); }

static void cleanupAndHang(LV2_Handle handle) {
  hang();
  free(handle);
}

static LV2_State_Status saveAndHangOnce(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                                        uint32_t flags, const LV2_Feature* const* features) {
  hangOnce((Hang*)handle);
  return LV2_STATE_SUCCESS;
}

static LV2_State_Status restore(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                                uint32_t flags, const LV2_Feature* const* features) {
  return LV2_STATE_SUCCESS;
}

static const void* stateThatHangs(const char* uri) {
  static const LV2_State_Interface state = {saveAndHangOnce, restore};
  return strcmp(uri, LV2_STATE__interface) == 0 ? &state : NULL;
}

static const LV2_Descriptor kHangAtOnce = {"https://tessaro.example/lv2/test-hang", instantiate, connect, NULL,
                                           runHangAtOnce, NULL, cleanup, NULL};
static const LV2_Descriptor kHangLoading = {"https://tessaro.example/lv2/test-hang-load", instantiateAndHang, connect,
                                            NULL, run, NULL, cleanup, NULL};
static const LV2_Descriptor kHangWorking = {"https://tessaro.example/lv2/test-hang-work", instantiate, connect, NULL,
                                            runSchedulingJobs, NULL, cleanup, workerExtension};
static const LV2_Descriptor kHangSaving = {"https://tessaro.example/lv2/test-hang-save", instantiate, connect, NULL,
                                           run, NULL, cleanup, stateThatHangs};
static const LV2_Descriptor kHangFreeing = {"https://tessaro.example/lv2/test-hang-cleanup", instantiate, connect, NULL,
                                            run, NULL, cleanupAndHang, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) {
  switch (index) {
    case 0: return &kHangAtOnce;
    case 1: return &kHangLoading;
    case 2: return &kHangWorking;
    case 3: return &kHangSaving;
    case 4: return &kHangFreeing;
    default: return NULL;
  }
}
