/*
 * Answers what the host asks about a plug-in by querying the lilv world with URI nodes that are
 * made once, with the object. usable() is the gate: it checks the port indices in the raw
 * statements first, and only then makes the calls that have lilv read the ports into its own
 * table. component() and controlPorts() go through that table too, so they are for plug-ins that
 * have passed. Apart from those nodes nothing is kept between calls.
 */
#include "platform/plugins/Lv2Description.h"

#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/midi/midi.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/port-props/port-props.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/plugins/Lv2Host.h"

namespace ambio::platform::lv2 {

namespace {

// Takes ownership of the node, so it may be given only nodes the caller has to free, such as the
// results of lilv_world_get(). The text is copied before the node goes; a null node gives an empty
// string.
std::string nodeText(LilvNode* node) {
  std::string text = node && lilv_node_as_string(node) ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return text;
}

// Owns its node like nodeText(), but accepts only string literals: a URI or a number gives an
// empty string, so that controlPorts() falls back to the port's symbol.
std::string stringOf(LilvNode* node) {
  std::string text = node && lilv_node_is_string(node) ? lilv_node_as_string(node) : "";
  lilv_node_free(node);
  return text;
}

}  // namespace

// The nodes belong to this object but are made in the world, so the world has to outlive it. A
// node added here must also be added to the destructor's list, or it leaks.
Description::Description(LilvWorld* world)
    : world_(world),
      audio_(lilv_new_uri(world, LV2_CORE__AudioPort)),
      control_(lilv_new_uri(world, LV2_CORE__ControlPort)),
      atom_(lilv_new_uri(world, LV2_ATOM__AtomPort)),
      cv_(lilv_new_uri(world, LV2_CORE__CVPort)),
      input_(lilv_new_uri(world, LV2_CORE__InputPort)),
      output_(lilv_new_uri(world, LV2_CORE__OutputPort)),
      midiEvent_(lilv_new_uri(world, LV2_MIDI__MidiEvent)),
      toggled_(lilv_new_uri(world, LV2_CORE__toggled)),
      integer_(lilv_new_uri(world, LV2_CORE__integer)),
      enumeration_(lilv_new_uri(world, LV2_CORE__enumeration)),
      logarithmic_(lilv_new_uri(world, LV2_PORT_PROPS__logarithmic)),
      notOnGui_(lilv_new_uri(world, LV2_PORT_PROPS__notOnGUI)),
      scalePoint_(lilv_new_uri(world, LV2_CORE__scalePoint)),
      rdfValue_(lilv_new_uri(world, LILV_NS_RDF "value")),
      rdfsLabel_(lilv_new_uri(world, LILV_NS_RDFS "label")),
      writable_(lilv_new_uri(world, LV2_PATCH__writable)),
      rdfsRange_(lilv_new_uri(world, LILV_NS_RDFS "range")),
      atomPath_(lilv_new_uri(world, LV2_ATOM__Path)),
      port_(lilv_new_uri(world, LV2_CORE__port)),
      index_(lilv_new_uri(world, LV2_CORE__index)) {}

Description::~Description() {
  for (LilvNode* node : {audio_, control_, atom_, cv_, input_, output_, midiEvent_, toggled_, integer_, enumeration_,
                         logarithmic_, notOnGui_, scalePoint_, rdfValue_, rdfsLabel_,
                         writable_, rdfsRange_, atomPath_, port_, index_})
    lilv_node_free(node);
}

// Compares whole URIs. usable() turns away a plug-in that requires anything outside this list, so
// an entry is a promise that the feature really is handed over at instantiation.
bool Description::supplies(const char* featureUri) {
  static const char* const kSupplied[] = {
      LV2_URID__map,       LV2_URID__unmap,        LV2_OPTIONS__options, LV2_BUF_SIZE__boundedBlockLength,
      LV2_STATE__mapPath,  LV2_STATE__makePath,    LV2_STATE__freePath,  LV2_CORE__isLive,
      LV2_WORKER__schedule,
      // Inputs and outputs never share a buffer here.
      LV2_CORE__inPlaceBroken,
  };
  for (const char* supplied : kSupplied)
    if (std::strcmp(supplied, featureUri) == 0) return true;
  return false;
}

// Read from the description before lilv reads the ports itself: lilv sizes its port table by
// the largest index it finds, so an index past 32 bits or a negative one makes it write far
// outside that table (and a missing or repeated one leaves a hole it reads later).
bool Description::portsIndexed(const LilvPlugin* plugin) const {
  LilvNodes* ports = lilv_plugin_get_value(plugin, port_);
  const std::size_t count = ports ? lilv_nodes_size(ports) : 0;
  // One slot per port: if each of count ports takes a free slot below count, the indices are
  // exactly 0 to count - 1. With three ports, 0, 1, 1 fails on the repeat and 0, 1, 3 fails
  // because 3 is not below 3. No ports at all passes here; usable() then refuses the plug-in for
  // want of an audio input.
  std::vector<bool> seen(count, false);
  bool indexed = true;
  LILV_FOREACH(nodes, p, ports) {
    LilvNodes* indices = lilv_world_find_nodes(world_, lilv_nodes_get(ports, p), index_, nullptr);
    // A port with no index or with several gets null here, which counts as not whole below. The
    // node belongs to indices, so that collection is freed only once the number has been taken.
    const LilvNode* index = indices && lilv_nodes_size(indices) == 1 ? lilv_nodes_get_first(indices) : nullptr;
    // A whole number as lilv reads it: an integer literal whose text is the number itself.
    const bool whole = index && lilv_node_is_int(index) && lilv_node_as_int(index) >= 0 &&
                       std::to_string(lilv_node_as_int(index)) == lilv_node_as_string(index);
    // count stands for "no valid index", since it fails the range test that follows. An index
    // written 01 reads as 1, whose text "1" differs from "01", so it ends up here as count.
    const auto at = whole ? static_cast<std::size_t>(lilv_node_as_int(index)) : count;
    if (at < count && !seen[at]) seen[at] = true;
    else indexed = false;
    lilv_nodes_free(indices);
  }
  lilv_nodes_free(ports);
  return indexed;
}

bool Description::usable(const LilvPlugin* plugin) const {
  // Has to come first: the calls below make lilv read the ports, which is only sound once their
  // indices are known to be good.
  if (!portsIndexed(plugin)) return false;
  // The classes are combined, so this counts ports that are both audio and input; an audio output
  // beside a control input does not satisfy it.
  if (lilv_plugin_get_num_ports_of_class(plugin, audio_, input_, nullptr) == 0) return false;
  if (lilv_plugin_get_num_ports_of_class(plugin, audio_, output_, nullptr) == 0) return false;
  LilvNodes* required = lilv_plugin_get_required_features(plugin);
  bool supplied = true;
  LILV_FOREACH(nodes, i, required) {
    if (!supplies(lilv_node_as_uri(lilv_nodes_get(required, i)))) supplied = false;
  }
  lilv_nodes_free(required);
  if (!supplied) return false;
  // Every port is connected, so each must be of a kind this host can feed.
  for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    // A port may carry several types, and one of these four is enough. No exception is made for a
    // port whose connection the plug-in calls optional.
    bool known = lilv_port_is_a(plugin, port, audio_) || lilv_port_is_a(plugin, port, control_) ||
                 lilv_port_is_a(plugin, port, atom_) || lilv_port_is_a(plugin, port, cv_);
    bool directed = lilv_port_is_a(plugin, port, input_) || lilv_port_is_a(plugin, port, output_);
    if (!known || !directed) return false;
  }
  return true;
}

