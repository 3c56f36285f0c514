#pragma once

// The one application object a test program of windows needs, made before the first test
// and destroyed after the last; without a display, unless QT_QPA_PLATFORM says otherwise.
// Header-only: the library does not contain it.

#include <gtest/gtest.h>

#include <QApplication>
#include <functional>
#include <memory>

namespace kx::widgets::testing {

class TQtTestEnvironment : public ::testing::Environment {
 public:
  // setUp is called once with the new application object.
  explicit TQtTestEnvironment(std::function<void(QApplication&)> setUp)
      : FSetUp(std::move(setUp)) {}

  void SetUp() override {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    FApp = std::make_unique<QApplication>(FArgc, FArgv);
    if (FSetUp) FSetUp(*FApp);
  }
  void TearDown() override { FApp.reset(); }

 private:
  std::function<void(QApplication&)> FSetUp;
  int FArgc = 1;
  char FName[16] = "window_test";
  char* FArgv[2] = {FName, nullptr};
  std::unique_ptr<QApplication> FApp;
};

}  // namespace kx::widgets::testing
