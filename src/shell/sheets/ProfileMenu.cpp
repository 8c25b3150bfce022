/*
 * Draws the saved-calibrations button and carries out the commands of its menu. The store's
 * signals keep the enabled state and the face current, while the entries are built anew from the
 * store each time the menu is about to open. Commands reach the model through calls_ and ask the
 * user through dialogs_. Since a dialog may run a nested event loop in which the menu is
 * destroyed, the functions that use one hold local copies of both pointers and work from those
 * afterwards.
 */
#include "shell/sheets/ProfileMenu.h"

#include <QFile>
#include <QFontMetricsF>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QMenu>
#include <QPainter>
#include <QPalette>
#include <QSaveFile>
#include <algorithm>
#include <cmath>
#include <exception>

#include "audio/devices/HandoffController.h"
#include "audio/store/SpeakerStore.h"
#include "shell/kit/Icons.h"
#include "shell/kit/Paint.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/Theme.h"
#include "shell/sheets/ProfileCalls.h"
#include "shell/sheets/ProfileMenuModel.h"
#include "shell/sheets/QtProfileDialogs.h"

namespace ambio {

namespace {

namespace model = ProfileMenuModel;

// Through a temporary file in the same folder, renamed over the target only when every byte is
// written: a full disk or a lost folder leaves an existing file whole. Unbuffered, because a
// short write while a buffered file is committed goes unreported and would be renamed into place.
bool writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
  // A short write counts as a failure, and cancelling drops the temporary file instead of renaming
  // it over the target.
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    return false;
  }
  return file.commit();
}

// The whole file when it is no larger than `cap`; a larger one is refused before reading past
// the cap (also one whose size the system does not know, like a pipe).
std::optional<QByteArray> readAtMost(const QString& path, qsizetype cap) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Refuses an ordinary file by its size alone; for a sequential one size() says nothing of the
  // length, so only the read below can tell.
  if (!file.isSequential() && file.size() > cap) return std::nullopt;
  // Asks for one byte more than allowed, to tell a full file from one too large: with a cap of
  // 100, a file of 100 bytes yields 100 and passes, one of 101 or more yields 101 and is refused.
  QByteArray bytes = file.read(cap + 1);
  if (file.error() != QFileDevice::NoError || bytes.size() > cap) return std::nullopt;
  return bytes;
}

// The face when the host gives no label builder: the caption over the value (elided at the
// widest it may be) and a chevron, in a raised rounded frame, as the header draws its menus.
class Face : public QWidget {
 public:
  Face(const QString& caption, const QString& value, double maxWidth)
      : caption_(caption), value_(value), maxWidth_(maxWidth) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(caption_ + u' ' + value_);
  }

  // The button takes its own size from this one. Widths add up from left to right: a column 80
  // wide and a chevron of 12 give 10 + 80 + 8 + 12 + 10 = 120. Fractions are rounded up so that
  // the text is not cut.
  QSize sizeHint() const override {
    const double w = padX + columnWidth() + spacing + chevronSide() + padX;
    const double h = padY + std::max(columnHeight(), chevronSide()) + padY;
    return {static_cast<int>(std::ceil(w)), static_cast<int>(std::ceil(h))};
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    Paint::fillContinuous(p, QRectF(rect()), 7, Theme::raised);
    Paint::outlineContinuous(p, QRectF(rect()), 7, Theme::stroke);
    const double top = (height() - columnHeight()) / 2;
    const double captionHeight = QFontMetricsF(SectionLabel::captionFont()).height();
    p.setFont(SectionLabel::captionFont());
    p.setPen(Theme::faint);
    p.drawText(QRectF(padX, top, columnWidth(), captionHeight), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    p.setFont(valueFont());
    p.setPen(Theme::text);
    const QFontMetricsF metrics(valueFont());
    // The extra pixel of width leaves room for rounding, so that a value that just fits is not
    // clipped.
    p.drawText(QRectF(padX, top + captionHeight + lineSpacing, valueWidth() + 1, metrics.height()),
               Qt::AlignLeft | Qt::AlignVCenter, metrics.elidedText(value_, Qt::ElideRight, maxWidth_));
    const double side = chevronSide();
    Icons::paint(p, QStringLiteral("chevron.down"),
                 QRectF(padX + columnWidth() + spacing, (height() - side) / 2, side, side), Theme::dim);
  }

 private:
  static constexpr double padX = 10, padY = 5, spacing = 8, lineSpacing = 1;
  static QFont valueFont() { return Theme::systemFont(12, Theme::Weight::semibold); }
  static double chevronSide() { return Icons::boxForFont(9); }
  // The value's width is capped at maxWidth_, the same limit paintEvent elides at; the caption is
  // not capped, so a long caption can still widen the column.
  double valueWidth() const { return std::min(QFontMetricsF(valueFont()).horizontalAdvance(value_), maxWidth_); }
  double columnWidth() const {
    return std::max(QFontMetricsF(SectionLabel::captionFont()).horizontalAdvance(caption_), valueWidth());
  }
  double columnHeight() const {
    return QFontMetricsF(SectionLabel::captionFont()).height() + lineSpacing + QFontMetricsF(valueFont()).height();
  }

  QString caption_, value_;
  double maxWidth_;
};

}  // namespace

