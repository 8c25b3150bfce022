/*
 * Two streams feed the map: configuration changes rebuild the dots through followConfig(), and
 * audio signals refresh level and test state through followLevels(). Both only store values and
 * request an update; paintEvent() then draws from cached pictures and creates the ones that are
 * null. dots_ and pictures_ run in parallel by index, so they have to be resized together before
 * anything reads them. Mouse and tooltip handling look up the dot under the pointer with
 * speakerAt(), which relies on the centres placeDots() set.
 */
#include "shell/console/SpeakerMapView.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>
#include <cmath>

#include "audio/AudioSystem.h"
#include "audio/store/SpeakerStore.h"
#include "shell/console/SpeakerMapGeometry.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/Theme.h"
#include "shell/kit/WhileShown.h"

namespace ambio {

namespace G = SpeakerMapGeometry;

namespace {

constexpr double heightCorner = 7;
constexpr double glowPad = 24;  // room for the widest glow (radius 14) around a sprite

QFont labelFont(bool struck) {
  QFont font = Theme::systemFont(10, Theme::Weight::bold);
  font.setStrikeOut(struck);
  return font;
}

// First index into glows_. It numbers the groups differently from colourIndex(): the LFE is shape
// 1 but colour 2, a height speaker shape 2 but colour 1, so the two must not be swapped.
int shapeIndex(Speaker speaker) {
  if (speaker.isHeight()) return 2;
  return speaker == Speaker::LFE ? 1 : 0;
}

// glowSprite() takes the colour from the first dot that needs a sprite and reuses it for the
// others, so speakers that share an index here must share their Theme::color() too.
int colourIndex(Speaker speaker) {
  if (speaker.isHeight()) return 1;
  return speaker == Speaker::LFE ? 2 : 0;
}

}  // namespace

const QString SpeakerMapView::screenToolTip = QStringLiteral("Pantalla");

SpeakerMapView::SpeakerMapView(SharedObjects shared, QWidget* parent)
    : QWidget(parent), shared_(shared) {
  setMinimumHeight(mapHeight);
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  setAttribute(Qt::WA_OpaquePaintEvent, false);
  if (shared_.speakers) {
    connect(shared_.speakers, &SpeakerStore::configChanged, this, [this] { followConfig(); });
  }
  if (shared_.audio) {
    followWhileShown(this, shared_.audio, &AudioSystem::statsChanged, [this] { followLevels(); });
    // Followed as well as the statistics, so that the test ring does not have to wait for the next
    // tick.
    connect(shared_.audio, &AudioSystem::testChannelChanged, this, [this] { followLevels(); });
  }
  // Picks up a configuration that was already there before the connection. Without one, shows()
  // already holds for the empty map and nothing is built.
  followConfig();
}

QPointF SpeakerMapView::position(Speaker speaker, SpeakerLayout layout) {
  return G::position(speaker, layout);
}

QString SpeakerMapView::dotToolTip(Speaker speaker) {
  return speaker.name() + QStringLiteral(" — clic para ruido de prueba");
}

// The map shows only the layout and each speaker's channel and mute: any other change (each
// step of a trim drag writes the configuration) leaves it as it is, unpainted.
bool SpeakerMapView::shows(const SpeakerConfig* config) const {
  if (!config) return !layout_;
  // An empty layout_ differs from every layout, so the first configuration always leads to a
  // rebuild.
  if (layout_ != config->layout) return false;
  const auto speakers = config->layout.speakers();
  // Also guards the indexing of dots_ in the loop below.
  if (speakers.size() != dots_.size()) return false;
  for (std::size_t i = 0; i < speakers.size(); ++i) {
    const auto it = config->settings.find(speakers[i]);
    // A missing setting reads as channel 0 and not muted, the same defaults a new Dot has;
    // otherwise such a speaker would cause a rebuild at every change.
    const int channel = it != config->settings.end() ? it->second.channel : 0;
    const bool muted = it != config->settings.end() && it->second.mute;
    const Dot& dot = dots_[i];
    if (dot.speaker != speakers[i] || dot.channel != channel || dot.muted != muted) return false;
  }
  return true;
}

// Builds all dots anew when shows() finds a difference. New dots start at -200 dB without a ring,
// and followLevels() brings them up to date before the next paint.
void SpeakerMapView::followConfig() {
  const auto* config = shared_.speakers && shared_.speakers->config() ? &*shared_.speakers->config()
                                                                     : nullptr;
  if (shows(config)) return;
  dots_.clear();
  layout_ = config ? std::optional(config->layout) : std::nullopt;
  if (config) {
    for (Speaker speaker : config->layout.speakers()) {
      Dot dot(speaker);
      if (auto it = config->settings.find(speaker); it != config->settings.end()) {
        dot.channel = it->second.channel;
        dot.muted = it->second.mute;
      }
      dot.label = speaker.rawValue();
      const double s = G::dotSize(speaker);
      // The path lies around (0, 0), so a resize only has to move the centre; drawPicture() shifts
      // it into place.
      const QRectF box(-s / 2, -s / 2, s, s);
      if (speaker.isHeight()) {
        dot.body = Paint::continuousRect(box, heightCorner);
      } else {
        dot.body.addEllipse(box);
      }
      dots_.push_back(std::move(dot));
    }
  }
  // The pictures must match the dots in number before the next two calls, since followLevels()
  // indexes them by dot. Clearing first drops every old picture, even if the number of speakers
  // stays the same.
  pictures_.clear();
  pictures_.resize(dots_.size());
  placeDots();
  followLevels();
  // Needed although followLevels() can update too: it does so only when a level or the ring
  // changes, which is not the case for an emptied map or for silent dots.
  update();
}

void SpeakerMapView::placeDots() {
  // The conditional yields an optional by value; binding it to the reference keeps it alive to the
  // end of the method.
  const auto& config = shared_.speakers ? shared_.speakers->config() : std::nullopt;
  if (!config) return;
  const G::Frame f = G::frame(size());
  for (Dot& dot : dots_) dot.centre = f.place(G::position(dot.speaker, config->layout));
  // Each picture is drawn for its dot's exact place, down to the fraction of a device pixel, so a
  // moved centre makes it useless. The next paint draws new ones.
  for (DotPicture& picture : pictures_) picture = DotPicture{};
}

void SpeakerMapView::followLevels() {
  if (!shared_.audio) return;
  const auto& test = shared_.audio->testChannel();
  bool changed = false;
  for (std::size_t i = 0; i < dots_.size(); ++i) {
    Dot& dot = dots_[i];
    // -200 equals the initial value of a Dot, so a speaker without a channel never counts as
    // changed.
    const double db = dot.channel >= 1 ? shared_.audio->peakDb(dot.channel) : -200.0;
    const bool testing = dot.channel >= 1 && test && *test == dot.channel;
    if (db != dot.db || testing != dot.testing) changed = true;
    // The ring is part of the overlay. Clearing this one image is enough, because paintDot()
    // redraws the whole picture when either image is null.
    if (testing != dot.testing) pictures_[i].overlay = QImage();
    dot.db = db;
    dot.testing = testing;
  }
  if (changed) update();
}

std::optional<Speaker> SpeakerMapView::speakerAt(QPointF point) const {
  for (auto it = dots_.rbegin(); it != dots_.rend(); ++it) {
    // The clickable area is a square, corners included, and grows from 36 or 30 to 46 while the
    // ring shows.
    const double side = G::dotHitSize(it->speaker, it->testing);
    const QRectF frame(it->centre.x() - side / 2, it->centre.y() - side / 2, side, side);
    if (frame.contains(point)) return it->speaker;
  }
  return std::nullopt;
}

void SpeakerMapView::clickSpeaker(Speaker speaker) {
  if (!shared_.audio) return;
  for (const Dot& dot : dots_) {
    if (dot.speaker != speaker) continue;
    // A dot without a channel ignores the click, and a test running on another channel goes on.
    if (dot.channel < 1) return;
    const auto& test = shared_.audio->testChannel();
    // The comparison is by channel, not by speaker: if two speakers share channel 3, both show the
    // ring and a click on either stops the noise.
    if (test && *test == dot.channel) {
      shared_.audio->stopTest();
    } else {
      // The audio system refuses a channel the interface does not have.
      shared_.audio->playTest(dot.channel);
    }
    return;
  }
}

void SpeakerMapView::mousePressEvent(QMouseEvent* event) {
  // Pressing another button clears the remembered dot, so a left press followed by a right press
  // no longer ends in a click.
  pressed_ = event->button() == Qt::LeftButton ? speakerAt(event->position()) : std::nullopt;
}

void SpeakerMapView::mouseReleaseEvent(QMouseEvent* event) {
  const auto pressed = pressed_;
  pressed_.reset();
  if (event->button() != Qt::LeftButton || !pressed) return;
  // Press and release must hit the same speaker; dragging off the dot before letting go cancels
  // the click.
  if (speakerAt(event->position()) == pressed) clickSpeaker(*pressed);
}

bool SpeakerMapView::event(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QPointF at = help->pos();
    if (auto speaker = speakerAt(at)) {
      QToolTip::showText(help->globalPos(), dotToolTip(*speaker), this);
    } else if (G::frame(size()).screen.adjusted(0, -4, 0, 4).contains(at)) {
      QToolTip::showText(help->globalPos(), screenToolTip, this);
    } else {
      QToolTip::hideText();
      // An ignored tooltip event goes on to the parent widget, which can then show its own tip.
      event->ignore();
    }
    return true;
  }
  return QWidget::event(event);
}

