/*
 * An event filter on the whole application steps in when a widget's plain-text tooltip breaks into
 * more than one line, and shows the wrapped text itself. Other events, and tooltips the wrapping
 * leaves unchanged, go on to Qt. Wrapping goes line by line, then word by word, measured in the
 * tooltip font.
 */
#include "shell/kit/WrappedToolTips.h"

#include <QApplication>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QStringList>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace ambio::WrappedToolTips {

namespace {

// Fills greedily: a word joins the current line unless the joined width would pass maxWidth. An
// empty line comes back as one empty string, so blank lines survive.
QStringList brokenLine(const QString& line, const QFontMetrics& metrics, int maxWidth) {
  QStringList lines;
  QString current;
  for (const QString& word : line.split(QLatin1Char(' '))) {
    const QString longer = current.isEmpty() ? word : current + QLatin1Char(' ') + word;
    if (!current.isEmpty() && metrics.horizontalAdvance(longer) > maxWidth) {
      lines << current;
      current = word;
    } else {
      current = longer;
    }
  }
  lines << current;
  return lines;
}

class Filter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    const QString tip = widget->toolTip();
    // An empty tooltip goes on to the parent; rich text Qt wraps itself; a short one is Qt's.
    if (tip.isEmpty() || Qt::mightBeRichText(tip)) return false;
    const QString shown = wrapped(tip, QFontMetrics(QToolTip::font()));
    if (shown == tip) return false;
    const auto* help = static_cast<QHelpEvent*>(event);
    QToolTip::showText(help->globalPos(), shown, widget, QRect(), widget->toolTipDuration());
    event->accept();
    return true;
  }
};

}  // namespace

QString wrapped(const QString& text, const QFontMetrics& metrics, int maxWidth) {
  QStringList lines;
  for (const QString& line : text.split(QLatin1Char('\n'))) lines << brokenLine(line, metrics, maxWidth);
  return lines.join(QLatin1Char('\n'));
}

void install(QApplication& app) {
  const QString name = QStringLiteral("ambio-wrapped-tooltips");
  // The object name marks an installed filter, so a second call adds nothing and the event isn't
  // filtered twice.
  if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) return;
  auto* filter = new Filter(&app);
  filter->setObjectName(name);
  app.installEventFilter(filter);
}

}  // namespace ambio::WrappedToolTips
