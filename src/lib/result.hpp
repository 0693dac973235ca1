// Failing operations return a value that carries what went wrong, never a bare bool.
#pragma once

#include <string>
#include <utility>
#include <variant>

namespace tindrel {

struct Error {
  std::string kind;     // a short stable word that callers and tests can compare
  std::string message;  // the text shown to whoever reads the failure
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}  // NOLINT: implicit by design
  Result(Error error) : state_(std::move(error)) {}

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(state_); }
  const T& value() const { return std::get<0>(state_); }
  const Error& error() const { return std::get<1>(state_); }

 private:
  std::variant<T, Error> state_;
};

// Success without a value.
struct Done {};
using Status = Result<Done>;

}  // namespace tindrel