void SpeakerMapView::resizeEvent(QResizeEvent*) {
  background_ = QPixmap();
  placeDots();
}

void SpeakerMapView::paintEvent(QPaintEvent*) {
  const double dpr = devicePixelRatioF();
  // The size is compared in device pixels, so a move to a display with another scale also redraws
  // the room: a height of 272 needs 408 pixels at a scale of 1.5.
  if (background_.isNull() || background_.size() != size() * dpr) {
    background_ = QPixmap(size() * dpr);
    background_.setDevicePixelRatio(dpr);
    background_.fill(Qt::transparent);
    QPainter b(&background_);
    b.setRenderHint(QPainter::Antialiasing);
    const G::Frame f = G::frame(size());
    const QPainterPath room = Paint::continuousRect(f.room, G::roomCornerRadius);
    b.fillPath(room, Theme::well);
    b.strokePath(room, Paint::pen(Theme::stroke, 1));
    b.setBrush(Qt::NoBrush);
    b.setPen(Paint::dashedPen(Theme::stroke, 1, {3, 4}));
    b.drawEllipse(f.centre, f.speakerRingRadius, f.speakerRingRadius);
    b.setPen(Paint::dashedPen(Theme::withOpacity(Theme::height, 0.18), 1, {2, 4}));
    b.drawEllipse(f.centre, f.heightRingRadius, f.heightRingRadius);
    b.fillPath(Paint::capsule(f.screen), Theme::strokeStrong);
    const double person = Icons::boxForFont(18);
    Icons::paint(b, QStringLiteral("person.fill"),
                 QRectF(f.centre.x() - person / 2, f.centre.y() - person / 2, person, person),
                 Theme::faint);
  }
  QPainter p(this);
  p.drawPixmap(0, 0, background_);
  p.setRenderHint(QPainter::Antialiasing);
  for (std::size_t i = 0; i < dots_.size(); ++i) paintDot(p, dots_[i], pictures_[i]);
}

