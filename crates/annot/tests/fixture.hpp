#pragma once
// Small documents for the annotation tests: pages built with the test kit,
// each with the annotation objects given as PDF text.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace annot_test {

inline quarn_cos::document::Document open(quarn_testkit::PdfBuilder& builder) {
  auto bytes = builder.build();
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

// A page whose /Annots lists the given annotations, each added as an object
// of its own; "direct:" before a body writes it straight into the array.
inline std::uint32_t page_with(quarn_testkit::PdfBuilder& builder, const std::vector<std::string>& annotations) {
  std::string list;
  for (const auto& body : annotations) {
    if (body.rfind("direct:", 0) == 0) {
      list += body.substr(7) + " ";
    } else {
      list += std::to_string(builder.add(body)) + " 0 R ";
    }
  }
  return builder.add_page("", 612, 792, "/Annots [" + list + "]");
}

inline quarn_cos::document::Document doc_with(const std::vector<std::vector<std::string>>& pages) {
  quarn_testkit::PdfBuilder builder;
  for (const auto& annotations : pages) page_with(builder, annotations);
  return open(builder);
}

// A dictionary written as PDF text ("<< /Subtype /Square ... >>").
inline quarn_cos::object::Dict dict(const std::string& text) {
  quarn_cos::parser::Lexer lexer(text, 0);
  auto object = lexer.object();
  EXPECT_TRUE(object.has_value()) << text;
  if (!object || !object->as_dict()) return {};
  return *object->as_dict();
}

// A stream's decoded content as text.
inline std::string content(const quarn_cos::object::Stream& stream) {
  auto bytes = stream.decoded();
  EXPECT_TRUE(bytes.has_value());
  if (!bytes) return {};
  return std::string(bytes->begin(), bytes->end());
}

}  // namespace annot_test
