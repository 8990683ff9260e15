// New documents, staged files turned into PDF, and form data and comments
// exported from an open document.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_print/settings.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using quarn_create::SourceKind;
using quarn_xfdf::Format;
using session::Session;

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes a byte order mark and then each 16-bit unit in the chosen order: é (U+00E9) becomes 00 E9
// in big-endian and E9 00 in little-endian. Characters outside the basic plane are already two
// units in the input and need no extra step.
Bytes utf16(std::u16string_view text, bool big_endian) {
  Bytes out = big_endian ? Bytes{0xFE, 0xFF} : Bytes{0xFF, 0xFE};
  for (char16_t c : text) {
    const auto hi = static_cast<std::uint8_t>(c >> 8), lo = static_cast<std::uint8_t>(c & 0xFF);
    if (big_endian) out.insert(out.end(), {hi, lo});
    else out.insert(out.end(), {lo, hi});
  }
  return out;
}

// The bitwise CRC-32 that PNG uses, taken from offset "from" to the end of the data.
std::uint32_t crc32(const Bytes& data, std::size_t from) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (std::size_t i = from; i < data.size(); ++i) {
    crc ^= data[i];
    // The term in brackets is a mask: a low bit of 1 gives 0xFFFFFFFF and lets the polynomial
    // through, while 0 gives 0 and leaves a plain shift.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// Appends the value with its highest byte first, as PNG requires: 2 is written as 00 00 00 02.
void be32(Bytes& out, std::uint32_t v) {
  out.insert(out.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
}

// Appends one PNG chunk. The length field counts the data alone, but the checksum covers the type
// and the data, so start is taken after the length has been written.
void chunk(Bytes& png, std::string_view type, const Bytes& data) {
  be32(png, static_cast<std::uint32_t>(data.size()));
  const std::size_t start = png.size();
  png.insert(png.end(), type.begin(), type.end());
  png.insert(png.end(), data.begin(), data.end());
  be32(png, crc32(png, start));
}

// A 2 × 2 RGB picture.
Bytes png() {
  Bytes out{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  Bytes header;
  be32(header, 2);
  be32(header, 2);
  // Eight bits per sample and colour type 2 (RGB), then the standard compression and filter
  // methods and no interlacing. With the two sizes this makes the 13 bytes of an IHDR.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  chunk(out, "IHDR", header);
  // The length is given because the text holds zero bytes, and the first of them would end a plain
  // C string. Each row is a filter byte of 0 and two pixels of 3 bytes, so 2 × 7 = 14: red and
  // green, then blue and white.
  const std::string rows("\0\xFF\0\0\0\xFF\0\0\0\0\0\xFF\xFF\xFF\xFF", 14);
  chunk(out, "IDAT", quarn_testkit::to_bytes(quarn_testkit::flate(rows)));
  chunk(out, "IEND", {});
  return out;
}

// Every text of every page, as the engine reads it.
std::string page_texts(const document::Document& doc) {
  std::string all;
  for (std::size_t p = 0; p < doc.info().pages.size(); ++p) {
    auto lines = doc.text_lines(p);
    // ASSERT macros can only be used in functions returning void, so a page that can't be read is
    // recorded as a failure here and skipped by the next line.
    EXPECT_TRUE(lines) << "page " << p;
    if (!lines) continue;
    for (const auto& line : *lines) all += line.text + "\n";
  }
  return all;
}

TEST(Convert, Utf16TextBecomesLetterPagesHoldingTheText) {
  std::u16string text;
  for (int i = 1; i <= 80; ++i) text += u"Line " + std::u16string(1, u'A' + (i % 26)) + u" caf\u00e9 " + std::u16string(1, u'0' + i % 10) + u"\r\n";
  for (bool big_endian : {false, true}) {
    Session s;
    auto converted = s.convert_to_pdf("notes.final.txt", shared(utf16(text, big_endian)));
    ASSERT_TRUE(converted) << converted.error().message();
    EXPECT_EQ(converted->kind, SourceKind::Text);
    auto id = s.open("out.pdf", std::nullopt, converted->bytes);
    ASSERT_TRUE(id);
    const auto* doc = s.get(*id);
    // A page 792 points high has room for at most 792 / 11 = 72 such lines even without margins,
    // so 80 need a second one.
    ASSERT_GE(doc->info().pages.size(), 2u) << "80 lines of 11-point type fill more than one page";
    for (const auto& page : doc->info().pages) {
      EXPECT_FLOAT_EQ(page.size[0], 612.0f);
      EXPECT_FLOAT_EQ(page.size[1], 792.0f);
    }
    EXPECT_EQ(doc->info_value("Title"), "notes.final") << "the name up to its last full stop";
    const auto read = page_texts(*doc);
    for (std::string expected : {"Line B café 1", "Line Z café 5", "Line C café 0"}) {
      EXPECT_NE(read.find(expected), std::string::npos) << expected << " in\n" << read;
    }
  }
}

TEST(Convert, StagedFilesByKind) {
  Session s;
  auto pdf = simple_pdf(2);
  auto same = s.convert_to_pdf("a.pdf", pdf);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->kind, SourceKind::Pdf);
  EXPECT_EQ(same->bytes, pdf) << "the very buffer, not a rewrite";

  EXPECT_EQ(s.as_pdf("scan.jpg", pdf).value(), pdf) << "the content decides, not the name";
  auto unknown = shared(quarn_testkit::to_bytes("no signature here"));
  // Without a known signature the .PDF ending is enough, in capitals too, and the bytes come back
  // unchanged: as_pdf does not insist that they can be parsed.
  EXPECT_EQ(s.as_pdf("REPORT.PDF", unknown).value(), unknown);

  auto picture = s.as_pdf("dot.png", shared(png()));
  ASSERT_TRUE(picture) << picture.error().message();
  EXPECT_EQ(s.page_count_of("dot.pdf", *picture).value(), 1u);
  EXPECT_EQ(s.convert_to_pdf("dot.png", shared(png()))->kind, SourceKind::Image);

  // The same bytes under an ending that is not recognised are refused, and as_pdf below must give
  // the very same error.
  auto refused = s.convert_to_pdf("data.bin", unknown);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), error::EditError::Kind::CouldntUse);
  EXPECT_EQ(refused.error().message(),
            "couldn't use data.bin: this file type can't be converted; use a PDF, an image or a .txt file");
  EXPECT_EQ(s.as_pdf("data.bin", unknown).error(), refused.error());

  // The header marks this as a PDF, but there is nothing behind it to open. The error names the
  // file, and page_count_of must report the same one.
  auto broken = shared(quarn_testkit::to_bytes("%PDF-1.7\nnothing else"));
  auto bad = s.convert_to_pdf("broken.pdf", broken);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().message().starts_with("couldn't use broken.pdf: ")) << bad.error().message();
  EXPECT_EQ(s.page_count_of("broken.pdf", broken).error(), bad.error());
  EXPECT_EQ(s.page_count_of("a.pdf", pdf).value(), 2u);

  auto damaged_picture = png();
  // The signature takes 8 bytes and the IHDR chunk 25, so 40 bytes keep the size of the picture
  // but end inside the type of the IDAT chunk. The file still counts as an image, and the failure
  // comes from making the PDF (Create), not from an unknown type (CouldntUse).
  damaged_picture.resize(40);
  auto not_image = s.convert_to_pdf("dot.png", shared(damaged_picture));
  ASSERT_FALSE(not_image);
  EXPECT_EQ(not_image.error().kind(), error::EditError::Kind::Create) << not_image.error().message();
}

