#pragma once
// The measurement component's error: either an annotation error passed up
// from the annotation library (shown with its own text) or a message of this
// component. Object-layer errors met while writing are carried as their
// display text.

#include <fmt/format.h>

#include <memory>
#include <string>
#include <utility>

#include "quarn_annot/annot.hpp"

namespace quarn_measure {

class MeasureError {
 public:
  static MeasureError annot(quarn_annot::AnnotError error) {
    MeasureError e;
    e.annot_ = std::make_shared<const quarn_annot::AnnotError>(std::move(error));
    return e;
  }
  static MeasureError invalid(std::string message) {
    MeasureError e;
    e.message_ = std::move(message);
    return e;
  }

  bool is_annot() const { return annot_ != nullptr; }
  // The wrapped annotation error, when there is one.
  const quarn_annot::AnnotError* annot_error() const { return annot_.get(); }
  const std::string& message() const;

  bool operator==(const MeasureError& other) const {
    return message() == other.message() && is_annot() == other.is_annot();
  }

 private:
  MeasureError() = default;
  // Shared so that copies stay cheap and the error stays one pointer and one
  // string whatever the annotation error holds.
  std::shared_ptr<const quarn_annot::AnnotError> annot_;
  std::string message_;
};

// Builds a message error (the component's shorthand for its refusals).
inline MeasureError invalid(std::string message) {
  return MeasureError::invalid(std::move(message));
}

}  // namespace quarn_measure

template <>
struct fmt::formatter<quarn_measure::MeasureError> : fmt::formatter<std::string> {
  template <typename Ctx>
  auto format(const quarn_measure::MeasureError& e, Ctx& ctx) const {
    return fmt::formatter<std::string>::format(e.message(), ctx);
  }
};
