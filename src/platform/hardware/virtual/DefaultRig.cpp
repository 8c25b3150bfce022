// The built-in rig: a small home studio. A 16-output interface whose outputs include
// headphones, S/PDIF and ADAT (so speaker assignment has choices to make) feeds a 7.1.4 room of
// twelve speakers at different distances and levels, one wired with reversed polarity, with a
// subwoofer and room modes. A USB measurement microphone runs on its own clock (+40 ppm) with
// its own latency; a built-in stereo output is the system output at first, and a music
// programme follows the system output.
#include "platform/hardware/virtual/Rig.h"

namespace ambio::platform::hw {

// Returns a pointer to a string literal, which lives as long as the program and is not the
// caller's to free. Parts of the rig refer to each other by uid: defaultOutput, defaultInput and
// the room's output and microphone each repeat a uid from the devices list, so renaming a device
// means changing those too. Speaker channels count from 1 along the interface's channelNames:
// channel 13 is ADAT 1, and 9 to 12 are skipped because they are the headphones and S/PDIF. The 16
// in streams, the 16 names and the 16 layout entries belong together and change together.
const char* Rig::defaultRigJson() {
  // A raw string, so quotes need no escaping and the text ends only at the closing delimiter with
  // json in it. JSON has no comments, so notes on the rig have to stay outside the literal. JSON
  // text is exchanged as UTF-8, so this source must stay saved in that encoding for the accented
  // names to survive. The transport values are four characters long: the space at the end of the
  // usb one is part of the value.
  return R"json({
  "name": "Home studio 7.1.4",
  "defaultOutput": "BuiltInSpeakerDevice",
  "defaultInput": "usb-measurement-mic-0001",
  "permissions": {"systemAudio": "granted", "microphone": "authorized", "microphoneAnswer": true},
  "spatialAudio": true,
  "devices": [
    {
      "uid": "studio-interface-1612",
      "name": "Studio 1612 USB",
      "transport": "usb ",
      "sampleRate": 48000,
      "availableRates": [44100, 48000, 88200, 96000],
      "clock": {"ppm": -12, "offsetFrames": 0},
      "bufferFrames": 512,
      "output": {
        "streams": [16], "latencyFrames": 96, "streamLatencyFrames": 24,
        "channelNames": ["Line Out 1", "Line Out 2", "Line Out 3", "Line Out 4",
                         "Line Out 5", "Line Out 6", "Line Out 7", "Line Out 8",
                         "Headphones L", "Headphones R", "S/PDIF L", "S/PDIF R",
                         "ADAT 1", "ADAT 2", "ADAT 3", "ADAT 4"]
      },
      "input": {
        "streams": [2], "latencyFrames": 88, "streamLatencyFrames": 24,
        "channelNames": ["Mic/Line 1", "Mic/Line 2"]
      },
      "layout": [1, 2, "unknown", "unknown", "unknown", "unknown", "unknown", "unknown",
                 "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown", "unknown"],
      "stereoPair": [1, 2],
      "spatial": {"maxChannels": 16, "sources": [1, 2, 3]}
    },
    {
      "uid": "usb-measurement-mic-0001",
      "name": "Micrófono de medición USB",
      "transport": "usb ",
      "sampleRate": 48000,
      "availableRates": [44100, 48000],
      "clock": {"ppm": 40, "offsetFrames": 1234},
      "bufferFrames": 256,
      "input": {"streams": [1], "latencyFrames": 160, "streamLatencyFrames": 32, "channelNames": ["Mic"]}
    },
    {
      "uid": "BuiltInSpeakerDevice",
      "name": "Altavoces integrados",
      "transport": "bltn",
      "sampleRate": 48000,
      "availableRates": [44100, 48000],
      "bufferFrames": 512,
      "output": {"streams": [2], "latencyFrames": 40, "streamLatencyFrames": 16, "channelNames": [null, null]},
      "layout": [1, 2],
      "stereoPair": [1, 2],
      "spatial": {"maxChannels": 2, "sources": [1]}
    }
  ],
  "sources": [
    {"name": "Música", "pid": 501, "device": "", "kind": "programme", "levelDb": -18, "channels": [1, 2]},
    {"name": "Tono de prueba", "pid": 502, "device": "", "kind": "tone", "frequencyHz": 440,
     "levelDb": -30, "channels": [1], "playing": false}
  ],
  "room": {
    "output": "studio-interface-1612",
    "microphone": "usb-measurement-mic-0001",
    "microphoneChannel": 1,
    "noiseDb": -78,
    "modes": [
      {"type": "peak", "frequencyHz": 42, "gainDb": 6, "q": 4},
      {"type": "peak", "frequencyHz": 68, "gainDb": -5, "q": 5},
      {"type": "peak", "frequencyHz": 115, "gainDb": 4, "q": 3},
      {"type": "highShelf", "frequencyHz": 6000, "gainDb": -3, "q": 0.6}
    ],
    "speakers": [
      {"channel": 1, "distanceM": 3.0, "gainDb": 0.0,
       "reflections": [{"extraDistanceM": 1.1, "gainDb": -6}, {"extraDistanceM": 2.6, "gainDb": -10}]},
      {"channel": 2, "distanceM": 3.1, "gainDb": -1.5,
       "reflections": [{"extraDistanceM": 1.0, "gainDb": -6}, {"extraDistanceM": 2.3, "gainDb": -9}]},
      {"channel": 3, "distanceM": 2.8, "gainDb": 2.0,
       "colouring": [{"type": "peak", "frequencyHz": 2500, "gainDb": 3, "q": 1.5}],
       "reflections": [{"extraDistanceM": 0.9, "gainDb": -5}]},
      {"channel": 4, "distanceM": 3.6, "gainDb": 6.0, "lowPassHz": 100,
       "reflections": [{"extraDistanceM": 1.5, "gainDb": -3}]},
      {"channel": 5, "distanceM": 2.2, "gainDb": -3.0,
       "reflections": [{"extraDistanceM": 0.8, "gainDb": -4}]},
      {"channel": 6, "distanceM": 2.4, "gainDb": -2.0, "invert": true,
       "reflections": [{"extraDistanceM": 0.9, "gainDb": -5}]},
      {"channel": 7, "distanceM": 3.9, "gainDb": -4.5,
       "reflections": [{"extraDistanceM": 1.4, "gainDb": -7}]},
      {"channel": 8, "distanceM": 4.5, "gainDb": -6.0,
       "colouring": [{"type": "highShelf", "frequencyHz": 4000, "gainDb": -4, "q": 0.7}],
       "reflections": [{"extraDistanceM": 1.6, "gainDb": -7}]},
      {"channel": 13, "distanceM": 2.6, "gainDb": 1.0,
       "reflections": [{"extraDistanceM": 1.2, "gainDb": -8}]},
      {"channel": 14, "distanceM": 2.7, "gainDb": 0.5,
       "reflections": [{"extraDistanceM": 1.2, "gainDb": -8}]},
      {"channel": 15, "distanceM": 1.8, "gainDb": -2.5,
       "reflections": [{"extraDistanceM": 1.0, "gainDb": -8}]},
      {"channel": 16, "distanceM": 2.0, "gainDb": 3.0,
       "reflections": [{"extraDistanceM": 1.0, "gainDb": -8}]}
    ]
  },
  "faults": []
})json";
}

}  // namespace ambio::platform::hw
