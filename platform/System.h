#pragma once
// Clock and memory status, in place of the performance counter and the memory status call;
// pictures (in place of the outside picture component) are in Pictures.h.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Pictures.h"

namespace lithoscope {

// Seconds from an arbitrary start, steady.
double SecondsNow();
// Milliseconds from an arbitrary start, wrapping at 32 bits.
uint32_t TickCountMs();
// Bytes of memory available to the program (MemAvailable), 0 when unknown.
uint64_t AvailableMemoryBytes();

// For a short run that makes and drops a few large buffers (the batch conversion): freed
// memory is kept for reuse rather than given back, every thread allocates from the one
// heap, and the heap is backed by huge pages where the system allows it, so that far fewer
// pages are faulted in. Call once, before the work starts. Changes no result; under a limit
// of address space only the one heap stays (a heap per thread would reserve its own).
void PrepareHeapForBatchRun();

}  // namespace lithoscope
