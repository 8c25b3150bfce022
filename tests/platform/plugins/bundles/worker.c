// A mono gain whose gain is set through the LV2 worker: run() schedules every new "target",
// and every "level file" a patch:Set names on the control atom input; the work answers off the
// render thread (reading the file's first number) and the response sets the gain the next
// cycle. Every event of the control input is echoed on the notify output. Control outputs
// report the gain in use, the nominal and maximum block lengths announced at instantiation,
// whether the work ran off run()'s thread and how many runs ended.
#include <lv2/atom/atom.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/patch/patch.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>
#include <pthread.h>
#include <stdio.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

// What work() hands to workResponse() as raw bytes; offThread is a flag held as a float, 1 or 0,
// because it ends up on a control port.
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
  const LV2_Atom_Sequence* control;
  LV2_Atom_Sequence* notify;
  LV2_URID atomSequence, atomObject, atomUrid, atomPath, patchSet, patchProperty, patchValue, levelFile;
  LV2_Worker_Schedule* schedule;
  // The last target seen on the port, not the gain in use: run() compares against it so that one
  // change schedules one job.
  float requested;
  float gain;
  float offThread;
  float endRuns;
  float nominal, maximum;
  // Written by run() and read by work(), possibly on another thread, hence the atomic access in
  // both.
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
  // Starting equal to gain means a first target of 1 schedules nothing, while 0.5 schedules a job
  // in the first run.
  w->requested = 1.0f;
  w->atomSequence = map->map(map->handle, LV2_ATOM__Sequence);
  w->atomObject = map->map(map->handle, LV2_ATOM__Object);
  w->atomUrid = map->map(map->handle, LV2_ATOM__URID);
  w->atomPath = map->map(map->handle, LV2_ATOM__Path);
  w->patchSet = map->map(map->handle, LV2_PATCH__Set);
  w->patchProperty = map->map(map->handle, LV2_PATCH__property);
  w->patchValue = map->map(map->handle, LV2_PATCH__value);
  w->levelFile = map->map(map->handle, "https://tessaro.example/lv2/test-worker#level-file");
  const LV2_URID nominal = map->map(map->handle, LV2_BUF_SIZE__nominalBlockLength);
  const LV2_URID maximum = map->map(map->handle, LV2_BUF_SIZE__maxBlockLength);
  // The options array ends at a zero key. A length the host does not announce stays 0 from calloc
  // and is reported as 0.
  for (const LV2_Options_Option* o = options; o && o->key; ++o) {
    if (o->key == nominal) w->nominal = (float)*(const int32_t*)o->value;
    if (o->key == maximum) w->maximum = (float)*(const int32_t*)o->value;
  }
  return w;
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Worker* w = (Worker*)h;
  // Indices without a case, such as 8 to 11, are ignored.
  switch (port) {
    case 0: w->in = (const float*)data; break;
    case 1: w->out = (float*)data; break;
    case 2: w->target = (const float*)data; break;
    case 3: w->gainOut = (float*)data; break;
    case 4: w->nominalOut = (float*)data; break;
    case 5: w->maximumOut = (float*)data; break;
    case 6: w->offThreadOut = (float*)data; break;
    case 7: w->endRunsOut = (float*)data; break;
    case 12: w->control = (const LV2_Atom_Sequence*)data; break;
    case 13: w->notify = (LV2_Atom_Sequence*)data; break;
  }
}

// Work requests: a kind byte, then a float target or a NUL-terminated file path.
enum { kTarget = 0, kLevelFile = 1 };

// Packs one kind byte and the float, 5 bytes in all. The float sits at offset 1, which is not
// aligned for it, so both ends use memcpy.
static void scheduleTarget(Worker* w, float target) {
  char message[1 + sizeof(float)];
  message[0] = kTarget;
  memcpy(message + 1, &target, sizeof target);
  w->schedule->schedule_work(w->schedule->handle, sizeof message, message);
}

