#pragma once
// The indeterminate progress spinner: an arc turning once a second, animated only while shown.
#include <QTimer>
#include <QWidget>

namespace ambio {

class Spinner : public QWidget {
  Q_OBJECT
 public:
  enum class Size { small = 16, large = 32 };
  explicit Spinner(Size size, QWidget* parent = nullptr);
  QSize sizeHint() const override { return {side_, side_}; }

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override { timer_.start(); }
  void hideEvent(QHideEvent*) override { timer_.stop(); }

 private:
  int side_;
  int step_ = 0;
  QTimer timer_;
};

}  // namespace ambio
