#include "shell/kit/AppStyle.h"

#include <QApplication>
#include <QPalette>
#include <QStyleFactory>

#include "shell/kit/Theme.h"

namespace ambio::AppStyle {

QPalette darkPalette() {
  QPalette p;
  p.setColor(QPalette::Window, Theme::bg);
  p.setColor(QPalette::WindowText, Theme::text);
  p.setColor(QPalette::Base, Theme::well);
  p.setColor(QPalette::AlternateBase, Theme::panel);
  p.setColor(QPalette::Text, Theme::text);
  p.setColor(QPalette::PlaceholderText, Theme::faint);
  p.setColor(QPalette::Button, Theme::raised);
  p.setColor(QPalette::ButtonText, Theme::text);
  p.setColor(QPalette::BrightText, Theme::danger);
  p.setColor(QPalette::Highlight, Theme::accent);
  p.setColor(QPalette::HighlightedText, Qt::black);
  p.setColor(QPalette::Link, Theme::accent);
  p.setColor(QPalette::ToolTipBase, Theme::raised);
  p.setColor(QPalette::ToolTipText, Theme::text);
  p.setColor(QPalette::Light, Theme::strokeStrong);
  p.setColor(QPalette::Midlight, Theme::raised);
  p.setColor(QPalette::Mid, Theme::panel);
  p.setColor(QPalette::Dark, Theme::well);
  p.setColor(QPalette::Shadow, Qt::black);
  for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
    p.setColor(QPalette::Disabled, role, Theme::faint);
  }
  return p;
}

void install(QApplication& app) {
  app.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
  app.setPalette(darkPalette());
  app.setFont(Theme::systemFont(13));
}

}  // namespace ambio::AppStyle
