#pragma once
// A flat console button of fixed size: a caption centred on a rounded rectangle with a fill and
// a 1-px outline, optionally glowing. Its owner sets the face from the model; a click only
// emits clicked(). The master strip's listen-as, BYPASS, DIM and MUTE buttons are ones.
#include <QAbstractButton>
#include <QColor>
#include <QFont>

namespace ambio {

class GlowEffect;

class ConsoleButton : public QAbstractButton {
  Q_OBJECT
 public:
  struct Face {
    QString text;
    QColor ink;
    QColor fill;
    QColor outline;
    QColor glow = Qt::transparent;  // transparent: none
    friend bool operator==(const Face&, const Face&) = default;
  };

  ConsoleButton(QSize size, double radius, const QFont& font, double glowBlur = 0,
                QWidget* parent = nullptr);

  // Repaints only when the face changed.
  void setFace(const Face& face);
  const Face& face() const { return face_; }

  QSize sizeHint() const override { return size_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QSize size_;
  double radius_;
  Face face_;
  GlowEffect* glow_ = nullptr;
};

}  // namespace ambio
