/*
 * When the standard library lacks `__cpp_lib_expected`, this supplies minimal `expected` and
 * `unexpected` templates in namespace std. `expected<T, E>` keeps a variant whose index 0 holds
 * the value and index 1 the error. An `unexpected<G>` lands in the error side; any other argument
 * that can build a `T` lands in the value side. `expected<void, E>` keeps only an optional error.
 */
#pragma once
// clang 14 cannot compile libstdc++'s std::expected (it needs later concepts support), so the
// fuzz build puts in this small stand-in with just what the URL sources use. The program and
// its tests build with g++ and never see it.

#include <version>

#if !defined(__cpp_lib_expected)
#include <cstdlib>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace std {

template <class E>
class unexpected {
 public:
  explicit unexpected(E e) : e_(std::move(e)) {}
  const E& error() const& { return e_; }
  E&& error() && { return std::move(e_); }

 private:
  E e_;
};
template <class E>
unexpected(E) -> unexpected<E>;

// Keeps the value constructor from taking an `unexpected`, so `return std::unexpected(e)` always
// reaches the error constructors, even when `T` could be built from it.
template <class T>
struct is_orvane_unexpected : false_type {};
template <class E>
struct is_orvane_unexpected<unexpected<E>> : true_type {};

template <class T, class E>
class expected {
 public:
  expected() : v_(in_place_index<0>) {}
  template <class U = T>
  requires(is_constructible_v<T, U&&> && !is_same_v<remove_cvref_t<U>, expected> &&
           !is_orvane_unexpected<remove_cvref_t<U>>::value) expected(U&& u)
      : v_(in_place_index<0>, std::forward<U>(u)) {}
  template <class G>
  expected(const unexpected<G>& u) : v_(in_place_index<1>, u.error()) {}
  template <class G>
  expected(unexpected<G>&& u) : v_(in_place_index<1>, std::move(u).error()) {}

  bool has_value() const { return v_.index() == 0; }
  explicit operator bool() const { return has_value(); }
  // `get<0>` throws `bad_variant_access` when an error is held, so check `has_value()` first.
  T& operator*() & { return get<0>(v_); }
  const T& operator*() const& { return get<0>(v_); }
  T&& operator*() && { return std::move(get<0>(v_)); }
  T* operator->() { return &get<0>(v_); }
  const T* operator->() const { return &get<0>(v_); }
  const E& error() const& { return get<1>(v_); }
  template <class U>
  T value_or(U&& u) const& {
    return has_value() ? **this : static_cast<T>(std::forward<U>(u));
  }

 private:
  variant<T, E> v_;
};

template <class E>
class expected<void, E> {
 public:
  expected() = default;
  template <class G>
  expected(const unexpected<G>& u) : e_(u.error()) {}
  template <class G>
  expected(unexpected<G>&& u) : e_(std::move(u).error()) {}

  // An empty optional means success, so a default-constructed `expected<void, E>` is a success.
  bool has_value() const { return !e_.has_value(); }
  explicit operator bool() const { return has_value(); }
  const E& error() const& { return *e_; }

 private:
  optional<E> e_;
};

}  // namespace std
#endif
