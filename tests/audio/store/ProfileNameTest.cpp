#include "audio/store/ProfileName.h"

#include <gtest/gtest.h>

namespace ambio {
namespace {

TEST(ProfileName, TrimsSpacesAndTabsButNotLineBreaks) {
  const struct {
    QString typed, stored;
  } cases[] = {
      {QStringLiteral("  Sala\t"), QStringLiteral("Sala")},
      {QStringLiteral("\t \t"), QString()},
      {QString(), QString()},
      {QStringLiteral("Sala\n"), QStringLiteral("Sala\n")},
      {QStringLiteral(" Mi  sala "), QStringLiteral("Mi  sala")},
      // No-break and thin spaces are blanks too: a name of only those is no name.
      {QStringLiteral("\u00a0Sala\u2009"), QStringLiteral("Sala")},
      {QStringLiteral("\u00a0\u00a0"), QString()},
  };
  for (const auto& c : cases) EXPECT_EQ(ProfileName::trimmed(c.typed), c.stored) << c.typed.toStdString();
}

}  // namespace
}  // namespace ambio
