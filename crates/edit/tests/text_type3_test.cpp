// Type 3 fallback fonts drawn from the built-in faces, and the clean-up of
// fallback fonts that no content selects any more.

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "quarn_cos/writer.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/type3.hpp"
#include "quarn_fonts/script.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fb = quarn_edit::text::fallback;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_testkit::r;

std::string text_of(const std::u32string& chars) { return quarn_platform::utf8::encode(chars); }

// 241 characters that Inter has and WinAnsi lacks: Latin Extended-A
// (without the deprecated U+0149), basic Cyrillic and Greek.
std::u32string many_chars() {
  // Four ranges add up to the count: 128 Latin Extended-A code points less the 8 skipped make 120,
  // then 96 Cyrillic, 24 Greek capitals and one alpha, 241 in all. The order matters to the test
  // that splits them over two fonts, since alpha at index 240 has to be the first character of the
  // second font.
  std::u32string out;
  // Apart from U+0149, the skipped letters (the OE ligatures, S and Z with caron, Y with
  // diaeresis) do exist in WinAnsi, so they would break the promise that the whole set lies
  // outside it.
  for (char32_t c = 0x100; c <= 0x17F; ++c)
    if (c != 0x149 && c != 0x152 && c != 0x153 && c != 0x160 && c != 0x161 && c != 0x178 && c != 0x17D && c != 0x17E)
      out.push_back(c);
  for (char32_t c = 0x400; c <= 0x45F; ++c) out.push_back(c);
  // U+03A2 is an unassigned gap between the Greek capitals rho and sigma, so no face can be
  // expected to draw it.
  for (char32_t c = 0x391; c <= 0x3A9; ++c)
    if (c != 0x3A2) out.push_back(c);
  out.push_back(U'\u03B1');
  return out;
}

// A missing key and a value that isn't a dictionary both give an empty Dict, so a font that was
// never written shows up as failed expectations on its entries.
Dict resolved_dict(const Document& doc, const Dict& holder, std::string_view key) {
  const Object* value = holder.get(key);
  if (!value) return {};
  return doc.dict(*value).value_or(Dict{});
}

// A value that isn't a stream, or whose data doesn't decode, gives empty text, which makes a later
// search in it fail.
std::string stream_text(const Document& doc, const Object& value) {
  auto held = doc.resolve(value);
  const auto* stream = held->as_stream();
  if (!stream) return {};
  auto data = stream->decoded_strict();
  return data ? std::string(data->begin(), data->end()) : std::string();
}

// Error output is dropped, so an empty result also covers a command that could only complain. The
// check for mutool relies on that.
std::string run_command(const std::string& command) {
  return quarn_testkit::command_output(command + " 2>/dev/null");
}

// The process id keeps test processes that run at the same time from writing to one another's
// files.
std::string scratch(const std::string& stem) {
  return testing::TempDir() + "quarn_type3_" + std::to_string(::getpid()) + "_" + stem;
}

// Numbers are rounded to four decimals and lose their trailing zeros: 12.30004 becomes 12.3000 and
// then 12.3. The sign survives rounding to zero, hence "-0" for -0.00001. Characters above U+FFFF
// turn into a UTF-16 surrogate pair: U+1F600 less 0x10000 is 0xF600, whose top ten bits 0x3D give
// D83D and whose low ten bits 0x200 give DE00.
TEST(Type3Numbers, PdfNumAndUnicodeHex) {
  const std::vector<std::pair<double, std::string>> numbers = {
      {250.0, "250"},   {12.30004, "12.3"}, {0.00004, "0"},       {-0.00001, "-0"},
      {-1.5, "-1.5"},   {-0.0, "-0"},       {1.23456, "1.2346"}, {-3, "-3"},
  };
  for (const auto& [x, text] : numbers) EXPECT_EQ(fb::pdf_num(x), text) << x;
  EXPECT_EQ(fb::unicode_hex(U'A'), "0041");
  EXPECT_EQ(fb::unicode_hex(U'\U0001F600'), "D83DDE00");
}

