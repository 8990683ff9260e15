// The spooler's reader and writer of the print-ready PDF, checked on small
// files built here and with qpdf where the output matters.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "pdf_builder.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "weft_print/sheets.hpp"

namespace QUARN_TEST_FILE {

namespace ws = weft_print::sheets;
using weft_print_test::Pdf;
using weft_print_test::sheets_pdf;

namespace {

// Reads the first object and ignores what follows it, which is why a case can yield "12" from a
// longer text. An empty result means that the text holds no valid object.
std::optional<ws::Obj> lex(std::string_view text) {
  ws::Lexer lexer(text, 0, 32000, 1 << 20);
  return lexer.object(0);
}

// Goes through the writer, so the comparisons below cover the reading and the writing of each
// token together.
std::string text_of(const ws::Obj& o) {
  std::string out;
  ws::write_obj(out, o);
  return out;
}

// Runs the tool once through the shell and looks at the exit status. Tests that need qpdf are
// skipped without it, others leave out their final check.
bool qpdf_available() { return std::system("qpdf --version >/dev/null 2>&1") == 0; }

int qpdf_check(const std::vector<std::uint8_t>& bytes) {
  // A folder of its own: the tests run side by side.
  quarn_testkit::TempDir dir;
  auto path = dir.path() / "sheets.pdf";
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before
  // qpdf opens the file.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", path.string()).c_str());
}

}  // namespace

TEST(SheetsLexer, TokensKeepTheirSourceForm) {
  struct Case {
    std::string_view in;
    std::string_view out;  // empty: fails
  };
  // A reference needs a number within 32 bits, a generation within 16 and an R that ends its
  // token; otherwise the first number stands alone. A # without two hex digits is an ordinary
  // character, so /A#4 is written back with the # escaped as #23, followed by the 4. When a key
  // repeats, the last value wins and takes the later position, which puts B before A.
  const Case cases[] = {
      {"12 0 R", "12 0 R"},
      {"12 0 Rx", "12"},
      {"4294967296 0 R", "4294967296"},
      {"1 65536 R", "1"},
      {".5", ".5"},
      {"5.", "5."},
      {"1e5", ""},
      {"--1", "--1"},
      {"/A#42", "/AB"},
      {"/A#4", "/A#234"},
      {"/", "/"},
      {"(a(b)\\))", "(a(b)\\))"},
      {"(open", ""},
      {"<</A 1 /A 2>>", "<</A 2>>"},
      {"<</A 1 /B 2 /A 3>>", "<</B 2/A 3>>"},
      {"null", "null"},
      {"nul", ""},
  };
  for (const auto& c : cases) {
    auto o = lex(c.in);
    // No object is written as empty text, so an empty expectation can stand for failure.
    if (c.out.empty()) {
      EXPECT_FALSE(o) << c.in;
    } else {
      ASSERT_TRUE(o) << c.in;
      EXPECT_EQ(text_of(*o), c.out) << c.in;
    }
  }
  // A token may be kept as a number and still have no integer value: the two signs survive in the
  // text but don't convert.
  EXPECT_FALSE(ws::Obj{ws::Obj::Number{"--1"}}.int_value());
  EXPECT_EQ(ws::Obj{ws::Obj::Number{"+7"}}.int_value(), 7);
}

TEST(SheetsLexer, NestingStopsAtSixtyFourLevels) {
  // The outermost array is read at depth 0, so 64 brackets put the 1 at depth 64, the deepest one
  // accepted. One more bracket is refused.
  std::string ok = std::string(64, '[') + "1" + std::string(64, ']');
  std::string deep = std::string(65, '[') + "1" + std::string(65, ']');
  EXPECT_TRUE(lex(ok));
  EXPECT_FALSE(lex(deep));
}

TEST(SheetsLexer, DictionaryKeysAreNotObjects) {
  // The dictionary and its two values are three objects; the keys are names
  // that count towards the token bytes only.
  const std::string_view text = "<</A 1 /B#43 (x)>>";
  // The third argument limits the number of objects, here to exactly what the text needs.
  ws::Lexer three(text, 0, 3, 1 << 20);
  auto o = three.object(0);
  ASSERT_TRUE(o);
  EXPECT_EQ(text_of(*o), "<</A 1/BC (x)>>");
  EXPECT_EQ(three.objects(), 3u);
  // Key A, value 1, key B#43 and string (x). The key counts its four source bytes, not the two of
  // the decoded name BC.
  EXPECT_EQ(three.bytes(), 1u + 1u + 4u + 3u);
  // With room for one object less, the reading fails and over() tells that the limit was the
  // cause, not the syntax.
  ws::Lexer two(text, 0, 2, 1 << 20);
  EXPECT_FALSE(two.object(0));
  EXPECT_TRUE(two.over());
  // A dictionary at the deepest level still holds keys; its values are one
  // level too deep.
  EXPECT_TRUE(lex(std::string(64, '[') + "<<>>" + std::string(64, ']')));
  EXPECT_FALSE(lex(std::string(64, '[') + "<</A 1>>" + std::string(64, ']')));
}

TEST(SheetsStreams, LengthIsTrustedOnlyWhenEndstreamFollows) {
  // Length 99 reaches past the end of the text. The data then ends at the endstream keyword, and
  // the line end before it is not part of the stream.
  const std::string file = "1 0 obj\n<</Length 99>>\nstream\r\nabc\r\nendstream\nendobj\n";
  ws::ParseBudget budget;
  auto o = ws::indirect(file, 0, budget);
  ASSERT_TRUE(o && o->stream);
  EXPECT_EQ(*o->stream, "abc");
}

TEST(SheetsStreams, PngPredictorRowsDecodeByTheirOwnType) {
  // Two columns of one byte make rows of three bytes, the filter type first. Predictor 12 doesn't
  // fix the type, since each row names its own.
  ws::Pairs params{{"Predictor", ws::Obj{ws::Obj::Number{"12"}}}, {"Columns", ws::Obj{ws::Obj::Number{"2"}}}};
  // Row 1 type 1 (left), row 2 type 2 (up).
  std::vector<std::uint8_t> data{1, 5, 1, 2, 1, 1};
  auto out = ws::unpredict(data, &params, 1 << 20);
  ASSERT_TRUE(out);
  // Row 1 adds the byte to the left: 5, then 1 + 5 = 6. Row 2 adds the byte above: 1 + 5 = 6, then
  // 1 + 6 = 7.
  EXPECT_EQ(*out, (std::vector<std::uint8_t>{5, 6, 6, 7}));
  // Predictor 2, the TIFF one, is refused and not passed through undecoded.
  ws::Pairs tiff{{"Predictor", ws::Obj{ws::Obj::Number{"2"}}}};
  EXPECT_FALSE(ws::unpredict(data, &tiff, 1 << 20));
}

namespace {

// Objects 1..n written one after another, with the reader's entries set by
// hand so that each case can aim an entry anywhere.
struct Objects {
  std::string text;
  std::vector<std::size_t> offsets;
  void add(std::string_view body) {
    // The offset is stored first, so the size of the list is already the number of the object
    // being written, starting at 1.
    offsets.push_back(text.size());
    text += fmt::format("{} 0 obj\n{}\nendobj\n", offsets.size(), body);
  }
  // Builds the entries directly, without a cross-reference section in the text. The tests can then
  // change or add an entry before resolving.
  ws::Reader reader() const {
    ws::Reader r(text);
    for (std::size_t i = 0; i < offsets.size(); ++i)
      r.entries[static_cast<std::uint32_t>(i + 1)] = ws::Entry{ws::Entry::Kind::Offset, offsets[i], 0, 0};
    return r;
  }
};

ws::Obj ref(std::uint32_t n) { return ws::Obj{ws::Ref{n, 0}}; }

}  // namespace

TEST(SheetsReferences, ChainsOfSevenResolveAndHeadersMustMatch) {
  Objects o;
  // Objects 1 to 7 each hold only a reference to the next one, and 8 holds the value. Starting at
  // 2 visits seven objects, 2 to 8; starting at 1 visits eight and is one too many.
  for (int n = 1; n < 8; ++n) o.add(fmt::format("{} 0 R", n + 1));
  o.add("42");                                    // 8
  o.add("[612 792 0 +0.5]");                      // 9
  o.add("[1 2 3]");                               // 10
  o.add("[0 0 (x) 1]");                           // 11
  o.add("[0 0 8 0 R 10]");                        // 12
  auto r = o.reader();
  EXPECT_EQ(r.resolve(ref(2)), (ws::Obj{ws::Obj::Number{"42"}}));  // seven steps
  EXPECT_FALSE(r.resolve(ref(1)));                                  // eight
  // An object that is not a reference resolves to itself.
  EXPECT_EQ(r.resolve(ws::Obj{ws::Obj::Number{"7"}}), (ws::Obj{ws::Obj::Number{"7"}}));
  // An entry whose header names another object, and a number without one.
  r.entries[20] = r.entries[8];
  // Entry 20 leads to text that begins with "8 0 obj", so the number in the header contradicts the
  // one asked for.
  EXPECT_FALSE(r.resolve(ref(20)));
  EXPECT_FALSE(r.resolve(ref(21)));

  const ws::Obj boxed = ref(9);
  // The corners are stored in reverse and come back sorted: left 0, bottom 0.5, right 612, top
  // 792.
  EXPECT_EQ(r.rect(&boxed), (ws::Rect{0, 0.5, 612, 792}));
  // Object 10 has three elements and object 11 has a string among its four; neither makes a
  // rectangle.
  for (std::uint32_t bad : {10u, 11u}) {
    const ws::Obj box = ref(bad);
    EXPECT_FALSE(r.rect(&box)) << bad;
  }
  const ws::Obj through = ref(12);
  // The elements may be references themselves: the third is object 8, so the right edge is 42.
  EXPECT_EQ(r.rect(&through), (ws::Rect{0, 0, 42, 10}));
  EXPECT_FALSE(r.rect(nullptr));

  EXPECT_FALSE(ws::Obj{ws::Obj::Number{"+-1"}}.int_value());
  EXPECT_EQ(ws::Obj{ws::Obj::Number{"-12"}}.int_value(), -12);
}

TEST(SheetsStreams, DamagedAndHeaderlessFlateAndFilterKinds) {
  std::string text;
  for (int i = 0; i < 400; ++i) text += fmt::format("line {} of the sheet\n", i);
  const std::vector<std::uint8_t> plain(text.begin(), text.end());
  // Encoded once and then cut in different ways below, so that every block works on the same known
  // text.
  const auto zlib = quarn_filters::flate::encode(plain);
  auto as_view = [](const std::vector<std::uint8_t>& v) {
    return std::string_view(reinterpret_cast<const char*>(v.data()), v.size());
  };
  const ws::Pairs flate{{"Filter", ws::Obj{ws::Obj::Name{"FlateDecode"}}}};
  {
    ws::ParseBudget budget;
    auto out = ws::decode(flate, as_view(zlib), budget);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, plain);
    // The budget is charged with the decoded size, not with the size of the compressed input.
    EXPECT_EQ(budget.decoded, plain.size());
  }
  {
    // The end cut off: what was decoded before the damage stands.
    const std::vector<std::uint8_t> cut(zlib.begin(), zlib.end() - 40);
    ws::ParseBudget budget;
    auto out = ws::decode(flate, as_view(cut), budget);
    ASSERT_TRUE(out);
    ASSERT_FALSE(out->empty());
    // Both bounds matter: something was decoded, yet less than the whole, and the next line checks
    // that it is an unaltered beginning of the text.
    EXPECT_LT(out->size(), plain.size());
    EXPECT_TRUE(std::equal(out->begin(), out->end(), plain.begin()));
  }
  {
    // Raw DEFLATE without the zlib header and checksum reads on the
    // second try, under the abbreviation too.
    const std::vector<std::uint8_t> raw(zlib.begin() + 2, zlib.end() - 4);
    // The filter is given here as an array of one name, the other form that the entry can take.
    const ws::Pairs fl{{"Filter", ws::Obj{ws::Obj::Array{ws::Obj{ws::Obj::Name{"Fl"}}}}}};
    ws::ParseBudget budget;
    auto out = ws::decode(fl, as_view(raw), budget);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out, plain);
  }
  {
    ws::ParseBudget budget;
    const ws::Pairs none{{"Filter", ws::Obj{ws::Obj::Array{}}}};
    // An empty filter array means no filter, and the data comes back unchanged.
    EXPECT_EQ(ws::decode(none, "abc", budget), (ws::Bytes{'a', 'b', 'c'}));
    // decode gets no reader and so can't follow a reference; a filter given as one is refused.
    const ws::Pairs by_ref{{"Filter", ref(3)}};
    EXPECT_FALSE(ws::decode(by_ref, "abc", budget));
    // A chain of two filters is refused even though each is supported alone.
    const ws::Pairs two{{"Filter", ws::Obj{ws::Obj::Array{ws::Obj{ws::Obj::Name{"FlateDecode"}},
                                                          ws::Obj{ws::Obj::Name{"FlateDecode"}}}}}};
    EXPECT_FALSE(ws::decode(two, as_view(zlib), budget));
    // The refusals above concern the filters, so they must not mark the budget as used up.
    EXPECT_FALSE(budget.over);
    // Once over, the budget refuses every later decoding.
    budget.over = true;
    EXPECT_FALSE(ws::decode(none, "abc", budget));
  }
}

