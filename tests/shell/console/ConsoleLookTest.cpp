// The console's decisions as tables: channel label and menu, trim readout, equaliser state,
// test and solo buttons, plug-in rows and menus, master readouts and fills.
#include <gtest/gtest.h>

#include "shell/console/ChannelStripLook.h"
#include "shell/console/MasterStripLook.h"
#include "shell/console/PluginSlotLook.h"
#include "shell/console/PluginTarget.h"
#include "shell/kit/Theme.h"

using namespace ambio;
namespace Look = ChannelStripLook;

TEST(ChannelStripLook, ChannelLabelAndNames) {
  const std::vector<QString> names = {"Line Out 1", "Line Out 2", "S/PDIF L"};
  struct Case {
    int channel;
    QString title;
    QColor colour;
    QString name;
  };
  // Channels count from 1 and the list from 0, so channel 3 is names[2], S/PDIF L. Zero and
  // negative channels both mean unassigned. A channel above the list keeps its number in the
  // title, in the normal colour, and only its name becomes a dash.
  const Case cases[] = {
      {0, "SIN SALIDA", Theme::warn, "—"},
      {-3, "SIN SALIDA", Theme::warn, "—"},
      {1, "OUT 1", Theme::text, "Line Out 1"},
      {3, "OUT 3", Theme::text, "S/PDIF L"},
      {4, "OUT 4", Theme::text, "—"},  // above the interface's channel count
      {20, "OUT 20", Theme::text, "—"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(Look::channelTitle(c.channel), c.title);
    EXPECT_EQ(Look::channelTitleColor(c.channel), c.colour);
    EXPECT_EQ(Look::channelName(c.channel, names), c.name);
  }
  EXPECT_EQ(Look::channelName(1, {}), "—") << "an interface missing from the device list";
}

TEST(ChannelStripLook, ChannelMenuItemsNumberFromOne) {
  // An output with an empty name still gets its entry, with nothing after the dot. Leaving it out
  // would shift the outputs behind it to wrong numbers.
  EXPECT_EQ(Look::channelItems({"Line Out 1", ""}),
            (std::vector<Look::ChannelItem>{{"1 · Line Out 1", 1}, {"2 · ", 2}}));
  EXPECT_TRUE(Look::channelItems({}).empty());
}

TEST(ChannelStripLook, TrimReadout) {
  struct Case {
    double trimDb;
    QString text;
    QColor colour;
  };
  // The text is rounded to one decimal and the colour looks at the exact value. So -0.049 reads
  // +0.0, never -0.0, but is not dimmed, and 0.05 already reads +0.1. Negative zero equals zero
  // and is dimmed like it.
  const Case cases[] = {
      {0.0, "+0.0 dB", Theme::dim},     {-0.0, "+0.0 dB", Theme::dim},
      {-0.04, "+0.0 dB", Theme::text},  {0.04, "+0.0 dB", Theme::text},
      {-0.049, "+0.0 dB", Theme::text}, {0.05, "+0.1 dB", Theme::text},
      {-6.5, "-6.5 dB", Theme::text},   {12.0, "+12.0 dB", Theme::text},
      {-40.0, "-40.0 dB", Theme::text},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.trimDb);
    EXPECT_EQ(Look::trimText(c.trimDb), c.text);
    EXPECT_EQ(Look::trimColor(c.trimDb), c.colour);
  }
}

TEST(ChannelStripLook, EqualiserIsActiveOnlyWhenOnWithAnEnabledBand) {
  // A new band is enabled, so only the other one needs changing.
  EQBand on, off;
  off.enabled = false;
  struct Case {
    bool eqEnabled;
    std::vector<EQBand> bands;
    bool active;
  };
  // One enabled band among disabled ones is enough, but the switch comes first: with it off, even
  // two enabled bands leave the equaliser inactive.
  const Case cases[] = {
      {true, {}, false},       {true, {off, off}, false}, {true, {off, on}, true},
      {false, {on, on}, false}, {false, {}, false},
  };
  for (const auto& c : cases) {
    SpeakerSetting s;
    s.eqEnabled = c.eqEnabled;
    s.eq = c.bands;
    EXPECT_EQ(Look::eqActive(s), c.active) << c.eqEnabled << " " << c.bands.size();
  }
}

TEST(ChannelStripLook, TestButtonLightsAndActs) {
  using A = Look::TestAction;
  struct Case {
    int channel;
    std::optional<std::int64_t> playing;
    bool lit;
    A action;
  };
  // An unassigned speaker does nothing even while another channel plays. With 3 playing, a click
  // for channel 2 starts 2 instead of stopping 3. Channel 20 is treated like the others, since the
  // interface's channel count is not known here.
  const Case cases[] = {
      {0, std::nullopt, false, A::none}, {0, 2, false, A::none},  {2, std::nullopt, false, A::play},
      {2, 2, true, A::stop},             {2, 3, false, A::play},  {20, 20, true, A::stop},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.channel);
    EXPECT_EQ(Look::testLit(c.channel, c.playing), c.lit);
    EXPECT_EQ(Look::testAction(c.channel, c.playing), c.action);
  }
}

