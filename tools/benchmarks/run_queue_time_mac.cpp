// macOS keeps no per-thread time spent waiting for a processor that a program may read.
#include "run_queue_time.h"

std::chrono::nanoseconds threadRunQueueTime() {
    return std::chrono::nanoseconds(0);
}
