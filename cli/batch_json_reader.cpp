// Reads a batch result back from JSON with nlohmann-json's SAX reader: the text is
// never held as a tree, only the result it describes, so a result costs about the
// memory of its pairings. The format is our own: every object has a fixed set of
// members, each exactly once, and every count must be one a batch could produce.
#include <cstdio>
#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/batch_report.h"
#include "cli/options.h"
#include "cli/text_format.h"
#include "cli/warrior_loader.h"

namespace halvorn::cli {

namespace {

using json = nlohmann::json;

// The objects of the format, and the members each must have.
enum TPlace : std::uint8_t {
  // pl_shard, pl_warriors, pl_left_out, pl_pairings and pl_standings are lists and have no named
  // members. pl_skipped is whatever lies inside the standings: checked for depth and repeated
  // members, but not kept.
  pl_root, pl_settings, pl_shard, pl_warriors, pl_warrior, pl_left_out, pl_left, pl_pairings, pl_pairing,
  pl_lost, pl_standings, pl_skipped
};

// A name's position in its table is its bit in TFrame::mSeen. Reordering a table therefore means
// changing the masks for optional members as well.
constexpr const char* RootKeys[] = {"kind",     "settings", "seed",     "shard",    "partial",
                                    "warriors", "left_out", "pairings", "standings"};
constexpr const char* SettingsKeys[] = {"rounds",       "core_size",   "cycles",   "processes",   "max_length",
                                        "min_distance", "pspace_size", "parallel", "rotate_first"};
constexpr const char* WarriorKeys[] = {"file", "name", "author", "opponent", "file_bytes"};
constexpr const char* LeftKeys[] = {"file", "message", "file_bytes"};
// a_lost and b_lost stand at positions 7 and 8; the mask 3u << 7 and the shift by 7 in Close()
// both rely on this.
constexpr const char* PairingKeys[] = {"a", "b", "done", "a_wins", "b_wins", "ties", "rounds", "a_lost", "b_lost"};
// How each side's rounds were lost: written only by batches run with --explain.
constexpr unsigned PairingLostKeys = 3u << 7;
constexpr const char* LostKeys[] = {"opponent_written", "self_written", "unwritten", "division_by_zero"};
// Members that may be missing: a file name's bytes are written only when the name is not UTF-8.
constexpr unsigned OptionalFileBytes = 1u << 4;
// 'file_bytes' is at position 4 in WarriorKeys but at position 2 in LeftKeys, hence two masks.
constexpr unsigned OptionalLeftFileBytes = 1u << 2;

// Bounds the stack whatever the input nests. The parts that are kept need four levels: root,
// pairings, a pairing, a_lost.
constexpr int MaxDepth = 8;
// An object inside the standings (which are worked out again, not read) has at most
// a handful of members.
constexpr std::size_t MaxSkippedKeys = 16;

struct TKeys {
  const char* const* mNames;
  std::size_t mCount;
  // Bits of the members that Close() does not insist on.
  unsigned mOptional;
};

TKeys KeysOf(TPlace ParaPlace) {
  switch (ParaPlace) {
    case pl_root: return {RootKeys, std::size(RootKeys), 0};
    case pl_settings: return {SettingsKeys, std::size(SettingsKeys), 0};
    case pl_warrior: return {WarriorKeys, std::size(WarriorKeys), OptionalFileBytes};
    case pl_left: return {LeftKeys, std::size(LeftKeys), OptionalLeftFileBytes};
    case pl_pairing: return {PairingKeys, std::size(PairingKeys), PairingLostKeys};
    case pl_lost: return {LostKeys, std::size(LostKeys), 0};
    // Lists and skipped containers: a count of 0 makes Close() pass over the check for missing
    // members.
    default: return {nullptr, 0, 0};
  }
}

struct TFrame {
  TPlace mPlace = pl_root;
  bool mObject = true;
  // Stays -1 in a list, which is how KeyName() comes to return an empty name there.
  int mKey = -1;        // index of the current member in KeysOf(mPlace)
  unsigned mSeen = 0;   // members read so far
  // Values and containers directly inside this one; for pl_shard it tells the first number from
  // the second.
  std::size_t mItems = 0;
  std::vector<std::string> mSkippedKeys;  // pl_skipped objects: for the duplicate check
};

// A scalar as the SAX reader hands it over.
struct TScalar {
  // Only the field that mType names is meaningful. The library reports integers from 0 up as
  // unsigned and negative ones as signed, so the two are kept apart.
  enum TType : std::uint8_t { s_null, s_bool, s_signed, s_unsigned, s_float, s_string } mType = s_null;
  bool mBool = false;
  std::int64_t mSigned = 0;
  std::uint64_t mUnsigned = 0;
  std::string mText;
};

// Fills mResult while the parser runs. mStack mirrors the open containers: key() notes the current
// member, Open() pushes, Scalar() stores a value according to place and member, and Close() pops
// and looks for missing members. An event that returns false stops the parse, with the reason in
// mError. Only form, type and number range are checked here; whether the values fit together is
// for CheckResult().
class TResultSax {
 public:
  explicit TResultSax(TBatchResult& ParaResult) : mResult(ParaResult) {}