// Rounds the level to one of 21 steps and draws that step's sprite on first use. Level 0.47 gives
// 9.4, so step 9, drawn as level 0.45. The level has to lie within 0 to 1, which dotLook()
// ensures, or the index would leave the array.
const QImage& SpeakerMapView::glowSprite(const Dot& dot, double level) {
  const int step = static_cast<int>(std::lround(level * glowSteps));
  QImage& sprite = glows_[shapeIndex(dot.speaker)][colourIndex(dot.speaker)][step];
  if (sprite.isNull()) {
    const double q = static_cast<double>(step) / glowSteps;
    // Undoes the level formula of dotLook(): step 10 is q 0.5, hence -25 dB, which gives level 0.5
    // again.
    const G::DotLook look = G::dotLook(q * 50 - 50);
    const double s = G::dotSize(dot.speaker);
    const double dpr = devicePixelRatioF();
    sprite = QImage(QSizeF((s + 2 * glowPad) * dpr, (s + 2 * glowPad) * dpr).toSize(),
                    QImage::Format_ARGB32_Premultiplied);
    sprite.setDevicePixelRatio(dpr);
    sprite.fill(Qt::transparent);
    QPainter g(&sprite);
    g.setRenderHint(QPainter::Antialiasing);
    const double corner = dot.speaker.isHeight() ? heightCorner : s / 2;
    Paint::glow(g, QRectF(glowPad, glowPad, s, s), corner,
                Theme::withOpacity(Theme::color(dot.speaker), look.glowOpacity), look.glowRadius);
  }
  return sprite;
}

