#pragma once
// Why a util function stopped before producing its result.

#include <string>

#include "quarn_platform/error.hpp"

namespace quarn_js::format {

enum class UtilErrorKind {
  // A TypeError of the util function itself, thrown into the script with
  // message().
  TypeError,
  // A conversion of an argument threw in the script; that error is already
  // pending there and passes on unchanged.
  PassedOn,
};

class UtilError : public quarn_platform::Error<UtilErrorKind> {
 public:
  static UtilError type_error(std::string message) {
    return UtilError(UtilErrorKind::TypeError, std::move(message));
  }
  static UtilError passed_on() { return UtilError(UtilErrorKind::PassedOn, {}); }

  // The TypeError's text; empty for an error that passes on.
  const std::string& message() const { return text(); }

 private:
  using Error::Error;
};

}  // namespace quarn_js::format
