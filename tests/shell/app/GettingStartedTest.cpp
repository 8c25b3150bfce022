// What a new user meets first: `make run` without a desktop stops before building and says
// what to do, and the README's first lines say the same and that the hardware is simulated.
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <gtest/gtest.h>

namespace ambio {
namespace {

// Taken from the compiled-in test data folder, so the tests do not depend on the working
// directory.
const QString root = QStringLiteral(AMBIO_TEST_DATA_DIR "/..");

struct Outcome {
  int exitCode;
  QString errors;
};

// Runs the script with only the display variables named in `set`, as "NAME=value" pairs. The
// inherited ones are removed first, so the desktop the tests run on cannot change the outcome.
Outcome checkDisplay(const QStringList& set) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(QString::fromLatin1(name));
  // Everything after the first '=' is the value, so "A=b=c" would set A to "b=c".
  for (const QString& pair : set) env.insert(pair.section(u'=', 0, 0), pair.section(u'=', 1));
  QProcess process;
  process.setProcessEnvironment(env);
  process.start(root + QStringLiteral("/scripts/check-display"), {});
  EXPECT_TRUE(process.waitForFinished(10000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(GettingStarted, RunWithoutADesktopStopsWithOneLineOfAdvice) {
  const Outcome headless = checkDisplay({});
  EXPECT_EQ(headless.exitCode, 1);
  EXPECT_EQ(headless.errors.count(u'\n'), 1) << headless.errors.toStdString();
  EXPECT_TRUE(headless.errors.contains(QStringLiteral("--snapshot")));

  for (const QString& set : {QStringLiteral("DISPLAY=:0"), QStringLiteral("WAYLAND_DISPLAY=wayland-0"),
                             QStringLiteral("QT_QPA_PLATFORM=offscreen")}) {
    const Outcome outcome = checkDisplay({set});
    EXPECT_EQ(outcome.exitCode, 0) << set.toStdString();
    EXPECT_TRUE(outcome.errors.isEmpty());
  }
}

TEST(GettingStarted, MakeRunChecksTheDisplayBeforeBuilding) {
  QFile makefile(root + QStringLiteral("/Makefile"));
  ASSERT_TRUE(makefile.open(QIODevice::ReadOnly));
  const QString text = QString::fromUtf8(makefile.readAll());
  // The newline ties the match to the start of a line, so a target that merely ends in "run:" is
  // not taken.
  const qsizetype run = text.indexOf(QStringLiteral("\nrun:"));
  ASSERT_GE(run, 0);
  const qsizetype check = text.indexOf(QStringLiteral("scripts/check-display"), run);
  // run + 5 is just past the colon, so a "build" among the prerequisites counts too. With no
  // "build" at all the index is -1 and the comparison below fails.
  const qsizetype build = text.indexOf(QStringLiteral("build"), run + 5);
  ASSERT_GE(check, 0);
  EXPECT_LT(check, build);
}

TEST(GettingStarted, ReadmeOpensWithTheDesktopAndTheSimulatedStudio) {
  QFile readme(root + QStringLiteral("/README.md"));
  ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
  QString opening;
  // readLine() keeps the line ends, so a phrase broken over two lines would not be found.
  for (int i = 0; i < 16 && !readme.atEnd(); ++i) opening += QString::fromUtf8(readme.readLine());
  for (const char* needed : {"make run", "desktop", "--snapshot", "built-in studio rig", "AMBIO_RIG"})
    EXPECT_TRUE(opening.contains(QString::fromUtf8(needed))) << needed;
}

}  // namespace
}  // namespace ambio
