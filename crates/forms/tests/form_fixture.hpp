#pragma once
// Small form documents built in code for the tests of this crate.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace quarn_forms::testing {

inline std::string hex_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out + ">";
}

inline quarn_cos::document::Document open(const quarn_testkit::Bytes& bytes) {
  auto doc = quarn_cos::document::Document::open(
      std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end()));
  if (!doc) throw std::runtime_error("fixture does not open: " + doc.error().message());
  return std::move(*doc);
}

class Form {
 public:
  // A text field (merged with its widget); a non-empty script becomes its
  // calculate action.
  std::uint32_t field(const std::string& name, const std::string& calculate = {},
                      const std::string& extra = {}) {
    std::string body =
        "<< /Type /Annot /Subtype /Widget /T " + hex_string(name) + " /FT /Tx /Rect [0 0 100 20] " + extra;
    if (!calculate.empty()) body += " /AA << /C << /S /JavaScript /JS " + hex_string(calculate) + " >> >>";
    body += " >>";
    auto num = pdf.add(body);
    fields.push_back(num);
    return num;
  }
  // Any widget annotation that is also a field; `entries` holds /T, /FT and
  // whatever else the test needs.
  std::uint32_t raw(const std::string& entries) {
    auto num = pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 100 20] " + entries + " >>");
    fields.push_back(num);
    return num;
  }
  static std::string ref(std::uint32_t num) { return std::to_string(num) + " 0 R"; }

  quarn_cos::document::Document open(const std::string& form_entries = {}) {
    std::string list;
    for (auto f : fields) list += ref(f) + " ";
    auto form = pdf.add("<< /Fields [" + list + "] " + form_entries + " >>");
    pdf.add_catalog_entry("/AcroForm " + ref(form));
    pdf.add_page("", 612, 792, "/Annots [" + list + "]");
    return testing::open(pdf.build());
  }

  quarn_testkit::PdfBuilder pdf;
  std::vector<std::uint32_t> fields;
};

}  // namespace quarn_forms::testing
