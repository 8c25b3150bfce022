/*
 * Checks how the login setting turns a service's status and failures into an on or off state and a
 * sentence for the user. Some tests script the outcome through the fields of a fake service; the
 * others let the real autostart service write into a temporary folder. Test and item share the
 * service, so a test can change the fake between calls. The item takes its first state while it is
 * built, so a starting status must be set before that.
 */
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "platform/login/DesktopEntry.h"
#include "platform/login/XdgAutostart.h"
#include "shell/FakeLoginService.h"
#include "shell/app/LoginItem.h"

using namespace ambio;
using platform::LoginItemService;
using Status = LoginItemService::Status;

namespace {

using FakeService = uitest::FakeLoginService;

const QString kApproval = QStringLiteral(
    "macOS pide aprobarlo en Ajustes del Sistema → General → Ítems de inicio de sesión.");

// A configuration folder and a program path that both hold a space and a '%'.
struct AutostartFixture : ::testing::Test {
  QTemporaryDir tmp;
  QString configDir, program;
  // The ASSERT macros return from the function and so cannot be used in a constructor; that is why
  // the paths are set here.
  void SetUp() override {
    ASSERT_TRUE(tmp.isValid());
    configDir = tmp.filePath("mi config 100%");
    program = tmp.filePath("Aplicaciones 50%/tessaro-ambio");
  }
  platform::XdgAutostart autostart() const {
    return platform::XdgAutostart(configDir, "tessaro-ambio.desktop", program, "Tessaro Ambio");
  }
};

}  // namespace

TEST(LoginItem, StartsFromTheStatusAndRegistersAnEnabledItemAgain) {
  auto enabled = std::make_shared<FakeService>();
  enabled->current = Status::enabled;
  LoginItem on(enabled);
  EXPECT_TRUE(on.enabled());
  // Nothing called set(), so this one registration comes from building the item.
  EXPECT_EQ(enabled->registers, 1);

  auto failing = std::make_shared<FakeService>();
  failing->current = Status::enabled;
  failing->failRegister = QStringLiteral("disco lleno");
  LoginItem stillOn(failing);  // the repeated registration's failure is ignored
  EXPECT_TRUE(stillOn.enabled());
  EXPECT_FALSE(stillOn.lastError());

  auto off = std::make_shared<FakeService>();
  LoginItem offItem(off);
  EXPECT_FALSE(offItem.enabled());
  EXPECT_EQ(off->registers, 0);
}

TEST(LoginItem, FailuresAndApprovalBecomeSentences) {
  auto service = std::make_shared<FakeService>();
  LoginItem item(service);
  // Attached before the first set(), or the count at the end would miss changes.
  QSignalSpy errors(&item, &LoginItem::lastErrorChanged);

  service->failRegister = QStringLiteral("no se pudo escribir «x».");
  item.set(true);
  EXPECT_FALSE(item.enabled());
  EXPECT_EQ(item.lastError(),
            QStringLiteral("No se pudo cambiar el inicio automático: no se pudo escribir «x»."));

  service->failRegister.reset();
  // The registration itself succeeds but leaves a status that waits for approval, which does not
  // count as enabled.
  service->afterRegister = Status::requiresApproval;
  item.set(true);
  EXPECT_FALSE(item.enabled());
  EXPECT_EQ(item.lastError(), kApproval);

  item.set(false);  // success clears it, and refresh leaves it clear
  EXPECT_FALSE(item.lastError());
  EXPECT_EQ(errors.count(), 4);  // set, then cleared by the success, approval, cleared
}

TEST(LoginItem, RefreshKeepsAnEarlierErrorUnlessApprovalIsAsked) {
  auto service = std::make_shared<FakeService>();
  LoginItem item(service);
  service->failUnregister = QStringLiteral("sin permiso");
  item.set(false);
  // auto makes a copy, so the later comparison is with the earlier text and not with the item's
  // current one.
  const auto sentence = item.lastError();
  ASSERT_TRUE(sentence);
  item.refresh();
  EXPECT_EQ(item.lastError(), sentence);
  // A status that waits for approval replaces the sentence that the first refresh() kept.
  service->current = Status::requiresApproval;
  item.refresh();
  EXPECT_EQ(item.lastError(), kApproval);
}

TEST_F(AutostartFixture, EntryRoundTripsThroughARealAutostartFolder) {
  // SetUp() only composed the path, so the first registration has to create the configuration
  // folder as well.
  auto service = std::make_shared<platform::XdgAutostart>(autostart());
  LoginItem item(service);
  EXPECT_FALSE(item.enabled());

  item.set(true);
  EXPECT_TRUE(item.enabled());
  EXPECT_FALSE(item.lastError());
  const QString path = configDir + "/autostart/tessaro-ambio.desktop";
  ASSERT_TRUE(QFile::exists(path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const auto keys = platform::DesktopEntry::parseMainGroup(QString::fromUtf8(file.readAll()));
  EXPECT_EQ(keys.value("Type"), QStringLiteral("Application"));
  // The space and the '%' in the path were quoted and doubled in the file; getting one equal
  // argument back shows both were undone.
  EXPECT_EQ(platform::DesktopEntry::splitExec(keys.value("Exec")), QStringList{program});

  LoginItem again(service);  // a later launch reads it back
  EXPECT_TRUE(again.enabled());

  item.set(false);
  EXPECT_FALSE(item.enabled());
  EXPECT_FALSE(QFile::exists(path));
}

TEST_F(AutostartFixture, AHiddenEntryIsNotEnabled) {
  QDir().mkpath(configDir + "/autostart");
  QFile file(configDir + "/autostart/tessaro-ambio.desktop");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  // Hidden=true marks an entry as deleted, so the file being there is not enough.
  file.write("[Desktop Entry]\nType=Application\nExec=x\nHidden=true\n");
  // Closing flushes the buffered text, so status() reads the whole entry.
  file.close();
  EXPECT_EQ(autostart().status(), Status::notRegistered);
}

TEST_F(AutostartFixture, AnUnwritableFolderReportsTheFailure) {
  QFile blocker(configDir);  // a file where the configuration folder should be
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  // No folder can be made beneath a plain file, even by root, whom permission bits would not stop.
  LoginItem item(std::make_shared<platform::XdgAutostart>(autostart()));
  item.set(true);
  EXPECT_FALSE(item.enabled());
  ASSERT_TRUE(item.lastError());
  // Only the opening is compared, because the rest is the service's own account of the failure.
  EXPECT_TRUE(item.lastError()->startsWith("No se pudo cambiar el inicio automático: "));
}