TEST(SheetsRead, UserUnitMustReadAsOne) {
  const std::string refused = "the print-ready PDF could not be read for printing: "
                              "nondefault or invalid UserUnit is not supported";
  // The value must be a number equal to one, however it is written: a sign, a bare point or
  // padding zeros make no difference. A string holding 1 is not a number and is refused like 2 or
  // 0.
  const std::pair<const char*, bool> cases[] = {
      {"1", true},    {"1.0", true}, {"+1", true},  {"1.", true},  {"01.000", true},
      {"1.5", false}, {"0", false},  {"-1", false}, {"2", false},  {"(1)", false}, {"/One", false},
  };
  for (const auto& [value, reads] : cases) {
    Pdf pdf;
    pdf.add("<</Type /Catalog /Pages 2 0 R>>");
    pdf.add("<</Type /Pages /Kids [3 0 R] /Count 1>>");
    pdf.add(std::string("<</Type /Page /Parent 2 0 R /UserUnit ") + value + ">>");
    auto bytes = pdf.bytes();
    auto read = ws::read(bytes);
    EXPECT_EQ(read.has_value(), reads) << value;
    // Asks for the error text only when there is one; a reading that wrongly succeeds has already
    // been reported by the line above.
    if (!reads && !read) {
      EXPECT_EQ(read.error(), refused) << value;
    }
  }
}

