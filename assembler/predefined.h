// Predefined values: a warrior's constants set from outside ("pmarsw95 --define
// STEP=17", the optimiser's candidates). The value replaces the text after EQU on
// the source's own "NAME EQU ..." line, so that the warrior assembles as if written
// with it and the changed source can be saved as Redcode.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace halvorn {

struct PredefinedValue {
  std::string mName;
  std::string mValue;  // Redcode expression text, such as "17" or "-3"

  friend bool operator==(const PredefinedValue&, const PredefinedValue&) = default;
};

// A one-line "NAME EQU VALUE" of the warrior's source.
struct EquConstant {
  std::string mName;
  std::string mValue;  // the text after EQU, without its comment, trimmed
  int mLine = 0;       // 1-based
};

// The one-line EQUs of the warrior's part of the source (after a ';redcode' line,
// when there is one), in source order. A name defined on several lines appears once
// per line.
std::vector<EquConstant> EquConstants(const std::string& ParaSource);

// Parses "NAME=VALUE"; false with a message when it is not of that form.
bool ParsePredefinedValue(const std::string& ParaText, PredefinedValue& ParaValue, std::string& ParaError);

// The source with the value of every "NAME EQU" line of each given name replaced and
// every other byte kept. False with a message when a name is not defined by a one-line
// EQU of the source (the message lists the names it does define), or when its line
// also names other constants or continues on further EQU lines.
bool DefineValues(const std::string& ParaSource, const std::vector<PredefinedValue>& ParaValues,
                  std::string& ParaDefined, std::string& ParaError);

}  // namespace halvorn
