#pragma once

#include <chrono>

// Time the calling thread has spent runnable but waiting for a processor: Linux's schedstat
// (run_queue_time_linux.cpp); zero where the system does not tell (run_queue_time_mac.cpp).
std::chrono::nanoseconds threadRunQueueTime();