  std::string mError;
  // What the file claims; CheckResult() compares it with the pairings.
  bool mPartial = false;
  // Filled in step with mEntries, index for index; the left-out warriors have theirs in
  // mLeftFileBytes.
  std::vector<std::string> mFileBytes;  // per warrior, then per left-out warrior: hex or empty

  // An empty TScalar has the type s_null, which none of the typed readers accepts, so null passes
  // only inside the standings.
  bool null() { return Scalar({}); }
  bool boolean(bool ParaValue) {
    TScalar v;
    v.mType = TScalar::s_bool;
    v.mBool = ParaValue;
    return Scalar(v);
  }
  bool number_integer(json::number_integer_t ParaValue) {
    TScalar v;
    v.mType = TScalar::s_signed;
    v.mSigned = ParaValue;
    return Scalar(v);
  }
  bool number_unsigned(json::number_unsigned_t ParaValue) {
    TScalar v;
    v.mType = TScalar::s_unsigned;
    v.mUnsigned = ParaValue;
    return Scalar(v);
  }
  // The number itself is dropped, since no member that is kept may be a fraction: a count of 100.0
  // is refused, while the standings may hold such values.
  bool number_float(json::number_float_t, const std::string&) {
    TScalar v;
    v.mType = TScalar::s_float;
    return Scalar(v);
  }
  bool string(std::string& ParaValue) {
    TScalar v;
    v.mType = TScalar::s_string;
    v.mText = std::move(ParaValue);
    return Scalar(v);
  }
  // JSON text has no binary values, but the library's SAX interface requires the method.
  bool binary(json::binary_t&) { return Fail("binary data"); }

  // The size argument goes unused because the parser cannot know it in advance for text.
  bool start_object(std::size_t) { return Open(true); }
  bool start_array(std::size_t) { return Open(false); }
  bool end_object() { return Close(); }
  bool end_array() { return Close(); }

  bool key(std::string& ParaKey) {
    // The parser reports a key only inside an object whose start was accepted, so the stack is not
    // empty here.
    TFrame& frame = mStack.back();
    if (frame.mPlace == pl_skipped) {
      for (const std::string& seen : frame.mSkippedKeys)
        if (seen == ParaKey) return Fail("the member '" + EscapedForTerminal(ParaKey) + "' appears twice");
      if (frame.mSkippedKeys.size() >= MaxSkippedKeys) return Fail("an object with too many members");
      frame.mSkippedKeys.push_back(ParaKey);
      return true;
    }
    const TKeys keys = KeysOf(frame.mPlace);
    for (std::size_t k = 0; k < keys.mCount; ++k) {
      if (ParaKey != keys.mNames[k]) continue;
      // For example, 'done' is position 2 of a pairing and sets the bit 4; a second 'done' finds
      // it set. The name needs no escaping here, as it equals one from the table.
      if ((frame.mSeen & (1u << k)) != 0) return Fail("the member '" + ParaKey + "' appears twice");
      frame.mSeen |= 1u << k;
      frame.mKey = static_cast<int>(k);
      return true;
    }
    return Fail("an unknown member '" + EscapedForTerminal(ParaKey) + "'");
  }

