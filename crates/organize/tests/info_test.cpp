// Writing the information dictionary with the XMP packet kept in step.

#include "quarn_organize/info.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_organize/xmp.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_organize::check_custom_key;
using quarn_organize::custom_info;
using quarn_organize::info;
using quarn_organize::remove_standard_id;
using quarn_organize::set_info;
using quarn_organize::xmp::XmpKind;
using quarn_testkit::open_document;
using quarn_testkit::PdfBuilder;

// Wraps the given elements in a complete packet with one Description. The declared prefixes are x,
// rdf, dc and pdfaid; an element with another prefix would have to declare it itself to stay well
// formed. Every packet made here declares a PDF/A part, as an attribute, even when the inner text
// is empty.
std::string packet_with(const std::string& inner) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:pdfaid=\"http://www.aiim.org/pdfa/ns/id/\" pdfaid:part=\"1\">" +
         inner + "</rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The conformance is an element while the part is an attribute, so removing the PDF/A
// identification has to deal with both ways of writing a property.
const std::string kTitlePacket = packet_with(
    "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">From XMP</rdf:li></rdf:Alt></dc:title>"
    "<pdfaid:conformance>B</pdfaid:conformance>");

// What a test document holds besides its one blank page. An absent member means the document has
// no such entry at all, which is different from an empty dictionary.
struct Fixture {
  std::optional<std::string> info;  // Info dictionary text
  std::optional<std::string> packet;
  // Stores the packet compressed; without a packet it has no effect.
  bool flate = false;
};

Document make(const Fixture& f) {
  PdfBuilder b;
  b.add_page("");
  quarn_testkit::BuildOptions options;
  // The dictionary becomes an object of its own and the trailer refers to it; a direct one needs
  // the builder, as a later test does.
  if (f.info) options.trailer_extra = "/Info " + std::to_string(b.add(*f.info)) + " 0 R";
  if (f.packet) {
    const auto num = f.flate ? b.add_flate_stream("/Type /Metadata /Subtype /XML", *f.packet)
                             : b.add_stream("/Type /Metadata /Subtype /XML", *f.packet);
    b.add_catalog_entry("/Metadata " + std::to_string(num) + " 0 R");
  }
  return open_document(b.build(options));
}

// The packet the catalog refers to now, as text.
std::string packet_of(const Document& doc) {
  // Starts from the catalog on each call, so it sees a packet written since the last one, and
  // decodes the stream whether or not it is compressed. The document must have a Metadata stream,
  // because the lookups are dereferenced unchecked.
  auto catalog = doc.get(*doc.root());
  auto stream = doc.resolve(*catalog->as_dict()->get("Metadata"));
  auto data = stream->as_stream()->decoded();
  return std::string(data->begin(), data->end());
}

TEST(InfoWrite, SettingTheTitleKeepsInfoAndXmpInStep) {
  for (const bool flate : {false, true}) {
    SCOPED_TRACE(flate ? "flate" : "plain");
    Document doc = make({"<< /Title (Old) >>", kTitlePacket, flate});
    // Taken before the write, so that the lookup below proves the new packet is in the old object.
    const auto metadata = doc.get(*doc.root())->as_dict()->reference("Metadata");
    // The value has outer spaces to trim, an ampersand and angle brackets that XML must escape,
    // and two-byte UTF-8 letters.
    ASSERT_TRUE(set_info(doc, "Title", "  Q&A <draft> \xC3\xA9t\xC3\xA9  "));
    EXPECT_EQ(info(doc, "Title"), "Q&A <draft> \xC3\xA9t\xC3\xA9");
    const std::string packet = packet_of(doc);
    // Reading the property back undoes the escaping, so both places must give the same text.
    EXPECT_EQ(quarn_organize::xmp::get_property(packet, "dc:title", XmpKind::Alt), info(doc, "Title"));
    EXPECT_TRUE(quarn_organize::xmp::well_formed(packet));

    // Rewritten unencoded under its own number.
    auto stream = doc.get(*metadata);
    const auto& dict = stream->as_stream()->dict;
    // The new bytes are plain, so a Filter left behind would make a reader decode text that isn't
    // encoded, and the old lengths would describe the old bytes.
    for (const char* key : {"Filter", "DecodeParms", "DL", "Length"}) EXPECT_FALSE(dict.contains(key)) << key;
    EXPECT_EQ(dict.name("Subtype"), "XML");

    // A second opinion from an independent parser, taken only where the tool is installed;
    // elsewhere the test passes without it.
    if (std::system("xmllint --version >/dev/null 2>&1") == 0) {
      // The process number keeps test runs at the same time from sharing a file.
      const auto path =
          std::filesystem::temp_directory_path() / ("quarn_xmp_" + std::to_string(::getpid()) + ".xml");
      // The stream is a temporary, so the file is flushed and closed at the end of this statement,
      // before the tool reads it.
      std::ofstream(path, std::ios::binary) << packet;
      EXPECT_EQ(std::system(("xmllint --noout '" + path.string() + "'").c_str()), 0) << packet;
      std::filesystem::remove(path);
    }
  }
}

