#pragma once
// PipeWire's own filter-chain doing the busy 7.1.4 chain's work: the bands of each speaker as
// peaking filters, ten in series on each of twelve channels, in a pipewire process of its own
// (`pipewire -c FILE`). Its ports: "ambio-bench-fc.in:input_1…12" and
// "ambio-bench-fc.out:output_1…12", none linked on their own.
#include <sstream>
#include <string>

#include "RenderBench.h"

namespace ambio::bench {

// The test interface's monitor positions, in the order of the filter-chain's channels.
inline const char* const kFilterChainPositions[] = {"FL", "FR", "FC",  "LFE", "SL",  "SR",
                                                    "RL", "RR", "TFL", "TFR", "TRL", "TRR"};

inline std::string filterChainConfig() {
  std::ostringstream nodes, links, inputs, outputs;
  const SpeakerConfig config = sevenOneFour();
  int c = 0;
  for (const auto& [speaker, setting] : config.settings) {
    for (std::size_t b = 0; b < setting.eq.size(); ++b) {
      const auto& band = setting.eq[b];
      nodes << "{ type = builtin name = c" << c << "b" << b << " label = bq_peaking control = { Freq = " << band.freq
            << " Q = " << band.q << " Gain = " << band.gainDb << " } }\n";
      if (b > 0) links << "{ output = \"c" << c << "b" << b - 1 << ":Out\" input = \"c" << c << "b" << b << ":In\" }\n";
    }
    inputs << "\"c" << c << "b0:In\" ";
    outputs << "\"c" << c << "b" << setting.eq.size() - 1 << ":Out\" ";
    ++c;
  }
  std::ostringstream conf;
  conf << "context.properties = { log.level = 0 }\n"
          "context.spa-libs = { audio.convert.* = audioconvert/libspa-audioconvert support.* = support/libspa-support }\n"
          "context.modules = [\n"
          "{ name = libpipewire-module-rt flags = [ ifexists nofail ] }\n"
          "{ name = libpipewire-module-protocol-native }\n{ name = libpipewire-module-client-node }\n"
          "{ name = libpipewire-module-adapter }\n"
          "{ name = libpipewire-module-filter-chain args = {\n"
          "node.description = \"Bench filter-chain\"\n"
          "filter.graph = { nodes = [\n"
       << nodes.str() << "]\nlinks = [\n"
       << links.str() << "]\ninputs = [ " << inputs.str() << "]\noutputs = [ " << outputs.str() << "] }\n"
       << "capture.props = { node.name = \"ambio-bench-fc.in\" audio.channels = 12 node.autoconnect = false }\n"
          "playback.props = { node.name = \"ambio-bench-fc.out\" audio.channels = 12 node.autoconnect = false }\n"
          "} } ]\n";
  return conf.str();
}

}  // namespace ambio::bench
