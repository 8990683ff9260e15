#pragma once
// Small pages for the placement and page-mark tests, and readers of what
// was placed on them.

#include <string>
#include <vector>

#include "images_fixture.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/place.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_marks_test {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// One page per content string, each with its own content stream.
inline Document pages_with(const std::vector<std::string>& contents, const std::string& extra = {}) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (const auto& c : contents) b.add_page(c, 612, 792, extra);
  return quarn_edit_test::open_pdf(b.build());
}

inline ObjRef page_ref(const Document& doc, std::size_t page) { return quarn_model::pages(doc)[page].id; }

inline std::vector<Object> list(Document& doc, std::size_t page) {
  auto l = quarn_edit::place::contents(doc, page_ref(doc, page));
  return l ? *l : std::vector<Object>{};
}

inline std::string data(const Document& doc, const Object& item) {
  auto object = doc.resolve(item);
  auto stream = object->as_stream();
  if (!stream) return "<not a stream>";
  auto bytes = stream->decoded();
  return bytes ? std::string(bytes->begin(), bytes->end()) : "<undecodable>";
}

// The page's resources in force (inherited ones too), resolved.
inline quarn_cos::object::Dict resources_of(const Document& doc, std::size_t page) {
  const auto record = quarn_model::pages(doc)[page];
  const Object* value = record.dict.get("Resources");
  if (!value) return {};
  auto object = doc.resolve(*value);
  return object->as_dict() ? *object->as_dict() : quarn_cos::object::Dict{};
}

// The tags of the page's content items in order; "-" for an untagged one.
inline std::vector<std::string> tags(Document& doc, std::size_t page) {
  std::vector<std::string> out;
  for (const auto& item : list(doc, page)) out.push_back(quarn_edit::place::stream_tag(doc, item).value_or("-"));
  return out;
}

}  // namespace quarn_marks_test
