// The user's list of warriors: each entry has a display colour, a name and its
// own editor window, whose assembler bridge holds the assembled warrior.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "authoring/warrior_editor.h"

namespace halvorn {

// A uniform integer in 0 .. ParaRange - 1 from the program's seeded generator.
using TRandomDraw = std::function<int(int ParaRange)>;

class TGUIWarrior {
 public:
  // Name "unknown", empty text, a new hidden editor, a random light colour.
  TGUIWarrior(const TWarriorEditorFactory& ParaEditorFactory, const TRandomDraw& ParaRandom);

  const std::string& Name() const { return mName; }
  void SetName(const std::string& ParaName) { mName = ParaName; }
  const std::string& Text() const { return mText; }
  void SetText(const std::string& ParaText) { mText = ParaText; }
  TWarriorEditor& Editor() { return *mEditor; }
  const TWarriorEditor& Editor() const { return *mEditor; }
  // 0x00BBGGRR: red in the low byte.
  std::uint32_t Color() const { return mColor; }
  void SetColor(std::uint32_t ParaColor) { mColor = ParaColor; }

 private:
  std::string mName;
  std::string mText;
  std::unique_ptr<TWarriorEditor> mEditor;
  std::uint32_t mColor = 0;
};

class TGUIWarriorManager {
 public:
  TGUIWarriorManager(TWarriorEditorFactory ParaEditorFactory, TRandomDraw ParaRandom);
  ~TGUIWarriorManager();

  TGUIWarriorManager(const TGUIWarriorManager&) = delete;
  TGUIWarriorManager& operator=(const TGUIWarriorManager&) = delete;

  std::int32_t WarriorCount() const { return mWarriorCount; }
  // No range test: callers pass 0 <= ParaIndex < WarriorCount.
  TGUIWarrior& GetWarrior(int ParaIndex) { return *mWarrior[static_cast<std::size_t>(ParaIndex)]; }
  const TGUIWarrior& GetWarrior(int ParaIndex) const {
    return *mWarrior[static_cast<std::size_t>(ParaIndex)];
  }
  TGUIWarrior& Warrior(int ParaIndex) { return GetWarrior(ParaIndex); }
  const TGUIWarrior& Warrior(int ParaIndex) const { return GetWarrior(ParaIndex); }

  void Add();
  // Ignores an index outside 0 .. WarriorCount - 1.
  void Delete(int ParaIndex);

 private:
  TWarriorEditorFactory mEditorFactory;
  TRandomDraw mRandom;
  std::vector<std::unique_ptr<TGUIWarrior>> mWarrior;
  std::int32_t mWarriorCount = 0;
};

}  // namespace halvorn