// Tab passes as ordinary text while a line feed does not, so a caller has to split text into lines
// before asking. One character outside WinAnsi is enough to turn the answer for the whole string.
TEST(Type3Fallback, NeedsType3OnlyOutsideWinAnsi) {
  EXPECT_FALSE(fb::needs_type3(""));
  EXPECT_FALSE(fb::needs_type3("caf\xC3\xA9 \xE2\x82\xAC\t"));  // café €, TAB
  EXPECT_TRUE(fb::needs_type3("a\xCE\xB1"));                     // a α
  EXPECT_TRUE(fb::needs_type3("\n"));
}

TEST(Type3Fallback, RefusalsNameTheProblem) {
  // This wording is expected for an ideograph and also for empty text, and is used again below as
  // the message of a failing font build.
  const std::string japanese =
      "this text needs QUARN's Japanese fallback font, which this build doesn't include (official releases do; "
      "to build it in, set WEFT_FONTS_DIR to a weft-fonts checkout)";
  EXPECT_EQ(fb::no_fallback_font("a\xE4\xB8\x80").message(), japanese);  // U+4E00
  EXPECT_EQ(fb::no_fallback_font("").message(), japanese);
  // The leading space is passed over: the message names U+0100, the first character that really
  // lacks a glyph, both as itself and as a code point.
  EXPECT_EQ(fb::no_fallback_font(" \xC4\x80").message(),
            "the paragraph's font has no glyph for \xC4\x80 (U+0100) and this build has no fallback font for it; "
            "choose a font that has it (Load font\xE2\x80\xA6 or Installed fonts\xE2\x80\xA6), or use an official "
            "release, which includes QUARN's fallback fonts (to build them in, set WEFT_FONTS_DIR to a weft-fonts "
            "checkout)");
  EXPECT_EQ(fb::no_glyph_for(quarn_fonts::weft::INTER_REGULAR_FACE, U'\u0E01').message(),
            "the Inter fallback font has no glyph for \xE0\xB8\x81 (U+0E01), and no fallback face covers the text; "
            "choose a font that has it (Load font\xE2\x80\xA6 or Installed fonts\xE2\x80\xA6), or use an official "
            "release, which includes QUARN's fallback fonts (to build them in, set WEFT_FONTS_DIR to a weft-fonts "
            "checkout)");

  // A point before the letter still counts.
  auto points = fb::type3_faces("\xD6\xB0\xD7\x90", false);  // U+05B0 U+05D0
  ASSERT_FALSE(points);
  EXPECT_EQ(points.error().message(),
            "Hebrew points (niqqud) can't be written into a PDF yet; type the text without them");
  auto hebrew = fb::type3_faces("\xD7\x90", false);
  ASSERT_FALSE(hebrew);
  // The same letter without its point gets as far as the search for a face, so the refusal is now
  // about the Hebrew font. Together the two cases show that points are reported ahead of a missing
  // face.
  EXPECT_NE(hebrew.error().message().find("Hebrew fallback font (Noto Sans Hebrew)"), std::string::npos);

  // A failing build leaves the document and the resources as they were.
  auto doc = Document::new_empty();
  // Taken before any build and compared after the whole loop, so an object left behind by either
  // failing text would be noticed.
  const auto before = doc.modified_objects();
  Dict fonts;
  std::vector<std::pair<std::string, std::string>> failing = {{"", "replacement text is empty"}};
  // Without the optional collection no face draws Japanese.
  if (quarn_fonts::weft::document_japanese_font() == nullptr) failing.emplace_back("\xE4\xB8\x80", japanese);
  for (const auto& [text, message] : failing) {
    auto built = fb::type3_font(doc, fonts, text, false);
    ASSERT_FALSE(built) << text;
    EXPECT_EQ(built.error().message(), message);
  }
  EXPECT_TRUE(fonts.empty());
  EXPECT_EQ(doc.modified_objects(), before);
}

