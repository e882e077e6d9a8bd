/*
 * Builds the warrior entries and keeps the list that owns them. The manager stores one editor
 * factory and one random source and hands both to each entry it adds, which makes its own editor
 * and draws its colour while being constructed. Add and Delete refresh the stored count from the
 * vector, and Delete's index test relies on that count.
 */
#include "authoring/gui_warrior.h"

#include <utility>

namespace halvorn {

TGUIWarrior::TGUIWarrior(const TWarriorEditorFactory& ParaEditorFactory,
                         const TRandomDraw& ParaRandom)
    : mName("unknown"), mEditor(ParaEditorFactory()) {
  // Blue, then green, then red, each 128 .. 255: always a light colour.
  const auto blue = static_cast<std::uint32_t>(ParaRandom(128) + 128);
  const auto green = static_cast<std::uint32_t>(ParaRandom(128) + 128);
  const auto red = static_cast<std::uint32_t>(ParaRandom(128) + 128);
  // Draws of 0, 1 and 2 give blue 128, green 129 and red 130, packed as 0x808182.
  mColor = blue * 65536 + green * 256 + red;
}

TGUIWarriorManager::TGUIWarriorManager(TWarriorEditorFactory ParaEditorFactory,
                                       TRandomDraw ParaRandom)
    : mEditorFactory(std::move(ParaEditorFactory)), mRandom(std::move(ParaRandom)) {}

TGUIWarriorManager::~TGUIWarriorManager() {
  for (auto& warrior : mWarrior) warrior.reset();
}

void TGUIWarriorManager::Add() {
  mWarrior.push_back(std::make_unique<TGUIWarrior>(mEditorFactory, mRandom));
  mWarriorCount = static_cast<std::int32_t>(mWarrior.size());
}

void TGUIWarriorManager::Delete(int ParaIndex) {
  if (ParaIndex < 0 || ParaIndex >= mWarriorCount) return;
  mWarrior.erase(mWarrior.begin() + ParaIndex);
  mWarriorCount = static_cast<std::int32_t>(mWarrior.size());
}

}  // namespace halvorn