void SpeakerMapView::paintDot(QPainter& p, const Dot& dot, DotPicture& picture) {
  const G::DotLook look = G::dotLook(dot.db);
  const double s = G::dotSize(dot.speaker);
  if (look.glowOpacity > 0) {
    // The sprite is larger than the dot by glowPad on each side, so a 36 px dot starts its sprite
    // 42 px left of and above the centre. It is drawn first to lie beneath the body.
    p.drawImage(dot.centre - QPointF(s / 2 + glowPad, s / 2 + glowPad), glowSprite(dot, look.level));
  }
  const double dpr = devicePixelRatioF();
  // This check also guarantees that the label exists when it is drawn below, since drawPicture()
  // creates it together with the images.
  if (picture.body.isNull() || picture.overlay.isNull() || picture.body.devicePixelRatio() != dpr) {
    drawPicture(dot, picture);
  }
  // Applying the level's opacity while copying lets one fully coloured body serve all levels. It
  // must return to 1 before the outline and the label.
  p.setOpacity(look.fillOpacity);
  p.drawImage(picture.origin, picture.body);
  p.setOpacity(1);
  p.drawImage(picture.origin, picture.overlay);
  p.setPen(dot.muted ? Theme::danger : Theme::text);
  p.translate(dot.centre);
  picture.label->draw(&p, picture.labelAt);
  // The label's position is relative to the dot's centre. Without the reset the next dot would be
  // drawn shifted by this one's centre.
  p.resetTransform();
}

void SpeakerMapView::drawPicture(const Dot& dot, DotPicture& picture) const {
  // Room for the test ring (46 wide, a 2-px line) around the centre.
  constexpr double half = G::testRingSize / 2 + 2;
  const double dpr = devicePixelRatioF();
  const QPointF corner = dot.centre - QPointF(half, half);
  // Rounds the corner down to a whole device pixel: at a scale of 1.5, 10.5 becomes 15.75, then
  // 15, and so 10.
  picture.origin = QPointF(std::floor(corner.x() * dpr), std::floor(corner.y() * dpr)) / dpr;
  // The extra pixel makes up for that rounding, which can move the picture left and up by almost
  // one pixel. At a scale of 1.5 the side is 75 + 1.
  const int side = static_cast<int>(std::ceil(2 * half * dpr)) + 1;
  const auto blank = [&] {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
  };
  const QColor colour = Theme::color(dot.speaker);
  const double s = G::dotSize(dot.speaker);

  picture.body = blank();
  {
    QPainter b(&picture.body);
    b.setRenderHint(QPainter::Antialiasing);
    // What the rounding took away comes back here, so the dot keeps its true place within the
    // picture.
    b.translate(dot.centre - picture.origin);
    b.fillPath(dot.body, colour);
  }
  picture.overlay = blank();
  QPainter o(&picture.overlay);
  o.setRenderHint(QPainter::Antialiasing);
  o.translate(dot.centre - picture.origin);
  if (dot.speaker.isHeight()) {
    o.strokePath(dot.body, Paint::dashedPen(Theme::withOpacity(Theme::height, 0.9), 1.5, {3, 2}));
  } else {
    o.strokePath(dot.body, Paint::pen(Theme::withOpacity(colour, 0.9), 1.5));
  }
  if (dot.testing) {
    o.setBrush(Qt::NoBrush);
    o.setPen(Paint::pen(Qt::white, 2));
    o.drawEllipse(QPointF(0, 0), G::testRingSize / 2, G::testRingSize / 2);
  }
  // As drawing the text centred in its box lays it out: one line, its advance centred, its
  // height (ascent and descent) centred.
  const QRectF box(-G::testRingSize / 2, -s / 2, G::testRingSize, s);
  picture.label = std::make_unique<QTextLayout>(dot.label, labelFont(dot.muted));
  picture.label->setCacheEnabled(true);
  picture.label->beginLayout();
  QTextLine line = picture.label->createLine();
  line.setLineWidth(0x01000000);  // no wrapping
  line.setPosition(QPointF(0, 0));
  picture.label->endLayout();
  // Amounts to half the advance left of the centre: with an advance of 20, xoff is 13 and the
  // label starts at -23 + 13 = -10.
  const double xoff = (box.width() - line.horizontalAdvance()) / 2;
  const double yoff = (box.height() - (line.ascent() + line.descent())) / 2;
  picture.labelAt = QPointF(box.x() + xoff, box.y() + yoff);  // around the dot's centre
}

}  // namespace ambio
