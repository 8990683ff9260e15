// Opening files built in memory: regular, damaged, hybrid, incremental,
// encrypted.

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::document;
using namespace quarn_cos::object;
using quarn_testkit::BuildOptions;
using quarn_testkit::PdfBuilder;
using quarn_testkit::XrefKind;

namespace {

// Both overloads copy the whole range into a new Contents, so a builder's Bytes and a hand-edited
// string reach Document::open in the same form.
SharedBuffer share(const quarn_testkit::Bytes& b) { return std::make_shared<const quarn_cos::Contents>(b.begin(), b.end()); }
SharedBuffer share(std::string_view s) { return std::make_shared<const quarn_cos::Contents>(s.begin(), s.end()); }

std::expected<Document, CosError> open_bytes(const quarn_testkit::Bytes& b) { return Document::open(share(b)); }

// The rebuild test counts eight object headers in this file, which fits a font, two pages with a
// content stream each, the info dictionary, the catalog and the page tree root. Adding an object
// here changes that count.
PdfBuilder sample() {
  PdfBuilder pb;
  pb.add_font("F1");
  pb.add_page("BT /F1 12 Tf 72 720 Td (Hello) Tj ET");
  pb.add_page("BT /F1 12 Tf 72 720 Td (Two) Tj ET");
  pb.add("<< /Title (Info) >>");
  return pb;
}

// Every object readable, and the catalog reached from /Root.
void expect_readable(const Document& d) {
  // ASSERT macros return only from this helper, so a calling test goes on after a failure here.
  auto root = d.root();
  ASSERT_TRUE(root);
  auto cat = d.get(*root);
  ASSERT_TRUE(cat->as_dict()) << "catalog";
  EXPECT_EQ(cat->as_dict()->name("Type"), std::optional<std::string_view>("Catalog"));
  auto pages = d.dict(*cat->as_dict()->get("Pages"));
  ASSERT_TRUE(pages);
  // The fixed count ties this helper to files made by sample(), which adds two pages.
  EXPECT_EQ(pages->integer("Count"), 2);
  for (auto n : d.object_numbers()) {
    // try_get() is used because get() can read an unreadable object as null, which would hide the
    // failure this loop looks for.
    auto o = d.try_get(n);
    ASSERT_TRUE(o) << n << ": " << o.error().message();
  }
}

TEST(Open, RegularFilesInEveryLayout) {
  struct Case {
    const char* name;
    BuildOptions opts;
  };
  // Object streams are paired with a cross-reference stream because a classic table has no entry
  // form for an object packed inside another.
  const Case cases[] = {
      {"table", {}},
      {"stream", {.xref = XrefKind::Stream}},
      {"object streams", {.xref = XrefKind::Stream, .object_streams = true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto pb = sample();
    auto d = open_bytes(pb.build(c.opts));
    ASSERT_TRUE(d) << d.error().message();
    // The message is evaluated only when the check fails, so [0] is read only when there is at
    // least one note.
    EXPECT_TRUE(d->repairs->empty()) << (*d->repairs)[0];
    EXPECT_EQ(d->version, "1.7");
    ASSERT_EQ(d->revisions->size(), 1u);
    EXPECT_TRUE(d->xref->sections()) << "compact index";
    expect_readable(*d);
    // Numbers for new objects start above the highest one in the index, so an added object cannot
    // replace an existing one.
    EXPECT_GT(d->next_number, d->xref->max_number());
  }
}

TEST(Open, IncrementalUpdateIsReadNewestFirst) {
  auto pb = sample();
  auto base = pb.build();
  quarn_testkit::Update up;
  // The update reuses the catalog's own number and keeps its /Pages, so the tree stays reachable.
  // /Lang is only in the newer copy, so finding it shows that the update won over the base.
  up.objects[pb.root()] = "<< /Type /Catalog /Pages " + std::to_string(pb.pages_object()) + " 0 R /Lang (de) >>";
  auto bytes = quarn_testkit::append_update(base, up);
  auto d = open_bytes(bytes);
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->revisions->size(), 2u);
  EXPECT_LT((*d->revisions)[0].offset, (*d->revisions)[1].offset);
  auto cat = d->get(*d->root());
  EXPECT_TRUE(cat->as_dict()->contains("Lang"));
  auto ends = d->revision_ends();
  // Each end is a file length: the first revision stops where the untouched base stopped, the
  // second at the last appended byte.
  ASSERT_EQ(ends.size(), 2u);
  EXPECT_EQ(ends[1], bytes.size());
  EXPECT_EQ(ends[0], base.size());
}

TEST(Open, DamagedFilesAreRepairedWithNotes) {
  auto pb = sample();
  auto good = pb.build();
  struct Case {
    const char* name;
    quarn_testkit::Bytes bytes;
    std::vector<std::string> notes_prefix;
  };
  const Case cases[] = {
      {"garbage startxref", quarn_testkit::damage::garbage_startxref(good),
       {"cross-reference data unreadable (", "rebuilt cross-reference index from "}},
      {"truncated table", quarn_testkit::damage::truncate_xref(good),
       {"cross-reference data unreadable (", "rebuilt cross-reference index from "}},
      {"missing root", quarn_testkit::damage::remove_root(good),
       {"cross-reference data does not lead to a valid catalog; rebuilding from object headers",
        "rebuilt cross-reference index from "}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto d = open_bytes(c.bytes);
    ASSERT_TRUE(d) << d.error().message();
    const auto& notes = *d->repairs;
    // This must come before the loop, where a shorter list would make the unsigned subtraction
    // wrap.
    ASSERT_GE(notes.size(), c.notes_prefix.size());
    // The prefixes are matched against the last notes, so earlier ones are allowed. With three
    // notes and two prefixes, i = 0 reads notes[1] and i = 1 reads notes[2]. rfind(prefix, 0) == 0
    // means "starts with".
    for (std::size_t i = 0; i < c.notes_prefix.size(); ++i)
      EXPECT_EQ(notes[notes.size() - c.notes_prefix.size() + i].rfind(c.notes_prefix[i], 0), 0u)
          << notes[notes.size() - c.notes_prefix.size() + i];
    // An index rebuilt from object headers has no revisions, unlike one read from the file's own
    // table.
    EXPECT_TRUE(d->revisions->empty());
    expect_readable(*d);
  }
}

TEST(Open, GarbageStartxrefNotesNameTheError) {
  auto d = open_bytes(quarn_testkit::damage::garbage_startxref(sample().build()));
  ASSERT_TRUE(d);
  ASSERT_EQ(d->repairs->size(), 2u);
  EXPECT_EQ((*d->repairs)[1], "rebuilt cross-reference index from 8 object headers");
}

TEST(Open, WrongOffsetsAreFoundByScanning) {
  auto d = open_bytes(quarn_testkit::damage::shift_offsets(sample().build(), 7));
  ASSERT_TRUE(d) << d.error().message();
  // One revision shows that the table was still used and only the objects' places were looked up
  // anew; a full rebuild would leave none.
  EXPECT_EQ(d->revisions->size(), 1u);
  expect_readable(*d);
}

TEST(Open, BrokenStreamLengthStillReadsContent) {
  PdfBuilder pb;
  pb.add_font("F1");
  auto page = pb.add_page("BT ET");
  (void)page;
  // The last argument is the false length, 3 for ten bytes of data. Trusting it would cut the
  // content to "012".
  auto n = pb.add_stream("", "0123456789", 3);
  auto d = open_bytes(pb.build());
  ASSERT_TRUE(d) << d.error().message();
  auto s = d->get(n, 0);
  ASSERT_TRUE(s->as_stream());
  EXPECT_EQ(s->as_stream()->data.view(), "0123456789");
}

TEST(Open, TruncatedFilesOpenOrFailCleanly) {
  auto good = sample().build({.xref = XrefKind::Stream, .object_streams = true});
  // Cuts fall at 0, 13, 26 and so on, always short of the full size, so each file lacks at least
  // its last byte.
  for (std::size_t keep = 0; keep < good.size(); keep += 13) {
    auto d = open_bytes(quarn_testkit::damage::truncate(good, keep));
    if (!d) {
      auto m = d.error().message();
      EXPECT_TRUE(m == "not a PDF file (no %PDF- header)" || m == "syntax error at byte 0: no objects found" ||
                  m == "syntax error at byte 0: no document catalog found")
          << keep << ": " << m;
      continue;
    }
    // What the objects hold does not matter here; reading each one under its recorded generation
    // only has to come to an end.
    for (auto num : d->object_numbers()) (void)d->get(num, d->generation(num));
  }
}

TEST(Open, HeaderRules) {
  struct Case {
    std::string prefix;
    std::string header;
    std::string version;
    std::uint64_t offset;
  };
  // The version rows fit a reading of three characters after the dash with spaces trimmed: "1.10"
  // gives "1.1" and "  7" gives "7".
  const Case cases[] = {
      {std::string(900, 'x'), "%PDF-1.7", "1.7", 900},
      {"", "%PDF-1.10", "1.1", 0},
      {"", "%PDF-2.0", "2.0", 0},
      {"", "%PDF-  7", "7", 0},
  };
  for (const auto& c : cases) {
    auto pb = sample();
    auto bytes = pb.build({.header = c.header});
    // The prefix goes in after the build, so the offsets written in the file still count from the
    // header and not from the start of the buffer.
    bytes.insert(bytes.begin(), c.prefix.begin(), c.prefix.end());
    auto d = open_bytes(bytes);
    ASSERT_TRUE(d) << c.header;
    EXPECT_EQ(d->version, c.version);
    EXPECT_EQ(d->header_offset, c.offset);
  }
  auto nothing = Document::open(share(std::string("hello world, no pdf here")));
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().message(), "not a PDF file (no %PDF- header)");

  // There is no header, table or trailer here, so the catalog can only come from the object
  // headers. That is enough to open the file, unlike the plain text above.
  auto headless = Document::open(share(std::string(
      "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n")));
  ASSERT_TRUE(headless) << headless.error().message();
  EXPECT_EQ(headless->version, "1.4");
  EXPECT_EQ((*headless->repairs)[0], "the %PDF- header is missing; reading the file as PDF 1.4");
}

TEST(Open, EncryptionIsRefused) {
  const std::string refused =
      "encrypted documents are not supported in this fork (remove protection in a full PDF editor)";
  {
    auto pb = sample();
    auto d = open_bytes(pb.build({.trailer_extra = "/Encrypt << /Filter /Standard /V 1 >>"}));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), refused);
  }
  {
    auto pb = sample();
    auto e = pb.add("<< /Filter /Standard /V 2 >>");
    auto d = open_bytes(pb.build({.trailer_extra = "/Encrypt " + std::to_string(e) + " 0 R"}));
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), refused);
  }
  {  // a reference to nothing is dropped with a note
    auto pb = sample();
    auto d = open_bytes(pb.build({.trailer_extra = "/Encrypt 999 0 R"}));
    ASSERT_TRUE(d) << d.error().message();
    EXPECT_FALSE(d->trailer.contains("Encrypt"));
    EXPECT_EQ(d->repairs->back(),
              "the trailer names an /Encrypt dictionary that does not exist; reading the file as unencrypted");
  }
  {  // an encryption dictionary that cannot be loaded is not "no encryption"
    auto pb = sample();
    auto e = pb.add("<< /Filter /Standard /V 2 >>");
    auto bytes = pb.build({.trailer_extra = "/Encrypt " + std::to_string(e) + " 0 R"});
    // The offset is taken after build(), which lays the objects out.
    auto at = pb.offsets().at(e);
    bytes[at] = 'X';  // its header is gone: the entry points at nothing usable
    std::string text = quarn_testkit::to_string(bytes);
    auto pos = text.find("/Filter /Standard /V 2");
    // Both strings are 22 characters long, so the other objects stay at the offsets the table
    // gives.
    text.replace(pos, 22, "/Filter /Standar] /V 2");
    auto d = Document::open(share(text));
    ASSERT_FALSE(d) << "opened as unencrypted";
    EXPECT_EQ(d.error().message(), refused);
  }
  {  // rebuilt files are checked too
    auto pb = sample();
    auto bytes = quarn_testkit::damage::garbage_startxref(pb.build({.trailer_extra = "/Encrypt << /V 1 >>"}));
    auto d = open_bytes(bytes);
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().message(), refused);
  }
}

