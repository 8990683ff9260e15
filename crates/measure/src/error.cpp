/*
 * Prefers the text of a wrapped annotation error to its own.
 */
#include "quarn_measure/error.hpp"

namespace quarn_measure {

const std::string& MeasureError::message() const {
  return annot_ ? annot_->message() : message_;
}

}  // namespace quarn_measure