TEST(Type3Fallback, GlyphProcedures) {
  const auto& inter = quarn_fonts::weft::INTER_REGULAR_FACE;
  auto space = fb::type3_glyph(inter, U' ');
  // The outer value tells whether the lookup worked, the inner one whether the face has the glyph.
  // Both must hold before the glyph is read.
  ASSERT_TRUE(space && *space);
  // A blank still needs a procedure, because its width has to be declared. The six d1 operands are
  // the advance in thousandths of an em, a zero vertical advance and an empty box, and the fill
  // that follows has no path to paint.
  EXPECT_EQ((*space)->procedure, fb::pdf_num((*space)->advance * 1000) + " 0 0 0 0 0 d1\nf\n");

  auto latin = fb::type3_glyph(inter, U'a');
  auto latin_outline = quarn_fonts::script::glyph_in_face(inter.program, U'a');
  ASSERT_TRUE(latin && *latin && latin_outline);
  // Latin letters keep the advance of the face itself, unlike the Greek letter below, whose
  // advance is worked out from its ink.
  EXPECT_DOUBLE_EQ((*latin)->advance, latin_outline->advance);

  // Greek keeps 0.05 em on either side of its ink.
  auto alpha = fb::type3_glyph(inter, U'\u03B1');
  auto outline = quarn_fonts::script::glyph_in_face(inter.program, U'\u03B1');
  ASSERT_TRUE(alpha && *alpha && outline);
  // Bounds 0 and 2 are the left and right edges of the ink in ems. With ink 0.5 em wide, the
  // expected advance is 0.5 + 0.05 + 0.05 = 0.6 em.
  const double ink = outline->bounds[2] - outline->bounds[0];
  EXPECT_NEAR((*alpha)->advance, ink + 0.1, 1e-9);
  const auto& first = outline->contours.front().front();
  // The outline is shifted so that its left edge lands at 0.05 em, then scaled by 1000. With a
  // left edge at 0.03 and a first point at 0.23, x becomes (0.23 + 0.05 - 0.03) * 1000 = 250. The
  // height is scaled but not shifted.
  const std::string move =
      fb::pdf_num((first.first + 0.05 - outline->bounds[0]) * 1000) + " " + fb::pdf_num(first.second * 1000) + " m\n";
  EXPECT_NE((*alpha)->procedure.find("d1\n" + move), std::string::npos) << (*alpha)->procedure.substr(0, 80);
  // The last contour is closed before one fill ends the procedure.
  EXPECT_EQ((*alpha)->procedure.substr((*alpha)->procedure.size() - 4), "h\nf\n");

  // A character the face lacks is a successful lookup with nothing in it, so callers can tell it
  // from a real failure and try another face.
  auto missing = fb::type3_glyph(inter, U'\u4E00');
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
}

