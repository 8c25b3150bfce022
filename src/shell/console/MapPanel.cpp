/*
 * Builds the room panel: the speaker map with its colour legend, and below it the controls for the
 * pink noise test. The constructor lays out the widgets and connects them; after that, signals
 * from the speaker store and the audio system lead to follow(), which re-reads both and refreshes
 * the layout name and the stop button. Commands go the other way, from the buttons and the level
 * control straight to the audio system. Either shared object may be null, and the panel then still
 * builds but the controls that need it do nothing there.
 */
#include "shell/console/MapPanel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include "audio/AudioSystem.h"
#include "audio/store/SpeakerStore.h"
#include "shell/console/SpeakerMapGeometry.h"
#include "shell/console/SpeakerMapView.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/ScrubNumber.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SymbolButton.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

// A filled circle for one legend entry. The fixed 6 by 6 size keeps layouts from stretching it
// into an ellipse, since it paints its whole rectangle.
class LegendDot : public QWidget {
 public:
  explicit LegendDot(const QColor& color) : color_(color) { setFixedSize(6, 6); }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(color_);
    p.drawEllipse(QRectF(rect()));
  }

 private:
  QColor color_;
};

// A separator line: the height is fixed at 1 and the layout decides the width.
class Rule : public QWidget {
 public:
  Rule() { setFixedHeight(1); }

 protected:
  // The temporary painter lives until the end of the statement, so painting has finished before
  // the event handler returns.
  void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Theme::stroke); }
};

}  // namespace

const QString MapPanel::collapseToolTip =
    QStringLiteral("Ocultar la sala para ver todos los canales (⌘0)");
const QString MapPanel::hintText = QStringLiteral(
    "Clic en un altavoz del mapa para escucharlo. El ruido pasa por su EQ y su nivel.");

MapPanel::MapPanel(SharedObjects shared, std::function<void()> collapse, QWidget* parent)
    : QWidget(parent), shared_(shared) {
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  outer->addWidget(panel(content, padding));

  auto* header = new QHBoxLayout;
  header->setSpacing(6);
  header->addWidget(new SectionLabel(QStringLiteral("Sala"), Theme::dim));
  header->addStretch(1);
  layout_ = Labels::make(QString(), Theme::mono(), Theme::dim);
  header->addWidget(layout_);
  // An empty callback means the panel can't be collapsed, so no button is made. This test has to
  // come before the capture below, which moves the callback out of the parameter.
  if (collapse) {
    auto* button = new SymbolButton(QStringLiteral("sidebar.left"), 13, 22);
    button->setSymbol(QStringLiteral("sidebar.left"), Theme::dim);
    button->setToolTip(collapseToolTip);
    connect(button, &QAbstractButton::clicked, this, [collapse = std::move(collapse)] { collapse(); });
    collapse_ = button;
    header->addWidget(button);
  }
  stack->addLayout(header);

  map_ = new SpeakerMapView(shared_);
  map_->setFixedHeight(SpeakerMapView::mapHeight);
  stack->addWidget(map_);

  auto* legends = new QHBoxLayout;
  legends->setSpacing(10);
  legends->addWidget(legend(Theme::accent, QStringLiteral("Base")));
  legends->addWidget(legend(Theme::height, QStringLiteral("Alturas")));
  legends->addWidget(legend(Theme::lfe, QStringLiteral("LFE")));
  legends->addStretch(1);
  stack->addLayout(legends);

  stack->addWidget(new Rule);
  stack->addWidget(new SectionLabel(QStringLiteral("Ruido rosa de prueba"), Theme::dim));

  auto* testRow = new QHBoxLayout;
  testRow->setSpacing(8);
  walk_ = new ProButton(QStringLiteral("Recorrer"), ProButtonStyle{Theme::accent, false});
  walk_->setSymbol(QStringLiteral("play.fill"));
  connect(walk_, &QAbstractButton::clicked, this, [this] { walk(); });
  testRow->addWidget(walk_);
  stop_ = new ProButton(QString(), ProButtonStyle{std::nullopt, false});
  stop_->setSymbol(QStringLiteral("stop.fill"));
  connect(stop_, &QAbstractButton::clicked, this, [this] {
    if (shared_.audio) shared_.audio->stopTest();
  });
  testRow->addWidget(stop_);
  testRow->addStretch(1);
  // Without an audio system the control edits a value of its own, starting at -24. With one, the
  // binding is replaced and the audio system holds the only copy of the level; the lambdas keep
  // its raw pointer, so it must outlive their use.
  Binding<double> levelBinding = Binding<double>::owning(-24);
  if (auto* audio = shared_.audio) {
    levelBinding = {[audio] { return audio->testLevelDb(); },
                    [audio](const double& db) { audio->setTestLevelDb(db); }};
  }
  level_ = new ScrubNumber(levelBinding, ScrubNumber::Spec{-50, -10, 1, "%.0f", QStringLiteral("dBFS"),
                                                           -24, 0.2, 84});
  testRow->addWidget(level_);
  stack->addLayout(testRow);

  auto* hint = Labels::make(hintText, Theme::systemFont(10), Theme::faint);
  hint->setWordWrap(true);
  stack->addWidget(hint);
  stack->addStretch(1);

  if (shared_.speakers) {
    connect(shared_.speakers, &SpeakerStore::configChanged, this, [this] { follow(); });
  }
  if (shared_.audio) {
    connect(shared_.audio, &AudioSystem::testChannelChanged, this, [this] { follow(); });
    // level_ is the context object, so the connection ends when the control is destroyed. A
    // repaint is requested instead of a value being set, because the level lives in the audio
    // system and the binding reads it from there.
    connect(shared_.audio, &AudioSystem::testLevelDbChanged, level_, [this] { level_->update(); });
  }
  // The signals report only later changes; without this first call the layout name would stay
  // blank until one arrived.
  follow();
}

