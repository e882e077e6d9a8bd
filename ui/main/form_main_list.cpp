// The warrior list as a whole: kept when the window closes and restored at the
// next start, and the previous list kept one step away when a benchmark
// pairing replaces it.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QTreeWidget>
#include <algorithm>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "sound/ini_file.h"
#include "ui/editor/form_editor_main.h"

namespace halvorn {

namespace {

// The list of the last session, beside the window's layout.
const char* const ListSection = "Warrior List";

}  // namespace

// Takes a snapshot in list order, one entry for each warrior, so an entry's position is the
// warrior's index. The text is the editor's, with changes not yet saved, and it is taken for
// warriors with a file too: SetListEntries compares it with what the file holds. A warrior whose
// editor is not a TFormEditorMain still gets an entry, with path and text empty.
std::vector<TFormMain::TListEntry> TFormMain::ListEntries() const {
  std::vector<TListEntry> entries;
  for (int i = 0; i < mGUIWarriorManager->WarriorCount(); ++i) {
    const auto* editor = dynamic_cast<const TFormEditorMain*>(&mGUIWarriorManager->Warrior(i).Editor());
    TListEntry entry;
    if (editor != nullptr) {
      entry.mPath = editor->CurrentFileName();
      entry.mText = editor->SynEditMain()->text();
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

// Replaces the whole list by the entries, in their order. An entry with a path is loaded from its
// file; one without is rebuilt from its text. The result names the files that no longer exist, so
// that the caller can report them in one message. ParaKeepEditedText may be true only if the
// entries with a path carry their text as well, otherwise an empty text would replace what the
// file gave.
QStringList TFormMain::SetListEntries(const std::vector<TListEntry>& ParaEntries, bool ParaKeepEditedText) {
  // Stopped first, as the warriors deleted below are also taken out of the simulator's battle.
  if (mRunning) StopBattle();
  // From the last to the first, so that the indices still to come stay valid. Manager, battle and
  // breakpoints are told of the same index in the same pass and stay in step.
  for (int i = mGUIWarriorManager->WarriorCount() - 1; i >= 0; --i) {
    mGUIWarriorManager->Delete(i);
    mSimulator->Battle().DeleteWarrior(i);
    BreakpointsWarriorDeleted(i);
  }
  AssembliesChanged();
  QStringList gone;
  for (const TListEntry& entry : ParaEntries) {
    if (!entry.mPath.isEmpty()) {
      if (!QFileInfo(entry.mPath).isFile()) {
        gone << QDir::toNativeSeparators(entry.mPath);
        continue;
      }
      // Any result but 1 means that nothing was added, and AddWarriorsFromFiles has reported why.
      // Skipping here matters: the last warrior of the list, used below, would be that of an
      // earlier entry.
      if (AddWarriorsFromFiles({entry.mPath}) != 1) continue;
      // Changes not yet saved come back with it.
      auto* editor = dynamic_cast<TFormEditorMain*>(&mGUIWarriorManager->Warrior(mGUIWarriorManager->WarriorCount() - 1).Editor());
      if (ParaKeepEditedText && editor != nullptr && editor->SynEditMain()->text() != entry.mText) {
        editor->SynEditMain()->setText(entry.mText);
        // The assembly requested while the file was added was for the file's text; the editor now
        // holds another.
        RequestAssembly(mGUIWarriorManager->WarriorCount() - 1);
      }
      continue;
    }
    // A warrior never saved: its text.
    mGUIWarriorManager->Add();
    const int index = mGUIWarriorManager->WarriorCount() - 1;
    TGUIWarrior& added = mGUIWarriorManager->Warrior(index);
    // The warrior and its editor each get the text: ListEntries reads it back from the editor.
    added.SetText(entry.mText.toStdString());
    if (auto* editor = dynamic_cast<TFormEditorMain*>(&added.Editor())) editor->SynEditMain()->setText(entry.mText);
    // The warrior just added may change the number of warriors the others are assembled for, and
    // its own compiler needs the battle's settings before its assembly is requested.
    ReassembleForNextBattle();
    if (!entry.mText.isEmpty()) RequestAssembly(index);
  }
  RefreshWarriorListView();
  return gone;
}

// For a warrior with a file only the path is written, so edits not saved to that file are not part
// of the stored list. Count, "File n" and "Text n" are what RestoreWarriorList reads back, with n
// starting at 1.
void TFormMain::SaveWarriorList() {
  TIniFile ini;
  const std::string path = QFile::encodeName(BattleSettingsFilePath()).toStdString();
  ini.Load(path);  // the other sections stay
  const std::vector<TListEntry> entries = ListEntries();
  // Read before the new count overwrites it: the loop needs the old one to find entries left over
  // from a longer list.
  const int before = ini.ReadInteger(ListSection, "Count", 0);
  ini.WriteInteger(ListSection, "Count", static_cast<int>(entries.size()));
  // Runs over the longer of the two lists. With 5 warriors stored before and 3 now, numbers 1 to 3
  // are written and 4 and 5 are emptied. A negative stored count is taken as 0, since as a size it
  // would become huge.
  for (int i = 0; i < static_cast<int>(std::max<std::size_t>(entries.size(), static_cast<std::size_t>(std::max(before, 0)))); ++i) {
    const std::string number = std::to_string(i + 1);
    const TListEntry* entry = i < static_cast<int>(entries.size()) ? &entries[static_cast<std::size_t>(i)] : nullptr;
    // Files by path; a warrior never saved by its text, kept on one line.
    ini.WriteString(ListSection, "File " + number, entry != nullptr ? entry->mPath.toStdString() : std::string());
    // Percent encoding turns a line break into %0A, so a text of several lines fits one value. If
    // there is a path, the text is left empty.
    ini.WriteString(ListSection, "Text " + number,
                    entry != nullptr && entry->mPath.isEmpty() ? entry->mText.toUtf8().toPercentEncoding().toStdString()
                                                               : std::string());
  }
  SaveBreakpoints(ini);
  // The directory may not exist yet, and the file is written into it below.
  QDir().mkpath(QFileInfo(BattleSettingsFilePath()).absolutePath());
  std::string error;
  if (!ini.Save(path, error)) qWarning("The warrior list was not saved: %s", error.c_str());
}

// Returns how many warriors the list holds afterwards, which can be fewer than were stored, or 0
// if the file can't be loaded or holds no entries.
int TFormMain::RestoreWarriorList() {
  TIniFile ini;
  if (!ini.Load(QFile::encodeName(BattleSettingsFilePath()).toStdString())) return 0;
  // A damaged count is kept within 0 to 10000, so it can't drive the loop below without end.
  const int count = std::clamp(ini.ReadInteger(ListSection, "Count", 0), 0, 10000);
  std::vector<TListEntry> entries;
  for (int i = 0; i < count; ++i) {
    const std::string number = std::to_string(i + 1);
    TListEntry entry;
    entry.mPath = QString::fromStdString(ini.ReadString(ListSection, "File " + number).value_or(std::string()));
    // Mirrors SaveWarriorList: the text counts only where there is no path.
    if (entry.mPath.isEmpty())
      entry.mText = QString::fromUtf8(
          QByteArray::fromPercentEncoding(QByteArray::fromStdString(ini.ReadString(ListSection, "Text " + number).value_or(std::string()))));
    entries.push_back(std::move(entry));
  }
  // Leaves before SetListEntries, which would clear the list even with nothing to put in it.
  if (entries.empty()) return 0;
  // False, because entries with a path were read without a text; with true, each such editor would
  // be emptied.
  const QStringList gone = SetListEntries(entries, false);
  // After the list is filled: SetListEntries reports each warrior it deletes to the breakpoints,
  // and those restored here are meant for the new warriors.
  RestoreBreakpoints(ini);
  // One message for all the files that have gone away, not one each.
  if (!gone.isEmpty())
    ReportProblem(QStringLiteral("These warriors of the last session are no longer there and were left out of the "
                                 "list:\n%1")
                      .arg(gone.join(QLatin1Char('\n'))));
  return mGUIWarriorManager->WarriorCount();
}

// Asks only; replacing the list is left to the caller, who must do it after a true result. The
// snapshot for "Restore previous list" is taken here, while the old list is still in place, and a
// refusal leaves an earlier snapshot untouched.
bool TFormMain::AskToReplaceList(const QString& ParaPairing) {
  const int count = mGUIWarriorManager->WarriorCount();
  QStringList names;
  // Names at most 8 warriors to keep the question short: a list of 10 shows 8 names and an
  // ellipsis, while the count in the text still says 10.
  for (int i = 0; i < count && i < 8; ++i)
    names << QString::fromStdString(mGUIWarriorManager->Warrior(i).Name());
  if (count > 8) names << QStringLiteral("\u2026");
  const QString text =
      count == 0 ? QStringLiteral("Load the pairing %1 into the warrior list?").arg(ParaPairing)
                 : QStringLiteral("Load the pairing %1 into the warrior list?\n\nIt replaces the %2 warrior(s) listed "
                                  "now (%3). \"Warrior\" > \"Restore previous list\" brings them back.")
                       .arg(ParaPairing)
                       .arg(count)
                       .arg(names.join(QStringLiteral(", ")));
  const QMessageBox::StandardButton answer =
      mReplaceListQuestion ? mReplaceListQuestion(text)
                           : QMessageBox::question(this, windowTitle(), text, QMessageBox::Yes | QMessageBox::No,
                                                   QMessageBox::Yes);
  if (answer != QMessageBox::Yes) return false;
  mPreviousList = ListEntries();
  MenuItemRestorePreviousList->setEnabled(true);
  return true;
}

void TFormMain::RestorePreviousListClick() {
  // Nothing has been replaced yet in this session.
  if (!mPreviousList) return;
  // One step either way: the list replaced now is the previous one then.
  const std::vector<TListEntry> previous = *mPreviousList;
  mPreviousList = ListEntries();
  // True, as these entries come from ListEntries and carry the editors' texts, so unsaved edits
  // return as well.
  const QStringList gone = SetListEntries(previous, true);
  if (!gone.isEmpty())
    ReportProblem(QStringLiteral("These warriors are no longer there and were left out of the list:\n%1")
                      .arg(gone.join(QLatin1Char('\n'))));
}

}  // namespace halvorn