TEST(Convert, NewDocuments) {
  Session s;
  auto blank = s.create_blank(300, 400, 3);
  ASSERT_TRUE(blank) << blank.error().message();
  auto id = s.open("b.pdf", std::nullopt, *blank).value();
  ASSERT_EQ(s.get(id)->info().pages.size(), 3u);
  EXPECT_FLOAT_EQ(s.get(id)->info().pages[0].size[0], 300.0f);
  // A page without width is refused with an error, not turned into an empty document.
  EXPECT_EQ(s.create_blank(0, 400, 1).error().kind(), error::EditError::Kind::Create);

  auto text = s.create_from_text("Memo", "Hello there");
  ASSERT_TRUE(text) << text.error().message();
  auto tid = s.open("t.pdf", std::nullopt, *text).value();
  EXPECT_EQ(s.get(tid)->info_value("Title"), "Memo");
  EXPECT_NE(page_texts(*s.get(tid)).find("Hello there"), std::string::npos);

  // Each picture gets a page of its own, so two inputs make two pages.
  const std::vector<convert::ImageInput> images{{"a.png", png()}, {"b.png", png()}};
  EXPECT_EQ(s.page_count_of("i.pdf", s.create_from_images(images).value()).value(), 2u);
  auto at_72 = s.create_from_images_with_resolution(images, 72.0);
  ASSERT_TRUE(at_72) << at_72.error().message();
  auto iid = s.open("i.pdf", std::nullopt, *at_72).value();
  // A point is 1/72 inch, so at 72 dpi a pixel is one point wide.
  EXPECT_FLOAT_EQ(s.get(iid)->info().pages[0].size[0], 2.0f) << "2 pixels at 72 dpi";
  // One resolution is too low and the other too high; the creator's own error must stay reachable
  // inside the engine's.
  for (double dpi : {0.0, 1201.0}) {
    auto refused = s.create_from_images_with_resolution(images, dpi);
    ASSERT_FALSE(refused) << dpi;
    EXPECT_EQ(refused.error().kind(), error::EditError::Kind::Create);
    EXPECT_NE(refused.error().component<quarn_create::CreateError>(), nullptr);
  }
}

