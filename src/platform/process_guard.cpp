/*
 * Asks for the process's dumpable mark first and clears it on any answer but 0, a failed query
 * included.
 */
#include "platform/process_guard.h"

#include <sys/prctl.h>

namespace kvelta {

bool KeepMemoryFromOtherProcesses() {
    if (::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0) return true;
    return ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) == 0;
}

}  // namespace kvelta
