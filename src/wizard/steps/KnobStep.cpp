/*
 * Shows one of two stacked pages, a spinner or the assistant, and keeps them in step with the
 * calibrator. Signals from the calibrator lead to refresh, which reads the whole state again,
 * picks the page, and passes the values through KnobRules to the labels, the gauge and the queue
 * rows. Queue rows are costly to replace, so they are rebuilt only when the stored queue key
 * differs, and otherwise just recoloured. The instruction's colour takes a path of its own through
 * an animation.
 */
#include "wizard/steps/KnobStep.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "calibration/RoomCalibrator.h"
#include "shell/kit/Labels.h"
#include "shell/kit/Paint.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"
#include "wizard/charts/ChartText.h"
#include "wizard/steps/KnobRules.h"
#include "wizard/widgets/RoundedBox.h"
#include "shell/kit/Spinner.h"
#include "wizard/widgets/Texts.h"

namespace ambio {

namespace {

// A symbol-and-text row: the symbol in the accent in an 18-wide column, the text wrapping.
QWidget* tip(const QString& symbol, const QString& text) {
  auto* row = new QWidget;
  auto* h = new QHBoxLayout(row);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(10);
  auto* icon = new SymbolView(symbol, 12, Theme::accent);
  auto* iconBox = new QWidget;
  iconBox->setFixedWidth(18);
  auto* iconRow = new QHBoxLayout(iconBox);
  iconRow->setContentsMargins(0, 0, 0, 0);
  iconRow->addWidget(icon, 0, Qt::AlignHCenter | Qt::AlignTop);
  h->addWidget(iconBox, 0, Qt::AlignTop);
  h->addWidget(Texts::wrapping(text, Theme::systemFont(12), Theme::dim), 1);
  return row;
}

}  // namespace

// The parts of a queue row that change as the index advances. The pointers do not own: the widgets
// belong to the queue panel through Qt's parents, so dropping a QueueRow leaves its box alive
// until it is deleted separately.
struct KnobStep::QueueRow {
  RoundedBox* box;
  SymbolView* symbol;
};

// The order matters: buildAssistant creates the labels and the gauge, the fade writes to the
// instruction label, and refresh uses all of them, so it is called last.
KnobStep::KnobStep(RoomCalibrator& cal, SpeakerStore&, QWidget* parent) : QWidget(parent), cal_(cal) {
  pages_ = new QStackedLayout(this);
  pages_->setContentsMargins(0, 0, 0, 0);
  spinnerPage_ = new QWidget;
  auto* centre = new QVBoxLayout(spinnerPage_);
  centre->addWidget(new Spinner(Spinner::Size::large), 0, Qt::AlignCenter);
  pages_->addWidget(spinnerPage_);
  assistantPage_ = buildAssistant();
  pages_->addWidget(assistantPage_);

  // A short fade of the instruction's colour.
  fade_ = new QVariantAnimation(this);
  fade_->setDuration(200);
  fade_->setEasingCurve(QEasingCurve::OutCubic);
  connect(fade_, &QVariantAnimation::valueChanged, this,
          [this](const QVariant& v) { Labels::setColor(*instruction_, v.value<QColor>()); });
  // Equal to the colour buildAssistant gives the label, so a first instruction in that colour
  // starts no fade.
  instructionColor_ = Theme::text;

  connect(&cal_, &RoomCalibrator::assistChanged, this, &KnobStep::refresh);
  connect(&cal_, &RoomCalibrator::levelsChanged, this, [this] {
    queueKey_.clear();  // the initial excesses come from the levels
    refresh();
  });
  // Picks up an assistant state that was already there before the signals were connected.
  refresh();
}

// Builds the static frame once, with the header, speaker and instruction labels empty until
// refresh fills them. The left panel takes the spare width, beside a queue column whose content is
// fixed at 300.
QWidget* KnobStep::buildAssistant() {
  auto* page = new QWidget;
  auto* h = new QHBoxLayout(page);
  h->setContentsMargins(0, 0, 0, 0);
  h->setSpacing(18);

  auto* left = new QWidget;
  auto* col = new QVBoxLayout(left);
  col->setContentsMargins(0, 0, 0, 0);
  col->setSpacing(16);
  auto* head = new QVBoxLayout;
  head->setSpacing(4);
  header_ = Labels::make({}, Theme::systemFont(11, Theme::Weight::bold, 1.5), Theme::accent);
  speaker_ = Labels::make({}, Theme::systemFont(22, Theme::Weight::bold), Theme::text);
  head->addWidget(header_);
  head->addWidget(speaker_);
  head->addWidget(Labels::make(QString::fromUtf8(KnobRules::noiseLine), Theme::systemFont(13), Theme::dim));
  col->addLayout(head);
  instruction_ = Labels::make({}, Theme::systemFont(26, Theme::Weight::heavy), Theme::text);
  col->addWidget(instruction_);
  gauge_ = new Gauge;
  gauge_->setFixedHeight(76);
  col->addWidget(gauge_);
  auto* tips = new QVBoxLayout;
  tips->setSpacing(8);
  for (const auto& t : KnobRules::tips()) tips->addWidget(tip(QString::fromUtf8(t.symbol), QString::fromUtf8(t.text)));
  col->addLayout(tips);
  col->addStretch(1);
  h->addWidget(panel(left, 14), 1);

  auto* queue = new QWidget;
  queue->setFixedWidth(300);
  queueLayout_ = new QVBoxLayout(queue);
  queueLayout_->setContentsMargins(0, 0, 0, 0);
  queueLayout_->setSpacing(8);
  queueLayout_->addWidget(new SectionLabel(QStringLiteral("Orden"), Theme::dim));
  queueLayout_->addWidget(Texts::wrapping(QString::fromUtf8(KnobRules::queueNote), Theme::systemFont(11), Theme::faint));
  // The closing stretch keeps the column at the top. Rows are later inserted ahead of the note, so
  // it remains last.
  queueLayout_->addStretch(1);
  h->addWidget(panel(queue, 14));
  return page;
}

// Defined here because destroying the unique_ptr elements needs the complete QueueRow, which the
// header only declares.
KnobStep::~KnobStep() = default;

// Replaces all the rows from the current queue. The assistant state is dereferenced unchecked, so
// call this only once refresh has found a playing speaker. Symbols start as a plain circle, and
// refresh sets the real look straight afterwards.
void KnobStep::rebuildQueue() {
  for (auto& row : queueRows_) row->box->deleteLater();
  queueRows_.clear();
  const auto& assist = *cal_.assist();
  for (std::size_t i = 0; i < assist.queue.size(); ++i) {
    const Speaker s = assist.queue[i];
    auto* box = new RoundedBox(6);
    auto* h = new QHBoxLayout(box);
    h->setContentsMargins(7, 7, 7, 7);
    h->setSpacing(8);
    auto* symbol = new SymbolView(QStringLiteral("circle"), 12, Theme::faint);
    h->addWidget(symbol, 0, Qt::AlignVCenter);
    h->addWidget(Labels::make(s.rawValue(), Theme::systemFont(12, Theme::Weight::bold), Theme::text), 0,
                 Qt::AlignVCenter);
    QLabel* name = Texts::elided(s.name(), Theme::systemFont(10), Theme::dim);
    // Ignoring the width hint lets a long name shrink to the space left, where it would otherwise
    // push the excess out of the fixed column.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    h->addWidget(name, 1, Qt::AlignVCenter);
    if (const auto excess = KnobRules::initialExcess(s, cal_.levels()))
      h->addWidget(Labels::make(*excess, Theme::monoSmall(), Theme::dim), 0, Qt::AlignVCenter);
    // Position 0 is the section label, so three rows take positions 1 to 3 and the note follows.
    // Old boxes awaiting deletion are pushed further down.
    queueLayout_->insertWidget(1 + static_cast<int>(i), box);
    queueRows_.push_back(std::make_unique<QueueRow>(QueueRow{box, symbol}));
  }
}

void KnobStep::refresh() {
  const auto& assist = cal_.assist();
  // A missing state and an index outside the queue both end up empty here, and so on the spinner
  // page. The assistant page's texts, rows and gauge then keep their last values.
  const auto playing = assist ? KnobRules::playing(*assist) : std::nullopt;
  if (!playing) {
    pages_->setCurrentWidget(spinnerPage_);
    return;
  }
  pages_->setCurrentWidget(assistantPage_);
  // Rows are rebuilt only when the queue itself changes.
  if (assist->queue != queueKey_) {
    // A playing speaker implies a queue that is not empty, so a key cleared by levelsChanged
    // differs here and forces the rebuild.
    queueKey_ = assist->queue;
    rebuildQueue();
  }
  header_->setText(KnobRules::header(*assist));
  speaker_->setText(KnobRules::speakerTitle(*playing));
  const auto instruction = KnobRules::instruction(assist->liveExcessDb);
  instruction_->setText(instruction.text);
  setInstructionColor(instruction.color);
  gauge_->setValue(assist->liveExcessDb);
  // Row i stands for queue entry i, which holds because any change of the queue has just rebuilt
  // the rows.
  for (std::size_t i = 0; i < queueRows_.size(); ++i) {
    const auto look = KnobRules::queueRow(static_cast<int>(i), assist->index);
    queueRows_[i]->symbol->setName(look.symbol);
    queueRows_[i]->symbol->setColor(look.symbolColor);
    queueRows_[i]->box->setLook(look.fill);
  }
}

void KnobStep::setInstructionColor(const QColor& color) {
  // Repeated refreshes with the same colour leave a running fade alone instead of starting it
  // over.
  if (color == instructionColor_) return;
  const QColor from = instructionColor_;
  // Holds the target from the start of the fade, so instructionTargetColor does not depend on how
  // far the animation has run.
  instructionColor_ = color;
  // start does nothing on an animation that is already running, so it has to be stopped first.
  fade_->stop();
  fade_->setStartValue(from);
  fade_->setEndValue(color);
  fade_->start();
}

bool KnobStep::spinnerShown() const { return pages_->currentWidget() == spinnerPage_; }
QString KnobStep::headerText() const { return header_->text(); }
QString KnobStep::speakerText() const { return speaker_->text(); }
QString KnobStep::instructionText() const { return instruction_->text(); }
std::optional<double> KnobStep::gaugeValue() const { return gauge_->value(); }

void KnobStep::Gauge::setValue(std::optional<double> value) {
  // Two empty values also compare equal, so a gauge without a reading is not repainted for
  // nothing.
  if (value == value_) return;
  value_ = value;
  update();
}

void KnobStep::Gauge::paintEvent(QPaintEvent*) {
  namespace G = KnobRules::Gauge;
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const double w = width();
  // The same margins of 22 as in KnobRules::Gauge::x, which puts −10 and +30 exactly on the
  // track's ends. The two must change together.
  const double trackW = w - 44;
  p.fillPath(Paint::continuousRect(QRectF(22, G::trackY, trackW, G::trackHeight), 6), Theme::well);
  // The green zone comes from the limits the instruction uses: in a width of 444 it runs from 112
  // to 152.
  const double z0 = G::x(KnobRules::windowLowDb, w);
  p.fillRect(QRectF(z0, G::trackY, G::x(KnobRules::windowHighDb, w) - z0, G::trackHeight),
             Theme::withOpacity(Theme::ok, 0.35));
  const QFont tickFont = Theme::systemFont(9);
  for (const int v : G::ticks()) {
    const double x = G::x(v, w);
    p.setPen(Paint::pen(Theme::faint, 1));
    // The ticks hang from the track's lower edge, 24 + 22 = 46.
    p.drawLine(QPointF(x, 46), QPointF(x, 51));
    ChartText::centred(p, G::tickLabel(v), {x, 60}, tickFont, G::tickLabelColor(v));
  }
  // Without a reading the scale is still drawn, only without needle and value.
  if (!value_) return;
  const double x = G::x(*value_, w);
  p.setPen(Paint::pen(Theme::text, 3));
  // The needle stops at the scale's ends while its label keeps the true figure: 35 dB points at
  // +30 and reads "+35.0 dB".
  p.drawLine(QPointF(x, 15), QPointF(x, 48));
  ChartText::centred(p, G::valueLabel(*value_), G::valueLabelCentre(*value_, w), Theme::monoFont(11, Theme::Weight::bold),
                     Theme::text);
}

}  // namespace ambio
