// Cross-reference sections and the revision chain.

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::document;
using namespace quarn_cos::object;
using xref::XrefEntry;

namespace {

// Both overloads copy the bytes, so the buffer does not depend on the life of the text it was made
// from.
SharedBuffer share(std::string_view s) { return std::make_shared<const quarn_cos::Contents>(s.begin(), s.end()); }
SharedBuffer share(const quarn_testkit::Bytes& b) { return std::make_shared<const quarn_cos::Contents>(b.begin(), b.end()); }

// Owns the bytes and the section source that reads them. ss is given the address of buf, so a Src
// has to stay where it was built; copying or moving one would leave the new ss tied to the old
// buf.
struct Src {
  SharedBuffer buf;
  xref::SectionSource ss;
  explicit Src(std::string_view text, std::uint64_t header_offset = 0) : buf(share(text)) {
    ss = xref::SectionSource{*buf, &buf, 1073741824, header_offset, nullptr};
  }
};

// Objects 1 (catalog) and 2 (pages), with the offsets of each.
struct Body {
  std::string text = "%PDF-1.7\n";
  // Slot 0 stands for object 0, so off[n] is the offset of object n as long as objects are added
  // in number order.
  std::vector<std::size_t> off{0};
  Body() {
    add("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
    add("2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
  }
  void add(const std::string& s) {
    // The offset is taken before the text grows, so it marks the first digit of the object's
    // header.
    off.push_back(text.size());
    text += s;
  }
  std::string table(const std::string& eol = " \n") {
    // off.size() already counts object 0, so two added objects give the header "0 3". Call this
    // only after the last add, since later objects would be missing from it.
    std::string t = fmt::format("xref\n0 {}\n0000000000 65535 f{}", off.size(), eol);
    for (std::size_t i = 1; i < off.size(); ++i) t += fmt::format("{:010} 00000 n{}", off[i], eol);
    return t;
  }
};

TEST(Xref, TableEntryWidthsAndSpacing) {
  // A row is 18 characters before its line end, so these four endings give widths of 19, 20, 20
  // and 21 bytes. The compact reader must find the width from the data rather than assume 20.
  for (std::string eol : {"\n", " \n", "\r\n", " \r\n"}) {
    Body b;
    std::size_t at = b.text.size();
    std::string text = b.text + b.table(eol) + "trailer << /Size 3 /Root 1 0 R >>\n";
    Src s(text);
    auto c = Document::read_compact_section(s.ss, at);
    ASSERT_TRUE(c) << c.error().message();
    // The result has two layers: the outer one reports errors, the inner one tells whether the
    // section could be kept in compact form.
    ASSERT_TRUE(*c) << "compact for eol size " << eol.size();
    EXPECT_EQ((*c)->section.lookup(2, s.ss.bytes), XrefEntry::in_use(b.off[2], 0));
    EXPECT_EQ((*c)->section.lookup(0, s.ss.bytes), XrefEntry::free(65535));
    // Object 3 lies just past the range 0 to 2, and a lookup there must give no entry rather than
    // decode the trailer bytes that follow.
    EXPECT_EQ((*c)->section.lookup(3, s.ss.bytes), std::nullopt);
    EXPECT_EQ((*c)->section.max_number, 2u);
  }
  // Irregular spacing: only full reading.
  Body b;
  std::size_t at = b.text.size();
  // The extra newline makes the first row 21 bytes and leaves the others at 20, so no single row
  // width fits and rows cannot be reached by multiplication.
  std::string text = b.text + "xref\n0 3\n0000000000 65535 f \n\n" + fmt::format("{:010} 00000 n \n{:010} 00000 n \n", b.off[1], b.off[2]) +
                     "trailer << /Size 3 /Root 1 0 R >>\n";
  Src s(text);
  auto c = Document::read_compact_section(s.ss, at);
  ASSERT_TRUE(c);
  // An empty inner value is no failure; it sends the caller to the full reading below.
  EXPECT_FALSE(*c);
  xref::EntryMap m;
  std::vector<std::uint32_t> sus;
  std::uint64_t count = 0;
  std::vector<std::string> notes;
  auto f = Document::read_section(s.ss, at, m, sus, count, notes);
  ASSERT_TRUE(f) << f.error().message();
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(m.at(2), XrefEntry::in_use(b.off[2], 0));
}

// Rows written as writers write them and rows a little off that form: a
// lookup in the compact section and the full reading agree on each.
TEST(Xref, TableRowsReadAlikeByLookupAndFullReading) {
  struct Case {
    std::string row;
    std::optional<XrefEntry> entry;
  };
  // The odd rows pin down tolerance: generation 99999 is held to 65535, 4294967296 is 2^32 and
  // shows that offsets are wider than 32 bits, and a sign, a moved space or a newline between
  // fields does not change the values read.
  const Case cases[] = {
      {"0000000009 00000 n \n", XrefEntry::in_use(9, 0)},
      {"0000000009 00000 n\r\n", XrefEntry::in_use(9, 0)},
      {"0000000009 00000 n%\n", XrefEntry::in_use(9, 0)},
      {"0000000009 99999 n \n", XrefEntry::in_use(9, 65535)},
      {"0000000009 00007 f \n", XrefEntry::free(7)},
      {"4294967296 00001 n \n", XrefEntry::in_use(4294967296ULL, 1)},
      {"+000000009 00000 n \n", XrefEntry::in_use(9, 0)},
      {"0000000009  0002 n \n", XrefEntry::in_use(9, 2)},
      {"000000009 000003 n \n", XrefEntry::in_use(9, 3)},
      {" 000000009 00000 n\n", XrefEntry::in_use(9, 0)},
      {"0000000009 00000\nn\n", XrefEntry::in_use(9, 0)},
  };
  for (const auto& c : cases) {
    const std::string text = "%PDF-1.7\nxref\n0 2\n0000000000 65535 f \n" + c.row + "trailer << /Size 2 >>\n";
    Src s(text);
    // The header "%PDF-1.7" and its newline take nine bytes, so the section starts at offset 9,
    // here and in the other tests that pass 9.
    auto compact = Document::read_compact_section(s.ss, 9);
    ASSERT_TRUE(compact) << c.row << compact.error().message();
    ASSERT_TRUE(*compact) << c.row;
    EXPECT_EQ((*compact)->section.lookup(1, s.ss.bytes), c.entry) << c.row;
    xref::EntryMap m;
    std::vector<std::uint32_t> sus;
    std::uint64_t count = 0;
    std::vector<std::string> notes;
    auto full = Document::read_section(s.ss, 9, m, sus, count, notes);
    ASSERT_TRUE(full) << c.row << full.error().message();
    ASSERT_TRUE(m.contains(1)) << c.row;
    EXPECT_EQ(m.at(1), c.entry) << c.row;
  }
  // A type that runs on into other letters is no type: the whole reading
  // refuses it, and a lookup finds no entry.
  const std::string text = "%PDF-1.7\nxref\n0 2\n0000000000 65535 f \n0000000009 00000 nf\ntrailer << >>\n";
  Src s(text);
  xref::EntryMap m;
  std::vector<std::uint32_t> sus;
  std::uint64_t count = 0;
  std::vector<std::string> notes;
  auto full = Document::read_section(s.ss, 9, m, sus, count, notes);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().msg(), "bad xref entry");
}

TEST(Xref, TableErrors) {
  struct Case {
    std::string table;
    std::string message;
  };
  // In the first case the header promises three rows but two follow, so "trailer" is read as the
  // third and refused. In the fourth, two objects from 4294967295 would need a number beyond 32
  // bits.
  const Case cases[] = {
      {"xref\n0 3\n0000000000 65535 f \n0000000009 00000 n \ntrailer << >>", "bad xref entry"},
      {"xref\n0 1\n0000000000 65535 f \nstartxref", "bad xref subsection header"},
      {"xref\n0 1\n0000000000 65535 f \ntrailer 5", "trailer is not a dictionary"},
      {"xref\n4294967295 2\n", "invalid xref object range"},
      {"xref\n0 1\n0000000000 65535 x \n", "bad xref entry"},
  };
  for (const auto& c : cases) {
    Src s("%PDF-1.7\n" + c.table);
    xref::EntryMap m;
    std::vector<std::uint32_t> sus;
    std::uint64_t count = 0;
    std::vector<std::string> notes;
    auto f = Document::read_section(s.ss, 9, m, sus, count, notes);
    ASSERT_FALSE(f) << c.table;
    // msg() is the bare text; message() also carries the kind of error and the byte position.
    EXPECT_EQ(f.error().msg(), c.message) << c.table;
  }
}

TEST(Xref, SubsectionNumberedFromOne) {
  Body b;
  std::size_t at = b.text.size();
  // Taken literally, the header would make object 1 free and give object 2 the offset of object 1.
  // The opening free row with generation 65535 marks it as object 0's, so all numbers move down by
  // one.
  std::string text = b.text + fmt::format("xref\n1 3\n0000000000 65535 f \n{:010} 00000 n \n{:010} 00000 n \n", b.off[1], b.off[2]) +
                     "trailer << /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  auto d = Document::open(share(text));
  ASSERT_TRUE(d) << d.error().message();
  ASSERT_FALSE(d->repairs->empty());
  EXPECT_EQ(d->repairs->front(),
            fmt::format("xref subsection at {} is numbered from 1 but begins with object 0's entry; read from 0", at));
  EXPECT_TRUE(d->get(2, 0)->is_dict());
}

// Returns only the dictionary and stream; callers put "9 0 obj" before it and "endobj" after it.
// /Length comes from the rows, which are stored unfiltered and may hold zero bytes.
std::string xref_stream(const std::string& dict_entries, const Buffer& rows) {
  return fmt::format("<< /Type /XRef {} /Length {} >> stream\n", dict_entries, rows.size()) +
         std::string(rows.begin(), rows.end()) + "\nendstream";
}

TEST(Xref, StreamWidthsAndIndex) {
  auto read = [](const std::string& entries, const Buffer& rows) {
    std::string text = "%PDF-1.7\n9 0 obj " + xref_stream(entries, rows) + " endobj\n";
    Src s(text);
    xref::EntryMap m;
    std::vector<std::uint32_t> sus;
    std::uint64_t count = 0;
    std::vector<std::string> notes;
    auto f = Document::read_section(s.ss, 9, m, sus, count, notes);
    EXPECT_TRUE(f) << f.error().message();
    return m;
  };
  // /W [1 2 1] without /Index covers 0 to /Size - 1.
  auto m = read("/W [1 2 1] /Size 3", {0, 0, 0, 255, 1, 0, 10, 0, 2, 0, 5, 7});
  EXPECT_EQ(m.at(0), XrefEntry::free(255));
  EXPECT_EQ(m.at(1), XrefEntry::in_use(10, 0));
  EXPECT_EQ(m.at(2), XrefEntry::compressed(5, 7));
  // /W [0 3 0]: every row in use.
  m = read("/W [0 3 0] /Size 2", {0, 0, 9, 0, 0, 12});
  EXPECT_EQ(m.at(0), XrefEntry::in_use(9, 0));
  // /W [1 12 2] reads as 1 8 2.
  m = read("/W [1 12 2] /Size 1", {1, 0, 0, 0, 0, 0, 0, 0, 7, 0, 3});
  EXPECT_EQ(m.at(0), XrefEntry::in_use(7, 3));
  // /Index [0 5 3]: one pair; rows end early.
  m = read("/W [1 1 1] /Index [0 5 3]", {1, 4, 0, 1, 6, 0});
  EXPECT_EQ(m.size(), 2u);

  Src bad("%PDF-1.7\n9 0 obj " + xref_stream("/W [1 0 0] /Size 1", {1}) + " endobj\n");
  xref::EntryMap mm;
  std::vector<std::uint32_t> sus;
  std::uint64_t count = 0;
  std::vector<std::string> notes;
  bad.buf = share("%PDF-1.7\n9 0 obj << /Type /XRef /W [0 0 0] /Length 0 >> stream\n\nendstream endobj");
  // The byte view still refers to the first buffer, which the assignment above has released, so it
  // must be set again before reading.
  bad.ss.bytes = *bad.buf;
  auto f = Document::read_section(bad.ss, 9, mm, sus, count, notes);
  ASSERT_FALSE(f);
  EXPECT_EQ(f.error().message(), "syntax error at byte 9: xref stream row width 0");
}

TEST(Chain, RegularFileIsCompactWithoutNotes) {
  quarn_testkit::PdfBuilder pb;
  pb.add_page("");
  auto d = Document::open(share(pb.build()));
  ASSERT_TRUE(d);
  // sections() is set when the file is read in compact form and map() when the full pass was
  // needed; the tests use them to tell which path was taken.
  EXPECT_TRUE(d->xref->sections());
  EXPECT_TRUE(d->repairs->empty());
}

TEST(Chain, SmallSizeForcesTheFullPass) {
  Body b;
  std::size_t at = b.text.size();
  // The table holds rows for objects 0 to 2 while /Size 2 admits only 0 and 1. That rules out the
  // compact form but is not worth a repair note.
  std::string text = b.text + b.table() + "trailer << /Size 2 /Root 1 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  auto d = Document::open(share(text));
  ASSERT_TRUE(d);
  EXPECT_TRUE(d->xref->map());
  EXPECT_TRUE(d->repairs->empty());
}

TEST(Chain, LoopsPrevReferencesAndBadPrev) {
  Body b;
  std::size_t first = b.text.size();
  std::size_t second = 0;
  // Build with exact offsets: the second section points back at the first.
  std::string sec1 = b.table() + "trailer << /Size 3 /Root 1 0 R /Prev ";
  std::string tail = " >>\n";
  std::string sec2 = "xref\n0 1\n0000000000 65535 f \ntrailer << /Size 3 /Prev " + std::to_string(first) + " >>\n";
  // The second section's offset depends on how many digits it is itself written with, so each
  // digit count is tried until it agrees. Here the first section is at 110 and the sum is 220 +
  // digits: 221 and 222 do not have one and two digits, but 223 has three, so the search stops
  // there.
  for (int digits = 1; digits < 12; ++digits) {
    second = first + sec1.size() + digits + tail.size();
    if (std::to_string(second).size() == static_cast<std::size_t>(digits)) break;
  }
  std::string text = b.text + sec1 + std::to_string(second) + tail + sec2 + "startxref\n" + std::to_string(first) + "\n%%EOF\n";
  auto d = Document::open(share(text));
  ASSERT_TRUE(d) << d.error().message();
  // startxref leads to the first section, that one to the second, and the second back again. Each
  // is read once and the return is noted, so the file still opens.
  EXPECT_EQ(d->revisions->size(), 2u);
  ASSERT_EQ(d->repairs->size(), 1u);
  EXPECT_EQ(d->repairs->front(), fmt::format("cross-reference chain loops at offset {}; stopped", first));

  // /Prev as a reference to an object that does not exist: read as offset.
  std::string pref = b.text;
  std::size_t at = pref.size();
  pref += b.table() + "trailer << /Size 3 /Root 1 0 R /Prev 1234 0 R >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  std::vector<std::string> notes;
  Src s(pref);
  // The chain is read directly, not through open, because the notes gathered before the failure
  // remain in the caller's vector and can be checked.
  auto chain = Document::read_xref_chain(s.ss, notes);
  ASSERT_FALSE(chain);  // nothing at 1234
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], fmt::format("the trailer at {} gives /Prev as the reference 1234 0 R; reading it as offset 1234", at));

