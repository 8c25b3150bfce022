// The plug-in section of a strip: rows for 0, 1 and 2 slots, the row menu's actions, failed
// and bypassed slots, the picker requests, and instances released only once the render cycle
// has let go of them.
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include "ConsoleFixture.h"

#include "shell/MainView.h"
#include "shell/console/PluginSlotsView.h"
#include "shell/sheets/PluginPickerView.h"

using namespace ambio;
using namespace ambio::console_test;
using K = PluginSlotLook::RowKind;

namespace {

using PluginSlots = ConsoleFixture;

// Finds a menu item by its exact visible text, including the single-character ellipsis in
// "Cambiar…". ADD_FAILURE records a missing item without ending the test, and the caller receives
// null.
QAction* action(QMenu* menu, const QString& text) {
  for (QAction* a : menu->actions())
    if (a->text() == text) return a;
  ADD_FAILURE() << "no item " << text.toStdString();
  return nullptr;
}

// Lists the slot names in processing order, so one comparison checks both which slots exist and
// how they are ordered.
std::vector<QString> names(const SpeakerSetting& s) {
  std::vector<QString> out;
  for (const auto& slot : s.plugins) out.push_back(slot.name);
  return out;
}

}  // namespace

TEST_F(PluginSlots, RowsForNoneOneAndTwoSlotsAndTheSectionKeepsItsHeight) {
  auto view = strip(Speaker::L);
  PluginSlotsView& section = *view->slotsView();
  // The height is checked with no slots and again with two: the section must not grow as rows
  // change from add or empty to slot.
  EXPECT_EQ(section.height(), 43);
  EXPECT_EQ(section.rowKind(0), K::add);
  EXPECT_EQ(section.rowKind(1), K::empty);
  EXPECT_EQ(section.addButton(0)->toolTip(), "Insertar un plugin Audio Unit (máximo 2, en serie)");

  // The same section object is kept through the edits, so these checks also show that the view
  // follows the configuration without being rebuilt.
  edit([](SpeakerConfig& c) { c.settings[Speaker::L].plugins = {missingSlot("A")}; });
  EXPECT_EQ(section.rowKind(0), K::slot);
  EXPECT_EQ(section.rowKind(1), K::add);
  edit([](SpeakerConfig& c) { c.settings[Speaker::L].plugins.push_back(missingSlot("B")); });
  EXPECT_EQ(section.rowKind(0), K::slot);
  EXPECT_EQ(section.rowKind(1), K::slot);
  // Rows are indexed from 0 but the position shown to the user counts from 1, so row 1 reads 2.
  EXPECT_EQ(section.row(1)->position(), 2);
  EXPECT_EQ(section.height(), 43);
}

TEST_F(PluginSlots, AddAndChangeAskThePickerWithTheirTargets) {
  auto view = strip(Speaker::Ls);
  view->slotsView()->addButton(0)->click();
  ASSERT_EQ(pluginTargets.size(), 1u);
  // A request to add carries the speaker and "-new"; a request to change carries the speaker and
  // the slot's id in upper case without braces, as checked below.
  EXPECT_EQ(pluginTargets[0].id(), "Ls-new");

  // The slot is created outside the edit so that its id is known when the picker's target is
  // compared.
  const PluginSlot slot = missingSlot();
  edit([&](SpeakerConfig& c) { c.settings[Speaker::Ls].plugins = {slot}; });
  // This menu has the view as its parent, which would otherwise keep it until the view dies; the
  // test deletes it at the end.
  QMenu* menu = view->slotsView()->rowMenu(0, view.get());
  action(menu, "Cambiar…")->trigger();
  ASSERT_EQ(pluginTargets.size(), 2u);
  EXPECT_EQ(pluginTargets[1].id(), "Ls-" + slot.id.toString(QUuid::WithoutBraces).toUpper());
  delete menu;
}

TEST_F(PluginSlots, OneSlotCannotMoveAndTwoSwapAndRenumber) {
  auto view = strip(Speaker::C);
  PluginSlotsView& section = *view->slotsView();
  edit([](SpeakerConfig& c) { c.settings[Speaker::C].plugins = {missingSlot("A")}; });
  // Menus are requested again after each edit, because the enabled state of the move items depends
  // on how many slots there are and where the row sits.
  std::unique_ptr<QMenu> one(section.rowMenu(0, nullptr));
  EXPECT_FALSE(action(one.get(), "Mover antes")->isEnabled());
  EXPECT_FALSE(action(one.get(), "Mover después")->isEnabled());

  edit([](SpeakerConfig& c) { c.settings[Speaker::C].plugins.push_back(missingSlot("B")); });
  std::unique_ptr<QMenu> first(section.rowMenu(0, nullptr));
  // The first of two slots can move later but not earlier.
  EXPECT_FALSE(action(first.get(), "Mover antes")->isEnabled());
  ASSERT_TRUE(action(first.get(), "Mover después")->isEnabled());
  action(first.get(), "Mover después")->trigger();
  // The configuration goes from A, B to B, A; the rows must show the new order while the position
  // numbers stay 1 and 2 from top to bottom.
  EXPECT_EQ(names(setting(Speaker::C)), (std::vector<QString>{"B", "A"}));
  EXPECT_EQ(section.row(0)->look().name, "B");
  EXPECT_EQ(section.row(0)->position(), 1);
  EXPECT_EQ(section.row(1)->look().name, "A");
  EXPECT_EQ(section.row(1)->position(), 2);

  // Row 0 now holds B. Removing it leaves A, which moves up to row 0 as position 1, and row 1
  // offers the add button again.
  std::unique_ptr<QMenu> again(section.rowMenu(0, nullptr));
  action(again.get(), "Quitar plugin")->trigger();
  EXPECT_EQ(names(setting(Speaker::C)), std::vector<QString>{"A"});
  EXPECT_EQ(section.row(0)->look().name, "A");
  EXPECT_EQ(section.row(0)->position(), 1);
  EXPECT_EQ(section.rowKind(1), K::add);
}

