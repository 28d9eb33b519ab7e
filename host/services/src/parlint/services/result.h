#pragma once

#include <QString>

#include <optional>
#include <utility>
#include <variant>

namespace parlint::services {

// A command either succeeds with a value or fails with one plain message text.
struct Failure {
  QString message;
};

template <typename T>
class Result {
 public:
  Result(T value) : state_(std::move(value)) {}            // NOLINT: implicit on purpose
  Result(Failure failure) : state_(std::move(failure)) {}  // NOLINT

  bool ok() const { return std::holds_alternative<T>(state_); }
  const T& value() const { return std::get<T>(state_); }
  T& value() { return std::get<T>(state_); }
  QString error() const { return ok() ? QString() : std::get<Failure>(state_).message; }

 private:
  std::variant<T, Failure> state_;
};

// Success without a value (a command answering null).
struct Done {};
using Status = Result<Done>;

}  // namespace parlint::services
