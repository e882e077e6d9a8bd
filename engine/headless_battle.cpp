#include "engine/headless_battle.h"

#include "engine/executor.h"

namespace halvorn {

namespace {

// Everything around the loop is empty, so it compiles to the bare battle.
struct THeadlessBattleHooks {
  bool mParallelExecution;

  void Lock() {}
  void UnLock() {}
  bool Stopped() const { return false; }
  bool PassGate(TBattleLevel) { return true; }
  void UnitUsed(TBattleLevel) {}
  void ResetThrottle(TBattleLevel) {}
  bool ParallelExecution() const { return mParallelExecution; }
  void BattleStarting(int) {}
  void RoundReset() {}
  void MarkLoaded(int, int) {}
  void SetInstructionPointer(int, std::int16_t) {}
  void SetCurrentWarrior(int, TSimulatorWarrior&) {}
  void Step(int, TSimulatorWarrior& ParaWarrior, Tinstruction* ParaCore, int ParaCoreSize) {
    THeadlessFrame frame;
    ExecuteStep(frame, ParaCore, ParaCoreSize, ParaWarrior.ProcessQueue(), ParaWarrior.PSpace().data(),
                ParaWarrior.PSpaceSize());
  }
};

}  // namespace

THeadlessBattle::THeadlessBattle(const TsimulatorSettings& ParaSettings, TSimulatorBattle& ParaBattle)
    : mSettings(ParaSettings), mBattle(ParaBattle) {}

bool THeadlessBattle::Run() {
  THeadlessBattleHooks hooks{mParallelExecution};
  TBattleLoop<THeadlessBattleHooks> loop(hooks, mArena, mSettings, mBattle);
  return loop.Run();
}

}  // namespace halvorn
