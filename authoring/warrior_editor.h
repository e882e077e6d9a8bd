// What the warrior list model needs of an editor window. The window lives in the
// user interface; the model only owns it through this interface.
#pragma once

#include <functional>
#include <memory>
#include <string>

namespace halvorn {

class TRedcodeCompiler;

class TWarriorEditor {
 public:
  virtual ~TWarriorEditor() = default;
  // The editor's assembler bridge, whose warrior is the entry's assembled warrior.
  virtual TRedcodeCompiler& RedcodeCompiler() = 0;
  virtual const TRedcodeCompiler& RedcodeCompiler() const = 0;
  virtual void SetEditorCaption(const std::string& ParaCaption) = 0;
  virtual void ShowEditor() = 0;
};

// Makes a new, hidden editor window.
using TWarriorEditorFactory = std::function<std::unique_ptr<TWarriorEditor>()>;

}  // namespace halvorn
