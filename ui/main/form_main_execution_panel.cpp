// The main window's execution panel: the manual rows, the automatic speed rows,
// the execution status and its options, laid out once when the window is made.
// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"
#include "ui/main/form_main.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QPainter>
#include <QPixmap>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QStatusBar>
#include <QSlider>
#include <QSplitter>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVariant>
#include <QVBoxLayout>
#include <chrono>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <utility>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "engine/instruction.h"
#include "engine/simulator.h"
#include "engine/simulator_settings.h"
#include "engine/simulator_warrior.h"
#include "engine/speed_throttle.h"
#include "sound/audio_controls.h"
#include "sound/core_soundalizer.h"
#include "ui/core_view/core_range_selection.h"
#include "ui/editor/background_compile.h"
#include "ui/editor/form_editor_main.h"
#include "ui/editor/warrior_text.h"
#include "ui/main/command_line.h"
#include "ui/main/execution_status.h"
#include "ui/main/form_main_execution.h"
#include "ui/main/process_history_picture.h"
#include "ui/main/pspace_picture.h"
#include "visual/core_range_outline.h"
#include "visual/core_visualizer.h"
#include "visual/pixel_map_control.h"

namespace halvorn {

namespace {

// One row of the automatic execution group, in the order of TFormMain::TSpeedRow.
struct TSpeedRowLayout {
  const char* mRadioButtonName;
  const char* mCaption;
  const char* mEditName;
  const char* mEditText;
  const char* mTrackBarName;
  int mMaximum;
  int mPosition;
};

constexpr TSpeedRowLayout SpeedRowLayout[TFormMain::SpeedRowCount] = {
    {"RadioButtonActionsPerSecond", "At the instruction level, actions per second:",
     "EditActionsPerSecond", "1", "TrackBarActionsPerSecond", 3, 1},
    {"RadioButtonWarriorsPerSecond", "At the process level, warriors per second:",
     "EditWarriorsPerSecond", "1", "TrackBarWarriorsPerSecond", 10, 1},
    {"RadioButtonProcessesPerSecond", "At the warrior level, processes per second:",
     "EditProcessesPerSecond", "1", "TrackBarProcessesPerSecond", 8000, 1},
    {"RadioButtonCyclesPerSecond", "At the cycle level, full cycles per second:",
     "EditCyclesPerSecond", "250", "TrackBarCyclesPerSecond", 80000, 50},
    {"RadioButtonRoundsPerSecond", "At the round level, rounds per second:",
     "EditRoundsPerSecond", "1", "TrackBarRoundsPerSecond", 80000, 1},
};

const char* const ExecutionStatusSample =
    "Cycle: 1\n"
    "Round: 1\n"
    "Battle: 1\n"
    "Warrior: 1\n"
    "InstructionPointer:  5000\n"
    "PointerA: 6000\n"
    "PointerB: 5000\n"
    "PostPointerA: 6000\n"
    "PostPointerB: 5000\n"
    "4999: DAT.F $0, $0\n"
    "5000: MOV.I $0, $1\n"
    "5001: DAT.F $0, $0\n";

// The property that carries a manual button's tag.
const char* const TagProperty = "Tag";

// Room for six digits and the frame: every count the rows take shows whole.
int CountEditWidth(const QLineEdit* ParaEdit) {
  return ParaEdit->fontMetrics().horizontalAdvance(QStringLiteral("0000000")) + 12;
}

}  // namespace

namespace {

// A button of the manual rows: as wide as its caption needs, not the style's
// dialog-button width, so that a row of ten fits beside the status.
class TRowButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  QSize sizeHint() const override {
    const QSize hint = QPushButton::sizeHint();
    return {std::min(hint.width(), fontMetrics().horizontalAdvance(text()) + 2 * fontMetrics().height()),
            hint.height()};
  }
  QSize minimumSizeHint() const override { return sizeHint(); }
};

}  // namespace

QPushButton* AddManualRowButton(QBoxLayout* ParaLayout, const QString& ParaCaption) {
  auto* button = new TRowButton(ParaCaption);
  button->setAutoDefault(false);
  ParaLayout->addWidget(button);
  return button;
}