  std::string pname = b.text;
  at = pname.size();
  // A /Prev that is a name cannot be read as an offset at all. The newest section is still good,
  // so the file opens and only the older part of the chain is given up.
  pname += b.table() + "trailer << /Size 3 /Root 1 0 R /Prev /X >>\nstartxref\n" + std::to_string(at) + "\n%%EOF\n";
  auto d3 = Document::open(share(pname));
  ASSERT_TRUE(d3);
  EXPECT_EQ(d3->repairs->front(),
            fmt::format("the trailer at {} has a /Prev that is not an offset; the sections before it are unreachable", at));
}

TEST(Chain, OffsetsCountedFromTheHeaderAreRetried) {
  quarn_testkit::PdfBuilder pb;
  pb.add_page("");
  auto bytes = pb.build();
  std::string junk(100, 'j');
  // The junk goes in after the file is built, so every offset written in it, startxref included,
  // is now 100 too small.
  bytes.insert(bytes.begin(), junk.begin(), junk.end());
  auto d = Document::open(share(bytes));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->header_offset, 100u);
  ASSERT_FALSE(d->repairs->empty());
  auto named = quarn_testkit::startxref_of(bytes).value();
  // rfind with start position 0 can match only at the beginning, so this is a prefix check; the
  // reason inside the brackets is left open.
  EXPECT_EQ(d->repairs->front().rfind(fmt::format("xref at {} unreadable (", named), 0), 0u) << d->repairs->front();
  EXPECT_NE(d->repairs->front().find("); retrying relative to the header"), std::string::npos);
  EXPECT_TRUE(d->revisions->front().relative_to_header);
  // Finding the section is not enough: object offsets need the same shift of 100, which fetching
  // the catalog proves.
  EXPECT_TRUE(d->get(*d->root())->is_dict());
}