TEST_F(PluginSlots, AFailedBypassedSlotShowsItsSentenceInRedAndItsSwitchFaint) {
  auto view = strip(Speaker::R);
  PluginSlot slot = missingSlot("Eco");
  edit([&](SpeakerConfig& c) { c.settings[Speaker::R].plugins = {slot}; });
  test::settle();  // the coordinator starts loading it
  // Settling lets the load begin and this waits for it to end. The error is recorded by the load,
  // so reading it earlier could find nothing.
  ASSERT_TRUE(loadsSettled());
  ASSERT_TRUE(audio->rack().pluginErrors()->count(slot.id));
  PluginSlotRow& row = *view->slotsView()->row(0);
  const QString sentence = audio->rack().pluginErrors()->at(slot.id);
  EXPECT_TRUE(sentence.startsWith("No se pudo cargar Eco: ")) << sentence.toStdString();
  // The row's tooltip carries the very sentence the rack stored, so the reason for the failure
  // reaches the user unchanged.
  EXPECT_EQ(row.nameButton()->toolTip(), sentence);
  EXPECT_EQ(row.look().nameColor, Theme::danger);
  EXPECT_EQ(row.look().outline, Theme::withOpacity(Theme::danger, 0.6));

  row.powerButton()->click();  // bypass it from its switch
  EXPECT_TRUE(setting(Speaker::R).plugins.at(0).bypass);
  // Two states meet in this row: the failure keeps the name red, while the bypass makes the
  // position and the switch faint. Bypassing must not hide that the slot failed.
  EXPECT_EQ(row.look().nameColor, Theme::danger);
  EXPECT_EQ(row.look().position, Theme::faint);
  EXPECT_EQ(row.look().power, Theme::faint);
  EXPECT_EQ(row.powerButton()->toolTip(), "Puenteado");
  std::unique_ptr<QMenu> menu(view->slotsView()->rowMenu(0, nullptr));
  EXPECT_TRUE(action(menu.get(), "Activar"));
  // The name button opens the plug-in's window when there is an instance. This slot has none, so
  // the list of windows must stay empty.
  row.nameButton()->click();  // opens nothing: no instance
  EXPECT_TRUE(audio->rack().pluginWindows().empty());
}

TEST_F(PluginSlots, ALoadingSlotReadsCargandoUntilItsInstanceIsInstalled) {
  const PluginSlot slot = gainSlot();
  // A type of 0 means the test plug-in was not found. Stopping here names the setup problem
  // instead of letting the waits below time out.
  ASSERT_NE(slot.type, 0u) << "the test LV2 bundles are not on LV2_PATH";
  auto view = strip(Speaker::Rs);
  edit([&](SpeakerConfig& c) { c.settings[Speaker::Rs].plugins = {slot}; });
  // The loading state is temporary, so the test polls for it and reads the row's text before
  // waiting for the loads to finish. After that the name has already replaced "Cargando…".
  ASSERT_TRUE(QTest::qWaitFor([&] { return audio->rack().loadingPlugins()->count(slot.id) > 0; }, 5000));
  EXPECT_EQ(view->slotsView()->row(0)->look().name, "Cargando…");
  ASSERT_TRUE(loadsSettled());
  EXPECT_TRUE(audio->rack().plugins().count(slot.id));
  EXPECT_EQ(view->slotsView()->row(0)->look().name, "Gain");
  EXPECT_EQ(view->slotsView()->row(0)->nameButton()->toolTip(), "Abrir Gain");
}

