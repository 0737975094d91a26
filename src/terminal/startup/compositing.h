#pragma once
// Whether the terminal's pages are drawn through WebKit's compositor.

namespace orvane {

// Off unless ORVANE_COMPOSITING is "1": without a GPU to help, drawing without the compositor
// keeps scrolling and animations smoother for a quarter of the CPU time, and starts sooner with
// less memory. Terminals with a GPU that helps may turn it on.
bool compositing_wanted();

}  // namespace orvane
