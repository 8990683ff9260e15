/*
 * Opens test fixtures as documents and turns objects into short text for comparison. Builder and
 * object-text fixtures both pass through the byte-span overload, so a failure to open is reported
 * in one place.
 */
#include "quarn_testkit/document.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "quarn_cos/writer.hpp"

namespace quarn_testkit {

using quarn_cos::document::Document;

Document open_document(std::span<const std::uint8_t> bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  if (!doc) {
    // ADD_FAILURE does not stop the test, so a usable document must still be returned.
    ADD_FAILURE() << "the test file does not open: " << doc.error().message();
    return Document::new_empty();
  }
  return std::move(*doc);
}

Document open_document(PdfBuilder& builder) { return open_document(builder.build()); }

Document from_objects(const std::vector<std::string>& bodies) {
  PdfBuilder builder;
  for (const auto& body : bodies) builder.add(body);
  // With a root set, build() adds no page tree, so the bodies must supply their own.
  builder.set_root(1);
  return open_document(builder);
}

std::string r(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

std::string r(quarn_cos::object::ObjRef ref) { return std::to_string(ref.num) + " 0 R"; }

std::string compact_text(const quarn_cos::object::Object& object) {
  quarn_cos::Buffer out;
  quarn_cos::writer::serialize(object, out);
  std::string compact;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const bool before_delimiter =
        i + 1 < out.size() && std::string_view("/[(<").find(char(out[i + 1])) != std::string_view::npos;
    // For example, "<< /A [1 2] >>" becomes "<</A[1 2] >>": blanks before other characters stay.
    if (out[i] == ' ' && before_delimiter) continue;
    compact.push_back(char(out[i]));
  }
  return compact;
}

}  // namespace quarn_testkit
