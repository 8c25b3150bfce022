/*
 * Turns one snapshot of the engine into the ordered items of the footer. A switch on the phase
 * picks a builder, and each builder returns a list of fixed length and order. An item that does
 * not apply stays in the list with its shown flag off instead of being left out. WizardFooter
 * depends on this, because it pairs item i with widget i until the phase changes. Everything here
 * works on the passed state alone, so equal states give equal lists.
 */
#include "wizard/FooterModel.h"

#include "shell/kit/Theme.h"

namespace ambio::FooterModel {

namespace {

using Kind = Calibration::Phase::Kind;

Item button(Action action, const char* text, const char* symbol = "") {
  Item item;
  item.action = action;
  item.text = QString::fromUtf8(text);
  item.symbol = QString::fromUtf8(symbol);
  return item;
}

Item spacer() {
  Item item;
  item.kind = Item::Kind::spacer;
  return item;
}

// Sets the tint, the filled look and the Return default together. Where a list holds two prominent
// items, their shown flags must be opposites, so that one default at most is visible.
Item prominent(Item item, const QColor& tint) {
  item.tint = tint;
  item.prominent = true;
  item.isDefault = true;
  return item;
}

// Colours an item without making it the default, unlike prominent().
Item tinted(Item item, const QColor& tint) {
  item.tint = tint;
  return item;
}

// Hides the item but keeps its slot, so the indices of the items after it do not shift.
Item shownWhen(Item item, bool shown) {
  item.shown = shown;
  return item;
}

Item withTip(Item item, const char* tooltip) {
  item.tooltip = QString::fromUtf8(tooltip);
  return item;
}

// A label keeps Action::none. Its text and symbol must not vary within a phase, because the footer
// updates only the visibility of a label once it is built.
Item appliedLabel(const char* text, bool applied) {
  Item item;
  item.kind = Item::Kind::label;
  item.text = QString::fromUtf8(text);
  item.symbol = QStringLiteral("checkmark.circle.fill");
  item.tint = Theme::ok;
  item.shown = applied;
  return item;
}

Item cancel() { return tinted(button(Action::cancel, "Cancelar"), Theme::danger); }

std::vector<Item> setupItems(const State& s) {
  Item sub = withTip(button(Action::startSubAlignment, "Alinear subwoofer", "speaker.wave.3"),
                     "Mide el subwoofer junto con los altavoces frontales y ajusta su retardo y su polaridad para "
                     "que sumen en los graves. Hazlo después de calibrar la sala.");
  // Needs alignment targets on top of what the main start button needs: an engine that is not busy
  // and a microphone.
  sub.enabled = !s.busy && s.hasMic && s.hasSubAlignTargets;
  Item start = prominent(button(Action::start, "Empezar calibración", "play.fill"), Theme::accent);
  start.enabled = !s.busy && s.hasMic;
  return {
      button(Action::dismiss, "Cerrar"),
      spacer(),
      shownWhen(withTip(button(Action::restoreBackup, "Restaurar ajustes anteriores"),
                        "Recupera nivel, retardo y EQ de antes de la última calibración"),
                s.hasBackup),
      sub,
      start,
  };
}

std::vector<Item> levelsItems(const State& s) {
  Item proceed = prominent(button(Action::proceed, "Continuar: frecuencia y retardo", "arrow.right"), Theme::accent);
  // One speaker with a good level is enough to go on; the other buttons of this phase stay enabled
  // without any.
  proceed.enabled = s.anyLevelOk;
  return {
      cancel(),
      spacer(),
      withTip(button(Action::retryLevels, "Repetir"), "Vuelve a medir el nivel de todos los altavoces"),
      withTip(button(Action::checkLevels, "Comprobar", "checkmark.seal"),
              "Hace sonar cada altavoz con su ajuste aplicado y mide si quedan igualados"),
      shownWhen(withTip(tinted(button(Action::adjustKnobs, "Ajustar volúmenes", "dial.medium"), Theme::warn),
                        "Te guía para bajar el volumen físico de los altavoces que sobresalen, con ruido rosa y un "
                        "indicador en vivo"),
                s.hasKnobCandidates),
      withTip(button(Action::applyLevelsOnly, "Aplicar solo niveles"),
              "Guarda los ajustes de nivel y termina, sin calibrar la frecuencia"),
      proceed,
  };
}

std::vector<Item> knobItems(const State& s) {
  const auto& assist = s.assist;
  // A missing assist counts as the last speaker. With three queued speakers, index 2 equals 3 - 1
  // and is the last. The size is cast before the subtraction, so an empty queue gives -1 and not a
  // wrapped unsigned value.
  const bool last = !assist || assist->index == static_cast<int>(assist->queue.size()) - 1;
  // Without an assist or a live reading this is false and the button keeps the accent tint. A
  // reading of 2.5 dB turns it to the ok tint, 3.5 dB does not.
  const bool inWindow = assist && assist->liveExcessDb && excessInWindow(*assist->liveExcessDb);
  // Both variants carry the same action, so only the text and symbol change in place and the
  // button need not be rebuilt.
  Item next = last ? button(Action::knobNext, "Listo: volver a medir", "checkmark")
                   : button(Action::knobNext, "Siguiente altavoz", "arrow.right");
  return {
      cancel(),
      spacer(),
      button(Action::knobFinish, "Terminar y volver a medir"),
      withTip(button(Action::knobNoKnob, "No tiene control de volumen"), "Se salta: la app lo atenuará por software"),
      prominent(next, inWindow ? Theme::ok : Theme::accent),
  };
}

std::vector<Item> resultsItems(const State& s) {
  Item apply = prominent(button(Action::apply, "Aplicar calibración", "checkmark"), Theme::accent);
  apply.enabled = s.anyResultOk;
  // Opposite to the condition of the prominent "Cerrar" below, so applying the result hands the
  // Return default from one button to the other.
  apply.shown = !s.applied;
  return {
      button(Action::reset, "Volver a medir"),
      spacer(),
      shownWhen(tinted(button(Action::startSubAlignment, "Siguiente: alinear subwoofer", "speaker.wave.3"),
                       Theme::accent),
                s.applied && s.hasSubAlignTargets),
      shownWhen(button(Action::restoreBackup, "Deshacer"), s.applied),
      appliedLabel("Calibración aplicada", s.applied),
      shownWhen(prominent(button(Action::dismiss, "Cerrar"), Theme::accent), s.applied),
      shownWhen(button(Action::dismiss, "Cerrar sin aplicar"), !s.applied),
      apply,
  };
}

// The same swap on applied as in resultsItems: before it, apply and close without applying; after
// it, undo, the label and close.
std::vector<Item> subResultsItems(const State& s) {
  return {
      button(Action::reset, "Volver"),
      spacer(),
      shownWhen(button(Action::restoreBackup, "Deshacer"), s.applied),
      appliedLabel("Alineación aplicada", s.applied),
      shownWhen(prominent(button(Action::dismiss, "Cerrar"), Theme::accent), s.applied),
      shownWhen(button(Action::dismiss, "Cerrar sin aplicar"), !s.applied),
      shownWhen(prominent(button(Action::applySubAlignment, "Aplicar alineación", "checkmark"), Theme::accent),
                !s.applied),
  };
}

}  // namespace

bool excessInWindow(double liveExcessDb) { return liveExcessDb >= -1 && liveExcessDb <= 3; }

// The switch has no default, so the compiler can warn when a new phase kind is not handled. The
// three phases that break out share the list at the end, where cancelling is the only action.
std::vector<Item> items(const State& state) {
  switch (state.phase) {
    case Kind::setup:
      return setupItems(state);
    case Kind::levels:
      return levelsItems(state);
    case Kind::knobs:
      return knobItems(state);
    case Kind::results:
      return resultsItems(state);
    case Kind::subResults:
      return subResultsItems(state);
    case Kind::running:
    case Kind::waitingForPosition:
    case Kind::analyzing:
      break;
  }
  return {cancel(), spacer()};
}

}  // namespace ambio::FooterModel
