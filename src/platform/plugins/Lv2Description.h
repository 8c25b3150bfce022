#pragma once
// What this host reads from an LV2 plug-in's description (its Turtle files): whether it can
// run the plug-in (the kinds of its ports, the features it requires), the component it lists
// it as, and its control ports and file parameters as a parameter editor shows them. Works on any lilv world: the
// process's (Host) or one of a test's own. The caller holds the world's lock.
#include <lilv/lilv.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/plugins/AudioComponent.h"
#include "platform/plugins/AudioUnit.h"

namespace ambio::platform::lv2 {

class Description {
 public:
  explicit Description(LilvWorld* world);
  ~Description();
  Description(const Description&) = delete;
  Description& operator=(const Description&) = delete;

  // Features a plug-in may require of this host.
  static bool supplies(const char* featureUri);

  // Ports numbered 0, 1, 2… each by one whole index, at least one audio input and one audio
  // output, every required feature supplied, and only audio, control, atom and CV ports, each
  // an input or an output.
  bool usable(const LilvPlugin* plugin) const;
  // Its name, maintainer (else the URI's authority) and the three codes.
  AudioComponent component(const LilvPlugin* plugin) const;
  // Control inputs and outputs not marked notOnGUI, in port order; of a usable plug-in.
  std::vector<AudioUnit::ControlPort> controlPorts(const LilvPlugin* plugin) const;
  // The files it takes as parameters: patch:writable properties whose range is atom:Path.
  std::vector<AudioUnit::FileParameter> fileParameters(const LilvPlugin* plugin) const;

 private:
  bool takesMidi(const LilvPlugin* plugin) const;
  bool portsIndexed(const LilvPlugin* plugin) const;
  std::vector<std::pair<std::string, float>> scalePoints(const LilvPlugin* plugin, const LilvPort* port) const;

  LilvWorld* world_;
  LilvNode* audio_;
  LilvNode* control_;
  LilvNode* atom_;
  LilvNode* cv_;
  LilvNode* input_;
  LilvNode* output_;
  LilvNode* midiEvent_;
  LilvNode* toggled_;
  LilvNode* integer_;
  LilvNode* enumeration_;
  LilvNode* logarithmic_;
  LilvNode* notOnGui_;
  LilvNode* scalePoint_;
  LilvNode* rdfValue_;
  LilvNode* rdfsLabel_;
  LilvNode* writable_;
  LilvNode* rdfsRange_;
  LilvNode* atomPath_;
  LilvNode* port_;
  LilvNode* index_;
};

}  // namespace ambio::platform::lv2