// Follows one set of characters all the way: build the fonts, inspect their dictionaries, encode
// text with them, put the runs on a page, then let a separate PDF reader extract and draw that
// page.
TEST(Type3Fallback, ManyCharactersMakeTwoFontsThatRender) {
  quarn_testkit::PdfBuilder builder;
  builder.add_page("");
  auto doc = quarn_testkit::open_document(builder);
  const std::u32string chars = many_chars();
  ASSERT_EQ(chars.size(), 241u);

  Dict fonts;
  // With TQLat and TQLat1 taken, the new fonts must move on to TQLat2 and TQLat3 and leave the
  // existing entries alone.
  fonts.set("TQLat", Object(7));
  fonts.set("TQLat1", Object(8));
  // The text holds each character twice. Repeats share one glyph, so 241 advances are expected and
  // not 482.
  auto built = fb::type3_font(doc, fonts, text_of(chars + chars), false);
  ASSERT_TRUE(built) << built.error().message();
  ASSERT_EQ(built->fonts, (std::vector<std::string>{"TQLat2", "TQLat3"}));
  EXPECT_EQ(built->family, "Inter");
  ASSERT_EQ(built->advances.size(), 241u);
  // A code is a pair: the index into the list of fonts, then the byte within that font. Bytes
  // start at 1 and a font takes 240 glyphs here, so index 239 gets byte 240 of font 0 and index
  // 240 starts again at byte 1 of font 1.
  EXPECT_EQ(built->codes.at(chars[0]), (std::pair<std::size_t, std::uint8_t>{0, 1}));
  EXPECT_EQ(built->codes.at(chars[239]), (std::pair<std::size_t, std::uint8_t>{0, 240}));
  EXPECT_EQ(built->codes.at(chars[240]), (std::pair<std::size_t, std::uint8_t>{1, 1}));

  // As codes begin at 1, the last code of a font is also its number of glyphs, which the checks
  // below use as the expected size of its tables.
  const std::vector<std::pair<std::string, std::int64_t>> expected = {{"TQLat2", 240}, {"TQLat3", 1}};
  for (const auto& [name, last] : expected) {
    const Dict font = resolved_dict(doc, fonts, name);
    EXPECT_TRUE(fb::is_type3_fallback(font));
    EXPECT_EQ(font.integer("FirstChar"), 1);
    EXPECT_EQ(font.integer("LastChar"), last);
    EXPECT_EQ(font.get("Widths")->as_array()->size(), static_cast<std::size_t>(last));
    const Dict encoding = resolved_dict(doc, font, "Encoding");
    // Differences opens with the first code as a number and then lists one name per glyph, so it
    // is one longer than Widths: 241 entries for the first font and 2 for the second.
    EXPECT_EQ(encoding.get("Differences")->as_array()->size(), static_cast<std::size_t>(last) + 1);
    EXPECT_EQ(resolved_dict(doc, font, "CharProcs").size(), static_cast<std::size_t>(last));
    EXPECT_FALSE(font.contains("Resources"));
    const std::string cmap = stream_text(doc, *font.get("ToUnicode"));
    // The line break in front pins the whole number. Without it, a search for "1 beginbfchar"
    // would also be satisfied by a count such as 101.
    EXPECT_NE(cmap.find("\n" + std::to_string(last) + " beginbfchar\n"), std::string::npos);
    const Dict descriptor = resolved_dict(doc, font, "FontDescriptor");
    EXPECT_EQ(descriptor.name("FontName"), "Inter-Regular");
  }

  // Two neighbours from the first font, one character from the second, then back to the first. A
  // run ends where the font changes and runs of the same font are not merged across a gap, so
  // three runs come out.
  const std::u32string shown = {chars[238], chars[239], chars[240], chars[0]};
  auto runs = fb::type3_encode(*built, text_of(shown));
  ASSERT_TRUE(runs);
  ASSERT_EQ(runs->size(), 3u);
  EXPECT_EQ((*runs)[0].resource, "TQLat2");
  EXPECT_EQ((*runs)[0].codes, (std::vector<std::uint8_t>{239, 240}));
  EXPECT_EQ((*runs)[1].resource, "TQLat3");
  EXPECT_EQ((*runs)[1].codes, (std::vector<std::uint8_t>{1}));
  EXPECT_EQ((*runs)[2].resource, "TQLat2");
  // Encoding works from the glyphs that were built, so a plain letter that was not in the original
  // text is an error, while empty text succeeds with no runs.
  EXPECT_FALSE(fb::type3_encode(*built, "x"));  // never drawn
  EXPECT_TRUE(fb::type3_encode(*built, "")->empty());

  // Shown on a page, the fonts draw ink and read back as the same text.
  std::string content = "BT 40 700 Td";
  for (const auto& run : *runs) {
    content += " /" + run.resource + " 36 Tf <";
    for (auto code : run.codes) {
      // Two hex digits and the terminator fit. The leading zero matters: PDF pads an odd final
      // digit with a zero on the right, so code 1 written as <1> would be read as 0x10, which is
      // 16.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%02X", code);
      content += hex;
    }
    content += "> Tj";
  }
  content += " ET";
  // These two entries hold bare integers and exist for the naming check alone. They must go before
  // the dictionary becomes the page's real font resources.
  fonts.remove("TQLat");
  fonts.remove("TQLat1");
  Dict resources;
  resources.set("Font", Object(fonts));
  quarn_cos::object::Dict stream_dict;
  // The stream is added first because the page refers to it by the reference returned here. Its
  // dictionary names no filter, so the content bytes are stored as they are.
  const auto contents =
      doc.add(Object(quarn_cos::object::Stream::from_raw(stream_dict, quarn_cos::Buffer(content.begin(), content.end()))));
  auto page = quarn_edit::text::lines::page_dict(doc, 0);
  ASSERT_TRUE(page);
  ASSERT_TRUE(doc.update_dict(page->id.num, page->id.generation, [&](Dict& d) {
    d.set("Resources", Object(resources));
    d.set("Contents", Object(contents));
  }));
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes) << bytes.error().message();
  const std::string pdf = scratch("two_fonts.pdf");
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before mutool opens it.
  std::ofstream(pdf, std::ios::binary).write(reinterpret_cast<const char*>(bytes->data()),
                                             static_cast<std::streamsize>(bytes->size()));
  // The checks on the document's structure have already run by now, so a machine without mutool
  // misses only the extraction and drawing.
  if (run_command("command -v mutool").empty()) GTEST_SKIP() << "mutool is not installed";
  // The content holds bare codes such as EF and F0, so getting the characters back depends on the
  // ToUnicode maps of both fonts.
  EXPECT_NE(run_command("mutool draw -q -F txt -o - " + pdf + " 1").find(text_of(shown)), std::string::npos);
  const std::string pgm = scratch("two_fonts.pgm");
  run_command("mutool draw -q -r 36 -c gray -o " + pgm + " " + pdf + " 1");
  std::ifstream in(pgm, std::ios::binary);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // One whitespace byte separates the header from the pixels. Left unread, it would count as a
  // pixel and break the size check below.
  in.get();
  const std::string pixels((std::istreambuf_iterator<char>(in)), {});
  ASSERT_EQ(magic, "P5");
  ASSERT_EQ(pixels.size(), static_cast<std::size_t>(width) * height);
  std::size_t dark = 0;
  // Grey runs from 0 for black to 255 for white here, so values under 128 count as ink. A blank
  // page would give none.
  for (unsigned char p : pixels) dark += p < 128;
  EXPECT_GT(dark, 40u);
  std::remove(pdf.c_str());
  std::remove(pgm.c_str());
}

