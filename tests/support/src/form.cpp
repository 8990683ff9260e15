/*
 * Builds small PDFs with form fields for tests. Each field method writes dictionary entries
 * through raw, which wraps them as a widget annotation, adds it to the shared PDF builder and
 * keeps its object number. bytes then lists those numbers in the form and on a single page and
 * builds the file, and open parses it. Fields and annotations therefore have to be added before
 * bytes or open is called.
 */
#include "quarn_testkit/form.hpp"

#include "quarn_testkit/document.hpp"

namespace quarn_testkit {

// Two digits per byte, so parentheses and backslashes need no escaping: "A(" becomes <4128>.
// Reading the text as unsigned char keeps bytes from 0x80 up from giving a negative index.
std::string hex_string(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out = "<";
  for (unsigned char c : text) {
    out += kHex[c >> 4];
    out += kHex[c & 15];
  }
  return out + ">";
}

std::uint32_t FormBuilder::field(const std::string& name, const std::string& calculate, const std::string& extra) {
  std::string entries = "/T " + hex_string(name) + " /FT /Tx " + extra;
  if (!calculate.empty()) entries += " /AA << /C << /S /JavaScript /JS " + hex_string(calculate) + " >> >>";
  return raw(entries);
}

std::uint32_t FormBuilder::text(const std::string& name, const std::string& value) {
  return raw("/T " + hex_string(name) + " /FT /Tx /V " + hex_string(value));
}

std::uint32_t FormBuilder::check(const std::string& name, const std::string& on, const std::string& value,
                                 const std::string& extra) {
  std::string entries = "/T " + hex_string(name) + " /FT /Btn /AP << /N << /" + on + " 1 0 R /Off 1 0 R >> >> " + extra;
  // The value is written as a PDF name exactly as given, so it may hold only characters a name
  // takes unescaped.
  if (!value.empty()) entries += " /V /" + value;
  return raw(entries);
}

std::uint32_t FormBuilder::raw(const std::string& entries) {
  auto num = pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 100 20] " + entries + " >>");
  fields.push_back(num);
  return num;
}

Bytes FormBuilder::bytes(const std::string& form_entries) {
  std::string list;
  for (auto f : fields) list += ref(f) + " ";
  // A field is its own widget here, so it belongs in the page's /Annots as well as in /Fields. The
  // extra annotations go on the page alone.
  std::string page_annots = list;
  for (auto a : annots) page_annots += ref(a) + " ";
  // Form entries without fields still give a form, with an empty /Fields. With neither, the
  // catalog gets no /AcroForm.
  if (!fields.empty() || !form_entries.empty()) {
    auto form = pdf.add("<< /Fields [" + list + "] " + form_entries + " >>");
    pdf.add_catalog_entry("/AcroForm " + ref(form));
  }
  pdf.add_page("", 612, 792, "/Annots [" + page_annots + "]");
  return pdf.build();
}

quarn_cos::document::Document FormBuilder::open(const std::string& form_entries) {
  return open_document(bytes(form_entries));
}

}  // namespace quarn_testkit
