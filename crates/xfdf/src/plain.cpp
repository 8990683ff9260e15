// Plain XML, CSV and tab-separated text of a document's field values.

#include <cctype>
#include <cmath>
#include <cstdlib>

#include <unicode/uchar.h>

#include "fields.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xml/names.hpp"
#include "plain.hpp"

namespace quarn_xfdf {

namespace {

// The namespace bound to the `xfdf` prefix of plain XML; readers match the
// `original` attribute by local name, so only its role matters.
constexpr std::string_view kTransitionNs = "http://ns.adobe.com/xfdf-transition/";

bool alphabetic(UChar32 c) { return u_hasBinaryProperty(c, UCHAR_ALPHABETIC) != 0; }

// Letters come first, then the three Unicode number categories, so Roman numeral signs and
// fractions count as well as decimal digits.
bool alphanumeric(UChar32 c) {
  if (alphabetic(c)) return true;
  const auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

// Decodes UTF-8, one code point per step; a bad sequence reads as U+FFFD.
std::vector<UChar32> code_points(std::string_view s) {
  const std::u32string decoded = quarn_platform::utf8::decode_lossy(s);
  return std::vector<UChar32>(decoded.begin(), decoded.end());
}

void append_utf8(std::string& out, UChar32 c) { quarn_platform::utf8::append(out, static_cast<char32_t>(c)); }

std::string joined(const std::vector<std::string>& values) {
  std::string out;
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (i > 0) out += ", ";
    out += values[i];
  }
  return out;
}

// True when the whole text is a decimal number: an optional sign, digits with an optional point,
// and an optional exponent. ".5", "5." and "-1e9" pass; "-", "1e" and "inf" do not.
bool finite_number(std::string_view s) {
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // Digits are counted on both sides of the point together, so a lone "." or "+." fails here.
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp;
    if (exp == 0) return false;
  }
  // The spelling alone decides: a long exponent is still a number to a
  // spreadsheet, never a formula.
  return i == s.size();
}

}  // namespace

// "=A1" and "@x" are formulas. "-5" is a plain number, while "-5+A1" is a formula, because the
// number test must reach the end of the text.
bool runs_as_formula(std::string_view text) {
  std::string_view rest = text;
  {
    // Leading white space only.
    const std::string_view trimmed = common::trim_space(rest);
    // Blank text must leave here, as `front()` below needs at least one character.
    if (trimmed.empty()) return false;
    // The trimmed view points into `rest`, so the pointer difference is the count of leading
    // blanks. Trailing blanks stay, which makes "-5 " fail the number test and count as a formula.
    rest = rest.substr(static_cast<std::size_t>(trimmed.data() - rest.data()));
  }
  const char first = rest.front();
  if (first == '=' || first == '@') return true;
  if (first == '+' || first == '-') return !finite_number(rest);
  return false;
}

// For example, a"b becomes "a""b", while text with none of the listed characters comes back
// unchanged.
std::string quote_cell(std::string text) {
  if (text.find_first_of("\t\n\r\",") == std::string::npos) return text;
  std::string out = "\"";
  for (char c : text) {
    if (c == '"') out += '"';
    out += c;
  }
  out += '"';
  return out;
}

// The apostrophes are dropped for the test alone; the cell keeps them, so '=1 becomes ''=1. The
// guard goes on before the quoting and thus lands inside the quotation marks: =1,2 becomes
// "'=1,2".
std::string csv_cell(std::string_view text) {
  std::string_view rest = text;
  while (!rest.empty() && rest.front() == '\'') rest.remove_prefix(1);
  std::string cell = runs_as_formula(rest) ? "'" + std::string(text) : std::string(text);
  return quote_cell(std::move(cell));
}

// Each refused code point becomes exactly one underscore: "Total (1)" gives "Total__1_" and "1st"
// gives "_1st". Two fields can end up with the same element name, as "a b" and "a_b" do.
std::string element_name(std::string_view field_name) {
  std::string out;
  const auto points = code_points(field_name);
  for (UChar32 c : points) {
    if ((alphanumeric(c) && quarn_xml::name_char(static_cast<char32_t>(c))) || c == '-' || c == '.' || c == '_')
      append_utf8(out, c);
    else out += '_';
  }
  const auto first = code_points(out);
  // An empty field name also arrives here and becomes "_".
  if (first.empty() ||
      (first[0] != '_' && !(alphabetic(first[0]) && quarn_xml::name_start_char(static_cast<char32_t>(first[0])))))
    out.insert(0, "_");
  return out;
}

// XML and XDP share one output. The other formats give two lines, names and then values, and any
// format but CSV is written with tabs. A document without fields gives two empty lines.
std::string export_data(const quarn_cos::document::Document& document, Format format) {
  const auto pairs = field_pairs(document);
  std::string out;
  if (format == Format::Xml || format == Format::Xdp) {
    out += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<fields xmlns:xfdf=\"";
    out += kTransitionNs;
    out += "\">\n";
    for (const auto& [name, values] : pairs) {
      const std::string element = element_name(name);
      out += '<';
      out += element;
      // The field's own name is written only when the element name had to change, so a reader can
      // still tell apart fields whose element names coincide.
      if (element != name) {
        out += " xfdf:original=\"";
        out += common::esc(name);
        out += '"';
      }
      out += '>';
      out += common::esc(joined(values));
      out += "</";
      out += element;
      out += ">\n";
    }
    out += "</fields>\n";
    return out;
  }
  const bool csv = format == Format::Csv;
  const auto cell = [&](std::string_view text) {
    if (csv) return csv_cell(text);
    std::string plain(text);
    // Tab-separated cells are not quoted, so a tab or line break inside a value would start a new
    // column or row; each becomes one space.
    for (char& c : plain) {
      if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return plain;
  };
  const char sep = csv ? ',' : '\t';
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += sep;
    out += cell(pairs[i].first);
  }
  out += '\n';
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (i > 0) out += sep;
    out += cell(joined(pairs[i].second));
  }
  out += '\n';
  return out;
}

}  // namespace quarn_xfdf
