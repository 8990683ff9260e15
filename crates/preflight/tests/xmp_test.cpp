/*
 * Checks how XMP metadata is written from a PDF's information dictionary and read back. The first
 * tests feed tables of inputs to the date, escaping and text search functions, and the identifier
 * test adds packets that an XML reader accepts or refuses. The later ones build a small PDF in
 * memory, open it and read its information dictionary. The packet tests join both halves: what is
 * generated must be readable XML and give the same values when searched. The tests share constants
 * and two helpers but no mutable state, so their order does not matter.
 */
#include "quarn_preflight/xmp.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>

#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xml/reader.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace xmp = quarn_preflight::xmp;
using std::nullopt;
using std::optional;
using std::string;

// Missing fields fall back to the first month or day and to midnight, and a missing zone to Z. A
// half-typed field counts as missing: in "D:20245" the lone 5 is no month, which leaves January,
// and "+053" keeps the hour 05 with minutes 00. Fewer than four year digits make no date. The "D:"
// prefix may be absent or repeated.
TEST(XmpDate, Conversions) {
  const std::pair<string, optional<string>> cases[] = {
      {"D:20240131120000+05'30'", "2024-01-31T12:00:00+05:30"},
      {"D:20240131120000Z", "2024-01-31T12:00:00Z"},
      {"D:20240131120000", "2024-01-31T12:00:00Z"},
      {"D:2024", "2024-01-01T00:00:00Z"},
      {"D:20245", "2024-01-01T00:00:00Z"},
      {"D:199", nullopt},
      {"D:", nullopt},
      {"D:20240131-08", "2024-01-31T00:00:00-08:00"},
      {"D:20240131+", "2024-01-31T00:00:00+00:00"},
      {"D:20240131-", "2024-01-31T00:00:00-00:00"},
      {"D:20240131+053", "2024-01-31T00:00:00+05:00"},
      {"  20240131 ", "2024-01-31T00:00:00Z"},
      {"D:D:20240131", "2024-01-31T00:00:00Z"},
      // Fields out of range make no date at all.
      {"D:20241301", nullopt},
      {"D:20240100", nullopt},
      {"D:20240131250000", nullopt},
      {"D:20240131126000", nullopt},
      {"D:20240131120000+25'00'", nullopt},
  };
  // The input is printed on a mismatch because these rows carry no name.
  for (const auto& [in, want] : cases) EXPECT_EQ(xmp::iso_date(in), want) << in;
}

TEST(XmpText, EscapeAndUnescape) {
  EXPECT_EQ(xmp::esc("&lt;"), "&amp;lt;");
  // Unescaping is a single pass: the "&" it produces is not read again with the following "lt;",
  // otherwise the result would be "<".
  EXPECT_EQ(xmp::unescape("&amp;lt;"), "&lt;");
  EXPECT_EQ(xmp::esc("a<b>\"c'"), "a&lt;b&gt;&quot;c'");
  // The five named entities are replaced, while the numeric reference stays as written.
  EXPECT_EQ(xmp::unescape("&lt;&gt;&quot;&apos;&amp;&#38;"), "<>\"'&&#38;");
  // Characters XML 1.0 does not allow are dropped.
  EXPECT_EQ(xmp::esc(string("a\x01" "b", 3)), "ab");
}