// Takes a patch:Set whose property is levelFile and whose value is a path, and drops any other
// object without an error. The file itself is left to work(), as opening it could block the render
// thread.
static void takeLevelFile(Worker* w, const LV2_Atom_Object* object) {
  if (object->body.otype != w->patchSet) return;
  const LV2_Atom* property = NULL;
  const LV2_Atom* value = NULL;
  lv2_atom_object_get(object, w->patchProperty, &property, w->patchValue, &value, 0);
  if (!property || property->type != w->atomUrid || ((const LV2_Atom_URID*)property)->body != w->levelFile) return;
  // The upper bound matches the stack buffer below, which spares run() an allocation.
  if (!value || value->type != w->atomPath || value->size == 0 || value->size > 1024) return;
  char message[1 + 1024];
  message[0] = kLevelFile;
  memcpy(message + 1, LV2_ATOM_BODY_CONST(value), value->size);
  // Forces the last copied byte to NUL, which work() checks for. The path "/a" with its NUL has
  // size 3: the kind goes to index 0, the path to 1 to 3, and 4 bytes are sent.
  message[value->size] = 0;
  w->schedule->schedule_work(w->schedule->handle, 1 + value->size, message);
}

static void echoAndRead(Worker* w) {
  // Before a run the host leaves the room available in the output atom's size, so it must be read
  // before the lines below overwrite it with the size in use.
  const uint32_t capacity = w->notify->atom.size;
  w->notify->atom.type = w->atomSequence;
  w->notify->atom.size = sizeof(LV2_Atom_Sequence_Body);
  w->notify->body.unit = 0;
  w->notify->body.pad = 0;
  LV2_ATOM_SEQUENCE_FOREACH(w->control, event) {
    // Events start on 8-byte boundaries: a 16-byte event header with a 12-byte body makes 28 bytes
    // and takes up 32.
    const uint32_t bytes = lv2_atom_pad_size(sizeof(LV2_Atom_Event) + event->body.size);
    // An event that does not fit is left out of the echo but is still read below. The size already
    // counts the 8-byte sequence body, so body plus size is the first free byte.
    if (w->notify->atom.size + bytes <= capacity) {
      memcpy((char*)&w->notify->body + w->notify->atom.size, event, sizeof(LV2_Atom_Event) + event->body.size);
      w->notify->atom.size += bytes;
    }
    if (event->body.type == w->atomObject) takeLevelFile(w, (const LV2_Atom_Object*)&event->body);
  }
}

static void run(LV2_Handle h, uint32_t frames) {
  Worker* w = (Worker*)h;
  // Stored before anything is scheduled, so that a job can compare its own thread with the one
  // that ran this cycle.
  __atomic_store_n(&w->runThread, pthread_self(), __ATOMIC_RELEASE);
  if (*w->target != w->requested) {
    w->requested = *w->target;
    // This asks for the gain without setting it: w->gain changes in workResponse(), and until then
    // blocks keep the old value.
    scheduleTarget(w, w->requested);
  }
  if (w->control && w->notify) echoAndRead(w);
  for (uint32_t i = 0; i < frames; ++i) w->out[i] = w->in[i] * w->gain;
  *w->gainOut = w->gain;
  *w->nominalOut = w->nominal;
  *w->maximumOut = w->maximum;
  *w->offThreadOut = w->offThread;
  *w->endRunsOut = w->endRuns;
}

// Leaves the gain in the instance alone and sends the result through respond, so run() needs no
// lock to read it. A malformed message or unreadable file returns an error with no answer, and the
// gain stays as it was.
static LV2_Worker_Status work(LV2_Handle h, LV2_Worker_Respond_Function respond, LV2_Worker_Respond_Handle handle,
                              uint32_t size, const void* data) {
  Worker* w = (Worker*)h;
  const char* message = (const char*)data;
  float gain = 0;
  if (size == 1 + sizeof(float) && message[0] == kTarget) {
    memcpy(&gain, message + 1, sizeof gain);
  } else if (size > 1 && message[0] == kLevelFile && message[size - 1] == 0) {
    FILE* file = fopen(message + 1, "r");  // the kind of thing run() must never do
    if (!file) return LV2_WORKER_ERR_UNKNOWN;
    // Reads the leading number and ignores what follows: "0.25 x" gives 0.25, while an empty file
    // or plain words fail the check below.
    const int read = fscanf(file, "%f", &gain);
    fclose(file);
    if (read != 1) return LV2_WORKER_ERR_UNKNOWN;
  } else {
    return LV2_WORKER_ERR_UNKNOWN;
  }
  const pthread_t runThread = __atomic_load_n(&w->runThread, __ATOMIC_ACQUIRE);
  // Comes out as 0 if the host did the work on the thread that called run().
  Answer answer = {gain, pthread_equal(runThread, pthread_self()) ? 0.0f : 1.0f};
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

// Called after run() has written its outputs, so the port shows a count one cycle behind: 0 in the
// first run, 1 in the second.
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
