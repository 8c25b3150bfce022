/*
 * Builds the picker's widgets once, then refills the list from two vectors: the items last read,
 * and those of them that match the search field. Each showing goes through reload, which takes the
 * items from the injected catalogue or from what the reader already knows, and in the second case
 * also asks the reader for a new read. The reader's signal leads to followReader, which swaps the
 * items in when they differ. These paths and each edit of the search text end in showFiltered,
 * which rebuilds the rows; a row's button leads to pick.
 */
#include "shell/sheets/PluginPickerView.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <algorithm>

#include "audio/plugins/PluginCatalogReader.h"
#include "shell/kit/Labels.h"
#include "shell/kit/SheetLook.h"
#include "shell/kit/Spinner.h"
#include "shell/kit/Theme.h"

namespace ambio {

namespace {

QFrame* divider() {
  auto* line = new QFrame;
  line->setFixedHeight(1);
  line->setAutoFillBackground(true);
  QPalette pal = line->palette();
  pal.setColor(QPalette::Window, Theme::stroke);
  line->setPalette(pal);
  return line;
}

// Composes only `text`; the search string must already be in form C, which filtered does once for
// the whole list.
bool containsFolded(const QString& text, const QString& search) {
  return text.normalized(QString::NormalizationForm_C)
      .contains(search, Qt::CaseInsensitive);
}

}  // namespace

// With an injected catalogue reader_ stays null, even if a reader is passed too, so the two
// sources never mix. The choice tests the member catalog_, which is declared before reader_ and so
// already filled; the parameter of that name is not used after the move.
PluginPickerView::PluginPickerView(Speaker speaker, PickHandler onPick, QWidget* parent,
                                   Catalog catalog, PluginCatalogReader* reader)
    : QDialog(parent),
      speaker_(speaker),
      onPick_(std::move(onPick)),
      catalog_(std::move(catalog)),
      reader_(catalog_ ? nullptr : reader ? reader : &PluginCatalogReader::shared()) {
  QVBoxLayout* column = SheetLook::setUp(*this, title(speaker), 10);
  setFixedWidth(560);

  column->addWidget(Labels::make(title(speaker), SheetLook::titleFont(), Theme::text));

  search_ = new QLineEdit;
  search_->setPlaceholderText(QStringLiteral("Buscar (p. ej. EQ, Pultec, FabFilter…)"));
  search_->setClearButtonEnabled(false);
  connect(search_, &QLineEdit::textChanged, this, &PluginPickerView::showFiltered);
  column->addWidget(search_);

  auto* scroll = new QScrollArea;
  scroll->setMinimumHeight(listMinHeight);
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  list_ = new QWidget;
  listLayout_ = new QVBoxLayout(list_);
  listLayout_->setContentsMargins(0, 0, 0, 0);
  listLayout_->setSpacing(0);
  // This stretch stays the last entry for good: it pushes a short list to the top, and
  // showFiltered inserts its rows before it.
  listLayout_->addStretch(1);
  scroll->setWidget(list_);
  listPlace_ = new QStackedWidget;
  // The order of the pages matters: the list is index 0 and the spinner index 1, as waiting and
  // showWaiting assume.
  listPlace_->addWidget(scroll);
  auto* waitingPage = new QWidget;
  auto* centre = new QVBoxLayout(waitingPage);
  spinner_ = new Spinner(Spinner::Size::large);
  centre->addWidget(spinner_, 0, Qt::AlignCenter);
  listPlace_->addWidget(waitingPage);
  column->addWidget(listPlace_, 1);

  auto* bottom = new QHBoxLayout;
  QLabel* hint = Labels::make(QStringLiteral("Se muestran los plugins Audio Unit. Si un plugin solo "
                                             "está como VST3, instala su versión AU."),
                              Theme::systemFont(SheetLook::captionPx), Theme::dim);
  hint->setWordWrap(true);
  bottom->addWidget(hint, 1);
  cancel_ = new QPushButton(QStringLiteral("Cancelar"));
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  bottom->addWidget(cancel_);
  column->addLayout(bottom);

  if (reader_) connect(reader_, &PluginCatalogReader::updated, this, &PluginPickerView::followReader);
}

void PluginPickerView::followReader() {
  // A read that ends while the sheet is hidden is passed over; the next showing takes its result
  // from known() in reload.
  if (!isVisible()) return;
  // Comes before the comparison, so that the spinner also goes when the first read finds nothing
  // and both lists are empty.
  showWaiting(false);
  const auto& known = reader_->known();
  // Rows are rebuilt only when the list changed, never under a user's click for nothing.
  const bool same = std::equal(items_.begin(), items_.end(), known.begin(), known.end(),
                               [](const Item& a, const Item& b) { return a.id == b.id && a.name == b.name; });
  if (same) return;
  items_ = known;
  showFiltered();
}

bool PluginPickerView::waiting() const { return listPlace_->currentIndex() == 1; }

void PluginPickerView::showWaiting(bool waiting) { listPlace_->setCurrentIndex(waiting ? 1 : 0); }

QString PluginPickerView::title(Speaker speaker) {
  return QStringLiteral("Plugin para ") + speaker.rawValue() + QStringLiteral(" · ") +
         speaker.name();
}

std::vector<PluginPickerView::Item> PluginPickerView::filtered(const std::vector<Item>& items,
                                                               const QString& search) {
  if (search.isEmpty()) return items;
  const QString needle = search.normalized(QString::NormalizationForm_C);
  std::vector<Item> out;
  for (const Item& item : items)
    if (containsFolded(item.name, needle) || containsFolded(item.manufacturer, needle))
      out.push_back(item);
  return out;
}

void PluginPickerView::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  reload();
}

