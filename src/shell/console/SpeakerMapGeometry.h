#pragma once
// The room map's pure geometry and values: where each speaker sits, how big the room, rings and
// screen are in a frame, and how a dot shows a level. No widgets: the console's room panel and the
// wizard's room map both place their speakers with these.
//
// Normalised points: x grows to the right, y towards the back of the room; the listener is at
// (0, 0), the front is negative y, the main speakers sit on the ring of radius 0.8.
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerLayout.h"

namespace ambio {
struct SpeakerConfig;
}

namespace ambio::SpeakerMapGeometry {

inline constexpr double ringRadius = 0.8;
inline constexpr double heightRingRadius = 0.51;

// The surround azimuth in degrees: 95 for the 7.1-based layouts, 112 for the others.
double surroundAzimuthDeg(SpeakerLayout layout);

// The speaker's normalised point in the layout; answers for every speaker, also those the layout
// does not hold.
QPointF position(Speaker speaker, SpeakerLayout layout);

// The map's drawing in a frame of the given size (origin top-left, y downwards).
struct Frame {
  double side = 0;                // min(width, height)
  double radius = 0;              // the distance at which a normalised point 1 lands
  QPointF centre;
  QRectF room;                    // rounded square, (side − 8) wide, centred
  double speakerRingRadius = 0;   // 0.8 r
  double heightRingRadius = 0;    // 0.51 r
  QRectF screen;                  // capsule 0.8 r × 3, centred 1.1 r above the centre
  // A normalised point scaled by the radius around the centre.
  QPointF place(QPointF normalised) const;
};
Frame frame(QSizeF size);

inline constexpr double roomCornerRadius = 14;

// A dot's values for a level in dB.
struct DotLook {
  double level = 0;          // (db + 50) / 50 clamped to 0 … 1
  double fillOpacity = 0;    // level × 0.55 + 0.1
  double glowOpacity = 0;    // 0.9 × level
  double glowRadius = 0;     // level × 10 + 4
};
DotLook dotLook(double db);

// The body's side (30 for the LFE, 36 otherwise) and the clickable side (46 while testing).
double dotSize(Speaker speaker);
double dotHitSize(Speaker speaker, bool testing);
inline constexpr double testRingSize = 46;

// The channels "Recorrer" walks: the layout's speakers in their fixed order, each one's channel
// when above 0, duplicates kept; empty without a configuration.
std::vector<int> sequenceChannels(const SpeakerConfig* config);
inline constexpr double sequenceSecondsPerChannel = 2.0;

}  // namespace ambio::SpeakerMapGeometry
