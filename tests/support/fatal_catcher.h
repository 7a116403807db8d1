// Unit tests catch the program's fatal errors as exceptions, so a test can
// look at what was raised, and at the state left behind, and go on.
#pragma once

#include <optional>

#include "data/fatal_error.h"

namespace plixen::test {

struct FatalError {
  ErrorNumber number;
  Location where;
};

[[noreturn]] inline void throwing_fatal_handler(ErrorNumber number, Location where) {
  throw FatalError{number, where};
}

template <class Body>
std::optional<FatalError> fatal_from(Body&& body) {
  try {
    body();
  } catch (const FatalError& error) {
    return error;
  }
  return std::nullopt;
}

template <class Body>
std::optional<ErrorNumber> fatal_number_from(Body&& body) {
  const std::optional<FatalError> error = fatal_from(body);
  if (!error) return std::nullopt;
  return error->number;
}

}  // namespace plixen::test
