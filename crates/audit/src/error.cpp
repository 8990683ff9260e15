/*
 * Turns an audit error into one line of text: limit and /Annots errors have fixed wording, the
 * others are built from what the error carries.
 */
#include "quarn_audit/error.hpp"

namespace quarn_audit {

std::string AuditError::message() const {
  switch (kind_) {
    case Kind::Page:
      return fmt::format("page {}: {}", page_, text_);
    case Kind::OperatorBound:
      return "content walk exceeded the operator bound";
    case Kind::FormDepth:
      return "form XObjects nest deeper than the audit follows";
    case Kind::FormCount:
      return "content walk entered more form XObjects than the audit follows";
    case Kind::MalformedAnnots:
      return "page has a malformed /Annots entry";
    case Kind::CompareBudget:
      return "page has more covers and text lines than the audit compares";
    case Kind::ReportBudget:
      return "covered text exceeds the audit's report budget";
    case Kind::Cos:
      // Without a stored cause the message is empty.
      return cos_ ? cos_->message() : std::string();
    case Kind::Content:
      // With resource F1 and text "bad" this gives "/F1: bad"; without a resource, just "bad".
      return resource_.empty() ? text_ : fmt::format("/{}: {}", resource_, text_);
  }
  return {};
}

}  // namespace quarn_audit
