// The print standard: reading, comparing and carrying into another document.

#include "quarn_organize/pdfx.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_organize/info.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/xmp.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_organize::pdfx::PrintStandard;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;

// The attributes go in right behind the closing quote of the last xmlns declaration, so a
// non-empty argument has to begin with a space of its own. Neither argument is escaped: callers
// write entities such as &amp; themselves.
std::string packet_with(const std::string& attributes, const std::string& inner = {}) {
  return "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">"
         "<rdf:Description rdf:about=\"\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\" "
         "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"" +
         attributes + ">" + inner + "</rdf:Description></rdf:RDF></x:xmpmeta>";
}

// An absent member leaves its entry out of the document altogether. That differs from an empty
// one: "<< >>" as info still gives the trailer an /Info, which points to a dictionary without
// keys.
struct Source {
  std::optional<std::string> info;
  std::optional<std::string> packet;
  bool intents = false;
};

Document make(const Source& s) {
  PdfBuilder b;
  b.add_page("");
  quarn_testkit::BuildOptions options;
  // The dictionary is an object of its own and the trailer holds a reference to it, so the options
  // must be filled in before build() runs.
  if (s.info) options.trailer_extra = "/Info " + std::to_string(b.add(*s.info)) + " 0 R";
  if (s.packet) {
    b.add_catalog_entry("/Metadata " +
                        std::to_string(b.add_stream("/Type /Metadata /Subtype /XML", *s.packet)) + " 0 R");
  }
  // The array has two entries: a proper intent whose profile is Flate-compressed, and the bare
  // number 42, which is no dictionary. Reading it back therefore tests both the decoding of the
  // profile and the treatment of an entry of the wrong type.
  if (s.intents) {
    const auto profile = b.add_flate_stream("/N 4", "profile bytes");
    b.add_catalog_entry(
        "/OutputIntents [<< /Type /OutputIntent /S /GTS_PDFX /OutputConditionIdentifier (FOGRA39) "
        "/DestOutputProfile " +
        std::to_string(profile) + " 0 R >> 42]");
  }
  return open_document(b.build(options));
}