  // Only the byte position is passed on; the library's own wording is dropped.
  bool parse_error(std::size_t ParaPosition, const std::string&, const nlohmann::detail::exception&) {
    if (mError.empty()) mError = "not valid JSON (at byte " + std::to_string(ParaPosition) + ")";
    return false;
  }

 private:
  bool Fail(const std::string& ParaWhy) {
    // The first reason stays, as it is the one nearest to the cause.
    if (mError.empty()) mError = ParaWhy;
    return false;
  }

  // Needs an open container. In a list the name is empty, and Open() then puts words such as 'an
  // item' into its message.
  std::string KeyName() const {
    const TFrame& frame = mStack.back();
    const TKeys keys = KeysOf(frame.mPlace);
    return frame.mKey >= 0 && static_cast<std::size_t>(frame.mKey) < keys.mCount ? keys.mNames[frame.mKey] : "";
  }

  // What a new container is, from where it stands.
  bool Open(bool ParaObject) {
    // With eight containers open, a ninth is refused before anything is stored for it.
    if (static_cast<int>(mStack.size()) >= MaxDepth) return Fail("nested too deeply");
    TFrame frame;
    frame.mObject = ParaObject;
    // The first container is the root; the frame's default place, pl_root, is right for it.
    if (mStack.empty()) {
      if (!ParaObject) return Fail("not a JSON object");
      mStack.push_back(frame);
      return true;
    }
    // A reference into mStack: the push at the end may move the frames, so it must not be used
    // after that.
    TFrame& parent = mStack.back();
    ++parent.mItems;
    const std::string key = KeyName();
    TPlace place = pl_skipped;
    // Starts as what was found, so that inside the standings both objects and lists pass; the
    // other places set what they require.
    bool expectObject = ParaObject;
    switch (parent.mPlace) {
      case pl_root:
        if (key == "settings") place = pl_settings, expectObject = true;
        else if (key == "shard") place = pl_shard, expectObject = false;
        else if (key == "warriors") place = pl_warriors, expectObject = false;
        else if (key == "left_out") place = pl_left_out, expectObject = false;
        else if (key == "pairings") place = pl_pairings, expectObject = false;
        else if (key == "standings") place = pl_standings, expectObject = false;
        else return Fail("'" + key + "' is not a plain value");
        break;
      case pl_warriors: place = pl_warrior, expectObject = true; break;
      case pl_left_out: place = pl_left, expectObject = true; break;
      case pl_pairings: place = pl_pairing, expectObject = true; break;
      case pl_pairing:
        if (key != "a_lost" && key != "b_lost") return Fail("'" + key + "' is not a plain value");
        place = pl_lost, expectObject = true;
        // Both sides share the place pl_lost, so the side is noted for Scalar(). One variable is
        // enough, because such an object can hold only plain values.
        mLostSide = key == "a_lost" ? 0 : 1;
        break;
      case pl_standings:
      case pl_skipped: place = pl_skipped; break;
      // pl_settings, pl_shard and pl_lost take plain values only. Of these only the shard list has
      // no member names, so an empty key means 'shard'.
      default: return Fail("'" + (key.empty() ? std::string("shard") : key) + "' is not a plain value");
    }
    if (expectObject != ParaObject)
      return Fail("'" + (key.empty() ? std::string("an item") : key) + "' is not " +
                  (expectObject ? "an object" : "a list"));
    frame.mPlace = place;
    // The element is added when its object opens, and Scalar() fills the last one. The side lists
    // grow in the same step, which lets CheckResult() use one index for both.
    if (place == pl_warrior) {
      mResult.mEntries.emplace_back();
      mFileBytes.emplace_back();
    } else if (place == pl_left) {
      mResult.mLeftOut.emplace_back();
      mLeftFileBytes.emplace_back();
    } else if (place == pl_pairing) {
      mResult.mPairings.emplace_back();
      mPairingLost.push_back(0);
    }
    mStack.push_back(std::move(frame));
    return true;
  }

