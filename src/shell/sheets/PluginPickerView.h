#pragma once
// The sheet that chooses an installed effect for one speaker's plug-in slot: a search field,
// the catalogue filtered by name or manufacturer, a "Usar" button per row and "Cancelar". The
// catalogue is read anew, and the search emptied, every time the sheet is shown. It changes
// nothing in the model: the caller's pick handler does, called at most once per showing, just
// before the sheet closes. Escape and "Cancelar" close it without a pick; Return presses no
// button (no button is the default).
//
// Main thread only. The installed effects are read off the main thread, from the application's
// start on: the sheet shows what is known at once and fills in when a read ends; until the
// first read has ended, a spinner stands in the list's place, so that an empty list always
// means that no effect is installed. An injected catalogue is read in place.
#include <QDialog>
#include <functional>
#include <vector>

#include "audio/model/Speaker.h"
#include "audio/plugins/PluginCatalog.h"

class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace ambio {

class PluginCatalogReader;
class Spinner;

class PluginPickerView : public QDialog {
  Q_OBJECT
 public:
  using Item = PluginCatalog::Item;
  using PickHandler = std::function<void(const Item&)>;
  using Catalog = std::function<std::vector<Item>()>;

  // Without a catalogue, the installed effects through the reader (PluginCatalogReader::shared()
  // when none is given).
  PluginPickerView(Speaker speaker, PickHandler onPick, QWidget* parent = nullptr, Catalog catalog = {},
                   PluginCatalogReader* reader = nullptr);

  // The items whose name, or else manufacturer, contains the search text (case-insensitively,
  // after canonical composition), in their order; all of them for an empty search.
  static std::vector<Item> filtered(const std::vector<Item>& items, const QString& search);
  static QString title(Speaker speaker);

  // What is shown now.
  const std::vector<Item>& items() const { return items_; }
  const std::vector<Item>& shownItems() const { return shown_; }
  QLineEdit* searchField() const { return search_; }
  // The "Usar" button of each shown row, in order.
  const std::vector<QPushButton*>& useButtons() const { return useButtons_; }
  QPushButton* cancelButton() const { return cancel_; }
  // True while the spinner stands in the list's place (the catalogue has never been read).
  bool waiting() const;
  Spinner* spinner() const { return spinner_; }

  static constexpr int listMinHeight = 360;

 protected:
  void showEvent(QShowEvent*) override;

 private:
  void reload();
  void followReader();
  void showWaiting(bool waiting);
  void showFiltered();
  QWidget* makeRow(const Item& item);
  void pick(const Item& item);

  Speaker speaker_;
  PickHandler onPick_;
  Catalog catalog_;
  PluginCatalogReader* reader_ = nullptr;
  std::vector<Item> items_;
  std::vector<Item> shown_;
  bool picked_ = false;

  QLineEdit* search_ = nullptr;
  QStackedWidget* listPlace_ = nullptr;
  Spinner* spinner_ = nullptr;
  QWidget* list_ = nullptr;
  QVBoxLayout* listLayout_ = nullptr;
  std::vector<QPushButton*> useButtons_;
  QPushButton* cancel_ = nullptr;
};

}  // namespace ambio
