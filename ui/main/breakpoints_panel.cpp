// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/breakpoint_watch.h"
#include "ui/main/breakpoints_panel.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace halvorn {

namespace {

// Ties a kind to the word saved for it and to the caption shown for it, so both directions of the
// text conversion and the add row's box work from one table.
struct TKindText {
  TBreakpointKind mKind;
  const char* mKey;      // as kept in the settings file
  const char* mCaption;  // in the add row
};
// The order here is the order of the add row's box. BreakpointFromText accepts no keys but these,
// so renaming one makes lines saved with the old word unreadable, while captions can change
// freely. A kind without an entry could not be added by hand and would be saved as "executed".
constexpr TKindText KindTexts[] = {
    {bpk_executed, "executed", "Cell executed"},
    {bpk_written, "written", "Cell written"},
    {bpk_processes, "processes", "Process count reaches"},
    {bpk_dies, "dies", "Warrior dies"},
    {bpk_round_ends, "round", "Round ends"},
    {bpk_cycle, "cycle", "Cycle reached"},
    {bpk_pspace_written, "pspace", "P-space cell written"},
};

// Indexes count from 0 and are shown from 1: index 1 of {"Duck", "Stone"} gives "warrior 2
// (Stone)". An empty name or an index past the list leaves just "warrior 2", and any negative
// index means any warrior.
QString WarriorName(int ParaWarrior, const QStringList& ParaNames) {
  if (ParaWarrior < 0) return QStringLiteral("any warrior");
  const QString name = ParaWarrior < ParaNames.size() ? ParaNames[ParaWarrior] : QString();
  return name.isEmpty() ? QStringLiteral("warrior %1").arg(ParaWarrior + 1)
                        : QStringLiteral("warrior %1 (%2)").arg(ParaWarrior + 1).arg(name);
}

// A cell of the core, or of a warrior's code by its offset there (0 for the first
// instruction, as the assembler counts its start) and the source line it came from.
QString CellText(int ParaWhere, int ParaWarrior, const TWarriorCodeLines& ParaCodeLines) {
  // One number carries two ranges: below BreakpointInWarriorCode it is a core cell, from there on
  // an offset into a warrior's code. BreakpointInWarriorCode + 3 is therefore offset 3.
  if (ParaWhere < BreakpointInWarriorCode) return QStringLiteral("cell %1").arg(ParaWhere);
  const int offset = ParaWhere - BreakpointInWarriorCode;
  const auto warrior = static_cast<std::size_t>(ParaWarrior);
  // A line number needs a definite warrior and an offset within its known lines. The sign test
  // comes first because -1 turns into a huge index when cast to an unsigned type.
  if (ParaWarrior >= 0 && warrior < ParaCodeLines.size() && offset < static_cast<int>(ParaCodeLines[warrior].size()))
    return QStringLiteral("line %1 (offset %2 of its code)")
        .arg(ParaCodeLines[warrior][static_cast<std::size_t>(offset)])
        .arg(offset);
  return QStringLiteral("offset %1 of its code").arg(offset);
}

}  // namespace

// Writes kind, place, warrior and enabled flag, separated by spaces: "written 120 -1 1" is an
// enabled breakpoint on writes to cell 120 by any warrior. An offset into a warrior's code is
// saved with BreakpointInWarriorCode still added, so changing that constant changes what saved
// lines mean.
QString BreakpointToText(const TBreakpoint& ParaBreakpoint) {
  const char* key = "executed";
  for (const TKindText& k : KindTexts)
    if (k.mKind == ParaBreakpoint.mKind) key = k.mKey;
  return QStringLiteral("%1 %2 %3 %4")
      .arg(QLatin1String(key))
      .arg(ParaBreakpoint.mWhere)
      .arg(ParaBreakpoint.mWarrior)
      .arg(ParaBreakpoint.mEnabled ? 1 : 0);
}