// A form with a text field, a check box and a field inside a parent.
SharedBytes form_pdf() {
  quarn_testkit::PdfBuilder b;
  // The parent is a field without a widget, so it is listed in /Fields but not in /Annots. The
  // city field is the reverse: it is on the page, and the form reaches it only through the
  // parent's /Kids.
  auto name = b.reserve(), agree = b.reserve(), parent = b.reserve(), city = b.reserve();
  const std::string r = " 0 R";
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(name) + r + " " + std::to_string(agree) + r + " " + std::to_string(city) +
                 r + "]");
  b.set(name, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (Ada Lovelace) /Rect [72 700 200 720] >>");
  // Only the state names Yes and Off matter here. Object 0 is never a real object in a PDF, so the
  // two appearances lead to no stream.
  b.set(agree, "<< /Type /Annot /Subtype /Widget /FT /Btn /T (agree) /V /Yes /AS /Yes /Rect [72 650 90 668]"
               " /AP << /N << /Yes 0 0 R /Off 0 0 R >> >> >>");
  b.set(parent, "<< /T (addr) /Kids [" + std::to_string(city) + r + "] >>");
  b.set(city, "<< /Type /Annot /Subtype /Widget /FT /Tx /Parent " + std::to_string(parent) + r +
                  " /T (city) /V (Paris) /Rect [72 600 200 620] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(name) + r + " " + std::to_string(agree) + r + " " +
                      std::to_string(parent) + r + "] >>");
  return shared(b.build());
}

// Exports the fields without the comments in five formats and looks for each value as plain text.
// XDP is left out because it needs an XFA form. A failed ASSERT leaves only this helper, and the
// calling test goes on.
void expect_every_value(Session& s, session::DocId id, const std::vector<std::string>& values) {
  for (Format format : {Format::Xfdf, Format::Fdf, Format::Xml, Format::Csv, Format::Text}) {
    auto data = s.export_data(id, format, false, true);
    ASSERT_TRUE(data) << int(format) << ": " << data.error().message();
    const std::string text(data->begin(), data->end());
    for (const auto& value : values) {
      EXPECT_NE(text.find(value), std::string::npos) << int(format) << " lacks " << value << ":\n" << text;
    }
  }
}

