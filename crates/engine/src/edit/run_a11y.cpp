/*
 * Each step unpacks one accessibility edit, turns its raw numbers into the library's types, makes
 * a single library call and passes the result through one helper that converts the error. The
 * steps share no state and leave the edit context unused, so no names or dates are drawn here.
 * Which step runs is decided by the payload type.
 */
#include "run_a11y.hpp"

#include <string>

#include "quarn_a11y/alt.hpp"
#include "quarn_a11y/autotag.hpp"
#include "quarn_a11y/autotag_fields.hpp"
#include "quarn_a11y/tags.hpp"

namespace quarn_engine::edit::run {

namespace {

// Accepts both error styles the library uses: a plain string, or an object with a message()
// method. The choice is made at compile time, so an error type with neither will not build. Any
// success value is dropped.
template <typename T, typename E>
A11yDone done(const std::expected<T, E>& r) {
  if (r) return {};
  if constexpr (std::is_same_v<E, std::string>) {
    return std::unexpected(error::EditError::failed(r.error()));
  } else {
    return std::unexpected(error::EditError::failed(r.error().message()));
  }
}

}  // namespace

A11yDone run_kind(quarn_cos::document::Document& document, const AutoTagText&, EditCtx&) {
  return done(quarn_a11y::autotag::autotag_text(document));
}

A11yDone run_kind(quarn_cos::document::Document& document, const SetAltText& edit, EditCtx&) {
  // The edit carries only the figure's object number, so its generation is looked up in the
  // document as it stands when the step runs.
  return done(quarn_a11y::alt::set_alt(document, edit.figure, document.generation(edit.figure), edit.text));
}

A11yDone run_kind(quarn_cos::document::Document& document, const TagFormFields&, EditCtx&) {
  return done(quarn_a11y::autotag_fields::tag_form_fields(document));
}

A11yDone run_kind(quarn_cos::document::Document& document, const SetTagProperty& edit, EditCtx&) {
  using quarn_a11y::tags::TagProperty;
  // Checked before the cast, with Scope taken as the highest property; one added after it needs
  // this bound moved.
  if (edit.property > static_cast<std::uint8_t>(TagProperty::Scope))
    return std::unexpected(error::EditError::failed("the tag property is not known"));
  return done(quarn_a11y::tags::set_tag_property(document, edit.element.num, edit.element.generation,
                                                 static_cast<TagProperty>(edit.property), edit.value));
}

A11yDone run_kind(quarn_cos::document::Document& document, const MoveTag& edit, EditCtx&) {
  using quarn_a11y::tags::TagPlacement;
  // Zero places the tag before the reference, any other number after it.
  auto placement = edit.placement == 0 ? TagPlacement::Before : TagPlacement::After;
  return done(quarn_a11y::tags::move_tag(document, edit.element, edit.reference, placement));
}

A11yDone run_kind(quarn_cos::document::Document& document, const MarkDecorative& edit, EditCtx&) {
  return done(quarn_a11y::alt::mark_decorative(document, edit.figure, document.generation(edit.figure)));
}

A11yDone run_kind(quarn_cos::document::Document& document, const MarkArtifact& edit, EditCtx&) {
  return done(quarn_a11y::alt::mark_tag_artifact(document, edit.element.num, edit.element.generation));
}

}  // namespace quarn_engine::edit::run
