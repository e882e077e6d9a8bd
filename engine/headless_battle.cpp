#include "engine/headless_battle.h"

namespace halvorn {

namespace {

// Everything around the loop is empty, so it compiles to the bare battle.
struct THeadlessBattleHooks : TBareBattleHooks {
  bool mParallelExecution = false;

  bool ParallelExecution() const { return mParallelExecution; }
};

}  // namespace

THeadlessBattle::THeadlessBattle(const TsimulatorSettings& ParaSettings, TSimulatorBattle& ParaBattle)
    : mSettings(ParaSettings), mBattle(ParaBattle) {}

bool THeadlessBattle::Run() {
  THeadlessBattleHooks hooks;
  hooks.mParallelExecution = mParallelExecution;
  TBattleLoop<THeadlessBattleHooks> loop(hooks, mArena, mSettings, mBattle);
  return loop.Run();
}

}  // namespace halvorn