TEST(Open, NumberedOneTooLowTableIsCompleted) {
  std::string body = "%PDF-1.4\n";
  std::vector<std::size_t> off;
  auto obj = [&](const std::string& s) {
    // The offset is recorded before the text is appended, so it points at the object's first
    // digit.
    off.push_back(body.size());
    body += s;
  };
  obj("1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n");
  obj("2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
  obj("3 0 obj (three) endobj\n");
  std::size_t xref_at = body.size();
  body += "xref\n0 3\n";
  // Each entry is exactly 20 bytes, the fixed width of a classic table: ten digits, a space, five
  // digits, a space, the letter, a space and a newline.
  for (auto o : off) body += fmt::format("{:010} 00000 n \n", o);
  body += fmt::format("trailer << /Size 4 /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", xref_at);
  auto d = Document::open(share(body));
  ASSERT_TRUE(d) << d.error().message();
  // The table's entries for 0, 1, 2 name objects 1, 2, 3: the file is
  // numbered one too low and object 3 is found by its header.
  bool noted = false;
  for (const auto& n : *d->repairs)
    if (n == "the cross-reference data leaves out 1 objects the file contains; located them by their object headers")
      noted = true;
  EXPECT_TRUE(noted);
  EXPECT_EQ(*d->get(3, 0), Object::string("three"));
}

TEST(Open, ExhaustedSizeAllocatesUnusedNumbers) {
  auto pb = sample();
  auto bytes = pb.build();
  std::string text = quarn_testkit::to_string(bytes);
  auto p = text.find("/Size ");
  auto e = text.find_first_of(" />", p + 6);
  // The new value is 2^32, one more than a 32-bit object number can hold. The trailer follows the
  // objects and the table, so its longer text moves nothing an offset points at.
  text.replace(p, e - p, "/Size 4294967296");
  auto d = Document::open(share(text));
  ASSERT_TRUE(d) << d.error().message();
  EXPECT_EQ(d->repairs->back(), "exhausted trailer /Size; new objects use unused object numbers");
  EXPECT_EQ(d->next_number, 4294967295u);
  auto r = d->add(Object(1));
  // next_number sits at the 32-bit maximum, yet add() takes the number after the highest one in
  // the index.
  EXPECT_EQ(r.num, d->xref->max_number() + 1);
}

TEST(Open, NewEmpty) {
  auto d = Document::new_empty();
  EXPECT_EQ(d.version, "1.7");
  // The page tree root is object 1 and the catalog object 2, which leaves 3 as the first free
  // number.
  EXPECT_EQ(d.next_number, 3u);
  EXPECT_EQ(d.root(), (ObjRef{2, 0}));
  const auto pages = held::dict_of(d.get(1, 0));
  ASSERT_TRUE(pages);
  EXPECT_EQ(pages->entries()[0].first, "Type");
  EXPECT_EQ(pages->integer("Count"), 0);
  EXPECT_FALSE(d.full_save_required());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
