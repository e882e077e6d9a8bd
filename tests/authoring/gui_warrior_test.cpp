/*
 * Checks how TGUIWarriorManager creates, removes and colours its warriors. A factory hands the
 * manager window-free editors that share one counter in the fixture, so the tests can tell from
 * outside when an editor is created or destroyed. Randomness comes in through a callable that
 * takes a range, which lets one test script the draws and the others use a seeded generator.
 * Managers must go before the fixture, because the factory and the editors refer back into it.
 */
#include "authoring/gui_warrior.h"

#include <gtest/gtest.h>

#include <random>

#include "authoring/redcode_compiler.h"
#include "tests/authoring/temp_directory.h"

namespace halvorn {
namespace {

// An editor without a window, counting how many are alive.
class TFakeEditor : public TWarriorEditor {
 public:
  TFakeEditor(const std::string& ParaDirectory, int& ParaAlive)
      : mCompiler(ParaDirectory, "/bin/true"), mAlive(ParaAlive) { ++mAlive; }
  ~TFakeEditor() override { --mAlive; }
  TRedcodeCompiler& RedcodeCompiler() override { return mCompiler; }
  const TRedcodeCompiler& RedcodeCompiler() const override { return mCompiler; }
  void SetEditorCaption(const std::string&) override {}
  void ShowEditor() override {}

 private:
  TRedcodeCompiler mCompiler;
  // Refers to the fixture's counter, so it must outlive the editor.
  int& mAlive;
};

class GUIWarriorManagerTest : public ::testing::Test {
 protected:
  TWarriorEditorFactory Factory() {
    return [this] { return std::make_unique<TFakeEditor>(dir.Path().string(), alive); };
  }
  test::TTempDirectory dir;
  int alive = 0;
};

TEST_F(GUIWarriorManagerTest, AddAndDelete) {
  std::mt19937 generator(7);
  TRandomDraw draw = [&](int range) {
    return std::uniform_int_distribution<int>(0, range - 1)(generator);
  };
  {
    TGUIWarriorManager manager(Factory(), draw);
    EXPECT_EQ(manager.WarriorCount(), 0);
    // Deleting from an empty manager must do nothing.
    manager.Delete(0);
    EXPECT_EQ(manager.WarriorCount(), 0);

    for (int i = 0; i < 3; ++i) manager.Add();
    ASSERT_EQ(manager.WarriorCount(), 3);
    EXPECT_EQ(alive, 3);
    // Kept as addresses to show that deleting a neighbour moves the index of an entry but not the
    // object itself.
    TGUIWarrior* third = &manager.Warrior(2);
    TGUIWarrior* first = &manager.Warrior(0);

    // The nearest invalid indices on both sides of the valid range 0 to 2.
    for (const int outside : {-1, 3}) {
      manager.Delete(outside);
      EXPECT_EQ(manager.WarriorCount(), 3);
    }
    manager.Delete(1);
    ASSERT_EQ(manager.WarriorCount(), 2);
    EXPECT_EQ(alive, 2);
    EXPECT_EQ(&manager.Warrior(0), first);
    EXPECT_EQ(&manager.Warrior(1), third);

    const TGUIWarrior& entry = manager.Warrior(1);
    EXPECT_EQ(entry.Name(), "unknown");
    EXPECT_EQ(entry.Text(), "");
    const TRedcodeWarrior& assembled = entry.Editor().RedcodeCompiler().Warrior();
    EXPECT_EQ(assembled.Name(), "unknown");
    EXPECT_EQ(assembled.Author(), "unknown");
    EXPECT_EQ(assembled.Size(), 0);
    EXPECT_EQ(assembled.InstructionStart(), 0);
  }
  EXPECT_EQ(alive, 0);
}

TEST_F(GUIWarriorManagerTest, ColoursAreLightAndDrawnBlueGreenRed) {
  // Scripted draws show the channel order; the extremes show the range.
  std::vector<int> draws = {0, 127, 5, 127, 0, 127};
  // Two warriors use up the six scripted draws; a third Add would read past the end.
  std::size_t next = 0;
  std::vector<int> ranges;
  TGUIWarriorManager manager(Factory(), [&](int range) {
    ranges.push_back(range);
    return draws[next++];
  });
  manager.Add();
  manager.Add();
  // Each draw is added to 128: 0, 127, 5 give blue 0x80, green 0xFF, red 0x85, with blue in the
  // highest of the three bytes.
  EXPECT_EQ(manager.Warrior(0).Color(), 0x80FF85u);
  EXPECT_EQ(manager.Warrior(1).Color(), 0xFF80FFu);
  EXPECT_EQ(ranges, std::vector<int>(6, 128));

  std::mt19937 generator(11);
  TGUIWarriorManager seeded(Factory(), [&](int range) {
    return std::uniform_int_distribution<int>(0, range - 1)(generator);
  });
  for (int i = 0; i < 50; ++i) {
    seeded.Add();
    const std::uint32_t color = seeded.Warrior(i).Color();
    // The top byte stays clear, so a colour fits in 24 bits.
    EXPECT_EQ(color >> 24, 0u);
    for (const int shift : {0, 8, 16}) {
      const std::uint32_t channel = (color >> shift) & 0xFF;
      EXPECT_GE(channel, 128u);
      EXPECT_LE(channel, 255u);
    }
  }
}

}  // namespace
}  // namespace halvorn
