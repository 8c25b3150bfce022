/*
 * A dialog edits one speaker's list of equaliser bands through two bindings and keeps no list of
 * its own. An edit copies the bound list, changes the copy, writes it back whole and calls
 * refresh, which reads the binding again and brings the controls into line. Rows and bands are
 * matched by id: the same ids in the same order are updated in place, anything else rebuilds the
 * rows. Showing a value blocks the controls' signals, so only the user's actions write. The row
 * list gets the screen height that the other parts leave and scrolls beyond it.
 */
#include "shell/sheets/EQEditorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSlider>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "audio/eq/ParametricEQ.h"
#include "audio/store/SpeakerStore.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Labels.h"
#include "shell/kit/NumberFormat.h"
#include "shell/kit/Paint.h"
#include "shell/kit/ScrollIndicator.h"
#include "shell/sheets/ResponseCurve.h"
#include "shell/kit/SheetLook.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/Theme.h"
#include "shell/kit/ToggleSwitch.h"

namespace ambio {

namespace {

constexpr double curveHeight = 220;
constexpr double curveRadius = 8;

// The rounded well behind the editor's response curve.
class CurveWell : public QWidget {
 public:
  explicit CurveWell(QWidget* parent) : QWidget(parent) {}

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::fillContinuous(p, rect(), curveRadius, Theme::well);
    Paint::outlineContinuous(p, rect(), curveRadius, Theme::stroke);
  }
};

// Return in the frequency field commits the number and stays in the editor.
class CommitOnReturn : public QObject {
 public:
  CommitOnReturn(QObject* parent, std::function<void()> commit)
      : QObject(parent), commit_(std::move(commit)) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      const int key = static_cast<QKeyEvent*>(event)->key();
      if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        commit_();
        // The key is consumed here, or the dialog would also see it and press its default button,
        // which closes the sheet.
        return true;
      }
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::function<void()> commit_;
};

// The band rows' list: as tall as its rows up to its greatest height, past which it scrolls, and
// as wide as its rows with room for the scroll bar.
class BandList : public QScrollArea {
 public:
  BandList() {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ScrollIndicator::apply(*this, Qt::Vertical);
    viewport()->setAutoFillBackground(false);
  }
  // The scroll bar's width is counted even when no bar shows, so its arrival takes nothing from
  // the rows. The height has no limit here; fitToScreen sets it as the list's maximum.
  QSize sizeHint() const override {
    const QSize rows = widget() ? widget()->sizeHint() : QSize(0, 0);
    return {rows.width() + verticalScrollBar()->sizeHint().width(), rows.height()};
  }
  // The height may shrink to nothing because the rows can scroll. The width may not, as there is
  // no horizontal scroll bar to reach a cut-off column.
  QSize minimumSizeHint() const override { return {sizeHint().width(), 0}; }

 protected:
  // Rows added to a shown sheet come on screen a turn later, and only then count in their
  // layout: the sheet is told then that the list's size has changed.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
    return QScrollArea::eventFilter(watched, event);
  }
};

// Header and rows both use this grid, so their margins and spacing agree and alignColumns has only
// the column widths to match.
QGridLayout* bandGrid() {
  auto* grid = new QGridLayout;
  grid->setContentsMargins(0, 0, 0, 0);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  // The columns keep the widths of their controls; an empty last column takes the rest.
  grid->setColumnStretch(EQEditorView::gridColumns, 1);
  return grid;
}

// A column's width as the grid gives it: its widget's size hint held to its fixed sizes.
int columnWidth(QGridLayout* grid, int row, int column) {
  QLayoutItem* item = grid->itemAtPosition(row, column);
  return item ? item->sizeHint().width() : 0;
}

QSlider* slider(int minimum, int maximum, int widthPt, int singleStep) {
  auto* s = new QSlider(Qt::Horizontal);
  s->setRange(minimum, maximum);
  s->setSingleStep(singleStep);
  s->setPageStep(singleStep * 10);
  s->setFixedWidth(widthPt);
  return s;
}

// The cell has no parent until a grid takes it in. Its layout makes the given widgets its
// children, so deleting the cell deletes them, and rebuildRows finds it as a slider's
// parentWidget().
QWidget* cell(std::initializer_list<QWidget*> widgets) {
  auto* w = new QWidget;
  auto* layout = new QHBoxLayout(w);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(6);
  for (QWidget* child : widgets) layout->addWidget(child);
  return w;
}

