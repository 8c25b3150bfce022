#include "shell/kit/Labels.h"

#include <QFontMetrics>
#include <QWidget>
#include <gtest/gtest.h>

#include "shell/UiTest.h"
#include "shell/kit/Theme.h"

using namespace ambio;

namespace {

QColor shown(const QLabel& label) { return label.palette().color(QPalette::WindowText); }

void setWindowText(QWidget& widget, const QColor& color) {
  QPalette palette = widget.palette();
  palette.setColor(QPalette::WindowText, color);
  widget.setPalette(palette);
}

}  // namespace

// A speaker or profile name that looks like markup is shown as typed, every character of it.
TEST(Labels, ATextThatLooksLikeMarkupIsShownAsTyped) {
  for (const QString& text : {QStringLiteral("<b>Sala</b>"), QStringLiteral("Cine &amp; música"),
                             QStringLiteral("<i>Estudio &lt;B&gt;")}) {
    SCOPED_TRACE(text.toStdString());
    const QFont font = Theme::systemFont(12);
    QLabel* label = Labels::make(text, font, Theme::text);
    EXPECT_EQ(label->sizeHint().width(), QFontMetrics(font).horizontalAdvance(text));
    delete label;
  }
}

// The colour is the label's own: a parent with another text colour, given before or after the label
// joins it, does not change it, whether the colour was made with the label or set later to the one
// it already showed.
TEST(Labels, AColourStaysTheLabelsOwnInAParentOfAnotherColour) {
  const QColor parentColours[] = {Theme::warn, Theme::ok, Theme::accent};
  for (const QColor& parentColour : parentColours) {
    SCOPED_TRACE(parentColour.name().toStdString());
    QWidget parent;
    QLabel* made = Labels::make(QStringLiteral("L"), Theme::systemFont(12), Theme::dim);
    made->setParent(&parent);
    auto* inherited = new QLabel(QStringLiteral("R"));
    Labels::setColor(*inherited, shown(*inherited));  // the colour it already shows, set as its own
    const QColor own = shown(*inherited);
    inherited->setParent(&parent);
    setWindowText(parent, parentColour);
    EXPECT_EQ(shown(*made), Theme::dim);
    EXPECT_EQ(shown(*inherited), own);
    Labels::setColor(*made, Theme::text);
    EXPECT_EQ(shown(*made), Theme::text);
    EXPECT_EQ(made->palette().color(QPalette::Text), Theme::text);
  }
}
