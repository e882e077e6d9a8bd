// The main window's assemblies: entries are assembled for the list in the
// background through their editors, one after the other in the order asked
// for, and Start waits for them, and for its check of the sources, without
// holding up the window.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "authoring/warrior_listing.h"
#include "ui/editor/background_compile.h"
#include "ui/editor/form_editor_main.h"

namespace halvorn {

namespace {

template <class T>
bool Contains(const std::vector<QPointer<T>>& ParaList, const T* ParaItem) {
  return ParaItem != nullptr && std::find(ParaList.begin(), ParaList.end(), ParaItem) != ParaList.end();
}

template <class T>
void Erase(std::vector<QPointer<T>>& ParaList, const T* ParaItem) {
  ParaList.erase(std::remove(ParaList.begin(), ParaList.end(), ParaItem), ParaList.end());
}

// The line of an assembler's messages that names the first error; else the first line.
QString FirstError(const QString& ParaMessages) {
  const QStringList lines = ParaMessages.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  for (const QString& line : lines)
    if (line.contains(QLatin1String("error"), Qt::CaseInsensitive)) return line.trimmed();
  return lines.isEmpty() ? QStringLiteral("It does not assemble.") : lines.front().trimmed();
}

template <class T>
void EraseGone(std::vector<QPointer<T>>& ParaList) {
  ParaList.erase(std::remove_if(ParaList.begin(), ParaList.end(), [](const QPointer<T>& p) { return p.isNull(); }),
                 ParaList.end());
}

}  // namespace

bool TFormMain::Assembling() const {
  return mStartWaiting ||
         std::any_of(mAssemblyPending.begin(), mAssemblyPending.end(), [](const auto& p) { return !p.isNull(); });
}

bool TFormMain::AssemblyPending(const TFormEditorMain* ParaEditor) const {
  return Contains(mAssemblyPending, ParaEditor);
}

bool TFormMain::CompilesPending() const {
  if (std::any_of(mAssemblyPending.begin(), mAssemblyPending.end(), [](const auto& p) { return !p.isNull(); }))
    return true;
  // A compile the player started in an editor window changes that warrior's code too.
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i)
    if (const auto* window = dynamic_cast<const TFormEditorMain*>(&mGUIWarriorManager->Warrior(i).Editor()))
      if (window->Compiling()) return true;
  return false;
}

int TFormMain::EntryIndexOf(const TFormEditorMain* ParaEditor) const {
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i)
    if (&mGUIWarriorManager->Warrior(i).Editor() == static_cast<const TWarriorEditor*>(ParaEditor)) return i;
  return -1;
}

void TFormMain::SetAssemblerPath(const std::string& ParaPath) {
  mAssemblerPath = ParaPath;
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i)
    mGUIWarriorManager->Warrior(i).Editor().RedcodeCompiler().SetAssemblerPath(ParaPath);
}

void TFormMain::RequestAssembly(int ParaIndex) {
  TWarriorEditor& editor = mGUIWarriorManager->Warrior(ParaIndex).Editor();
  auto* window = dynamic_cast<TFormEditorMain*>(&editor);
  if (window == nullptr) {
    // An editor without a window has no background compile.
    TRedcodeCompiler& compiler = editor.RedcodeCompiler();
    if (!compiler.Compile() || !compiler.Assembled()) compiler.Warrior() = TRedcodeWarrior();
    return;
  }
  // A newer request keeps the place of one still waiting, and gives up one
  // that runs: no result of the older one is shown.
  if (!AssemblyPending(window)) mAssemblyPending.emplace_back(window);
  mAssembliesAskedFor = true;
  Erase(mAssemblyCancelled, window);
  window->StartCompile();
  UpdateAssemblingStatus();
}