TEST(SheetsRead, InheritedBoxesRotationAndAnnotations) {
  Pdf pdf;
  pdf.add("<</Type /Catalog /Pages 2 0 R>>");
  // The parent supplies a box with its corners reversed and a negative rotation. The sheets should
  // see 0 0 612 792 and, where they inherit it, 270.
  pdf.add("<</Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /MediaBox [612 792 0 0] /Rotate -90>>");
  // A null MediaBox counts as absent, so this page takes the parent's box.
  pdf.add("<</Type /Page /Parent 2 0 R /MediaBox null /Annots [6 0 R]>>");
  // 45 is no quarter turn and reads as 0; the page's own entry still hides the parent's -90. The
  // crop box starts at x = 700, right of a sheet 612 wide, so nothing overlaps and the media box
  // is used.
  pdf.add("<</Type /Page /Parent 2 0 R /Rotate 45 /CropBox [700 700 800 800] /Annots [7 0 R]>>");
  // A box without area is treated like a missing one and the inherited box applies.
  pdf.add("<</Type /Page /Parent 2 0 R /MediaBox [0 0 0 0] /UserUnit 1.0>>");
  // Flag 4 is Print. The next annotation has 6, which is Print and Hidden together, so its sheet
  // is not reported as printable.
  pdf.add("<</Type /Annot /F 4>>");
  pdf.add("<</Type /Annot /F 6>>");
  auto bytes = pdf.bytes();
  auto read = ws::read(bytes);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->sheets.size(), 3u);
  EXPECT_EQ(read->sheets[0].media_box, (ws::Rect{0, 0, 612, 792}));
  EXPECT_EQ(read->sheets[0].rotate, 270u);
  EXPECT_TRUE(read->sheets[0].annotations_printable);
  EXPECT_TRUE(read->sheets[0].has_annotations);
  EXPECT_EQ(read->sheets[1].rotate, 0u);
  EXPECT_EQ(read->sheets[1].crop_box, read->sheets[1].media_box);
  EXPECT_FALSE(read->sheets[1].annotations_printable);
  EXPECT_EQ(read->sheets[2].media_box, (ws::Rect{0, 0, 612, 792}));
  // Seven objects were added, so 8 is the first number free for an update.
  EXPECT_EQ(read->next_number, 8u);
  EXPECT_EQ(read->sheets[0].reference, (ws::Ref{3, 0}));
}

