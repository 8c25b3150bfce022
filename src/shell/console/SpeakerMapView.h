#pragma once
// The room seen from above: the room square, the speaker and height rings, the screen, the
// listener and one dot per speaker of the current layout glowing with its live output level.
// A click on a dot plays the test noise on the speaker's channel, or stops it when it plays
// there already.
//
// It repaints with every statistics tick (ten times a second). Everything but the level comes
// from pictures made once: the room from a pixmap per size, each glow from a sprite per shape,
// colour and level step, each dot's body, outline and ring from pictures made at the dot's place
// and its label from a text laid out once, all made again only when the layout, the size, a mute
// or the test ring changes. A tick copies pictures (the body at the level's opacity) and draws
// the labels; it fills no path, so none of its drawing goes to the raster engine's thread pool.
#include <QImage>
#include <QPainterPath>
#include <QPixmap>
#include <QPointF>
#include <QTextLayout>
#include <QWidget>
#include <array>
#include <memory>
#include <optional>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/model/SpeakerLayout.h"
#include "shell/SharedObjects.h"

namespace ambio {

struct SpeakerConfig;

class SpeakerMapView : public QWidget {
  Q_OBJECT
 public:
  explicit SpeakerMapView(SharedObjects shared, QWidget* parent = nullptr);

  // The one table of speaker positions: a speaker's normalised point in a layout. Pure; callers
  // scale it by their own radius and add their own centre.
  static QPointF position(Speaker speaker, SpeakerLayout layout);

  static QString dotToolTip(Speaker speaker);
  static const QString screenToolTip;
  static constexpr int mapHeight = 272;

  // What one dot shows now (for tests and the panel).
  struct Dot {
    explicit Dot(Speaker s) : speaker(s) {}
    Speaker speaker;
    int channel = 0;  // 0: the speaker has no setting or no channel
    bool muted = false;
    bool testing = false;
    double db = -200;
    QPointF centre;
    QString label;
    QPainterPath body;  // around (0, 0)
  };
  const std::vector<Dot>& dots() const { return dots_; }
  // The speaker whose dot takes a click at this point: the topmost, drawn last.
  std::optional<Speaker> speakerAt(QPointF point) const;
  // What a click on the speaker's dot does.
  void clickSpeaker(Speaker speaker);

 protected:
  void paintEvent(QPaintEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  bool event(QEvent*) override;

 private:
  bool shows(const SpeakerConfig* config) const;
  void followConfig();
  void followLevels();
  void placeDots();
  // What a dot draws the same at every tick, drawn at the dot's place with its origin on a device
  // pixel, so that copying it gives the very pixels drawing it there would: the body filled in
  // the full colour (copied at the level's fill opacity), then the outline and the test ring.
  struct DotPicture {
    QPointF origin;
    QImage body;
    QImage overlay;
    // The label, laid out once and drawn straight onto the map (text drawn into a transparent
    // picture comes out thinner), where centring it in its box puts it.
    std::unique_ptr<QTextLayout> label;
    QPointF labelAt;
  };
  void paintDot(QPainter& p, const Dot& dot, DotPicture& picture);
  void drawPicture(const Dot& dot, DotPicture& picture) const;
  const QImage& glowSprite(const Dot& dot, double level);

  SharedObjects shared_;
  std::vector<Dot> dots_;
  std::optional<SpeakerLayout> layout_;  // of the configuration the dots show
  QPixmap background_;
  std::vector<DotPicture> pictures_;  // one per dot; a null picture is drawn at the next paint
  std::optional<Speaker> pressed_;
  // Glow sprites by shape (circle 36, circle 30, rounded square 36), colour and level step.
  static constexpr int glowSteps = 20;
  std::array<std::array<std::array<QImage, glowSteps + 1>, 3>, 3> glows_;
};

}  // namespace ambio
