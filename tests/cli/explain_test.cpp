// halvorn-battle --explain and --trace as a script sees them: a stone whose bomb,
// written in a known cycle from a known address, kills a sitting duck.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "tests/cli/program.h"

namespace halvorn::cli {
namespace {

// The stone counts down 3000 cycles (DJN at 0), then in cycle 3001 its MOV at 1
// copies the bomb at 3 onto 101. The duck at 100 waits while 101's B is 0; it sees
// the bomb in cycle 3001, after the stone's step, and executes it in cycle 3002.
const char* const Stone =
    ";redcode-94\n;name Stone\n"
    "        djn.b   0, #3000\n"
    "        mov.i   2, 100\n"
    "        jmp.b   -1\n"
    "        dat.f   #0, #7\n";
const char* const Duck =
    ";redcode-94\n;name Duck\n"
    "        jmz.b   0, 1\n"
    "        dat.f   #0, #0\n";

TEST(ExplainProgram, NamesTheKillerOfEachRound) {
  TempFiles files;
  const std::string stone = files.Write("stone.red", Stone);
  const std::string duck = files.Write("duck.red", Duck);
  std::string out;
  ASSERT_EQ(RunProgram("-r 1 -c 4000 --positions 100 --json --per-round --explain " + stone + " " + duck, out,
                       files.Dir() + "/out.json"),
            0)
      << out;
  std::ifstream in(files.Dir() + "/out.json");
  const nlohmann::json result = nlohmann::json::parse(in);
  const nlohmann::json& round = result.at("round_deaths").at(0);
  EXPECT_FALSE(round.at("out_of_cycles").get<bool>());
  ASSERT_EQ(round.at("deaths").size(), 1u);
  const nlohmann::json& death = round.at("deaths").at(0);
  EXPECT_EQ(death.at("warrior"), 1);
  EXPECT_EQ(death.at("cycle"), 3002);
  EXPECT_EQ(death.at("cell"), 101);
  EXPECT_EQ(death.at("instruction"), "DAT.F #0, #7");
  EXPECT_EQ(death.at("cause"), "executed");
  EXPECT_EQ(death.at("cell_origin"), "written");
  EXPECT_EQ(death.at("writer").at("warrior"), 0);
  EXPECT_EQ(death.at("writer").at("cycle"), 3001);
  EXPECT_EQ(death.at("writer").at("address"), 1);
  EXPECT_EQ(death.at("writer").at("instruction"), "MOV.I $2, $100");
  EXPECT_EQ(result.at("warriors").at(1).at("lost").at("opponent_written"), 1);
  EXPECT_EQ(result.at("warriors").at(0).at("lost").at("opponent_written"), 0);
}

TEST(ExplainProgram, RefusalsAndWriteErrors) {
  TempFiles files;
  const std::string stone = files.Write("stone.red", Stone);
  const std::string duck = files.Write("duck.red", Duck);
  std::string out;
  EXPECT_EQ(RunProgram("--explain --parallel " + stone + " " + duck, out), 2);
  EXPECT_EQ(RunProgram("--trace-round 1 " + stone + " " + duck, out), 2);
  EXPECT_EQ(RunProgram("-r 2 --trace t.jsonl --trace-round 3 " + stone + " " + duck, out), 2);
  EXPECT_EQ(RunProgram("--trace t.jsonl --trace-cycles 5..2 " + stone + " " + duck, out), 2);
  // A trace that cannot be written is an error, not a success.
  EXPECT_EQ(RunProgram("-r 1 -c 10 --trace /dev/full " + stone + " " + duck, out), 2);
  EXPECT_NE(out.find("cannot write the trace"), std::string::npos) << out;
  EXPECT_EQ(RunProgram("-r 1 -c 10 --trace " + files.Dir() + "/t.jsonl " + stone + " " + duck, out), 0) << out;
}

}  // namespace
}  // namespace halvorn::cli
