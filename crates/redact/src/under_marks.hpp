#pragma once
// The annotations and form fields an apply run removes: everything lying
// under a mark, the applied marks themselves, the replies and popups of what
// went, and the fields whose widgets lay under a mark.

#include <cstddef>
#include <expected>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_redact/error.hpp"
#include "quarn_redact/redact.hpp"

namespace quarn_redact::under {

struct State {
  // (widget, field) for every widget of every field, read before any change.
  std::vector<std::pair<quarn_cos::object::ObjRef, quarn_cos::object::ObjRef>> widget_fields;
  // What some page's Annots listed before the page loop.
  std::unordered_set<quarn_cos::object::ObjRef> listed_before;
  std::unordered_set<quarn_cos::object::ObjRef> removed_annotations;
  // The appearance streams of removed annotations; given up when they can't
  // be listed or grow past kMaxAppearanceRefs (then empty).
  std::unordered_set<quarn_cos::object::ObjRef> removed_appearances;
  bool appearances_given_up = false;
  // Fields to delete, in the order found, without duplicates.
  std::vector<quarn_cos::object::ObjRef> fields_to_remove;
  // The pages in document order, read once: the run never adds or moves a
  // page, and walking the tree again for every marked page would cost the
  // square of the page count.
  std::vector<quarn_cos::object::ObjRef> page_refs;
};

// Reads the widget-field pairs, the listed-before set and the pages.
std::expected<State, RedactError> prepare(const quarn_cos::document::Document& document);

// Removes from page `page` (from 0) the annotations under `areas` and the
// page's own applied marks.
std::expected<void, RedactError> page_step(quarn_cos::document::Document& document, State& state,
                                           std::size_t page, std::span<const Area> areas,
                                           std::span<const Mark> marks);

// After every page: replies and popups of removed annotations on every
// page, the fields whose widgets went, and structure references to
// annotations no longer listed.
std::expected<void, RedactError> document_steps(quarn_cos::document::Document& document, State& state);

}  // namespace quarn_redact::under