QWidget* TFormMain::CreateExecutionPanel() {
  auto* panel = new QWidget;
  panel->setObjectName(QStringLiteral("PanelExecution"));
  // No fixed minimum: the layout's own keeps every control at its size, and
  // the scroll box scrolls where the window is smaller.
  auto* panelLayout = new QGridLayout(panel);
  panelLayout->setContentsMargins(4, 4, 4, 4);
  panelLayout->setHorizontalSpacing(4);

  // Manual execution: five rows, each granting units of its throttle.
  auto* manual = new QGroupBox(QStringLiteral(" Manual Execution (Granularity): "));
  manual->setObjectName(QStringLiteral("GroupBoxManualExecution"));
  auto* manualLayout = new QVBoxLayout(manual);
  manualLayout->setContentsMargins(4, 2, 4, 2);
  manualLayout->setSpacing(0);
  // The line of the last row's caption, where a button may sit right of it.
  QHBoxLayout* captionLine = nullptr;
  const auto addRow = [manualLayout, &captionLine](const char* ParaCaption) {
    // A caption over its buttons, without a frame of its own, so that the
    // five rows take little height from the core picture.
    auto* caption = new QLabel(QString::fromLatin1(ParaCaption).trimmed());
    manualLayout->addSpacing(2);
    captionLine = new QHBoxLayout;
    captionLine->setContentsMargins(0, 0, 0, 0);
    captionLine->addWidget(caption, 1);
    manualLayout->addLayout(captionLine);
    auto* layout = new QHBoxLayout;
    layout->setContentsMargins(8, 0, 0, 0);
    layout->setSpacing(4);
    manualLayout->addLayout(layout);
    return layout;
  };
  {
    QHBoxLayout* row = addRow(" At the instruction level (action): ");
    // Each of the three grants one action: the next one of the step, whichever it is.
    const auto addActionButton = [&](const char* ParaCaption, const char* ParaName) {
      QPushButton* button = AddManualRowButton(row, QString::fromLatin1(ParaCaption));
      button->setObjectName(QString::fromLatin1(ParaName));
      button->setProperty(TagProperty, 1);
      connect(button, &QPushButton::clicked, this, &TFormMain::ButtonManualActionsClick);
    };
    addActionButton("Addressing A", "ButtonManualActionsAddressingA");
    row->addWidget(new QLabel(QStringLiteral("->")));
    addActionButton("Addressing B", "ButtonManualActionsAddressingB");
    row->addWidget(new QLabel(QStringLiteral("->")));
    addActionButton("Operation", "ButtonManualActionsOperation");
    // The rest of the instruction's actions, as "All" of the other rows.
    QPushButton* all = AddManualRowButton(row, QStringLiteral("All"));
    all->setObjectName(QStringLiteral("ButtonManualActionsAll"));
    all->setProperty(TagProperty, -2);
    connect(all, &QPushButton::clicked, this, &TFormMain::ButtonManualActionsClick);
    AddBackButtons(row, sr_actions);
    AddBackButtons(row, sr_rounds);
    row->addStretch();
  }
  // Tags as in the cycle row: a count, -1 for "Custom:", -2 for "All".
  const auto addCountRow = [&](const char* ParaCaption, const char* ParaName,
                               std::initializer_list<int> ParaCounts, const char* ParaEditText,
                               void (TFormMain::*ParaHandler)()) {
    QHBoxLayout* row = addRow(ParaCaption);
    const auto addButton = [&](const QString& ParaButtonCaption, int ParaTag) {
      QPushButton* button = AddManualRowButton(row, ParaButtonCaption);
      button->setObjectName(QStringLiteral("ButtonManual%1%2")
                                .arg(QString::fromLatin1(ParaName), ParaButtonCaption)
                                .remove(QLatin1Char(':')));
      button->setProperty(TagProperty, ParaTag);
      connect(button, &QPushButton::clicked, this, ParaHandler);
    };
    for (int count : ParaCounts) addButton(QString::number(count), count);
    addButton(QStringLiteral("Custom:"), -1);
    auto* edit = new QLineEdit(QString::fromLatin1(ParaEditText));
    edit->setObjectName(QStringLiteral("EditCustom%1").arg(QString::fromLatin1(ParaName)));
    edit->setFixedWidth(CountEditWidth(edit));
    row->addWidget(edit);
    addButton(QStringLiteral("All"), -2);
    return edit;
  };
  EditCustomWarriors = addCountRow(" At the process level (warriors, single process): ", "Warriors",
                                   {1, 2, 3, 4, 5, 6, 7}, "10", &TFormMain::ButtonManualWarriorsClick);
  EditCustomProcesses = addCountRow(" At the warrior level (processes, all warriors): ", "Processes",
                                    {1, 5, 10, 50, 250, 1000, 5000}, "2000", &TFormMain::ButtonManualProcessesClick);
  {
    QHBoxLayout* row =
        addRow(" At the cycle level (all warriors, single (or all) processes(=full cycle)): ");
    const auto addCycleButton = [&](const char* ParaCaption, int ParaTag) {
      QPushButton* button = AddManualRowButton(row, QString::fromLatin1(ParaCaption));
      button->setObjectName(QStringLiteral("ButtonManualCycles%1").arg(ParaCaption).remove(QLatin1Char(':')));
      button->setProperty(TagProperty, ParaTag);
      connect(button, &QPushButton::clicked, this, &TFormMain::ButtonManualCyclesClick);
    };
    for (int tag : {1, 5, 10, 50, 250, 1000, 5000})
      addCycleButton(QByteArray::number(tag).constData(), tag);
    addCycleButton("Custom:", -1);
    EditCustomCycles = new QLineEdit(QStringLiteral("20000"));
    EditCustomCycles->setObjectName(QStringLiteral("EditCustomCycles"));
    EditCustomCycles->setFixedWidth(CountEditWidth(EditCustomCycles));
    row->addWidget(EditCustomCycles);
    addCycleButton("All", -2);
    // The row itself is as wide as the panel allows: Back sits right of its caption.
    AddBackButtons(captionLine, sr_cycles);
  }
  EditCustomRounds = addCountRow(" At the round level: ", "Rounds", {1, 5, 10, 50, 250, 1000, 5000}, "100",
                                 &TFormMain::ButtonManualRoundsClick);
  panelLayout->addWidget(manual, 0, 0);

  // Execution status: sample text, never updated.
  auto* status = new QGroupBox(QStringLiteral(" Execution status: "));
  status->setObjectName(QStringLiteral("GroupBoxExecutionStatus"));
  GroupBoxExecutionStatus = status;
  auto* statusLayout = new QVBoxLayout(status);
  MemoExecutionStatus = new QPlainTextEdit(QString::fromLatin1(ExecutionStatusSample));
  MemoExecutionStatus->setObjectName(QStringLiteral("MemoExecutionStatus"));
  // As tall as its column, which the execution groups decide: the memo scrolls.
  MemoExecutionStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
  MemoExecutionStatus->setMinimumHeight(4 * MemoExecutionStatus->fontMetrics().lineSpacing());
  statusLayout->addWidget(MemoExecutionStatus);
  // Beside the two execution groups (below): one row of panel, so that the
  // core picture keeps its height on a small screen.

  // Automatic execution.
  auto* automatic = new QGroupBox(QStringLiteral(" Automatic execution:"));
  automatic->setObjectName(QStringLiteral("GroupBoxAutomaticExecution"));
  auto* automaticLayout = new QVBoxLayout(automatic);
  auto* granularity = new QGroupBox(QStringLiteral(" Granularity: "));
  granularity->setObjectName(QStringLiteral("GroupBoxGranularity"));
  auto* granularityLayout = new QGridLayout(granularity);
  granularityLayout->setVerticalSpacing(2);
  for (int row = 0; row < SpeedRowCount; ++row) {
    const TSpeedRowLayout& layout = SpeedRowLayout[row];
    auto* radio = new TMouseUpRadioButton(QString::fromLatin1(layout.mCaption));
    radio->setObjectName(QString::fromLatin1(layout.mRadioButtonName));
    auto* edit = new QLineEdit(QString::fromLatin1(layout.mEditText));
    edit->setObjectName(QString::fromLatin1(layout.mEditName));
    edit->setFixedWidth(CountEditWidth(edit));
    auto* trackBar = new QSlider(Qt::Horizontal);
    trackBar->setObjectName(QString::fromLatin1(layout.mTrackBarName));
    trackBar->setRange(0, layout.mMaximum);
    // A click beside the handle moves a twentieth of the range: the far end
    // is a few clicks or one drag away.
    trackBar->setPageStep(std::max(1, layout.mMaximum / 20));
    trackBar->setValue(layout.mPosition);
    trackBar->setTickPosition(QSlider::NoTicks);
    trackBar->setMinimumWidth(80);
    granularityLayout->addWidget(radio, row, 0);
    granularityLayout->addWidget(edit, row, 1);
    granularityLayout->addWidget(trackBar, row, 2);
    mSpeedRadioButton[static_cast<std::size_t>(row)] = radio;
    mSpeedEdit[static_cast<std::size_t>(row)] = edit;
    mSpeedTrackBar[static_cast<std::size_t>(row)] = trackBar;
    const auto speedRow = static_cast<TSpeedRow>(row);
    connect(trackBar, &QSlider::valueChanged, this, [this, speedRow] { TrackBarSpeedChange(speedRow); });
    connect(edit, &QLineEdit::textChanged, this, [this, speedRow] { EditSpeedChange(speedRow); });
    connect(radio, &TMouseUpRadioButton::MouseUp, this,
            [this, speedRow] { RadioButtonSpeedMouseUp(speedRow); });
  }
  // No pacing at all: a whole battle in a moment.
  auto* fullSpeed = new TMouseUpRadioButton(QStringLiteral("Full speed (no throttle)"));
  fullSpeed->setObjectName(QStringLiteral("RadioButtonFullSpeed"));
  fullSpeed->setToolTip(QStringLiteral("Runs the battle as fast as this computer can (F7)"));
  // As wide as its caption, like the rows' buttons: a click beside it is no click on it.
  fullSpeed->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
  granularityLayout->addWidget(fullSpeed, SpeedRowCount, 0);
  RadioButtonFullSpeed = fullSpeed;
  connect(fullSpeed, &TMouseUpRadioButton::MouseUp, this, [this] {
    if (RadioButtonFullSpeed->isChecked()) FullSpeedClick();
  });
  granularityLayout->setColumnStretch(2, 1);
  mSpeedRadioButton[sr_cycles]->setChecked(true);
  automaticLayout->addWidget(granularity);
  auto* buttons = new QHBoxLayout;
  ButtonStartStop = new QPushButton(QStringLiteral("Start"));
  ButtonStartStop->setObjectName(QStringLiteral("ButtonStartStop"));
  ButtonStartStop->setAutoDefault(false);
  ButtonPauseUnpause = new QPushButton(QStringLiteral("Pause"));
  ButtonPauseUnpause->setObjectName(QStringLiteral("ButtonPauseUnpause"));
  ButtonPauseUnpause->setAutoDefault(false);
  buttons->addWidget(ButtonStartStop);
  buttons->addWidget(ButtonPauseUnpause);
  buttons->addStretch();
  automaticLayout->addLayout(buttons);
  automaticLayout->addStretch();
  connect(ButtonStartStop, &QPushButton::clicked, this, &TFormMain::ButtonStartStopClick);
  connect(ButtonPauseUnpause, &QPushButton::clicked, this, &TFormMain::ButtonPauseUnpauseClick);
  panelLayout->addWidget(automatic, 0, 1);

  // Under the status, where the column has height to spare.
  auto* options = new QVBoxLayout;
  options->setSpacing(2);
  CheckBoxParallelExecution = new QCheckBox(QStringLiteral("(Semi-) Parallel Execution"));
  CheckBoxParallelExecution->setObjectName(QStringLiteral("CheckBoxParallelExecution"));
  connect(CheckBoxParallelExecution, &QCheckBox::clicked, this,
          &TFormMain::CheckBoxParallelExecutionClick);
  options->addWidget(CheckBoxParallelExecution);
  auto* refreshLabel = new QLabel(QStringLiteral("Visualizer Refresh Rate:"));
  LabeledEditVisualizerRefreshRate = new QLineEdit(QStringLiteral("60"));
  LabeledEditVisualizerRefreshRate->setObjectName(QStringLiteral("LabeledEditVisualizerRefreshRate"));
  LabeledEditVisualizerRefreshRate->setFixedWidth(CountEditWidth(LabeledEditVisualizerRefreshRate));
  refreshLabel->setBuddy(LabeledEditVisualizerRefreshRate);
  connect(LabeledEditVisualizerRefreshRate, &QLineEdit::textChanged, this,
          &TFormMain::LabeledEditVisualizerRefreshRateChange);
  options->addWidget(refreshLabel);
  options->addWidget(LabeledEditVisualizerRefreshRate);
  // The status column: the status (which the player may hide) over the options.
  auto* statusColumn = new QVBoxLayout;
  statusColumn->addWidget(GroupBoxExecutionStatus, 1);
  statusColumn->addLayout(options);
  panelLayout->addLayout(statusColumn, 0, 2);
  panelLayout->setColumnStretch(1, 2);
  panelLayout->setColumnStretch(2, 1);
  panelLayout->setRowStretch(1, 1);
  return panel;
}

}  // namespace halvorn