// An update opened after the document it was written from reads the older
// sections from that document's reading: it reads exactly as a fresh
// opening of the same bytes, for chains of one section and of several,
// tables and streams, and for earlier readings with notes, which are not
// taken (bytes before the header, a loop, an entry past the end).
TEST(Chain, AnUpdateOpenedAfterItsPriorReadsAsAFreshOpening) {
  std::vector<std::pair<std::string, std::string>> priors;
  {
    Body b;
    const std::size_t at = b.text.size();
    priors.emplace_back("one table", b.text + b.table() + fmt::format("trailer << /Size 3 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", at));
  }
  {
    Body b;
    const std::size_t first = b.text.size();
    b.text += b.table("\r\n") + "trailer << /Size 3 /Root 1 0 R >>\nstartxref\n" + std::to_string(first) + "\n%%EOF\n";
    // Object 2 is added a second time, so off.back() is its newer offset while off[2] still holds
    // the old one. The update's table lists this object alone and reaches the rest through /Prev.
    b.add("2 0 obj << /Type /Pages /Kids [] /Count 0 /Rotate 90 >> endobj\n");
    const std::size_t second = b.text.size();
    b.text += fmt::format("xref\n2 1\n{:010} 00000 n \ntrailer << /Size 3 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                          b.off.back(), first, second);
    priors.emplace_back("two tables", b.text);
  }
  {
    Body b;
    const std::size_t at = b.text.size();
    // Object 3's row places it past the end of the file.
    std::string table = b.table() + fmt::format("{:010} 00000 n \n", b.text.size() + 400);
    // Only the count digit changes, so the header keeps its length. find meets the subsection
    // header first, ahead of any row.
    table.replace(table.find("0 3\n"), 4, "0 4\n");
    priors.emplace_back("an entry past the end",
                        b.text + table + fmt::format("trailer << /Size 4 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", at));
  }
  {
    quarn_testkit::PdfBuilder pb;
    pb.add_page("");
    pb.add_page("");
    const auto bytes = pb.build();
    const std::string built(bytes.begin(), bytes.end());
    priors.emplace_back("a built file", built);
    priors.emplace_back("bytes before the header", std::string(100, 'j') + built);
    auto opened = Document::open(share(bytes));
    ASSERT_TRUE(opened);
    writer::WriteOptions packed;
    packed.object_streams = true;
    auto streams = writer::write_full(*opened, packed);
    ASSERT_TRUE(streams);
    priors.emplace_back("a cross-reference stream", std::string(streams->begin(), streams->end()));
    auto reread = Document::open(share(*streams));
    ASSERT_TRUE(reread);
    Document edited = reread->clone();
    // The added string is referenced by nothing; it is there so that the update has something to
    // write and the chain gains a second section.
    edited.add(Object::string("spare"));
    auto updated = writer::write_incremental(edited, packed);
    ASSERT_TRUE(updated);
    priors.emplace_back("a stream and an update", std::string(updated->begin(), updated->end()));
  }
  {
    Body b;
    const std::size_t first = b.text.size();
    std::string sec1 = b.table() + "trailer << /Size 3 /Root 1 0 R /Prev ";
    const std::string tail = " >>\n";
    std::size_t second = 0;
    for (int digits = 1; digits < 12; ++digits) {
      second = first + sec1.size() + digits + tail.size();
      if (std::to_string(second).size() == static_cast<std::size_t>(digits)) break;
    }
    priors.emplace_back("a loop", b.text + sec1 + std::to_string(second) + tail +
                                      "xref\n0 1\n0000000000 65535 f \ntrailer << /Size 3 /Prev " + std::to_string(first) +
                                      " >>\nstartxref\n" + std::to_string(first) + "\n%%EOF\n");
  }
  for (const auto& [what, text] : priors) {
    for (bool streams : {false, true}) {
      SCOPED_TRACE(fmt::format("{}, update written {}", what, streams ? "with object streams" : "plainly"));
      auto prior = Document::open_as(share(text), kStreamLimit);
      ASSERT_TRUE(prior) << prior.error().message();
      // The edits go to a clone because prior must still describe the older bytes when it is
      // handed to open_appended below.
      Document edited = prior->clone();
      const auto added = edited.add(Object(Dict{}));
      Object catalog = *edited.get(*edited.root());
      catalog.as_dict_mut()->set("Note", Object(added));
      // The update thus holds both a new object number and a new version of an existing one, so
      // the comparison covers added entries and entries that hide older ones.
      edited.set(edited.root()->num, edited.root()->generation, std::move(catalog));
      writer::WriteOptions options;
      options.object_streams = streams;
      auto written = writer::write_incremental(edited, options);
      ASSERT_TRUE(written) << written.error().message();
      const auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(*written));
      auto fresh = Document::open_as(bytes, kStreamLimit);
      // Both openings get the same buffer and the same limit, so any difference must come from
      // reusing the earlier reading.
      auto appended = open_appended(*prior, bytes, kStreamLimit);
      ASSERT_TRUE(fresh) << fresh.error().message();
      ASSERT_TRUE(appended) << appended.error().message();
      EXPECT_EQ(*appended->repairs, *fresh->repairs);
      EXPECT_EQ(*appended->revisions, *fresh->revisions);
      EXPECT_EQ(appended->trailer, fresh->trailer);
      // Both must choose the same form, compact or full. Without this check, the section count
      // below would be skipped unnoticed when only one is compact.
      EXPECT_EQ(appended->xref->sections() != nullptr, fresh->xref->sections() != nullptr);
      if (appended->xref->sections() && fresh->xref->sections()) {
        EXPECT_EQ(appended->xref->sections()->sections.size(), fresh->xref->sections()->sections.size());
      }
      EXPECT_EQ(appended->xref->max_number(), fresh->xref->max_number());
      // The loop runs two numbers past the highest one, so lookups outside the table must agree as
      // well.
      for (std::uint32_t n = 0; n <= fresh->xref->max_number() + 2; ++n)
        EXPECT_EQ(appended->xref_entry(n), fresh->xref_entry(n)) << "object " << n;
      EXPECT_EQ(appended->object_numbers(), fresh->object_numbers());
    }
  }
}