// Whatever the menu does to a loaded slot, its instance outlives every chain that holds it:
// the main thread frees it only after the render cycle has taken the next chain.
TEST_F(PluginSlots, ActionsNeverFreeAnInstanceTheRenderCycleStillHolds) {
  // The two slots hold the same plug-in under different names, so the order checks can tell them
  // apart. "Kept" stays in the chain after "Gone" is removed.
  const PluginSlot kept = gainSlot(QStringLiteral("Kept"));
  const PluginSlot slot = gainSlot(QStringLiteral("Gone"));
  ASSERT_NE(slot.type, 0u) << "the test LV2 bundles are not on LV2_PATH";
  auto view = strip(Speaker::L);
  edit([&](SpeakerConfig& c) { c.settings[Speaker::L].plugins = {slot, kept}; });
  test::settle();
  ASSERT_TRUE(loadsSettled());
  ASSERT_TRUE(audio->rack().plugins().count(slot.id));
  // A weak pointer watches the instance without owning it, so expired() turns true exactly when
  // the last real owner lets go.
  std::weak_ptr<PluginInstance> instance = audio->rack().plugins().at(slot.id);
  // The world steps by the smallest device buffer: a few steps make sure the interface's
  // render cycle ran.
  constexpr int kCycles = 4;

  // Runs one action from the menu of row 0. The cycles come first so that the render side holds
  // the current chain when the action replaces it, which is the situation under test.
  const auto step = [&](const QString& item) {
    world->runCycles(kCycles);  // the render cycle now holds the current chain
    std::unique_ptr<QMenu> menu(view->slotsView()->rowMenu(0, nullptr));
    action(menu.get(), item)->trigger();
    test::settle();  // the coordinator rebuilds its chain
  };
  // The bypass item's text flips with the state, so "Activar" can be found just after "Puentear"
  // was used. Both leave the slot in row 0; the move then sends it to row 1, where the removal
  // below looks for it.
  step(QStringLiteral("Puentear"));
  step(QStringLiteral("Activar"));
  step(QStringLiteral("Mover después"));
  ASSERT_EQ(names(setting(Speaker::L)), (std::vector<QString>{"Kept", "Gone"}));
  ASSERT_FALSE(setting(Speaker::L).plugins[1].bypass);
  EXPECT_FALSE(instance.expired()) << "bypass and move keep the instance";

  // The removal is written out instead of using step, because the slot is now in row 1 and the
  // instance must be checked between the stages.
  world->runCycles(kCycles);
  std::unique_ptr<QMenu> menu(view->slotsView()->rowMenu(1, nullptr));
  action(menu.get(), "Quitar plugin")->trigger();
  test::settle();
  ASSERT_EQ(names(setting(Speaker::L)), std::vector<QString>{"Kept"});
  EXPECT_FALSE(audio->rack().plugins().count(slot.id));
  EXPECT_FALSE(instance.expired()) << "the chain the render cycle took still holds it";
  // A status tick alone must not free the instance: no cycle has run since the removal, so the
  // render side still holds the old chain. Only a cycle followed by a tick lets it go, in that
  // order.
  audio->statusTick();
  EXPECT_FALSE(instance.expired()) << "not released while the cycle holds that chain";
  world->runCycles(kCycles);  // the cycle takes the new chain
  audio->statusTick();  // the main thread releases what the cycle let go of
  EXPECT_TRUE(instance.expired());
}

// The main window presents the picker for a strip's request: "+ PLUGIN" adds the chosen effect,
// "Cambiar…" puts a new slot in the old one's place; the sheet closes and the request clears.
TEST_F(PluginSlots, ThePickerAddsAndReplacesThroughTheMainWindow) {
  ASSERT_NE(gainSlot().type, 0u) << "the test LV2 bundles are not on LV2_PATH";
  MainView view(shared());
  view.resize(1820, 820);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  PluginSlotsView& section = *view.strips()[0]->slotsView();
  // Works the open picker as a user would: search, wait for a result, use the first one, wait for
  // the sheet to close. The ASSERT leaves only this lambda, so the test goes on to its own checks
  // after a failure here.
  const auto pickGain = [&] {
    PluginPickerView* picker = view.pluginPicker();
    EXPECT_NE(picker, nullptr);
    if (!picker) return;
    picker->searchField()->setText(QStringLiteral("Ganancia de prueba"));
    // Results may take time to appear after the search text is set, hence the polling with a long
    // limit.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !picker->useButtons().empty(); }, 30000));
    picker->useButtons().front()->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.pluginPicker(); }, 2000));
  };

  section.addButton(0)->click();
  ASSERT_TRUE(view.pluginTarget());
  EXPECT_EQ(view.pluginTarget()->id(), "L-new");
  pickGain();
  EXPECT_FALSE(view.pluginTarget());
  ASSERT_EQ(setting(Speaker::L).plugins.size(), 1u);
  // Remembers the id of the added slot, to check both that the change request names it and that
  // the replacement has a different one.
  const QUuid first = setting(Speaker::L).plugins[0].id;

  // A second slot makes replacing distinguishable from removing and appending: the list must end
  // as the new slot then B, not B then the new slot.
  edit([](SpeakerConfig& c) { c.settings[Speaker::L].plugins.push_back(missingSlot("B")); });
  std::unique_ptr<QMenu> menu(section.rowMenu(0, nullptr));
  action(menu.get(), "Cambiar…")->trigger();
  ASSERT_TRUE(view.pluginTarget());
  EXPECT_EQ(view.pluginTarget()->replacing, first);
  pickGain();
  const auto list = setting(Speaker::L).plugins;
  ASSERT_EQ(list.size(), 2u);
  EXPECT_NE(list[0].id, first) << "a new slot in the first place";
  EXPECT_EQ(list[1].name, "B");
}
