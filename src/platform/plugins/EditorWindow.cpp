#include "platform/plugins/EditorWindow.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>

#include "platform/plugins/AudioUnit.h"
#include "platform/plugins/EmbeddedEditorView.h"
#include "platform/plugins/ParameterEditorView.h"

namespace ambio::platform {

namespace {

bool tooSmall(EditorSize size) { return size.width < 50 || size.height < 50; }

// The placeholder view: 360 × 64 with the sentence at (20, 20), 320 × 24.
std::unique_ptr<QWidget> placeholderView() {
  auto view = std::make_unique<QWidget>();
  view->setFixedSize(360, 64);
  auto* label = new QLabel(QString::fromUtf8(EditorWindow::kNoEditorText), view.get());
  label->setGeometry(20, 20, 320, 24);
  return view;
}

}  // namespace

EditorSize editorContentSize(EditorSize preferred, EditorSize fitting) {
  if (!tooSmall(preferred)) return preferred;
  if (!tooSmall(fitting)) return fitting;
  return {600, 400};
}

EditorWindow::EditorWindow(AudioUnit& unit, const QString& title, std::function<void()> onClose)
    : onClose_(std::move(onClose)) {
  // The unit's own editor where it can be shown; else an editor of its control parameters;
  // the placeholder when it has neither.
  std::unique_ptr<QWidget> view;
  EditorSize preferred;
  if (auto embedded = EmbeddedEditorView::create(unit)) {
    preferred = {double(embedded->preferredSize().width()), double(embedded->preferredSize().height())};
    embedded_ = embedded.get();
    view = std::move(embedded);
  } else if (auto parameters = ParameterEditorView::create(unit)) {
    preferred = {double(parameters->preferredSize().width()), double(parameters->preferredSize().height())};
    parameters_ = parameters.get();
    view = std::move(parameters);
  } else {
    view = placeholderView();
    preferred = {double(view->width()), double(view->height())};
  }
  const EditorSize fitting{double(view->sizeHint().width()), double(view->sizeHint().height())};
  const EditorSize size = editorContentSize(preferred, fitting);

  window_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                                   Qt::WindowMinMaxButtonsHint);
  window_->setWindowTitle(title);
  auto* layout = new QVBoxLayout(window_.get());
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(view.release());
  window_->resize(int(size.width), int(size.height));
  if (QScreen* screen = QGuiApplication::primaryScreen())
    window_->move(screen->availableGeometry().center() - window_->rect().center());
  if (auto* embedded = dynamic_cast<EmbeddedEditorView*>(embedded_.data())) {
    // An interface that never asked for a size: the window follows the size it settles on.
    embedded->onSizeSettled([window = window_.get()](QSize settled) { window->resize(settled); });
  }
  window_->installEventFilter(this);
  window_->show();
  window_->raise();
  window_->activateWindow();
}

EditorWindow::~EditorWindow() {
  window_->removeEventFilter(this);
  window_->close();
  delete embedded_.data();  // the interface goes now, while its unit surely lives
  delete parameters_.data();
  // This may run inside the window's own close event (onClose releasing the window).
  window_.release()->deleteLater();
}

bool EditorWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == window_.get() && event->type() == QEvent::Close && onClose_) {
    auto onClose = onClose_;  // the handler may release this window
    onClose();
    return false;
  }
  return QObject::eventFilter(watched, event);
}

}  // namespace ambio::platform
