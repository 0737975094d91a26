#pragma once

namespace orvane {

// Has every thread of the program allocate from one heap. Call before any thread exists:
// a thread that has allocated once keeps the heap it was given.
void use_one_heap();

}  // namespace orvane