// One and the same port must be an atom port, an input and declare MIDI events; an atom input that
// does not mention MIDI is not enough. component() picks the component type by this answer.
bool Description::takesMidi(const LilvPlugin* plugin) const {
  for (uint32_t p = 0; p < lilv_plugin_get_num_ports(plugin); ++p) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, p);
    if (lilv_port_is_a(plugin, port, atom_) && lilv_port_is_a(plugin, port, input_) &&
        lilv_port_supports_event(plugin, port, midiEvent_))
      return true;
  }
  return false;
}

AudioComponent Description::component(const LilvPlugin* plugin) const {
  AudioComponent component;
  component.uri = lilv_node_as_uri(lilv_plugin_get_uri(plugin));
  component.name = nodeText(lilv_plugin_get_name(plugin));
  std::string maintainer = nodeText(lilv_plugin_get_author_name(plugin));
  // The authority can be empty as well: a URI such as urn:example:amp has no "://", and the
  // manufacturer's name then stays empty.
  if (maintainer.empty()) maintainer = uriAuthority(component.uri);
  component.manufacturerName = maintainer;
  // The last two codes are hashes of the URI and of the maintainer's text, so a changed maintainer
  // name, or a fallback that starts to apply, changes how the component is identified.
  component.description = {takesMidi(plugin) ? kMusicEffectType : kEffectType, fnv1a32(component.uri),
                           fnv1a32(maintainer)};
  return component;
}

