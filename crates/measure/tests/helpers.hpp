#pragma once
// Fixtures of the measurement tests: objects written as PDF text and small
// documents built with the test kit.

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace measure_test {

inline quarn_cos::object::Object obj(std::string_view text) {
  quarn_cos::parser::Lexer lexer(text, 0);
  auto parsed = lexer.object();
  EXPECT_TRUE(parsed.has_value()) << text;
  return parsed ? *parsed : quarn_cos::object::Object();
}

inline quarn_cos::document::Document open(quarn_testkit::PdfBuilder& builder) {
  const auto bytes = builder.build();
  auto doc = quarn_cos::document::Document::open(
      std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

// One page with the given content and extra page entries.
inline quarn_cos::document::Document one_page(std::string_view content, std::string extra = {},
                                              double width = 612, double height = 792) {
  quarn_testkit::PdfBuilder b;
  b.add_page(content, width, height, std::move(extra));
  return open(b);
}

}  // namespace measure_test