void TFormMain::EditorCompileFinished(TFormEditorMain* ParaEditor) {
  if (mFormDestroyed) return;
  if (AssemblyPending(ParaEditor)) {
    Erase(mAssemblyPending, ParaEditor);
    const bool cancelled = Contains(mAssemblyCancelled, ParaEditor);
    Erase(mAssemblyCancelled, ParaEditor);
    if (!ParaEditor->LastCompileAssembled()) {
      // The bridge would keep the warrior of an earlier assembly, made under
      // other settings, which must not fight as if it had assembled now.
      TRedcodeCompiler& compiler = ParaEditor->RedcodeCompiler();
      compiler.Warrior() = TRedcodeWarrior();
      ParaEditor->SynEditAssemblyBinary()->setText(QString::fromStdString(BuildWarriorListing(compiler.Warrior())));
      if (!cancelled) {
        mAssemblyFailed.emplace_back(ParaEditor);
        ParaEditor->setProperty(AssemblyFailureProperty, FirstError(ParaEditor->SynEditMessage()->text()));
      }
    } else {
      ParaEditor->setProperty(AssemblyFailureProperty, QVariant());
    }
    // A result comes whenever it is ready: the row the player selected stays so.
    const int selected = SelectedWarriorIndex();
    RefreshWarriorListView();
    if (selected >= 0 && selected < WarriorListView->topLevelItemCount())
      WarriorListView->setCurrentItem(WarriorListView->topLevelItem(selected));
    AssembliesChanged();
  } else if (ParaEditor->LastCompileAssembled()) {
    // The player's own compile in the editor window: its row shows the new
    // code at once, not when the window closes.
    ParaEditor->setProperty(AssemblyFailureProperty, QVariant());
    const int selected = SelectedWarriorIndex();
    RefreshWarriorListView();
    if (selected >= 0 && selected < WarriorListView->topLevelItemCount())
      WarriorListView->setCurrentItem(WarriorListView->topLevelItem(selected));
  }
  if (mStartWaiting) ContinueStartLater();
}

void TFormMain::AssembliesChanged() {
  EraseGone(mAssemblyPending);
  EraseGone(mAssemblyCancelled);
  UpdateAssemblingStatus();
  if (!mAssemblyPending.empty()) return;
  // The ones that did not assemble are opened on their diagnostics, once all
  // have ended, in the order they were asked for.
  if (!mAssembliesAskedFor) return;
  mAssembliesAskedFor = false;
  std::vector<QPointer<TFormEditorMain>> failed;
  failed.swap(mAssemblyFailed);
  for (const QPointer<TFormEditorMain>& editor : failed)
    if (!editor.isNull()) OpenWarriorEditor(EntryIndexOf(editor));
  emit AssembliesFinished();
  if (mStartWaiting) ContinueStartLater();
}

void TFormMain::CancelAssemblies() {
  mStartWaiting = false;
  if (mSourceCheckCompile) mSourceCheckCompile->Stop();
  mSourceChecked.clear();
  const std::vector<QPointer<TFormEditorMain>> pending = mAssemblyPending;
  for (const QPointer<TFormEditorMain>& editor : pending) {
    if (editor.isNull()) continue;
    if (!Contains(mAssemblyCancelled, editor.data())) mAssemblyCancelled.push_back(editor);
    // One still waiting ends at once; a running one when its assembler has stopped.
    editor->CancelCompile();
  }
  UpdateAssemblingStatus();
}

void TFormMain::UpdateAssemblingStatus() {
  if (LabelAssembling == nullptr) return;
  const bool busy = Assembling();
  if (!busy)
    LabelAssembling->clear();
  else if (mStartWaiting)
    LabelAssembling->setText(QStringLiteral("Assembling\u2026 The battle starts when it is done."));
  else
    LabelAssembling->setText(QStringLiteral("Assembling\u2026"));
  ButtonCancelAssembling->setVisible(busy);
  mCancelAssemblingShortcut->setEnabled(busy);
}

// ---- Start ----

