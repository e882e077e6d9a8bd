// What the simulator hands executed instructions to. The soundalizer implements
// it; the engine itself knows nothing of sound.
#pragma once

#include "engine/instruction.h"

namespace halvorn {

class TCoreSoundSink {
 public:
  virtual ~TCoreSoundSink() = default;
  // Called at the start of every round.
  virtual void Reset() = 0;
  // Called once per executed instruction, on the simulator thread, without the simulator's lock.
  virtual void AddInstruction(const Tinstruction& ParaInstruction) = 0;
};

}  // namespace halvorn
