#pragma once
// The application's identity: its display name, its logo (read once from the bundle), and the
// view that draws the logo at a height, or the two-word wordmark when there is no logo.
#include <QImage>
#include <QString>
#include <QWidget>

namespace ambio {

namespace Brand {
inline const QString name = QStringLiteral("Tessaro Ambio");
// The bundle's "header-logo" PNG, read on first use and kept; null when absent or unreadable.
const QImage& logo();
}  // namespace Brand

class BrandLogo : public QWidget {
  Q_OBJECT
 public:
  explicit BrandLogo(double height, QWidget* parent = nullptr);
  // With an explicit logo image (a null image draws the wordmark).
  BrandLogo(double height, const QImage& logo, QWidget* parent = nullptr);

  bool showsWordmark() const { return logo_.isNull(); }
  QFont leadFont() const;   // "TESSARO": heavy
  QFont trailFont() const;  // "AMBIO": light, in the accent
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static const QString leadWord;
  static const QString trailWord;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  double height_;
  QImage logo_;
};

}  // namespace ambio