TEST(ExportData, EveryFormatHoldsEveryValue) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, form_pdf()).value();
  expect_every_value(s, id, {"Ada Lovelace", "Yes", "Paris"});

  // XDP is refused for a plain AcroForm, and the message names the endings that would work.
  auto xdp = s.export_data(id, Format::Xdp, false, true);
  ASSERT_FALSE(xdp);
  EXPECT_EQ(xdp.error().kind(), error::EditError::Kind::Failed);
  EXPECT_EQ(xdp.error().message(),
            "XDP holds XFA form data; this document is not an XFA form (use .xml, .csv or .txt)");

  // With both comments and fields switched off, XFDF still gives a complete frame that names the
  // source file but holds neither section.
  const auto frame_bytes = s.export_data(id, Format::Xfdf, false, false).value();
  const std::string frame(frame_bytes.begin(), frame_bytes.end());
  EXPECT_EQ(frame.find("<fields"), std::string::npos) << frame;
  EXPECT_EQ(frame.find("<annots"), std::string::npos) << frame;
  EXPECT_NE(frame.find("<f href=\"form.pdf\"/>"), std::string::npos) << frame;
  EXPECT_NE(frame.find("</xfdf>"), std::string::npos) << frame;

  EXPECT_EQ(s.export_data(session::DocId{999}, Format::Csv, false, true).error().kind(),
            error::EditError::Kind::NoSuchDocument);
}

TEST(ExportData, ReadOnlyDocumentsAreParsedAgain) {
  Session s;
  auto id = s.open("form.pdf", std::nullopt, form_pdf()).value();
  // With the editor gone, the export has to parse the document's current bytes again, and the
  // field values must still be found.
  TestHook::editor(*s.get_mut(id)).reset();
  expect_every_value(s, id, {"Ada Lovelace", "Paris"});

  // The bytes were the only source left, so replacing them makes both exports fail. The error is
  // WriteFailed, not ReadOnly.
  TestHook::current_bytes(*s.get_mut(id)) = shared(quarn_testkit::to_bytes("not a pdf"));
  auto failed = s.export_data(id, Format::Csv, false, true);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().kind(), error::EditError::Kind::WriteFailed);
  EXPECT_EQ(s.export_comments(id, {}).error().kind(), error::EditError::Kind::WriteFailed);
}

TEST(ExportData, XfaFormWithoutDatasetsExportsTheEmptyDefault) {
  quarn_testkit::PdfBuilder b;
  // The XFA packet is an empty wrapper with no datasets element, so the datasets found in the
  // output below must have been supplied by the export.
  auto packet = b.add_stream("", "<xdp:xdp xmlns:xdp=\"http://ns.adobe.com/xdp/\"></xdp:xdp>");
  b.add_page("");
  b.add_catalog_entry("/AcroForm << /Fields [] /XFA " + std::to_string(packet) + " 0 R >>");
  Session s;
  auto id = s.open("xfa.pdf", std::nullopt, shared(b.build())).value();
  // Makes sure the document was recognised as an XFA form; otherwise XDP would be refused as it is
  // for a plain form.
  ASSERT_TRUE(s.get(id)->info().xfa_dynamic.has_value());
  for (Format format : {Format::Xml, Format::Xdp}) {
    auto data = s.export_data(id, format, false, true);
    ASSERT_TRUE(data) << int(format) << ": " << data.error().message();
    const std::string text(data->begin(), data->end());
    EXPECT_TRUE(text.starts_with("<?xml")) << text;
    EXPECT_NE(text.find("datasets"), std::string::npos) << text;
  }
  EXPECT_TRUE(s.export_data(id, Format::Csv, false, true)) << "the AcroForm side still exports";
}

