#include "platform/heap.h"

#include <malloc.h>

namespace orvane {

// The program's threads are few and spend their lives waiting; a heap of its own for each
// one (the C library's default) would only keep what each one freed out of the others' reach.
void use_one_heap() { (void)::mallopt(M_ARENA_MAX, 1); }

}  // namespace orvane