  bool Close() {
    // Taken off the stack before the checks, so the messages name the place through Where();
    // KeyName() would already speak of the parent.
    const TFrame frame = std::move(mStack.back());
    mStack.pop_back();
    const TKeys keys = KeysOf(frame.mPlace);
    // One bit per member: the nine of a pairing give (1 << 9) - 1 = 511. Adding the optional bits
    // to those seen makes a missing a_lost or b_lost count as present, while positions 0 to 6 must
    // really have been read.
    const unsigned all = keys.mCount == 0 ? 0 : (1u << keys.mCount) - 1;
    if (keys.mCount > 0 && (frame.mSeen | keys.mOptional) != all) {
      for (std::size_t k = 0; k < keys.mCount; ++k)
        if (((frame.mSeen | keys.mOptional) & (1u << k)) == 0)
          return Fail(std::string(Where(frame.mPlace)) + " has no '" + keys.mNames[k] + "'");
    }
    // Scalar() already stops at a third number; this catches a list that ends too early.
    if (frame.mPlace == pl_shard && frame.mItems != 2) return Fail("'shard' is not a pair of numbers");
    // Moves bits 7 and 8 down to 0 and 1: both sides give 384 >> 7 = 3, a_lost alone gives 128 >>
    // 7 = 1.
    if (frame.mPlace == pl_pairing) mPairingLost.back() = static_cast<std::uint8_t>((frame.mSeen & PairingLostKeys) >> 7);
    // Only the end of the root empties the stack, so this marks a complete result.
    if (mStack.empty()) mDone = true;
    return true;
  }

  static const char* Where(TPlace ParaPlace) {
    switch (ParaPlace) {
      case pl_root: return "the result";
      case pl_settings: return "'settings'";
      case pl_warrior: return "a warrior";
      case pl_left: return "a warrior left out";
      case pl_pairing: return "a pairing";
      case pl_lost: return "'a_lost' or 'b_lost'";
      default: return "an object";
    }
  }

  bool Int64(const TScalar& ParaValue, std::int64_t& ParaOut) {
    if (ParaValue.mType == TScalar::s_signed) {
      ParaOut = ParaValue.mSigned;
      return true;
    }
    // An unsigned value above the signed maximum does not fit in the output and is refused instead
    // of converted.
    if (ParaValue.mType == TScalar::s_unsigned &&
        ParaValue.mUnsigned <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
      ParaOut = static_cast<std::int64_t>(ParaValue.mUnsigned);
      return true;
    }
    return Fail("'" + KeyName() + "' is not a whole number in range");
  }
  bool Int(const TScalar& ParaValue, int& ParaOut) {
    std::int64_t value = 0;
    if (!Int64(ParaValue, value)) return false;
    // Compared in 64 bits before the conversion, so 4294967297 is refused and cannot turn into 1.
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
      return Fail("'" + KeyName() + "' is not a whole number in range");
    ParaOut = static_cast<int>(value);
    return true;
  }
  bool Bool(const TScalar& ParaValue, bool& ParaOut) {
    if (ParaValue.mType != TScalar::s_bool) return Fail("'" + KeyName() + "' is not true or false");
    ParaOut = ParaValue.mBool;
    return true;
  }
  bool Text(TScalar& ParaValue, std::string& ParaOut) {
    if (ParaValue.mType != TScalar::s_string) return Fail("'" + KeyName() + "' is not text");
    // Empties the scalar, so a value can be read as text only once.
    ParaOut = std::move(ParaValue.mText);
    return true;
  }

