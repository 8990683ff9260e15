#pragma once
// The entry for showing a dynamic XFA form: whether a document must be laid
// out, and laying it out into the document's pages and widgets.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/error.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_xfa {

// True when the document holds an XFA form that must be laid out to be seen.
bool is_dynamic(const quarn_cos::document::Document& document);

// The same answer, or the error that kept the packets from being read, for
// a caller that must not take an unreadable form for one with nothing to
// lay out (is_dynamic answers false for it).
std::expected<bool, XfaError> dynamic_state(const quarn_cos::document::Document& document);

// Lays the form out into the document; NotXfa when there is nothing to lay
// out. Nothing is written before the layout succeeded with pages.
std::expected<Report, XfaError> render_into(quarn_cos::document::Document& document);

}  // namespace quarn_xfa
