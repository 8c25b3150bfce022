// A microphone calibration file larger than any maker's is refused before it is read whole,
// with a message that says so (not the one about its lines, which were never read), and the
// one loaded before stays; a good file afterwards answers the complaint.
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "CalibratorFixture.h"

namespace ambio::test {
namespace {

namespace fs = std::filesystem;

// Point lines "f\tdb" up to `bytes` long: a plausible calibration, only far too long.
QByteArray pointsOfSize(std::size_t bytes) {
  QByteArray text;
  text.reserve(static_cast<qsizetype>(bytes) + 32);
  for (int i = 0; static_cast<std::size_t>(text.size()) < bytes; ++i)
    text += QByteArray::number(20 + (i % 20000)) + "\t" + QByteArray::number((i % 7) * 0.1) + "\n";
  text.truncate(static_cast<qsizetype>(bytes));
  const auto lastBreak = text.lastIndexOf('\n');
  text.truncate(lastBreak + 1);
  while (static_cast<std::size_t>(text.size()) < bytes) text += ' ';  // exactly that long
  return text;
}

void writeFile(const fs::path& path, const QByteArray& bytes) {
  QFile file(QString::fromStdString(path.string()));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
}

}  // namespace

TEST_F(CalibratorTest, AMicrophoneFileBeyondTheCapIsRefusedForItsSize) {
  QTemporaryDir dir;
  const fs::path atCap = fs::path(dir.path().toStdString()) / "at-cap.txt";
  writeFile(atCap, pointsOfSize(MicCalibration::kMaxBytes));
  calibrator->loadMicCalibration(atCap);
  ASSERT_TRUE(calibrator->micCal()) << "a file of exactly the cap still reads";
  const std::size_t points = calibrator->micCal()->points.size();
  EXPECT_GT(points, 10000u);

  const fs::path beyond = fs::path(dir.path().toStdString()) / "beyond.txt";
  writeFile(beyond, pointsOfSize(MicCalibration::kMaxBytes + 1));
  calibrator->loadMicCalibration(beyond);
  EXPECT_EQ(calibrator->error(), QString::fromUtf8("El archivo de calibración es demasiado grande (más de 1 MB) "
                                                   "para ser la corrección de un micrófono."));
  ASSERT_TRUE(calibrator->micCal());
  EXPECT_EQ(calibrator->micCal()->name, "at-cap.txt") << "the file loaded before stays";
  EXPECT_EQ(calibrator->micCal()->points.size(), points);
  calibrator->loadMicCalibration(atCap);
  EXPECT_FALSE(calibrator->error()) << "answered by a good file";

  // The same cap when the stored path is read again at the next opening of the sheet.
  calibrator->editSettings([&](RoomCalibrator::Settings& s) { s.micCalPath = QString::fromStdString(beyond.string()); });
  makeCalibrator();
  EXPECT_FALSE(calibrator->micCal());
  EXPECT_FALSE(MicCalibration::parse(std::string(MicCalibration::kMaxBytes + 1, '1'), "m"));
}

}  // namespace ambio::test