TEST(SheetsRead, ARealRotationIsNoneAndAReferencedContentArrayIsWrittenIn) {
  Pdf pdf;
  pdf.add("<</Type /Catalog /Pages 2 0 R>>");
  pdf.add("<</Type /Pages /Kids [3 0 R] /Count 1>>");
  // The rotation is a real number, not an integer, and therefore doesn't count although its value
  // would be a quarter turn.
  pdf.add("<</Type /Page /Parent 2 0 R /Contents 4 0 R /Rotate 90.0>>");
  pdf.add("[5 0 R]");
  pdf.add("<</Length 8>>\nstream\n0 0 m S\n\nendstream");
  auto bytes = pdf.bytes();
  auto read = ws::read(bytes);
  ASSERT_TRUE(read) << read.error();
  ASSERT_EQ(read->sheets.size(), 1u);
  EXPECT_EQ(read->sheets[0].rotate, 0u);
  const auto& page = read->sheets[0].page;
  ASSERT_FALSE(page.empty());
  // The page dictionary now holds the array itself in place of the reference to object 4, appended
  // as the last entry. Its elements remain references.
  EXPECT_EQ(page.back().first, "Contents");
  ASSERT_TRUE(page.back().second.array());
  EXPECT_EQ(text_of(page.back().second), "[5 0 R]");
}

