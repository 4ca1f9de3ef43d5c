/*
 * Takes the wait from the second schedstat field; an unreadable file gives zero.
 */
#include "run_queue_time.h"

#include <fstream>

std::chrono::nanoseconds threadRunQueueTime() {
    std::ifstream schedstat("/proc/thread-self/schedstat");
    unsigned long long onCpu = 0, waiting = 0;
    schedstat >> onCpu >> waiting;
    return std::chrono::nanoseconds(waiting);
}
