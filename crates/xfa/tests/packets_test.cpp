/*
 * Checks the way from an XFA form in a PDF to usable text: the packets are read and joined, their
 * bytes decoded from UTF-8 or UTF-16, and the nesting depth of XML measured. The reading tests
 * build small PDFs, while the decoding, encoding and depth tests call the functions directly on
 * byte strings. Strict decoding is paired with encoding, which must give back the same bytes;
 * lenient decoding must give text even for input the strict one refuses.
 */
#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/nesting.hpp"
#include "quarn_xfa/packets.hpp"
#include "quarn_xfa/xfa.hpp"
#include "quarn_xfa/data/data_node.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace kit = quarn_testkit::xfa;
using quarn_xfa::packets::Decoded;
using quarn_xfa::packets::PacketEncoding;
using Kind = quarn_xfa::packets::PacketEncoding::Kind;

const std::string kTemplate = kit::template_packet("<subform name=\"f\"/>");
const std::string kData = kit::datasets_packet("<f><a>1</a></f>");

// For forms that are expected to hold XFA. On failure it records the fault and returns empty
// Packets, so the caller's own comparisons still run; gtest's ASSERT macros can't be used here
// because they need a function that returns void.
quarn_xfa::packets::Packets read(const kit::Form& form) {
  auto doc = kit::open(form);
  auto packets = quarn_xfa::packets::read_packets(doc);
  EXPECT_TRUE(packets.has_value()) << (packets ? "" : packets.error().message());
  if (!packets || !*packets) {
    ADD_FAILURE() << "no XFA found";
    return {};
  }
  // The result has two layers: the outer one tells an error from a finished read, the inner one
  // tells whether there was any XFA.
  return **packets;
}

std::vector<std::uint8_t> bytes(std::string_view s) { return {s.begin(), s.end()}; }

TEST(ReadPackets, JoinsArrayPacketsOrSingleStreamInEveryEncoding) {
  // In an array each packet is followed by one newline, the wrapper's opening and closing parts
  // included, which is where the line breaks in this text come from.
  const std::string joined = "<xdp:xdp xmlns:xdp=\"" + std::string(kit::kXdpNs) + "\">\n" + kTemplate + "\n" + kData +
                             "\n</xdp:xdp>\n";
  for (auto encoding : {kit::Encoding::Utf8, kit::Encoding::Utf8Bom, kit::Encoding::Utf16Le,
                        kit::Encoding::Utf16LeBom, kit::Encoding::Utf16Be, kit::Encoding::Utf16BeBom}) {
    SCOPED_TRACE(static_cast<int>(encoding));
    kit::Form form{.packets = {{"template", kTemplate}, {"datasets", kData}}, .encoding = encoding};
    EXPECT_EQ(read(form).text, joined);
    // A single stream is already a whole document, so its text comes back as it is, with no
    // newline added.
    form.one_stream = true;
    EXPECT_EQ(read(form).text, kit::xdp_text(form));
  }
}

