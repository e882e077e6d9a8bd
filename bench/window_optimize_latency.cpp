// How long the optimiser's window keeps a click waiting while a search runs: every
// 20 ms a call is queued to the window's event loop, as a click would be, and the
// time until it runs is recorded; at the end the median, the 99th percentile and the
// longest wait are printed. The window is the dialog a player opens (offscreen by
// default), started as from its Start button.
//
// Usage: window_optimize_latency SET_DIR WARRIOR NAME=LOW..HIGH [--rounds N]
//                                [--budget N] [--threads N]
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/optimize/optimize_dialog.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  if (argc < 4) {
    std::fprintf(stderr,
                 "usage: window_optimize_latency SET_DIR WARRIOR NAME=LOW..HIGH [--rounds N] [--budget N] [--threads N]\n");
    return 2;
  }
  int rounds = 100, budget = 0, threads = 2;
  for (int a = 4; a + 1 < argc; a += 2) {
    const std::string option = argv[a];
    const int value = std::atoi(argv[a + 1]);
    if (option == "--rounds") rounds = value;
    if (option == "--budget") budget = value;
    if (option == "--threads") threads = value;
  }
  QFile file(QString::fromLocal8Bit(argv[2]));
  if (!file.open(QIODevice::ReadOnly)) {
    std::fprintf(stderr, "cannot read %s\n", argv[2]);
    return 2;
  }
  halvorn::cli::TVaryRange range;
  std::string error;
  if (!halvorn::cli::ParseVaryRange(argv[3], range, error)) {
    std::fprintf(stderr, "%s\n", error.c_str());
    return 2;
  }
  halvorn::TOptimizeDialog dialog({QStringLiteral("warrior"), argv[2], file.readAll().toStdString()}, {},
                                  halvorn::TBattleSettings{});
  if (!dialog.SetVary(QString::fromStdString(range.mName), range.mLow, range.mHigh, range.mStep)) {
    std::fprintf(stderr, "the warrior defines no %s\n", range.mName.c_str());
    return 2;
  }
  dialog.SetOpponents(QString::fromLocal8Bit(argv[1]));
  dialog.SetRounds(rounds);
  dialog.SetBudget(budget);
  dialog.SetThreads(threads);
  dialog.SetSeed(1);
  dialog.show();

  std::vector<double> waits;
  QElapsedTimer clock;
  clock.start();
  QTimer probe;
  probe.setInterval(20);
  QObject::connect(&probe, &QTimer::timeout, &dialog, [&] {
    const qint64 queued = clock.nsecsElapsed();
    QMetaObject::invokeMethod(
        &dialog, [&, queued] { waits.push_back(static_cast<double>(clock.nsecsElapsed() - queued) / 1e6); },
        Qt::QueuedConnection);
  });
  QObject::connect(&dialog, &halvorn::TOptimizeDialog::Finished, &application, &QApplication::quit);
  dialog.Start();
  if (!dialog.Running()) {
    std::fprintf(stderr, "the search did not start\n");
    return 1;
  }
  probe.start();
  application.exec();
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  if (waits.empty()) {
    std::fprintf(stderr, "the search ended before the first probe\n");
    return 1;
  }
  std::sort(waits.begin(), waits.end());
  const auto at = [&](double ParaFraction) {
    return waits[std::min(waits.size() - 1, static_cast<std::size_t>(ParaFraction * static_cast<double>(waits.size())))];
  };
  std::printf("search of %.1f s, %zu probes: a queued call waited %.2f ms (median), %.2f ms (99%%), %.2f ms (longest)\n",
              seconds, waits.size(), at(0.5), at(0.99), waits.back());
  return 0;
}