TEST(SheetsRead, RefusalsNameTheirReason) {
  const std::string prefix = "the print-ready PDF could not be read for printing: ";
  // Puts the two bodies in as objects 2 and 3 behind a catalog, so each case below writes only the
  // node and the page it is about, and object 9 is a number that doesn't exist.
  auto with_pages = [](std::string pages, std::string page) {
    Pdf pdf;
    pdf.add("<</Type /Catalog /Pages 2 0 R>>");
    pdf.add(std::move(pages));
    pdf.add(std::move(page));
    return pdf.bytes();
  };
  struct Case {
    std::vector<std::uint8_t> bytes;
    std::string reason;
  };
  // Offset 3 lies inside the header line, where no cross-reference section begins, so the start is
  // found but what it leads to can't be read.
  std::string garbage = "%PDF-1.7\nstartxref\n3\n%%EOF\n";
  std::string none = "%PDF-1.7\n";
  Pdf no_pages;
  no_pages.add("<</Type /Catalog>>");
  // Each case has a single defect and the whole message is compared. Listing object 3 twice counts
  // as a loop even without a cycle, which is why copies need separate page objects. A tree without
  // pages has a message of its own, outside the common prefix.
  const Case cases[] = {
      {{none.begin(), none.end()}, prefix + "no cross-reference table"},
      {{garbage.begin(), garbage.end()}, prefix + "the cross-reference table is damaged"},
      {no_pages.bytes(), prefix + "no page tree"},
      {with_pages("<</Type /Pages /Kids [3 0 R 3 0 R] /Count 2>>", "<</Type /Page>>"), prefix + "the page tree loops"},
      {with_pages("<</Type /Pages /Kids [9 0 R] /Count 1>>", "<</Type /Page>>"), prefix + "a page is missing"},
      {with_pages("<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /UserUnit 2>>"),
       prefix + "nondefault or invalid UserUnit is not supported"},
      {with_pages("<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Contents [1]>>"),
       prefix + "a content array must contain stream references"},
      {with_pages("<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Contents <<>>>>"),
       prefix + "page content must be a stream or an array of streams"},
      {with_pages("<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Contents 9 0 R>>"),
       prefix + "page content is missing"},
      {with_pages("<</Type /Pages /Kids [] /Count 0>>", "<<>>"), "the print-ready PDF has no pages"},
      {with_pages("<</Type /Pages /Kids [3 0 R] /Count 1>>", "<</Type /Page /Length 2>>\nstream\nxx\nendstream"),
       prefix + "a page object is a stream"},
  };
  for (const auto& c : cases) {
    auto r = ws::read(c.bytes);
    ASSERT_FALSE(r) << c.reason;
    EXPECT_EQ(r.error(), c.reason);
  }
  Pdf no_catalog;
  no_catalog.add("<</Type /Pages /Kids [] /Count 0>>");
  auto nc = no_catalog.bytes();
  std::string text(nc.begin(), nc.end());
  // Both texts are 11 bytes long, so nothing after them moves. Root then names an object the file
  // doesn't have.
  text.replace(text.find("/Root 1 0 R"), 11, "/Root 9 0 R");
  std::vector<std::uint8_t> missing_root(text.begin(), text.end());
  EXPECT_EQ(ws::read(missing_root).error(), prefix + "no document catalog");
  // Sixty-five levels of page-tree nodes.
  Pdf deep;
  deep.add("<</Type /Catalog /Pages 2 0 R>>");
  // Node i is object i + 2 and its only kid is object i + 3, so the chain ends at object 67, whose
  // kid is the page added next as object 68.
  for (int i = 0; i < 66; ++i) deep.add(fmt::format("<</Type /Pages /Kids [{} 0 R] /Count 1>>", i + 3));
  deep.add("<</Type /Page>>");
  EXPECT_EQ(ws::read(deep.bytes()).error(), prefix + "the page tree is too deep or too large");
}

TEST(SheetsRead, ObjectStreamsAsQpdfWritesThem) {
  if (!qpdf_available()) GTEST_SKIP() << "qpdf is not installed";
  auto bytes = sheets_pdf(3, 842, 595).bytes();
  auto dir = std::filesystem::temp_directory_path();
  auto in = dir / "weft_print_objstm_in.pdf", out = dir / "weft_print_objstm_out.pdf";
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // qpdf packs the objects into object streams. Entries for packed objects exist only in
  // cross-reference streams, so this also changes the form of the newest section.
  ASSERT_EQ(std::system(fmt::format("qpdf --object-streams=generate '{}' '{}'", in.string(), out.string()).c_str()), 0);
  std::ifstream f(out, std::ios::binary);
  std::vector<std::uint8_t> packed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
  std::filesystem::remove(in);
  std::filesystem::remove(out);
  auto read = ws::read(packed);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->newest_xref_is_stream);
  ASSERT_EQ(read->sheets.size(), 3u);
  EXPECT_EQ(read->sheets[2].media_box, (ws::Rect{0, 0, 842, 595}));
  // A turned sheet of a packed file is an update qpdf accepts.
  const ws::Edit turn[] = {{1, 90}};
  auto turned = read->write(turn, std::nullopt);
  ASSERT_TRUE(turned && *turned);
  // The turned page was inside an object stream; the update writes it as a plain object under the
  // same number, and that newer entry must be the one found.
  EXPECT_EQ(ws::read(**turned)->sheets[1].rotate, 90u);
  EXPECT_EQ(qpdf_check(**turned), 0);
}

