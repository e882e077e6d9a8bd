// What the simulator hands executed instructions to. The soundalizer implements
// it; the engine itself knows nothing of sound.
#pragma once

#include <cstdint>

#include "engine/instruction.h"

namespace halvorn {

class TCoreSoundSink {
 public:
  virtual ~TCoreSoundSink() = default;
  // Called at the start of every round.
  virtual void Reset() = 0;
  // Called once per executed instruction, on the simulator thread, right after
  // its fetch; the simulator's state is that of the step in progress.
  virtual void AddInstruction(const Tinstruction& ParaInstruction) = 0;
  // A sink that answers true gets the executed instructions in batches instead,
  // in order, through AddInstructions: one call per some hundred instructions
  // rather than one per instruction. A batch is handed over when it is full,
  // before every Reset, before the thread waits at a gate and at the end of a
  // battle, so that a paused or paced battle is heard up to its last step. Only
  // with such a sink (or none) does the thread run unpaced battles on its
  // full-speed path; one that takes instructions singly is called within every step.
  virtual bool TakesBatches() const { return false; }
  virtual void AddInstructions(const Tinstruction* ParaInstructions, std::int32_t ParaCount) {
    for (std::int32_t i = 0; i < ParaCount; ++i) AddInstruction(ParaInstructions[i]);
  }
};

}  // namespace halvorn
