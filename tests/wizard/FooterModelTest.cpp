/*
 * Checks the wizard's footer as plain data: FooterModel::items turns a State into a list of
 * buttons, labels and spacers, so no widget or calibrator is needed. The tests start from state(),
 * change the flags in question and build the list again, since a list already built does not
 * follow its state. The helpers then read what is visible and in which order, one item by its
 * text, or the default button. Texts are compared word for word, so a changed wording fails here.
 */
#include <gtest/gtest.h>

#include "shell/kit/Theme.h"
#include "wizard/FooterModel.h"

namespace ambio::test {
namespace {

using FooterModel::Action;
using FooterModel::Item;
using Kind = Calibration::Phase::Kind;

// Hidden items stay in the model's list and are dropped here along with the spacers, so an index
// into this result is not an index into the original.
std::vector<Item> shown(const std::vector<Item>& items) {
  std::vector<Item> list;
  for (const auto& i : items)
    if (i.shown && i.kind != Item::Kind::spacer) list.push_back(i);
  return list;
}

QStringList texts(const std::vector<Item>& items) {
  QStringList list;
  for (const auto& i : shown(items)) list << i.text;
  return list;
}

const Item& find(const std::vector<Item>& items, const QString& text) {
  for (const auto& i : items)
    if (i.text == text && i.shown) return i;
  throw std::runtime_error("no such item shown: " + text.toStdString());
}

// Goes through the whole list instead of stopping at the first match, so that a second default
// button is reported. Null means that no shown item is the default.
const Item* defaultOf(const std::vector<Item>& items) {
  const Item* found = nullptr;
  for (const auto& i : items)
    if (i.shown && i.isDefault) {
      EXPECT_EQ(found, nullptr) << "one default button";
      found = &i;
    }
  return found;
}

// A state in which setup allows both actions; flags not set here keep their defaults, and the
// tests switch on what they need.
FooterModel::State state(Kind phase) {
  FooterModel::State s;
  s.phase = phase;
  s.hasMic = true;
  s.hasSubAlignTargets = true;
  return s;
}

TEST(FooterModel, SetupNeedsAMicrophoneAndAnIdleEngine) {
  struct Case {
    bool busy, hasMic, targets, backup;
    bool startEnabled, subEnabled;
  };
  // A busy engine or a missing microphone blocks both buttons; missing alignment targets block
  // only the subwoofer one, as in the last row, which also has a backup and so shows the restore
  // button.
  const Case cases[] = {
      {false, true, true, false, true, true},   {true, true, true, false, false, false},
      {false, false, true, false, false, false}, {false, true, false, true, true, false},
  };
  for (const auto& c : cases) {
    auto s = state(Kind::setup);
    s.busy = c.busy;
    s.hasMic = c.hasMic;
    s.hasSubAlignTargets = c.targets;
    s.hasBackup = c.backup;
    const auto items = FooterModel::items(s);
    EXPECT_EQ(find(items, "Empezar calibración").enabled, c.startEnabled);
    EXPECT_EQ(find(items, "Alinear subwoofer").enabled, c.subEnabled);
    EXPECT_TRUE(find(items, "Cerrar").enabled);
    EXPECT_EQ(defaultOf(items)->action, Action::start);
    const QStringList expected = c.backup ? QStringList{"Cerrar", "Restaurar ajustes anteriores", "Alinear subwoofer",
                                                        "Empezar calibración"}
                                          : QStringList{"Cerrar", "Alinear subwoofer", "Empezar calibración"};
    EXPECT_EQ(texts(items), expected);
  }
  const auto items = FooterModel::items(state(Kind::setup));
  // Read from the unfiltered list, because shown() leaves spacers out.
  EXPECT_EQ(items[1].kind, Item::Kind::spacer);
  EXPECT_EQ(find(items, "Empezar calibración").symbol, "play.fill");
  EXPECT_EQ(find(items, "Empezar calibración").tint, Theme::accent);
  EXPECT_TRUE(find(items, "Empezar calibración").prominent);
  EXPECT_EQ(find(items, "Alinear subwoofer").symbol, "speaker.wave.3");
  EXPECT_FALSE(find(items, "Cerrar").tint);
}

TEST(FooterModel, MeasuringPhasesOfferOnlyCancel) {
  for (const Kind kind : {Kind::running, Kind::waitingForPosition, Kind::analyzing}) {
    const auto items = FooterModel::items(state(kind));
    EXPECT_EQ(texts(items), QStringList{"Cancelar"});
    EXPECT_EQ(items[0].tint, Theme::danger);
    EXPECT_EQ(items[0].action, Action::cancel);
    // With no default button, Return has nothing to press and cannot cancel a measurement.
    EXPECT_EQ(defaultOf(items), nullptr);
  }
}

TEST(FooterModel, LevelsGoOnOnlyWithAHeardSpeaker) {
  auto s = state(Kind::levels);
  auto items = FooterModel::items(s);
  // "Ajustar volúmenes" is missing from this list because no speaker is a knob candidate yet; it
  // appears once hasKnobCandidates is set below.
  EXPECT_EQ(texts(items), (QStringList{"Cancelar", "Repetir", "Comprobar", "Aplicar solo niveles",
                                       "Continuar: frecuencia y retardo"}));
  EXPECT_FALSE(find(items, "Continuar: frecuencia y retardo").enabled);
  for (const char* t : {"Cancelar", "Repetir", "Comprobar", "Aplicar solo niveles"}) EXPECT_TRUE(find(items, t).enabled);
  s.anyLevelOk = true;
  s.hasKnobCandidates = true;
  items = FooterModel::items(s);
  EXPECT_TRUE(find(items, "Continuar: frecuencia y retardo").enabled);
  EXPECT_EQ(find(items, "Ajustar volúmenes").tint, Theme::warn);
  EXPECT_FALSE(find(items, "Ajustar volúmenes").prominent);
  EXPECT_EQ(defaultOf(items)->action, Action::proceed);
  EXPECT_EQ(find(items, "Comprobar").symbol, "checkmark.seal");
}

TEST(FooterModel, TheKnobStepsNextButtonReadsTheQueueAndTheLiveExcess) {
  struct Case {
    std::optional<int> queue;  // none: no assistant state
    int index;
    std::optional<double> live;
    QString text;
    bool ok;
  };
  // The text depends on the place in the queue: index 1 of 3 has a speaker after it, index 2 is
  // the last and leads to measuring again, as does having no assistant. The tint depends on the
  // live excess, which is good from -1.0 to 3.0 dB with both ends included: -1.01 and 3.01 fall
  // outside, and so does having no reading.
  const Case cases[] = {
      {std::nullopt, 0, std::nullopt, "Listo: volver a medir", false},
      {3, 2, std::nullopt, "Listo: volver a medir", false},
      {3, 1, std::nullopt, "Siguiente altavoz", false},
      {3, 0, -1.0, "Siguiente altavoz", true},
      {3, 0, 3.0, "Siguiente altavoz", true},
      {3, 0, 0.0, "Siguiente altavoz", true},
      {3, 0, -1.01, "Siguiente altavoz", false},
      {3, 0, 3.01, "Siguiente altavoz", false},
      {1, 0, 8.0, "Listo: volver a medir", false},
  };
  for (const auto& c : cases) {
    auto s = state(Kind::knobs);
    if (c.queue) {
      Calibration::KnobAssist assist;
      // Only the queue's length matters here, so the same speaker fills every place.
      assist.queue.assign(static_cast<std::size_t>(*c.queue), Speaker::L);
      assist.index = c.index;
      assist.liveExcessDb = c.live;
      s.assist = assist;
    }
    const auto items = FooterModel::items(s);
    const Item* next = defaultOf(items);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->action, Action::knobNext);
    EXPECT_EQ(next->text, c.text) << c.index;
    EXPECT_EQ(next->symbol, c.text == "Siguiente altavoz" ? "arrow.right" : "checkmark");
    EXPECT_EQ(next->tint, c.ok ? Theme::ok : Theme::accent) << c.live.value_or(-99);
    // A live excess out of range changes the tint but locks nothing: the user can still go on.
    for (const auto& i : items) EXPECT_TRUE(i.enabled);
  }
  EXPECT_EQ(texts(FooterModel::items(state(Kind::knobs))),
            (QStringList{"Cancelar", "Terminar y volver a medir", "No tiene control de volumen", "Listo: volver a medir"}));
}

TEST(FooterModel, ResultsApplyOnceAndThenOfferUndoAndClose) {
  auto s = state(Kind::results);
  auto items = FooterModel::items(s);
  EXPECT_EQ(texts(items), (QStringList{"Volver a medir", "Cerrar sin aplicar", "Aplicar calibración"}));
  EXPECT_FALSE(find(items, "Aplicar calibración").enabled) << "no speaker measured successfully";
  s.anyResultOk = true;
  items = FooterModel::items(s);
  EXPECT_TRUE(find(items, "Aplicar calibración").enabled);
  EXPECT_EQ(defaultOf(items)->action, Action::apply);

  // Once applied, a label takes the place of the apply button and the default moves to "Cerrar",
  // so a second Return closes the sheet instead of applying again.
  s.applied = true;
  items = FooterModel::items(s);
  EXPECT_EQ(texts(items), (QStringList{"Volver a medir", "Siguiente: alinear subwoofer", "Deshacer",
                                       "Calibración aplicada", "Cerrar"}));
  EXPECT_EQ(find(items, "Calibración aplicada").kind, Item::Kind::label);
  EXPECT_EQ(defaultOf(items)->action, Action::dismiss);
  EXPECT_EQ(find(items, "Siguiente: alinear subwoofer").tint, Theme::accent);
  EXPECT_FALSE(find(items, "Siguiente: alinear subwoofer").prominent);

  s.hasSubAlignTargets = false;
  // Without targets the button disappears here, whereas setup keeps its own alignment button and
  // disables it.
  EXPECT_FALSE(texts(FooterModel::items(s)).contains("Siguiente: alinear subwoofer"));
}

TEST(FooterModel, SubwooferResults) {
  auto s = state(Kind::subResults);
  EXPECT_EQ(texts(FooterModel::items(s)), (QStringList{"Volver", "Cerrar sin aplicar", "Aplicar alineación"}));
  // The pointer leads into a temporary list, which lives until the end of this statement; storing
  // it for later use would leave it dangling.
  EXPECT_EQ(defaultOf(FooterModel::items(s))->action, Action::applySubAlignment);
  s.applied = true;
  EXPECT_EQ(texts(FooterModel::items(s)), (QStringList{"Volver", "Deshacer", "Alineación aplicada", "Cerrar"}));
}

TEST(FooterModel, EachPhaseKeepsOneShapeWhateverTheState) {
  // The footer is built once per phase and updated in place: only texts and flags may change.
  for (const Kind kind : {Kind::setup, Kind::levels, Kind::knobs, Kind::results, Kind::subResults}) {
    auto a = state(kind);
    auto b = state(kind);
    // Sets the flags that show, hide or enable items, so that b lies as far from a as possible
    // within the same phase.
    b.applied = b.busy = b.hasBackup = b.anyLevelOk = b.hasKnobCandidates = b.anyResultOk = true;
    // A queue of two against no assistant at all in a: the next button may read differently, but
    // its kind and action must match.
    b.assist = Calibration::KnobAssist{{Speaker::L, Speaker::R}, 0, 6, 1.0, true};
    const auto x = FooterModel::items(a), y = FooterModel::items(b);
    // Holds because the model marks an item as hidden instead of leaving it out; the comparison by
    // index below relies on equal sizes.
    ASSERT_EQ(x.size(), y.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].kind, y[i].kind);
      EXPECT_EQ(x[i].action, y[i].action);
    }
  }
}

}  // namespace
}  // namespace ambio::test