TEST(InfoRead, BlankOrMistypedValuesGiveWayToThePacket) {
  struct Case {
    const char* what;
    std::string info;
    const char* key;
    std::optional<std::string> expected;
  };
  // Reading doesn't trim: spaces around a text are kept, though writing removes them. A value of
  // only spaces or only NULs counts as blank and gives way to the packet, but the bytes 20 00 20
  // mix the two and come back as they are; the expected string needs its length of 3 because a NUL
  // would end it early. A name is no text, except for Trapped.
  const Case cases[] = {
      {"spaces kept", "<< /Title (  Report  ) >>", "Title", "  Report  "},
      {"NULs", "<< /Title <0000> >>", "Title", "From XMP"},
      {"spaces", "<< /Title (   ) >>", "Title", "From XMP"},
      {"NUL between spaces", "<< /Title < 20 00 20 > >>", "Title", std::string(" \0 ", 3)},
      {"a name", "<< /Title /Report >>", "Title", "From XMP"},
      {"no entry", "<< >>", "Title", "From XMP"},
      {"dates never from the packet", "<< >>", "CreationDate", std::nullopt},
      {"Trapped as the name it is", "<< /Trapped /True >>", "Trapped", "True"},
      {"a custom property stored as a name", "<< /Kind /Name >>", "Kind", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Document doc = make({c.info, kTitlePacket});
    EXPECT_EQ(info(doc, c.key), c.expected);
  }
}

TEST(InfoWrite, ANewInfoDictionaryOnlyWhenThereIsSomethingToStore) {
  Document bare = make({});
  // Storing a blank value succeeds but has nothing to keep, so no dictionary is made.
  ASSERT_TRUE(set_info(bare, "Title", "   "));
  EXPECT_FALSE(bare.trailer.get("Info"));

  Document doc = make({std::nullopt, kTitlePacket});
  ASSERT_TRUE(set_info(doc, "Title", " New "));
  // The pointer into the trailer is used again after two more writes, so these must change the
  // dictionary and leave the trailer's entry alone.
  const Object* entry = doc.trailer.get("Info");
  ASSERT_TRUE(entry && entry->is_ref());
  auto dict = doc.get(*entry->as_ref());
  EXPECT_EQ(dict->as_dict()->get("Title")->as_string()->bytes, "New");
  EXPECT_NE(packet_of(doc).find(
                "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">New</rdf:li></rdf:Alt></dc:title>"),
            std::string::npos);

  // The semicolon doesn't split the value: both names stay in one list item.
  ASSERT_TRUE(set_info(doc, "Author", "Ann; Bob"));
  EXPECT_NE(packet_of(doc).find("<dc:creator><rdf:Seq><rdf:li>Ann; Bob</rdf:li></rdf:Seq></dc:creator>"),
            std::string::npos);
  // An empty value removes the key from the dictionary and the property from the packet.
  ASSERT_TRUE(set_info(doc, "Title", ""));
  EXPECT_FALSE(doc.get(*entry->as_ref())->as_dict()->contains("Title"));
  EXPECT_EQ(packet_of(doc).find("dc:title"), std::string::npos);
}

TEST(InfoWrite, ADirectInfoDictionaryBecomesIndirect) {
  PdfBuilder b;
  b.add_page("");
  quarn_testkit::BuildOptions options;
  // The dictionary sits in the trailer itself, with no object number of its own.
  options.trailer_extra = "/Info << /Author (A) >>";
  Document doc = open_document(b.build(options));
  ASSERT_TRUE(set_info(doc, "Subject", "S"));
  // The write moves the dictionary to its own object, and the Author it already had must come
  // along.
  ASSERT_TRUE(doc.trailer.get("Info")->is_ref());
  EXPECT_EQ(info(doc, "Author"), "A");
  EXPECT_EQ(info(doc, "Subject"), "S");
}

TEST(InfoWrite, TrappedIsANameOfThreeWords) {
  Document doc = make({"<< >>"});
  // The value is trimmed before it is compared, and stored as a name instead of a string.
  ASSERT_TRUE(set_info(doc, "Trapped", " True "));
  auto dict = doc.get(*doc.trailer.get("Info")->as_ref());
  EXPECT_EQ(dict->as_dict()->name("Trapped"), "True");
  // The comparison is exact: case matters, and the slash of the PDF syntax isn't part of the word.
  for (const char* refused : {"true", "Yes", "/True"}) {
    const auto result = set_info(doc, "Trapped", refused);
    ASSERT_FALSE(result) << refused;
    EXPECT_EQ(result.error().message(),
              std::string("Trapped is True, False or Unknown, not \"") + refused + "\"");
  }
  ASSERT_TRUE(set_info(doc, "Trapped", ""));
  EXPECT_FALSE(doc.get(*doc.trailer.get("Info")->as_ref())->as_dict()->contains("Trapped"));
}

TEST(InfoWrite, CustomKeysAreChecked) {
  struct Case {
    std::string key;
    std::optional<std::string> message;
  };
  const Case cases[] = {
      {"Client", std::nullopt},
      {std::string(127, 'k'), std::nullopt},
      {"My Key", "a custom property name can't contain ' '"},
      {"A#B", "a custom property name can't contain '#'"},
      {"Tab\tKey", "a custom property name can't contain '\\t'"},
      {"Bell\x07", "a custom property name can't contain '\\u{7}'"},
      {"A\u00A0B", "a custom property name can't contain '\\u{a0}'"},
      {"A\u2003B", "a custom property name can't contain '\\u{2003}'"},
      {"A\u2028B", "a custom property name can't contain '\\u{2028}'"},
      {std::string(128, 'k'), "a custom property name is at most 127 bytes"},
      {"", "a custom property needs a name"},
      {"Title", "Title is a standard document property, not a custom one"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const auto checked = check_custom_key(c.key);
    if (c.message) {
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().message(), *c.message);
    } else {
      EXPECT_TRUE(checked);
    }
  }
  Document doc = make({"<< >>"});
  // set_info makes the same check itself, and the list below shows that the refused key left
  // nothing behind.
  EXPECT_FALSE(set_info(doc, "My Key", "v"));
  ASSERT_TRUE(set_info(doc, "Client", " Acme "));
  EXPECT_EQ(custom_info(doc), (std::vector<std::pair<std::string, std::string>>{{"Client", "Acme"}}));
}

// Custom properties are the text values among the non-standard keys,
// trimmed, the blank ones left out, at most 256 of them.
TEST(InfoRead, CustomPropertiesAreTheirTrimmedTextValues) {
  // Only Client qualifies here: Title is standard, Blank and Pad are empty once trimmed, Count is
  // a number and Kind is a name. The octal escape puts a NUL after Acme, which is trimmed along
  // with the spaces.
  std::string entries = "/Title (T) /Client (  Acme\\000 ) /Blank (   ) /Count 3 /Kind /Name /Pad (\\000\\000)";
  for (int i = 0; i < 300; ++i) entries += " /K" + std::to_string(i) + " (v" + std::to_string(i) + ")";
  Document doc = make({"<< " + entries + " >>"});
  const auto listed = custom_info(doc);
  // The limit counts the properties listed, not the entries looked at: Client and K0 to K254 make
  // 1 + 255 = 256, although five other entries were passed over. The order is that of the
  // dictionary.
  ASSERT_EQ(listed.size(), 256u);
  EXPECT_EQ(listed[0], (std::pair<std::string, std::string>{"Client", "Acme"}));
  EXPECT_EQ(listed[1], (std::pair<std::string, std::string>{"K0", "v0"}));
  EXPECT_EQ(listed.back(), (std::pair<std::string, std::string>{"K254", "v254"}));
}

TEST(InfoWrite, StandardIdentificationsAreRemoved) {
  Document pdfa = make({"<< >>", kTitlePacket});
  // The flag chooses the standard: false for PDF/A, true for PDF/X.
  ASSERT_TRUE(remove_standard_id(pdfa, false));
  const std::string packet = packet_of(pdfa);
  // The search includes the equals sign to find the attribute itself; the next one looks for the
  // element form.
  EXPECT_EQ(packet.find("pdfaid:part="), std::string::npos);
  EXPECT_EQ(packet.find("<pdfaid:conformance>"), std::string::npos);
  EXPECT_TRUE(quarn_organize::xmp::well_formed(packet));
  // Nothing is left to remove the second time, which is reported as an error and not as a silent
  // success.
  EXPECT_EQ(remove_standard_id(pdfa, false).error().message(), "the document doesn't declare PDF/A");

  // Here the declaration is a key of the information dictionary, and only that key may go; Trapped
  // beside it has to survive.
  Document pdfx = make({"<< /GTS_PDFXVersion (PDF/X-4) /Trapped /False >>", packet_with("")});
  ASSERT_TRUE(remove_standard_id(pdfx, true));
  EXPECT_FALSE(quarn_organize::has_info(pdfx, "GTS_PDFXVersion"));
  EXPECT_TRUE(quarn_organize::has_info(pdfx, "Trapped"));
  EXPECT_EQ(remove_standard_id(pdfx, true).error().message(), "the document doesn't declare PDF/X");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
