// The "Breakpoints" panel: every breakpoint of the window in one list, with
// Enable, Disable and Delete for the selected ones, and a row that adds any kind
// (a cell executed or written, a process count, a death, a round's end, a cycle,
// a P-space cell written). Warriors are named by their list position.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <optional>
#include <vector>

#include "engine/breakpoints.h"

class QComboBox;
class QLineEdit;
class QPushButton;
class QTreeWidget;

namespace halvorn {

// A breakpoint as one line of text and back, for keeping it with the warrior list.
QString BreakpointToText(const TBreakpoint& ParaBreakpoint);
std::optional<TBreakpoint> BreakpointFromText(const QString& ParaText);
// The source line (from 1) of each instruction of each of the list's warriors, as
// last assembled: what names a breakpoint on a warrior's code for the player.
using TWarriorCodeLines = std::vector<std::vector<int>>;
// What the breakpoint watches for, in words (ParaNames: the list's warrior names).
QString BreakpointDescription(const TBreakpoint& ParaBreakpoint, const QStringList& ParaNames,
                              const TWarriorCodeLines& ParaCodeLines = {});
// The status line of a hit: the breakpoint, the warrior, the cell and the cycle.
QString BreakpointHitText(const TBreakpoint& ParaBreakpoint, const TBreakpointHit& ParaHit,
                          const QStringList& ParaNames, const TWarriorCodeLines& ParaCodeLines = {});

class TBreakpointsPanel : public QWidget {
  Q_OBJECT

 public:
  explicit TBreakpointsPanel(QWidget* ParaParent = nullptr);

  const std::vector<TBreakpoint>& Breakpoints() const { return mBreakpoints; }
  void SetBreakpoints(std::vector<TBreakpoint> ParaBreakpoints);
  void Add(const TBreakpoint& ParaBreakpoint);
  // The list's warriors, for the descriptions and the add row.
  void SetWarriorNames(const QStringList& ParaNames, const TWarriorCodeLines& ParaCodeLines = {});

  // The selected rows enabled, disabled, deleted.
  void EnableSelected(bool ParaEnabled);
  void DeleteSelected();
  // The add row's choice added.
  void AddFromRow();

  QTreeWidget* List() const { return mList; }
  QComboBox* KindBox() const { return mKind; }
  QLineEdit* NumberEdit() const { return mNumber; }
  QComboBox* WarriorBox() const { return mWarrior; }

 signals:
  void BreakpointsChanged();

 private:
  void Fill();
  std::vector<int> SelectedRows() const;

  std::vector<TBreakpoint> mBreakpoints;
  QStringList mNames;
  TWarriorCodeLines mCodeLines;
  QTreeWidget* mList = nullptr;
  QComboBox* mKind = nullptr;
  QLineEdit* mNumber = nullptr;
  QComboBox* mWarrior = nullptr;
};

}  // namespace halvorn
