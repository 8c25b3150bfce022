#pragma once
// The room panel, the left column of the console: the title row with the layout and the fold
// button, the speaker map with its legend, and the test-noise row ("Recorrer", stop and the
// test level).
#include <QWidget>
#include <functional>

#include "shell/SharedObjects.h"

class QAbstractButton;
class QLabel;

namespace ambio {

class ProButton;
class ScrubNumber;
class SpeakerMapView;

class MapPanel : public QWidget {
  Q_OBJECT
 public:
  // Without `collapse` the panel shows no fold button.
  explicit MapPanel(SharedObjects shared, std::function<void()> collapse = {},
                    QWidget* parent = nullptr);

  // One legend entry: a 6 × 6 dot in the colour and the text.
  static QWidget* legend(const QColor& color, const QString& text);

  SpeakerMapView* map() const { return map_; }
  QAbstractButton* collapseButton() const { return collapse_; }
  ProButton* walkButton() const { return walk_; }
  ProButton* stopButton() const { return stop_; }
  ScrubNumber* testLevel() const { return level_; }
  QString layoutText() const;

  // "Recorrer": the test noise steps through the layout's channels, 2 s each.
  void walk();

  static const QString collapseToolTip;
  static const QString hintText;
  static constexpr double padding = 14;

 private:
  void follow();

  SharedObjects shared_;
  QLabel* layout_ = nullptr;
  QAbstractButton* collapse_ = nullptr;
  SpeakerMapView* map_ = nullptr;
  ProButton* walk_ = nullptr;
  ProButton* stop_ = nullptr;
  ScrubNumber* level_ = nullptr;
};

}  // namespace ambio
