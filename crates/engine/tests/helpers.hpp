#pragma once
// Small documents for the engine's tests, built in code.

#include <memory>
#include <string>
#include <vector>

#include "quarn_engine/session.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace engine_test {

using quarn_engine::doc_state::SharedBytes;

inline SharedBytes shared(std::vector<std::uint8_t> bytes) {
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes));
}

inline SharedBytes simple_pdf(int pages = 1) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  for (int i = 0; i < pages; ++i) b.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  auto info = b.add("<< /Title (Start) /Producer (testkit) >>");
  return shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
}

// One page with a password text field named "pin", holding `value` when given.
inline SharedBytes password_form(const std::string& value = {}) {
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  std::string v = value.empty() ? "" : " /V (" + value + ")";
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /Ff 8192 /T (pin) /Rect [72 700 200 720]" + v + " >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] >>");
  return shared(b.build());
}

inline std::string text_of(const SharedBytes& bytes) { return std::string(bytes->begin(), bytes->end()); }

inline std::size_t count_of(const std::string& haystack, const std::string& needle) {
  std::size_t n = 0;
  for (auto at = haystack.find(needle); at != std::string::npos; at = haystack.find(needle, at + 1)) ++n;
  return n;
}

inline quarn_engine::edit::Edit set_info(std::string key, std::string value) {
  return quarn_engine::edit::SetDocumentInfo{std::move(key), std::move(value)};
}

}  // namespace engine_test
