/*
 * Turns a builder into bytes and those bytes into an opened Document returned by value, and writes
 * object numbers as reference text for use in dictionaries.
 */
#pragma once
// Opens PDFs built in memory by the test kit.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_a11y::testing {

inline quarn_cos::document::Document open(const quarn_testkit::Bytes& bytes) {
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

inline quarn_cos::document::Document open(quarn_testkit::PdfBuilder& b) {
  return open(b.build());
}

// The generation is fixed at 0, so 12 gives "12 0 R".
inline std::string ref(std::uint32_t num) {
  return std::to_string(num) + " 0 R";
}

}  // namespace quarn_a11y::testing