TEST(Type3Fallback, WriteGlyphsGroupsAndNames) {
  auto doc = Document::new_empty();
  const auto before = doc.modified_objects();
  Dict fonts;
  const auto& inter = quarn_fonts::weft::INTER_REGULAR_FACE;
  // With no glyphs to write, neither the resources nor the document may change, not even by an
  // empty font.
  auto none = fb::write_type3_glyphs(doc, fonts, inter, false, {}, 240);
  EXPECT_TRUE(none.fonts.empty() && none.advances.empty() && none.codes.empty());
  EXPECT_TRUE(fonts.empty());
  EXPECT_EQ(doc.modified_objects(), before);

  std::vector<fb::Type3Glyph> glyphs;
  for (char32_t c : std::u32string(U"xyz")) glyphs.push_back(**fb::type3_glyph(inter, c));
  // One glyph per font: each font's only glyph has code 1.
  auto single = fb::write_type3_glyphs(doc, fonts, inter, false, glyphs, 0);
  // The limit of 0 passed above acts as 1. So z, the third glyph, ends up in font index 2 with
  // code 1, and the names count up from a bare TQLat.
  EXPECT_EQ(single.fonts, (std::vector<std::string>{"TQLat", "TQLat1", "TQLat2"}));
  EXPECT_EQ(single.codes.at(U'z'), (std::pair<std::size_t, std::uint8_t>{2, 1}));
  EXPECT_EQ(resolved_dict(doc, fonts, "TQLat2").integer("LastChar"), 1);

  // It borrows Inter's program, so whatever differs from the fonts above comes from the face's
  // names and not from its outlines.
  quarn_fonts::weft::WeftFont mincho{"Test Mincho", "Regular", {}, inter.program};
  Dict other;
  auto japanese = fb::write_type3_glyphs(doc, other, mincho, false, glyphs, 240);
  ASSERT_EQ(japanese.fonts, (std::vector<std::string>{"TQJp"}));
  const Dict font = resolved_dict(doc, other, "TQJp");
  EXPECT_EQ(font.name("Name"), "TQJapanese");
  const Dict descriptor = resolved_dict(doc, font, "FontDescriptor");
  // The space in the family name is dropped before the style is joined on, as spaces can't stand
  // unescaped in a PDF name.
  EXPECT_EQ(descriptor.name("FontName"), "TestMincho-Regular");
  // 6 is the sum of the PDF descriptor flags for serif (2) and symbolic (4).
  EXPECT_EQ(descriptor.integer("Flags"), 6);

  Dict taken;
  EXPECT_EQ(fb::unique_font_name(taken), "TQOcr");
  taken.set("TQOcr", Object(1));
  EXPECT_EQ(fb::unique_font_name(taken), "TQOcr1");
}

