// A main window of its own for each test: a fresh settings folder, a folder for the
// test's files, no audio device, and the pmarsw95 built next to the test. The window
// is shown before the test runs and closed after it, and no error may have been
// reported meanwhile.
#pragma once

// The engine's headers come before any Qt header: Qt defines "slots" as a macro.
#include "engine/simulator.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <memory>
#include <vector>

#include "authoring/gui_warrior.h"
#include "authoring/redcode_compiler.h"
#include "authoring/redcode_warrior.h"
#include "sound/audio_host.h"
#include "tests/ui/halvorn_test_application.h"
#include "ui/editor/form_editor_main.h"
#include "ui/main/form_main.h"

namespace halvorn::test {

class TMainWindowFixture : public ::testing::Test {
 protected:
  static constexpr int WaitTimeout = 120000;  // ms; only reached when something is wrong

  void SetUp() override {
    test_application::ReportedErrors().clear();
    ASSERT_TRUE(mSettingsDirectory.isValid());
    ASSERT_TRUE(mFiles.isValid());
    ASSERT_TRUE(QFileInfo(RealAssembler()).isExecutable()) << "pmarsw95 is built next to the test";
    MakeForm();
  }

  void TearDown() override {
    mForm.reset();
    EXPECT_TRUE(test_application::ReportedErrors().isEmpty())
        << test_application::ReportedErrors().join('\n').toStdString();
  }

  // What a test sets in the window before it is shown.
  virtual void Prepare(TFormMain&) {}

  // A new window on the same settings folder.
  void MakeForm() {
    mForm = std::make_unique<TFormMain>(
        std::make_unique<TAudioHost>(std::vector<std::unique_ptr<TAudioDevice>>{}), mSettingsDirectory.path());
    Prepare(*mForm);
    mForm->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(mForm.get()));
  }

  static QString RealAssembler() {
    return QString::fromStdString(TRedcodeCompiler::ExecutableDirectory()) + QStringLiteral("pmarsw95");
  }

  QString WriteFile(const char* ParaName, const QByteArray& ParaText) {
    const QString path = mFiles.filePath(QString::fromLatin1(ParaName));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(ParaText);
    return path;
  }

  QTreeWidget& List() { return *mForm->findChild<QTreeWidget*>("WarriorListView"); }
  QPushButton& StartStop() { return *mForm->findChild<QPushButton*>("ButtonStartStop"); }
  QString Cell(int ParaRow, int ParaColumn) {
    QTreeWidgetItem* item = List().topLevelItem(ParaRow);
    return item == nullptr ? QStringLiteral("<no row>") : item->text(ParaColumn);
  }
  TFormEditorMain& Editor(int ParaIndex) {
    return static_cast<TFormEditorMain&>(mForm->GUIWarriorManager().Warrior(ParaIndex).Editor());
  }
  const TRedcodeWarrior& Assembled(int ParaIndex) { return Editor(ParaIndex).RedcodeCompiler().Warrior(); }
  // The window assembles in the background: until its results are shown.
  bool WaitForAssemblies() { return QTest::qWaitFor([&] { return !mForm->Assembling(); }, WaitTimeout); }

  QTemporaryDir mSettingsDirectory;
  QTemporaryDir mFiles;
  std::unique_ptr<TFormMain> mForm;
};

}  // namespace halvorn::test
