/*
 * Embeds fonts in documents held in memory and checks the objects that result, from the Type 0
 * font down to the font program. A caller passes the document and a font dictionary; embedding
 * adds objects to the first and a TQFull name to the second, and returns that name. Much of the
 * checking concerns sharing: an equal request must reuse the resource, and a different one must
 * still share the program. The first test also saves a page and has qpdf, pdffonts and pdftotext
 * read it, so those tools must be installed.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include "font_builder.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_fonts/embedding/writer.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace qe = quarn_fonts::embedding;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// The same bytes on each call, which the sharing tests rely on.
std::span<const std::uint8_t> inter() { return quarn_fonts::weft::INTER_REGULAR_FACE.program; }

// Error output is merged into the result, so a failed check prints what the tool complained about.
std::string run(const std::string& cmd) { return quarn_testkit::command_output(cmd + " 2>&1"); }

// The reference must lead to a stream. Decoding stops at 1 MiB, and a stream that fails or exceeds
// it gives a marker text, so the comparison fails with something readable.
std::string decoded_text(const Document& doc, const Object& ref) {
  auto s = doc.resolve(ref);
  auto data = s->as_stream()->decoded_within(1 << 20);
  return data ? std::string(data->begin(), data->end()) : std::string("<undecodable>");
}

// Returns a copy, so the result stays usable while the test goes on adding objects. The key has to
// be present.
Dict type0_of(const Document& doc, const Dict& resources, const std::string& key) {
  return *doc.dict(*resources.get(key));
}

// Compared before and after a call, this shows whether the call wrote objects at all, which the
// returned name alone would not.
std::size_t object_count(const Document& doc) { return doc.object_numbers().size(); }

}  // namespace

// "Hello" in Inter, embedded as a composite font on a new page, saved by the
// full writer and read back by independent tools.
TEST(EmbedForText, HelloPassesIndependentTools) {
  Document doc = Document::new_empty();
  Dict fonts;
  auto embedded = qe::embed_for_text(doc, fonts, inter(), "Hello");
  ASSERT_TRUE(embedded.has_value()) << embedded.error().message();
  EXPECT_EQ(embedded->resource, "TQFull0");
  // Codes count up from 1 in the order in which characters first appear, so the second "l" takes
  // no new code and "o" is 4. The other half of each pair is the advance in ems.
  EXPECT_EQ(embedded->codes.at(U'H').first, 1);
  EXPECT_EQ(embedded->codes.at(U'e').first, 2);
  EXPECT_EQ(embedded->codes.at(U'l').first, 3);
  EXPECT_EQ(embedded->codes.at(U'o').first, 4);
  EXPECT_GT(embedded->codes.at(U'H').second, 0.5);

  // The string spells "Hello" in these two-byte codes, 1 2 3 3 4, and names the resource checked
  // above. It has to change along with them.
  const std::string content = "BT /TQFull0 24 Tf 72 700 Td <00010002000300030004> Tj ET";
  Dict resources;
  // Embedding fills the caller's dictionary and does not touch a page; the page reaches the font
  // through this entry.
  resources.set("Font", Object(fonts));
  const ObjRef contents = doc.add(Object(quarn_cos::object::Stream::from_raw(
      Dict{}, quarn_cos::Buffer(content.begin(), content.end()))));
  const auto root = *doc.root();
  const auto pages_ref = *doc.dict(*doc.get(root))->reference("Pages");
  Dict page;
  page.set("Type", Object::name("Page"));
  page.set("Parent", Object(pages_ref));
  page.set("MediaBox", Object(Array{Object(0), Object(0), Object(612), Object(792)}));
  page.set("Resources", Object(std::move(resources)));
  page.set("Contents", Object(contents));
  const ObjRef page_ref = doc.add(Object(std::move(page)));
  // The page tree node is copied, changed and stored again under its old number and generation, so
  // the Parent reference already written in the page keeps pointing at it.
  Dict pages = *doc.dict(*doc.get(pages_ref));
  pages.set("Kids", Object(Array{Object(page_ref)}));
  pages.set("Count", Object(1));
  doc.set(pages_ref.num, pages_ref.generation, Object(std::move(pages)));

  // Embedding the same text again reuses the whole resource.
  const auto before = object_count(doc);
  auto again = qe::embed_for_text(doc, fonts, inter(), "Hello");
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(again->resource, "TQFull0");
  EXPECT_EQ(object_count(doc), before);

  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes.has_value()) << bytes.error().message();
  const auto path = std::filesystem::temp_directory_path() / "quarn_fonts_hello.pdf";
  // The stream is a temporary: it is closed at the end of this statement, so the file is complete
  // before the tools open it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                              static_cast<std::streamsize>(bytes->size()));
  const auto check = run("qpdf --check " + path.string());
  EXPECT_NE(check.find("No syntax or stream encoding errors found"), std::string::npos) << check;
  const auto listed = run("pdffonts " + path.string());
  EXPECT_NE(listed.find("CID TrueType"), std::string::npos) << listed;
  EXPECT_NE(listed.find("Identity-H"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" yes no  yes "), std::string::npos) << listed;  // embedded whole, with ToUnicode
  // The codes 1 to 4 are not character codes, so getting "Hello" back depends on the ToUnicode
  // map.
  EXPECT_TRUE(run("pdftotext -q " + path.string() + " -").starts_with("Hello\n"));
  std::filesystem::remove(path);
}

TEST(EmbedMapping, WrittenObjects) {
  Document doc = Document::new_empty();
  Dict fonts;
  // Glyph ids of "f" and "i" in Inter serve as stand-ins; the texts are what is checked.
  qe::Mapping mapping = {{"fi", 5}, {"\xF0\x9F\x98\x80", 6}, {"", 5}};
  auto name = qe::embed_mapping(doc, fonts, inter(), "Noto Sans Bold", mapping);
  ASSERT_TRUE(name.has_value()) << name.error().message();
  const auto type0 = type0_of(doc, fonts, *name);
  // The spaces are dropped from the PostScript name, while FontFamily below keeps them.
  EXPECT_EQ(type0.name("BaseFont"), "NotoSansBold");
  EXPECT_EQ(type0.name("Encoding"), "Identity-H");
  const auto unicode = decoded_text(doc, *type0.get("ToUnicode"));
  EXPECT_NE(unicode.find("3 beginbfchar\n<0001> <00660069>\n<0002> <D83DDE00>\n<0003> <>\nendbfchar\n"),
            std::string::npos)
      << unicode;
  EXPECT_TRUE(unicode.starts_with("/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                                  "/CMapName /TQUnicode def\n/CMapType 2 def\n"));
  const auto descendant = *doc.dict((*doc.resolve(*type0.get("DescendantFonts"))->as_array())[0]);
  EXPECT_EQ(descendant.name("Subtype"), "CIDFontType2");
  const auto w_object = doc.resolve(*descendant.get("W"));
  const auto* w = w_object->as_array();
  // W holds a first code and an array of widths, one run for the three consecutive codes.
  ASSERT_EQ(w->size(), 2u);
  EXPECT_EQ((*w)[1].as_array()->size(), 3u);  // glyph 5 listed once per pair
  // Two bytes per code starting at code 0: glyphs 0, 5, 6, 5. The length is given because the
  // string contains zero bytes.
  EXPECT_EQ(decoded_text(doc, *descendant.get("CIDToGIDMap")), std::string("\0\0\0\5\0\6\0\5", 8));
  const auto descriptor = *doc.dict(*descendant.get("FontDescriptor"));
  EXPECT_EQ(descriptor.get("FontFamily")->as_string()->bytes, "Noto Sans Bold");
  EXPECT_EQ(descriptor.integer("Flags"), 4);
  auto program = doc.resolve(*descriptor.get("FontFile2"));
  EXPECT_EQ(program->as_stream()->dict.integer("Length1"), static_cast<std::int64_t>(inter().size()));
  // A TrueType program carries no Subtype, unlike the OpenType one tested further down. The
  // TQFullFont mark is what ProgramMatch looks for before it compares a stream.
  EXPECT_FALSE(program->as_stream()->dict.contains("Subtype"));
  EXPECT_TRUE(program->as_stream()->dict.contains("TQFullFont"));

  // Other pairs: a new font that shares the program stream.
  const auto before = object_count(doc);
  auto second = qe::embed_mapping(doc, fonts, inter(), "Noto Sans Bold", {{"A", 5}});
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(*second, "TQFull1");
  const Dict second_type0 = type0_of(doc, fonts, "TQFull1");
  const auto d2 = *doc.dict((*doc.resolve(*second_type0.get("DescendantFonts"))->as_array())[0]);
  // Two references are compared here, so the fonts must point at the same stream object; an equal
  // copy would not do.
  EXPECT_EQ(*doc.dict(*d2.get("FontDescriptor"))->get("FontFile2"), *descriptor.get("FontFile2"));
  EXPECT_EQ(object_count(doc), before + 5);  // descriptor, map, CID font, ToUnicode, Type 0
}

TEST(EmbedMapping, Refusals) {
  Document doc = Document::new_empty();
  Dict fonts;
  // Glyph 0 stands for a missing glyph and is refused. 60000 would fit in two bytes but Inter has
  // no such glyph, while 99999 does not fit and meets the limit first. The other rows cover an
  // overlong text, too many pairs, a blank name and a name that is too long.
  struct Case {
    qe::Mapping mapping;
    std::string name;
    const char* message;
  } cases[] = {
      {{{"a", 0}}, "Inter", "font contains an unavailable shaped glyph"},
      {{{"a", 99999}}, "Inter", "font glyph limit"},
      {{{"a", 60000}}, "Inter", "font contains an unavailable shaped glyph"},
      {{{std::string(4097, 'a'), 5}}, "Inter", "shaped font mapping exceeds its budget"},
      {qe::Mapping(65535, {"a", 5}), "Inter", "shaped font mapping exceeds its budget"},
      {{{"a", 5}}, "   ", "the font family name is invalid"},
      {{{"a", 5}}, std::string(129, 'x'), "the font family name is invalid"},
  };
  const auto before = object_count(doc);
  for (const auto& c : cases) {
    auto r = qe::embed_mapping(doc, fonts, inter(), c.name, c.mapping);
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // Checked once after the whole loop: no refusal may leave a half-written font in the document or
  // a name in the dictionary.
  EXPECT_EQ(object_count(doc), before);
  EXPECT_TRUE(fonts.empty());

  fonts_test::FontSpec restricted;
  // In the OS/2 table this value marks a restricted licence. The refusal comes even though the
  // mapping is empty.
  restricted.fs_type = 2;
  EXPECT_EQ(qe::embed_mapping(doc, fonts, fonts_test::build_font(restricted), "X", {}).error().message(),
            "this font's embedding permissions prohibit editable outline embedding");
}

TEST(EmbedMapping, EmptyMappingAndCffFaces) {
  Document doc = Document::new_empty();
  Dict fonts;
  auto name = qe::embed_mapping(doc, fonts, inter(), "Inter", {});
  ASSERT_TRUE(name.has_value());
  const auto type0 = type0_of(doc, fonts, *name);
  const auto descendant = *doc.dict((*doc.resolve(*type0.get("DescendantFonts"))->as_array())[0]);
  // With no pairs the font still has code 0, which leads to glyph 0, and its list of widths is
  // empty.
  EXPECT_EQ(decoded_text(doc, *descendant.get("CIDToGIDMap")), std::string("\0\0", 2));
  EXPECT_TRUE(doc.resolve(*descendant.get("W"))->as_array()->at(1).as_array()->empty());

  auto otf = fonts_test::read_file("/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf");
  ASSERT_FALSE(otf.empty());
  fonts_test::clear_fs_type(otf);  // the URW programs restrict embedding; only the outlines matter here
  ASSERT_TRUE(qe::validate(otf).has_value()) << qe::validate(otf).error().message();
  // The third pair repeats the first and still gets a code of its own.
  auto cff = qe::embed_mapping(doc, fonts, otf, "Nimbus Sans", {{"A", 34}, {"B", 35}, {"A", 34}});
  ASSERT_TRUE(cff.has_value()) << cff.error().message();
  const auto t = type0_of(doc, fonts, *cff);
  const auto d = *doc.dict((*doc.resolve(*t.get("DescendantFonts"))->as_array())[0]);
  EXPECT_EQ(d.name("Subtype"), "CIDFontType0");
  // A CFF face has no such map; its Encoding CMap leads from code to glyph instead. Widths are
  // then kept per glyph, so 34 and 35 appear once each, a number and an array apiece, although
  // there are three codes.
  EXPECT_FALSE(d.contains("CIDToGIDMap"));
  EXPECT_EQ(doc.resolve(*d.get("W"))->as_array()->size(), 4u);  // two distinct glyphs
  const auto glyph_cmap = decoded_text(doc, *t.get("Encoding"));
  EXPECT_NE(glyph_cmap.find("/CMapName /TQGlyphs def\n/CMapType 1 def\n"), std::string::npos);
  EXPECT_NE(glyph_cmap.find("3 begincidchar\n<0001> 34\n<0002> 35\n<0003> 34\nendcidchar\n"), std::string::npos);
  auto program = doc.resolve(*doc.dict(*d.get("FontDescriptor"))->get("FontFile3"));
  EXPECT_EQ(program->as_stream()->dict.name("Subtype"), "OpenType");
  // The same call again reuses the resource.
  auto again = qe::embed_mapping(doc, fonts, otf, "Nimbus Sans", {{"A", 34}, {"B", 35}, {"A", 34}});
  EXPECT_EQ(again, cff);
}

TEST(EmbedMapping, BlocksOfAHundred) {
  Document doc = Document::new_empty();
  Dict fonts;
  // 101 equal pairs are one more than a block holds. The last one, code 101 or 0x0065, must open a
  // second block whose count is 1.
  qe::Mapping mapping(101, {"a", 5});
  auto name = qe::embed_mapping(doc, fonts, inter(), "Inter", mapping);
  ASSERT_TRUE(name.has_value());
  const Dict type0 = type0_of(doc, fonts, *name);
  const auto unicode = decoded_text(doc, *type0.get("ToUnicode"));
  EXPECT_NE(unicode.find("100 beginbfchar\n"), std::string::npos);
  EXPECT_NE(unicode.find("endbfchar\n1 beginbfchar\n<0065> <0061>\nendbfchar\n"), std::string::npos);
}

// The calls below share one matcher whose count of decodes keeps growing, so their order matters
// and a new check in the middle shifts the numbers after it.
TEST(ProgramMatch, Verdicts) {
  Document doc = Document::new_empty();
  const std::vector<std::uint8_t> program = {1, 2, 3, 4};
  // Writes a compressed stream whose stated length, mark and content can disagree, one property at
  // a time.
  auto add = [&](std::optional<Object> length1, bool marked, std::vector<std::uint8_t> data) {
    Dict d;
    if (length1) d.set("Length1", *length1);
    if (marked) d.set("TQFullFont", Object(true));
    return doc.add(Object(quarn_cos::object::Stream::flate(std::move(d), data)));
  };
  qe::ProgramMatch match(program);
  auto check = [&](ObjRef r) { return match.is(doc, r.num, r.generation, *doc.get(r)); };
  // A stream without the mark, or whose Length1 is not 4, is turned down from its dictionary
  // alone, so nothing has been decoded yet.
  EXPECT_FALSE(check(add(Object(4), false, program)));
  EXPECT_FALSE(check(add(Object(5), true, program)));
  EXPECT_EQ(match.decodes(), 0u);
  // A real number counts as a length if it is whole: 4.0 leads to a decode and a match, 4.5 is
  // refused without one.
  EXPECT_TRUE(check(add(Object::real(4.0), true, program)));
  EXPECT_FALSE(check(add(Object::real(4.5), true, program)));
  // Here the stated length is right but the data is one byte too long, which shows only after
  // decoding.
  EXPECT_FALSE(check(add(Object(4), true, {1, 2, 3, 4, 5})));
  EXPECT_EQ(match.decodes(), 2u);
  const auto good = add(Object(4), true, program);
  EXPECT_TRUE(check(good));
  // Two decodes so far, one for the good stream and 13 here make 16, the most this matcher will
  // do.
  for (int i = 0; i < 13; ++i) check(add(Object(4), true, {9, 9, 9, 9}));
  EXPECT_EQ(match.decodes(), 16u);
  // Once the decodes are used up, even an equal program is answered with no. The caller may then
  // store a second copy, but the work stays bounded.
  EXPECT_FALSE(check(add(Object(4), true, program)));  // a 17th decode is not made
  EXPECT_TRUE(check(good));                            // remembered
  EXPECT_EQ(match.decodes(), 16u);
}

TEST(Written, ReadsOnlyReferencedPrograms) {
  Document doc = Document::new_empty();
  // Builds the shortest chain that the reader follows: font, descendant, descriptor, program. The
  // key and the program object are what the two cases vary.
  auto font_with = [&](const char* key, Object program) {
    Dict descriptor;
    descriptor.set(key, std::move(program));
    Dict descendant;
    descendant.set("FontDescriptor", Object(doc.add(Object(std::move(descriptor)))));
    Dict font;
    font.set("DescendantFonts", Object(Array{Object(doc.add(Object(std::move(descendant))))}));
    return Object(doc.add(Object(std::move(font))));
  };
  const ObjRef stream_ref = doc.add(Object(quarn_cos::object::Stream::from_raw(Dict{}, {1})));
  // The program sits directly in the descriptor. With no object number there is nothing another
  // font could refer to, so the result is empty.
  EXPECT_FALSE(qe::written(doc, "TQFull0", font_with("FontFile2", Object(quarn_cos::object::Stream::from_raw(Dict{}, {1})))));
  // A referenced program is accepted under FontFile3 as well.
  auto w = qe::written(doc, "TQFull0", font_with("FontFile3", Object(stream_ref)));
  ASSERT_TRUE(w.has_value());
  EXPECT_EQ(w->program_ref, Object(stream_ref));
  EXPECT_EQ(w->resource, "TQFull0");
}

TEST(Embed, WholeFaceAndTextRules) {
  fonts_test::FontSpec spec;
  // "B" points at glyph 0, which means the face cannot draw it, so embedding the whole face leaves
  // it out.
  spec.cmap = {{'A', 1}, {'B', 0}, {'?', 2}};
  const auto program = fonts_test::build_font(spec);
  Document doc = Document::new_empty();
  Dict fonts;
  auto name = qe::embed(doc, fonts, program, "Test");
  ASSERT_TRUE(name.has_value()) << name.error().message();
  const Dict type0 = type0_of(doc, fonts, *name);
  const auto unicode = decoded_text(doc, *type0.get("ToUnicode"));
  // Codes follow the order of the characters here: "?" (0x3F) is 1 and "A" (0x41) is 2.
  EXPECT_NE(unicode.find("2 beginbfchar\n<0001> <003F>\n<0002> <0041>\n"), std::string::npos) << unicode;

  // A character the face lacks shares the code of "?".
  fonts_test::FontSpec unnamed = spec;
  // A font without names is embedded under the fallback name "AddedText".
  unnamed.names = {};
  Dict fonts2;
  auto text = qe::embed_for_text(doc, fonts2, fonts_test::build_font(unnamed), "A\xF0\x9F\x98\x80\nA");
  ASSERT_TRUE(text.has_value()) << text.error().message();
  // Two entries, "A" and the emoji: the newline gets no code and the repeated "A" adds none.
  EXPECT_EQ(text->codes.size(), 2u);
  EXPECT_EQ(text->codes.at(U'\U0001F600').first, 2);
  EXPECT_DOUBLE_EQ(text->codes.at(U'\U0001F600').second, 0.7);  // the question mark's advance
  const Dict added = type0_of(doc, fonts2, text->resource);
  EXPECT_EQ(added.name("BaseFont"), "AddedText");

  // Line breaks alone leave nothing to embed, which is reported as an error instead of writing an
  // empty font.
  EXPECT_EQ(qe::embed_for_text(doc, fonts2, program, "\r\n").error().message(), "the text has no characters to draw");
  fonts_test::FontSpec no_question;
  // Without a question mark there is no substitute for "Z", so the whole text is refused although
  // "A" could be drawn.
  no_question.cmap = {{'A', 1}};
  EXPECT_EQ(qe::embed_for_text(doc, fonts2, fonts_test::build_font(no_question), "AZ").error().message(),
            "the font cannot draw the text");
}

// A program written for another resource dictionary (another page) is found
// among the document's objects and shared.
TEST(EmbedMapping, ProgramFoundAmongDocumentObjects) {
  Document doc = Document::new_empty();
  Dict page_one, page_two;
  auto first = qe::embed_for_text(doc, page_one, inter(), "Hello");
  auto second = qe::embed_for_text(doc, page_two, inter(), "World");
  ASSERT_TRUE(first.has_value() && second.has_value());
  // Names are counted per dictionary, so the empty second page starts at TQFull0 again.
  EXPECT_EQ(second->resource, "TQFull0");
  auto program_of = [&](const Dict& fonts) {
    const auto type0 = type0_of(doc, fonts, "TQFull0");
    const auto d = *doc.dict((*doc.resolve(*type0.get("DescendantFonts"))->as_array())[0]);
    return *doc.dict(*d.get("FontDescriptor"))->get("FontFile2");
  };
  // "Hello" and "World" need different mappings and so different fonts, yet both descriptors must
  // refer to one program stream. A document with many pages then stores the face once.
  EXPECT_EQ(program_of(page_one), program_of(page_two));
}

}  // namespace QUARN_TEST_FILE
