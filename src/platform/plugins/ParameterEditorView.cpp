/*
 * Builds one grid row per control port and file parameter, and wires each control straight to the
 * unit. Inputs flow outwards: a change in a widget becomes a port value, is written to the unit
 * and is then shown in the row's label. Outputs flow inwards: the feed reports a changed value,
 * and showOutput finds its label by port index. Input widgets are read from the unit once, at
 * construction, and do not follow later changes made elsewhere.
 */
#include "platform/plugins/ParameterEditorView.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSlider>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/plugins/ParameterControls.h"

namespace ambio::platform {

namespace controls = parameterControls;

namespace {

QString text(const std::string& s) { return QString::fromStdString(s); }

}  // namespace

std::unique_ptr<ParameterEditorView> ParameterEditorView::create(AudioUnit& unit) {
  auto ports = unit.controlPorts();
  if (ports.empty() && unit.fileParameters().empty()) return nullptr;
  return std::unique_ptr<ParameterEditorView>(new ParameterEditorView(unit, std::move(ports)));
}

ParameterEditorView::ParameterEditorView(AudioUnit& unit, std::vector<AudioUnit::ControlPort> ports)
    : unit_(unit), ports_(std::move(ports)) {
  std::map<std::uint32_t, float> inputs;
  // The unit's present values win over the defaults, so opening the editor shows the current
  // state; a port without an entry falls back to its default.
  for (auto [index, value] : unit_.controlInputs()) inputs[index] = value;

  content_ = new QWidget;
  auto* grid = new QGridLayout(content_);
  grid->setContentsMargins(16, 16, 16, 16);
  grid->setHorizontalSpacing(12);
  grid->setColumnStretch(1, 1);
  int row = 0;
  for (const auto& port : ports_) {
    auto* name = new QLabel(text(port.name), content_);
    auto* valueLabel = new QLabel(content_);
    valueLabel->setMinimumWidth(72);
    valueLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(name, row, 0);
    if (port.output) {
      readouts_[port.index] = valueLabel;
      // Shows the default only until the feed's first tick delivers the real value.
      valueLabel->setText(text(controls::valueText(port, port.defaultValue)));
      grid->addWidget(valueLabel, row, 2);
    } else {
      const float value = inputs.count(port.index) ? inputs[port.index] : port.defaultValue;
      valueLabel->setText(text(controls::valueText(port, value)));
      grid->addWidget(controlFor(port, value, valueLabel), row, 1);
      grid->addWidget(valueLabel, row, 2);
    }
    ++row;
  }
  // Files the plug-in takes (an impulse response): the file's name on a button that chooses one.
  for (const auto& parameter : unit_.fileParameters()) {
    grid->addWidget(new QLabel(text(parameter.label), content_), row, 0);
    auto* choose = new QPushButton(QStringLiteral("…"), content_);
    // Inside a dialog, an auto-default button would answer the Enter key and open the file
    // chooser.
    choose->setAutoDefault(false);
    // The parameter is captured by value because the loop's reference is gone by the time of a
    // click. The button's text changes only once the unit has accepted the file, so cancelling or
    // a refusal leaves it as it was.
    connect(choose, &QPushButton::clicked, this, [this, parameter, choose] {
      const QString file = QFileDialog::getOpenFileName(this, text(parameter.label));
      if (!file.isEmpty() && unit_.setFileParameter(parameter.uri, file.toStdString()))
        choose->setText(QFileInfo(file).fileName());
    });
    grid->addWidget(choose, row, 1, 1, 2);
    ++row;
  }
  // The empty last row takes the spare height and keeps the controls together at the top.
  grid->setRowStretch(row, 1);

  auto* scroll = new QScrollArea(this);
  scroll->setWidget(content_);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll);

  // The feed is declared after the readouts and so is destroyed before them: no tick can reach a
  // label that is gone.
  if (!readouts_.empty())
    feed_ = std::make_unique<OutputFeed>(unit_, [this](std::uint32_t port, float value) { showOutput(port, value); });
}

QWidget* ParameterEditorView::controlFor(const AudioUnit::ControlPort& port, float value, QLabel* valueLabel) {
  const std::uint32_t index = port.index;
  switch (controls::kindOf(port)) {
    case controls::Kind::toggle: {
      auto* box = new QCheckBox(content_);
      // Each control gets its value before its signal is connected, so that building the view
      // writes nothing to the unit.
      box->setChecked(value > 0);
      connect(box, &QCheckBox::toggled, this, [this, port, index, valueLabel](bool on) {
        // On writes the maximum, or 1 when the range is empty; off writes the minimum. A range of
        // 0 to 5 therefore switches between 0 and 5.
        const float written = on ? (port.maximum > port.minimum ? port.maximum : 1.0f) : port.minimum;
        unit_.setControl(index, written);
        valueLabel->setText(text(controls::valueText(port, written)));
      });
      return box;
    }
    case controls::Kind::list: {
      auto* list = new QComboBox(content_);
      for (const auto& [label, point] : port.scalePoints) list->addItem(text(label), point);
      // A value between two points selects the nearest entry without changing the unit, while the
      // label still shows the actual value.
      list->setCurrentIndex(controls::listIndex(port, value));
      // The activated signal comes only from a user's choice, also when the same entry is chosen
      // again.
      connect(list, &QComboBox::activated, this, [this, port, index, list, valueLabel](int i) {
        const float chosen = list->itemData(i).toFloat();
        unit_.setControl(index, chosen);
        valueLabel->setText(text(controls::valueText(port, chosen)));
      });
      return list;
    }
    default: {
      auto* slider = new QSlider(Qt::Horizontal, content_);
      slider->setRange(0, controls::kSliderTicks);
      // The position is rounded to a tick, but the unit keeps its exact value until the slider
      // moves.
      slider->setValue(controls::sliderPosition(port, value));
      slider->setMinimumWidth(240);
      connect(slider, &QSlider::valueChanged, this, [this, port, index, valueLabel](int position) {
        const float chosen = controls::sliderValue(port, position);
        unit_.setControl(index, chosen);
        valueLabel->setText(text(controls::valueText(port, chosen)));
      });
      return slider;
    }
  }
}

void ParameterEditorView::showOutput(std::uint32_t port, float value) {
  auto found = readouts_.find(port);
  if (found == readouts_.end()) return;
  for (const auto& p : ports_)
    if (p.index == port) found->second->setText(text(controls::valueText(p, value)));
}

QSize ParameterEditorView::preferredSize() const {
  const QSize hint = content_->sizeHint();
  // Room for a vertical scroll bar, so that a short list never scrolls.
  return {std::clamp(hint.width() + 24, 360, 720), std::clamp(hint.height() + 24, 80, 560)};
}

}  // namespace ambio::platform
