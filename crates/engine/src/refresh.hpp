#pragma once
// Bringing a document's derived state (render pool, bytes, indexes) up to
// date after a change. Only the session changes documents, so these stay
// inside the engine.

#include <expected>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/error.hpp"
#include "quarn_engine/history.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_engine::session {

void release_working(document::Document& doc);
void show_released(document::Document& doc);
std::expected<void, error::EditError> refresh_content(document::Document& doc, const edit::Edit* edit);
// `rewritten`: the editor's document was read anew from bytes this session
// wrote of the document as last refreshed, so its pages, and whether it is
// unsigned, are already known.
std::expected<void, error::EditError> refresh_with_indexes(document::Document& doc, bool rescan_added,
                                                           bool rewritten = false);
std::expected<void, error::EditError> refresh_scoped(document::Document& doc, history::Scope scope);
// The form fields a refresh keeps: those read now, marked for their XFA
// click scripts, or, when the form could not be read, `previous` as it was
// (and a warning in the log): a form that could not be read is not a form
// without fields.
std::shared_ptr<const std::vector<quarn_forms::Field>> fields_after(
    const quarn_cos::document::Document& doc, std::expected<quarn_forms::read::Fields, quarn_forms::FormError> read,
    std::shared_ptr<const std::vector<quarn_forms::Field>> previous);
// (added_units, page_dressing): the lazily built lists a content edit can invalidate.
std::pair<bool, bool> content_refresh_lists(const edit::Edit& edit);
// The field names of the "Fill in {name}" edits within an edit, in order,
// and whether any "Clear form" edit clears every field.
void collect(const edit::Edit& edit, std::vector<std::string>& names, bool& all);

namespace editing {
bool deletes_pages(const edit::Edit& edit);
}

}  // namespace quarn_engine::session
