/*
 * Builds the settings dialog and keeps its controls, its problem text and the OK button in step. A
 * change to an edit goes through EditChange(), which may carry a tied edit along, and then to
 * Validate(); the combo boxes go to Validate() directly. Presets, defaults and the initial values
 * are all shown through SetSettings(). While mChangingSettings is set, both handlers return at
 * once, so a batch of changes made by the code ends in one validation, run after the flag is
 * cleared.
 */
#include "ui/main/battle_settings_dialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace halvorn {

namespace {

// One row of number input; mName becomes the edit's object name.
struct TEditRowLayout {
  const char* mName;
  const char* mLabel;
  const char* mWhat;  // for the message when the text is not a number
};

// Indexed by TEditRow, so the order must match that enumeration. A row left out would still
// compile and leave null texts at the end.
constexpr TEditRowLayout EditRowLayout[TBattleSettingsDialog::EditRowCount] = {
    {"EditCoreSize", "Core size:", "core size"},
    {"EditCycles", "Cycles before a tie:", "number of cycles"},
    {"EditProcesses", "Processes per warrior:", "number of processes"},
    {"EditMaxLength", "Maximum length:", "maximum length"},
    {"EditMinDistance", "Minimum distance:", "minimum distance"},
    {"EditRounds", "Rounds:", "number of rounds"},
    {"EditPSpaceSize", "P-space size:", "P-space size"},
};

// Runs parallel to BattlePresets; both are indexed by the same preset number in the constructor.
const char* const PresetButtonName[BattlePresetCount] = {"ButtonPresetStandard94", "ButtonPresetTiny",
                                                         "ButtonPresetLP"};

}  // namespace

