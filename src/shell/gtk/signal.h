#pragma once
// Signals connected through one typed helper. The handler is a plain function whose first
// parameter is the data the connection carries, followed by the signal's own parameters
// (without the trailing user-data pointer); the compiler checks the data's type.

#include <glib-object.h>

#include <memory>
#include <type_traits>

namespace orvane::shell::gtk {

namespace signal_detail {

template <auto Handler>
struct Trampoline;

template <class T, class R, class... Args, R (*Handler)(const std::shared_ptr<T>&, Args...)>
struct Trampoline<Handler> {
  using Data = std::shared_ptr<T>;
  static R call(Args... args, gpointer data) {
    // A copy: the handler may disconnect, or destroy the object, and with it the data.
    Data held = *static_cast<Data*>(data);
    return Handler(held, args...);
  }
  static void release(gpointer data, GClosure*) { delete static_cast<Data*>(data); }
};

template <class T, class R, class... Args, R (*Handler)(T*, Args...)>
struct Trampoline<Handler> {
  static R call(Args... args, gpointer data) { return Handler(static_cast<T*>(data), args...); }
};

}  // namespace signal_detail

// Connects `Handler` (R(const std::shared_ptr<T>&, signal parameters...)) to `signal` of
// `instance`. The connection holds `data` until it is disconnected or the instance is
// finalised.
template <auto Handler, class T>
gulong connect(gpointer instance, const char* signal, const std::shared_ptr<T>& data) {
  using Call = signal_detail::Trampoline<Handler>;
  static_assert(std::is_same_v<typename Call::Data, std::shared_ptr<T>>,
                "the handler takes another data type");
  return g_signal_connect_data(instance, signal, G_CALLBACK(&Call::call),
                               new std::shared_ptr<T>(data), &Call::release, GConnectFlags(0));
}

// The same for data that outlives the instance (the application core and its web context):
// the connection does not hold it. `Handler` is R(T*, signal parameters...).
template <auto Handler, class T>
gulong connect_unowned(gpointer instance, const char* signal, T* data) {
  return g_signal_connect_data(instance, signal,
                               G_CALLBACK(&signal_detail::Trampoline<Handler>::call), data,
                               nullptr, GConnectFlags(0));
}

}  // namespace orvane::shell::gtk
