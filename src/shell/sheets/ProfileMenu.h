#pragma once
// The saved-calibrations menu: a pop-up whose face shows the active calibration of the current
// interface, and whose entries load another, open the name sheet to create or rename one, and
// duplicate, export, import or delete. It stores nothing: each entry is one or a few calls on
// the speaker store and the audio coordinator. The entries are built afresh each time the menu
// opens, for the calibration active then; nothing rebuilds the menu while it is open.
//
// Files are written through a temporary file and a rename, so a failed export leaves any file
// of that name as it was; imports larger than the store takes are refused unread.
//
// Hosting it: `new ProfileMenu(shared, label, parent)` with the host's caption-value label
// builder (the header bar's, at most 170 wide) and, when the host knows the current interface,
// setDeviceSource(); alone it draws the same face itself and looks the interface up.
//
// Main thread only. The file panels and alerts run nested event loops; the menu may be gone when
// they return, so the commands hold what they need for themselves.
#include <QPointer>
#include <QPushButton>
#include <functional>
#include <memory>
#include <optional>

#include "audio/devices/AudioDevice.h"
#include "audio/model/CalibrationProfile.h"
#include "shell/SharedObjects.h"
#include "shell/sheets/ProfileSheet.h"

class QMenu;

namespace ambio {

class ProfileCalls;
class ProfileDialogs;

class ProfileMenu : public QPushButton {
  Q_OBJECT
 public:
  // The face for a caption and a value. The menu owns each face it is given and asks for a new
  // one whenever the value changes.
  using LabelBuilder = std::function<QWidget*(const QString& caption, const QString& value)>;
  // The current interface as the owner knows it, handed on to the name sheet.
  using DeviceSource = std::function<std::optional<AudioDevice>()>;

  // Without a label builder the face is drawn like the header's menus, the value at most
  // `defaultMaxWidth` wide; without a
  // device source the device is the listed one of the configuration's interface.
  explicit ProfileMenu(SharedObjects shared, LabelBuilder label = {}, QWidget* parent = nullptr);
  ~ProfileMenu() override;

  void setLabelBuilder(LabelBuilder label);
  void setDeviceSource(DeviceSource source);
  void setDialogs(std::shared_ptr<ProfileDialogs> dialogs);
  void setCalls(std::shared_ptr<ProfileCalls> calls);

  // The commands.
  void choose(const QUuid& id);
  void presentSheet(const ProfileSheet::Mode& mode);
  void exportProfile(const CalibrationProfile& profile);
  void importFile();
  void confirmDelete();

  // The pop-up and its face, for the owner, tests and pictures. The entries are those of the
  // last opening; rebuildEntries() builds them as an opening would.
  QMenu* popup() const { return menu_; }
  void rebuildEntries();
  QWidget* face() const { return face_; }
  QString faceValue() const { return faceValue_; }
  // The name sheet while it is presented.
  ProfileSheet* sheet() const { return sheet_; }
  std::optional<AudioDevice> device() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override { return sizeHint(); }

  static constexpr double defaultMaxWidth = 170;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  void refreshFace();
  void refreshEnabled();

  SharedObjects shared_;
  LabelBuilder label_;
  DeviceSource deviceSource_;
  std::shared_ptr<ProfileDialogs> dialogs_;
  std::shared_ptr<ProfileCalls> calls_;
  QMenu* menu_ = nullptr;
  QWidget* face_ = nullptr;
  QString faceValue_;
  bool hasFace_ = false;
  QPointer<ProfileSheet> sheet_;
};

}  // namespace ambio