TEST(ChannelStripLook, SoloClickAddsOrRemovesOnlyThatSpeaker) {
  std::set<Speaker> soloed = Look::toggledSolo({}, Speaker::L);
  // toggledSolo returns the new set, so the result is stored again to build up the two speakers.
  soloed = Look::toggledSolo(soloed, Speaker::C);
  EXPECT_EQ(soloed, (std::set<Speaker>{Speaker::L, Speaker::C}));
  EXPECT_EQ(Look::toggledSolo(soloed, Speaker::L), std::set<Speaker>{Speaker::C});
}

TEST(ChannelStripLook, MutedStripOutline) {
  EXPECT_EQ(Look::outlineColor(true), Theme::withOpacity(Theme::danger, 0.5));
  EXPECT_EQ(Look::outlineColor(false), Theme::stroke);
}

TEST(PluginTarget, IdentityNamesTheSpeakerAndTheReplacedSlotInUpperCase) {
  // The slot is written in lower case and in braces; the identity must have neither. Without a
  // slot to replace, the identity ends in "new".
  const QUuid slot = QUuid::fromString(QStringLiteral("{0a1b2c3d-4e5f-6789-abcd-ef0123456789}"));
  EXPECT_EQ((PluginTarget{Speaker::Ls, std::nullopt}).id(), "Ls-new");
  EXPECT_EQ((PluginTarget{Speaker::L, slot}).id(), "L-0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
}

TEST(PluginSlotLook, RowsHoldSlotsThenTheAddButtonThenNothing) {
  using K = PluginSlotLook::RowKind;
  // The arguments are the row and the number of slots. A row below that number shows a slot, the
  // row equal to it shows the add button, and a later one stays empty. With two slots no row is
  // left for adding.
  EXPECT_EQ(PluginSlotLook::rowKind(0, 0), K::add);
  EXPECT_EQ(PluginSlotLook::rowKind(1, 0), K::empty);
  EXPECT_EQ(PluginSlotLook::rowKind(0, 1), K::slot);
  EXPECT_EQ(PluginSlotLook::rowKind(1, 1), K::add);
  EXPECT_EQ(PluginSlotLook::rowKind(0, 2), K::slot);
  EXPECT_EQ(PluginSlotLook::rowKind(1, 2), K::slot);
  EXPECT_EQ(PluginSlotLook::addToolTip(), "Insertar un plugin Audio Unit (máximo 2, en serie)");
}

TEST(PluginSlotLook, RowInEachState) {
  PluginSlot slot;
  slot.name = QStringLiteral("Comp");
  PluginSlot bypassed = slot;
  bypassed.bypass = true;
  const QColor colour = Theme::height;
  const QString failure = QStringLiteral("No se pudo cargar Comp: no está instalado.");
  const auto faintDanger = Theme::withOpacity(Theme::danger, 0.6);
  struct Case {
    const char* state;
    PluginSlot slot;
    bool loading;
    std::optional<QString> error;
    PluginSlotLook::RowLook look;
  };
  // Loading changes nothing but the text. A failure takes over the name's colour, the tool tip and
  // the last colour, even on a bypassed slot, while bypass keeps the first colour and the switch
  // faint. The two states therefore stay visible together.
  const Case cases[] = {
      {"loading", slot, true, std::nullopt,
       {colour, "Cargando…", Theme::text, "Abrir Comp", Theme::accent, "Activo", Theme::stroke}},
      {"loaded", slot, false, std::nullopt,
       {colour, "Comp", Theme::text, "Abrir Comp", Theme::accent, "Activo", Theme::stroke}},
      {"bypassed", bypassed, false, std::nullopt,
       {Theme::faint, "Comp", Theme::faint, "Abrir Comp", Theme::faint, "Puenteado", Theme::stroke}},
      {"failed", slot, false, failure,
       {colour, "Comp", Theme::danger, failure, Theme::accent, "Activo", faintDanger}},
      {"failed and bypassed", bypassed, false, failure,
       {Theme::faint, "Comp", Theme::danger, failure, Theme::faint, "Puenteado", faintDanger}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    EXPECT_EQ(PluginSlotLook::rowLook(c.slot, c.loading, c.error, colour), c.look);
  }
}

TEST(PluginSlotLook, ContextMenuItemsAndWhichMovesAreOpen) {
  const auto titles = [](const std::vector<PluginSlotLook::MenuItem>& items) {
    QStringList out;
    // An item without an action is a separator. It is kept in the list because the checks below
    // address items by position, separators included.
    for (const auto& i : items) out << (i.action ? i.title : QStringLiteral("—"));
    return out;
  };
  EXPECT_EQ(titles(PluginSlotLook::menuItems(0, 1, false)),
            (QStringList{"Abrir", "Puentear", "Cambiar…", "—", "Mover antes", "Mover después", "—",
                         "Quitar plugin"}));
  EXPECT_EQ(PluginSlotLook::menuItems(0, 1, true)[1].title, "Activar");
  struct Case {
    int index, count;
    bool before, after;
  };
  // With a single slot neither move is possible, and with two each slot can only go towards the
  // other.
  for (const Case c : {Case{0, 1, false, false}, Case{0, 2, false, true}, Case{1, 2, true, false}}) {
    // Position 4 moves the slot earlier, 5 moves it later and 7 removes it. Moves that are not
    // possible are disabled and not left out, so the positions hold in every case.
    const auto items = PluginSlotLook::menuItems(c.index, c.count, false);
    EXPECT_EQ(items[4].enabled, c.before) << c.index << "/" << c.count;
    EXPECT_EQ(items[5].enabled, c.after) << c.index << "/" << c.count;
    EXPECT_TRUE(items[7].destructive);
  }
}

TEST(MasterStripLook, Readout) {
  // -60 dB is the floor and already counts as silence; -59.5 is still shown as a number. The
  // infinity text uses the typographic minus sign, the numbers a plain hyphen.
  EXPECT_EQ(MasterStripLook::readout(-60), QStringLiteral("−∞ dB"));
  EXPECT_EQ(MasterStripLook::readout(-80), QStringLiteral("−∞ dB"));
  EXPECT_EQ(MasterStripLook::readout(-59.5), "-59.5 dB");
  EXPECT_EQ(MasterStripLook::readout(-20), "-20.0 dB");
  EXPECT_EQ(MasterStripLook::readout(0), "0.0 dB");
  // -0.01 rounds to zero and must not keep its sign. Unlike the trim readout, zero has no plus
  // here.
  EXPECT_EQ(MasterStripLook::readout(-0.01), "0.0 dB");
}

TEST(MasterStripLook, PeakIsTheLoudestChannelAndSilentWhileMuted) {
  // No channels at all gives the same silent value as a muted master, so an empty list needs no
  // special care from the caller.
  EXPECT_EQ(MasterStripLook::masterPeakDb({}, false), -200);
  EXPECT_EQ(MasterStripLook::masterPeakDb({-30, -12.5, -200}, false), -12.5);
  EXPECT_EQ(MasterStripLook::masterPeakDb({-30, -12.5}, true), -200);
}

TEST(MasterStripLook, ExactlyOneListenButtonIsFilled) {
  // Each mode is tried as the current one against all the buttons. Counting the fills catches a
  // selected button left empty as well as a second one lit.
  for (ListenAs current : kAllListenAs) {
    int filled = 0;
    for (ListenAs mode : kAllListenAs) {
      const QColor fill = MasterStripLook::listenFill(mode, current);
      // The well colour is that of a button that is not selected.
      if (fill == Theme::well) continue;
      ++filled;
      EXPECT_EQ(mode, current);
      EXPECT_EQ(fill, mode == ListenAs::native ? Theme::accent : Theme::warn);
    }
    EXPECT_EQ(filled, 1);
  }
  QStringList texts;
  for (ListenAs mode : kAllListenAs) texts << MasterStripLook::listenText(mode);
  // The order is checked too, as the texts follow kAllListenAs.
  EXPECT_EQ(texts, (QStringList{"Original", "7.1", "5.1", "Estéreo", "Mono"}));
}

TEST(MasterStripLook, BypassToolTipFollowsLevelMatching) {
  // Only the start and the end of the long tool tips are compared, so the wording between them can
  // change without touching this test.
  EXPECT_TRUE(MasterStripLook::bypassToolTip(true).startsWith("Bypass: sin calibración, al mismo volumen"));
  EXPECT_TRUE(MasterStripLook::bypassToolTip(false).startsWith("Bypass: como desactivar el plugin"));
  EXPECT_TRUE(MasterStripLook::bypassToolTip(false).endsWith("(⇧⌘B). Clic derecho: opciones."));
  // The sign in the text is the typographic minus, written as an escape because it is easily
  // mistaken for a hyphen.
  EXPECT_EQ(MasterStripLook::dimText, QStringLiteral("DIM \u221220"));
  EXPECT_EQ(MasterStripLook::outlineColor(true), Theme::withOpacity(Theme::danger, 0.6));
  EXPECT_EQ(MasterStripLook::outlineColor(false), Theme::strokeStrong);
}