// Starts with Qt's dialogs and with calls on the shared store and audio; setDialogs and setCalls
// replace them. The store must not be null, as it is dereferenced here.
ProfileMenu::ProfileMenu(SharedObjects shared, LabelBuilder label, QWidget* parent)
    : QPushButton(parent),
      shared_(shared),
      label_(std::move(label)),
      dialogs_(std::make_shared<QtProfileDialogs>()),
      calls_(std::make_shared<ProfileCalls>(*shared.speakers, shared.audio)) {
  setFlat(true);
  setAutoDefault(false);
  setFocusPolicy(Qt::TabFocus);
  setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
  setToolTip(model::tooltip);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  menu_ = new QMenu(this);
  QPalette menuPalette = menu_->palette();
  menuPalette.setColor(QPalette::Window, Theme::raised);
  menu_->setPalette(menuPalette);
  // The platform style draws dividers in the window's own shade, unseen on the dark palette.
  menu_->setStyleSheet(QStringLiteral("QMenu::separator { height: 1px; margin: 4px 10px; background: %1; }")
                           .arg(Theme::strokeStrong.name(QColor::HexArgb)));
  // Filling the menu at this moment means that no store signal has to keep its entries up to date.
  connect(menu_, &QMenu::aboutToShow, this, &ProfileMenu::rebuildEntries);
  setMenu(menu_);

  SpeakerStore* store = shared_.speakers;
  connect(store, &SpeakerStore::configChanged, this, &ProfileMenu::refreshEnabled);
  connect(store, &SpeakerStore::profilesChanged, this, &ProfileMenu::refreshFace);
  connect(store, &SpeakerStore::activeProfileIDChanged, this, &ProfileMenu::refreshFace);
  // The signals only report later changes, so the first state is set by hand.
  refreshEnabled();
  refreshFace();
}

ProfileMenu::~ProfileMenu() = default;

void ProfileMenu::setLabelBuilder(LabelBuilder label) {
  label_ = std::move(label);
  // Forces a new face: the value is most likely the same, and refreshFace would otherwise keep the
  // one made by the old builder.
  hasFace_ = false;
  refreshFace();
}

void ProfileMenu::setDeviceSource(DeviceSource source) { deviceSource_ = std::move(source); }

void ProfileMenu::setDialogs(std::shared_ptr<ProfileDialogs> dialogs) { dialogs_ = std::move(dialogs); }

void ProfileMenu::setCalls(std::shared_ptr<ProfileCalls> calls) { calls_ = std::move(calls); }