TEST(Chain, NoStartxref) {
  // The keyword is present, but 5000 spaces follow it. The error shows that only the end of the
  // file is searched, not all of it.
  std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\nstartxref\n9\n" + std::string(5000, ' ');
  std::vector<std::string> notes;
  Src s(text);
  auto chain = Document::read_xref_chain(s.ss, notes);
  ASSERT_FALSE(chain);
  EXPECT_EQ(chain.error().msg(), "no startxref");
}

TEST(Chain, HybridFiles) {
  Body b;
  // Object 3 lives only in the hybrid stream (as in use at its offset).
  b.add("3 0 obj (three) endobj\n");
  std::size_t stm_at = b.text.size();
  Buffer rows{1, 0, 0, 0};
  std::size_t off3 = b.off[3];
  // The offset is split high byte first to fit /W [1 2 1]. Object 3 is at 110, so the row is 1, 0,
  // 110, 0.
  rows = {1, static_cast<std::uint8_t>(off3 >> 8), static_cast<std::uint8_t>(off3 & 255), 0};
  b.text += "9 0 obj " + xref_stream("/W [1 2 1] /Index [3 1] /Size 10", rows) + " endobj\n";
  std::size_t at = b.text.size();
  // The table stops at object 2, so fetching object 3 succeeds only if /XRefStm was followed.
  std::string table = fmt::format("xref\n0 3\n0000000000 65535 f \n{:010} 00000 n \n{:010} 00000 n \n", b.off[1], b.off[2]);
  std::string ok = b.text + table + fmt::format("trailer << /Size 10 /Root 1 0 R /XRefStm {} >>\nstartxref\n{}\n%%EOF\n", stm_at, at);
  auto d = Document::open(share(ok));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_TRUE(d->repairs->empty()) << d->repairs->front();
  EXPECT_EQ(*d->get(3, 0), Object::string("three"));

  // Three bytes further on lies inside "9 0 obj", where no object header begins. The failure costs
  // only the hybrid entries and leaves a note; the table's own objects stay reachable.
  std::string broken = b.text + table + fmt::format("trailer << /Size 10 /Root 1 0 R /XRefStm {} >>\nstartxref\n{}\n%%EOF\n", stm_at + 3, at);
  auto d2 = Document::open(share(broken));
  ASSERT_TRUE(d2) << d2.error().message();
  ASSERT_FALSE(d2->repairs->empty());
  EXPECT_EQ(d2->repairs->front().rfind(fmt::format("hybrid /XRefStm at {} unreadable: ", stm_at + 3), 0), 0u);
  EXPECT_TRUE(d2->get(2, 0)->is_dict());
}

