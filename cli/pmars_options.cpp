/*
 * Reads pMARS's command line, with its grouped letters and nested parameter files, into a
 * PmarsCommandLine. TParser walks the words, and each -@ makes it read another file and parse that
 * file's words into the same options, so the setting read last wins whatever its source. The first
 * error stops everything and is left in the error field, which is otherwise empty.
 * ParsePmarsOptions compares options with each other after all words are read. Standard input can
 * supply both parameters and warriors: what follows a "$" word is kept for the caller.
 */
#include "cli/pmars_options.h"

#include <charconv>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string_view>

namespace halvorn::cli {

namespace {

// Parameter files may name further parameter files; a file that names itself ends here.
constexpr int MaxParameterFileDepth = 16;

// The whole text must be one number that fits an int. Blanks, a plus sign or trailing characters
// make it fail.
bool ParseInt(std::string_view text, int& value) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  return ec == std::errc() && ptr == end;
}

// Words of a parameter file or stream: blanks separate them, ';' starts a comment
// that runs to the end of the line, double quotes keep blanks inside one word. The
// text after a '$' word is left in ParaRest.
std::vector<std::string> ParameterWords(const std::string& ParaText, std::string& ParaRest) {
  std::vector<std::string> words;
  std::size_t i = 0;
  const std::size_t n = ParaText.size();
  while (i < n) {
    const char c = ParaText[i];
    // A semicolon starts a comment just at the beginning of a word. Inside one, as in "a;b", it is
    // an ordinary character.
    if (c == ';') {
      while (i < n && ParaText[i] != '\n') ++i;
      continue;
    }
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      ++i;
      continue;
    }
    std::string word;
    while (i < n && ParaText[i] != ' ' && ParaText[i] != '\t' && ParaText[i] != '\r' && ParaText[i] != '\n') {
      // Quotes may open in the middle of a word: -="W + 1" becomes the single word -=W + 1. A
      // quote that is not closed runs to the end of the text.
      if (ParaText[i] == '"') {
        ++i;
        while (i < n && ParaText[i] != '"') word += ParaText[i++];
        if (i < n) ++i;
      } else {
        word += ParaText[i++];
      }
    }
    if (word == "$") {
      // The remainder begins directly after the "$", including its line end. Without such a word
      // ParaRest is left as it was.
      ParaRest = ParaText.substr(i);
      break;
    }
    words.push_back(std::move(word));
  }
  return words;
}

// Keeps no state of its own beyond two references, so nested calls of Parse share one result. Both
// referenced objects must outlive the parser.
class TParser {
 public:
  TParser(PmarsCommandLine& ParaLine, std::istream& ParaStdin) : mLine(ParaLine), mStdin(ParaStdin) {}