// An attribute wins over an element even when the element comes first, so the first row gives 2
// and not 3. The element form needs the bare start tag and an end tag, and its text is trimmed and
// unescaped.
TEST(XmpValue, TextSearchForms) {
  struct Case {
    string name, packet, key;
    optional<string> want;
  };
  const Case cases[] = {
      {"attribute first wherever it stands", "<pdfaid:part>3</pdfaid:part><d pdfaid:part=\"2\"/>", "pdfaid:part", "2"},
      {"apostrophes", "<d pdfaid:part='2'/>", "pdfaid:part", "2"},
      {"unclosed quote", "<d pdfaid:part=\"2/>", "pdfaid:part", nullopt},
      {"rdf:li", "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\"> A &amp; B </rdf:li></rdf:Alt></dc:title>",
       "dc:title", "A & B"},
      {"element with attributes is not matched",
       "<pdfaid:part xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">2</pdfaid:part>", "pdfaid:part", nullopt},
      {"element trimmed", "<pdfaid:part> 2 </pdfaid:part>", "pdfaid:part", "2"},
      {"no end tag", "<pdfaid:part>2", "pdfaid:part", nullopt},
      {"absent", "<x/>", "pdfaid:part", nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(xmp::value(c.packet, c.key), c.want) << c.name;
}

const string kRdf = "xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'";
const string kId = "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'";

// The description goes in as is, so a caller that wants the pdfaid prefix bound must put kId into
// it.
string wrap(const string& description) {
  return "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF " + kRdf + ">" + description + "</rdf:RDF></x:xmpmeta>";
}

// A readable packet is judged by namespace, and finding nothing there is final. Only an unreadable
// one is searched as text, and then only for the PDF/A identification namespace: the same broken
// packet gives 2 for it and nothing for another.
TEST(XmpIdentifier, TreeAndFallback) {
  struct Case {
    string name, packet;
    string ns;
    optional<string> want;
  };
  const string ns(xmp::kPdfaIdNs);
  const Case cases[] = {
      {"attribute", wrap("<rdf:Description " + kId + " pdfaid:part='2'/>"), ns, "2"},
      {"element", wrap("<rdf:Description " + kId + "><pdfaid:part> 3 </pdfaid:part></rdf:Description>"), ns, "3"},
      {"empty element ends the search",
       wrap("<rdf:Description " + kId + "><pdfaid:part/><pdfaid:part>2</pdfaid:part></rdf:Description>"), ns,
       nullopt},
      {"not well formed", "<a><pdfaid:part>2</pdfaid:part>", ns, "2"},
      {"doctype", "<!DOCTYPE a []>" + wrap("<rdf:Description pdfaid:part='2'/>"), ns, "2"},
      {"other namespace unreadable", "<a><pdfaid:part>2</pdfaid:part>", "http://example.com/", nullopt},
      {"no match in a good tree", wrap("<rdf:Description xmlns:pdfaid='http://example.com/' pdfaid:part='2'/>"), ns,
       nullopt},
      {"too deep for the reader",
       [] {
         string s;
         for (int i = 0; i < 1100; ++i) s += "<a>";
         return s + "<pdfaid:part>2</pdfaid:part>";
       }(),
       ns, "2"},
  };
  for (const auto& c : cases) EXPECT_EQ(xmp::identifier(c.packet, c.ns, "part"), c.want) << c.name;
  // The attribute starts past the size limit, where the text search must not find it either.
  EXPECT_EQ(xmp::identifier(string(xmp::kPacketLimit + 1, ' ') + "pdfaid:part='2'", ns, "part"), nullopt);
}

// Builds the file, so every object has to be added to the builder before this call. The info text
// goes into the trailer, where it points to the dictionary by object number.
quarn_cos::document::Document open(quarn_testkit::PdfBuilder& b, const string& info) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build({.trailer_extra = info}));
  auto doc = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  EXPECT_TRUE(doc.has_value());
  return std::move(*doc);
}

// An empty string, a name, a number and a missing key all count as no value.
TEST(XmpInfo, OnlyNonEmptyStrings) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  auto info = b.add("<< /Title (T) /Author () /Subject /Name /Keywords 5 /Creator <FEFF00E9> >>");
  auto doc = open(b, "/Info " + std::to_string(info) + " 0 R");
  EXPECT_EQ(xmp::info(doc, "Title"), "T");
  EXPECT_EQ(xmp::info(doc, "Author"), nullopt);
  EXPECT_EQ(xmp::info(doc, "Subject"), nullopt);
  EXPECT_EQ(xmp::info(doc, "Keywords"), nullopt);
  // The UTF-16BE string holds U+00E9, which comes back as the two UTF-8 bytes C3 A9.
  EXPECT_EQ(xmp::info(doc, "Creator"), "\xC3\xA9");
  EXPECT_EQ(xmp::info(doc, "Producer"), nullopt);
}

TEST(XmpPacket, FromInformationOnly) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  // Month 13 makes the creation date invalid, so the packet has no element for it, while the valid
  // modification date is written.
  auto info = b.add("<< /Title (A<B) /ModDate (D:20240102) /CreationDate (D:20241399) >>");
  auto doc = open(b, "/Info " + std::to_string(info) + " 0 R");
  const string want =
      "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
      "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n"
      "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
      "<rdf:Description rdf:about=\"\"\n"
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n"
      "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n"
      "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"\n"
      "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\">\n"
      "<pdfaid:part>2</pdfaid:part>\n"
      "<pdfaid:conformance>B</pdfaid:conformance>\n"
      "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">A&lt;B</rdf:li></rdf:Alt></dc:title>\n"
      "   <xmp:ModifyDate>2024-01-02T00:00:00Z</xmp:ModifyDate>\n"
      "  </rdf:Description>\n"
      "</rdf:RDF>\n"
      "</x:xmpmeta>\n"
      "<?xpacket end=\"w\"?>";
  const string got = xmp::packet(doc, quarn_preflight::Level::A2b);
  EXPECT_EQ(got, want);
  EXPECT_TRUE(quarn_xml::check(got).has_value());
  EXPECT_EQ(xmp::identifier(got, xmp::kPdfaIdNs, "part"), "2");
  EXPECT_EQ(xmp::value(got, "dc:title"), "A<B");
  EXPECT_NE(xmp::packet(doc, quarn_preflight::Level::A3b).find("<pdfaid:part>3</pdfaid:part>"), string::npos);
}

// The title decodes to A, U+0001, B, U+0007. XML 1.0 allows neither control character, so both
// must be dropped for the packet to parse, leaving "AB".
TEST(XmpPacket, ControlCharactersInTheTitleStillMakeXml) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  auto info = b.add("<< /Title <FEFF0041000100420007> >>");
  auto doc = open(b, "/Info " + std::to_string(info) + " 0 R");
  const string got = xmp::packet(doc, quarn_preflight::Level::A2b);
  EXPECT_TRUE(quarn_xml::check(got).has_value()) << got;
  EXPECT_EQ(xmp::value(got, "dc:title"), "AB");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
