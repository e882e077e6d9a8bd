// One QApplication for the whole test program, made before the first test and
// on the offscreen platform unless another is chosen.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <memory>

#include "tests/ui/modal_watch.h"

namespace halvorn::test {

class TQtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "halvorn-ui-test";
    static char* argv[] = {name, nullptr};
    mApplication = std::make_unique<QApplication>(argc, argv);
    mModalWatch = std::make_unique<TModalWatch>();
  }
  void TearDown() override {
    mModalWatch.reset();
    mApplication.reset();
  }

 private:
  std::unique_ptr<QApplication> mApplication;
  std::unique_ptr<TModalWatch> mModalWatch;
};

inline ::testing::Environment* const QtEnvironment =
    ::testing::AddGlobalTestEnvironment(new TQtEnvironment);

}  // namespace halvorn::test