// ---- Pruning ----

const std::string kFallback =
    "<< /Type /Font /Subtype /Type3 /Name /TQLatin /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
    "/CharProcs << >> /Encoding << /Type /Encoding /Differences [1] >> /FirstChar 1 /LastChar 0 /Widths [] >>";

// Both strings are pasted into the page dictionary as they stand. That lets a case give its
// resources either inline or as a reference, and leave out the Contents entry altogether.
struct PagePieces {
  std::string resources;  // Resources value as written
  std::string contents;   // Contents entry with its key, or nothing
};

// The builder callback may add streams and fonts of its own, but must do so before the page is
// assembled around the pieces it returns. The string passed to it holds the entries F1, TQLat and
// TQLat1.
struct PruneCase {
  const char* name;
  std::function<PagePieces(quarn_testkit::PdfBuilder&, const std::string& fallback_fonts)> build;
  std::vector<std::string> kept;  // Font keys afterwards, in order
  bool unchanged;
};

std::string font_dict(const std::string& fallback_fonts, const std::string& more = {}) {
  return "<< /Font << " + fallback_fonts + more + " >> >>";
}

// Reads the page afresh after pruning. A missing page or font dictionary gives an empty list,
// which matches none of the cases.
std::vector<std::string> font_keys(const Document& doc) {
  auto page = quarn_edit::text::lines::page_dict(doc, 0);
  std::vector<std::string> out;
  if (!page) return out;
  const Dict resources = resolved_dict(doc, page->dict, "Resources");
  for (const auto& [key, value] : resolved_dict(doc, resources, "Font")) out.push_back(key);
  return out;
}

