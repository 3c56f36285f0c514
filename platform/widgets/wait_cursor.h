#pragma once

namespace kx::widgets {

// The hourglass cursor from construction until Restore or the end of the object, whichever
// comes first; an exception that leaves the scope takes the hourglass with it. Nested
// objects stack: the normal cursor is back once every one of them has restored.
class TWaitCursor {
 public:
  TWaitCursor();
  ~TWaitCursor() { Restore(); }
  TWaitCursor(const TWaitCursor&) = delete;
  TWaitCursor& operator=(const TWaitCursor&) = delete;

  // The normal cursor again before the end of the scope (before a message box, say); a
  // second call does nothing.
  void Restore();

 private:
  bool FShown = true;
};

}  // namespace kx::widgets
