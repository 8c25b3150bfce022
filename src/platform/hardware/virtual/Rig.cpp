/*
 * Turns a JSON description of virtual devices, sources, a room, permissions and faults into a Rig,
 * or throws std::runtime_error with a message starting "rig: ". The file, environment and default
 * loaders all end in fromJson, which hands each nested object to its own parser. Those parsers
 * share small typed readers that supply a fallback for a missing key and mostly reject a value of
 * the wrong type. Limits are checked while parsing, before the description is returned. Device
 * names in sources, faults and the room are kept as text and not matched against the device list
 * here.
 */
#include "platform/hardware/virtual/Rig.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <stdexcept>

namespace ambio::platform::hw {
namespace {

// Being noreturn lets the text-to-enum parsers below end in a call to it without returning a
// value.
[[noreturn]] void fail(const QString& what) { throw std::runtime_error(("rig: " + what).toStdString()); }

// Null counts as missing here and in array(), while num() and flag() treat null as a wrong type
// and throw.
std::string str(const QJsonObject& o, const char* key, const std::string& fallback = {}) {
  const auto v = o.value(key);
  if (v.isUndefined() || v.isNull()) return fallback;
  if (!v.isString()) fail(QString("%1 must be a string").arg(key));
  return v.toString().toStdString();
}

// A number as an integer type; one outside the type's range is an error, not a wrapped value.
template <class T>
T whole(double value) {
  // The range is tested before the cast because converting an out-of-range double to an integer is
  // undefined behaviour. For std::uint32_t, 4294967295 passes and 4294967296 throws. Written as a
  // negated "inside" test, it also rejects NaN. Fractions are not refused: 512.7 becomes 512.
  if (!(value >= double(std::numeric_limits<T>::min()) && value <= double(std::numeric_limits<T>::max())))
    fail(QString("the number %1 is out of range").arg(value));
  return static_cast<T>(value);
}

double num(const QJsonObject& o, const char* key, double fallback) {
  const auto v = o.value(key);
  if (v.isUndefined()) return fallback;
  if (!v.isDouble()) fail(QString("%1 must be a number").arg(key));
  return v.toDouble();
}

bool flag(const QJsonObject& o, const char* key, bool fallback) {
  const auto v = o.value(key);
  if (v.isUndefined()) return fallback;
  if (!v.isBool()) fail(QString("%1 must be true or false").arg(key));
  return v.toBool();
}

QJsonArray array(const QJsonObject& o, const char* key) {
  const auto v = o.value(key);
  if (v.isUndefined() || v.isNull()) return {};
  if (!v.isArray()) fail(QString("%1 must be a list").arg(key));
  return v.toArray();
}

// A four-character code written as text ("usb ") or as a number.
std::uint32_t code(const QJsonObject& o, const char* key, std::uint32_t fallback) {
  const auto v = o.value(key);
  if (v.isUndefined()) return fallback;
  if (v.isDouble()) return whole<std::uint32_t>(v.toDouble());
  // A value that is neither number nor string gives empty text here, so the length test rejects it
  // too. Latin-1 yields one byte per character, which makes the size a character count; spaces
  // count, so "usb " needs its trailing one.
  const auto text = v.toString().toLatin1();
  if (text.size() != 4) fail(QString("%1 must be a four-character code").arg(key));
  const char c[5] = {text[0], text[1], text[2], text[3], 0};
  return fourCC(c);
}

std::uint32_t channelLabel(const QJsonValue& v) {
  if (v.isString() && v.toString() == "unknown") return kChannelLabelUnknown;
  if (!v.isDouble()) fail("channel labels are numbers or \"unknown\"");
  return whole<std::uint32_t>(v.toDouble());
}

constexpr int kMaxChannels = 256;
// A whole rig: each device runs a thread of its own, and every channel keeps 2^19 samples of
// history (2 MiB), written as it plays. At most 32 devices and 512 channels in all keep the
// virtual hardware within 1 GiB of sample histories, far beyond any studio's interfaces; a
// 200-device, 256-output rig asked for 100 GB and was killed by the kernel.
constexpr qsizetype kMaxDevices = 32;
constexpr int kMaxRigChannels = 512;

// Parses one side of a device. A missing "output" or "input" arrives as an empty object and gives
// a direction without streams, so its channel count is 0.
Rig::Direction direction(const QJsonObject& o) {
  Rig::Direction d;
  // Each channel keeps seconds of history, so a direction's channels are bounded.
  int total = 0;
  for (const auto& s : array(o, "streams")) {
    const double channels = s.toDouble();
    if (!(channels >= 1 && channels <= kMaxChannels) || std::trunc(channels) != channels)
      fail(QString("a stream has 1 to %1 channels").arg(kMaxChannels));
    total += static_cast<int>(channels);
    d.streams.push_back(static_cast<int>(channels));
  }
  // Streams of 200 and 100 channels each pass the test above, but their total of 300 is refused
  // here.
  if (total > kMaxChannels) fail(QString("a device has at most %1 channels each way").arg(kMaxChannels));
  d.latencyFrames = whole<std::uint32_t>(num(o, "latencyFrames", 0));
  d.streamLatencyFrames = whole<std::uint32_t>(num(o, "streamLatencyFrames", 0));
  for (const auto& n : array(o, "channelNames")) {
    // A null still takes a place in the list, so later names keep their positions: in ["L", null,
    // "R"], "R" stays at index 2.
    if (n.isNull()) d.channelNames.emplace_back();
    else d.channelNames.emplace_back(n.toString().toStdString());
  }
  return d;
}

double sampleRate(double hz) {
  if (!(hz >= 1000 && hz <= 1e6)) fail(QString("the sample rate %1 must lie between 1000 and 1000000 Hz").arg(hz));
  return hz;
}

// Empty text means accept because str() returns it when the key is missing; sourceKind() and the
// permission parsers pick their defaults the same way.
Rig::RateChange rateChange(const std::string& text) {
  if (text.empty() || text == "accept") return Rig::RateChange::accept;
  if (text == "refuse") return Rig::RateChange::refuse;
  if (text == "late") return Rig::RateChange::late;
  fail(QString("unknown rateChange %1").arg(text.c_str()));
}

Rig::Device device(const QJsonObject& o) {
  Rig::Device d;
  d.uid = str(o, "uid");
  if (d.uid.empty()) fail("every device needs a uid");
  // A missing name falls back to the uid, whereas a name of another type, null included, leaves
  // the field as Rig::Device initialised it.
  if (o.value("name").isString()) d.name = o.value("name").toString().toStdString();
  else if (o.value("name").isUndefined()) d.name = d.uid;
  d.transport = code(o, "transport", kTransportUSB);
  d.sampleRate = sampleRate(num(o, "sampleRate", 48000));
  // An entry that is not a number reads as 0 and is refused by the 1000 Hz lower bound. An empty
  // or missing list gets the four common rates below.
  for (const auto& r : array(o, "availableRates")) d.availableRates.push_back(sampleRate(r.toDouble()));
  if (d.availableRates.empty()) d.availableRates = {44100, 48000, 88200, 96000};
  d.rateChange = rateChange(str(o, "rateChange"));
  d.rateChangeDelayMs = num(o, "rateChangeDelayMs", 250);
  // Without a "clock" object this is empty, so both values below take their default of 0: no drift
  // and no offset.
  const auto clock = o.value("clock").toObject();
  // Within these a device's sample time stays far inside 64 bits for centuries of host time.
  d.ppm = num(clock, "ppm", 0);
  // The limit is one per cent either way: at 48000 Hz, 10000 ppm amounts to 480 frames per second.
  if (!(std::abs(d.ppm) <= 10000)) fail("clock ppm must lie between -10000 and 10000");
  d.offsetFrames = num(clock, "offsetFrames", 0);
  if (!(std::abs(d.offsetFrames) <= 1e12)) fail("clock offsetFrames must lie between -1e12 and 1e12");
  d.bufferFrames = whole<std::uint32_t>(num(o, "bufferFrames", 512));
  if (d.bufferFrames < 16 || d.bufferFrames > 8192) fail("bufferFrames must lie between 16 and 8192");
  d.output = direction(o.value("output").toObject());
  d.input = direction(o.value("input").toObject());
  for (const auto& l : array(o, "layout")) d.layout.push_back(channelLabel(l));
  const auto pair = array(o, "stereoPair");
  // The pair is set only from a list of exactly two entries; with any other length the field keeps
  // its initial state.
  if (pair.size() == 2)
    d.stereoPair = std::array<std::uint32_t, 2>{static_cast<std::uint32_t>(pair[0].toInt()),
                                                static_cast<std::uint32_t>(pair[1].toInt())};
  // The presence of the object matters, not its contents: an empty one still sets spatial, with 2
  // channels and no sources.
  if (o.value("spatial").isObject()) {
    const auto s = o.value("spatial").toObject();
    Rig::Spatial sp;
    sp.maxChannels = whole<std::uint32_t>(num(s, "maxChannels", 2));
    for (const auto& id : array(s, "sources")) sp.sources.push_back(whole<std::uint32_t>(id.toDouble()));
    d.spatial = sp;
  }
  return d;
}

Rig::SourceKind sourceKind(const std::string& text) {
  if (text.empty() || text == "programme") return Rig::SourceKind::programme;
  if (text == "pinkNoise") return Rig::SourceKind::pinkNoise;
  if (text == "tone") return Rig::SourceKind::tone;
  if (text == "silence") return Rig::SourceKind::silence;
  fail(QString("unknown source kind %1").arg(text.c_str()));
}

// The index only feeds the defaults, which keeps unnamed sources apart: the first becomes
// "Programa 1" with pid 1000, the second "Programa 2" with pid 1001.
Rig::Source source(const QJsonObject& o, int index) {
  Rig::Source s;
  s.name = str(o, "name", "Programa " + std::to_string(index + 1));
  s.pid = whole<std::int32_t>(num(o, "pid", 1000 + index));
  s.device = str(o, "device");
  s.kind = sourceKind(str(o, "kind"));
  s.levelDb = num(o, "levelDb", -20);
  s.frequencyHz = num(o, "frequencyHz", 1000);
  // Channels are 1-based and not range-checked here. An entry that is not an integer becomes 0,
  // which ProgrammeSource::addTo skips, as it does channels beyond the device's count.
  for (const auto& c : array(o, "channels")) s.channels.push_back(c.toInt());
  if (s.channels.empty()) s.channels = {1, 2};
  s.playing = flag(o, "playing", true);
  return s;
}

Rig::Section section(const QJsonObject& o) {
  Rig::Section s;
  const auto type = str(o, "type", "peak");
  if (type == "peak") s.type = Rig::Section::Type::peak;
  else if (type == "lowShelf") s.type = Rig::Section::Type::lowShelf;
  else if (type == "highShelf") s.type = Rig::Section::Type::highShelf;
  else if (type == "lowPass") s.type = Rig::Section::Type::lowPass;
  else if (type == "highPass") s.type = Rig::Section::Type::highPass;
  else fail(QString("unknown section type %1").arg(type.c_str()));
  s.frequencyHz = num(o, "frequencyHz", 1000);
  s.gainDb = num(o, "gainDb", 0);
  s.q = num(o, "q", 0.707);
  // Checked here once for room modes and speaker colouring alike, since both come through
  // sections().
  if (s.frequencyHz <= 0 || s.q <= 0) fail("sections need a positive frequency and q");
  return s;
}

std::vector<Rig::Section> sections(const QJsonObject& o, const char* key) {
  std::vector<Rig::Section> out;
  for (const auto& s : array(o, key)) out.push_back(section(s.toObject()));
  return out;
}

// Sound needs about 2.9 seconds for 1000 m, roughly 140000 frames at 48000 Hz, so this bounds how
// long the room's response can get.
constexpr double kMaxDistanceM = 1000;

Rig::Room parseRoom(const QJsonObject& o) {
  Rig::Room r;
  r.output = str(o, "output");
  r.microphone = str(o, "microphone");
  // Counted from 1. World::runCycle subtracts 1 and leaves the microphone's input silent when the
  // result is not one of the device's input channels.
  r.microphoneChannel = whole<int>(num(o, "microphoneChannel", 1));
  r.noiseDb = num(o, "noiseDb", -90);
  r.modes = sections(o, "modes");
  for (const auto& v : array(o, "speakers")) {
    const auto so = v.toObject();
    Rig::Speaker s;
    s.channel = whole<int>(num(so, "channel", 1));
    s.distanceM = num(so, "distanceM", 2);
    // Each metre is a stretch of impulse response the room filters with, so distances are those
    // of a room, not of anything the numbers can hold.
    if (!(s.distanceM >= 0 && s.distanceM <= kMaxDistanceM)) fail("speaker distances lie between 0 and 1000 m");
    s.gainDb = num(so, "gainDb", 0);
    s.invert = flag(so, "invert", false);
    s.lowPassHz = num(so, "lowPassHz", 0);
    s.colouring = sections(so, "colouring");
    for (const auto& rv : array(so, "reflections")) {
      const auto ro = rv.toObject();
      s.reflections.push_back({num(ro, "extraDistanceM", 1), num(ro, "gainDb", -6), flag(ro, "invert", false)});
      // Testing the entry after it was added is harmless, because fail() throws and the partly
      // built room is discarded.
      if (!(std::abs(s.reflections.back().extraDistanceM) <= kMaxDistanceM))
        fail("a reflection adds at most 1000 m");
    }
    r.speakers.push_back(std::move(s));
  }
  return r;
}

// The kind has no default, unlike a source's: a missing one arrives as empty text and is refused
// as unknown.
Rig::Fault fault(const QJsonObject& o) {
  Rig::Fault f;
  const auto kind = str(o, "kind");
  if (kind == "deadChannel") f.kind = Rig::FaultKind::deadChannel;
  else if (kind == "swapChannels") f.kind = Rig::FaultKind::swapChannels;
  else if (kind == "vanish") f.kind = Rig::FaultKind::vanish;
  else if (kind == "microphoneStops") f.kind = Rig::FaultKind::microphoneStops;
  else if (kind == "status") f.kind = Rig::FaultKind::status;
  else fail(QString("unknown fault kind %1").arg(kind.c_str()));
  f.device = str(o, "device");
  // "channel" and "channels" feed the same list, the single one first: channel 3 with channels [1,
  // 2] gives 3, 1, 2. Order matters to whoever reads the list by position.
  if (o.contains("channel")) f.channels.push_back(o.value("channel").toInt());
  for (const auto& c : array(o, "channels")) f.channels.push_back(c.toInt());
  f.atSeconds = num(o, "atSeconds", -1);
  f.call = str(o, "call");
  f.selector = o.contains("selector") ? code(o, "selector", 0) : 0;
  f.status = whole<Status>(num(o, "status", kUnspecifiedError));
  f.count = whole<int>(num(o, "count", -1));
  return f;
}

// Missing means granted. The distinction reaches the cycle of an aggregate device, where
// World::runCycle delivers nothing unless the permission is granted.
CapturePermission parseCapturePermission(const std::string& text) {
  if (text.empty() || text == "granted") return CapturePermission::granted;
  if (text == "pending") return CapturePermission::pending;
  if (text == "denied") return CapturePermission::denied;
  fail(QString("unknown systemAudio permission %1").arg(text.c_str()));
}

MicAuthorization parseMicAuthorization(const std::string& text) {
  if (text.empty() || text == "authorized") return MicAuthorization::authorized;
  if (text == "notDetermined") return MicAuthorization::notDetermined;
  if (text == "restricted") return MicAuthorization::restricted;
  if (text == "denied") return MicAuthorization::denied;
  fail(QString("unknown microphone permission %1").arg(text.c_str()));
}

}  // namespace

// Derived from the streams on each call, so it cannot disagree with them; fromJson adds these
// totals up for the limit on the whole rig.
int Rig::Direction::channels() const {
  int total = 0;
  for (int c : streams) total += c;
  return total;
}

Rig Rig::fromJson(const std::string& json) {
  QJsonParseError error{};
  const auto doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  if (doc.isNull()) fail(error.errorString());
  if (!doc.isObject()) fail("the rig must be a JSON object");
  const auto o = doc.object();
  Rig rig;
  rig.name = str(o, "name");
  const auto devices = array(o, "devices");
  // Refused before any device is parsed. It also keeps the sum below small: 32 devices with at
  // most 256 channels each way cannot exceed 16384.
  if (devices.size() > kMaxDevices)
    fail(QString("%1 devices; a rig has at most %2").arg(devices.size()).arg(kMaxDevices));
  int channels = 0;
  for (const auto& d : devices) {
    rig.devices.push_back(device(d.toObject()));
    // Both directions count, so a device with 32 outputs and 32 inputs uses 64 of the 512
    // channels.
    channels += rig.devices.back().output.channels() + rig.devices.back().input.channels();
  }
  if (channels > kMaxRigChannels)
    fail(QString("%1 channels in all; a rig's devices have at most %2, inputs and outputs together")
             .arg(channels)
             .arg(kMaxRigChannels));
  rig.defaultOutput = str(o, "defaultOutput");
  rig.defaultInput = str(o, "defaultInput");
  const auto sourceList = array(o, "sources");
  for (qsizetype i = 0; i < sourceList.size(); ++i) rig.sources.push_back(source(sourceList[i].toObject(), static_cast<int>(i)));
  if (o.value("room").isObject()) rig.room = parseRoom(o.value("room").toObject());
  // Without this object the readers below see no keys, so both permissions default to allowed and
  // the microphone answer to true.
  const auto perms = o.value("permissions").toObject();
  rig.capturePermission = parseCapturePermission(str(perms, "systemAudio"));
  rig.micAuthorization = parseMicAuthorization(str(perms, "microphone"));
  rig.micRequestAnswer = flag(perms, "microphoneAnswer", true);
  rig.spatialFunction = flag(o, "spatialAudio", true);
  for (const auto& f : array(o, "faults")) rig.faults.push_back(fault(f.toObject()));
  return rig;
}

Rig Rig::fromFile(const std::string& path) {
  QFile file(QString::fromStdString(path));
  // An unreadable file throws like malformed JSON does, so callers have one kind of failure to
  // handle.
  if (!file.open(QIODevice::ReadOnly)) fail(QString("cannot read %1").arg(path.c_str()));
  return fromJson(file.readAll().toStdString());
}

// The built-in description goes through the same parser, so it must meet the same limits as a
// user's file.
Rig Rig::defaultRig() { return fromJson(defaultRigJson()); }

Rig Rig::fromEnvironment() {
  const char* path = std::getenv("AMBIO_RIG");
  // An empty variable counts as unset. Once a path is given, a failure to read or parse it throws
  // instead of falling back to the default rig.
  if (path && *path) return fromFile(path);
  return defaultRig();
}

}  // namespace ambio::platform::hw