TEST(Chain, HybridStreamNamedTwiceIsReadOnce) {
  Body b;
  b.add("3 0 obj (three) endobj\n");
  std::size_t stm_at = b.text.size();
  std::size_t off3 = b.off[3];
  Buffer rows{1, static_cast<std::uint8_t>(off3 >> 8), static_cast<std::uint8_t>(off3 & 255), 0};
  b.text += "9 0 obj " + xref_stream("/W [1 2 1] /Index [3 1] /Size 10", rows) + " endobj\n";
  std::string table = fmt::format("xref\n0 3\n0000000000 65535 f \n{:010} 00000 n \n{:010} 00000 n \n", b.off[1], b.off[2]);
  std::size_t older = b.text.size();
  b.text += table + fmt::format("trailer << /Size 3 /Root 1 0 R /XRefStm {} >>\n", stm_at);
  std::size_t newer = b.text.size();
  // /Size 3 leaves object 3 outside: only the full pass reads this file.
  b.text += table + fmt::format("trailer << /Size 3 /Root 1 0 R /XRefStm {} /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                                stm_at, older, newer);
  auto d = Document::open(share(b.text));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_TRUE(d->xref->map());
  EXPECT_EQ(d->revisions->size(), 2u);
  ASSERT_FALSE(d->repairs->empty());
  EXPECT_EQ(d->repairs->front(),
            fmt::format("hybrid /XRefStm at {} named again by the section at {}; read once", stm_at, older));
  // Object 3 is found although both trailers say /Size 3, so the full pass does not drop entries
  // beyond /Size.
  EXPECT_EQ(*d->get(3, 0), Object::string("three"));
}

TEST(Chain, ObjectHeaderScan) {
  // Three of the five headers count. "x12" is refused because a letter runs into the number and
  // "objx" because the keyword runs on, while 13 may directly follow the delimiter ">>".
  // Generation 70000 does not fit 16 bits and is reported as 0.
  std::string text = "12 0 obj\n<<>>x12 0 obj\n>>13 0 obj 14 0 objx\n15 70000 obj\n";
  std::span<const std::uint8_t> b(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  auto hs = reader::object_headers(b);
  ASSERT_EQ(hs.size(), 3u);
  EXPECT_EQ(hs[0].number, 12u);
  EXPECT_EQ(hs[0].offset, 0u);
  EXPECT_EQ(hs[1].number, 13u);
  EXPECT_EQ(hs[2].number, 15u);
  EXPECT_EQ(hs[2].generation, 0);
}

TEST(Chain, LaterTrailerWinsOnRebuild) {
  // startxref 999999 lies far beyond the end, so no section can be read and the file is rebuilt
  // from its objects and trailers. Object 2 wins as root through the later trailer even though it
  // has no /Type.
  std::string text = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 3 0 R /N 1 >> endobj\n"
                     "2 0 obj << /Pages 3 0 R /N 2 >> endobj\n3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                     "trailer << /Root 1 0 R >>\ntrailer << /Root 2 0 R >>\nstartxref\n999999\n%%EOF\n";
  auto d = Document::open(share(text));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->root(), (ObjRef{2, 0}));

  // A later trailer whose /Root is not a reference is no candidate at all.
  std::string direct = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 3 0 R >> endobj\n"
                       "3 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n"
                       "trailer << /Root 1 0 R >>\ntrailer << /Root << /Type /Catalog /Pages 3 0 R >> >>\n"
                       "startxref\n999999\n%%EOF\n";
  auto e = Document::open(share(direct));
  ASSERT_TRUE(e) << e.error().message();
  // The later trailer holds its catalog directly, so the choice falls back to the earlier trailer
  // and its reference to object 1.
  EXPECT_EQ(e->root(), (ObjRef{1, 0}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
