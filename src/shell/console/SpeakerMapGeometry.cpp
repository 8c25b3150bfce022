/*
 * Turns speaker names into points, widget sizes into pixel frames and decibels into drawing
 * values. position() takes its side-speaker angle from surroundAzimuthDeg(); the caller then maps
 * the point with Frame::place(), which needs the radius and centre that frame() worked out. No
 * state is kept, so calls may come in any order.
 */
#include "shell/console/SpeakerMapGeometry.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "audio/model/SpeakerConfig.h"

namespace ambio::SpeakerMapGeometry {

namespace {

// Azimuth 0 is straight ahead and positive angles go to the right; the cosine is negated because
// the front is negative y. 90 gives (0.8, 0).
QPointF onRing(double azimuthDeg) {
  const double t = azimuthDeg * std::numbers::pi / 180.0;
  return {ringRadius * std::sin(t), -ringRadius * std::cos(t)};
}

}  // namespace

double surroundAzimuthDeg(SpeakerLayout layout) {
  switch (layout) {
    case SpeakerLayout::s71:
    case SpeakerLayout::s712:
    case SpeakerLayout::s714:
      return 95;
    default:
      return 112;
  }
}

QPointF position(Speaker speaker, SpeakerLayout layout) {
  const double a = surroundAzimuthDeg(layout);
  switch (speaker) {
    case Speaker::L: return onRing(-32);
    case Speaker::R: return onRing(32);
    case Speaker::C: return onRing(0);
    case Speaker::LFE: return {-0.82, -0.92};
    case Speaker::Ls: return onRing(-a);
    case Speaker::Rs: return onRing(a);
    case Speaker::Lrs: return onRing(-148);
    case Speaker::Rrs: return onRing(148);
    case Speaker::Ltf: return {-0.36, -0.36};
    case Speaker::Rtf: return {0.36, -0.36};
    case Speaker::Ltr: return {-0.36, 0.36};
    case Speaker::Rtr: return {0.36, 0.36};
  }
  // A value that no case matches lands on the listener at (0, 0).
  return {};
}

QPointF Frame::place(QPointF normalised) const { return centre + normalised * radius; }

Frame frame(QSizeF size) {
  Frame f;
  f.side = std::min(size.width(), size.height());
  // A fixed margin of 26 px: a side of 272 gives a radius of 110 and a speaker ring of 88.
  f.radius = f.side * 0.5 - 26;
  f.centre = {size.width() * 0.5, size.height() * 0.5};
  const double roomSide = f.side - 8;
  f.room = QRectF(f.centre.x() - roomSide / 2, f.centre.y() - roomSide / 2, roomSide, roomSide);
  f.speakerRingRadius = ringRadius * f.radius;
  f.heightRingRadius = heightRingRadius * f.radius;
  const double screenWidth = 0.8 * f.radius;
  f.screen = QRectF(f.centre.x() - screenWidth / 2, f.centre.y() - 1.1 * f.radius - 1.5,
                    screenWidth, 3);
  return f;
}

DotLook dotLook(double db) {
  DotLook d;
  // Silence at -200 dB clamps to 0. -25 dB gives level 0.5, hence fill 0.375, glow 0.45 and glow
  // radius 9.
  d.level = std::clamp((db + 50) / 50, 0.0, 1.0);
  d.fillOpacity = d.level * 0.55 + 0.1;
  d.glowOpacity = 0.9 * d.level;
  d.glowRadius = d.level * 10 + 4;
  return d;
}

double dotSize(Speaker speaker) { return speaker == Speaker::LFE ? 30 : 36; }

double dotHitSize(Speaker speaker, bool testing) {
  return testing ? testRingSize : dotSize(speaker);
}

std::vector<int> sequenceChannels(const SpeakerConfig* config) {
  std::vector<int> channels;
  if (!config) return channels;
  for (Speaker speaker : config->layout.speakers()) {
    const auto it = config->settings.find(speaker);
    // A speaker without a setting counts as channel 0 and is skipped.
    const int channel = it == config->settings.end() ? 0 : it->second.channel;
    if (channel > 0) channels.push_back(channel);
  }
  return channels;
}

}  // namespace ambio::SpeakerMapGeometry