// Slider ticks and the values they stand for. Stored values may lie anywhere: they are held
// to the slider's range before they become ticks.
int freqTick(double freqHz) {
  // The range from 20 Hz to 20 kHz is three decades, hence the division by 3: 200 Hz is one decade
  // up and lands a third of the way along, 2000 Hz two thirds. logFreq holds the low end and the
  // min the high end.
  const double x = std::min(EQEditorView::logFreq(freqHz), std::log10(20000.0));
  return static_cast<int>(std::lround((x - std::log10(20.0)) / 3 * EQEditorView::freqTicks));
}
// Undoes freqTick, except that the result is a whole number of hertz. Tick 0 gives 20 Hz and the
// last tick 20000 Hz.
double freqOfTick(int tick) {
  return EQEditorView::freqFromLog(std::log10(20.0) + 3.0 * tick / EQEditorView::freqTicks);
}
// Ticks count from 0 dB, so cuts are negative ticks. addRow passes the range's two ends through
// here to get the slider's own limits.
int gainTick(double gainDb) {
  const double held = std::clamp(gainDb, EQEditorView::minGainDb, EQEditorView::maxGainDb);
  return static_cast<int>(std::lround(held * EQEditorView::gainTicksPerDb));
}
double gainOfTick(int tick) { return static_cast<double>(tick) / EQEditorView::gainTicksPerDb; }
// Ticks count from minQ, which is therefore tick 0; qOfTick adds that offset back before dividing.
int qTick(double q) {
  const double held = std::clamp(q, EQEditorView::minQ, EQEditorView::maxQ);
  return static_cast<int>(std::lround((held - EQEditorView::minQ) * EQEditorView::qTicksPerUnit));
}
double qOfTick(int tick) {
  return (EQEditorView::minQ * EQEditorView::qTicksPerUnit + tick) / EQEditorView::qTicksPerUnit;
}

}  // namespace

EQEditorView::EQEditorView(Speaker speaker, Binding<std::vector<EQBand>> bands,
                           Binding<bool> enabled, QWidget* parent)
    : QDialog(parent), speaker_(speaker), bands_(std::move(bands)), enabled_(std::move(enabled)) {
  QVBoxLayout* column = SheetLook::setUp(*this, title(speaker), 12);
  // The sheet takes the size of its content, both when bands come and when they go.
  column->setSizeConstraint(QLayout::SetFixedSize);
  column->addWidget(header_ = buildHeader());
  column->addWidget(buildCurve());
  column->addWidget(buildGrid());
  column->addWidget(bottom_ = buildBottom());
  // These two come last because they use what the builders made: refresh writes to the switch,
  // curve, list and buttons, and fitToScreen measures the header, the well and the bottom row.
  refresh();
  fitToScreen();
}

// A field losing focus while the dialog goes away would otherwise commit into a half-destroyed
// editor.
EQEditorView::~EQEditorView() {
  for (const Row& row : rows_) row.freqField->disconnect(this);
}

// The constructor alone hears nothing of changes made elsewhere; the connection here adds that.
// The view is its receiver, so the connection ends with the view.
EQEditorView* EQEditorView::forStore(SpeakerStore& store, Speaker speaker, QWidget* parent) {
  auto* view = new EQEditorView(
      speaker, Binding<std::vector<EQBand>>::of(store.binding(speaker, &SpeakerSetting::eq)),
      Binding<bool>::of(store.binding(speaker, &SpeakerSetting::eqEnabled)), parent);
  connect(&store, &SpeakerStore::configChanged, view, &EQEditorView::refresh);
  return view;
}

// Texts --------------------------------------------------------------------------------------

QString EQEditorView::title(Speaker speaker) {
  return QStringLiteral("EQ · ") + speaker.rawValue() + QStringLiteral(" · ") + speaker.name();
}

QString EQEditorView::typeLabel(EQType type) {
  switch (type) {
    case EQType::peak: return QStringLiteral("Campana");
    case EQType::lowShelf: return QStringLiteral("Shelf graves");
    case EQType::highShelf: return QStringLiteral("Shelf agudos");
    case EQType::highPass: return QStringLiteral("Paso alto");
    case EQType::lowPass: return QStringLiteral("Paso bajo");
  }
  return {};
}

