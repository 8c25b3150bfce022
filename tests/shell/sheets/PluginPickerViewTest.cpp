/*
 * Tests the plug-in picker at three levels: the search filter as a plain function, the dialog over
 * a fixed list, and the dialog over a PluginCatalogReader whose read runs beside the main thread.
 * PickerFixture feeds the dialog through a callback that counts its calls and collects the chosen
 * items through another, so the tests can type and click and then look at both. The reader tests
 * hold a read open with an atomic flag to inspect the state before the data arrives, then release
 * it and wait.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

#include "audio/plugins/PluginCatalogReader.h"
#include "shell/UiTest.h"
#include "shell/kit/Spinner.h"
#include "shell/sheets/PluginPickerView.h"

using namespace ambio;
using Item = PluginCatalog::Item;

namespace {

// The id joins manufacturer and name, so items that share a name stay apart: "Acme/Vintage Comp"
// and "Pultec/Vintage Comp".
Item item(const char* manufacturer, const char* name) {
  Item i;
  i.manufacturer = QString::fromUtf8(manufacturer);
  i.name = QString::fromUtf8(name);
  i.id = i.manufacturer + u'/' + i.name;
  return i;
}

QStringList names(const std::vector<Item>& items) {
  QStringList out;
  for (const Item& i : items) out << i.name;
  return out;
}

// A catalogue in the order the platform lists it (by manufacturer, then name).
const std::vector<Item> catalogue = {
    item("Acme", "Channel eq"),       item("Acme", "Vintage Comp"),
    item("FabFilter", "Pro-Q 3"),     item("FabFilter", "Saturn"),
    item("Pultec", "Vintage Comp"),   item("Re\xCC\x81verb Co", "Plate"),  // é decomposed
};

// `installed` is a copy that a test may change before or between showings; the list callback
// returns whatever it holds at that moment.
struct PickerFixture : ::testing::Test {
  std::vector<Item> installed = catalogue;
  int listings = 0;
  std::vector<Item> picks;
  // Declared last and so destroyed first, while the members its callbacks refer to still exist.
  std::unique_ptr<PluginPickerView> picker;

  void make(Speaker speaker = Speaker::L) {
    uitest::installLook();
    picker = std::make_unique<PluginPickerView>(
        speaker, [this](const Item& i) { picks.push_back(i); }, nullptr,
        [this] {
          ++listings;
          return installed;
        });
  }
  void show() {
    picker->show();
    // A failed ASSERT_TRUE returns from this helper alone; the calling test goes on.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(picker.get()));
  }
  // Sends real key events, so the text is added at the cursor and the filter runs as it does for a
  // user.
  void type(const QString& text) { QTest::keyClicks(picker->searchField(), text); }
};

}  // namespace

// The catalogue spells é as e plus a combining accent and the search as one character, so they
// match only once both are composed. With a single space, "Plate" is found through its
// manufacturer's name, while "Saturn" by FabFilter has no space in either text and drops out.
TEST(PluginPickerFilter, MatchesNameOrManufacturerIgnoringCaseAfterComposition) {
  const struct {
    const char* search;
    QStringList expected;
  } cases[] = {
      {"", {"Channel eq", "Vintage Comp", "Pro-Q 3", "Saturn", "Vintage Comp", "Plate"}},
      {"EQ", {"Channel eq"}},                       // upper case finds lower case
      {"fab", {"Pro-Q 3", "Saturn"}},               // part of a manufacturer lists all its items
      {"vintage", {"Vintage Comp", "Vintage Comp"}},
      {" ", {"Channel eq", "Vintage Comp", "Pro-Q 3", "Vintage Comp", "Plate"}},  // not trimmed
      {"r\xC3\xA9verb", {"Plate"}},                 // composed search, decomposed name
      {"R\xC3\x89VERB", {"Plate"}},
      {"zzz", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(names(PluginPickerView::filtered(catalogue, QString::fromUtf8(c.search))), c.expected)
        << c.search;
}

TEST_F(PickerFixture, TitleAndTexts) {
  make(Speaker::LFE);
  EXPECT_EQ(picker->windowTitle(), "Plugin para LFE · Subwoofer (LFE)");
  EXPECT_EQ(picker->searchField()->placeholderText(), "Buscar (p. ej. EQ, Pultec, FabFilter…)");
  EXPECT_EQ(picker->cancelButton()->text(), "Cancelar");
}

// Building the picker does not ask for the list; each showing asks once, which is how "New EQ"
// turns up as the seventh row. reject() hides the dialog without destroying it, so the same picker
// is shown again and has to drop the "fab" left in its field.
TEST_F(PickerFixture, EveryShowingListsTheCatalogueAnewWithAnEmptySearch) {
  make();
  EXPECT_EQ(listings, 0);
  show();
  EXPECT_EQ(listings, 1);
  EXPECT_EQ(picker->shownItems().size(), 6u);
  type("fab");
  EXPECT_EQ(picker->shownItems().size(), 2u);
  picker->reject();

  installed.push_back(item("Zeta", "New EQ"));
  show();
  EXPECT_EQ(listings, 2);
  EXPECT_TRUE(picker->searchField()->text().isEmpty());
  EXPECT_EQ(names(picker->shownItems()).last(), "New EQ");
  EXPECT_EQ(picker->useButtons().size(), 7u);
}

TEST_F(PickerFixture, TypingFiltersAndClearingShowsAllAgain) {
  make();
  show();
  type("nothing like it");
  EXPECT_TRUE(picker->shownItems().empty());
  EXPECT_TRUE(picker->useButtons().empty());
  // Selecting all first lets a single Backspace empty the field in one edit.
  picker->searchField()->selectAll();
  QTest::keyClick(picker->searchField(), Qt::Key_Backspace);
  EXPECT_EQ(names(picker->shownItems()), names(catalogue));
  type("comp");
  // Same name, two manufacturers: both, in the catalogue's manufacturer order.
  ASSERT_EQ(picker->shownItems().size(), 2u);
  EXPECT_EQ(picker->shownItems()[0].manufacturer, "Acme");
  EXPECT_EQ(picker->shownItems()[1].manufacturer, "Pultec");
}

TEST_F(PickerFixture, UsarPicksThatRowOnceAndCloses) {
  make();
  show();
  type("comp");
  ASSERT_EQ(picker->useButtons().size(), 2u);
  // Buttons follow the order of the filtered rows, so index 1 is the Pultec item. The id is
  // checked below because both rows have the same name.
  QTest::mouseClick(picker->useButtons()[1], Qt::LeftButton);
  ASSERT_EQ(picks.size(), 1u);
  EXPECT_EQ(picks[0].id, "Pultec/Vintage Comp");
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->result(), QDialog::Accepted);
}

// In a QDialog, Return can press an auto-default push button, which here would pick a plug-in by
// accident. Return is therefore tried both in the search field and on a focused row button, and
// neither may close the sheet or add to `picks`.
TEST_F(PickerFixture, CancelEscapeAndReturnNeverPick) {
  make();
  show();
  QTest::mouseClick(picker->cancelButton(), Qt::LeftButton);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->result(), QDialog::Rejected);

  show();
  type("fab");
  QTest::keyClick(picker->searchField(), Qt::Key_Return);
  EXPECT_TRUE(picker->isVisible());
  picker->useButtons()[0]->setFocus();
  QTest::keyClick(picker->useButtons()[0], Qt::Key_Return);
  EXPECT_TRUE(picker->isVisible());
  QTest::keyClick(picker->searchField(), Qt::Key_Escape);
  EXPECT_FALSE(picker->isVisible());
  EXPECT_EQ(picker->result(), QDialog::Rejected);
  EXPECT_TRUE(picks.empty());
}

TEST_F(PickerFixture, NoEffectsInstalledLeavesOnlyCancelar) {
  installed.clear();
  make();
  show();
  EXPECT_TRUE(picker->shownItems().empty());
  EXPECT_TRUE(picker->useButtons().empty());
  EXPECT_TRUE(picker->cancelButton()->isEnabled());
}

// The read spins until `release` is set, so getting past the two refresh() calls already shows
// that they do not wait for it. Two calls end in one read and one update.
TEST(PluginCatalogReader, AnswersAtOnceWithWhatIsKnownAndFillsInWhenTheReadEnds) {
  std::atomic<bool> release{false};
  std::atomic<int> reads{0};
  PluginCatalogReader reader([&] {
    ++reads;
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return catalogue;
  });
  int updates = 0;
  QObject::connect(&reader, &PluginCatalogReader::updated, [&] { ++updates; });
  reader.refresh();
  reader.refresh();  // joins the read in flight
  EXPECT_TRUE(reader.known().empty());  // the main thread is not held up by the read
  EXPECT_FALSE(reader.hasRead());
  release = true;
  // qWaitFor() keeps processing events while it polls, so a result delivered through the event
  // loop can arrive.
  ASSERT_TRUE(QTest::qWaitFor([&] { return updates == 1; }, 5000));
  EXPECT_EQ(reads.load(), 1);
  EXPECT_EQ(names(reader.known()), names(catalogue));
  EXPECT_FALSE(reader.reading());
}

// With neither a list callback nor a reader passed in, the picker uses its own source of installed
// effects. The test therefore needs an effect named "Ganancia de prueba" on the machine.
TEST(PluginPickerView, TheInstalledEffectsFillInAfterTheSheetIsShown) {
  uitest::installLook();
  PluginPickerView picker(Speaker::L, [](const Item&) {});
  picker.show();
  const QString gain = QString::fromUtf8("Ganancia de prueba");
  // Reading every installed description takes a while where many sets are installed.
  ASSERT_TRUE(QTest::qWaitFor([&] { return names(picker.shownItems()).contains(gain); }, 60000));
  picker.searchField()->setText(QStringLiteral("ganancia"));
  EXPECT_EQ(names(picker.shownItems()), QStringList{gain});
  // Shown again, the list is there at once, read anew behind it.
  picker.hide();
  picker.show();
  // Checked without waiting after show(), so the item must come from the earlier read.
  EXPECT_TRUE(names(picker.shownItems()).contains(gain));
  EXPECT_TRUE(picker.searchField()->text().isEmpty());
}

TEST(PluginPickerView, ASpinnerStandsInTheListsPlaceUntilTheFirstReadEnds) {
  uitest::installLook();
  std::atomic<bool> release{false};
  PluginCatalogReader reader([&] {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return catalogue;
  });
  // The empty braces leave out the list callback, so the items come from the reader, which is
  // declared first and outlives the picker.
  PluginPickerView picker(Speaker::L, [](const Item&) {}, nullptr, {}, &reader);
  picker.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&picker));
  EXPECT_TRUE(picker.waiting());
  EXPECT_TRUE(picker.spinner()->isVisible());
  EXPECT_TRUE(picker.useButtons().empty());
  uitest::saveArtifact(uitest::grab(picker, picker.size()), QStringLiteral("plugin-picker-reading.png"));

  release = true;
  ASSERT_TRUE(QTest::qWaitFor([&] { return !picker.waiting(); }, 5000));
  EXPECT_FALSE(picker.spinner()->isVisible());
  EXPECT_EQ(names(picker.shownItems()), names(catalogue));
  EXPECT_EQ(picker.useButtons().size(), catalogue.size());
  // The row buttons are counted at once, but their becoming visible may take further events, hence
  // the wait.
  EXPECT_TRUE(QTest::qWaitFor([&] { return picker.useButtons().front()->isVisible(); }, 5000));

  // Once read, a later showing lists what is known at once, with no spinner, while it reads anew.
  picker.hide();
  // Holds the second read open, so the items listed next can only be those of the first.
  release = false;
  picker.show();
  EXPECT_FALSE(picker.waiting());
  EXPECT_EQ(names(picker.shownItems()), names(catalogue));
  release = true;
  // Lets the read finish while `release`, which it holds by reference, is still in scope.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !reader.reading(); }, 5000));
}

// No items can mean "not read yet" or "read, and nothing found"; hasRead() tells them apart, and
// the spinner belongs to the first case alone.
TEST(PluginPickerView, AnEmptyCatalogueIsAnEmptyListNotASpinner) {
  uitest::installLook();
  PluginCatalogReader reader([] { return std::vector<Item>{}; });
  PluginPickerView picker(Speaker::L, [](const Item&) {}, nullptr, {}, &reader);
  picker.show();
  ASSERT_TRUE(QTest::qWaitFor([&] { return reader.hasRead(); }, 5000));
  EXPECT_FALSE(picker.waiting());
  EXPECT_TRUE(picker.shownItems().empty());
}
