#pragma once
// The spare web view a window's web view may share a web process with. Internal to
// src/shell/gtk.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

namespace orvane::shell::gtk {

// The spare web view handed to the making of a window's web view, which shares its web
// process; destroyed with this handle, once that view has been made and given its address.
class SpareView {
 public:
  SpareView() = default;
  SpareView(GtkWidget* holder, WebKitWebView* view) : holder_(holder), view_(view) {}
  SpareView(SpareView&& other) noexcept;
  SpareView& operator=(SpareView&&) = delete;
  ~SpareView();

  WebKitWebView* view() const { return view_; }  // null: there is none

 private:
  GtkWidget* holder_ = nullptr;
  WebKitWebView* view_ = nullptr;
};

}  // namespace orvane::shell::gtk
