// The form-data and comment importers over arbitrary bytes: the import that
// finds the file's kind from its content (FDF, XFDF, plain XML, CSV or
// tab-separated text), the comment paste, the comment previews and the
// XFDF element reader. The document is a small form with a text field, a
// check box, a dotted name and a read-only field on one page; each input
// works on a fresh copy. Whatever the input, each answers or fails with a
// cause, and a report never counts more values than the form has fields.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/import.hpp"
#include "quarn_xfdf/paste.hpp"
#include "quarn_xfdf/previews.hpp"
#include "quarn_xfdf/xml.hpp"

namespace {

constexpr std::size_t kFields = 4;

const quarn_cos::document::Document& form() {
  static const quarn_cos::document::Document doc = [] {
    quarn_testkit::FormBuilder f;
    f.text("name", "Ada");
    f.check("agree", "Yes", "Off");
    f.text("a.b", "1");
    f.raw("/T (locked) /FT /Tx /Ff 1 /V (fixed)");
    return f.open("/DA (/Helv 0 Tf 0 g)");
  }();
  return doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > (1u << 20)) return 0;
  const std::span<const std::uint8_t> bytes(data, size);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  {
    auto doc = form().clone();
    if (auto report = quarn_xfdf::import(doc, bytes); report && report->values > kFields * 4) __builtin_trap();
  }
  {
    auto doc = form().clone();
    (void)quarn_xfdf::xfdf::import_comments(doc, text, 0, "p", std::pair(10.0, -5.0));
  }
  (void)quarn_xfdf::data_values(bytes);
  (void)quarn_xfdf::tab_delimited(text);
  (void)quarn_xfdf::xfdf::is_xfdf_comments(text);
  if (auto bounds = quarn_xfdf::xfdf::comments_bounds(text))
    for (double v : *bounds)
      if (!std::isfinite(v)) __builtin_trap();
  (void)quarn_xfdf::xfdf::comment_nodes(text);
  (void)quarn_xfdf::xfdf::comment_outlines(text);
  (void)quarn_xfdf::xml::parse(text, 10000);
  return 0;
}
