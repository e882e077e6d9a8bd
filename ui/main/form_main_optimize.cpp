// The main window's side of the optimiser's window: opening it on the selected
// warrior, the rest of the list and the battle settings, and opening a variant it
// found in an editor.
#include "authoring/gui_warrior.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/form_main.h"
#include "ui/optimize/optimize_dialog.h"

#include <QFileInfo>
#include <QTreeWidget>

namespace halvorn {

void TFormMain::OptimizeClick() {
  int selected = SelectedWarriorIndex();
  if (selected < 0 && mGUIWarriorManager->WarriorCount() == 1) selected = 0;
  if (selected < 0) {
    ReportProblem(QStringLiteral("Select the warrior to optimize in the list."));
    return;
  }
  const TBattleSettings settings = NextBattleSettings();
  TGUIWarrior& entry = mGUIWarriorManager->Warrior(selected);
  TOptimizeDialog::TWarriorSource warrior;
  warrior.mName = QString::fromUtf8(entry.Name().c_str());
  // The editor's text as it stands, saved or not: what the player is working on.
  if (auto* editor = dynamic_cast<TFormEditorMain*>(&entry.Editor())) {
    warrior.mSource = editor->SynEditMain()->text().toStdString();
    warrior.mFile = editor->CurrentFileName().toStdString();
  } else {
    warrior.mSource = entry.Text();
  }
  std::vector<TOptimizeDialog::TListWarrior> others;
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    if (i == selected) continue;
    others.push_back({QString::fromUtf8(mGUIWarriorManager->Warrior(i).Name().c_str()), ListWarriorCode(i, settings)});
  }
  // Not modal: a battle can be watched in this window while the search runs.
  auto* dialog = new TOptimizeDialog(warrior, others, settings, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetOpenVariant(
      [this](const QString& ParaName, const std::string& ParaSource) { OpenOptimizedVariant(ParaName, ParaSource); });
  dialog->show();
}

void TFormMain::OpenOptimizedVariant(const QString& ParaName, const std::string& ParaSource) {
  mGUIWarriorManager->Add();
  const int index = mGUIWarriorManager->WarriorCount() - 1;
  TGUIWarrior& entry = mGUIWarriorManager->Warrior(index);
  entry.SetName(ParaName.toStdString());
  entry.SetText(ParaSource);
  if (auto* editor = dynamic_cast<TFormEditorMain*>(&entry.Editor())) {
    editor->SynEditMain()->setText(QString::fromUtf8(ParaSource.data(), static_cast<qsizetype>(ParaSource.size())));
    // No file: "Save" asks where, as for a new warrior.
  }
  ReassembleForNextBattle();
  RequestAssembly(index);
  RefreshWarriorListView();
  OpenWarriorEditor(index);
}

}  // namespace halvorn