  // Taken by value so that Text() can move the string out. Type errors leave the result half
  // filled, which does no harm to the caller because Read() works on a local one.
  bool Scalar(TScalar ParaValue) {
    if (mStack.empty()) return Fail("not a JSON object");
    TFrame& frame = mStack.back();
    ++frame.mItems;
    const std::string key = KeyName();
    TBatchResult& r = mResult;
    TBatchSettings& s = r.mSettings;
    switch (frame.mPlace) {
      case pl_root: {
        if (key == "kind") {
          std::string kind;
          if (!Text(ParaValue, kind)) return false;
          if (kind != "benchmark" && kind != "tournament") return Fail("not the result of a benchmark or tournament");
          r.mKind = kind == "benchmark" ? bk_benchmark : bk_tournament;
          return true;
        }
        if (key == "seed") {
          // Does not go through Int64(), which would refuse the upper half of the 64-bit range.
          // Negative numbers arrive as signed and fail here.
          if (ParaValue.mType != TScalar::s_unsigned) return Fail("'seed' is not a whole number from 0");
          s.mSeed = ParaValue.mUnsigned;
          return true;
        }
        if (key == "partial") return Bool(ParaValue, mPartial);
        return Fail("'" + key + "' is not a list or an object");
      }
      case pl_settings:
        if (key == "parallel") return Bool(ParaValue, s.mParallel);
        if (key == "rotate_first") return Bool(ParaValue, s.mRotateFirst);
        if (key == "rounds") return Int(ParaValue, s.mRounds);
        if (key == "core_size") return Int(ParaValue, s.mCoreSize);
        if (key == "cycles") return Int(ParaValue, s.mCycles);
        if (key == "processes") return Int(ParaValue, s.mProcesses);
        if (key == "max_length") return Int(ParaValue, s.mMaxLength);
        if (key == "min_distance") return Int(ParaValue, s.mMinDistance);
        // Only 'pspace_size' is left, since key() has refused unknown names. The last returns for
        // warriors, left-out warriors and losses work the same way, so a member added to a table
        // needs its own line before them.
        return Int(ParaValue, s.mPSpaceSize);
      case pl_shard:
        if (frame.mItems > 2) return Fail("'shard' is not a pair of numbers");
        // mItems was raised above, so it is 1 for the first number: [2, 5] reads as shard 2 of 5.
        return Int(ParaValue, frame.mItems == 1 ? r.mShard : r.mShards);
      case pl_warrior: {
        TBatchEntry& entry = r.mEntries.back();
        if (key == "opponent") return Bool(ParaValue, entry.mOpponent);
        if (key == "file") return Text(ParaValue, entry.mFile);
        if (key == "name") return Text(ParaValue, entry.mName);
        if (key == "author") return Text(ParaValue, entry.mAuthor);
        return Text(ParaValue, mFileBytes.back());
      }
      case pl_left: {
        TLeftOut& left = r.mLeftOut.back();
        if (key == "file") return Text(ParaValue, left.mFile);
        if (key == "message") return Text(ParaValue, left.mMessage);
        return Text(ParaValue, mLeftFileBytes.back());
      }
      case pl_pairing: {
        TBatchPairing& p = r.mPairings.back();
        if (key == "done") return Bool(ParaValue, p.mDone);
        if (key == "a") return Int(ParaValue, p.mA);
        if (key == "b") return Int(ParaValue, p.mB);
        if (key == "a_wins") return Int64(ParaValue, p.mAWins);
        if (key == "b_wins") return Int64(ParaValue, p.mBWins);
        if (key == "ties") return Int64(ParaValue, p.mTies);
        if (key == "rounds") return Int64(ParaValue, p.mRounds);
        return Fail("'" + key + "' is not an object");
      }
      case pl_lost: {
        TLossCauses& lost = mLostSide == 0 ? r.mPairings.back().mALost : r.mPairings.back().mBLost;
        if (key == "opponent_written") return Int64(ParaValue, lost.mOpponentWritten);
        if (key == "self_written") return Int64(ParaValue, lost.mSelfWritten);
        if (key == "unwritten") return Int64(ParaValue, lost.mUnwritten);
        return Int64(ParaValue, lost.mDivisionByZero);
      }
      case pl_standings:
      case pl_skipped:
        return true;
      default:
        return Fail("a plain value where a warrior or a pairing belongs");
    }
  }

  TBatchResult& mResult;
  std::vector<TFrame> mStack;
  std::vector<std::string> mLeftFileBytes;
  bool mDone = false;
  int mLostSide = 0;  // of the pl_lost being read: 0 a_lost, 1 b_lost