// Read here rather than through lilv_port_get_scale_points, which asserts (and so aborts the
// process) on a port whose scale points all lack a value or a label. A point needs both, and a
// label that is not empty.
std::vector<std::pair<std::string, float>> Description::scalePoints(const LilvPlugin* plugin,
                                                                    const LilvPort* port) const {
  std::vector<std::pair<std::string, float>> found;
  LilvNodes* points = lilv_world_find_nodes(world_, lilv_port_get_node(plugin, port), scalePoint_, nullptr);
  if (!points) return found;
  LILV_FOREACH(nodes, p, points) {
    const LilvNode* point = lilv_nodes_get(points, p);
    // Both nodes are the caller's to free: nodeText() takes the label, and the value is freed at
    // the end of the pass whether or not the point was kept.
    LilvNode* label = lilv_world_get(world_, point, rdfsLabel_, nullptr);
    LilvNode* value = lilv_world_get(world_, point, rdfValue_, nullptr);
    // A choice is shown by its label: one without is no choice.
    const std::string text = nodeText(label);
    if (!text.empty() && value && (lilv_node_is_float(value) || lilv_node_is_int(value)))
      found.emplace_back(text, lilv_node_as_float(value));
    lilv_node_free(value);
  }
  lilv_nodes_free(points);
  // Ordered by value, so points read as 2, 0, 1 come out as 0, 1, 2. The sort is stable: points
  // that share a value stay in the order they were read.
  std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.second < b.second; });
  return found;
}

std::vector<AudioUnit::ControlPort> Description::controlPorts(const LilvPlugin* plugin) const {
  const std::uint32_t count = lilv_plugin_get_num_ports(plugin);
  // One entry per port of any kind, as lilv fills the arrays by port index; it writes NaN where
  // the description gives no number.
  std::vector<float> minimum(count), maximum(count), defaults(count);
  lilv_plugin_get_port_ranges_float(plugin, minimum.data(), maximum.data(), defaults.data());
  std::vector<AudioUnit::ControlPort> found;
  for (std::uint32_t i = 0; i < count; ++i) {
    const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
    if (!lilv_port_is_a(plugin, port, control_) || lilv_port_has_property(plugin, port, notOnGui_)) continue;
    AudioUnit::ControlPort c;
    // The plug-in's own port index, not the position in the result: with audio on ports 0 and 1
    // and the first control on port 2, the first element has index 2.
    c.index = i;
    c.symbol = lilv_node_as_string(lilv_port_get_symbol(plugin, port));
    c.name = stringOf(lilv_port_get_name(plugin, port));
    if (c.name.empty()) c.name = c.symbol;
    // "Not an input" means output only because usable() has made sure that every port is one or
    // the other.
    c.output = !lilv_port_is_a(plugin, port, input_);
    c.minimum = std::isnan(minimum[i]) ? 0.0f : minimum[i];
    c.maximum = std::isnan(maximum[i]) ? 1.0f : maximum[i];
    // Falls back to c.minimum, which must already have had its own NaN replaced. A port that
    // states no range at all gets 0 to 1 with a default of 0.
    c.defaultValue = std::isnan(defaults[i]) ? c.minimum : defaults[i];
    c.toggled = lilv_port_has_property(plugin, port, toggled_);
    c.integer = lilv_port_has_property(plugin, port, integer_);
    c.enumeration = lilv_port_has_property(plugin, port, enumeration_);
    c.logarithmic = lilv_port_has_property(plugin, port, logarithmic_);
    c.scalePoints = scalePoints(plugin, port);
    found.push_back(std::move(c));
  }
  return found;
}

std::vector<AudioUnit::FileParameter> Description::fileParameters(const LilvPlugin* plugin) const {
  std::vector<AudioUnit::FileParameter> found;
  LilvNodes* properties = lilv_world_find_nodes(world_, lilv_plugin_get_uri(plugin), writable_, nullptr);
  if (!properties) return found;
  LILV_FOREACH(nodes, i, properties) {
    const LilvNode* property = lilv_nodes_get(properties, i);
    // A blank node is passed over, as the parameter is identified by its property's URI. The range
    // is asked of the whole world, so it may be stated apart from the plug-in itself.
    if (!lilv_node_is_uri(property) || !lilv_world_ask(world_, property, rdfsRange_, atomPath_)) continue;
    AudioUnit::FileParameter parameter{lilv_node_as_uri(property), {}};
    parameter.label = nodeText(lilv_world_get(world_, property, rdfsLabel_, nullptr));
    // A property without a label is shown by its URI rather than by an empty name.
    if (parameter.label.empty()) parameter.label = parameter.uri;
    found.push_back(std::move(parameter));
  }
  lilv_nodes_free(properties);
  return found;
}

}  // namespace ambio::platform::lv2