TEST(PrintStandardRead, VersionTrappingAndIntentsAreFound) {
  struct Case {
    const char* what;
    Source source;
    std::optional<std::string> version;
    std::optional<std::string> trapped;
  };
  // Each case names a document and the two values expected from it. In the third, the empty
  // attribute settles the answer, so the X in the element behind it is not used. /Trapped is
  // accepted as the string (True) as well as a name, but /true in lower case counts as no value.
  const Case cases[] = {
      {"Info version trimmed", {"<< /GTS_PDFXVersion ( PDF/X-4 ) >>"}, "PDF/X-4", std::nullopt},
      {"packet attribute",
       {"<< >>", packet_with(" pdfxid:GTS_PDFXVersion=\"PDF/X-1a:2001\"")},
       "PDF/X-1a:2001",
       std::nullopt},
      {"empty attribute before the element",
       {"<< >>",
        packet_with(" pdfxid:GTS_PDFXVersion=\"\"", "<pdfxid:GTS_PDFXVersion>X</pdfxid:GTS_PDFXVersion>")},
       std::nullopt,
       std::nullopt},
      {"packet binding no namespace",
       {"<< >>", "<x pdfxid:GTS_PDFXVersion=\"PDF/X-1a:2001\"/>"},
       "PDF/X-1a:2001",
       std::nullopt},
      {"numeric reference left as it is",
       {"<< >>", packet_with(" pdfxid:GTS_PDFXVersion=\"A&amp;B&#38;C\"")},
       "A&B&#38;C",
       std::nullopt},
      {"Trapped string", {"<< /Trapped (True) >>"}, std::nullopt, "True"},
      {"Trapped lower case", {"<< /Trapped /true >>"}, std::nullopt, std::nullopt},
      {"Trapped from the packet",
       {"<< >>", packet_with("", "<pdf:Trapped>False</pdf:Trapped>")},
       std::nullopt,
       "False"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const auto standard = PrintStandard::of(make(c.source));
    EXPECT_EQ(standard.version, c.version);
    EXPECT_EQ(standard.trapped, c.trapped);
  }

  const auto with_intents = PrintStandard::of(make({std::nullopt, std::nullopt, true}));
  ASSERT_EQ(with_intents.intents.size(), 2u);
  EXPECT_EQ(with_intents.intents[0], (quarn_organize::pdfx::Intent{"GTS_PDFX", "FOGRA39", "profile bytes"}));
  // The entry 42 keeps its place as an intent with default values instead of being skipped, which
  // is why the size above is 2 and not 1.
  EXPECT_EQ(with_intents.intents[1], quarn_organize::pdfx::Intent{});
  EXPECT_TRUE(with_intents.output_intents.has_value());
}

TEST(PrintStandardRead, XmpValuesAreFoundByTextSearch) {
  struct Case {
    const char* what;
    std::string packet;
    std::optional<std::string> want;
  };
  // The order of the search decides several results. A double-quoted attribute is looked for
  // through the whole packet before one in apostrophes, so "two" wins although 'one' stands
  // earlier. An attribute that is present but empty ends the search with no value, and the element
  // form is matched as the bare tag <a:v>.
  const Case cases[] = {
      {"double quotes", "<d a:v=\"1 &lt;2&gt;\"/>", "1 <2>"},
      {"apostrophes", "<d a:v='&quot;x&apos;'/>", "\"x'"},
      {"double quotes first", "<d a:v='one'/><e a:v=\"two\"/>", "two"},
      {"unclosed quote", "<d a:v=\"open", std::nullopt},
      {"empty attribute ends the search", "<d a:v=''/><a:v>later</a:v>", std::nullopt},
      {"element trimmed", "<a:v>\n  PDF/X-4 &amp; more\t</a:v>", "PDF/X-4 & more"},
      {"blank element", "<a:v>  </a:v>", std::nullopt},
      {"element unclosed", "<a:v>PDF/X-4", std::nullopt},
      {"element with attributes is not the element form", "<a:v x=\"1\">PDF/X-4</a:v>", std::nullopt},
      {"an attribute outside any tag", "text a:v=\"loose\" text", "loose"},
      {"absent", "<d b:v=\"1\"/>", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quarn_organize::pdfx::xmp_value(c.packet, "a:v"), c.want) << c.what;
  // The five named entities are replaced and the numeric &#38; passes through untouched, so a
  // value holding one compares by its literal text.
  EXPECT_EQ(quarn_organize::pdfx::unescape("A&amp;B&#38;C &lt;&gt;&quot;&apos;"), "A&B&#38;C <>\"'");
}

TEST(PrintStandardCompare, TrappingCountsAndThePacketDoesNot) {
  // The three documents differ in one respect at a time: b from a in /Trapped, c from a in having
  // a packet. The first difference makes the standards unequal; the second shows in has_metadata
  // alone.
  const auto a =
      PrintStandard::of(make({"<< /GTS_PDFXVersion (PDF/X-4) /Trapped /True >>", std::nullopt, true}));
  const auto b =
      PrintStandard::of(make({"<< /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>", std::nullopt, true}));
  const auto c =
      PrintStandard::of(make({"<< /GTS_PDFXVersion (PDF/X-4) /Trapped /True >>", packet_with(""), true}));
  EXPECT_FALSE(a.same_as(b));
  EXPECT_TRUE(a.same_as(c));
  EXPECT_TRUE(c.has_metadata);
  EXPECT_FALSE(a.has_metadata);
}

TEST(PrintStandardCarry, IntentsAndIdentificationArriveInTheTarget) {
  // The bare ampersands are plain text in the Info dictionary but not allowed as such in XML, so
  // they show whether values are escaped on the way into the target's packet.
  const Document source =
      make({"<< /GTS_PDFXVersion (PDF/X-1a & more) /GTS_PDFXConformance (PDF/X-1a:2001) /Trapped /False "
            "/Title (Q&A) >>",
            packet_with(""), true});
  const auto standard = PrintStandard::of(source);
  Document target = Document::new_empty();
  // The title is in the target before carry() runs, and the packet checked below has to hold it as
  // dc:title.
  ASSERT_TRUE(quarn_organize::set_info_entry(
      target, "Title", quarn_cos::object::Object(quarn_cos::object::PdfString::text("Q&A"))));
  ASSERT_TRUE(quarn_organize::pdfx::carry(target, &source, standard, {}));

  const auto carried = PrintStandard::of(target);
  EXPECT_TRUE(carried.same_as(standard));
  // same_as() takes no account of the packet, so the arrival of one needs a check of its own.
  EXPECT_TRUE(carried.has_metadata);
  EXPECT_EQ(quarn_organize::info(target, "GTS_PDFXVersion"), "PDF/X-1a & more");
  auto catalog = target.get(*target.root());
  auto stream = target.resolve(*catalog->as_dict()->get("Metadata"));
  const std::string packet(stream->as_stream()->data.view());
  // The search text includes the indentation and the line end, so a change to the layout of the
  // packet fails here even when its XML means the same.
  EXPECT_NE(packet.find("   <pdfxid:GTS_PDFXVersion>PDF/X-1a &amp; more</pdfxid:GTS_PDFXVersion>\n"),
            std::string::npos);
  EXPECT_NE(packet.find("<rdf:li xml:lang=\"x-default\">Q&amp;A</rdf:li>"), std::string::npos);
  EXPECT_TRUE(quarn_organize::xmp::well_formed(packet)) << packet;
  // Read through get_property() the title is unescaped again: "Q&amp;A" in the packet text comes
  // back as "Q&A".
  EXPECT_EQ(quarn_organize::xmp::get_property(packet, "dc:title", quarn_organize::xmp::XmpKind::Alt), "Q&A");
}

TEST(PrintStandardCarry, RefusalsAndNothingToDo) {
  const auto standard = PrintStandard::of(make({std::nullopt, std::nullopt, true}));
  Document target = Document::new_empty();
  // The standard has intents, and a null source leaves nowhere to copy them from, so carry()
  // returns an error.
  const auto refused = quarn_organize::pdfx::carry(target, nullptr, standard, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message(), "the output intents' source document was not kept");

  Document untouched = Document::new_empty();
  // With a default standard there are no intents to copy, so the same null source is no error and
  // the call succeeds without touching the target.
  ASSERT_TRUE(quarn_organize::pdfx::carry(untouched, nullptr, PrintStandard{}, {}));
  // The count is compared with that of a fresh document, not with zero, so the check holds
  // whatever a new document already counts as modified.
  EXPECT_TRUE(untouched.modified_objects().size() == Document::new_empty().modified_objects().size());
  EXPECT_FALSE(untouched.trailer.get("Info"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