  // False on the first error, which is then in mLine.error.
  bool Parse(const std::vector<std::string>& ParaWords, int ParaDepth) {
    PmarsOptions& o = mLine.options;
    for (std::size_t i = 0; i < ParaWords.size(); ++i) {
      const std::string& word = ParaWords[i];
      if (word == "$") return true;
      // A single character, including a lone "-", counts as a file name, as does any word without
      // a leading dash.
      if (word.size() < 2 || word[0] != '-') {
        // "N-" stands for N warriors from standard input.
        int count = 0;
        // "3-" adds the file "-" three times. "0-" and "abc-" fail this test and are taken as
        // ordinary file names.
        if (word.size() >= 2 && word.back() == '-' && ParseInt(std::string_view(word).substr(0, word.size() - 1), count) &&
            count > 0) {
          for (int k = 0; k < count && k < MaxStreamWarriors; ++k) o.files.emplace_back("-");
        } else {
          o.files.push_back(word);
        }
        continue;
      }
      // Letters may be grouped ("-bk"); a letter that takes a value takes the rest of
      // the word, or the next word when it ends the group.
      for (std::size_t k = 1; k < word.size(); ++k) {
        const char letter = word[k];
        const auto value = [&](std::string& out) {
          if (k + 1 < word.size()) {
            out = word.substr(k + 1);
          } else if (i + 1 < ParaWords.size()) {
            // Moves the outer loop past the word just used. The reference to the current word
            // still points to the old one, so the next line measures the right length.
            out = ParaWords[++i];
          } else {
            return Fail(std::string("option -") + letter + " needs a value");
          }
          // Ends the loop over the letters, since the rest of the word, if there was any, has been
          // used as the value.
          k = word.size();
          return true;
        };
        const auto number = [&](int& out, int minimum) {
          std::string text;
          if (!value(text)) return false;
          if (!ParseInt(text, out) || out < minimum)
            return Fail(std::string("option -") + letter + ": not a whole number from " + std::to_string(minimum) +
                        ": " + text);
          return true;
        };
        int n = 0;
        switch (letter) {
          // Zero is allowed and means no battle. That -r was given is remembered separately,
          // because -P chooses its own number of rounds without it.
          case 'r': if (!number(o.rounds, 0)) return false; o.roundsGiven = true; break;
          case 's': if (!number(o.coreSize, 1)) return false; break;
          case 'c': if (!number(o.cycles, 1)) return false; break;
          case 'p': if (!number(o.processes, 1)) return false; break;
          case 'l': if (!number(o.maxLength, 1)) return false; break;
          case 'd': if (!number(n, 1)) return false; o.minDistance = n; break;
          case 'S': if (!number(n, 1)) return false; o.pspaceSize = n; break;
          case 'F': if (!number(n, 0)) return false; o.fixedPosition = n; break;
          case 'Q': if (!number(n, 0)) return false; o.query = n; break;
          case 'f': o.fixedSeries = true; break;
          case 'P': o.permutate = true; break;
          case 'b': o.brief = true; break;
          case 'k': o.koth = true; break;
          case 'o': o.ordered = true; break;
          case 'V': o.verbose = true; break;
          case '8': o.icws88 = true; break;
          case '=': {
            std::string formula;
            if (!value(formula)) return false;
            // Stored as text, since compiling it needs the number of warriors, which is not known
            // until all words are read.
            o.formula = formula;
            break;
          }
          case '@': {
            std::string file;
            if (!value(file)) return false;
            // The file is read at this point of the line, so options after it override its
            // settings and its warriors join the list in this place.
            if (!ReadParameters(file, ParaDepth)) return false;
            break;
          }
          case 'e':
            return Fail("-e: Halvorn has no line debugger behind this command; step through the battle "
                        "in Halvorn's window, or follow it with halvorn-battle --trace");
          case 'v':
            return Fail("-v: Halvorn has no core display behind this command; watch the battle in "
                        "Halvorn's window");
          default:
            return Fail(std::string("unknown option: -") + letter);
        }
      }
    }
    return true;
  }

 private:
  // Limits what a single "N-" word can add, so a huge count cannot fill memory. It is not a limit
  // on the total number of files.
  static constexpr int MaxStreamWarriors = 36;

  // Returns false so that a caller can report and leave in one statement.
  bool Fail(std::string ParaMessage) {
    mLine.error = std::move(ParaMessage);
    return false;
  }

  bool ReadParameters(const std::string& ParaFile, int ParaDepth) {
    // The command line has depth 0 and each file is parsed one level deeper, so 16 files may be
    // nested and the 17th is refused.
    if (ParaDepth >= MaxParameterFileDepth) return Fail("-@ " + ParaFile + ": parameter files nest too deep");
    std::string text;
    if (ParaFile == "-") {
      text.assign(std::istreambuf_iterator<char>(mStdin), std::istreambuf_iterator<char>());
      // Tells the caller that standard input is at its end and that warriors must come from
      // streamRest.
      mLine.streamUsed = true;
    } else {
      std::ifstream in(ParaFile, std::ios::binary);
      if (!in) return Fail("-@: cannot read the parameter file " + ParaFile + ": " + std::strerror(errno));
      std::ostringstream buffer;
      buffer << in.rdbuf();
      text = buffer.str();
    }
    std::string rest;
    const std::vector<std::string> words = ParameterWords(text, rest);
    // Text after "$" is kept for standard input alone. In an ordinary parameter file it is
    // ignored.
    if (ParaFile == "-") mLine.streamRest = rest;
    return Parse(words, ParaDepth + 1);
  }