// Reads what BreakpointToText writes and gives nullopt for a line that is not fully valid, so a
// caller never gets a half-filled breakpoint. Repeated spaces between the fields do no harm.
std::optional<TBreakpoint> BreakpointFromText(const QString& ParaText) {
  const QStringList parts = ParaText.split(QLatin1Char(' '), Qt::SkipEmptyParts);
  if (parts.size() != 4) return std::nullopt;
  TBreakpoint bp;
  bool known = false;
  for (const TKindText& k : KindTexts)
    if (parts[0] == QLatin1String(k.mKey)) {
      bp.mKind = k.mKind;
      known = true;
    }
  bool okWhere = false, okWarrior = false, okEnabled = false;
  bp.mWhere = parts[1].toInt(&okWhere);
  bp.mWarrior = parts[2].toInt(&okWarrior);
  const int enabled = parts[3].toInt(&okEnabled);
  // toInt gives 0 on failure, which is also a valid cell and warrior, so only the flags tell a bad
  // field from a real zero. The one negative number allowed is -1 in the warrior field.
  if (!known || !okWhere || !okWarrior || !okEnabled || bp.mWhere < 0 || bp.mWarrior < -1) return std::nullopt;
  bp.mEnabled = enabled != 0;
  return bp;
}

QString BreakpointDescription(const TBreakpoint& ParaBreakpoint, const QStringList& ParaNames,
                              const TWarriorCodeLines& ParaCodeLines) {
  const TBreakpoint& bp = ParaBreakpoint;
  const QString who = WarriorName(bp.mWarrior, ParaNames);
  // Worked out for every kind, but used only by the executed and written cases; the others read
  // mWhere as their own sort of number.
  const QString cell = CellText(bp.mWhere, bp.mWarrior, ParaCodeLines);
  switch (bp.mKind) {
    case bpk_executed:
      return bp.mWhere >= BreakpointInWarriorCode
                 ? QStringLiteral("Break when %1 executes %2").arg(who, cell)
                 : QStringLiteral("Break when %1 is executed (by %2)").arg(cell, who);
    case bpk_written:
      // With an offset, the warrior named is the owner of the code and not the writer; with a core
      // cell it is the writer.
      return bp.mWhere >= BreakpointInWarriorCode
                 ? QStringLiteral("Break when %1 of %2 is written").arg(cell, who)
                 : QStringLiteral("Break when %1 is written (by %2)").arg(cell, who);
    case bpk_processes:
      // For this kind mWhere is a number of processes, not a place.
      return QStringLiteral("Break when %1 has %2 processes").arg(who).arg(bp.mWhere);
    case bpk_dies:
      return QStringLiteral("Break when %1 dies").arg(who);
    case bpk_round_ends:
      return QStringLiteral("Break when a round ends");
    case bpk_cycle:
      return QStringLiteral("Break at cycle %1").arg(bp.mWhere);
    case bpk_pspace_written:
      return QStringLiteral("Break when P-space cell %1 of %2 is written").arg(bp.mWhere).arg(who);
  }
  return {};
}

QString BreakpointHitText(const TBreakpoint& ParaBreakpoint, const TBreakpointHit& ParaHit,
                          const QStringList& ParaNames, const TWarriorCodeLines& ParaCodeLines) {
  const QString what = BreakpointDescription(ParaBreakpoint, ParaNames, ParaCodeLines);
  // The end of a round is reported without a warrior, cell or cycle, so it returns before those
  // parts are put together.
  if (ParaBreakpoint.mKind == bpk_round_ends)
    return QStringLiteral("Breakpoint %1 hit: %2 (round %3 ended).").arg(ParaHit.mBreakpoint + 1).arg(what).arg(ParaHit.mRound);
  const QString where = ParaBreakpoint.mKind == bpk_pspace_written ? QStringLiteral("P-space cell %1").arg(ParaHit.mCell)
                                                                   : QStringLiteral("cell %1").arg(ParaHit.mCell);
  return QStringLiteral("Breakpoint %1 hit: %2. %3 at %4, cycle %5 of round %6.")
      .arg(ParaHit.mBreakpoint + 1)
      .arg(what)
      .arg(WarriorName(ParaHit.mWarrior, ParaNames).replace(0, 1, QStringLiteral("W")))
      .arg(where)
      .arg(ParaHit.mCycle)
      .arg(ParaHit.mRound);
}

namespace {

// A list that asks for a few rows' height: a player has a handful of breakpoints,
// and the dock's first height comes from here.
class TCompactTree : public QTreeWidget {
 public:
  // Asks for the header, four rows of text height plus 4 pixels each, and the frame at top and
  // bottom. With a font 16 pixels high the rows take 4 * (16 + 4) = 80. It is only the preferred
  // height; the layout can still stretch the list.
  QSize sizeHint() const override {
    const int rows = 4;
    return {QTreeWidget::sizeHint().width(),
            header()->sizeHint().height() + rows * (fontMetrics().height() + 4) + 2 * frameWidth()};
  }
};

}  // namespace

