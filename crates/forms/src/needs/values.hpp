#pragma once
// A function another part of the form library provides; declared here until
// it is built, with the signature its callers rely on.

#include "quarn_cos/document.hpp"

namespace quarn_forms::appearances {

// True when the catalog's /Metadata declares PDF/A conformance.
bool declares_pdfa(const quarn_cos::document::Document& document);

}  // namespace quarn_forms::appearances
