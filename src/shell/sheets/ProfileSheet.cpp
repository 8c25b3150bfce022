/*
 * Builds a modal form for creating or renaming a calibration and sends the result to the calls
 * object in one commit. The constructor lays out the shared name field and buttons, and adds the
 * layout, starting point and curve controls only when creating. Those controls write the user's
 * choices into members, refresh the dependent texts and refit the height, because wrapped text may
 * take more or fewer lines. The commit reads the members and the name field, so closing the sheet
 * any other way makes no call that changes a calibration.
 */
#include "shell/sheets/ProfileSheet.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>

#include "audio/store/ProfileName.h"
#include "audio/store/SpeakerStore.h"
#include "shell/kit/CurveNames.h"
#include "shell/kit/Labels.h"
#include "shell/kit/ProButtonStyle.h"
#include "shell/kit/SectionLabel.h"
#include "shell/kit/SegmentedControl.h"
#include "shell/kit/SheetLook.h"
#include "shell/kit/Theme.h"
#include "shell/sheets/ProfileCalls.h"
#include "shell/sheets/ProfileNaming.h"

namespace ambio {

namespace {

// Word wrap makes the label's height depend on its width, which is why the sheet is refitted after
// a text changes.
QLabel* wrapping(const QString& text, double pixelSize) {
  QLabel* label = Labels::make(text, Theme::systemFont(pixelSize), Theme::dim);
  label->setWordWrap(true);
  return label;
}

QString rgba(const QColor& c) {
  return QStringLiteral("rgba(%1, %2, %3, %4)").arg(c.red()).arg(c.green()).arg(c.blue()).arg(c.alphaF());
}

// The rounded-border text field, its frame seen on the panel.
QString fieldStyle() {
  return QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3; border-radius: 5px;"
                        " padding: 3px 6px; selection-background-color: %4; selection-color: black; }"
                        " QLineEdit:focus { border-color: %5; }")
      .arg(rgba(Theme::well), rgba(Theme::text), rgba(Theme::strokeStrong), rgba(Theme::accent),
           rgba(Theme::withOpacity(Theme::accent, 0.7)));
}

// Radio indicators with a ring that shows unchecked on the panel, and an accent disc with a dot
// when checked.
QString radioStyle() {
  return QStringLiteral("QRadioButton { color: %1; spacing: 7px; }"
                        " QRadioButton::indicator { width: 12px; height: 12px; border-radius: 7px;"
                        " border: 1px solid %2; background: %3; }"
                        " QRadioButton::indicator:checked { border-color: %4; background: qradialgradient(cx: 0.5,"
                        " cy: 0.5, radius: 0.5, fx: 0.5, fy: 0.5, stop: 0 %5, stop: 0.3 %5, stop: 0.4 %4, stop: 1 %4); }")
      .arg(rgba(Theme::text), rgba(Theme::withOpacity(Theme::text, 0.35)), rgba(Theme::well), rgba(Theme::accent),
           rgba(Theme::panel));
}

// The position in allCases() doubles as the segment index, since the picker is filled in that same
// order. A layout that is not listed selects the first segment.
int layoutIndex(SpeakerLayout layout) {
  const auto all = SpeakerLayout::allCases();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == layout) return static_cast<int>(i);
  return 0;
}

// Follows the same rule for the curve picker: its items must stay in allCases() order, and an
// unlisted curve gives 0.
int curveIndex(TargetCurve curve) {
  const auto all = TargetCurve::allCases();
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i] == curve) return static_cast<int>(i);
  return 0;
}

}  // namespace

QString ProfileSheet::Mode::identity() const {
  if (kind == Kind::create) return QStringLiteral("create");
  return id.toString(QUuid::WithoutBraces).toUpper();
}