TEST(ExportData, CorpusForm) {
  const auto& files = quarn_testkit::corpus_files();
  const auto found = std::ranges::find_if(files, [](const auto& f) { return f.name.starts_with("010-"); });
  // The corpus may not be there, in which case the test is skipped and not failed.
  if (found == files.end()) GTEST_SKIP() << "corpus form not present";
  Session s;
  auto id = s.open("forms.pdf", std::nullopt, shared(quarn_testkit::read_file(found->path))).value();
  const auto* doc = s.get(id);
  ASSERT_FALSE(doc->fields()->empty());
  // Push buttons and signatures carry no data and are left out.
  std::vector<std::string> names;
  std::vector<std::string> values;
  for (const auto& field : *doc->fields()) {
    if (field.kind == quarn_forms::FieldKind::Signature || field.kind == quarn_forms::FieldKind::PushButton) continue;
    names.push_back(field.name);
    for (const auto& value : field.values) {
      // An empty value would be found in any text and prove nothing.
      if (!value.empty()) values.push_back(value);
    }
  }
  ASSERT_FALSE(names.empty());
  for (Format format : {Format::Xfdf, Format::Fdf, Format::Xml, Format::Csv, Format::Text}) {
    auto data = s.export_data(id, format, true, true);
    ASSERT_TRUE(data) << int(format) << ": " << data.error().message();
    const std::string text(data->begin(), data->end());
    // Names may be split into dotted levels in XFDF; their last part is always written.
    for (const auto& name : names) {
      // For "addr.city" the last dot is at 4, so the name is cut from 5 and gives "city". With no
      // dot, rfind returns npos, and adding 1 wraps it to 0, which keeps the whole name.
      const std::string last = name.substr(name.rfind('.') + 1);
      EXPECT_NE(text.find(last), std::string::npos) << int(format) << " lacks " << name;
    }
    for (const auto& value : values) EXPECT_NE(text.find(value), std::string::npos) << int(format) << " lacks " << value;
  }
}

TEST(ExportData, AFdfCapPassedIsAFailedWriteInTheWritersWords) {
  quarn_testkit::PdfBuilder b;
  const auto deep = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(deep) + " 0 R]");
  // The entry's own array stands at level 1; the 65th array inside it at 65.
  b.set(deep, "<< /Type /Annot /Subtype /Square /Rect [0 0 9 9] /Deep " + std::string(65, '[') + "1" +
                  std::string(65, ']') + " >>");
  Session s;
  auto id = s.open("deep.pdf", std::nullopt, shared(b.build())).value();
  // Comments are asked for and fields are not, so the annotation with its deep array is what the
  // writer meets. The refusal is whole: an error and no partial file.
  auto refused = s.export_data(id, Format::Fdf, true, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind(), error::EditError::Kind::WriteFailed);
  // The engine puts its own opening before the writer's sentence, which keeps the limit that was
  // passed.
  EXPECT_EQ(refused.error().message(),
            "the edited document could not be written: "
            "FDF export exceeds the 64 direct nesting levels limit; no data was exported");
}