QString EQEditorView::gainText(double gainDb) { return formatNumber("%+.1f dB", gainDb); }

QString EQEditorView::qText(double q) { return formatNumber("%.2f", q); }

// Shows whole hertz only, so a stored 80.4 reads as 80. The text follows the default locale, the
// one commitFreqField reads it back with.
QString EQEditorView::freqText(double freqHz) { return QLocale().toString(freqHz, 'f', 0); }

std::span<const EQEditorView::Template> EQEditorView::templates() {
  // Static storage keeps the returned span valid after the call.
  static const Template list[] = {
      {QStringLiteral("Paso alto 80 Hz (altavoz satélite)"), EQType::highPass, 80, 0, 0.707},
      {QStringLiteral("Paso bajo 120 Hz (subwoofer)"), EQType::lowPass, 120, 0, 0.707},
      {QStringLiteral("Corte de sala 60 Hz (−4 dB)"), EQType::peak, 60, -4, 4},
  };
  return list;
}

// The floor of 20 also keeps zero and negative frequencies away from the logarithm, which has no
// finite value for them.
double EQEditorView::logFreq(double freqHz) { return std::log10(std::max(20.0, freqHz)); }

double EQEditorView::freqFromLog(double logFreqHz) { return std::round(std::pow(10.0, logFreqHz)); }

// Building ------------------------------------------------------------------------------------

QWidget* EQEditorView::buildHeader() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(Labels::make(title(speaker_), SheetLook::titleFont(), Theme::text));
  layout->addStretch(1);
  layout->addWidget(
      Labels::make(QStringLiteral("Activo"), Theme::systemFont(SheetLook::bodyPx), Theme::text));
  switch_ = new ToggleSwitch;
  // After the write, refresh reads the binding again, so the switch and the curve show what is
  // stored rather than what was clicked.
  connect(switch_, &ToggleSwitch::clicked, this, [this](bool on) {
    enabled_.set(on);
    refresh();
  });
  layout->addWidget(switch_);
  return row;
}

QWidget* EQEditorView::buildCurve() {
  auto* well = new CurveWell(this);
  well->setFixedHeight(static_cast<int>(curveHeight));
  well->setMinimumWidth(minimumWidth - 2 * SheetLook::margin);  // the curve sets the sheet's width
  auto* layout = new QHBoxLayout(well);
  layout->setContentsMargins(0, 0, 0, 0);
  // Starts without bands; updateControls supplies them at the constructor's refresh. It must stay
  // a direct child of the well, which fitToScreen finds as its parent.
  curve_ = new ResponseCurve({}, false, Theme::color(speaker_));
  layout->addWidget(curve_);
  return well;
}

// The header row stays in place over the rows, which scroll in a list of their own; the two grids
// keep one set of column widths (alignColumns).
QWidget* EQEditorView::buildGrid() {
  auto* holder = new QWidget;
  auto* stack = new QVBoxLayout(holder);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(6);  // the grid's row spacing, between the header and the first band

  auto* headerRow = new QWidget;
  headerGrid_ = bandGrid();
  headerRow->setLayout(headerGrid_);
  // One entry for each of the gridColumns columns, in the order addRow fills them. The check box
  // and the remove button have no heading.
  const QString headers[] = {QString(), QStringLiteral("Tipo"), QStringLiteral("Frecuencia"),
                             QStringLiteral("Ganancia"), QStringLiteral("Q"), QString()};
  for (int column = 0; column < gridColumns; ++column) {
    QLabel* label =
        Labels::make(headers[column], Theme::systemFont(SheetLook::calloutPx, Theme::Weight::bold), Theme::text);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    headerGrid_->addWidget(label, 0, column);
  }
  stack->addWidget(headerRow);

  auto* rows = new QWidget;
  rows->setAutoFillBackground(false);
  auto* rowsColumn = new QVBoxLayout(rows);
  rowsColumn->setContentsMargins(0, 0, 0, 0);
  grid_ = bandGrid();
  rowsColumn->addLayout(grid_);
  // Takes up spare height, so that a few rows stay at the top instead of spreading out.
  rowsColumn->addStretch(1);
  bandList_ = new BandList;
  // Besides taking ownership, setWidget makes the scroll area filter this widget's events, and
  // BandList::eventFilter depends on that.
  bandList_->setWidget(rows);
  stack->addWidget(bandList_);
  return holder;
}

