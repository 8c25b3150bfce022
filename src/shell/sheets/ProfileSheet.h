#pragma once
// The sheet that creates a saved calibration of the current interface (name, layout, starting
// point and target curve) and loads it at once, or renames one (name only). Nothing is stored
// before the primary button or Return commits; "Cancelar" and Escape leave the store untouched.
// The name proposes the chosen layout ("Estudio 5.1") until the user writes one of their own.
//
// Main thread only.
#include <QDialog>
#include <QString>
#include <QUuid>
#include <memory>
#include <optional>

#include "audio/devices/AudioDevice.h"
#include "audio/eq/TargetCurve.h"
#include "audio/model/SpeakerLayout.h"

class QButtonGroup;
class QComboBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QVBoxLayout;

namespace ambio {

class ProButton;
class ProfileCalls;
class SegmentedControl;

class ProfileSheet : public QDialog {
  Q_OBJECT
 public:
  // What the sheet does: create a calibration, or rename the one it carries.
  struct Mode {
    enum class Kind { create, rename };
    Kind kind = Kind::create;
    QUuid id;
    QString name;

    static Mode create() { return {}; }
    static Mode rename(const QUuid& id, const QString& name) { return {Kind::rename, id, name}; }
    // "create", or the identifier's upper-case text with hyphens: one sheet per identity.
    QString identity() const;
    friend bool operator==(const Mode&, const Mode&) = default;
  };

  ProfileSheet(Mode mode, std::optional<AudioDevice> device, std::shared_ptr<ProfileCalls> calls,
               QWidget* parent = nullptr);
  ~ProfileSheet() override;

  // Commits the sheet once: creates and loads, or renames, with the name trimmed of blanks and
  // tabs, then closes it. Nothing while that name is empty; nothing after the first commit.
  void done();
  using QDialog::done;

  const Mode& mode() const { return mode_; }
  QString name() const;
  SpeakerLayout layout() const { return layout_; }
  bool keepCalibration() const { return keepCalibration_; }
  TargetCurve target() const { return target_; }
  bool committed() const { return committed_; }

  // For tests and the screenshot harness. Create-mode controls are null in rename mode.
  QLabel* titleLabel() const { return title_; }
  QLabel* explanationLabel() const { return explanation_; }
  QLineEdit* nameField() const { return nameField_; }
  SegmentedControl* layoutPicker() const { return layoutPicker_; }
  QLabel* layoutHintLabel() const { return layoutHint_; }
  QRadioButton* emptyChoice() const { return emptyChoice_; }
  QRadioButton* copyChoice() const { return copyChoice_; }
  QLabel* startDetailLabel() const { return startDetail_; }
  QComboBox* curvePicker() const { return curvePicker_; }
  QLabel* curveDetailLabel() const { return curveDetail_; }
  ProButton* cancelButton() const { return cancel_; }
  ProButton* primaryButton() const { return primary_; }

  static constexpr int sheetWidth = 480;
  static constexpr int padding = 22;
  static constexpr int rowSpacing = 16;
  static constexpr int fieldSpacing = 6;
  static constexpr int curvePickerWidth = 220;

 private:
  QWidget* field(const QString& title, QWidget* content, QLabel* below = nullptr);
  void buildCreateFields(QVBoxLayout* column);
  void chooseLayout(int index);
  void chooseStart(bool keepCalibration);
  void chooseCurve(int index);
  void refreshActiveTexts();
  void fitHeight();
  std::optional<QString> activeName() const;

  Mode mode_;
  std::optional<AudioDevice> device_;
  std::shared_ptr<ProfileCalls> calls_;
  SpeakerLayout layout_ = SpeakerLayout::s21;
  bool keepCalibration_ = false;
  TargetCurve target_ = TargetCurve::flat;
  bool committed_ = false;

  QLabel* title_ = nullptr;
  QLabel* explanation_ = nullptr;
  QLineEdit* nameField_ = nullptr;
  SegmentedControl* layoutPicker_ = nullptr;
  QLabel* layoutHint_ = nullptr;
  QButtonGroup* startGroup_ = nullptr;
  QRadioButton* emptyChoice_ = nullptr;
  QRadioButton* copyChoice_ = nullptr;
  QLabel* startDetail_ = nullptr;
  QComboBox* curvePicker_ = nullptr;
  QLabel* curveDetail_ = nullptr;
  ProButton* cancel_ = nullptr;
  ProButton* primary_ = nullptr;
};

}  // namespace ambio
