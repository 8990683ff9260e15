/*
 * Builds small PDFs in memory, imposes them, reopens the result and checks what the sheets draw
 * and which objects they share. Most tests go from a PdfBuilder through print to a Printed, whose
 * helpers follow references down to decoded content. Content is largely compared byte for byte, so
 * a changed space, number format or resource name in the writer fails here. Some tests also run
 * qpdf, pdfinfo, pdftotext, pdftoppm and python3 on written files, and the corpus tests are
 * skipped when no corpus is present.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_print/imposition.hpp"
#include "quarn_print/range.hpp"
#include "quarn_print/settings.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_print;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_print::imposition::impose;
using settings::Content;
using settings::Layout;
using settings::Settings;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// Selects the first count pages by zero-based index, in order. A count of 0 leaves the list empty
// for a test that fills in its own pages.
Settings all_pages(Layout layout, std::size_t count) {
  Settings s;
  s.layout = std::move(layout);
  for (std::size_t i = 0; i < count; ++i) s.pages.push_back(i);
  return s;
}

// The print-ready file reopened, with the helpers the checks need.
struct Printed {
  std::vector<std::uint8_t> bytes;
  Document doc = Document::new_empty();
  std::vector<quarn_model::Page> sheets;

  // The parameter has been moved from by the time the body runs, so the document is opened from
  // the member.
  explicit Printed(std::vector<std::uint8_t> b) : bytes(std::move(b)) {
    doc = quarn_testkit::open_document(bytes);
    sheets = quarn_model::pages(doc);
  }
  // Anything that does not resolve to a dictionary becomes an empty one, so a wrong type appears
  // as a missing key in the check that follows.
  Dict resolve_dict(const Object& o) const {
    auto p = doc.resolve(o);
    return p->as_dict() ? *p->as_dict() : Dict{};
  }
  Dict xobjects(std::size_t sheet) const {
    // The sheet must have /Resources with an /XObject entry, even when it draws nothing; the blank
    // booklet side relies on that.
    auto res = resolve_dict(*sheets[sheet].dict.get("Resources"));
    return resolve_dict(*res.get("XObject"));
  }
  std::string content(std::size_t sheet) const {
    // Returns the decoded bytes, so the text checks do not depend on how the stream is compressed.
    auto s = doc.resolve(*sheets[sheet].dict.get("Contents"));
    auto d = s->as_stream()->decoded();
    return std::string(d->begin(), d->end());
  }
  // Gives the reference and not the stream, so that tests can tell one shared object from two
  // equal copies.
  quarn_cos::object::ObjRef form(std::size_t sheet, const std::string& name) const {
    const Dict x = xobjects(sheet);
    return *x.get(name)->as_ref();
  }
  std::string form_content(quarn_cos::object::ObjRef ref) const {
    auto s = doc.get(ref);
    auto d = s->as_stream()->decoded();
    return std::string(d->begin(), d->end());
  }
  // Unlike a sheet, a form may have no /XObject entry at all; that reads as drawing no other form.
  Dict form_xobjects(quarn_cos::object::ObjRef ref) const {
    auto s = doc.get(ref);
    auto res = resolve_dict(*s->as_stream()->dict.get("Resources"));
    const Object* x = res.get("XObject");
    return x ? resolve_dict(*x) : Dict{};
  }
};

// Uses EXPECT_TRUE because ASSERT_TRUE works only in functions that return void. After a failed
// impose the failure is recorded and an empty byte list goes on to Printed.
Printed print(PdfBuilder& b, const Settings& s) {
  auto doc = quarn_testkit::open_document(b);
  auto bytes = impose(doc, s);
  EXPECT_TRUE(bytes) << (bytes ? "" : bytes.error().message());
  return Printed(bytes ? *bytes : std::vector<std::uint8_t>{});
}

TEST(Imposition, NumberFormats) {
  // Trailing zeros and a bare decimal point are dropped, and a value that rounds to zero loses its
  // minus sign.
  EXPECT_EQ(imposition::n(1.5), "1.5");
  EXPECT_EQ(imposition::n(2), "2");
  EXPECT_EQ(imposition::n(-0.00001), "0");
  EXPECT_EQ(imposition::n(0.123456), "0.1235");
  // Rounded to four places the way printf's %.4f rounds, whatever the size.
  const std::vector<std::pair<double, std::string>> cases{{-12.34995, "-12.3499"},
                                                          {612.00004, "612"},
                                                          {1e-5, "0"},
                                                          {-1e-5, "0"},
                                                          {2.5e15, "2500000000000000"},
                                                          {1e30, fmt::format("{:.0f}", 1e30)},
                                                          {1e300, fmt::format("{:.0f}", 1e300)},
                                                          {-1e300, fmt::format("{:.0f}", -1e300)}};
  // The large expected values are formatted from the same doubles, because 1e30 has no exact
  // binary form and its digits are not a one followed by zeros.
  for (const auto& [value, text] : cases) EXPECT_EQ(imposition::n(value), text) << value;
  // Geometry keeps the full precision that n would cut to four places: 375 / 612 stays
  // 0.6127450980392157.
  EXPECT_EQ(imposition::geometry_number(18), "18");
  EXPECT_EQ(imposition::geometry_number(0.6127450980392157), "0.6127450980392157");
}

TEST(Imposition, TwoUpSheetDrawsTwoForms) {
  PdfBuilder b;
  // Three pages on sheets of two need a second sheet, which is only half used.
  for (int i = 0; i < 3; ++i) b.add_page("0 0 10 10 re f");
  auto out = print(b, all_pages(Layout::multiple(2), 3));
  ASSERT_EQ(out.sheets.size(), 2u);
  const auto x = out.xobjects(0);
  ASSERT_EQ(x.size(), 2u);
  EXPECT_TRUE(x.contains("P0") && x.contains("P1"));
  const std::string c = out.content(0);
  // The scale is the cell width over the page width, 375 / 612, and 18 is the x of the left cell.
  EXPECT_EQ(c.rfind("q 0.6127450980392157 0 0 0.6127450980392157 18 ", 0), 0u) << c;
  // One match is one placed page: a matrix, a clip rectangle, a second matrix, the form, and the
  // closing Q on the same line. Two matches mean that both cells are drawn this way.
  std::regex line(R"(q( \S+){6} cm( \S+){4} re W n( \S+){6} cm /P[01] Do Q\n)");
  EXPECT_EQ(std::distance(std::sregex_iterator(c.begin(), c.end(), line), std::sregex_iterator()), 2) << c;
  // Nothing of the source page tree: the sheet page holds only its own entries.
  std::set<std::string> keys;
  // The set is compared whole, so an entry carried over from the page, such as /Rotate or /Annots,
  // fails the test as surely as a missing one.
  for (const auto& [k, v] : out.sheets[0].dict) keys.insert(k);
  EXPECT_EQ(keys, (std::set<std::string>{"Type", "Parent", "MediaBox", "Resources", "Contents"}));
}

TEST(Imposition, PosterTilesShareOneForm) {
  PdfBuilder b;
  b.add_page("0 0 10 10 re f");
  auto out = print(b, all_pages(Layout{settings::Poster{true, 200, 18}}, 1));
  ASSERT_EQ(out.sheets.size(), 9u);
  std::set<std::uint32_t> forms;
  // Collects the object number behind each tile's /P0. Nine tiles and one number mean that the
  // page was written once and is drawn nine times.
  for (std::size_t i = 0; i < 9; ++i) forms.insert(out.form(i, "P0").num);
  EXPECT_EQ(forms.size(), 1u);
  // The first tile also strokes lines of its own, 0.5 wide and black, the first running from x 16
  // to x 2 at y 18.
  EXPECT_NE(out.content(0).find("q 0 G 0.5 w\n16 18 m 2 18 l S\n"), std::string::npos);
}

// Every content stream of the print-ready PDF is Flate-compressed, however
// short: a one-line sheet, a one-line form, a long form and an empty form
// alike, and each decodes to what the sheet and the form draw.
TEST(Imposition, EveryContentStreamIsCompressed) {
  // The line below is 15 bytes, so the loop stops after 137 rounds with 2055 bytes.
  std::string long_content;
  while (long_content.size() < 2048) long_content += "0 0 10 10 re f\n";
  struct Case {
    std::string what, content, form;
  };
  // A page's content is set between q and Q, with a space and a line break after it so that its
  // last token cannot run into Q. An empty page gets an empty form, without the pair.
  const std::vector<Case> cases{
      {"short stream", "0 0 10 10 re f", "q\n0 0 10 10 re f \nQ\n"},
      {"long stream", long_content, "q\n" + long_content + " \nQ\n"},
      {"empty stream", "", ""},
  };
  PdfBuilder b;
  for (const auto& c : cases) b.add_page(c.content);
  auto out = print(b, all_pages(Layout{settings::Size{}}, cases.size()));
  ASSERT_EQ(out.sheets.size(), cases.size());
  // Returns an empty string when there is no filter and "?" when the filter is not a name, so a
  // failure tells the two apart.
  const auto filter = [&](const Object& ref) {
    const auto stream = out.doc.resolve(ref);
    const Object* f = stream->as_stream()->dict.get("Filter");
    return f ? std::string(f->as_name().value_or("?")) : std::string();
  };
  // With one page per sheet in the order added, sheet i belongs to case i.
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(filter(*out.sheets[i].dict.get("Contents")), "FlateDecode") << cases[i].what << ": sheet";
    // The form is drawn even when the page is empty, so the empty case has a sheet with content
    // too.
    EXPECT_NE(out.content(i).find("/P0 Do Q\n"), std::string::npos) << cases[i].what;
    EXPECT_EQ(filter(Object(out.form(i, "P0"))), "FlateDecode") << cases[i].what << ": form";
    EXPECT_EQ(out.form_content(out.form(i, "P0")), cases[i].form) << cases[i].what;
  }
}

// The page form holds the page's decoded content inside q ... Q, whatever
// filter the page's stream had: no stream of the source is drawn as a form
// of its own. A stream that does not decode is left out; content of
// nothing but white space is empty.
TEST(Imposition, PageFormHoldsTheDecodedContent) {
  const std::string drawing = "0 0 10 10 re f";
  const std::string wrapped = "q\n" + drawing + " \nQ\n";
  const std::string packed = quarn_testkit::flate(drawing);
  struct Case {
    std::string what, dict, data, form;
  };
  // A filter array has to be undone in full: the second case is packed twice and must come out as
  // the same drawing. The unknown filter still gets its sheet, with an empty form.
  const std::vector<Case> cases{
      {"compressed", "/Filter /FlateDecode", packed, wrapped},
      {"compressed twice", "/Filter [/FlateDecode /FlateDecode]", quarn_testkit::flate(packed), wrapped},
      {"plain", "", drawing, wrapped},
      {"compressed empty", "/Filter /FlateDecode", quarn_testkit::flate(""), ""},
      {"compressed spaces", "/Filter /FlateDecode", quarn_testkit::flate("   "), ""},
      {"unknown filter", "/Filter /NoSuchDecode", drawing, ""},
  };
  PdfBuilder b;
  // The data goes in already encoded, and the dictionary text has to name the matching filter.
  for (const auto& c : cases) b.add_page_stream(c.dict, c.data);
  auto out = print(b, all_pages(Layout{settings::Size{}}, cases.size()));
  ASSERT_EQ(out.sheets.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto form = out.form(i, "P0");
    EXPECT_EQ(out.form_content(form), cases[i].form) << cases[i].what;
    // If a page's stream were drawn as a form of its own, it would be listed in the page form's
    // resources.
    EXPECT_TRUE(out.form_xobjects(form).empty()) << cases[i].what << ": the form draws no other form";
  }
}

// A page whose content is more than a page may decode to ends the run with
// that page's number, whichever pages come before or after it, and no file.
TEST(Imposition, PageBeyondTheDecodeAllowanceEndsTheRun) {
  PdfBuilder b;
  // A small page goes before and after the large one, so the error has to name the right page and
  // not just the first or last.
  b.add_page("0 0 10 10 re f");
  // 288 MiB decoded, past the 256 MiB a page may hold.
  b.add_page_stream("/Filter /FlateDecode", quarn_testkit::flate_repeated("", "0 0 10 10 re f\n ", 18874368, ""));
  b.add_page("0 0 10 10 re f");
  const auto doc = quarn_testkit::open_document(b);
  const auto printed = impose(doc, all_pages(Layout{settings::Size{}}, 3));
  ASSERT_FALSE(printed);
  // The message counts from 1: page 2 is index 1.
  EXPECT_EQ(printed.error().message(), "page 2 has more content than can be printed");
  // The same document prints once index 1 is left out, so the limit applies to the pages selected
  // and not to the whole file. The order 2, 0 also shows that a selection need not rise.
  Settings others = all_pages(Layout{settings::Size{}}, 0);
  others.pages = {2, 0};
  const auto rest = impose(doc, others);
  ASSERT_TRUE(rest) << rest.error().message();
  EXPECT_EQ(Printed(*rest).sheets.size(), 2u);
}

// The objects the pages' resources reach are read ahead while the sheets are
// built: a cycle among them, a reference to no object and resources shared
// by every page leave the file as printing them one after the other would,
// run after run.
TEST(Imposition, ResourcesReadAheadLeaveTheBytesAlone) {
  PdfBuilder b;
  // The number is reserved first because the font and its descriptor refer to each other: the
  // descriptor names the font before the font is written.
  const auto font = b.reserve();
  const auto descriptor = b.add("<< /Type /FontDescriptor /FontName /Cycle /Font " + r(font) + " >>");
  b.set(font, "<< /Type /Font /Subtype /Type1 /BaseFont /Cycle /FontDescriptor " + r(descriptor) + " >>");
  // F2 points at object 999, which the file does not have. The run must get past it without an
  // error.
  b.add_resources_entry("/Font << /F1 " + r(font) + " /F2 999 0 R >>");
  for (int i = 0; i < 5; ++i) b.add_page(fmt::format("BT /F1 12 Tf ({}) Tj ET", i));
  const auto doc = quarn_testkit::open_document(b);
  const Settings s = all_pages(Layout{settings::Poster{true, 200, 0}}, 5);
  const auto first = impose(doc, s);
  ASSERT_TRUE(first) << first.error().message();
  const Printed out(*first);
  // Follows F1 to its descriptor and from there back to the font, which shows that both objects of
  // the cycle were written and still point at each other.
  const auto form = out.doc.get(out.form(0, "P0"));
  const Dict resources = out.resolve_dict(*form->as_stream()->dict.get("Resources"));
  const Dict fonts = out.resolve_dict(*resources.get("Font"));
  const Dict written = out.resolve_dict(*fonts.get("F1"));
  const Dict described = out.resolve_dict(*written.get("FontDescriptor"));
  EXPECT_EQ(described.name("FontName").value_or(""), "Cycle");
  const Dict back = out.resolve_dict(*described.get("Font"));
  EXPECT_EQ(back.name("BaseFont").value_or(""), "Cycle");
  // Whole files are compared, so even a change in object numbering between runs fails. The
  // comparison sits inside EXPECT_TRUE, which keeps a failure from printing both files.
  for (int run = 0; run < 5; ++run) {
    const auto again = impose(doc, s);
    ASSERT_TRUE(again);
    EXPECT_TRUE(*again == *first) << "run " << run;
  }
}

// Two pages sharing one list of annotations, each a Square-sized box drawn
// by one appearance; `annotations` are the dictionaries' own entries.
// Objects the annotations refer to are added to `b` first.
struct AnnotatedFile {
  PdfBuilder b;
  // Call this once the objects named in the annotations exist, since their numbers are already
  // part of the text. A catalog entry is added only when one is given.
  void add(const std::vector<std::string>& annotations, const std::string& catalog = {}) {
    // The box is 10 by 10 and the annotation rectangle 20 by 10 at (100, 100), so the appearance
    // is drawn with the matrix 2 0 0 1 100 100 that the tests look for. The stream has no
    // /Subtype, which the test of shared copies needs.
    const auto appearance = b.add_stream("/BBox [0 0 10 10]", "0 0 10 10 re f");
    std::string list;
    for (const auto& a : annotations)
      list += r(b.add("<< /Type /Annot /Rect [100 100 120 110] /AP << /N " + r(appearance) + " >> " + a + " >>")) + " ";
    // The first page has content and the second has none, so both ways of building a page form are
    // covered with the same annotations.
    b.add_page("BT ET", 612, 792, "/Annots [" + list + "]");
    b.add_page("", 612, 792, "/Annots [" + list + "]");
    if (!catalog.empty()) b.add_catalog_entry(catalog);
  }
};

TEST(Imposition, PrintedAnnotationsAndAppearanceCopies) {
  AnnotatedFile f;
  // Flag value 4 is the print bit and 2 the hidden bit, so 6 is a hidden annotation that would
  // otherwise print. With markups on, the first square and the widget remain; the hidden square,
  // the one without flags and the link do not.
  f.add({"/Subtype /Square /F 4", "/Subtype /Square /F 6", "/Subtype /Square", "/Subtype /Link /F 4",
         "/Subtype /Widget /F 4"});
  Settings s = all_pages(Layout{settings::Size{}}, 2);
  s.content = Content::DocumentAndMarkups;
  auto out = print(f.b, s);
  ASSERT_EQ(out.sheets.size(), 2u);
  const auto form0 = out.form(0, "P0"), form1 = out.form(1, "P0");
  const std::string c0 = out.form_content(form0);
  // Names are numbered over the annotations that print, so the widget, fifth in the list, is
  // TQPrA1.
  EXPECT_EQ(c0, "q\nBT ET \nQ\nq 2 0 0 1 100 100 cm /TQPrA0 Do Q\nq 2 0 0 1 100 100 cm /TQPrA1 Do Q\n");
  // The second page has empty content: only the appearances.
  EXPECT_EQ(out.form_content(form1).rfind("q 2 0 0 1", 0), 0u);
  // The appearance has no /Subtype: both pages draw one shared copy marked as a form.
  const auto x0 = out.form_xobjects(form0), x1 = out.form_xobjects(form1);
  const auto copy = *x0.get("TQPrA0")->as_ref();
  // Equal references across the two pages, and across two names on one page, show that the copy is
  // made once per appearance and not once per use.
  EXPECT_EQ(copy, *x1.get("TQPrA0")->as_ref());
  EXPECT_EQ(copy, *x0.get("TQPrA1")->as_ref());
  auto stream = out.doc.get(copy);
  EXPECT_EQ(stream->as_stream()->dict.name("Subtype"), "Form");

  // Only the widget prints with the plain document choice.
  s.content = Content::Document;
  auto plain = print(f.b, s);
  EXPECT_EQ(plain.form_content(plain.form(0, "P0")), "q\nBT ET \nQ\nq 2 0 0 1 100 100 cm /TQPrA0 Do Q\n");

  // This choice leaves out the page's own content as well, so the form starts directly with the
  // widget and has no q and Q around page text.
  s.content = Content::FormFieldsOnly;
  auto fields = print(f.b, s);
  EXPECT_EQ(fields.form_content(fields.form(0, "P0")), "q 2 0 0 1 100 100 cm /TQPrA0 Do Q\n");
}

TEST(Imposition, PrintFilter) {
  auto doc = quarn_testkit::from_objects({"<< /Type /Catalog >>"});
  // Builds a file of two objects and returns the second as a dictionary. The catalog has no
  // layers, so the outcome rests on subtype, flags and content choice.
  const auto annot = [](const std::string& text) {
    auto d = quarn_testkit::from_objects({"<< /Type /Catalog >>", text});
    return *d.get(2, 0)->as_dict();
  };
  struct Case {
    std::string annotation;
    Content content;
    bool prints;
  };
  // A real number counts as flags when it is whole: 4.0 prints and 4.5 does not. Flags 5 add the
  // invisible bit, which holds back the unknown type MyOwn but not the standard Square. Link and
  // Popup stay out even with the print bit set.
  const Case cases[] = {
      {"<< /Subtype /Widget /F 4 >>", Content::Document, true},
      {"<< /Subtype /Widget /F 4.0 >>", Content::FormFieldsOnly, true},
      {"<< /Subtype /Widget /F 4.5 >>", Content::Document, false},
      {"<< /Subtype /Widget >>", Content::Document, false},
      {"<< /Subtype /Widget /F 6 >>", Content::Document, false},
      {"<< /Subtype /Stamp /F 4 >>", Content::Document, false},
      {"<< /Subtype /Stamp /F 4 >>", Content::DocumentAndStamps, true},
      {"<< /Subtype /Square /F 4 >>", Content::DocumentAndStamps, false},
      {"<< /Subtype /Square /F 4 >>", Content::DocumentAndMarkups, true},
      {"<< /Subtype /Square /F 5 >>", Content::DocumentAndMarkups, true},
      {"<< /Subtype /MyOwn /F 5 >>", Content::DocumentAndMarkups, false},
      {"<< /Subtype /MyOwn /F 4 >>", Content::DocumentAndMarkups, true},
      {"<< /Subtype /Link /F 4 >>", Content::DocumentAndMarkups, false},
      {"<< /Subtype /Popup /F 4 >>", Content::DocumentAndMarkups, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(imposition::prints(doc, annot(c.annotation), c.content), c.prints) << c.annotation;
}

TEST(Imposition, AnnotationInAHiddenLayerDoesNotPrint) {
  AnnotatedFile f;
  const auto shown = f.b.add("<< /Type /OCG /Name (shown) >>");
  const auto hidden = f.b.add("<< /Type /OCG /Name (hidden) >>");
  // Both groups are listed, and the default configuration turns the second one off.
  const std::string props = "/OCProperties << /OCGs [" + r(shown) + " " + r(hidden) + "] /D << /OFF [" + r(hidden) +
                            "] >> >>";
  // Five widgets, one for each way to name a layer. The third needs both groups on and fails; the
  // fourth has no /P, so one group on is enough; the fifth asks for a group that is off, which the
  // hidden one satisfies. Three print: the first, the fourth and the fifth.
  f.add({"/Subtype /Widget /F 4 /OC " + r(shown), "/Subtype /Widget /F 4 /OC " + r(hidden),
         "/Subtype /Widget /F 4 /OC << /Type /OCMD /OCGs [" + r(shown) + " " + r(hidden) + "] /P /AllOn >>",
         "/Subtype /Widget /F 4 /OC << /Type /OCMD /OCGs [" + r(shown) + " " + r(hidden) + "] >>",
         "/Subtype /Widget /F 4 /OC << /Type /OCMD /OCGs " + r(hidden) + " /P /AnyOff >>"},
        props);
  auto doc = quarn_testkit::open_document(f.b);
  auto out = print(f.b, all_pages(Layout{settings::Size{}}, 1));
  // The group that is on, and the membership that any group on satisfies.
  EXPECT_EQ(out.form_content(out.form(0, "P0")),
            "q\nBT ET \nQ\nq 2 0 0 1 100 100 cm /TQPrA0 Do Q\nq 2 0 0 1 100 100 cm /TQPrA1 Do Q\n"
            "q 2 0 0 1 100 100 cm /TQPrA2 Do Q\n");
  // The same filter before printing as pictures.
  imposition::keep_printed(doc, Content::Document);
  // The pages are read again after the call, because keep_printed changes the document itself: the
  // list of five is down to three.
  const auto pages = quarn_model::pages(doc);
  auto annots = doc.resolve(*pages[0].dict.get("Annots"));
  EXPECT_EQ(annots->as_array()->size(), 3u);
}

TEST(Imposition, LayersSetNotToPrintDoNotPrint) {
  // The two layers are set against the view on purpose: "screen" is on in the view but off for
  // print, and "paper" is off in the view but on for print. A writer that looked at the view alone
  // would print the wrong box.
  const auto layers = [](PdfBuilder& b) {
    const auto screen = b.add("<< /Type /OCG /Name (screen) /Usage << /Print << /PrintState /OFF >> >> >>");
    const auto paper = b.add("<< /Type /OCG /Name (paper) /Usage << /Print << /PrintState /ON >> >> >>");
    return std::pair(screen, paper);
  };
  AnnotatedFile f;
  const auto [screen, paper] = layers(f.b);
  // The /AS entry applies the layers' /Print usage to both groups when the event is printing,
  // which overrules the /OFF list for the paper layer.
  const std::string props = "/OCProperties << /OCGs [" + r(screen) + " " + r(paper) + "] /D << /OFF [" + r(paper) +
                            "] /AS [<< /Event /Print /Category [/Print] /OCGs [" + r(screen) + " " + r(paper) +
                            "] >>] >> >>";
  f.add({"/Subtype /Widget /F 4 /OC " + r(screen), "/Subtype /Widget /F 4 /OC " + r(paper)}, props);
  auto out = print(f.b, all_pages(Layout{settings::Size{}}, 1));
  // Both boxes look the same, so this line shows that exactly one was drawn but not which; the
  // second half of the test settles that.
  EXPECT_EQ(out.form_content(out.form(0, "P0")), "q\nBT ET \nQ\nq 2 0 0 1 100 100 cm /TQPrA0 Do Q\n");
  const auto x = out.form_xobjects(out.form(0, "P0"));
  EXPECT_EQ(x.size(), 1u);
  // Without the Print event the paper layer stays off as the view has it:
  // the one printed above was the paper layer's.
  const std::string view_only = "/OCProperties << /OCGs [" + r(screen) + " " + r(paper) + "] /D << /OFF [" + r(paper) +
                                "] /AS [<< /Event /Print /OCGs [" + r(screen) + "] >>] >> >>";
  AnnotatedFile g;
  layers(g.b);  // the same numbers in the second file
  g.add({"/Subtype /Widget /F 4 /OC " + r(screen), "/Subtype /Widget /F 4 /OC " + r(paper)}, view_only);
  auto none = print(g.b, all_pages(Layout{settings::Size{}}, 1));
  EXPECT_EQ(none.form_content(none.form(0, "P0")), "q\nBT ET \nQ\n");
}

TEST(Imposition, AppearanceNamesSkipTheOnesThePageHas) {
  PdfBuilder b;
  // The page already has an XObject under the first name the writer would use.
  const auto own = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
  const auto ap = b.add_stream("/Subtype /Form /BBox [0 0 10 10]", "");
  // The appearance is a dictionary of states, and /AS picks the stream under /On.
  const auto a = b.add("<< /Subtype /Widget /F 4 /Rect [0 0 10 10] /AP << /N << /On " + r(ap) + " >> >> /AS /On >>");
  // The page draws its own /TQPrA0, so taking that name for the appearance would change what the
  // page shows.
  b.add_page("/TQPrA0 Do", 612, 792, "/Annots [" + r(a) + "] /Resources << /XObject << /TQPrA0 " + r(own) + " >> >>");
  auto out = print(b, all_pages(Layout{settings::Size{}}, 1));
  const auto form = out.form(0, "P0");
  EXPECT_NE(out.form_content(form).find("/TQPrA1 Do"), std::string::npos);
  const auto x = out.form_xobjects(form);
  // Both entries must be there: the page's own one kept, and the appearance added under the next
  // free number.
  EXPECT_TRUE(x.contains("TQPrA0") && x.contains("TQPrA1"));
  // A stream that says it is a form is drawn through itself, not a copy.
  EXPECT_EQ(out.doc.get(*x.get("TQPrA1")->as_ref())->as_stream()->dict.name("Subtype"), "Form");
}

TEST(Imposition, DropsInfoAndOutlinesKeepsLayers) {
  PdfBuilder b;
  const auto ocg = b.add("<< /Type /OCG /Name (L) >>");
  const auto outline = b.add("<< /Type /Outlines /Count 0 >>");
  const auto info = b.add("<< /Title (secret) >>");
  b.add_page("0 0 1 1 re f");
  b.add_catalog_entry("/Outlines " + r(outline) + " /OCProperties << /OCGs [" + r(ocg) + "] /D << >> >>");
  // /Info belongs to the trailer and not to the catalog, so the file is built with an extra
  // trailer entry.
  auto doc = quarn_testkit::open_document(b.build({.trailer_extra = "/Info " + r(info)}));
  auto bytes = impose(doc, all_pages(Layout{settings::Size{}}, 1));
  ASSERT_TRUE(bytes);
  const std::string text(bytes->begin(), bytes->end());
  Printed out(*bytes);
  EXPECT_FALSE(out.doc.trailer.contains("Info"));
  auto catalog = out.doc.get(*out.doc.root());
  EXPECT_FALSE(catalog->as_dict()->contains("Outlines"));
  EXPECT_TRUE(catalog->as_dict()->contains("OCProperties"));
  // Searching the raw bytes also catches an information dictionary that was written out with
  // nothing pointing to it.
  EXPECT_EQ(text.find("secret"), std::string::npos);
}

TEST(Imposition, BlankBookletSideIsAnEmptySheet) {
  PdfBuilder b;
  b.add_page("0 0 1 1 re f");
  // A booklet leaf takes four pages, so one page leaves three blank places, and both places on the
  // second side are among them.
  auto out = print(b, all_pages(Layout{settings::Booklet{}}, 1));
  ASSERT_EQ(out.sheets.size(), 2u);
  // The side is kept as a sheet with no content and not dropped, so that front and back still pair
  // up in print.
  EXPECT_EQ(out.content(1), "");
  EXPECT_TRUE(out.xobjects(1).empty());
}

// Public readers agree with what was written.
TEST(Imposition, PublicToolsReadBookletAndPoster) {
  quarn_testkit::TempDir dir("quarn-print");
  PdfBuilder b;
  for (int i = 0; i < 5; ++i) b.add_page("0 0 100 100 re f");
  auto doc = quarn_testkit::open_document(b);

  // Five pages are filled up to eight, which makes two leaves with two sides each: four landscape
  // PDF pages.
  auto booklet = impose(doc, all_pages(Layout{settings::Booklet{}}, 5));
  ASSERT_TRUE(booklet);
  const auto bpath = dir.write("booklet.pdf", *booklet).string();
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + bpath + "' >/dev/null 2>&1").status, 0);
  const auto binfo = quarn_testkit::command_output("pdfinfo '" + bpath + "'");
  // The run of spaces is part of pdfinfo's column layout, and the match needs it as printed.
  EXPECT_NE(binfo.find("Pages:           4"), std::string::npos) << binfo;
  EXPECT_NE(binfo.find("792 x 612 pts"), std::string::npos) << binfo;

  // Takes just the first of the five pages, so all nine tiles come from one page.
  Settings poster = all_pages(Layout{settings::Poster{true, 200, 18}}, 1);
  auto tiles = impose(doc, poster);
  ASSERT_TRUE(tiles);
  const auto ppath = dir.write("poster.pdf", *tiles).string();
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + ppath + "' >/dev/null 2>&1").status, 0);
  const auto pinfo = quarn_testkit::command_output("pdfinfo '" + ppath + "'");
  EXPECT_NE(pinfo.find("Pages:           9"), std::string::npos) << pinfo;
  EXPECT_NE(pinfo.find("612 x 792 pts"), std::string::npos) << pinfo;
  // Every tile's /P0 names the same object.
  const auto forms = quarn_testkit::command_output(
      "qpdf --show-npages '" + ppath + "' >/dev/null && qpdf --json '" + ppath +
      "' | python3 -c \"import json,sys; d=json.load(sys.stdin); o=d['qpdf'][1]; "
      "pages=[v['value'] for k,v in o.items() if isinstance(v.get('value'),dict) and v['value'].get('/Type')=='/Page']; "
      "print(len({p['/Resources']['/XObject']['/P0'] for p in pages}), len(pages))\"");
  EXPECT_EQ(forms, "1 9\n");
  const auto trailer = quarn_testkit::command_output("qpdf --show-object=trailer '" + ppath + "'");
  EXPECT_EQ(trailer.find("/Info"), std::string::npos) << trailer;
}

// Corpus 004, two pages per sheet: landscape Letter sheets whose cells hold
// pages 1, 2 then 3, 4 at x 18 and 399.
TEST(Imposition, TwoUpOfACorpusFile) {
  // Stays empty when no file name matches, which covers both a missing corpus and one without this
  // file.
  std::filesystem::path file;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.find("004-pdflatex-4-pages") != std::string::npos) file = f.path;
  if (file.empty()) GTEST_SKIP() << "the corpus is not present";
  auto doc = quarn_testkit::open_document(quarn_testkit::read_file(file));
  // No text and no labels select the whole document, here indices 0 to 3.
  auto pages = range::select_pages(4, std::nullopt, {}, range::Subset::All, false);
  ASSERT_TRUE(pages);
  Settings s;
  s.pages = *pages;
  s.layout = Layout::multiple(2);
  auto bytes = impose(doc, s);
  ASSERT_TRUE(bytes) << bytes.error().message();
  quarn_testkit::TempDir dir("quarn-print");
  const auto path = dir.write("two-up.pdf", *bytes).string();
  EXPECT_EQ(quarn_testkit::command_run("qpdf --check '" + path + "' >/dev/null 2>&1").status, 0);
  const auto info = quarn_testkit::command_output("pdfinfo '" + path + "'");
  EXPECT_NE(info.find("Pages:           2"), std::string::npos) << info;
  EXPECT_NE(info.find("792 x 612 pts (letter)"), std::string::npos) << info;
  for (int sheet = 1; sheet <= 2; ++sheet) {
    // Each cell's own text, read from its half of the sheet.
    const auto left = quarn_testkit::command_output(fmt::format(
        "pdftotext -f {0} -l {0} -x 18 -y 0 -W 375 -H 612 -layout '{1}' - | tr -s ' \\n\\f' ' ' | sed 's/^ //; s/ $//'", sheet, path));
    const auto right = quarn_testkit::command_output(fmt::format(
        "pdftotext -f {0} -l {0} -x 399 -y 0 -W 375 -H 612 -layout '{1}' - | tr -s ' \\n\\f' ' ' | sed 's/^ //; s/ $//'", sheet, path));
    // Reads the same page from the input file with the same squeezing, so the two texts can be
    // compared directly.
    const auto page_text = [&](int p) {
      return quarn_testkit::command_output(
          fmt::format("pdftotext -f {0} -l {0} '{1}' - | tr -s ' \\n\\f' ' ' | sed 's/^ //; s/ $//'", p, file.string()));
    };
    // Sheet 1 holds pages 1 and 2, sheet 2 holds pages 3 and 4.
    EXPECT_EQ(left, page_text(2 * sheet - 1)) << sheet;
    EXPECT_EQ(right, page_text(2 * sheet)) << sheet;
  }
  // Ink lies only inside the two cells: 18 ... 393 and 399 ... 774 across.
  const auto ink = quarn_testkit::command_output(
      "pdftoppm -r 72 -f 1 -l 1 -gray '" + path + "' | python3 -c \"import sys; d=sys.stdin.buffer.read(); "
      "parts=d.split(b'\\n',3); w,h=map(int,parts[1].split()); px=parts[3]; "
      "cols=[x for x in range(w) if any(px[y*w+x]<200 for y in range(h))]; "
      "print(min(cols)>=18, max(cols)<=774, all(not(393<x<399) for x in cols))\"");
  EXPECT_EQ(ink, "True True True\n");
}

}  // namespace

namespace {

// Every readable file of the real-world collection prints 4-up with its
// markups into a file that a public checker accepts, with one sheet per
// four pages.
TEST(Imposition, CorpusFilesPrintFourUp) {
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "the corpus is not present";
  quarn_testkit::TempDir dir("quarn-print");
  for (const auto& f : quarn_testkit::corpus_files()) {
    // Encrypted files and files without a usable page count are passed over, since the sheet count
    // below could not be worked out.
    if (f.encrypted || f.pages <= 0) continue;
    auto doc = quarn_testkit::open_document(quarn_testkit::read_file(f.path));
    Settings s = all_pages(Layout::multiple(4), static_cast<std::size_t>(f.pages));
    s.content = Content::DocumentAndMarkups;
    auto bytes = impose(doc, s);
    ASSERT_TRUE(bytes) << f.name << ": " << bytes.error().message();
    // The same name is used for each file, so each result replaces the one before it in the
    // temporary directory.
    const auto path = dir.write("out.pdf", *bytes).string();
    // The checker's output is captured together with its errors, so that a failure shows what it
    // objected to.
    const auto check = quarn_testkit::command_run("qpdf --check '" + path + "' 2>&1");
    EXPECT_EQ(check.status, 0) << f.name << "\n" << check.out;
    const auto info = quarn_testkit::command_output("pdfinfo '" + path + "' | sed -n 's/^Pages: *//p'");
    // Pages over four, rounded up: 5 pages give (5 + 3) / 4 = 2 sheets.
    EXPECT_EQ(info, fmt::format("{}\n", (f.pages + 3) / 4)) << f.name;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