QWidget* EQEditorView::buildBottom() {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);

  add_ = new QPushButton(Icons::icon(QStringLiteral("plus"), Theme::text),
                         QStringLiteral("Añadir banda"));
  connect(add_, &QPushButton::clicked, this, [this] {
    // append stops only at the larger maxStoredBands, so this button's own limit has to be checked
    // here.
    if (bands_.get().size() >= ParametricEQ::maxBands) return;
    append(EQBand{});
  });

  templates_ = new QPushButton(QStringLiteral("Plantillas"));
  templates_->setFixedWidth(120);
  auto* menu = new QMenu(templates_);
  for (const Template& t : templates()) {
    menu->addAction(t.label, this, [this, t] {
      // The id and the enabled flag are not filled in, because append sets both.
      EQBand band;
      band.type = t.type;
      band.freq = t.freq;
      band.gainDb = t.gainDb;
      band.q = t.q;
      append(band);
    });
  }
  templates_->setMenu(menu);

  clear_ = new QPushButton(QStringLiteral("Borrar todo"));
  QPalette destructive = clear_->palette();
  // Only the active and inactive groups turn red; the disabled group keeps its usual colour, so
  // the button still looks disabled when there is nothing to clear.
  destructive.setColor(QPalette::Active, QPalette::ButtonText, Theme::danger);
  destructive.setColor(QPalette::Inactive, QPalette::ButtonText, Theme::danger);
  clear_->setPalette(destructive);
  connect(clear_, &QPushButton::clicked, this, [this] {
    bands_.set({});
    refresh();
  });

  QLabel* hint = Labels::make(
      QStringLiteral("Los cambios suenan al instante. Usa el ruido rosa de prueba para calibrar."),
      Theme::systemFont(SheetLook::captionPx), Theme::dim);

  done_ = new QPushButton(QStringLiteral("Listo"));
  connect(done_, &QPushButton::clicked, this, &QDialog::accept);

  // Buttons in a dialog are auto-default unless told otherwise, and one with the focus would take
  // Return for itself. With these three off, Return stays with the done button.
  for (QPushButton* b : {add_, templates_, clear_}) b->setAutoDefault(false);
  done_->setAutoDefault(true);
  done_->setDefault(true);

  layout->addWidget(add_);
  layout->addWidget(templates_);
  layout->addWidget(clear_);
  layout->addStretch(1);
  layout->addWidget(hint);
  layout->addWidget(done_);
  return row;
}

void EQEditorView::rebuildRows(const std::vector<EQBand>& bands) {
  for (const Row& row : rows_) {
    row.freqField->disconnect(this);  // hiding it must not commit into the new rows
    // One widget for each column that addRow fills. The sliders stand for their cells, whose
    // deletion takes the frequency field and the labels along. A column added there has to be
    // added here too, or its old widget stays behind.
    for (QWidget* w : {static_cast<QWidget*>(row.enabled), static_cast<QWidget*>(row.type),
                       row.freqSlider->parentWidget(), row.gainSlider->parentWidget(),
                       row.qSlider->parentWidget(), static_cast<QWidget*>(row.remove)}) {
      grid_->removeWidget(w);
      w->hide();
      w->deleteLater();  // a row's own button may be the one being clicked
    }
  }
  // The old widgets live on until the event loop deletes them, but their pointers must not be used
  // after this.
  rows_.clear();
  for (std::size_t i = 0; i < bands.size(); ++i) addRow(bands[i], static_cast<int>(i));
  alignColumns();
  // The list's height follows its rows at once: the rows' layout would tell its new size only
  // once the event loop has laid it out, after the sheet has taken its size.
  bandList_->widget()->layout()->invalidate();
  bandList_->updateGeometry();
}

