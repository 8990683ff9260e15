/*
 * Checks which PDF/A level, PDF/UA part and output intents are read out of XMP text and out of
 * whole PDF files. Text cases wrap a few attributes with packet() and go through levels() straight
 * to the metadata reader. Document cases assemble a small file in a PdfBuilder and go through
 * declared_of(), which builds the bytes, opens them and asks for the declaration. The corpus test
 * opens a real file instead and is skipped when that file isn't there.
 */
#include "quarn_preflight/declared.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_preflight::declared;
using quarn_preflight::Declared;
using quarn_preflight::PdfaLevel;
using quarn_preflight::xmp_levels;
using quarn_preflight::XmpLevels;

// Declared ahead of its body because PartNumbersAndIntents calls it before the definition further
// down.
Declared declared_of(quarn_testkit::PdfBuilder& b);

// The reader takes raw bytes, so the text is passed as pointer and length. The view is only valid
// while xml lives, which covers the call even when the argument is a temporary.
XmpLevels levels(const std::string& xml) {
  return xmp_levels({reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size()});
}

// Declares the rdf prefix but not pdfaid or pdfuaid: each body has to bind those itself, which
// lets a case bind another prefix or a wrong namespace.
std::string packet(const std::string& body) {
  return "<?xpacket begin='' id='W5M0MpCehiHzreSzNTczkc9d'?>"
         "<x:xmpmeta xmlns:x='adobe:ns:meta/'><rdf:RDF xmlns:rdf='http://www.w3.org/1999/02/22-rdf-syntax-ns#'>" +
         body + "</rdf:RDF></x:xmpmeta><?xpacket end='w'?>";
}

const std::string kPdfaNs = "xmlns:pdfaid='http://www.aiim.org/pdfa/ns/id/'";
const std::string kPdfuaNs = "xmlns:pdfuaid='http://www.aiim.org/pdfua/ns/id/'";