void TFormMain::StartBattle() {
  if (mStartWaiting) return;  // Start already waits
  if (mGUIWarriorManager->WarriorCount() == 0) {
    statusBar()->showMessage(
        QStringLiteral("A battle needs warriors: add them with \"Warrior\" > \"Add from file...\" (Ctrl+O) or "
                       "\"Add sample\", drop .red files on the list, or write one with \"Warrior\" > \"New\"."));
    return;
  }
  mStartWaiting = true;
  mSourcesChecked.clear();
  mStaleSources.clear();
  ContinueStart();
}

void TFormMain::ContinueStartLater() {
  // From the event loop: not inside the handler of a compile whose turn has
  // not passed on yet, and never into a question asked there.
  QTimer::singleShot(0, this, [this] { ContinueStart(); });
}

void TFormMain::ContinueStart() {
  if (!mStartWaiting || mFormDestroyed) return;
  // The warriors' code may still change.
  if (CompilesPending() || (mSourceCheckCompile && mSourceCheckCompile->Busy())) {
    UpdateAssemblingStatus();
    return;
  }
  // A warrior whose code is not known to come from its source of now: its
  // source is assembled apart, under the warrior's settings.
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    auto* window = dynamic_cast<TFormEditorMain*>(&mGUIWarriorManager->Warrior(i).Editor());
    if (window == nullptr || Contains(mSourcesChecked, window)) continue;
    const TRedcodeCompiler& compiler = window->RedcodeCompiler();
    if (compiler.Warrior().Size() == 0 || compiler.InputText().empty() || compiler.Assembled()) continue;
    CheckSource(window);
    return;
  }
  mStartWaiting = false;
  UpdateAssemblingStatus();
  QList<int> stale;
  for (const QPointer<TFormEditorMain>& editor : mStaleSources)
    if (const int index = editor.isNull() ? -1 : EntryIndexOf(editor); index >= 0) stale << index;
  mStaleSources.clear();
  mSourcesChecked.clear();
  StartBattleNow(stale);
}

void TFormMain::CheckSource(TFormEditorMain* ParaEditor) {
  mSourcesChecked.emplace_back(ParaEditor);
  const TRedcodeCompiler& compiler = ParaEditor->RedcodeCompiler();
  // A check that cannot run (no assembler, no work folder) passes.
  if (!QFileInfo(QFile::decodeName(compiler.AssemblerPath().c_str())).isExecutable()) {
    ContinueStartLater();
    return;
  }
  if (!mSourceCheck) {
    try {
      mSourceCheck = std::make_unique<TRedcodeCompiler>();
    } catch (const std::exception&) {
      ContinueStartLater();
      return;
    }
    mSourceCheckCompile = std::make_unique<TBackgroundCompile>(*mSourceCheck);
    connect(mSourceCheckCompile.get(), &TBackgroundCompile::Finished, this,
            [this](TBackgroundCompile::TOutcome ParaOutcome, const TScriptRun& ParaRun) {
              bool assembles = true;
              if (ParaOutcome == TBackgroundCompile::co_ran) {
                try {
                  // The assembler writes no binary for a source that does not assemble.
                  if (mSourceCheck->EndCompile(ParaRun))
                    assembles = QFileInfo::exists(QFile::decodeName(mSourceCheck->OutputBinaryFilename().c_str()));
                } catch (const std::exception&) {
                }
              }
              if (!assembles && !mSourceChecked.isNull()) mStaleSources.push_back(mSourceChecked);
              mSourceChecked.clear();
              if (mStartWaiting) ContinueStartLater();
            });
  }
  mSourceCheck->SetAssemblerPath(compiler.AssemblerPath());
  mSourceCheck->SetBattleSettings(compiler.BattleSettings());
  mSourceCheck->SetTimeLimit(compiler.TimeLimit());
  mSourceChecked = ParaEditor;
  UpdateAssemblingStatus();
  mSourceCheckCompile->Start(compiler.InputText());
}

}  // namespace halvorn
