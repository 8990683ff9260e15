#pragma once
// Small helpers for the text-reading tests: content run through the
// interpreter with an in-memory Helvetica, and whole documents built with the
// test kit.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_content/ops.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/text/interp.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace text_fixture {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

inline std::vector<quarn_content::Op> ops_of(std::string_view content) {
  return quarn_content::parse({reinterpret_cast<const std::uint8_t*>(content.data()), content.size()}).ops;
}

inline Dict helvetica(std::string_view base = "Helvetica") {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base));
  font.set("Encoding", Object::name("WinAnsiEncoding"));
  return font;
}

// Resources with F1 (Helvetica) and F2 (Helvetica-Bold).
inline Dict resources() {
  Dict fonts;
  fonts.set("F1", helvetica());
  fonts.set("F2", helvetica("Helvetica-Bold"));
  Dict res;
  res.set("Font", fonts);
  return res;
}

inline const quarn_cos::document::Document& empty_doc() {
  static const auto doc = quarn_cos::document::Document::new_empty();
  return doc;
}

inline std::vector<quarn_edit::text::interp::Shown> shown(std::string_view content, const Dict* properties = nullptr,
                                                          Dict res = resources()) {
  quarn_edit::text::interp::FontCache fonts;
  auto carry = quarn_edit::text::interp::Carry::new_();
  auto out = quarn_edit::text::interp::interpret(empty_doc(), ops_of(content), res, fonts, carry, nullptr, properties);
  return out ? *out : std::vector<quarn_edit::text::interp::Shown>{};
}

inline quarn_cos::document::Document open(quarn_testkit::Bytes bytes) {
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(std::move(bytes)));
  return std::move(*doc);
}

// One document whose pages show the given contents with F1 (Helvetica) and
// F2 (Helvetica-Bold).
inline quarn_cos::document::Document doc_with(const std::vector<std::string>& pages) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_font("F2", "Helvetica-Bold");
  for (const auto& p : pages) b.add_page(p);
  return open(b.build());
}

}  // namespace text_fixture

namespace text_fixture {

// One page with several content streams and free resource entries; fonts F1
// (Helvetica) and F2 (Helvetica-Bold) are always present.
struct PageBuilder {
  quarn_testkit::PdfBuilder b;
  std::uint32_t f1 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  std::uint32_t f2 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica-Bold /Encoding /WinAnsiEncoding >>");

  std::string fonts() const {
    return "/Font << /F1 " + std::to_string(f1) + " 0 R /F2 " + std::to_string(f2) + " 0 R >>";
  }
  std::string ref(std::uint32_t n) const { return std::to_string(n) + " 0 R"; }

  quarn_cos::document::Document page(const std::vector<std::string>& streams, const std::string& resources = "") {
    std::string contents = "[";
    for (const auto& s : streams) contents += ref(b.add_stream("", s)) + " ";
    contents += "]";
    const auto pages = b.reserve();
    const auto page = b.add("<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Contents " +
                            contents + " /Resources << " + fonts() + " " + resources + " >> >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + ref(pages) + " >>"));
    return open(b.build());
  }
};

}  // namespace text_fixture