void PluginPickerView::reload() {
  picked_ = false;
  {
    // Clearing the field would otherwise emit textChanged and build rows from the previous
    // showing's items, just before the call below builds them again.
    const QSignalBlocker blocker(search_);
    search_->clear();
  }
  if (catalog_) {
    items_ = catalog_();
  } else {
    items_ = reader_->known();
    showWaiting(!reader_->hasRead());
    reader_->refresh();
  }
  showFiltered();
  search_->setFocus();
}

void PluginPickerView::showFiltered() {
  // Old rows are only deleted once control is back in the event loop. Until then they are
  // disconnected and hidden, so a stale button can neither be seen nor pick anything.
  for (QPushButton* b : useButtons_) b->disconnect(this);
  useButtons_.clear();
  // Stops at one entry, the trailing stretch.
  while (listLayout_->count() > 1) {
    QLayoutItem* entry = listLayout_->takeAt(0);
    if (QWidget* w = entry->widget()) {
      w->hide();
      w->deleteLater();
    }
    delete entry;
  }
  shown_ = filtered(items_, search_->text());
  int at = 0;
  for (const Item& item : shown_) {
    // A divider goes before each row but the first: three items fill places 0 to 4 as row,
    // divider, row, divider, row.
    if (at > 0) listLayout_->insertWidget(at++, divider());
    listLayout_->insertWidget(at++, makeRow(item));
  }
}

QWidget* PluginPickerView::makeRow(const Item& item) {
  auto* row = new QWidget;
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(8, 6, 8, 6);
  auto* names = new QVBoxLayout;
  names->setSpacing(1);
  names->addWidget(Labels::make(item.name, Theme::systemFont(SheetLook::bodyPx), Theme::text));
  names->addWidget(
      Labels::make(item.manufacturer, Theme::systemFont(SheetLook::captionPx), Theme::dim));
  layout->addLayout(names);
  layout->addStretch(1);
  auto* use = new QPushButton(QStringLiteral("Usar"));
  use->setAutoDefault(false);
  // The item is captured by value, since shown_ is replaced at the next filtering.
  connect(use, &QPushButton::clicked, this, [this, item] { pick(item); });
  layout->addWidget(use);
  useButtons_.push_back(use);
  return row;
}

void PluginPickerView::pick(const Item& item) {
  if (picked_) return;
  // Set before the handler runs, so that a second click arriving during the handler is ignored;
  // reload clears it for the next showing.
  picked_ = true;
  if (onPick_) onPick_(item);
  accept();
}

}  // namespace ambio