ProfileSheet::ProfileSheet(Mode mode, std::optional<AudioDevice> device, std::shared_ptr<ProfileCalls> calls,
                           QWidget* parent)
    : QDialog(parent), mode_(std::move(mode)), device_(std::move(device)), calls_(std::move(calls)) {
  const bool creating = mode_.kind == Mode::Kind::create;
  const QString titleText =
      creating ? QStringLiteral("Nueva calibración") : QStringLiteral("Renombrar calibración");
  QVBoxLayout* column = SheetLook::setUp(*this, titleText, rowSpacing);
  column->setContentsMargins(padding, padding, padding, padding);

  title_ = Labels::make(titleText, Theme::systemFont(18, Theme::Weight::bold), Theme::text);
  column->addWidget(title_);
  if (creating) {
    explanation_ = wrapping(QString(), 12);
    column->addWidget(explanation_);
  }

  // `layout_` already holds its initial value here, so a new calibration opens with "Estudio 2.1";
  // a rename opens with the name carried by the mode.
  nameField_ = new QLineEdit(creating ? ProfileNaming::proposedName(layout_) : mode_.name);
  nameField_->setPlaceholderText(creating ? QStringLiteral("Estudio 2.1") : QString());
  nameField_->setStyleSheet(fieldStyle());
  column->addWidget(field(QStringLiteral("NOMBRE"), nameField_));
  // Return in the field can also reach the dialog's default button, so one key press may ask for
  // two commits; `committed_` lets only the first through.
  connect(nameField_, &QLineEdit::returnPressed, this, [this] { done(); });

  if (creating) buildCreateFields(column);

  cancel_ = new ProButton(QStringLiteral("Cancelar"));
  // Without this, Cancel would become the default button on taking focus, and Return would then
  // press it.
  cancel_->setAutoDefault(false);
  connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
  primary_ = new ProButton(creating ? QStringLiteral("Crear y cargar") : QStringLiteral("Renombrar"),
                           ProButtonStyle{Theme::accent, false});
  primary_->setDefault(true);
  connect(primary_, &QPushButton::clicked, this, [this] { done(); });
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(cancel_);
  buttons->addWidget(primary_);
  column->addLayout(buttons);

  // Applies the same trimming as the commit, so a name made only of blanks disables the button. It
  // is also called once by hand, because the initial text was set before the signal was connected.
  const auto enablePrimary = [this] { primary_->setEnabled(!ProfileName::trimmed(name()).isEmpty()); };
  connect(nameField_, &QLineEdit::textChanged, this, enablePrimary);
  enablePrimary();

  // Only create mode has the two texts that name the active calibration; refreshing them in rename
  // mode would go through null labels.
  if (creating) {
    SpeakerStore& store = calls_->speakers();
    connect(&store, &SpeakerStore::activeProfileIDChanged, this, &ProfileSheet::refreshActiveTexts);
    connect(&store, &SpeakerStore::profilesChanged, this, &ProfileSheet::refreshActiveTexts);
    refreshActiveTexts();
  }
  nameField_->setFocus();
  nameField_->selectAll();
  // Comes last, when all the rows that decide the height are in place.
  fitHeight();
}

ProfileSheet::~ProfileSheet() = default;

// The box starts without a parent. The caller has to add it to the sheet's column, which then owns
// it together with the title, content and hint.
QWidget* ProfileSheet::field(const QString& title, QWidget* content, QLabel* below) {
  auto* box = new QWidget;
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(fieldSpacing);
  layout->addWidget(new SectionLabel(title, Theme::faint));
  // Fixed-width content keeps to the leading edge; the rest takes the sheet's width.
  const bool fixedWidth = content->minimumWidth() > 0 && content->minimumWidth() == content->maximumWidth();
  // The curve picker, fixed at 220, has equal minimum and maximum widths and so is left-aligned
  // rather than centred in the wider row.
  layout->addWidget(content, 0, fixedWidth ? Qt::AlignLeft : Qt::Alignment());
  if (below) layout->addWidget(below);
  return box;
}

// Runs only when creating; in rename mode the pointers set here stay null, and the choose methods,
// reached through these controls, are never called.
void ProfileSheet::buildCreateFields(QVBoxLayout* column) {
  QStringList layouts;
  for (SpeakerLayout l : SpeakerLayout::allCases()) layouts << l.rawValue();
  layoutPicker_ = new SegmentedControl(layouts);
  layoutPicker_->setCurrentIndex(layoutIndex(layout_));
  // The full width between the paddings: 480 - 2 * 22 = 436.
  layoutPicker_->setMinimumWidth(sheetWidth - 2 * padding);
  connect(layoutPicker_, &SegmentedControl::activated, this, &ProfileSheet::chooseLayout);
  layoutHint_ = wrapping(ProfileNaming::layoutHint(layout_), 11);
  column->addWidget(field(QStringLiteral("FORMATO"), layoutPicker_, layoutHint_));

  auto* choices = new QWidget;
  auto* choiceColumn = new QVBoxLayout(choices);
  choiceColumn->setContentsMargins(0, 0, 0, 0);
  choiceColumn->setSpacing(4);
  choices->setStyleSheet(radioStyle());
  emptyChoice_ = new QRadioButton(QStringLiteral("Sin calibrar"));
  copyChoice_ = new QRadioButton;
  emptyChoice_->setChecked(true);
  startGroup_ = new QButtonGroup(this);
  // The ids carry the meaning: 1 is the copy, and the handler below turns it into
  // `keepCalibration` being true.
  startGroup_->addButton(emptyChoice_, 0);
  startGroup_->addButton(copyChoice_, 1);
  connect(startGroup_, &QButtonGroup::idClicked, this, [this](int id) { chooseStart(id == 1); });
  choiceColumn->addWidget(emptyChoice_);
  choiceColumn->addWidget(copyChoice_);
  startDetail_ = wrapping(ProfileNaming::startDetail(keepCalibration_), 11);
  column->addWidget(field(QStringLiteral("PUNTO DE PARTIDA"), choices, startDetail_));

  curvePicker_ = new QComboBox;
  for (TargetCurve c : TargetCurve::allCases()) curvePicker_->addItem(CurveNames::displayName(c));
  curvePicker_->setFixedWidth(curvePickerWidth);
  curvePicker_->setCurrentIndex(curveIndex(target_));
  // activated is emitted for the user's picks only, so setting the index from code does not come
  // back through chooseCurve().
  connect(curvePicker_, &QComboBox::activated, this, &ProfileSheet::chooseCurve);
  curveDetail_ = wrapping(ProfileNaming::curveDetail(target_), 11);
  column->addWidget(field(QStringLiteral("CURVA OBJETIVO"), curvePicker_, curveDetail_));
}