// An installed source decides alone, even when it answers none. Otherwise this is the listed
// device whose identifier the configuration names, or none when there is no configuration, no
// device list or no match.
std::optional<AudioDevice> ProfileMenu::device() const {
  if (deviceSource_) return deviceSource_();
  const auto& config = shared_.speakers->config();
  if (!config || !shared_.devices) return std::nullopt;
  for (const AudioDevice& d : shared_.devices->devices())
    if (d.uid == config->deviceUID) return d;
  return std::nullopt;
}

void ProfileMenu::refreshEnabled() { setEnabled(shared_.speakers->config().has_value()); }

void ProfileMenu::refreshFace() {
  const QString value = model::faceValue(shared_.speakers->activeProfile());
  // The flag is needed besides the comparison: before the first face faceValue_ is empty, and an
  // empty value would look unchanged.
  if (hasFace_ && value == faceValue_) return;
  faceValue_ = value;
  hasFace_ = true;
  QWidget* face = label_ ? label_(model::caption, value) : new Face(model::caption, value, defaultMaxWidth);
  // Lets clicks through to the button underneath, which opens the menu.
  face->setAttribute(Qt::WA_TransparentForMouseEvents);
  if (face_) {
    // replaceWidget hands back the old layout item, which the caller owns, and leaves the old
    // widget alive; hence two deletions.
    delete layout()->replaceWidget(face_, face);
    delete face_;
  } else {
    layout()->addWidget(face);
  }
  face_ = face;
  updateGeometry();
}

// The button has no text of its own, so its size is the face's; refreshFace calls updateGeometry
// to have it asked for again.
QSize ProfileMenu::sizeHint() const { return face_ ? face_->sizeHint() : QSize(); }

void ProfileMenu::paintEvent(QPaintEvent*) {
  // The face draws everything; a menu button has no bezel or indicator of its own here.
}

void ProfileMenu::rebuildEntries() {
  // Also deletes the former actions, which the menu owns, and their connections with them.
  menu_->clear();
  SpeakerStore& store = *shared_.speakers;
  const std::optional<CalibrationProfile> active = store.activeProfile();
  for (const model::Entry& entry : model::entries(store.profiles(), store.activeProfileID(), active)) {
    if (entry.kind == model::Entry::Kind::section) {
      // A heading that cannot be chosen, drawn in the disabled text colour.
      menu_->addAction(entry.text)->setEnabled(false);
      continue;
    }
    if (entry.kind == model::Entry::Kind::divider) {
      menu_->addSeparator();
      continue;
    }
    QAction* action = menu_->addAction(entry.text);
    action->setEnabled(entry.enabled);
    if (entry.checked) action->setIcon(Icons::icon(QStringLiteral("checkmark"), Theme::text));
    switch (entry.command) {
      case model::Command::activate:
        // The identifier is copied into the handler because the entries are gone once this
        // function returns.
        connect(action, &QAction::triggered, this, [this, id = *entry.id] { choose(id); });
        break;
      case model::Command::newProfile:
        connect(action, &QAction::triggered, this, [this] { presentSheet(ProfileSheet::Mode::create()); });
        break;
      case model::Command::duplicate:
        // This case and the next two read the active calibration while the menu is built and keep
        // copies, so they act on the one that was active when the menu opened. They need an active
        // calibration at that point.
        connect(action, &QAction::triggered, this, [this, id = active->id] { calls_->duplicate(id); });
        break;
      case model::Command::rename:
        connect(action, &QAction::triggered, this,
                [this, mode = ProfileSheet::Mode::rename(active->id, active->name)] { presentSheet(mode); });
        break;
      case model::Command::exportFile:
        connect(action, &QAction::triggered, this, [this, profile = *active] { exportProfile(profile); });
        break;
      case model::Command::importFile:
        connect(action, &QAction::triggered, this, &ProfileMenu::importFile);
        break;
      case model::Command::deleteProfile:
        connect(action, &QAction::triggered, this, &ProfileMenu::confirmDelete);
        break;
    }
  }
}

