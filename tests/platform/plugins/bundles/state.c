// A plug-in whose sound depends on its state: out = in × level, and level halves after every
// run (from 1, never below 1/1024). Saving stores level and writes a memo file through the
// host's make-path feature, keeping its path; restoring reads level back and writes
// "restored" to whatever path the host maps the memo to.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define STATE_URI "https://tessaro.example/lv2/test-state"

typedef struct {
  const float* in;
  float* out;
  float level;
  LV2_URID levelKey, memoKey, floatType, pathType;
} Memo;

// Walks the NULL-terminated array and returns the data pointer of the first feature whose URI
// matches. A missing array and an absent feature both give NULL, so callers need one test.
static const void* feature(const LV2_Feature* const* features, const char* uri) {
  for (int i = 0; features && features[i]; ++i)
    if (!strcmp(features[i]->URI, uri)) return features[i]->data;
  return NULL;
}

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  LV2_URID_Map* map = (LV2_URID_Map*)feature(features, LV2_URID__map);
  // The keys and types of the saved state are mapped URIDs, so creation fails without the map;
  // returning before calloc leaves nothing to free.
  if (!map) return NULL;
  Memo* m = (Memo*)calloc(1, sizeof(Memo));
  m->level = 1.0f;
  m->levelKey = map->map(map->handle, STATE_URI "#level");
  m->memoKey = map->map(map->handle, STATE_URI "#memo");
  m->floatType = map->map(map->handle, LV2_ATOM__Float);
  m->pathType = map->map(map->handle, LV2_ATOM__Path);
  return m;
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  Memo* m = (Memo*)h;
  if (port == 0) m->in = (const float*)data;
  if (port == 1) m->out = (float*)data;
}

static void run(LV2_Handle h, uint32_t frames) {
  Memo* m = (Memo*)h;
  for (uint32_t i = 0; i < frames; ++i) m->out[i] = m->in[i] * m->level;
  // Halving after the loop keeps one level for a whole block. From 1 the levels go 1, 1/2, 1/4 and
  // so on; after ten runs level is 1/1024, the test fails and it stays there.
  if (m->level > 1.0f / 1024) m->level *= 0.5f;
}

static void cleanup(LV2_Handle h) { free(h); }

// Mode "w" empties an existing file, so "restored" replaces "memo" when both paths lead to one
// file. A file that can't be opened is skipped silently, and save and restore still report
// success.
static void writeText(const char* path, const char* text) {
  FILE* file = fopen(path, "w");
  if (!file) return;
  fputs(text, file);
  fclose(file);
}

static LV2_State_Status save(LV2_Handle h, LV2_State_Store_Function store, LV2_State_Handle handle, uint32_t flags,
                             const LV2_Feature* const* features) {
  Memo* m = (Memo*)h;
  store(handle, m->levelKey, &m->level, sizeof(float), m->floatType, LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE);
  const LV2_State_Make_Path* make = (const LV2_State_Make_Path*)feature(features, LV2_STATE__makePath);
  const LV2_State_Map_Path* map = (const LV2_State_Map_Path*)feature(features, LV2_STATE__mapPath);
  const LV2_State_Free_Path* release = (const LV2_State_Free_Path*)feature(features, LV2_STATE__freePath);
  // The memo needs all three path features; when one is missing, level alone is saved and the
  // result is still success.
  if (make && map && release) {
    char* path = make->path(make->handle, "memo.txt");
    writeText(path, "memo");
    char* abstract = map->abstract_path(map->handle, path);
    // The length counts the terminating NUL, since restore reads the value back as a C string.
    store(handle, m->memoKey, abstract, strlen(abstract) + 1, m->pathType, LV2_STATE_IS_POD);
    // Both strings came from the host, so they go back through its free_path rather than free(),
    // and abstract must outlive the store call above.
    release->free_path(release->handle, abstract);
    release->free_path(release->handle, path);
  }
  return LV2_STATE_SUCCESS;
}

static LV2_State_Status restore(LV2_Handle h, LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle,
                                uint32_t flags, const LV2_Feature* const* features) {
  Memo* m = (Memo*)h;
  size_t size = 0;
  uint32_t type = 0, valueFlags = 0;
  const void* level = retrieve(handle, m->levelKey, &size, &type, &valueFlags);
  // A value of another type or size is ignored and level keeps what it had. This test must come
  // before the next retrieve, which reuses size and type.
  if (level && type == m->floatType && size == sizeof(float)) m->level = *(const float*)level;
  const char* memo = (const char*)retrieve(handle, m->memoKey, &size, &type, &valueFlags);
  const LV2_State_Map_Path* map = (const LV2_State_Map_Path*)feature(features, LV2_STATE__mapPath);
  const LV2_State_Free_Path* release = (const LV2_State_Free_Path*)feature(features, LV2_STATE__freePath);
  if (memo && map && release) {
    char* path = map->absolute_path(map->handle, memo);
    writeText(path, "restored");
    release->free_path(release->handle, path);
  }
  return LV2_STATE_SUCCESS;
}

static const void* extension_data(const char* uri) {
  static const LV2_State_Interface kState = {save, restore};
  return strcmp(uri, LV2_STATE__interface) == 0 ? &kState : NULL;
}

static const LV2_Descriptor kMemo = {STATE_URI, instantiate, connect, NULL, run, NULL, cleanup, extension_data};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kMemo : NULL; }
