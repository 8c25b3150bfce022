#pragma once
// The mark file of the running test case, in the test's configuration home: the same path in
// the parent and in the child a death test starts (which runs the case again from its
// beginning), so the parent reads what the child's trap or watch wrote.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QString>

namespace ambio::testing {

inline QString caseMarkPath() {
  const QString folder = qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/marks");
  QDir().mkpath(folder);
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return folder + QStringLiteral("/") + QString::fromUtf8(info->test_suite_name()) + QStringLiteral(".") +
         QString::fromUtf8(info->name()) + QStringLiteral(".mark");
}

// Its text, or `missing` when there is none.
inline QByteArray readCaseMark(const QByteArray& missing = {}) {
  QFile file(caseMarkPath());
  return file.open(QIODevice::ReadOnly) ? file.readAll() : missing;
}

}  // namespace ambio::testing
