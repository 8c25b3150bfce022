// A stereo effect that treats its sides differently: left out = left in + right in, right
// out = left in − right in. Every port must be connected, its atom input must hold a valid
// empty sequence and its atom output must offer room; otherwise it writes NaN.
#include <lv2/atom/atom.h>
#include <lv2/core/lv2.h>
#include <lv2/urid/urid.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  void* ports[8];
  LV2_URID sequence;
  LV2_URID chunk;
} Stereo;

static LV2_Handle instantiate(const LV2_Descriptor* d, double rate, const char* path,
                              const LV2_Feature* const* features) {
  LV2_URID_Map* map = NULL;
  for (int i = 0; features && features[i]; ++i)
    if (!strcmp(features[i]->URI, LV2_URID__map)) map = (LV2_URID_Map*)features[i]->data;
  if (!map) return NULL;
  Stereo* s = (Stereo*)calloc(1, sizeof(Stereo));
  s->sequence = map->map(map->handle, LV2_ATOM__Sequence);
  s->chunk = map->map(map->handle, LV2_ATOM__Chunk);
  return s;
}

static void connect(LV2_Handle h, uint32_t port, void* data) {
  if (port < 8) ((Stereo*)h)->ports[port] = data;
}

static void run(LV2_Handle h, uint32_t frames) {
  Stereo* s = (Stereo*)h;
  float* outL = (float*)s->ports[2];
  float* outR = (float*)s->ports[3];
  int ok = 1;
  for (int p = 0; p < 8; ++p) ok = ok && s->ports[p] != NULL;
  if (ok) {
    const LV2_Atom_Sequence* in = (const LV2_Atom_Sequence*)s->ports[4];
    const LV2_Atom* out = (const LV2_Atom*)s->ports[5];
    ok = in->atom.type == s->sequence && in->atom.size >= sizeof(LV2_Atom_Sequence_Body) &&
         out->type == s->chunk && out->size >= sizeof(LV2_Atom_Sequence_Body);
  }
  if (ok) {
    LV2_Atom_Sequence* events = (LV2_Atom_Sequence*)s->ports[5];
    events->atom.type = s->sequence;
    events->atom.size = sizeof(LV2_Atom_Sequence_Body);
    events->body.unit = 0;
    events->body.pad = 0;
    *(float*)s->ports[7] = 1.0f;
  }
  const float* inL = (const float*)s->ports[0];
  const float* inR = (const float*)s->ports[1];
  for (uint32_t i = 0; i < frames; ++i) {
    if (outL) outL[i] = ok ? inL[i] + inR[i] : NAN;
    if (outR) outR[i] = ok ? inL[i] - inR[i] : NAN;
  }
}

static void cleanup(LV2_Handle h) { free(h); }

static const LV2_Descriptor kStereo = {"https://tessaro.example/lv2/test-stereo", instantiate, connect, NULL, run,
                                       NULL, cleanup, NULL};

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &kStereo : NULL; }