TEST(SheetsRead, CrossReferenceStreamsAndPrevChains) {
  auto pdf = sheets_pdf(2, 612, 792, true);
  auto bytes = pdf.bytes();
  auto read = ws::read(bytes);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->newest_xref_is_stream);
  EXPECT_EQ(read->sheets.size(), 2u);
  // An update in a table over the stream: both are read, newest first,
  // and a Prev back to the update itself would end the chain.
  std::string s(bytes.begin(), bytes.end());
  // Adding 10 skips the nine letters of the last startxref and its line feed, and stoul stops at
  // the end of the number.
  const std::size_t old = std::stoul(s.substr(s.rfind("startxref") + 10));
  // The string has not grown yet when its size is taken, so that value is the offset of the new
  // table. The table lists only object 0, so the sheets must come from the older stream that Prev
  // leads to.
  s += fmt::format("xref\n0 1\n0000000000 65535 f\r\ntrailer\n<</Size 7 /Root 1 0 R /Prev {}>>\nstartxref\n{}\n%%EOF\n",
                   old, s.size());
  std::vector<std::uint8_t> updated(s.begin(), s.end());
  auto again = ws::read(updated);
  ASSERT_TRUE(again) << again.error();
  // The form of the newest section decides, not that of the one it continues.
  EXPECT_FALSE(again->newest_xref_is_stream);
  EXPECT_EQ(again->sheets.size(), 2u);
}

TEST(SheetsRead, AHybridFileTakesTheStreamsEntryOverTheTables) {
  // An update whose table gives the page one box and whose XRefStm stream
  // gives the same object number another.
  for (bool with_stream : {true, false}) {
    auto bytes = sheets_pdf(1, 612, 792).bytes();
    std::string s(bytes.begin(), bytes.end());
    const std::size_t old = std::stoul(s.substr(s.rfind("startxref") + 10));
    const std::size_t in_table = s.size();
    // Two versions of object 3 follow each other and differ only in the box, so the box that is
    // read tells which entry was used.
    s += "3 0 obj\n<</Type /Page /Parent 2 0 R /MediaBox [0 0 100 100] /Contents 4 0 R>>\nendobj\n";
    const std::size_t in_stream = s.size();
    s += "3 0 obj\n<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R>>\nendobj\n";
    const std::size_t stm = s.size();
    // Type 1 and a four-byte offset, high byte first; each conversion to char keeps the low eight
    // bits. The generation has width 0 in W and takes no bytes, so the row is 5 bytes, as Length
    // says.
    std::string row{'\x01', char(in_stream >> 24), char(in_stream >> 16), char(in_stream >> 8), char(in_stream)};
    s += "5 0 obj\n<</Type /XRef /W [1 4 0] /Index [3 1] /Size 6 /Length 5>>\nstream\n" + row +
         "\nendstream\nendobj\n";
    const std::size_t table = s.size();
    // The table points object 3 at the first version, and startxref leads to the table. The stream
    // is reached through XRefStm alone, which the second round leaves out as a control.
    s += fmt::format("xref\n3 1\n{:010} 00000 n\r\ntrailer\n<</Size 6 /Root 1 0 R /Prev {}{}>>\nstartxref\n{}\n%%EOF\n",
                     in_table, old, with_stream ? fmt::format(" /XRefStm {}", stm) : "", table);
    const std::vector<std::uint8_t> file(s.begin(), s.end());
    auto read = ws::read(file);
    ASSERT_TRUE(read) << read.error();
    ASSERT_EQ(read->sheets.size(), 1u);
    const double side = with_stream ? 200 : 100;
    EXPECT_EQ(read->sheets[0].media_box, (ws::Rect{0, 0, side, side})) << with_stream;
    // A stream named by a table doesn't change the form of the section: an update of this file
    // would be a table again.
    EXPECT_FALSE(read->newest_xref_is_stream);
  }
}

TEST(SheetsRead, AStreamWithFewerRowsThanItsIndexReadsTheRowsPresent) {
  // The newest section announces objects 3 and 4 and holds a row for 3 only.
  auto bytes = sheets_pdf(1, 612, 792).bytes();
  std::string s(bytes.begin(), bytes.end());
  const std::size_t old = std::stoul(s.substr(s.rfind("startxref") + 10));
  const std::size_t page = s.size();
  s += "3 0 obj\n<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Contents 4 0 R>>\nendobj\n";
  const std::size_t stm = s.size();
  std::string row{'\x01', char(page >> 24), char(page >> 16), char(page >> 8), char(page)};
  // Index announces two objects from number 3 on, while the data is a single row of 5 bytes.
  // Object 3 takes the new entry, and object 4, the page's content, has to be found through Prev.
  s += fmt::format("5 0 obj\n<</Type /XRef /W [1 4 0] /Index [3 2] /Size 6 /Root 1 0 R /Prev {} /Length 5>>\nstream\n",
                   old) +
       row + fmt::format("\nendstream\nendobj\nstartxref\n{}\n%%EOF\n", stm);
  const std::vector<std::uint8_t> file(s.begin(), s.end());
  auto read = ws::read(file);
  ASSERT_TRUE(read) << read.error();
  EXPECT_TRUE(read->newest_xref_is_stream);
  ASSERT_EQ(read->sheets.size(), 1u);
  EXPECT_EQ(read->sheets[0].media_box, (ws::Rect{0, 0, 200, 200}));
}