// Each grid takes the other's content width as its column minimum, so the wider one decides for
// both. A 70 px heading over a 130 px control makes both columns 130; a 90 px heading over a 22 px
// one makes both 90. Row 0 can speak for all rows because addRow gives them the same widths.
// Without rows the header's minimum goes back to 0.
void EQEditorView::alignColumns() {
  for (int column = 0; column < gridColumns; ++column) {
    headerGrid_->setColumnMinimumWidth(column, rows_.empty() ? 0 : columnWidth(grid_, 0, column));
    grid_->setColumnMinimumWidth(column, columnWidth(headerGrid_, 0, column));
  }
}

// Showing within the screen ----------------------------------------------------------------------

int EQEditorView::bandListLimit(int availableHeight, int restHeight) {
  // When the screen leaves too little, or the difference is negative, the list keeps its minimum
  // height and the sheet may grow taller than the space available.
  return std::max(minimumBandListHeight, availableHeight - titleBarAllowance - restHeight);
}

// A given height replaces the screen's until an empty value is passed.
void EQEditorView::setAvailableHeight(std::optional<int> px) {
  availableHeight_ = px;
  fitToScreen();
}

void EQEditorView::fitToScreen() {
  const QScreen* shownOn = screen();
  // With neither a given height nor a screen, Qt's largest widget size leaves the list practically
  // unlimited.
  const int available = availableHeight_.value_or(shownOn ? shownOn->availableGeometry().height() : QWIDGETSIZE_MAX);
  const QMargins margins = layout()->contentsMargins();
  // The well is measured by minimumHeight() because buildCurve fixed its height; its size hint
  // would come from the curve inside.
  const QWidget* well = curve_->parentWidget();
  const QWidget* headerRow = headerGrid_->parentWidget();
  // Everything but the list: the margins, the four rows and their spacing, the grid's header.
  const int rest = margins.top() + margins.bottom() + 3 * layout()->spacing() + header_->sizeHint().height() +
                   well->minimumHeight() + bottom_->sizeHint().height() + headerRow->sizeHint().height() +
                   headerRow->parentWidget()->layout()->spacing();
  bandList_->setMaximumHeight(bandListLimit(available, rest));
}

void EQEditorView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  // The native window may not exist before the first show, so the connection can't be made in the
  // constructor. A sheet can be shown repeatedly, and the unique connection keeps one link; Qt
  // supports that for member functions but not for lambdas.
  if (QWindow* window = windowHandle())
    connect(window, &QWindow::screenChanged, this, &EQEditorView::fitToScreen, Qt::UniqueConnection);
  fitToScreen();
}

// Once the list has taken in the new row: a band added below the visible ones is shown.
void EQEditorView::scrollToLastBand() {
  // With the editor as context, the timer does nothing once the editor is gone. The rows may also
  // have been cleared in the meantime, hence the check for an empty list.
  QTimer::singleShot(0, this, [this] {
    if (rows_.empty()) return;
    // Lays the rows out now, since scrolling needs the new row's final position.
    bandList_->widget()->layout()->activate();
    bandList_->ensureWidgetVisible(rows_.back().remove, 0, 0);
  });
}

QSlider* EQEditorView::fieldSlider(const QUuid& id, double EQBand::*field, SliderScale scale) {
  QSlider* s = slider(scale.minTick, scale.maxTick, scale.widthPt, scale.singleStep);
  // Fires at each tick of a drag, so the change is written while the knob moves. The band is
  // captured by id, not by index, because its place shifts when an earlier one is removed.
  connect(s, &QSlider::valueChanged, this, [this, id, field, valueOf = scale.valueOf](int tick) {
    const double value = valueOf(tick);
    editBand(id, [field, value](EQBand& b) { b.*field = value; });
  });
  return s;
}