// The plain font F1 is never selected and yet stays in every case, so lack of use alone isn't
// enough: a font must also be a fallback font to be dropped. Where content can't be read in full,
// or the resources are an object of their own, which other pages could share, nothing is removed.
TEST(PruneFallbackFonts, KeepsOnlyWhatContentSelects) {
  const std::vector<PruneCase> cases = {
      {"one still selected",
       [](auto& b, const std::string& f) {
         return PagePieces{font_dict(f), "/Contents " + r(b.add_stream("", "BT /TQLat 12 Tf (a) Tj ET"))};
       },
       {"F1", "TQLat"},
       false},
      {"no contents", [](auto&, const std::string& f) { return PagePieces{font_dict(f), ""}; }, {"F1"}, false},
      {"form without resources",
       [](auto& b, const std::string& f) {
         // A form with no Resources looks names up in the page's, so TQLat1 here means the page's
         // font and has to survive.
         auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "BT /TQLat1 9 Tf ET");
         return PagePieces{"<< /Font << " + f + " >> /XObject << /Fm0 " + r(form) + " >> >>",
                         "/Contents " + r(b.add_stream("", "/Fm0 Do"))};
       },
       {"F1", "TQLat1"},
       false},
      {"form with resources",
       [](auto& b, const std::string& f) {
         // Here the form brings its own font dictionary. Its TQLat1 is found there, so it is no
         // use of the page's entry and both fallback fonts leave the page.
         auto form = b.add_stream(
             "/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Resources << /Font << " + f + " >> >>",
             "BT /TQLat1 9 Tf ET");
         return PagePieces{"<< /Font << " + f + " >> /XObject << /Fm0 " + r(form) + " >> >>",
                         "/Contents " + r(b.add_stream("", "/Fm0 Do"))};
       },
       {"F1"},
       false},
      {"glyph procedure of another Type 3 font",
       [](auto& b, const std::string& f) {
         // Glyph procedures are content too. This one selects TQLat1 from the page's fonts, and it
         // counts although the page content never selects T3.
         auto proc = b.add_stream("", "0 0 d0 BT /TQLat1 1 Tf ET");
         auto t3 = b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                         "/CharProcs << /a " + r(proc) + " >> /Encoding << /Differences [97 /a] >> "
                         "/FirstChar 97 /LastChar 97 /Widths [1] >>");
         return PagePieces{font_dict(f, " /T3 " + r(t3)), "/Contents " + r(b.add_stream("", ""))};
       },
       {"F1", "TQLat1", "T3"},
       false},
      {"contents element that does not decode",
       [](auto& b, const std::string& f) {
         auto good = b.add_stream("", "q Q");
         // This element claims to be compressed but isn't. It might have selected either font, so
         // the readable element beside it is not enough to justify a removal.
         auto bad = b.add_stream("/Filter /FlateDecode", "not zlib data");
         return PagePieces{font_dict(f), "/Contents [" + r(good) + " " + r(bad) + "]"};
       },
       {"F1", "TQLat", "TQLat1"},
       true},
      {"indirect resources",
       [](auto& b, const std::string& f) { return PagePieces{r(b.add(font_dict(f))), ""}; },
       {"F1", "TQLat", "TQLat1"},
       true},
      {"glyph procedures past the font's allowance",
       [](auto& b, const std::string& f) {
         // Two MiB of blanks that compress to a few kilobytes.
         auto proc = b.add_flate_stream("", std::string(2u << 20, ' '));
         auto t3 = b.add("<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1 1] /FontMatrix [1 0 0 1 0 0] "
                         "/CharProcs << /a " + r(proc) + " >> /Encoding << /Differences [97 /a] >> "
                         "/FirstChar 97 /LastChar 97 /Widths [1] >>");
         // There is no page content, so without the oversized procedure both fallback fonts would
         // go, as in the case with no contents. Its unread text might select them, so they stay.
         return PagePieces{font_dict(f, " /T3 " + r(t3)), ""};
       },
       {"F1", "TQLat", "TQLat1", "T3"},
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    quarn_testkit::PdfBuilder b;
    auto f1 = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    // Two objects with the same text, so which one is kept depends on the name that content
    // selects and not on the font's own entries.
    auto lat = b.add(kFallback);
    auto lat1 = b.add(kFallback);
    const std::string fallback_fonts = "/F1 " + r(f1) + " /TQLat " + r(lat) + " /TQLat1 " + r(lat1);
    const PagePieces pieces = c.build(b, fallback_fonts);
    // The page names its parent and the parent lists the page, so the parent's number is reserved
    // first and its body filled in once the page exists.
    const auto pages = b.reserve();
    const auto page = b.add("<< /Type /Page /Parent " + r(pages) + " /MediaBox [0 0 200 200] /Resources " +
                            pieces.resources + " " + pieces.contents + " >>");
    b.set(pages, "<< /Type /Pages /Kids [" + r(page) + "] /Count 1 >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + r(pages) + " >>"));
    auto doc = quarn_testkit::open_document(b);

    fb::drop_unused_fallback_fonts(doc, 0);
    EXPECT_EQ(font_keys(doc), c.kept);
    // Comparing keys would miss a dictionary written back with the same entries. This also demands
    // that no object was touched.
    EXPECT_EQ(doc.modified_objects().empty(), c.unchanged);
  }

  // A page that does not exist is no error and no change.
  auto doc = quarn_testkit::from_objects({"<< /Type /Catalog >>"});
  fb::drop_unused_fallback_fonts(doc, 3);
  EXPECT_TRUE(doc.modified_objects().empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