// Expected values hold the PDF/A level first and the PDF/UA part second; an empty value means that
// neither claim is found.
TEST(XmpLevels, ReadsBothRdfForms) {
  struct Case {
    std::string name, xml;
    XmpLevels want;
  };
  // The element form has to trim and raise case: ' 3 ' with 'u' gives 3 and "U". A part alone is a
  // claim with an empty conformance, while a conformance alone is none. 256 is one more than eight
  // bits hold and must give nothing, not wrap round to 0; '2b' is refused whole, not read as 2.
  const Case cases[] = {
      {"attributes",
       packet("<rdf:Description rdf:about='' " + kPdfaNs + " pdfaid:part='2' pdfaid:conformance='b'/>"),
       {PdfaLevel{2, "B"}, std::nullopt}},
      {"elements",
       packet("<rdf:Description rdf:about='' " + kPdfaNs + " " + kPdfuaNs +
              "><pdfaid:part> 3 </pdfaid:part><pdfaid:conformance>u</pdfaid:conformance>"
              "<pdfuaid:part>1</pdfuaid:part></rdf:Description>"),
       {PdfaLevel{3, "U"}, 1}},
      {"part without conformance", packet("<rdf:Description " + kPdfaNs + " pdfaid:part='1'/>"),
       {PdfaLevel{1, ""}, std::nullopt}},
      {"conformance without part", packet("<rdf:Description " + kPdfaNs + " pdfaid:conformance='A'/>"), {}},
      {"part out of range", packet("<rdf:Description " + kPdfaNs + " pdfaid:part='256'/>"), {}},
      {"part not a number", packet("<rdf:Description " + kPdfaNs + " pdfaid:part='2b'/>"), {}},
      // The prefix is only a label: the namespace decides.
      {"other prefix",
       packet("<rdf:Description xmlns:a='http://www.aiim.org/pdfa/ns/id/' a:part='2' a:conformance='a'/>"),
       {PdfaLevel{2, "A"}, std::nullopt}},
      {"wrong namespace", packet("<rdf:Description xmlns:pdfaid='http://example.com/' pdfaid:part='2'/>"), {}},
      {"first claim wins",
       packet("<rdf:Description " + kPdfaNs + " pdfaid:part='1'/><rdf:Description " + kPdfaNs +
              " pdfaid:part='3'/>"),
       {PdfaLevel{1, ""}, std::nullopt}},
      {"junk after the packet",
       packet("<rdf:Description " + kPdfaNs + " pdfaid:part='2' pdfaid:conformance='B'/>") + "\0\0garbage",
       {PdfaLevel{2, "B"}, std::nullopt}},
      {"not xml", "%PDF-1.7 not metadata", {}},
      {"empty", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(levels(c.xml), c.want) << c.name;
}

TEST(XmpLevels, DocumentTypeDeclarationsAreReadAsTextOnly) {
  // The XML reader refuses the declaration, so no entity is ever expanded;
  // the claim is still found by the plain text search.
  std::string xml = "<!DOCTYPE x [<!ENTITY a 'aaaa'>]>" +
                    packet("<rdf:Description " + kPdfaNs + " pdfaid:part='&a;' pdfaid:conformance='b'/>");
  // The search finds part='&a;' here, which is no number because the entity stays unexpanded, and
  // the conformance left over makes no claim by itself.
  EXPECT_EQ(levels(xml), XmpLevels{});
  // The same declaration with a literal part: now the text search has a number to return, which
  // shows that the declaration alone doesn't lose the claim.
  xml = "<!DOCTYPE x [<!ENTITY a 'aaaa'>]>" + packet("<rdf:Description " + kPdfaNs + " pdfaid:part='2'/>");
  EXPECT_EQ(levels(xml), (XmpLevels{PdfaLevel{2, ""}, std::nullopt}));
}

TEST(Declared, PartNumbersAndIntents) {
  struct Case {
    std::string name, body;
    std::optional<PdfaLevel> pdfa;
    std::optional<std::uint8_t> pdfua;
  };
  // One leading plus sign is accepted, so '+2' is 2, but a sign without digits, a minus or a
  // decimal point voids the claim. 300 must not be cut to eight bits, which would give 44. A
  // refused part takes the valid conformance 'B' down with it.
  const Case cases[] = {
      {"part 3 conformance a", "pdfaid:part='3' pdfaid:conformance='a'", PdfaLevel{3, "A"}, std::nullopt},
      {"plus sign", "pdfaid:part='+2' pdfaid:conformance='B'", PdfaLevel{2, "B"}, std::nullopt},
      {"decimal", "pdfaid:part='2.0' pdfaid:conformance='B'", std::nullopt, std::nullopt},
      {"negative", "pdfaid:part='-2' pdfaid:conformance='B'", std::nullopt, std::nullopt},
      {"too large", "pdfaid:part='300' pdfaid:conformance='B'", std::nullopt, std::nullopt},
      {"empty", "pdfaid:part='' pdfaid:conformance='B'", std::nullopt, std::nullopt},
      {"lone sign", "pdfaid:part='+' pdfaid:conformance='B'", std::nullopt, std::nullopt},
      {"conformance only", "pdfaid:conformance='B'", std::nullopt, std::nullopt},
      {"ua only", "pdfuaid:part='1'", std::nullopt, 1},
  };
  for (const auto& c : cases) {
    // Both namespaces are bound for each body, so a missing claim comes from the value under test
    // and not from an unbound prefix.
    auto got = levels(packet("<rdf:Description " + kPdfaNs + " " + kPdfuaNs + " " + c.body + "/>"));
    EXPECT_EQ(got.pdfa, c.pdfa) << c.name;
    EXPECT_EQ(got.pdfua, c.pdfua) << c.name;
  }
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  // Neither the subtype nor a missing identifier removes an intent from the list. The PDF/X one
  // gives "FOGRA39" and the PDF/A one, which has no identifier, gives an empty string in its
  // place.
  auto x = b.add("<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) >>");
  auto a = b.add("<< /Type /OutputIntent /S /GTS_PDFA1 >>");
  b.add_catalog_entry("/OutputIntents [" + std::to_string(x) + " 0 R " + std::to_string(a) + " 0 R]");
  EXPECT_EQ(declared_of(b), (Declared{std::nullopt, std::nullopt, {"FOGRA39", ""}}));
}

// Uses EXPECT because ASSERT can't be used in a function that returns a value. A file that won't
// open is recorded as a failure and an empty Declared is returned, so the missing document is
// never dereferenced.
Declared declared_of(quarn_testkit::PdfBuilder& b) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  auto doc = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
  EXPECT_TRUE(doc.has_value());
  return doc ? declared(*doc) : Declared{};
}

TEST(Declared, ReadsMetadataAndOutputIntents) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  auto xmp = b.add_flate_stream("/Type /Metadata /Subtype /XML",
                                packet("<rdf:Description " + kPdfaNs + " " + kPdfuaNs +
                                       " pdfaid:part='2' pdfaid:conformance='B' pdfuaid:part='1'/>"));
  auto intent = b.add("<< /Type /OutputIntent /S /GTS_PDFA1 /OutputConditionIdentifier (sRGB IEC61966-2.1) >>");
  // The array sits in an object of its own and mixes a reference, dictionaries written in place
  // and two entries that are no dictionaries. 42 and /NotADict are passed over without leaving a
  // gap, and the last entry counts although it has no /S.
  auto intents = b.add("[" + std::to_string(intent) +
                       " 0 R << /S /GTS_PDFX >> 42 /NotADict << /OutputConditionIdentifier <FEFF00410042> >>]");
  b.add_catalog_entry("/Metadata " + std::to_string(xmp) + " 0 R /OutputIntents " + std::to_string(intents) + " 0 R");
  // The hex string FEFF00410042 is UTF-16 with a byte order mark and must come out as "AB".
  Declared want{PdfaLevel{2, "B"}, 1, {"sRGB IEC61966-2.1", "", "AB"}};
  EXPECT_EQ(declared_of(b), want);
}

TEST(Declared, NothingWhenMetadataIsMissingOrUnreadable) {
  {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    EXPECT_EQ(declared_of(b), Declared{});
  }
  {
    // A metadata entry that is not a stream, and a broken compressed stream.
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    auto broken = b.add_stream("/Filter /FlateDecode", "not deflate data");
    // The metadata reference leads to a stream whose Flate data can't be unpacked, and
    // /OutputIntents is a string where an array belongs. Both must read as absent, without an
    // error reaching the caller.
    b.add_catalog_entry("/Metadata " + std::to_string(broken) + " 0 R /OutputIntents (oops)");
    EXPECT_EQ(declared_of(b), Declared{});
  }
}

TEST(Declared, CorpusPdfaFileDeclaresItsLevel) {
  for (const auto& f : quarn_testkit::corpus_files()) {
    if (f.name != "021-pdfa/crazyones-pdfa.pdf") continue;
    auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path));
    auto doc = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
    ASSERT_TRUE(doc.has_value());
    auto d = declared(*doc);
    EXPECT_EQ(d.pdfa, (PdfaLevel{1, "B"}));
    EXPECT_EQ(d.output_intents.size(), 1u);
    // Leaves before the skip below, which is reached only when no corpus file has this name.
    return;
  }
  GTEST_SKIP() << "corpus not present";
}

}  // namespace

}  // namespace QUARN_TEST_FILE
