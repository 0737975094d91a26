/*
 * Defines the shared update flag, cleared at program start.
 */
#include "update/update_in_progress.h"

namespace orvane {

std::atomic<bool> update_in_progress{false};

}  // namespace orvane