TEST(SheetsPlan, QuarterTurnsAndOnePaperSize) {
  auto bytes = sheets_pdf(1, 842, 595).bytes();
  auto read = ws::read(bytes);
  ASSERT_TRUE(read);
  auto edits = ws::plan(*read, 595, 842);
  ASSERT_TRUE(edits);
  // A landscape sheet on portrait paper turns by 270; on landscape paper, in the next line, it
  // fits and the plan is empty.
  EXPECT_EQ(*edits, (std::vector<ws::Edit>{{0, 270}}));
  EXPECT_EQ(ws::plan(*read, 842, 595)->size(), 0u);
  // The tolerance is half a point: 842 against 841.6 differs by 0.4 and passes, 841.4 differs by
  // 0.6 and fails. In the message both widths round to 11.69 in, since 842 / 72 is 11.694 and
  // 841.4 / 72 is 11.686.
  EXPECT_TRUE(ws::plan(*read, 841.6, 595));
  EXPECT_EQ(ws::plan(*read, 841.4, 595).error(),
            "Windows prints one paper size per job: sheet 1 is 11.69 × 8.26 in, the job's paper 11.69 × 8.26 in; "
            "print the sheets of each size separately");
  EXPECT_EQ(ws::plan(*read, 0, 595).error(), "the printer reported a paper size that is not usable");
}

TEST(SheetsWrite, TurnedSheetsAreAnUpdateOfTheFile) {
  // Runs with both forms of cross-reference section, because the writer has a separate path for
  // each.
  for (bool stream : {false, true}) {
    auto bytes = sheets_pdf(2, 842, 595, stream).bytes();
    auto read = ws::read(bytes);
    ASSERT_TRUE(read) << read.error();
    auto none = read->write({}, std::nullopt);
    ASSERT_TRUE(none && *none);
    EXPECT_EQ(**none, bytes);  // the file goes as it is
    const ws::Edit turn[] = {{0, 90}, {1, 90}};
    auto out = read->write(turn, std::nullopt);
    ASSERT_TRUE(out && *out);
    // The update may only append: every original byte must still be at its place, or the offsets
    // in the older section would be wrong.
    ASSERT_TRUE(std::equal(bytes.begin(), bytes.end(), (*out)->begin()));
    auto back = ws::read(**out);
    ASSERT_TRUE(back) << back.error();
    EXPECT_EQ(back->sheets[0].rotate, 90u);
    EXPECT_EQ(back->sheets[1].rotate, 90u);
    EXPECT_EQ(back->newest_xref_is_stream, stream);
    if (qpdf_available()) {
      EXPECT_EQ(qpdf_check(**out), 0);
    }
    // The file has two sheets, so index 5 is refused with a message before any output is returned.
    const ws::Edit bad[] = {{5, 90}};
    EXPECT_EQ(read->write(bad, std::nullopt).error(), "the print-ready PDF can't be fitted to the paper: no such sheet");
  }
}

TEST(SheetsWrite, AFileWithoutAFinalLineFeedGetsOneOnlyBeforeAnUpdate) {
  auto bytes = sheets_pdf(1, 842, 595).bytes();
  ASSERT_EQ(bytes.back(), '\n');
  // Takes the final line feed away, so the file ends directly after %%EOF.
  bytes.pop_back();
  auto read = ws::read(bytes);
  ASSERT_TRUE(read) << read.error();
  auto none = read->write({}, std::nullopt);
  ASSERT_TRUE(none && *none);
  EXPECT_EQ(**none, bytes);
  const ws::Edit turn[] = {{0, 90}};
  auto out = read->write(turn, std::nullopt);
  ASSERT_TRUE(out && *out);
  ASSERT_GT((*out)->size(), bytes.size());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), (*out)->begin()));
  // The first byte after the original is the added line feed, which sets the new object apart from
  // %%EOF.
  EXPECT_EQ((**out)[bytes.size()], '\n');
  EXPECT_EQ(ws::read(**out)->sheets[0].rotate, 90u);
}

