#pragma once
// What a colour restore asks of the shortcut machinery, when that is registered in the shell's state: a
// held increase or decrease shortcut stops repeating before the restore starts.
namespace sorivane {

class HoldRepeat {
 public:
  virtual ~HoldRepeat() = default;
  virtual void disarm_repeat() = 0;
};

}  // namespace sorivane
