// The main window's side of the benchmark window: opening it on the list and the
// battle settings, and loading a pairing of its results for watching.
#include <QMessageBox>

#include "authoring/gui_warrior.h"
#include "engine/simulator.h"
#include "ui/benchmark/benchmark_dialog.h"
#include "ui/main/form_main.h"

namespace halvorn {

void TFormMain::BenchmarkClick() {
  std::vector<TBenchmarkDialog::TListWarrior> list;
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    const TGUIWarrior& warrior = mGUIWarriorManager->Warrior(i);
    list.push_back({QString::fromUtf8(warrior.Name().c_str()), warrior.Text()});
  }
  // Not modal: a battle can be watched in this window while the benchmark runs.
  auto* dialog = new TBenchmarkDialog(list, NextBattleSettings(), this);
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
      QMessageBox::warning(this, windowTitle(),
                           QStringLiteral("%1 is no longer in the list as it was; run the benchmark again.").arg(name));
      return;
    }
  if (mRunning) StopBattle();
  for (int i = mGUIWarriorManager->WarriorCount() - 1; i >= 0; --i) {
    if (i == ParaListIndexA || i == ParaListIndexB) continue;
    mGUIWarriorManager->Delete(i);
    mSimulator->Battle().DeleteWarrior(i);
  }
  RefreshWarriorListView();
  QStringList files;
  if (ParaListIndexA < 0) files << ParaFileA;
  if (ParaListIndexB < 0) files << ParaFileB;
  if (!files.isEmpty()) AddWarriorsFromFiles(files);
}

}  // namespace halvorn