  PmarsCommandLine& mLine;
  std::istream& mStdin;
};

}  // namespace

// Without -S, the core size is divided by the smallest number from 16 up that divides it evenly.
// 8000 gives 8000 / 16 = 500. For 8010 neither 16 nor 17 fits, and 18 gives 445. A core smaller
// than 16 gives 1. The result therefore divides the core size, which a plain division by 16 would
// not ensure.
int PmarsOptions::PSpaceSize() const {
  if (pspaceSize) return *pspaceSize;
  for (int parts = 16; parts <= coreSize; ++parts)
    if (coreSize % parts == 0) return coreSize / parts;
  return 1;
}

// The checks form one chain, so the first conflict found is the one reported.
PmarsCommandLine ParsePmarsOptions(const std::vector<std::string>& ParaArguments, std::istream& ParaStdin) {
  PmarsCommandLine line;
  TParser parser(line, ParaStdin);
  if (!parser.Parse(ParaArguments, 0)) return line;
  const PmarsOptions& o = line.options;
  if (o.fixedSeries && o.fixedPosition) {
    line.error = "only one of -f and -F can be given";
  } else if (o.minDistance && *o.minDistance < o.maxLength) {
    line.error = "-d: the minimum distance " + std::to_string(*o.minDistance) +
                 " is smaller than the warrior length " + std::to_string(o.maxLength);
  } else if (o.fixedPosition && *o.fixedPosition < o.MinDistance()) {
    line.error = "-F: the position of warrior 2 cannot be smaller than the minimum distance " +
                 std::to_string(o.MinDistance());
  } else if (o.permutate && !o.files.empty() && o.files.size() != 2) {
    line.error = "-P: permutations need exactly two warriors";
  }
  return line;
}

// An empty result means that the code is not one of these, and the caller must decide whether it
// names a warrior.
std::optional<int> PmarsQueryWithoutBattle(int ParaCode) {
  // pMARS 0.9.4's version as its VERSION variable spells it; the variant of a build
  // without its debugger (0), which is what this command offers; four-byte addresses;
  // no P-space is shared, as no warrior here can share one.
  constexpr int version = 94;
  constexpr int variant = 0;
  switch (ParaCode) {
    case 1000: return version;
    case 1001: return variant;
    case 1002: return 10 * variant + version;
    case 1003: return 4;
    case 2000: return 0;
    default: return std::nullopt;
  }
}

// Shown when no files are given. The defaults in brackets are plain text and must be kept in step
// with PmarsOptions by hand.
const char* PmarsUsageText() {
  return "Usage: pmars [options] file1 [files ..]   (halvorn-battle with pMARS 0.9.4's command line)\n"
         "   The file - stands for standard input\n"
         "\n"
         "Options:\n"
         "  -r # Rounds to play [1]              -b   Brief mode (no source listings)\n"
         "  -s # Size of core [8000]             -V   Verbose assembly (accepted)\n"
         "  -c # Cycles until tie [80000]        -k   Output in KotH format\n"
         "  -p # Max. processes [8000]           -8   Enforce ICWS'88 rules\n"
         "  -l # Max. warrior length [100]       -f   Fixed position series\n"
         "  -d # Min. warriors distance          -o   Sort result output by score\n"
         "  -F # Fixed position of warrior #2    -P   Permutate starting positions\n"
         "  -S # Size of P-space [1/16th core]   -Q # Exit status answers a query\n"
         "  -= $ Score formula $ [(W*W-1)/S]     -@ $ Read options from file $ (- : stdin)\n"
         "  -e and -v (debugger, core display) are not offered: use Halvorn's window.\n";
}

}  // namespace halvorn::cli
