/*
 * Checks that a program path survives being written as a desktop entry's Exec value and read back,
 * and that parsing keeps the keys of one group. Writing quotes the argument first and escapes the
 * result second, so reading has to unescape first and split second.
 */
#include <gtest/gtest.h>

#include "platform/login/DesktopEntry.h"

using namespace ambio::platform::DesktopEntry;

TEST(DesktopEntry, ExecArgumentsRoundTripThroughQuotingAndEscapes) {
  const char* programs[] = {
      "/usr/bin/tessaro-ambio",
      "/home/ana/Mis aplicaciones/tessaro-ambio",
      "/tmp/100% sala/tessaro-ambio",
      "/opt/a\"b/c`d$e\\f/tessaro-ambio",
      "/opt/año/tessaro-ambio",
  };
  for (const char* program : programs) {
    const QString path = QString::fromUtf8(program);
    const QString line = escapeValue(quoteExecArgument(path));
    const QStringList args = splitExec(unescapeValue(line));
    ASSERT_EQ(args.size(), 1) << program << " -> " << line.toStdString();
    EXPECT_EQ(args[0], path) << line.toStdString();
  }
}

TEST(DesktopEntry, QuotesOnlyWhatNeedsQuotingAndDoublesPercents) {
  EXPECT_EQ(quoteExecArgument("/usr/bin/app"), QStringLiteral("/usr/bin/app"));
  EXPECT_EQ(quoteExecArgument("/a b/app"), QStringLiteral("\"/a b/app\""));
  EXPECT_EQ(quoteExecArgument("/a%b/app"), QStringLiteral("/a%%b/app"));
  EXPECT_EQ(quoteExecArgument("/a\\b"), QStringLiteral("\"/a\\\\b\""));
  // The backslash is doubled inside the quotes, then each of those is doubled again as a value, so
  // one in the path becomes four.
  EXPECT_EQ(escapeValue(quoteExecArgument("/a\\b")), QStringLiteral("\"/a\\\\\\\\b\""));
}

TEST(DesktopEntry, ReadsOnlyTheMainGroup) {
  const auto keys = parseMainGroup(
      "# comment\n[Desktop Entry]\nName=Tessaro Ambio\nHidden = true\nExec=a\\sb\n"
      "[Desktop Action x]\nName=Other\n");
  EXPECT_EQ(keys.value("Name"), QStringLiteral("Tessaro Ambio"));
  EXPECT_EQ(keys.value("Hidden"), QStringLiteral("true"));
  EXPECT_EQ(keys.value("Exec"), QStringLiteral("a b"));
  // A key that stands before any group header is dropped.
  EXPECT_TRUE(parseMainGroup("Name=x\n").isEmpty());
}
