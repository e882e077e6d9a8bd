// The dialog of "Battle" > "Settings...": the battle's limits, its type and
// scoring rule, with the presets of the common hills. Every change is checked at
// once; OK stays disabled, with the reason shown, while the values cannot run.
#pragma once

#include <QDialog>
#include <QString>
#include <array>

#include "ui/main/battle_settings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace halvorn {

class TBattleSettingsDialog : public QDialog {
  Q_OBJECT

 public:
  // The rows of the number edits, in the dialog's order.
  enum TEditRow : int {
    er_core_size = 0,
    er_cycles,
    er_processes,
    er_max_length,
    er_min_distance,
    er_rounds,
    er_pspace_size
  };
  static constexpr int EditRowCount = 7;

  // ParaWarriorCount is the number of listed warriors, all of which a multi
  // battle must hold.
  TBattleSettingsDialog(const TBattleSettings& ParaSettings, int ParaWarriorCount,
                        QWidget* ParaParent = nullptr);

  // Shows ParaSettings in the controls.
  void SetSettings(const TBattleSettings& ParaSettings);
  // The values shown; they can run only while Problem() is empty.
  TBattleSettings Settings() const;
  // Why the values shown cannot run; empty when they can.
  const QString& Problem() const { return mProblem; }

  void PresetClick(TBattlePreset ParaPreset);
  void DefaultsClick();

  QLineEdit* Edit(TEditRow ParaRow) const { return mEdit[static_cast<std::size_t>(ParaRow)]; }
  QComboBox* ComboBoxBattleType() const { return mComboBoxBattleType; }
  QComboBox* ComboBoxScoring() const { return mComboBoxScoring; }
  QLabel* LabelProblem() const { return mLabelProblem; }
  QPushButton* ButtonOK() const { return mButtonOK; }

 private:
  void EditChange(TEditRow ParaRow);
  void Validate();
  // The edit's value; false, with ParaProblem set, when it is not a whole number.
  bool ParseEdit(TEditRow ParaRow, int& ParaValue, QString* ParaProblem = nullptr) const;
  void SetEditValue(TEditRow ParaRow, int ParaValue);

  int mWarriorCount;
  QString mProblem;
  // Re-entry guard: edits changed by the dialog itself do not follow each other.
  bool mChangingSettings = false;
  // The last whole numbers seen in the edits: the P-space size follows the core
  // size, and the minimum distance the maximum length, while they were tied.
  std::array<int, EditRowCount> mLastValue{};
  std::array<QLineEdit*, EditRowCount> mEdit{};
  QComboBox* mComboBoxBattleType = nullptr;
  QComboBox* mComboBoxScoring = nullptr;
  QLabel* mLabelProblem = nullptr;
  QPushButton* mButtonOK = nullptr;
};

}  // namespace halvorn
