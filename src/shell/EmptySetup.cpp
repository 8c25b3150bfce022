/*
 * Stacks a symbol, a title and a line of text in the middle of a panel that fills the widget; the
 * constructor does all of it, and nothing here changes afterwards.
 */
#include "shell/EmptySetup.h"

#include <QLabel>
#include <QVBoxLayout>

#include "shell/kit/Brand.h"
#include "shell/kit/Labels.h"
#include "shell/kit/PanelStyle.h"
#include "shell/kit/SymbolView.h"
#include "shell/kit/Theme.h"

namespace ambio {

const QString EmptySetup::titleText =
    QStringLiteral("Elige tu interfaz de audio en la barra superior");

// A function and not a constant, so Brand::name is read when the text is asked for and not during
// static initialisation, whose order across source files is undefined.
QString EmptySetup::bodyText() {
  return Brand::name +
         QStringLiteral(" propondrá la asignación de altavoces; podrás comprobarla con el ruido "
                        "de prueba.");
}

EmptySetup::EmptySetup(QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget;
  auto* stack = new QVBoxLayout(content);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(10);
  // Works as a pair with the stretch added last: the spare height is split equally, which keeps
  // the group centred.
  stack->addStretch(1);
  stack->addWidget(new SymbolView(QStringLiteral("hifispeaker.and.homepod"), 38, Theme::faint),
                   0, Qt::AlignHCenter);
  // The title in the title-3 style.
  stack->addWidget(Labels::make(titleText, Theme::systemFont(15, Theme::Weight::semibold), Theme::text), 0,
                   Qt::AlignHCenter);
  stack->addWidget(Labels::make(bodyText(), Theme::systemFont(13), Theme::dim), 0, Qt::AlignHCenter);
  stack->addStretch(1);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(panel(content, 14));
}

}  // namespace ambio
