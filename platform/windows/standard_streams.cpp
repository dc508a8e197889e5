#include "platform.h"

// Windows has no broken-pipe signal: a write into a closed pipe just fails.
// The C runtime keeps descriptors 0 to 2 for the standard streams whether or
// not a handle stands behind them, so a file opened later never takes one.
bool guard_standard_streams() {
    return true;
}