TBreakpointsPanel::TBreakpointsPanel(QWidget* ParaParent) : QWidget(ParaParent) {
  setObjectName(QStringLiteral("BreakpointsPanel"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(4, 4, 4, 4);
  mList = new TCompactTree;
  mList->setObjectName(QStringLiteral("BreakpointList"));
  mList->setColumnCount(2);
  mList->setHeaderLabels({QStringLiteral("On"), QStringLiteral("Breakpoint")});
  mList->setRootIsDecorated(false);
  mList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  mList->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  mList->header()->setStretchLastSection(true);
  layout->addWidget(mList, 1);
  // A click on a row's box turns the breakpoint on or off.
  connect(mList, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* ParaItem, int ParaColumn) {
    if (ParaColumn != 0) return;
    const int row = mList->indexOfTopLevelItem(ParaItem);
    // Row numbers double as indexes into mBreakpoints, which holds because Fill makes one item per
    // breakpoint in the same order.
    if (row < 0 || row >= static_cast<int>(mBreakpoints.size())) return;
    const bool on = ParaItem->checkState(0) == Qt::Checked;
    // A change that leaves the box as it was must not announce a change of the breakpoints.
    if (mBreakpoints[static_cast<std::size_t>(row)].mEnabled == on) return;
    mBreakpoints[static_cast<std::size_t>(row)].mEnabled = on;
    emit BreakpointsChanged();
  });

  auto* buttons = new QHBoxLayout;
  // Each call appends to the row, so the order of the calls below is the order of the buttons on
  // screen.
  const auto button = [&](const QString& ParaCaption, const char* ParaName) {
    auto* b = new QPushButton(ParaCaption);
    b->setObjectName(QString::fromLatin1(ParaName));
    buttons->addWidget(b);
    return b;
  };
  connect(button(QStringLiteral("Enable"), "ButtonBreakpointEnable"), &QPushButton::clicked, this,
          [this] { EnableSelected(true); });
  connect(button(QStringLiteral("Disable"), "ButtonBreakpointDisable"), &QPushButton::clicked, this,
          [this] { EnableSelected(false); });
  connect(button(QStringLiteral("Delete"), "ButtonBreakpointDelete"), &QPushButton::clicked, this,
          &TBreakpointsPanel::DeleteSelected);
  buttons->addSpacing(12);

  // One row under the list, so that the dock takes little of the core picture's height.
  QHBoxLayout* add = buttons;
  mKind = new QComboBox;
  mKind->setObjectName(QStringLiteral("BreakpointKind"));
  // The kind travels as item data, so AddFromRow does not depend on the position in the box.
  for (const TKindText& k : KindTexts) mKind->addItem(QString::fromLatin1(k.mCaption), static_cast<int>(k.mKind));
  mNumber = new QLineEdit;
  mNumber->setObjectName(QStringLiteral("BreakpointNumber"));
  mNumber->setPlaceholderText(QStringLiteral("cell, count, cycle"));
  mNumber->setMinimumWidth(mNumber->fontMetrics().horizontalAdvance(QLatin1Char('0')) * 18);
  mWarrior = new QComboBox;
  mWarrior->setObjectName(QStringLiteral("BreakpointWarrior"));
  auto* addButton = new QPushButton(QStringLiteral("Add"));
  addButton->setObjectName(QStringLiteral("ButtonBreakpointAdd"));
  connect(addButton, &QPushButton::clicked, this, &TBreakpointsPanel::AddFromRow);
  connect(mNumber, &QLineEdit::returnPressed, this, &TBreakpointsPanel::AddFromRow);
  add->addWidget(mKind);
  add->addWidget(mNumber);
  add->addWidget(mWarrior, 1);
  add->addWidget(addButton);
  layout->addLayout(buttons);
  // The empty lists passed equal the members' initial values, but the box has 0 entries instead of
  // 1, so the call does not return early and adds "Any warrior".
  SetWarriorNames({});
}

// Replaces the whole list. The rebuilt rows lose their selection, and the signal is sent even if
// the new list equals the old one.
void TBreakpointsPanel::SetBreakpoints(std::vector<TBreakpoint> ParaBreakpoints) {
  mBreakpoints = std::move(ParaBreakpoints);
  Fill();
  emit BreakpointsChanged();
}

// Appends without looking for duplicates, then makes the new last row current.
void TBreakpointsPanel::Add(const TBreakpoint& ParaBreakpoint) {
  mBreakpoints.push_back(ParaBreakpoint);
  Fill();
  mList->setCurrentItem(mList->topLevelItem(mList->topLevelItemCount() - 1));
  emit BreakpointsChanged();
}

void TBreakpointsPanel::SetWarriorNames(const QStringList& ParaNames, const TWarriorCodeLines& ParaCodeLines) {
  // Unchanged names leave the list, and the rows the player selected, alone.
  if (ParaNames == mNames && ParaCodeLines == mCodeLines && mWarrior->count() == mNames.size() + 1) return;
  mNames = ParaNames;
  mCodeLines = ParaCodeLines;
  // Clearing the box loses its choice, so the warrior's index is read first; an empty box counts
  // as any warrior.
  const int chosen = mWarrior->currentData().isValid() ? mWarrior->currentData().toInt() : -1;
  mWarrior->clear();
  mWarrior->addItem(QStringLiteral("Any warrior"), -1);
  for (int i = 0; i < mNames.size(); ++i) mWarrior->addItem(WarriorName(i, mNames), i);
  const int index = mWarrior->findData(chosen);
  // If the list has become shorter and the chosen index is gone, the choice falls back to "Any
  // warrior" at entry 0.
  mWarrior->setCurrentIndex(index < 0 ? 0 : index);
  Fill();
}

void TBreakpointsPanel::Fill() {
  // Setting flags and check states emits itemChanged, and the handler would take a half-built row
  // for a player's click and write its state back into mBreakpoints.
  const QSignalBlocker blocker(mList);
  mList->clear();
  for (const TBreakpoint& bp : mBreakpoints) {
    auto* item = new QTreeWidgetItem(mList);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(0, bp.mEnabled ? Qt::Checked : Qt::Unchecked);
    item->setText(1, BreakpointDescription(bp, mNames, mCodeLines));
  }
}

std::vector<int> TBreakpointsPanel::SelectedRows() const {
  std::vector<int> rows;
  for (QTreeWidgetItem* item : mList->selectedItems()) rows.push_back(mList->indexOfTopLevelItem(item));
  // selectedItems promises no row order, and DeleteSelected needs ascending rows.
  std::sort(rows.begin(), rows.end());
  return rows;
}

void TBreakpointsPanel::EnableSelected(bool ParaEnabled) {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  for (const int row : rows) mBreakpoints[static_cast<std::size_t>(row)].mEnabled = ParaEnabled;
  Fill();
  // Fill has replaced the items, so the selection is restored by row number, which still fits
  // because no row was added or removed.
  for (const int row : rows) mList->topLevelItem(row)->setSelected(true);
  emit BreakpointsChanged();
}

void TBreakpointsPanel::DeleteSelected() {
  const std::vector<int> rows = SelectedRows();
  if (rows.empty()) return;
  // Erasing from the back keeps the remaining row numbers right. For rows 1 and 3, erasing 1 first
  // would move the breakpoint of row 3 to index 2.
  for (auto row = rows.rbegin(); row != rows.rend(); ++row)
    mBreakpoints.erase(mBreakpoints.begin() + *row);
  Fill();
  emit BreakpointsChanged();
}

void TBreakpointsPanel::AddFromRow() {
  TBreakpoint bp;
  bp.mKind = static_cast<TBreakpointKind>(mKind->currentData().toInt());
  bp.mWarrior = mWarrior->currentData().isValid() ? mWarrior->currentData().toInt() : -1;
  // A death and a round's end take no number, so whatever stands in the number field is ignored
  // for them.
  const bool needsNumber = bp.mKind != bpk_dies && bp.mKind != bpk_round_ends;
  if (needsNumber) {
    bool ok = false;
    bp.mWhere = mNumber->text().trimmed().toInt(&ok);
    // A larger number would be read as an offset into a warrior's code. On a refusal nothing is
    // added, and the text is selected for retyping.
    if (!ok || bp.mWhere < 0 || bp.mWhere >= BreakpointInWarriorCode) {
      mNumber->setFocus();
      mNumber->selectAll();
      return;
    }
  }
  Add(bp);
}

}  // namespace halvorn
