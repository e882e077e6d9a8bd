// The main window's side of the benchmark window: opening it on the list and the
// battle settings, and loading a pairing of its results for watching.
#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/simulator.h"
#include "ui/benchmark/benchmark_dialog.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/form_main.h"

#include <QFile>
#include <QFileInfo>

namespace halvorn {

cli::TBattleWarrior TFormMain::ListWarriorCode(int ParaIndex, const TBattleSettings& ParaSettings) const {
  const TGUIWarrior& entry = mGUIWarriorManager->Warrior(ParaIndex);
  const TRedcodeWarrior& source = entry.Editor().RedcodeCompiler().Warrior();
  cli::TBattleWarrior warrior;
  // Named in the results as a folder's opponents are: by full path, which finds the
  // file again (none for a warrior never saved).
  const auto* editor = dynamic_cast<const TFormEditorMain*>(&entry.Editor());
  if (editor != nullptr && !editor->CurrentFileName().isEmpty())
    warrior.mFile = QFile::encodeName(QFileInfo(editor->CurrentFileName()).absoluteFilePath()).toStdString();
  warrior.mName = source.Name();
  warrior.mAuthor = source.Author();
  warrior.mInstructionStart = WarpAround(source.InstructionStart(), ParaSettings.mCoreSize);
  bool valid = true;
  for (int m = 0; m < source.Size(); ++m) {
    Tinstruction cell{};
    valid = valid && ConvertRedcodeInstruction(*source.Instruction(m), ParaSettings.mCoreSize, cell);
    warrior.mCode.push_back(cell);
  }
  if (!valid) warrior.mCode.clear();
  return warrior;
}

void TFormMain::BenchmarkClick() {
  // The code each entry assembled for the list, as a battle here would load it.
  const TBattleSettings settings = NextBattleSettings();
  std::vector<TBenchmarkDialog::TListWarrior> list;
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    TBenchmarkDialog::TListWarrior warrior;
    warrior.mName = QString::fromUtf8(mGUIWarriorManager->Warrior(i).Name().c_str());
    warrior.mWarrior = ListWarriorCode(i, settings);
    list.push_back(std::move(warrior));
  }
  // Not modal: a battle can be watched in this window while the benchmark runs.
  auto* dialog = new TBenchmarkDialog(list, settings, this);
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  dialog->SetLoadPairing([this](const TBenchmarkDialog::TSide& ParaA, const TBenchmarkDialog::TSide& ParaB) {
    LoadBenchmarkPairing(ParaA.mListIndex, ParaA.mName, ParaA.mFile, ParaB.mListIndex, ParaB.mName, ParaB.mFile);
  });
  dialog->show();
}

void TFormMain::LoadBenchmarkPairing(int ParaListIndexA, const QString& ParaNameA, const QString& ParaFileA,
                                     int ParaListIndexB, const QString& ParaNameB, const QString& ParaFileB) {
  // A list entry is still the one the benchmark played only while it keeps its place and name.
  const auto stillListed = [this](int ParaIndex, const QString& ParaName) {
    return ParaIndex >= 0 && ParaIndex < mGUIWarriorManager->WarriorCount() &&
           QString::fromUtf8(mGUIWarriorManager->Warrior(ParaIndex).Name().c_str()) == ParaName;
  };
  for (const auto& [index, name] : {std::pair{ParaListIndexA, ParaNameA}, std::pair{ParaListIndexB, ParaNameB}})
    if (index >= 0 && !stillListed(index, name)) {
      ReportProblem(QStringLiteral("%1 is no longer in the list as it was; run the benchmark again.").arg(name));
      return;
    }
  // The player's list goes: asked first, and kept one step away.
  if (!AskToReplaceList(QStringLiteral("%1 against %2").arg(ParaNameA.isEmpty() ? QFileInfo(ParaFileA).fileName() : ParaNameA,
                                                             ParaNameB.isEmpty() ? QFileInfo(ParaFileB).fileName() : ParaNameB)))
    return;
  if (mRunning) StopBattle();
  for (int i = mGUIWarriorManager->WarriorCount() - 1; i >= 0; --i) {
    if (i == ParaListIndexA || i == ParaListIndexB) continue;
    mGUIWarriorManager->Delete(i);
    mSimulator->Battle().DeleteWarrior(i);
    BreakpointsWarriorDeleted(i);
  }
  AssembliesChanged();
  RefreshWarriorListView();
  QStringList files;
  if (ParaListIndexA < 0) files << ParaFileA;
  if (ParaListIndexB < 0) files << ParaFileB;
  if (!files.isEmpty()) AddWarriorsFromFiles(files);
}

}  // namespace halvorn
