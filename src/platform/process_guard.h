#pragma once
// Keeping a decrypted answer key out of other programs' reach. A process of
// the same user may read another's memory (/proc/PID/mem, a debugger) and a
// crash may write it to a core file; a process marked not dumpable allows
// neither, as password managers mark themselves.

namespace kvelta {

// Marks this process not dumpable for the rest of its life: no core file, and
// only root may read its memory or attach to it. A mark once set is never
// taken back: the heap keeps freed copies of what was decrypted, so opening a
// plain package afterwards would not make it safe. False when the system
// refused (the caller goes on: the key is then as exposed as before).
bool KeepMemoryFromOtherProcesses();

}  // namespace kvelta
