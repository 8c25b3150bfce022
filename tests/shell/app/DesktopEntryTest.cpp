/*
 * Checks that what is written to a desktop entry reads back unchanged. A program path passes
 * through two layers on the way out, quoting for the Exec command line and then escaping for the
 * file's value, and reading undoes them in reverse, so the order of the calls matters. The parser
 * tests feed whole entries as text and look up keys of the main group.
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
    // A single argument means no space split the path; stopping here also keeps args[0] valid.
    ASSERT_EQ(args.size(), 1) << program << " -> " << line.toStdString();
    EXPECT_EQ(args[0], path) << line.toStdString();
  }
}

TEST(DesktopEntry, QuotesOnlyWhatNeedsQuotingAndDoublesPercents) {
  EXPECT_EQ(quoteExecArgument("/usr/bin/app"), QStringLiteral("/usr/bin/app"));
  EXPECT_EQ(quoteExecArgument("/a b/app"), QStringLiteral("\"/a b/app\""));
  // A percent sign starts a field code in an Exec line, so a literal one is doubled, but it needs
  // no quotes.
  EXPECT_EQ(quoteExecArgument("/a%b/app"), QStringLiteral("/a%%b/app"));
  EXPECT_EQ(quoteExecArgument("/a\\b"), QStringLiteral("\"/a\\\\b\""));
  // Each layer doubles the backslash: one becomes two in the quoting and four in the escaping.
  EXPECT_EQ(escapeValue(quoteExecArgument("/a\\b")), QStringLiteral("\"/a\\\\\\\\b\""));
}

TEST(DesktopEntry, ReadsOnlyTheMainGroup) {
  const auto keys = parseMainGroup(
      "# comment\n[Desktop Entry]\nName=Tessaro Ambio\nHidden = true\nExec=a\\sb\n"
      "[Desktop Action x]\nName=Other\n");
  EXPECT_EQ(keys.value("Name"), QStringLiteral("Tessaro Ambio"));
  EXPECT_EQ(keys.value("Hidden"), QStringLiteral("true"));
  // The parser has already decoded \s, so its values must not go through unescapeValue() again.
  EXPECT_EQ(keys.value("Exec"), QStringLiteral("a b"));
  // A key before any group header belongs to no group.
  EXPECT_TRUE(parseMainGroup("Name=x\n").isEmpty());
}

// Only spaces and tabs around keys and values are layout (and the CR of a CR LF line): any other
// character is part of the value as the writer wrote it, so what the application writes reads
// back the same.
TEST(DesktopEntry, OnlyBlanksAroundKeysAndValuesAreLayout) {
  struct Case {
    const char* name;
    QString line;
    QString value;
  };
  // The last case shows that blanks are trimmed before escapes are decoded; the other way round,
  // the space from \s would be cut.
  const std::vector<Case> cases = {
      {"spaces and tabs around", QStringLiteral("Name \t= \tTessaro Ambio \t"), QStringLiteral("Tessaro Ambio")},
      {"a CR LF line", QStringLiteral("Name=Tessaro Ambio\r"), QStringLiteral("Tessaro Ambio")},
      {"a vertical tab at the end", QStringLiteral("Name=sala\v"), QStringLiteral("sala\v")},
      {"a no-break space at the start", QStringLiteral("Name=\u00a0sala"), QStringLiteral("\u00a0sala")},
      {"an escaped space at the end", QStringLiteral("Name=sala\\s"), QStringLiteral("sala ")},
  };
  for (const Case& test : cases) {
    const auto keys = parseMainGroup(QStringLiteral("[Desktop Entry]\n") + test.line + QStringLiteral("\n"));
    EXPECT_EQ(keys.value(QStringLiteral("Name")), test.value) << test.name;
  }
  // A program path ending in a character Unicode counts as white space still starts itself.
  const QString program = QStringLiteral("/opt/sala\u2003/tessaro-ambio\v");
  // No newline follows, so the path's vertical tab is the last character of the input.
  const auto keys = parseMainGroup(QStringLiteral("[Desktop Entry]\nExec=") + escapeValue(quoteExecArgument(program)));
  EXPECT_EQ(splitExec(keys.value(QStringLiteral("Exec"))), QStringList{program});
}
