/*
 * Opens plugin editor windows through PluginWindowController and checks what the user sees, what
 * happens on close or release, and that parameter changes reach the sound. The tests that open a
 * window load an instance, pass it to a controller and call settle(), because the window appears
 * once the event loop has run and not in the constructor. They then read the result from the
 * window's child widgets. Two tests at the start check the title and size helpers without a
 * window.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QSlider>
#include <QTest>
#include <QWidget>

#include "audio/plugins/PluginInstance.h"
#include "audio/plugins/PluginWindowController.h"
#include "platform/plugins/EditorWindow.h"
#include "platform/plugins/TestPlugins.h"

using namespace ambio;
using namespace ambio::testing;
using platform::EditorSize;

namespace {

// The URI picks the plugin through its three codes. The slot name is "Vintage" whichever plugin is
// loaded, so it says nothing about which one is in use.
std::shared_ptr<PluginInstance> instanceOf(const char* uri) {
  auto codes = codesOf(uri);
  PluginSlot slot;
  slot.type = codes.type;
  slot.subType = codes.subType;
  slot.manufacturer = codes.manufacturer;
  slot.name = "Vintage";
  return PluginInstance::load(slot, 48000);
}

std::shared_ptr<PluginInstance> gainInstance() { return instanceOf(kGainUri); }

void settle() { QCoreApplication::processEvents(); }

// The environment variable wins over the directory compiled in, and the directory is created first
// because saving an image does not create missing folders.
QString artifactPath(const char* name) {
  QString dir = qEnvironmentVariable("AMBIO_ARTIFACTS_DIR");
  if (dir.isEmpty()) dir = QStringLiteral(AMBIO_ARTIFACTS_DIR);
  QDir().mkpath(dir);
  return QDir(dir).filePath(QString::fromUtf8(name));
}

}  // namespace

TEST(PluginWindow, TitleNamesTheSlotTheSpeakerAndThePlace) {
  EXPECT_EQ(pluginWindowTitle("Vintage", Speaker::L, 1), QString::fromUtf8("Vintage — L · Frontal izquierdo · 1/2"));
  EXPECT_EQ(pluginWindowTitle("Vintage", Speaker::L, std::nullopt),
            QString::fromUtf8("Vintage — L · Frontal izquierdo"));
}

TEST(PluginWindow, ContentSizeFallsBackToFittingThenToADefault) {
  // The preferred size is tried first, then the fitting one, then 600 by 400. A height of 30 is
  // refused, so {800, 30} gives way to a fitting {800, 300}, while 50 by 50 is still accepted.
  struct Case {
    const char* name;
    EditorSize preferred, fitting, expected;
  } cases[] = {
      {"nothing reported", {0, 0}, {0, 0}, {600, 400}},
      {"too flat either way", {800, 30}, {800, 30}, {600, 400}},
      {"flat but fits taller", {800, 30}, {800, 300}, {800, 300}},
      {"placeholder", {360, 64}, {10, 10}, {360, 64}},
      {"exactly 50", {50, 50}, {0, 0}, {50, 50}},
  };
  for (const auto& c : cases) EXPECT_EQ(platform::editorContentSize(c.preferred, c.fitting), c.expected) << c.name;
}

TEST(PluginWindow, OpensLaterWithThePlaceholderAndHoldsTheInstance) {
  auto instance = instanceOf(kThroughUri);  // no editor of its own and no control port
  // The strong pointer is moved into the controller below, so if this weak one is still alive at
  // the end, the controller is what keeps the instance loaded.
  std::weak_ptr<PluginInstance> weak = instance;
  PluginWindowController controller(std::move(instance), "Vintage — L · Frontal izquierdo · 1/2", [] {});
  EXPECT_EQ(controller.window(), nullptr);
  settle();
  QWidget* window = controller.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->isVisible());
  EXPECT_EQ(window->windowTitle(), QString::fromUtf8("Vintage — L · Frontal izquierdo · 1/2"));
  EXPECT_EQ(window->size(), QSize(360, 64));
  auto labels = window->findChildren<QLabel*>();
  ASSERT_EQ(labels.size(), 1);
  EXPECT_EQ(labels[0]->text(), QString::fromUtf8("Este plugin no tiene interfaz propia."));
  // A margin of 20 on all sides accounts for the window size: 20 + 320 + 20 = 360 wide and 20 + 24
  // + 20 = 64 high.
  EXPECT_EQ(labels[0]->geometry(), QRect(20, 20, 320, 24));
  EXPECT_FALSE(weak.expired());
}

TEST(PluginWindow, ClosingCallsOnCloseWhichMayReleaseTheController) {
  int closes = 0;
  std::unique_ptr<PluginWindowController> controller;
  // The callback destroys the controller that is calling it, so the controller must not touch its
  // own members once the callback has returned. The pointer is declared beforehand so that the
  // lambda can capture it.
  controller = std::make_unique<PluginWindowController>(gainInstance(), "t", [&] {
    ++closes;
    controller.reset();
  });
  settle();
  ASSERT_NE(controller->window(), nullptr);
  controller->window()->close();
  settle();
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(controller, nullptr);
}

TEST(PluginWindow, ReleasingTheControllerClosesItsWindowQuietly) {
  int closes = 0;
  auto controller = std::make_unique<PluginWindowController>(gainInstance(), "t", [&] { ++closes; });
  settle();
  QPointer<QWidget> window = controller->window();
  controller.reset();
  settle();
  // Outside a running event loop, processEvents() leaves deleteLater() requests waiting. Sending
  // them by hand lets the QPointer turn null if the window was released that way.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(window.isNull());
  EXPECT_EQ(closes, 0);
}

TEST(PluginWindow, ReleasedBeforeTheEditorArrivesOpensNothing) {
  // Compared with a count taken beforehand, since widgets from elsewhere in the run may still
  // exist.
  auto before = QApplication::topLevelWidgets().size();
  { PluginWindowController controller(gainInstance(), "t", [] {}); }
  settle();
  EXPECT_EQ(QApplication::topLevelWidgets().size(), before);
}

TEST(PluginWindow, WithoutItsOwnEditorAPluginsParametersAreEditedAndHeard) {
  auto instance = gainInstance();  // its X11 interface cannot be shown offscreen
  PluginWindowController controller(instance, "Vintage", [] {});
  settle();
  QWidget* window = controller.window();
  ASSERT_NE(window, nullptr);
  EXPECT_TRUE(window->findChildren<QLabel*>(QString(), Qt::FindChildrenRecursively).size() >= 2);
  for (QLabel* label : window->findChildren<QLabel*>())
    EXPECT_NE(label->text(), QString::fromUtf8(platform::EditorWindow::kNoEditorText));
  auto sliders = window->findChildren<QSlider*>();
  ASSERT_EQ(sliders.size(), 1);
  // The slider counts thousandths of the range, so 0.5 / 4 × 1000 = 125, and 750 below stands for
  // 3.0.
  EXPECT_EQ(sliders[0]->value(), 125);  // the default 0.5 of 0 … 4

  // The user drags the slider to three quarters: 3.0, heard in the next cycle.
  sliders[0]->setSliderPosition(750);
  std::vector<float> block(32, 0.5f);
  instance->process(block.data(), 32);
  // An input of 0.5 times the new gain of 3.0 gives 1.5.
  EXPECT_FLOAT_EQ(block[5], 1.5f);
  bool shown = false;
  for (QLabel* label : window->findChildren<QLabel*>()) shown = shown || label->text() == QStringLiteral("3.00");
  EXPECT_TRUE(shown);
  window->grab().save(artifactPath("plugin-parameter-editor.png"));
}

TEST(PluginWindow, OutputPortValuesReachTheEditor) {
  auto instance = instanceOf(kWorkerUri);
  PluginWindowController controller(instance, "Trabajador", [] {});
  settle();
  ASSERT_NE(controller.window(), nullptr);
  // Looks the labels up again on each call, so a text changed between two polls is noticed.
  auto readoutShows = [&](const QString& text) {
    for (QLabel* label : controller.window()->findChildren<QLabel*>())
      if (label->text() == text) return true;
    return false;
  };
  // "Nominal block" reads 512 after the first cycle; nothing the editor wrote, only the feed.
  std::vector<float> block(32, 0.0f);
  instance->process(block.data(), 32);
  // The value reaches the label some time after process() returns, so this keeps events running
  // for up to two seconds instead of checking once.
  EXPECT_TRUE(QTest::qWaitFor([&] { return readoutShows("512.00"); }, 2000));
  EXPECT_FALSE(readoutShows("1234.00"));
  controller.window()->grab().save(artifactPath("plugin-parameter-editor-outputs.png"));
}