// The order matters: plug-in states are saved while the outgoing calibration is still the active
// one, and only then does the switch happen. The names of plug-ins that did not answer are not
// reported here.
void ProfileMenu::choose(const QUuid& id) {
  calls_->stopTest();
  calls_->saveAllPluginStates();
  calls_->activate(id);
}

void ProfileMenu::presentSheet(const ProfileSheet::Mode& mode) {
  // Asking again for the sheet already open only brings it forward, which keeps what the user has
  // typed.
  if (sheet_ && sheet_->mode().identity() == mode.identity()) {
    sheet_->raise();
    return;
  }
  if (sheet_) {
    sheet_->reject();
    // The finished handler set below has already asked for this deletion on reject; Qt accepts the
    // repeated request and deletes once.
    sheet_->deleteLater();
  }
  sheet_ = new ProfileSheet(mode, device(), calls_, window());
  connect(sheet_, &QDialog::finished, sheet_, &QObject::deleteLater);
  // Returns at once instead of waiting for the sheet, which therefore has to delete itself when it
  // finishes.
  sheet_->open();
}

void ProfileMenu::exportProfile(const CalibrationProfile& profile) {
  const auto dialogs = dialogs_;
  const auto calls = calls_;
  // Becomes null if the menu is destroyed during a dialog; the alerts then appear without a parent
  // instead of with a dangling one.
  const QPointer<ProfileMenu> self(this);
  // A plug-in that does not give its state in time is exported with the state last saved of it.
  const std::vector<QString> leftOut = calls->saveAllPluginStates();
  const std::optional<QByteArray> data = calls->exportData(profile.id);
  if (!data) return;
  const std::optional<QString> path =
      dialogs->saveFile(this, SpeakerStore::exportFileName(profile.name), model::exportMessage);
  if (!path) return;
  const QString fileName = QFileInfo(*path).fileName();
  // Shows one alert at most: a failed write is reported alone, and left-out plug-in states are
  // mentioned only when the file was written.
  if (!writeAtomically(*path, *data))
    dialogs->alert(self, model::exportFailedTitle, model::exportErrorText(fileName));
  else if (!leftOut.empty())
    dialogs->alert(self, model::exportWithoutStatesTitle(leftOut.size()), model::exportWithoutStatesText(fileName, leftOut));
}

void ProfileMenu::importFile() {
  const auto dialogs = dialogs_;
  const auto calls = calls_;
  const QPointer<ProfileMenu> self(this);
  const std::optional<QString> path = dialogs->openFile(this, model::importMessage);
  if (!path) return;
  // Comes after the choice of a file, so that cancelling the panel leaves a running test signal
  // alone.
  calls->stopTest();
  bool imported = false;
  QString reason;
  // A file that cannot be read or exceeds the limit skips the import and reaches the alert with an
  // empty reason.
  if (const auto bytes = readAtMost(*path, SpeakerStore::maxImportBytes)) {
    try {
      calls->importProfile(*bytes);
      // Reached only when importProfile did not throw. A successful import shows no message.
      imported = true;
    } catch (const SpeakerStore::ImportRefused& refused) {
      reason = refused.reason;  // the alert names the value the controls could not have set
    } catch (const std::exception&) {
      // Not a calibration: the store is unchanged, and the alert below says so.
    }
  }
  if (!imported)
    dialogs->alert(self, model::importFailedTitle, model::importErrorText(QFileInfo(*path).fileName(), reason));
}

void ProfileMenu::confirmDelete() {
  const auto dialogs = dialogs_;
  const auto calls = calls_;
  // Taken through the local copy of the calls, so that nothing after the dialog goes through the
  // menu's members.
  SpeakerStore& store = calls->speakers();
  if (!dialogs->confirm(this, model::deleteTitle(store.activeProfile()), model::deleteMessage, model::deleteAction))
    return;
  const std::optional<QUuid> id = store.activeProfileID();
  if (!id) return;
  // Only a confirmed deletion stops the test signal, and it does so before the calibration goes.
  calls->stopTest();
  calls->deleteProfile(*id);
}

}  // namespace ambio
