/*
 * Builds small PDF form documents in memory and opens them through the real parser. The methods of
 * Form that make fields each write one merged field and widget object and note its number. bytes()
 * then ties those numbers into the /AcroForm and a single page, and open() parses the result.
 * bytes() adds the form, catalog entry and page to the same builder, so it belongs after the last
 * field and runs once per Form.
 */
#pragma once
// Small form documents built in code for this crate's tests.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_xfdf::fixture {

// Hex spelling needs no escaping of brackets or backslashes: "A(" becomes <4128>. The loop reads
// unsigned char so that bytes from 0x80 up stay positive and c >> 4 stays within the 16 digits.
inline std::string hex_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out + ">";
}

inline quarn_cos::document::Document open_bytes(const quarn_testkit::Bytes& bytes) {
  auto doc = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end()));
  // A builder mistake surfaces here as an exception carrying the parser's message, before a test
  // looks at the document.
  if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
  return std::move(*doc);
}

inline std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

// Fields merged with their widgets on one page; `annots` adds further page
// annotations by number.
class Form {
 public:
  std::uint32_t text(const std::string& name, const std::string& value) {
    return raw("/T " + hex_string(name) + " /FT /Tx /V " + hex_string(value));
  }
  // A check box whose on-state is `on`; `value` is the /V name ("" for none).
  std::uint32_t check(const std::string& name, const std::string& on, const std::string& value,
                      const std::string& extra = {}) {
    std::string body = "/T " + hex_string(name) + " /FT /Btn /AP << /N << /" + on + " 1 0 R /Off 1 0 R >> >> " + extra;
    // An empty value leaves /V out altogether, which is not the same as writing /V /Off.
    if (!value.empty()) body += " /V /" + value;
    return raw(body);
  }
  std::uint32_t raw(const std::string& entries) {
    auto num = pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 100 20] " + entries + " >>");
    fields.push_back(num);
    return num;
  }

  quarn_testkit::Bytes bytes() {
    std::string list;
    for (auto f : fields) list += ref(f) + " ";
    std::string page_annots = list;
    for (auto a : annots) page_annots += ref(a) + " ";
    if (!fields.empty()) {
      auto form = pdf.add("<< /Fields [" + list + "] >>");
      pdf.add_catalog_entry("/AcroForm " + ref(form));
    }
    pdf.add_page("", 612, 792, "/Annots [" + page_annots + "]");
    return pdf.build();
  }
  quarn_cos::document::Document open() { return open_bytes(bytes()); }

  quarn_testkit::PdfBuilder pdf;
  std::vector<std::uint32_t> fields;
  std::vector<std::uint32_t> annots;
};

}  // namespace quarn_xfdf::fixture
