#pragma once
// The redaction component's one error. Each kind composes its complete
// sentence once, from its payload (page numbers counted from 1, counts); the
// kinds that wrap another component's error show that error's own sentence
// unchanged and keep it whole for callers that branch on it.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "quarn_cos/error.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_redact {

namespace pattern_guard {

// Why a tiling pattern drawn on a page can't be proven clean.
enum class PatternProblem : std::uint8_t { UnsafeContent, Unreadable, OverBudget };

const char* text(PatternProblem problem);

}  // namespace pattern_guard

class RedactError : public quarn_platform::ErrorBase {
 public:
  enum class Kind : std::uint8_t {
    NoMarks,
    UnreadableContent,
    MarksWithoutArea,
    NotVerified,
    UnsafePattern,
    Message,
    VerticalText,
    AppearanceBudget,
    UnreadableResult,
    TagsUncleanable,
    NestingTooDeep,
    ImageBudgetExceeded,
    SharedJbig2,
    Edit,
    Form,
    Cos,
  };

  // A sentence built by the raiser, shown unchanged.
  explicit RedactError(std::string message) : kind_(Kind::Message), message_(std::move(message)) {}

  static RedactError no_marks();
  // `page` counted from 1 here and below.
  static RedactError unreadable_content(std::size_t page);
  static RedactError marks_without_area(std::size_t count);
  static RedactError not_verified(std::size_t count);
  static RedactError unsafe_pattern(std::size_t page, pattern_guard::PatternProblem problem);
  static RedactError vertical_text(std::size_t page);
  static RedactError appearance_budget();
  static RedactError unreadable_result();
  static RedactError tags_uncleanable();
  static RedactError nesting_too_deep();
  static RedactError image_budget_exceeded();
  static RedactError shared_jbig2(std::size_t count);
  static RedactError edit(quarn_edit::EditError error);
  static RedactError form(quarn_forms::FormError error);
  static RedactError cos(quarn_cos::CosError error);

  Kind kind() const { return kind_; }
  const std::string& message() const { return message_; }
  // The page (from 1) or count the kind carries; 0 for kinds without one.
  std::size_t number() const { return number_; }
  std::optional<pattern_guard::PatternProblem> problem() const { return problem_; }
  // The wrapped error of Edit, Form or Cos; null for the other kinds.
  template <typename T>
  const T* component() const {
    return std::get_if<T>(&cause_);
  }

 private:
  using Cause = std::variant<std::monostate, quarn_edit::EditError, quarn_forms::FormError, quarn_cos::CosError>;
  RedactError(Kind kind, std::string message, std::size_t number = 0, Cause cause = {})
      : kind_(kind), message_(std::move(message)), number_(number), cause_(std::move(cause)) {}

  Kind kind_;
  std::string message_;
  std::size_t number_ = 0;
  std::optional<pattern_guard::PatternProblem> problem_;
  Cause cause_;
};

}  // namespace quarn_redact