QString ProfileSheet::name() const { return nameField_->text(); }

void ProfileSheet::chooseLayout(int index) {
  const auto all = SpeakerLayout::allCases();
  // Picking the current layout again leaves early, so the name is not proposed anew. The range
  // check has to come before the indexing.
  if (index < 0 || index >= static_cast<int>(all.size()) || all[index] == layout_) return;
  layout_ = all[index];
  const QString renamed = ProfileNaming::nameAfterLayoutChange(name(), layout_);
  // Setting the text moves the cursor and emits textChanged, which updates the primary button, so
  // a name that stays the same is left alone.
  if (renamed != name()) nameField_->setText(renamed);
  layoutHint_->setText(ProfileNaming::layoutHint(layout_));
  fitHeight();
}

void ProfileSheet::chooseStart(bool keepCalibration) {
  if (keepCalibration == keepCalibration_) return;
  keepCalibration_ = keepCalibration;
  // The configuration is read at the moment of the click. Choosing the copy may replace a curve
  // the user picked, and going back to empty then gives flat, not the earlier pick.
  const auto& config = calls_->speakers().config();
  target_ = ProfileNaming::targetAfterStartChange(keepCalibration_, target_,
                                                  config ? config->targetCurve : std::nullopt);
  curvePicker_->setCurrentIndex(curveIndex(target_));
  // Updated by hand, since the index change above does not trigger chooseCurve().
  curveDetail_->setText(ProfileNaming::curveDetail(target_));
  startDetail_->setText(ProfileNaming::startDetail(keepCalibration_));
  fitHeight();
}

void ProfileSheet::chooseCurve(int index) {
  const auto all = TargetCurve::allCases();
  if (index < 0 || index >= static_cast<int>(all.size())) return;
  target_ = all[index];
  curveDetail_->setText(ProfileNaming::curveDetail(target_));
  fitHeight();
}

std::optional<QString> ProfileSheet::activeName() const {
  const auto active = calls_->speakers().activeProfile();
  return active ? std::optional<QString>(active->name) : std::nullopt;
}

// Also runs on the store's signals while the sheet is open, so both texts follow a rename or a
// change of the active calibration; a longer name can add a line.
void ProfileSheet::refreshActiveTexts() {
  const auto active = activeName();
  explanation_->setText(ProfileNaming::explanation(active));
  copyChoice_->setText(ProfileNaming::copyChoice(active));
  fitHeight();
}

// heightForWidth() gives -1 when the layout has no width-dependent height, and the size hint is
// used then. Fixing the size also keeps the user from resizing the sheet.
void ProfileSheet::fitHeight() {
  const int height = heightForWidth(sheetWidth);
  setFixedSize(sheetWidth, height > 0 ? height : sizeHint().height());
}

void ProfileSheet::done() {
  if (committed_) return;
  const QString trimmedName = ProfileName::trimmed(name());
  // Return reaches this method even while the primary button is disabled, so the empty name is
  // tested again. The sheet stays open and can still commit later.
  if (trimmedName.isEmpty()) return;
  // Set before the calls, so a second request arriving during them does nothing.
  committed_ = true;
  if (mode_.kind == Mode::Kind::create) {
    // Stopping the test and saving the plug-in states come first, while the previous calibration
    // is still active; creating the new one also loads it.
    calls_->stopTest();
    calls_->saveAllPluginStates();
    // `device_` is the value given at construction, possibly empty; it is not looked up again
    // here.
    calls_->createProfile(trimmedName, layout_, keepCalibration_, target_, device_);
  } else {
    calls_->rename(mode_.id, trimmedName);
  }
  // Closes through QDialog's done(int), a different overload, so this method is not entered again.
  accept();
}

}  // namespace ambio