TBattleSettingsDialog::TBattleSettingsDialog(const TBattleSettings& ParaSettings, int ParaWarriorCount,
                                             QWidget* ParaParent)
    : QDialog(ParaParent), mWarriorCount(ParaWarriorCount) {
  setObjectName(QStringLiteral("BattleSettingsDialog"));
  setWindowTitle(QStringLiteral("Battle settings"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  layout->addLayout(form);

  for (int row = 0; row < EditRowCount; ++row) {
    auto* edit = new QLineEdit;
    edit->setObjectName(QString::fromLatin1(EditRowLayout[row].mName));
    // Twelve characters still allow numbers too large for an int, such as 9999999999; ParseEdit()
    // refuses these.
    edit->setMaxLength(12);
    mEdit[static_cast<std::size_t>(row)] = edit;
    // The edit is made without a parent; adding it to the form hands it to the dialog, which then
    // deletes it.
    form->addRow(QString::fromLatin1(EditRowLayout[row].mLabel), edit);
    const auto editRow = static_cast<TEditRow>(row);
    connect(edit, &QLineEdit::textChanged, this, [this, editRow] { EditChange(editRow); });
  }

  mComboBoxBattleType = new QComboBox;
  mComboBoxBattleType->setObjectName(QStringLiteral("ComboBoxBattleType"));
  // The item order is relied on elsewhere: SetSettings() and Settings() take index 0 as a duel,
  // and the scoring items below are matched to their enumeration by index.
  mComboBoxBattleType->addItems({QStringLiteral("Duel: every pairing"), QStringLiteral("Multi: all at once")});
  form->addRow(QStringLiteral("Battle type:"), mComboBoxBattleType);
  mComboBoxScoring = new QComboBox;
  mComboBoxScoring->setObjectName(QStringLiteral("ComboBoxScoring"));
  mComboBoxScoring->addItems(
      {QStringLiteral("Wins only"), QStringLiteral("Wins plus ties"), QStringLiteral("Survivors")});
  form->addRow(QStringLiteral("Scoring:"), mComboBoxScoring);
  // Connected only after the items are in: adding the first item changes the current index, and
  // Validate() would then use mLabelProblem and mButtonOK while they are still null.
  connect(mComboBoxBattleType, &QComboBox::currentIndexChanged, this, [this] { Validate(); });
  connect(mComboBoxScoring, &QComboBox::currentIndexChanged, this, [this] { Validate(); });

  auto* presets = new QHBoxLayout;
  for (int preset = 0; preset < BattlePresetCount; ++preset) {
    auto* button = new QPushButton(QString::fromLatin1(BattlePresets[static_cast<std::size_t>(preset)].mCaption));
    button->setObjectName(QString::fromLatin1(PresetButtonName[preset]));
    // In a dialog, push buttons are auto-default, so without this Enter could press a preset
    // instead of OK.
    button->setAutoDefault(false);
    const TBattlePresetValues& values = BattlePresets[static_cast<std::size_t>(preset)];
    button->setToolTip(QStringLiteral("Core size %1, %2 cycles, %3 processes, length %4")
                           .arg(values.mCoreSize)
                           .arg(values.mMaxCycles)
                           .arg(values.mMaxProcesses)
                           .arg(values.mMaxWarriorSize));
    presets->addWidget(button);
    connect(button, &QPushButton::clicked, this,
            [this, preset] { PresetClick(static_cast<TBattlePreset>(preset)); });
  }
  presets->addStretch();
  form->addRow(QStringLiteral("Hill presets:"), presets);

  mLabelProblem = new QLabel;
  mLabelProblem->setObjectName(QStringLiteral("LabelProblem"));
  mLabelProblem->setWordWrap(true);
  mLabelProblem->setStyleSheet(QStringLiteral("color: #b00000;"));
  layout->addWidget(mLabelProblem);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
  mButtonOK = buttons->button(QDialogButtonBox::Ok);
  mButtonOK->setObjectName(QStringLiteral("ButtonOK"));
  QPushButton* defaults = buttons->addButton(QStringLiteral("Defaults"), QDialogButtonBox::ResetRole);
  defaults->setObjectName(QStringLiteral("ButtonDefaults"));
  defaults->setAutoDefault(false);
  connect(defaults, &QPushButton::clicked, this, &TBattleSettingsDialog::DefaultsClick);
  connect(buttons, &QDialogButtonBox::accepted, this, [this] {
    // Enter in an edit reaches here even while OK is disabled.
    if (mProblem.isEmpty()) accept();
  });
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);

  // Must come last, as it ends in Validate(), which needs the label and the OK button.
  SetSettings(ParaSettings);
}

void TBattleSettingsDialog::SetSettings(const TBattleSettings& ParaSettings) {
  // Each setText() below fires textChanged. Without the flag, half-filled values would be checked
  // and tied edits would move while the rest is still being written.
  mChangingSettings = true;
  SetEditValue(er_core_size, ParaSettings.mCoreSize);
  SetEditValue(er_cycles, ParaSettings.mMaxCycles);
  SetEditValue(er_processes, ParaSettings.mMaxProcesses);
  SetEditValue(er_max_length, ParaSettings.mMaxWarriorSize);
  SetEditValue(er_min_distance, ParaSettings.mMinDistance);
  SetEditValue(er_rounds, ParaSettings.mMaxRounds);
  SetEditValue(er_pspace_size, ParaSettings.mPSpaceSize);
  mComboBoxBattleType->setCurrentIndex(ParaSettings.mBattleType == sbt_duel ? 0 : 1);
  mComboBoxScoring->setCurrentIndex(static_cast<int>(ParaSettings.mScoringType));
  mChangingSettings = false;
  Validate();
}

// Callers set mChangingSettings first. EditChange() then ignores the new text, which is why the
// last value has to be recorded here.
void TBattleSettingsDialog::SetEditValue(TEditRow ParaRow, int ParaValue) {
  mEdit[static_cast<std::size_t>(ParaRow)]->setText(QString::number(ParaValue));
  mLastValue[static_cast<std::size_t>(ParaRow)] = ParaValue;
}

// Empty text, "12a" and numbers beyond the int range all fail. ParaValue is then left as it was,
// which Settings() relies on.
bool TBattleSettingsDialog::ParseEdit(TEditRow ParaRow, int& ParaValue, QString* ParaProblem) const {
  bool ok = false;
  const int value = mEdit[static_cast<std::size_t>(ParaRow)]->text().trimmed().toInt(&ok);
  if (ok) {
    ParaValue = value;
    return true;
  }
  if (ParaProblem != nullptr)
    *ParaProblem = QStringLiteral("The %1 must be a whole number.")
                       .arg(QString::fromLatin1(EditRowLayout[ParaRow].mWhat));
  return false;
}

// A field whose edit does not parse keeps its initial value from TBattleSettings. With the rounds
// edit empty, a click on a preset therefore fills in 100 rounds.
TBattleSettings TBattleSettingsDialog::Settings() const {
  TBattleSettings settings;
  int value = 0;
  const auto read = [&](TEditRow ParaRow, int& ParaField) {
    if (ParseEdit(ParaRow, value)) ParaField = value;
  };
  read(er_core_size, settings.mCoreSize);
  read(er_cycles, settings.mMaxCycles);
  read(er_processes, settings.mMaxProcesses);
  read(er_max_length, settings.mMaxWarriorSize);
  read(er_min_distance, settings.mMinDistance);
  read(er_rounds, settings.mMaxRounds);
  read(er_pspace_size, settings.mPSpaceSize);
  settings.mBattleType = mComboBoxBattleType->currentIndex() == 0 ? sbt_duel : sbt_multi;
  // A combo box without a selection reports -1, which is taken as the first item.
  settings.mScoringType = static_cast<TSimulatorScoringType>(std::max(mComboBoxScoring->currentIndex(), 0));
  return settings;
}

// Text that does not parse leaves mLastValue alone, so a tie survives an edit being cleared. From
// a core of 8000 and a P-space of 500, clearing the core size and typing 800 moves the P-space
// through 0 (8 / 16) and 5 (80 / 16) to 50.
void TBattleSettingsDialog::EditChange(TEditRow ParaRow) {
  if (mChangingSettings) return;
  int value = 0;
  if (ParseEdit(ParaRow, value)) {
    mChangingSettings = true;
    // Moves the follower only if it still holds the value derived from the leader's old number;
    // one that differs or does not parse stays as it is.
    const auto follow = [&](TEditRow ParaLeader, TEditRow ParaFollower, int ParaOld, int ParaNew) {
      int follower = 0;
      if (ParaRow == ParaLeader && ParseEdit(ParaFollower, follower) && follower == ParaOld)
        SetEditValue(ParaFollower, ParaNew);
    };
    // The P-space is a sixteenth of the core unless the player chose otherwise;
    // the distance between warriors their length, likewise.
    const int last = mLastValue[static_cast<std::size_t>(ParaRow)];
    follow(er_core_size, er_pspace_size, last / 16, value / 16);
    // Going from length 100 to 200 takes a distance of 100 along to 200, but leaves a distance of
    // 150 alone.
    follow(er_max_length, er_min_distance, last, value);
    mLastValue[static_cast<std::size_t>(ParaRow)] = value;
    // Cleared before Validate(), which would otherwise return without checking anything.
    mChangingSettings = false;
  }
  Validate();
}

void TBattleSettingsDialog::Validate() {
  if (mChangingSettings) return;
  QString problem;
  int value = 0;
  // Stops at the first edit that is not a number. The limits are checked only once all edits
  // parse, because Settings() would otherwise put initial values in place of the unreadable ones
  // and judge those.
  for (int row = 0; row < EditRowCount && problem.isEmpty(); ++row)
    ParseEdit(static_cast<TEditRow>(row), value, &problem);
  if (problem.isEmpty()) problem = CheckBattleSettings(Settings(), mWarriorCount);
  mProblem = problem;
  mLabelProblem->setText(mProblem);
  mLabelProblem->setVisible(!mProblem.isEmpty());
  mButtonOK->setEnabled(mProblem.isEmpty());
}

// Starts from the values shown, so the rounds, battle type and scoring chosen in the dialog
// outlast the preset.
void TBattleSettingsDialog::PresetClick(TBattlePreset ParaPreset) { SetSettings(WithPreset(Settings(), ParaPreset)); }

// Unlike a preset, this replaces rounds, battle type and scoring as well.
void TBattleSettingsDialog::DefaultsClick() { SetSettings(TBattleSettings::Defaults()); }

}  // namespace halvorn