TEST(ExportComments, ChosenCommentsWithTheirReplies) {
  quarn_testkit::PdfBuilder b;
  auto top = b.reserve(), reply = b.reserve(), other = b.reserve();
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(top) + " 0 R " + std::to_string(reply) + " 0 R " + std::to_string(other) +
                 " 0 R]");
  b.set(top, "<< /Type /Annot /Subtype /Text /NM (top) /Rect [10 10 30 30] /Contents (first) >>");
  // /IRT ties the reply to the first comment, and the export follows this link.
  b.set(reply, "<< /Type /Annot /Subtype /Text /NM (re) /IRT " + std::to_string(top) +
                   " 0 R /Rect [10 10 30 30] /Contents (answer) >>");
  b.set(other, "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [50 50 90 90] >>");
  Session s;
  auto id = s.open("c.pdf", std::nullopt, shared(b.build())).value();
  // Only the first comment is chosen. Its reply has to come along, while the square, which was
  // neither chosen nor linked, stays out.
  auto text = s.export_comments(id, {quarn_cos::object::ObjRef{top, 0}});
  ASSERT_TRUE(text) << text.error().message();
  EXPECT_NE(text->find("name=\"top\""), std::string::npos) << *text;
  EXPECT_NE(text->find("inreplyto=\"top\""), std::string::npos) << "the reply follows: " << *text;
  EXPECT_EQ(text->find("<square"), std::string::npos) << *text;
  EXPECT_NE(text->find("<f href=\"c.pdf\"/>"), std::string::npos);
  EXPECT_EQ(s.export_comments(session::DocId{999}, {}).error().kind(), error::EditError::Kind::NoSuchDocument);
}

}  // namespace