void EQEditorView::addRow(const EQBand& band, int gridRow) {
  const QUuid id = band.id;
  const QFont callout = Theme::systemFont(SheetLook::calloutPx);
  const QFont monoCaption = Theme::monoFont(SheetLook::captionPx, Theme::Weight::regular);
  Row row;
  row.id = id;

  row.enabled = new QCheckBox;
  // clicked comes only from the user, never from setChecked.
  connect(row.enabled, &QCheckBox::clicked, this,
          [this, id](bool on) { editBand(id, [on](EQBand& b) { b.enabled = on; }); });
  row.type = new QComboBox;
  row.type->setFont(callout);
  row.type->setFixedWidth(130);
  for (EQType type : EQType::allCases()) row.type->addItem(typeLabel(type));
  // activated, too, reports only the user's choice. The index is valid in allCases() because the
  // items were added in that order.
  connect(row.type, &QComboBox::activated, this, [this, id](int index) {
    const EQType type = EQType::allCases()[static_cast<std::size_t>(index)];
    editBand(id, [type](EQBand& b) { b.type = type; });
  });

  row.freqSlider = fieldSlider(id, &EQBand::freq, {0, freqTicks, 170, freqTicks / 100, freqOfTick});
  row.freqField = new QLineEdit;
  row.freqField->setFont(callout);
  row.freqField->setFixedWidth(60);
  QLabel* hz = Labels::make(QStringLiteral("Hz"), Theme::systemFont(SheetLook::captionPx), Theme::text);
  row.gainSlider = fieldSlider(id, &EQBand::gainDb, {gainTick(minGainDb), gainTick(maxGainDb), 130, 1, gainOfTick});
  row.gainText = Labels::make({}, monoCaption, Theme::text);
  row.gainText->setFixedWidth(60);
  row.gainText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  row.qSlider = fieldSlider(id, &EQBand::q, {qTick(minQ), qTick(maxQ), 90, qTicksPerUnit / 100, qOfTick});
  row.qText = Labels::make({}, monoCaption, Theme::text);
  row.qText->setFixedWidth(36);
  row.remove = new SymbolButton(QStringLiteral("trash"), SheetLook::calloutPx, 22);
  row.remove->setSymbol(QStringLiteral("trash"), Theme::dim);
  connect(row.remove, &QAbstractButton::clicked, this, [this, id] { removeBand(id); });

  grid_->addWidget(row.enabled, gridRow, 0);
  grid_->addWidget(row.type, gridRow, 1);
  grid_->addWidget(cell({row.freqSlider, row.freqField, hz}), gridRow, 2);
  grid_->addWidget(cell({row.gainSlider, row.gainText}), gridRow, 3);
  grid_->addWidget(cell({row.qSlider, row.qText}), gridRow, 4);
  grid_->addWidget(row.remove, gridRow, 5);

  QLineEdit* field = row.freqField;
  const auto commit = [this, id, field] { commitFreqField(id, field); };
  // Return and loss of focus both end in the same commit. After Return the field counts as
  // unmodified, so losing the focus later writes nothing. The filter is the field's child and goes
  // with it.
  connect(field, &QLineEdit::editingFinished, this, commit);
  field->installEventFilter(new CommitOnReturn(field, commit));
  rows_.push_back(row);
  updateRow(row, band);
}

// Showing -------------------------------------------------------------------------------------

void EQEditorView::refresh() {
  const std::vector<EQBand> bands = bands_.get();
  // Lengths are compared as well: rows A, B against bands A, B, C are not the same, nor are B, A.
  // Updating in place matters during a drag or while typing, since a rebuild would replace the
  // very control in use.
  const bool sameRows =
      std::equal(bands.begin(), bands.end(), rows_.begin(), rows_.end(),
                 [](const EQBand& band, const Row& row) { return band.id == row.id; });
  if (sameRows) {
    for (std::size_t i = 0; i < bands.size(); ++i) updateRow(rows_[i], bands[i]);
  } else {
    rebuildRows(bands);
  }
  updateControls(bands);
}

void EQEditorView::updateControls(const std::vector<EQBand>& bands) {
  const bool on = enabled_.get();
  {
    const QSignalBlocker blocker(switch_);
    switch_->setChecked(on);
  }
  // A switched-off equaliser gives the curve an empty list, while the rows go on showing the
  // stored bands.
  curve_->setBands(on ? bands : std::vector<EQBand>{});
  bandList_->setVisible(!bands.empty());
  add_->setEnabled(bands.size() < ParametricEQ::maxBands);
  // The templates append past the ten the equaliser uses, up to the longest list that reads back.
  templates_->setEnabled(bands.size() < SpeakerSetting::maxStoredBands);
  clear_->setEnabled(!bands.empty());
}

