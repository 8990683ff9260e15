/*
 * Turns the reasons a redaction can be refused into RedactError values, each pairing a kind with a
 * finished English message. Several factories also pass a number to the constructor, which is a
 * page for some kinds and a count for others, so it can only be read together with the kind.
 * Pattern refusals take part of their wording from the guard's problem texts. Failures from the
 * edit, forms and cos libraries are wrapped whole, with their own message used as the text.
 */
#include "quarn_redact/error.hpp"

#include <fmt/format.h>

namespace quarn_redact {

namespace pattern_guard {

// These are sentence fragments without a capital or full stop because unsafe_pattern sets them
// between a colon and a semicolon: "page 3 cannot be redacted safely: pattern resources or content
// cannot be read completely; nothing was changed". They are string literals, so the pointer stays
// valid.
const char* text(PatternProblem problem) {
  switch (problem) {
    case PatternProblem::UnsafeContent:
      return "a tiling pattern carries text or images that cannot be removed safely";
    case PatternProblem::Unreadable:
      return "pattern resources or content cannot be read completely";
    case PatternProblem::OverBudget:
      return "pattern inspection exceeded its resource, depth or decoded-content budget";
  }
  // Reached only by a value that is none of the enumerators; leaving out a default case lets
  // compilers warn when a new one isn't handled.
  return "";
}

}  // namespace pattern_guard

RedactError RedactError::no_marks() { return RedactError(Kind::NoMarks, "there are no redaction marks to apply"); }

// The page is printed as given, so it must already count from one; the pattern guard passes index
// + 1.
RedactError RedactError::unreadable_content(std::size_t page) {
  return RedactError(Kind::UnreadableContent,
                     fmt::format("page {} has content that can't be read, so it can't be redacted safely", page),
                     page);
}

RedactError RedactError::marks_without_area(std::size_t count) {
  return RedactError(Kind::MarksWithoutArea,
                     fmt::format("{} redaction mark(s) have no readable area (neither usable QuadPoints nor a usable "
                                 "Rect), so the text under them can't be known; nothing was redacted. Remove those "
                                 "marks or mark the text again, then apply again",
                                 count),
                     count);
}

RedactError RedactError::not_verified(std::size_t count) {
  return RedactError(Kind::NotVerified,
                     fmt::format("redaction could not be verified: {} item(s) were still found under the marks, so "
                                 "nothing was changed",
                                 count),
                     count);
}

RedactError RedactError::unsafe_pattern(std::size_t page, pattern_guard::PatternProblem problem) {
  RedactError e(Kind::UnsafePattern,
                fmt::format("page {} cannot be redacted safely: {}; nothing was changed", page,
                            pattern_guard::text(problem)),
                page);
  // The message holds the reason only as words; the field keeps it as a value, so code can tell an
  // exhausted budget from unsafe content without reading the text.
  e.problem_ = problem;
  return e;
}

RedactError RedactError::vertical_text(std::size_t page) {
  return RedactError(Kind::VerticalText,
                     fmt::format("page {} has vertical-writing text while a redaction mark is pending, and QUARN "
                                 "cannot tell whether that text lies under the mark yet, so nothing was changed",
                                 page),
                     page);
}

RedactError RedactError::appearance_budget() {
  return RedactError(Kind::AppearanceBudget,
                     "redaction appearance has invalid geometry or exceeds the 8 MiB budget; reduce the marked "
                     "area, turn off repeated text or apply fewer pages at once (nothing was redacted)");
}

RedactError RedactError::unreadable_result() {
  return RedactError(Kind::UnreadableResult,
                     "a stream the redaction created can't be read back, so the result can't be proven");
}

RedactError RedactError::tags_uncleanable() {
  return RedactError(Kind::TagsUncleanable,
                     "the document's tags can't be cleaned completely (an element written in place, or a "
                     "structure tree too large or too deep to follow); the operation was refused");
}

RedactError RedactError::nesting_too_deep() {
  return RedactError(Kind::NestingTooDeep,
                     "the document's objects nest too deeply to remove hidden information completely; the "
                     "operation was refused");
}

RedactError RedactError::image_budget_exceeded() {
  return RedactError(Kind::ImageBudgetExceeded,
                     "the images under these marks are more than one redaction can decode, so nothing was changed; "
                     "redact fewer pages at a time");
}

RedactError RedactError::shared_jbig2(std::size_t count) {
  return RedactError(Kind::SharedJbig2,
                     fmt::format("{} JBIG2 image(s) share their symbol data with a redacted image and can't be "
                                 "decoded to be stored without it, so that data, which can show what is under the "
                                 "marks, would stay in the file; nothing was redacted",
                                 count),
                     count);
}

RedactError RedactError::edit(quarn_edit::EditError error) {
  // The message is taken in a statement of its own because function arguments have no fixed order
  // of evaluation: read inside the call below, it could come from an error that was already moved
  // away. The form and cos wrappers follow the same order. The 0 stands where other kinds put a
  // page or count, as a wrapped error has neither.
  auto text = error.message();
  return RedactError(Kind::Edit, std::move(text), 0, std::move(error));
}

RedactError RedactError::form(quarn_forms::FormError error) {
  auto text = error.message();
  return RedactError(Kind::Form, std::move(text), 0, std::move(error));
}

RedactError RedactError::cos(quarn_cos::CosError error) {
  auto text = error.message();
  return RedactError(Kind::Cos, std::move(text), 0, std::move(error));
}

}  // namespace quarn_redact