TEST(ReadPackets, ArrayShapes) {
  struct Case {
    const char* what;
    std::string array;  // T and D stand for the template and datasets streams
    std::string text;
  };
  // The strings in the array are only labels, and what counts is each stream. In "[(template) T
  // D]" the second stream has no label but is still joined; in "[(template) T (again) T]" the new
  // label does not bring the same stream in a second time.
  const Case cases[] = {
      {"a trailing name is ignored", "[(template) T (datasets)]", kTemplate + "\n"},
      {"a bare stream is joined", "[(template) T D]", kTemplate + "\n" + kData + "\n"},
      {"a stream listed twice is read once", "[(template) T (again) T]", kTemplate + "\n"},
      {"a non-stream element yields nothing", "[(template) 5 (t2) T]", kTemplate + "\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    quarn_testkit::FormBuilder fb;
    const auto t = fb.pdf.add_stream("", kTemplate);
    const auto d = fb.pdf.add_stream("", kData);
    std::string array = c.array;
    for (auto [key, num] : {std::pair{'T', t}, std::pair{'D', d}}) {
      // The search is case-sensitive, so the small t in "(template)" stays and only the
      // placeholder letters become references. The search starts from the front after each
      // replacement, so a reference must not contain the letter it replaces.
      for (std::size_t at; (at = array.find(key)) != std::string::npos;) array.replace(at, 1, quarn_testkit::r(num));
    }
    auto doc = fb.open("/XFA " + array);
    auto packets = quarn_xfa::packets::read_packets(doc);
    ASSERT_TRUE(packets.has_value() && packets->has_value());
    EXPECT_EQ((*packets)->text, c.text);
  }
}

TEST(ReadPackets, NeedsRenderingAndFields) {
  struct Case {
    std::optional<bool> catalog, form;
    std::vector<std::string> fields;
    bool needs_rendering, has_fields;
  };
  // The catalog's flag wins whenever it is set: false there beats true in the form. The form's
  // flag counts only when the catalog has none, and with neither the answer is false.
  const Case cases[] = {
      {std::nullopt, true, {}, true, false},
      {false, true, {"a"}, false, true},
      {true, false, {}, true, false},
      {std::nullopt, std::nullopt, {}, false, false},
  };
  for (const auto& c : cases) {
    kit::Form form{.packets = {{"template", kTemplate}},
                   .needs_rendering = c.catalog,
                   .form_needs_rendering = c.form,
                   .fields = c.fields};
    const auto p = read(form);
    EXPECT_EQ(p.needs_rendering, c.needs_rendering);
    EXPECT_EQ(p.has_fields, c.has_fields);
  }
}

TEST(ReadPackets, NoXfaIsNothingNotAnError) {
  // Three ways to have no XFA: no AcroForm, an AcroForm without the key, and an AcroForm that is a
  // number. The last must not turn into an error either.
  for (const std::string& form : {std::string(), std::string("/AcroForm << /Fields [] >>"),
                                  std::string("/AcroForm 7")}) {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    if (!form.empty()) b.add_catalog_entry(form);
    auto doc = quarn_testkit::open_document(b);
    auto packets = quarn_xfa::packets::read_packets(doc);
    ASSERT_TRUE(packets.has_value());
    EXPECT_FALSE(packets->has_value()) << form;
  }
}

TEST(ReadPackets, Failures) {
  {
    // A packet whose filter fails ends the read with the object layer's text.
    quarn_testkit::FormBuilder fb;
    // The filter name is unknown, so the stream can be found but its data can't be decoded.
    const auto broken = fb.pdf.add_stream("/Filter /NoSuchDecode", "data");
    auto doc = fb.open("/XFA [(template) " + quarn_testkit::r(broken) + "]");
    auto packets = quarn_xfa::packets::read_packets(doc);
    ASSERT_FALSE(packets.has_value());
    EXPECT_EQ(packets.error().kind(), quarn_xfa::XfaErrorKind::Cos);
    EXPECT_FALSE(packets.error().message().empty());
  }
  {
    // Packets within the limit one by one, past it together.
    const std::string big(23u << 20, 'a');
    // Each packet is 23 MiB, so two make 46 and all three make 69, past the limit of 64.
    kit::Form form{.packets = {{"a", big}, {"b", big}, {"c", big}}};
    auto doc = kit::open(form);
    auto packets = quarn_xfa::packets::read_packets(doc);
    ASSERT_FALSE(packets.has_value());
    EXPECT_EQ(packets.error().message(), "the XFA packets are larger than 64 MB");
  }
  {
    // A template without "<template" (a prefixed element) leaves the text empty.
    kit::Form form{.packets = {{"template", "<t:template xmlns:t=\"x\"><t:subform/></t:template>"}}};
    auto p = read(form);
    EXPECT_EQ(p.text, "");
  }
}

// Packets are handed on as they are stored: a bare `&` is not XML, so the
// joined text does not read and the template parser's error says so,
// whether the packets come as an array or as one stream.
TEST(ReadPackets, APacketThatIsNotXmlLeavesTheTemplateUnreadable) {
  for (bool one_stream : {false, true}) {
    SCOPED_TRACE(one_stream);
    // The second sample is badly nested instead: its a element is still open when f closes.
    for (std::string_view data : {"<f><a>Smith & Sons</a></f>", "<f><a>1</f>"}) {
      SCOPED_TRACE(data);
      kit::Form form{.packets = {{"template", kTemplate}, {"datasets", kit::datasets_packet(std::string(data))}},
                     .one_stream = one_stream};
      EXPECT_NE(read(form).text.find(data), std::string::npos);
      // The helper above opens a document of its own and keeps only the text, so the template
      // parser needs another one.
      auto doc = kit::open(form);
      auto parsed = quarn_xfa::script::template_of(doc);
      ASSERT_FALSE(parsed);
      EXPECT_TRUE(parsed.error().message().starts_with("the XFA template could not be read: template XML: "))
          << parsed.error().message();
    }
  }
}

TEST(Decode, StrictByFirstBytesAndEncodeUndoesIt) {
  struct Case {
    std::string in;
    std::optional<Decoded> out;
  };
  // A leading mark fixes the encoding and is remembered in the flag, not left in the text. Without
  // a mark, the place of the zero byte beside "<" decides: 00 3C is big-endian, 3C 00
  // little-endian. The units D83D DE00 join into U+1F600, four bytes in UTF-8. Strings with zero
  // bytes need an explicit length, since the constructor would otherwise stop at the first one.
  const Case cases[] = {
      {"", Decoded{"", {Kind::Utf8, false}}},
      {"<a\xC3\xA9/>", Decoded{"<a\xC3\xA9/>", {Kind::Utf8, false}}},
      {"\xEF\xBB\xBF<a/>", Decoded{"<a/>", {Kind::Utf8, true}}},
      {std::string("\xFE\xFF\x00<\x00\x61", 6), Decoded{"<a", {Kind::Utf16Be, true}}},
      {std::string("\xFF\xFE<\x00\x61\x00", 6), Decoded{"<a", {Kind::Utf16Le, true}}},
      {std::string("\x00<\xD8\x3D\xDE\x00", 6), Decoded{"<\xF0\x9F\x98\x80", {Kind::Utf16Be, false}}},
      {std::string("<\x00\xE9\x00", 4), Decoded{"<\xC3\xA9", {Kind::Utf16Le, false}}},
      {std::string("\xFF\xFE<\x00\x61", 5), std::nullopt},           // odd length
      {std::string("<\x00\x00\xD8\x61\x00", 6), std::nullopt},       // high surrogate, then no low one
      {std::string("<\x00\x00\xDC", 4), std::nullopt},               // low surrogate alone
      {"<a\xFF>", std::nullopt},                                     // not UTF-8
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.in));
    const auto in = bytes(c.in);
    const auto out = quarn_xfa::packets::decode(in);
    EXPECT_EQ(out, c.out);
    // Only accepted input can make the round trip. It depends on the remembered mark: without that
    // flag, encoding could not tell whether to write the mark again.
    if (out) {
      EXPECT_EQ(quarn_xfa::packets::encode(out->text, out->encoding), in);
    }
  }
}

