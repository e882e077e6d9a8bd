// One application object for a whole window test program, with every message that
// reaches the application's error report collected instead of shown.
#pragma once

#include <gtest/gtest.h>

#include <QStringList>
#include <memory>

#include "tests/ui/modal_watch.h"
#include "ui/main/application.h"

namespace halvorn::test_application {

inline QStringList& ReportedErrors() {
  static QStringList errors;
  return errors;
}

class TApplicationEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "halvorn_ui_test";
    static char* argv[] = {name, nullptr};
    mApplication = std::make_unique<THalvornApplication>(argc, argv);
    mApplication->SetErrorReport([](const QString& ParaMessage) { ReportedErrors() << ParaMessage; });
    mModalWatch = std::make_unique<test::TModalWatch>();
  }
  void TearDown() override {
    mModalWatch.reset();
    mApplication.reset();
  }

 private:
  std::unique_ptr<THalvornApplication> mApplication;
  std::unique_ptr<test::TModalWatch> mModalWatch;
};

inline ::testing::Environment* const ApplicationEnvironment =
    ::testing::AddGlobalTestEnvironment(new TApplicationEnvironment);

}  // namespace halvorn::test_application
