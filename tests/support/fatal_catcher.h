// Unit tests catch the program's fatal errors as exceptions, so a test can
// look at what was raised, and at the state left behind, and go on.
#pragma once

#include <optional>
#include <string>

#include "errors/fatal_error.h"

namespace plixen::test {

struct FatalError {
  ErrorNumber number;
  Location where;
  std::string subject;  // a copy: what the raising site named may be gone
  int error = 0;
};

[[noreturn]] inline void throwing_fatal_handler(ErrorNumber number, Location where,
                                                const FailureDetail& detail) {
  throw FatalError{number, where, std::string(detail.subject), detail.error};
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

// A failure handed back (by a close) as the handler would have been given it.
inline std::optional<FatalError> handed_back(const std::optional<Failure>& failure) {
  if (!failure) return std::nullopt;
  return FatalError{failure->number, failure->where, std::string(failure->detail.subject),
                    failure->detail.error};
}

template <class Body>
std::optional<ErrorNumber> fatal_number_from(Body&& body) {
  const std::optional<FatalError> error = fatal_from(body);
  if (!error) return std::nullopt;
  return error->number;
}

}  // namespace plixen::test