// Controls show the stored values without writing them: setting a slider outside its range
// only moves its knob to the end.
void EQEditorView::updateRow(const Row& row, const EQBand& band) {
  // The blockers last to the end of the function. Without them, a stored value beyond a slider's
  // range would be overwritten by the range's end merely by being shown.
  const QSignalBlocker b1(row.enabled), b2(row.type), b3(row.freqSlider), b4(row.gainSlider),
      b5(row.qSlider);
  row.enabled->setChecked(band.enabled);
  const auto types = EQType::allCases();
  row.type->setCurrentIndex(
      static_cast<int>(std::find(types.begin(), types.end(), band.type) - types.begin()));
  // A held knob is left alone: the frequency is rounded to whole hertz and may map to a
  // neighbouring tick, which would move the knob under the pointer. The other two sliders follow
  // the same rule.
  if (!row.freqSlider->isSliderDown()) row.freqSlider->setValue(freqTick(band.freq));
  // Text being typed survives a refresh caused by something else; it is replaced once committed.
  if (!(row.freqField->hasFocus() && row.freqField->isModified())) {
    row.freqField->setText(freqText(band.freq));
    row.freqField->setModified(false);
  }
  if (!row.gainSlider->isSliderDown())
    row.gainSlider->setValue(gainTick(band.gainDb));
  // A type without gain disables the slider and dims the number, but the stored gain stays and is
  // shown again when the type changes back.
  row.gainSlider->setEnabled(band.type.hasGain());
  row.gainText->setText(gainText(band.gainDb));
  Labels::setColor(*row.gainText, band.type.hasGain() ? Theme::text : Theme::dim);
  if (!row.qSlider->isSliderDown())
    row.qSlider->setValue(qTick(band.q));
  row.qText->setText(qText(band.q));
}

// Editing -------------------------------------------------------------------------------------

template <typename Edit>
void EQEditorView::editBand(const QUuid& id, Edit edit) {
  // Starts from the bound list as it is now, so changes made since the row was built are kept. If
  // the band has gone, nothing is written.
  std::vector<EQBand> bands = bands_.get();
  const auto it = std::find_if(bands.begin(), bands.end(),
                               [&id](const EQBand& band) { return band.id == id; });
  if (it == bands.end()) return;
  edit(*it);
  bands_.set(bands);
  refresh();
}

void EQEditorView::append(EQBand band) {
  std::vector<EQBand> bands = bands_.get();
  if (bands.size() >= SpeakerSetting::maxStoredBands) return;
  // A fresh id for each band keeps two copies of one template apart, as edits and removal find
  // their band by id alone.
  band.id = QUuid::createUuid();
  band.enabled = true;
  bands.push_back(band);
  bands_.set(bands);
  refresh();
  // Must follow refresh, which creates the row to scroll to.
  scrollToLastBand();
}

void EQEditorView::removeBand(const QUuid& id) {
  std::vector<EQBand> bands = bands_.get();
  std::erase_if(bands, [&id](const EQBand& band) { return band.id == id; });
  bands_.set(bands);
  // The missing id makes refresh rebuild the rows. The button whose click led here is deleted only
  // later, so its signal can finish.
  refresh();
}

void EQEditorView::commitFreqField(const QUuid& id, QLineEdit* field) {
  // The field shows a rounded number, so committing it untouched would turn a stored 80.4 into 80.
  if (!field->isModified()) return;
  const QString text = field->text().trimmed();
  // The locale's own reading; its thousands separator is also accepted where its grouping rules
  // would not put one ("1.500" in Spanish is 1500).
  const QLocale locale;
  bool ok = false;
  double freq = locale.toDouble(text, &ok);
  if (!ok) freq = locale.toDouble(QString(text).remove(locale.groupSeparator()), &ok);
  // Has to come before both ways out: updateRow leaves a focused, modified field as it is, so the
  // rejected or unformatted text would otherwise stay.
  field->setModified(false);
  // The locale also reads words such as "inf" and "nan" as numbers, so a successful reading is not
  // enough.
  if (!ok || !std::isfinite(freq)) {
    refresh();  // back to the stored value
    return;
  }
  // The number is passed on as typed, not held to the slider's range: 25000 is written as 25000,
  // and freqTick puts a stored 25000 at the slider's upper end.
  editBand(id, [freq](EQBand& b) { b.freq = freq; });
}

}  // namespace ambio