TEST(SheetsWrite, CollatedCopiesRepeatTheSheets) {
  auto bytes = sheets_pdf(3, 612, 792).bytes();
  auto read = ws::read(bytes);
  ASSERT_TRUE(read);
  // Three sheets are odd, so two-sided copies need a blank between them.
  auto out = read->write({}, ws::Repeat{2, true});
  ASSERT_TRUE(out && *out);
  auto back = ws::read(**out);
  ASSERT_TRUE(back) << back.error();
  // 1, 2, 3, blank, 1, 2, 3
  ASSERT_EQ(back->sheets.size(), 7u);
  EXPECT_FALSE(ws::get(back->sheets[3].page, "Contents"));
  // Sheets 0 and 4 are the first sheet of each copy. They are separate page objects that refer to
  // the same content.
  EXPECT_EQ(*ws::get(back->sheets[0].page, "Contents"), *ws::get(back->sheets[4].page, "Contents"));
  EXPECT_EQ(back->sheets[0].media_box, (ws::Rect{0, 0, 612, 792}));
  EXPECT_FALSE(ws::get(back->catalog, "PageLabels"));
  // The inherited resources became one object shared by every page.
  const ws::Obj* r0 = ws::get(back->sheets[0].page, "Resources");
  // The source has its resources on the tree node as a direct dictionary. The new tree doesn't
  // carry them, so each page must refer to the object made from them.
  ASSERT_TRUE(r0 && r0->ref());
  EXPECT_EQ(*ws::get(back->sheets[5].page, "Resources"), *r0);
  if (qpdf_available()) {
      EXPECT_EQ(qpdf_check(**out), 0);
    }
  // With an even number no blank is added: 4 × 2 = 8.
  auto four = sheets_pdf(4, 612, 792).bytes();
  auto read4 = ws::read(four);
  auto out4 = read4->write({}, ws::Repeat{2, true});
  EXPECT_EQ(ws::read(**out4)->sheets.size(), 8u);
}

TEST(SheetsWrite, CopiesAreDeclinedForAnnotationsAndEncryption) {
  Pdf pdf = sheets_pdf(2, 612, 792);
  // An empty dictionary is enough, because the writer looks only for the presence of the Encrypt
  // entry.
  auto encrypted = pdf.bytes(" /Encrypt <<>>");
  auto read = ws::read(encrypted);
  ASSERT_TRUE(read);
  auto out = read->write({}, ws::Repeat{2, false});
  // Two different results are checked here: the call succeeds, and the optional inside it is
  // empty, which is how copies are declined.
  ASSERT_TRUE(out);
  EXPECT_FALSE(*out);
  // Index 2 is object 3, the first page, and index 3 the second. Their content stream stays object
  // 5, so the references still hold.
  pdf.objects[2] = "<</Type /Page /Parent 2 0 R /Annots [] /Contents 5 0 R>>";
  pdf.objects[3] = "<</Type /Page /Parent 2 0 R /Annots [1 0 R] /Contents 5 0 R>>";
  auto annotated = pdf.bytes();
  auto read2 = ws::read(annotated);
  ASSERT_TRUE(read2);
  EXPECT_FALSE(*read2->write({}, ws::Repeat{2, false}));
}

TEST(SheetsWrite, NumbersAndNames) {
  EXPECT_EQ(ws::number(612), "612");
  EXPECT_EQ(ws::number(0.5), "0.5");
  // Rounded to four decimals, not cut off, which would give 1.2345.
  EXPECT_EQ(ws::number(1.23456), "1.2346");
  // Rounds to a negative zero, which must lose its sign.
  EXPECT_EQ(ws::number(-0.00001), "0");
  std::string name;
  ws::write_name(name, "A B#/\x80");
  // The space, the # and the slash are escaped, and so is the byte above ASCII; the letters stay
  // as they are.
  EXPECT_EQ(name, "/A#20B#23#2F#80");
}

TEST(SheetsRead, DamagedFilesGiveAMessageNeverACrash) {
  // Bytes flipped, cut and repeated across the whole file, the way damaged
  // downloads look; every reading ends in sheets or a message.
  auto good = sheets_pdf(3, 612, 792, true).bytes();
  auto table = sheets_pdf(2, 842, 595).bytes();
  // The fixed seed makes every run produce the same damage, so a failing round can be repeated.
  std::uint32_t seed = 12345;
  auto next = [&] {
    // Unsigned arithmetic wraps by definition, which the generator relies on. The low bits of such
    // a sequence repeat after short periods, so the lowest eight are dropped.
    seed = seed * 1664525u + 1013904223u;
    return seed >> 8;
  };
  for (int round = 0; round < 3000; ++round) {
    // Odd rounds damage the file with a cross-reference stream and even rounds the one with a
    // table, each time starting from a fresh copy.
    auto bytes = round % 2 ? good : table;
    const int changes = 1 + static_cast<int>(next() % 8);
    for (int c = 0; c < changes; ++c) {
      const std::size_t at = next() % bytes.size();
      switch (next() % 3) {
        case 0: bytes[at] = static_cast<std::uint8_t>(next()); break;
        // Cuts the file at that position but leaves at least one byte, since the next change takes
        // a remainder by the size.
        case 1: bytes.resize(std::max<std::size_t>(at, 1)); break;
        default: bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin(), bytes.begin() + std::min<std::size_t>(at, 64)); break;
      }
    }
    auto read = ws::read(bytes);
    if (read) {
      // A successful reading must contain at least one sheet. The writing that follows may
      // succeed, decline or fail; the test only requires that it returns.
      EXPECT_FALSE(read->sheets.empty());
      (void)read->write({}, ws::Repeat{2, true});
    } else {
      EXPECT_FALSE(read.error().empty());
    }
  }
}

}  // namespace QUARN_TEST_FILE