// The returned widget has no parent yet, so the caller must add it to a layout, which then takes
// care of its parenting.
QWidget* MapPanel::legend(const QColor& color, const QString& text) {
  auto* entry = new QWidget;
  auto* row = new QHBoxLayout(entry);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(4);
  row->addWidget(new LegendDot(color), 0, Qt::AlignVCenter);
  row->addWidget(Labels::make(text, Theme::systemFont(10), Theme::dim), 0, Qt::AlignVCenter);
  return entry;
}

QString MapPanel::layoutText() const { return layout_->text(); }

// Safe to repeat: it derives everything from the current state and touches a widget only when its
// value differs. A missing store or configuration gives an empty layout name, and the stop button
// is enabled only while some channel is under test.
void MapPanel::follow() {
  const auto* store = shared_.speakers;
  const QString layout = store && store->config() ? store->config()->layout.rawValue() : QString();
  if (layout_->text() != layout) layout_->setText(layout);
  const bool testing = shared_.audio && shared_.audio->testChannel().has_value();
  if (stop_->isEnabled() != testing) stop_->setEnabled(testing);
}

void MapPanel::walk() {
  if (!shared_.audio || !shared_.speakers) return;
  const auto& config = shared_.speakers->config();
  // A missing configuration is passed on as null, leaving the choice of channels to the geometry
  // code. If the list comes back empty, walk() returns before reaching the audio system, so a test
  // already playing is not interrupted.
  const std::vector<int> channels = SpeakerMapGeometry::sequenceChannels(config ? &*config : nullptr);
  if (channels.empty()) return;
  // The channels are copied through iterators because a vector of int does not convert to one of
  // 64-bit integers; order and count stay the same.
  shared_.audio->playSequence(std::vector<std::int64_t>(channels.begin(), channels.end()),
                              SpeakerMapGeometry::sequenceSecondsPerChannel);
}

}  // namespace ambio