 public:
  // Per pairing, which of a_lost (bit 0) and b_lost (bit 1) it has.
  std::vector<std::uint8_t> mPairingLost;
  bool Done() const { return mDone; }
  const std::vector<std::string>& LeftFileBytes() const { return mLeftFileBytes; }
};

// A file name's bytes, written as hex when the name is not UTF-8.
bool FromHex(const std::string& ParaHex, std::string& ParaOut) {
  // Two digits make a byte, so an odd length cannot be right. Only lowercase digits count: "c3a9"
  // gives the bytes C3 and A9, "C3A9" fails. On failure ParaOut is left alone.
  if (ParaHex.size() % 2 != 0) return false;
  std::string bytes;
  for (std::size_t i = 0; i < ParaHex.size(); i += 2) {
    unsigned value = 0;
    for (std::size_t k = i; k < i + 2; ++k) {
      const char c = ParaHex[k];
      const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      if (digit < 0) return false;
      value = value * 16 + static_cast<unsigned>(digit);
    }
    bytes += static_cast<char>(value);
  }
  ParaOut = std::move(bytes);
  return true;
}

// Messages count from 1, so index 0 is called "1".
std::string Ordinal(std::size_t ParaIndex) { return std::to_string(ParaIndex + 1); }

// Everything the file says must fit together: the settings could run, the pairings are
// those of its warriors, and every count is one that its rounds allow.
std::string CheckResult(TBatchResult& ParaResult, const TResultSax& ParaSax) {
  // Besides checking, this completes the result: it puts decoded file names in place and works out
  // mExplain. The order matters, as later checks build on earlier ones.
  const TBatchSettings& s = ParaResult.mSettings;
  BattleOptions options;
  options.rounds = s.mRounds;
  options.coreSize = s.mCoreSize;
  options.cycles = s.mCycles;
  options.processes = s.mProcesses;
  options.maxLength = s.mMaxLength;
  options.minDistance = s.mMinDistance;
  options.pspaceSize = s.mPSpaceSize;
  options.tournament = true;  // two warriors a battle
  if (s.mRounds < 1 || s.mCoreSize < 1 || s.mCycles < 1 || s.mProcesses < 1 || s.mMaxLength < 1 ||
      s.mMinDistance < 1 || s.mPSpaceSize < 1)
    return "settings that cannot run: a value below 1";
  const std::string limits = CheckLimits(options);
  if (!limits.empty()) return "settings that cannot run: " + limits;
  // Must come before the pairings are looked at, where mShards is a divisor.
  if (ParaResult.mShards < 1 || ParaResult.mShards > MaxShards || ParaResult.mShard < 1 ||
      ParaResult.mShard > ParaResult.mShards)
    return "shard " + std::to_string(ParaResult.mShard) + " of " + std::to_string(ParaResult.mShards) +
           " cannot be";

  for (std::size_t e = 0; e < ParaResult.mEntries.size(); ++e) {
    const std::string& hex = ParaSax.mFileBytes[e];
    // An empty string leaves the name from 'file' as it is; otherwise the decoded bytes replace
    // it.
    if (!hex.empty() && !FromHex(hex, ParaResult.mEntries[e].mFile)) return "warrior " + Ordinal(e) + ": bad 'file_bytes'";
    if (ParaResult.mKind == bk_tournament && ParaResult.mEntries[e].mOpponent)
      return "warrior " + Ordinal(e) + " is of a benchmark set in a tournament";
  }
  for (std::size_t l = 0; l < ParaResult.mLeftOut.size(); ++l) {
    const std::string& hex = ParaSax.LeftFileBytes()[l];
    if (!hex.empty() && !FromHex(hex, ParaResult.mLeftOut[l].mFile))
      return "warrior left out " + Ordinal(l) + ": bad 'file_bytes'";
  }

  // The pairings its warriors make, counted and walked without building them.
  const std::int64_t entries = static_cast<std::int64_t>(ParaResult.mEntries.size());
  // Counted in 64 bits because a tournament grows with the square of its warriors: 100000 of them
  // would make 4999950000 pairings, more than an int holds.
  std::int64_t set = 0;
  for (const TBatchEntry& entry : ParaResult.mEntries) set += entry.mOpponent ? 1 : 0;
  // Two challengers and a set of three make (5 - 3) * 3 = 6 pairings; five tournament warriors
  // make 5 * 4 / 2 = 10.
  const std::int64_t expected =
      ParaResult.mKind == bk_benchmark ? (entries - set) * set : entries * (entries - 1) / 2;
  const std::int64_t count = static_cast<std::int64_t>(ParaResult.mPairings.size());
  // Must stay ahead of the walk below, which takes one pairing for each expected pair and relies
  // on the counts being equal.
  if (count != expected)
    return std::to_string(count) + " pairings where its " + std::to_string(entries) + " warriors make " +
           std::to_string(expected);
  if (count == 0) return "no pairings";
  std::size_t p = 0;
  bool same = true;
  const auto visit = [&](int a, int b) {
    const TBatchPairing& pairing = ParaResult.mPairings[p++];
    same = same && pairing.mA == a && pairing.mB == b;
  };
  // Three tournament warriors must give (0,1), (0,2), (1,2) in this order. The position decides
  // which shard a pairing belongs to, so a complete but reordered list is refused too. In a
  // benchmark the flags alone pick the sides, so b starts at 0.
  for (int a = 0; a < entries; ++a) {
    if (ParaResult.mKind == bk_benchmark && ParaResult.mEntries[static_cast<std::size_t>(a)].mOpponent) continue;
    for (int b = ParaResult.mKind == bk_benchmark ? 0 : a + 1; b < entries; ++b) {
      if (ParaResult.mKind == bk_benchmark && !ParaResult.mEntries[static_cast<std::size_t>(b)].mOpponent) continue;
      visit(a, b);
    }
  }
  if (!same) return "the pairings are not those of its warriors";

  // Losses by cause come with every pairing or with none: a result was run with
  // --explain or without it.
  ParaResult.mExplain = !ParaSax.mPairingLost.empty() && ParaSax.mPairingLost.front() != 0;
  for (std::size_t k = 0; k < ParaSax.mPairingLost.size(); ++k) {
    const std::uint8_t sides = ParaSax.mPairingLost[k];
    // 3 stands for both sides present, 0 for neither.
    if (sides == (ParaResult.mExplain ? 3 : 0)) continue;
    if (sides == 1 || sides == 2) return "pairing " + Ordinal(k) + ": the losses of one side only";
    return "pairing " + Ordinal(k) + ": " +
           (sides != 0 ? "losses by cause where pairing 1 has none" : "no losses by cause where pairing 1 has them");
  }
  // The comparison of losses with wins further down holds only when a round has a single loser.
  if (ParaResult.mExplain && s.mParallel) return "losses by cause in a batch of parallel execution";

  for (std::size_t k = 0; k < ParaResult.mPairings.size(); ++k) {
    const TBatchPairing& q = ParaResult.mPairings[k];
    const std::string which = "pairing " + Ordinal(k) + ": ";
    // Unplayed pairings stay in the list with zeros, so each pairing keeps its index in the file
    // of every shard.
    if (!q.mDone) {
      if (q.mAWins != 0 || q.mBWins != 0 || q.mTies != 0 || q.mRounds != 0 || !(q.mALost == TLossCauses{}) ||
          !(q.mBLost == TLossCauses{}))
        return which + "counts for a pairing that is not done";
      continue;
    }
    // With three shards, the indices 1, 4 and 7 leave the remainder 1 and belong to shard 2.
    if (static_cast<int>(k % static_cast<std::size_t>(ParaResult.mShards)) != ParaResult.mShard - 1)
      return which + "done, but not a pairing of shard " + std::to_string(ParaResult.mShard) + " of " +
             std::to_string(ParaResult.mShards);
    if (q.mRounds != s.mRounds)
      return which + std::to_string(q.mRounds) + " rounds where the settings have " + std::to_string(s.mRounds);
    // Every count lies in 0 .. rounds before any sum is formed.
    for (const std::int64_t c : {q.mAWins, q.mBWins, q.mTies})
      if (c < 0 || c > q.mRounds)
        return which + "a count of " + std::to_string(c) + " outside 0 .. " + std::to_string(q.mRounds);
    // A round that both warriors lose (both die in one cycle of parallel execution)
    // counts for neither, so the sum may fall short of the rounds but never exceed them.
    if (q.mAWins + q.mBWins + q.mTies > q.mRounds)
      return which + "wins and ties add up to " + std::to_string(q.mAWins + q.mBWins + q.mTies) + ", more than " +
             std::to_string(q.mRounds) + " rounds";
    if (ParaResult.mExplain) {
      // Without parallel execution a duel's round ends at the first death, which is
      // the dead side's loss: each side lost by cause exactly the rounds it lost.
      const auto check = [&](const char* ParaSide, const TLossCauses& ParaLost, std::int64_t ParaLosses) -> std::string {
        std::int64_t sum = 0;
        for (const std::int64_t c : {ParaLost.mOpponentWritten, ParaLost.mSelfWritten, ParaLost.mUnwritten,
                                     ParaLost.mDivisionByZero}) {
          if (c < 0 || c > q.mRounds)
            return which + "a loss count of " + std::to_string(c) + " outside 0 .. " + std::to_string(q.mRounds);
          // Each count is at most the rounds, which equal an int setting by now, so four of them
          // cannot overflow.
          sum += c;
        }
        if (sum != ParaLosses)
          return which + "'" + ParaSide + "' counts " + std::to_string(sum) + " lost rounds where the wins say " +
                 std::to_string(ParaLosses);
        return {};
      };
      // The sides cross over: what A lost, B won. If B has 40 wins, the four causes in 'a_lost'
      // must add up to 40.
      std::string error = check("a_lost", q.mALost, q.mBWins);
      if (error.empty()) error = check("b_lost", q.mBLost, q.mAWins);
      if (!error.empty()) return error;
    }
  }
  // Partial() goes by which pairings are done, so the claim is compared only after those flags
  // have passed their own checks.
  if (ParaSax.mPartial != ParaResult.Partial())
    return std::string("'partial' is ") + (ParaSax.mPartial ? "true" : "false") + " but " +
           (ParaResult.Partial() ? "some pairings lack a result" : "every pairing has a result");
  return {};
}

// Serves a string and an open FILE alike. The result is built in a local and moved to the caller
// after the last check, so ParaResult is unchanged when an error is returned.
template <class TInput>
std::string Read(TInput&& ParaInput, TBatchResult& ParaResult) {
  TBatchResult result;
  // Holds a reference to result, which therefore has to be declared first and stay in place until
  // the checks are over.
  TResultSax sax(result);
  bool parsed = false;
  try {
    parsed = json::sax_parse(std::forward<TInput>(ParaInput), &sax);
  } catch (const std::bad_alloc&) {
    // Reported apart from the rest, because it says nothing about the text.
    return "out of memory";
  } catch (const std::exception&) {
    // A reason already noted by the reader is more exact than this one and stays.
    if (sax.mError.empty()) sax.mError = "not valid JSON";
  }
  // Both are needed: the parser accepted the text, and the root object was closed by the reader.
  if (!parsed || !sax.Done()) return sax.mError.empty() ? "not valid JSON" : sax.mError;
  const std::string error = CheckResult(result, sax);
  if (!error.empty()) return error;
  ParaResult = std::move(result);
  return {};
}

}  // namespace

std::string ReadBatchJson(const std::string& ParaText, TBatchResult& ParaResult) {
  // The same limit that OpenRegularFile() is given for files.
  if (ParaText.size() > MaxResultBytes)
    return "larger than " + std::to_string(MaxResultBytes) + " bytes";
  return Read(ParaText, ParaResult);
}

std::string ReadBatchJsonFile(const std::string& ParaFile, TBatchResult& ParaResult) {
  std::string error;
  const int fd = OpenRegularFile(ParaFile, MaxResultBytes, error);
  if (fd < 0) return error;
  // On success the stream owns the descriptor and fclose() closes both; on failure the descriptor
  // still has to be closed by hand.
  std::FILE* file = ::fdopen(fd, "rb");
  if (file == nullptr) {
    ::close(fd);
    return "cannot read '" + EscapedForTerminal(ParaFile) + "': " + std::strerror(errno);
  }
  error = Read(file, ParaResult);
  // Asked while the stream is still open, and reported ahead of the parser's error: to the parser,
  // a failed read looks like a text that was cut short.
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return "cannot read '" + EscapedForTerminal(ParaFile) + "': read error";
  if (!error.empty()) return "'" + EscapedForTerminal(ParaFile) + "' is not a batch result: " + error;
  return {};
}

}  // namespace halvorn::cli
