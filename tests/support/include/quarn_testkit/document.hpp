#pragma once
// The small files the builder writes, opened as object-layer documents, and
// the short forms the tests above the object layer write fixtures and
// expectations in.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_testkit {

// The document the bytes hold. A file that does not open fails the test
// that asked (with the object layer's message) and answers an empty document.
quarn_cos::document::Document open_document(std::span<const std::uint8_t> bytes);
// The document the builder writes.
quarn_cos::document::Document open_document(PdfBuilder& builder);

// Objects given as text, numbered 1.. in order; object 1 is the catalog.
quarn_cos::document::Document from_objects(const std::vector<std::string>& bodies);

// "<num> 0 R", for writing references into object text.
std::string r(std::uint32_t num);
std::string r(quarn_cos::object::ObjRef ref);

// The object as PDF text, without the blanks the writer puts before a
// delimiter, so that expectations read compactly.
std::string compact_text(const quarn_cos::object::Object& object);

}  // namespace quarn_testkit