namespace {

TEST(PrintTextUp, OneFlagPerPageForTheListedPages) {
  quarn_testkit::PdfBuilder b;
  // The text matrix 0 1 -1 0 turns the baseline by 90 degrees, so the text runs up the page. The
  // second page keeps upright text for contrast.
  b.add_page("BT 0 1 -1 0 300 100 Tm (up) Tj ET");
  b.add_page("BT 72 700 Td (right) Tj ET");
  b.add_page("BT 0 1 -1 0 300 100 Tm (up) Tj ET");
  Session s;
  auto id = s.open("p.pdf", std::nullopt, shared(b.build())).value();
  // The result has one flag for each page of the document, whatever was asked: an empty list gives
  // three times false.
  EXPECT_EQ(s.print_text_up(id, {}), std::vector<bool>(3, false));
  // Index 7 does not exist and is ignored. The third page does run upwards, but its flag stays
  // false because its index, 2, is not in the list.
  EXPECT_EQ(s.print_text_up(id, {0, 1, 7}), (std::vector<bool>{true, false, false})) << "page 2 was not asked";
  EXPECT_TRUE(s.print_text_up(session::DocId{999}, {0}).empty());

  TestHook::editor(*s.get_mut(id)).reset();
  EXPECT_EQ(s.print_text_up(id, {2}), (std::vector<bool>{false, false, true})) << "read again from the bytes";
  TestHook::current_bytes(*s.get_mut(id)) = shared(quarn_testkit::to_bytes("not a pdf"));
  // When the bytes can't be read either, the answer is an empty list, the same as for an unknown
  // document, and not a list of false flags.
  EXPECT_TRUE(s.print_text_up(id, {0}).empty());
}


// A document whose layers were never changed prints them as the viewer
// shows them: all on, listed in /ON, none in /OFF.
TEST(PrintPdf, LayersAsShownGoIntoTheSheetsDefaultView) {
  quarn_testkit::PdfBuilder b;
  const auto layer = b.add("<< /Type /OCG /Name (Notes) >>");
  b.add_page("/OC /L BDC BT 72 700 Td (layer) Tj ET EMC");
  // The default view holds only /Order, with no /BaseState, /ON or /OFF. The print must therefore
  // write out what the viewer takes as the default, which is every layer on.
  b.add_catalog_entry("/OCProperties << /OCGs [" + std::to_string(layer) + " 0 R] /D << /Order [" +
                      std::to_string(layer) + " 0 R] >> >>");
  Session s;
  auto id = s.open("layers.pdf", std::nullopt, shared(b.build())).value();
  ASSERT_EQ(s.get(id)->info().layers.size(), 1u);
  quarn_print::settings::Settings all;
  all.pages = {0};
  auto pdf = s.print_pdf(id, all);
  ASSERT_TRUE(pdf) << pdf.error().message();
  // The printed bytes are opened in the object layer so that the test can look at the layer
  // dictionaries themselves and not at the engine's reading of them.
  auto sheets = quarn_cos::document::Document::open_as(shared(*pdf), 1u << 30);
  ASSERT_TRUE(sheets) << sheets.error().message();
  const auto root_ref = sheets->root();
  ASSERT_TRUE(root_ref);
  auto root = sheets->dict(quarn_cos::object::Object(*root_ref));
  ASSERT_TRUE(root && root->get("OCProperties"));
  auto props = sheets->dict(*root->get("OCProperties"));
  ASSERT_TRUE(props && props->get("D"));
  auto view = sheets->dict(*props->get("D"));
  ASSERT_TRUE(view);
  EXPECT_EQ(view->name("BaseState"), "ON");
  ASSERT_TRUE(view->get("ON") && view->get("ON")->as_array());
  EXPECT_EQ(view->get("ON")->as_array()->size(), 1u);
  // /OFF has to be present and empty; a missing entry would fail here.
  ASSERT_TRUE(view->get("OFF") && view->get("OFF")->as_array());
  EXPECT_TRUE(view->get("OFF")->as_array()->empty());
}

TEST(PrintPdf, SheetsFromACopyTheDocumentKeepsItsState) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 4; ++i) b.add_page("BT 72 700 Td (page) Tj ET");
  Session s;
  auto id = s.open("four.pdf", std::nullopt, shared(b.build())).value();
  // Kept for comparison with the document's bytes after printing, which must be unchanged.
  const auto before = s.get(id)->current_bytes();
  quarn_print::settings::Settings two_up;
  two_up.pages = {0, 1, 2, 3};
  // Two pages to a sheet, so the four pages listed above must come out on two sheets.
  two_up.layout = quarn_print::settings::Layout::multiple(2);
  auto pdf = s.print_pdf(id, two_up);
  ASSERT_TRUE(pdf) << pdf.error().message();
  auto sheets = s.open("sheets.pdf", std::nullopt, shared(*pdf));
  ASSERT_TRUE(sheets) << sheets.error().message();
  const auto& printed = s.get(*sheets)->info().pages;
  ASSERT_EQ(printed.size(), 2u);
  EXPECT_GT(printed[0].size[0], printed[0].size[1]) << "two portrait pages side by side on a landscape sheet";
  EXPECT_EQ(s.get(id)->current_bytes(), before);
  EXPECT_FALSE(s.undo(id)) << "printing left no undo step";

  quarn_print::settings::Settings pictures;
  // The list is taken as it stands, so the page listed twice is printed twice and three pages come
  // out.
  pictures.pages = {2, 0, 2};
  pictures.as_image = quarn_print::settings::ImageMode{72, true};
  auto images = s.print_pdf(id, pictures);
  ASSERT_TRUE(images) << images.error().message();
  auto opened = s.open("pictures.pdf", std::nullopt, shared(*images));
  ASSERT_TRUE(opened);
  EXPECT_EQ(s.get(*opened)->info().pages.size(), 3u);

  EXPECT_EQ(s.print_pdf(session::DocId{999}, two_up).error().kind(), error::EditError::Kind::NoSuchDocument);
  quarn_print::settings::Settings missing;
  // The document has four pages, so index 9 must give an error with a message, not an empty print.
  missing.pages = {9};
  auto refused = s.print_pdf(id, missing);
  ASSERT_FALSE(refused);
  EXPECT_FALSE(refused.error().message().empty());
  // Both sources have to go: printing can still read the current bytes after the editor has been
  // dropped. The message then has the same opening as a failed export.
  TestHook::editor(*s.get_mut(id)).reset();
  TestHook::current_bytes(*s.get_mut(id)) = shared(quarn_testkit::to_bytes("not a pdf"));
  auto unreadable = s.print_pdf(id, two_up);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().message().starts_with("the edited document could not be written: "))
      << unreadable.error().message();
}

}  // namespace

}  // namespace QUARN_TEST_FILE
