/*
 * Builds the two-panel opening screen of the calibration and keeps its changing texts in step with
 * the engine. The constructor lays out the fixed tips, the plan, the points sentence and the
 * effects warning on the left and the settings form on the right, then connects two signals and
 * runs both refreshes once. From then on a settings change redraws the plan and the sentence
 * together, and a speaker configuration change rewrites or hides the warning. The form gets its
 * device list from the show event, not from a signal.
 */
#include "wizard/steps/SetupStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QShowEvent>
#include <QVBoxLayout>

#include "audio/store/SpeakerStore.h"
#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ListeningZoneView.h"
#include "wizard/steps/SettingsForm.h"
#include "wizard/steps/SetupText.h"

namespace ambio {

namespace {

// Wrapping makes the label's height depend on the width the column gives it, so long texts grow
// downwards.
QLabel* wrapping(const QString& text, double px, const QColor& color) {
  auto* l = Labels::make(text, Theme::systemFont(px), color);
  l->setWordWrap(true);
  return l;
}

// A symbol beside a wrapping text, top-aligned.
QWidget* symbolRow(const QString& symbol, const QColor& symbolColor, int spacing, double symbolWidth, QLabel* text) {
  auto* box = new QWidget;
  auto* row = new QHBoxLayout(box);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(spacing);
  // The icon is sized from the text's font, which must be set in pixels before the label comes
  // here: QFont::pixelSize() is -1 for a font sized in points.
  auto* icon = new SymbolView(symbol, text->font().pixelSize(), symbolColor);
  auto* iconBox = new QWidget;
  // The fixed box gives rows built with the same symbolWidth a common left edge for their texts,
  // however wide each icon is drawn.
  iconBox->setFixedWidth(static_cast<int>(symbolWidth));
  auto* iconRow = new QHBoxLayout(iconBox);
  iconRow->setContentsMargins(0, 0, 0, 0);
  iconRow->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
  row->addWidget(iconBox, 0, Qt::AlignTop);
  row->addWidget(text, 1, Qt::AlignTop);
  return box;
}

// The compact plan asks for its full height and takes less where the column has less.
class CompactPlan : public ListeningZoneView {
 public:
  CompactPlan() : ListeningZoneView(true) {
    setMinimumHeight(SetupStep::planMinHeight);
    setMaximumHeight(SetupStep::planHeight);
    // Maximum makes the hint's 190 the ceiling and still lets the layout shrink the plan, down to
    // the minimum of 110; with Fixed it could not give way to the texts.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  }
  // The hint asks for no width of its own, so the plan takes whatever the fixed-width column
  // offers.
  QSize sizeHint() const override { return {0, SetupStep::planHeight}; }
};

}  // namespace

QWidget* SetupStep::tip(const QString& symbol, const QString& text) {
  return symbolRow(symbol, Theme::accent, 10, 18, wrapping(text, 12, Theme::dim));
}

SetupStep::SetupStep(RoomCalibrator& cal, SpeakerStore& speakers, QWidget* parent)
    : QWidget(parent), cal_(cal), speakers_(speakers) {
  auto* step = new QHBoxLayout(this);
  step->setContentsMargins(0, 0, 0, 0);
  step->setSpacing(18);

  auto* instructions = instructions_ = new Panel(14);
  instructions->setFixedWidth(instructionsWidth);
  auto* column = new QVBoxLayout(instructions);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(12);
  column->addWidget(new SectionLabel(QStringLiteral("Antes de medir"), Theme::dim));
  column->addWidget(tip(QStringLiteral("mic"), QStringLiteral("Usa un micrófono de medición omnidireccional, en un pie, "
                                                               "a la altura de los oídos y apuntando al techo.")));
  column->addWidget(tip(QStringLiteral("speaker.slash"),
                        QStringLiteral("Silencio en la sala. Durante la medición el audio del Mac se silencia y cada "
                                       "altavoz suena por separado.")));
  column->addWidget(tip(QStringLiteral("dial.medium"),
                        QStringLiteral("Primero se igualan los niveles de todos los altavoces y después se mide la "
                                       "frecuencia. Deja los amplificadores en su posición habitual.")));
  column->addWidget(new SectionLabel(QStringLiteral("Dónde irá el micrófono"), Theme::dim));
  // 190 high where the column has room; where the texts under it need more (a long warning, the
  // sheet's error and notice lines), the plan gives way, never the texts, which are never cut.
  plan_ = new CompactPlan;
  column->addWidget(plan_);
  pointsSentence_ = wrapping(QString(), 11, Theme::dim);
  column->addWidget(pointsSentence_);
  pluginWarningText_ = wrapping(QString(), 11, Theme::warn);
  pluginWarning_ = symbolRow(QStringLiteral("exclamationmark.triangle"), Theme::warn, 6, 14, pluginWarningText_);
  column->addWidget(pluginWarning_);
  column->addStretch(1);
  // Both panels take the step's whole height; the spacer keeps the column's content at the top.
  step->addWidget(instructions);
  instructions->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);

  auto* formPanel = formPanel_ = new Panel(14);
  auto* formColumn = new QVBoxLayout(formPanel);
  formColumn->setContentsMargins(0, 0, 0, 0);
  formColumn->setSpacing(14);
  form_ = new SettingsForm(cal_);
  formColumn->addWidget(form_);
  step->addWidget(formPanel, 1);

  // Passing this as the receiver ends both connections when the step is destroyed, though the
  // engine and the store may live on.
  connect(&cal_, &RoomCalibrator::settingsChanged, this, &SetupStep::showPoints);
  connect(&speakers_, &SpeakerStore::configChanged, this, &SetupStep::showPlugins);
  // The signals report later changes only, so the first contents come from these two calls. They
  // need the widgets created above, the warning row already inside its layout: made visible
  // without a parent, it would open as a window.
  showPoints();
  showPlugins();
}

// A spontaneous show event comes from the window system, for instance when a minimised window is
// restored, and leaves the device list as it is.
void SetupStep::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Each time the step comes on screen; a device connected meanwhile waits for the next time.
  if (!event->spontaneous()) form_->setDevices(cal_.inputDevices());
}

// Plan and sentence are read from the engine in the same call, so the drawn points and the written
// count change together.
void SetupStep::showPoints() {
  plan_->setPoints(cal_.micPoints());
  pointsSentence_->setText(SetupText::pointsSentence(cal_.settings().positions));
}

// The store's signal is only the trigger; the list itself comes from the engine. With no warning
// the row is hidden, which frees its space in the column, and its text is emptied so that no old
// warning stays readable.
void SetupStep::showPlugins() {
  const auto warning = SetupText::pluginWarning(cal_.pluginsInUse());
  pluginWarning_->setVisible(warning.has_value());
  pluginWarningText_->setText(warning.value_or(QString()));
}

}  // namespace ambio
