#pragma once
// Failures are values: an Error carries the system's own text, nothing else.

#include <expected>
#include <string>
#include <utility>

namespace orvane {

struct Error {
  std::string message;
  friend bool operator==(const Error&, const Error&) = default;
};

template <class T>
using Result = std::expected<T, Error>;

// Success of an operation that yields nothing.
using Status = std::expected<void, Error>;

inline std::unexpected<Error> fail(std::string message) {
  return std::unexpected(Error{std::move(message)});
}

}  // namespace orvane