TEST(ToText, LenientDecodingAlwaysGivesText) {
  struct Case {
    std::string in, out;
  };
  // Each bad piece becomes U+FFFD, EF BF BD in UTF-8, and reading goes on after it. A high
  // surrogate without its partner takes up only its own unit, so the "a" behind it survives.
  const Case cases[] = {
      {"\xFF", "\xEF\xBF\xBD"},
      {std::string("\xFF\xFE<\x00\x61", 5), "<"},                          // a trailing odd byte is dropped
      {std::string("<\x00\x00\xD8\x61\x00", 6), "<\xEF\xBF\xBD" "a"},       // lone high, next unit on its own
      {std::string("\x00<\xDC\x00", 4), "<\xEF\xBF\xBD"},
      {"\xEF\xBB\xBF<a\xFF>", "<a\xEF\xBF\xBD>"},
  };
  for (const auto& c : cases) EXPECT_EQ(quarn_xfa::packets::to_text(bytes(c.in)), c.out) << testing::PrintToString(c.in);
}

TEST(Encode, WritesTheMarkAndSurrogatePairs) {
  // Two bytes of mark, two for "a" and four for the surrogate pair make 8. The literal is split
  // before "a" because a hex escape would otherwise take that letter in as another digit.
  EXPECT_EQ(quarn_xfa::packets::encode("a\xF0\x9F\x98\x80", {Kind::Utf16Be, true}),
            bytes(std::string("\xFE\xFF\x00" "a\xD8\x3D\xDE\x00", 8)));
  EXPECT_EQ(quarn_xfa::packets::encode("a", {Kind::Utf16Le, true}), bytes(std::string("\xFF\xFE" "a\x00", 4)));
  EXPECT_EQ(quarn_xfa::packets::encode("a", {Kind::Utf8, true}), bytes("\xEF\xBB\xBF" "a"));
}

TEST(XmlNestingDepth, CountsElementsNotCharacters) {
  struct Case {
    std::string xml;
    std::size_t depth;
  };
  // The result is the deepest level reached, not a count of elements: "<a></a><b><c></c></b>" has
  // three elements but reaches 2. Comments, CDATA, the XML declaration and the DOCTYPE add no
  // level, even when they hold text that looks like tags.
  const Case cases[] = {
      {"", 0},
      {"<a><b/><c><d/></c></a>", 3},
      {"<a/>", 1},
      {"<!-- <a><b><c> -->", 0},
      {"<a x=\"/\">", 1},
      {"<a x='/'><b/></a>", 2},  // the quoted slash does not close a
      {"<?xml version=\"1.0\"?><!DOCTYPE a><a><![CDATA[<b><c>]]></a>", 1},
      {"<a></a><b><c></c></b>", 2},
      {"</a></a><a><b>", 2},      // closing never goes below zero
      {"<a><b", 2},               // a tag running to the end still counts
      {"<a><!--", 1},
      {"<!---><a>", 1},          // the closer may begin on the opener's last dash
  };
  for (const auto& c : cases) EXPECT_EQ(quarn_xfa::xml_nesting_depth(c.xml), c.depth) << c.xml;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
