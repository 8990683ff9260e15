// The object store and edit overlay, and lazy loading with its caches.

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"
#include "quarn_cos/follow.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos;
using namespace quarn_cos::document;
using namespace quarn_cos::object;
using quarn_testkit::PdfBuilder;
using quarn_testkit::XrefKind;

namespace {

SharedBuffer share(const quarn_testkit::Bytes& b) { return std::make_shared<const quarn_cos::Contents>(b.begin(), b.end()); }
SharedBuffer share(std::string_view s) { return std::make_shared<const quarn_cos::Contents>(s.begin(), s.end()); }

Document open_ok(const quarn_testkit::Bytes& b) {
  auto d = Document::open(share(b));
  EXPECT_TRUE(d) << d.error().message();
  return std::move(*d);
}

Document open_ok(std::string_view text) {
  auto d = Document::open(share(text));
  EXPECT_TRUE(d) << d.error().message();
  return std::move(*d);
}

// A large file's generation checks: `body` holds objects 1 to `objects`
// at `off`; its index and trailer are added, and with `updated` a section
// that writes every third object from 3 again (object_text(n) is its text).
// The answer: the notes a row-by-row check gives, newest section first,
// each object once, capped after 256 objects.
template <class Wrong, class ObjectText>
std::vector<std::string> finish_checked_file(std::string& body,
                                             const std::map<std::uint32_t, std::size_t>& off,
                                             std::uint32_t objects, bool updated, Wrong wrong,
                                             ObjectText object_text) {
  const std::string kNote = "object {}: xref generation 0 disagrees with object header generation 1";
  const std::string kCap = "additional xref/header generation disagreements omitted after 256 objects";
  std::size_t at = body.size();
  body += fmt::format("xref\n0 {}\n0000000000 65535 f \n", objects + 1);
  for (std::uint32_t n = 1; n <= objects; ++n) body += fmt::format("{:010} 00000 n \n", off.at(n));
  body += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", objects + 1, at);
  std::vector<std::uint32_t> rewritten;
  if (updated) {
    std::map<std::uint32_t, std::size_t> again;
    for (std::uint32_t n = 3; n <= objects; n += 3) {
      again[n] = body.size();
      body += object_text(n);
    }
    const std::size_t prev = at;
    at = body.size();
    body += "xref\n";
    for (const auto& [n, o] : again) body += fmt::format("{} 1\n{:010} 00000 n \n", n, o);
    body += fmt::format("trailer\n<< /Size {} /Root 1 0 R /Prev {} >>\n", objects + 1, prev);
    body += fmt::format("startxref\n{}\n%%EOF\n", at);
    for (const auto& [n, o] : again)
      if (wrong(n)) rewritten.push_back(n);
  }
  std::vector<std::uint32_t> order = rewritten;
  for (std::uint32_t n = 3; n <= objects; ++n)
    if (wrong(n) && std::find(rewritten.begin(), rewritten.end(), n) == rewritten.end()) order.push_back(n);
  std::vector<std::string> want;
  for (std::uint32_t n : order) {
    if (want.size() == 256) {
      want.push_back(kCap);
      break;
    }
    want.push_back(fmt::vformat(kNote, fmt::make_format_args(n)));
  }
  return want;
}

// A classic file from object texts, with exact control over headers.
std::string classic(const std::vector<std::pair<std::uint32_t, std::string>>& objects, std::string trailer_extra = "",
                    std::map<std::uint32_t, std::uint16_t> xref_gens = {}) {
  std::string body = "%PDF-1.7\n";
  std::map<std::uint32_t, std::size_t> off;
  std::uint32_t max = 0;
  for (const auto& [n, text] : objects) {
    off[n] = body.size();
    body += text + "\n";
    max = std::max(max, n);
  }
  std::size_t at = body.size();
  body += fmt::format("xref\n0 {}\n0000000000 65535 f \n", max + 1);
  for (std::uint32_t n = 1; n <= max; ++n) {
    if (off.contains(n))
      body += fmt::format("{:010} {:05} n \n", off[n], xref_gens.contains(n) ? xref_gens[n] : 0);
    else
      body += "0000000000 00001 f \n";
  }
  body += fmt::format("trailer\n<< /Size {} /Root 1 0 R {}>>\nstartxref\n{}\n%%EOF\n", max + 1, trailer_extra, at);
  return body;
}

const std::pair<std::uint32_t, std::string> kCatalog{1, "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj"};
const std::pair<std::uint32_t, std::string> kPages{2, "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj"};

TEST(Store, FreeSetAndAllocate) {
  auto d = open_ok(classic({kCatalog, kPages, {5, "5 0 obj (five) endobj"}}));
  EXPECT_EQ(*d.get(5, 0), Object::string("five"));
  d.free(5, 0);
  EXPECT_TRUE(d.get(5, 0)->is_null());
  EXPECT_EQ(d.generation(5), 1);
  auto nums = d.object_numbers();
  EXPECT_EQ(std::count(nums.begin(), nums.end(), 5u), 0);
  // 3 and 4 are listed free in the file: never reused either.
  for (int i = 0; i < 5; ++i) {
    auto r = d.add(Object(i));
    EXPECT_NE(r.num, 3u);
    EXPECT_NE(r.num, 4u);
    EXPECT_NE(r.num, 5u);
  }
  d.free(7, 65535);
  EXPECT_EQ(d.generation(7), 65535);
  EXPECT_EQ(d.modified_objects().front(), 5u);
  EXPECT_TRUE(d.is_edited(5));
}

TEST(Store, SetNearTheTopOfTheNumberRange) {
  auto d = Document::new_empty();
  d.set(4294967295U, 0, Object(1));
  EXPECT_EQ(d.next_number, 4294967295U);
  EXPECT_EQ(d.add(Object(2)).num, 3u);
  EXPECT_EQ(d.add(Object(2)).num, 4u);
  EXPECT_EQ(d.next_number, 4294967295U);
}

TEST(Store, GenerationRepairPairs) {
  // The index says generation 0; the header in the file says 1.
  auto d = open_ok(classic({kCatalog, kPages, {7, "7 1 obj (seven) endobj"}}));
  EXPECT_TRUE(d.reference_matches(7, 0));
  EXPECT_TRUE(d.reference_matches(7, 1));
  EXPECT_FALSE(d.reference_matches(7, 2));
  EXPECT_EQ(d.alternate_generation(7, 0), 1);
  EXPECT_EQ(d.alternate_generation(7, 1), 0);
  EXPECT_EQ(d.alternate_generation(7, 2), 0);
  EXPECT_EQ(d.repairs->back(), "object 7: xref generation 0 disagrees with object header generation 1");
  ASSERT_TRUE(d.set_existing(7, 1, Object(5)));
  ASSERT_TRUE(std::holds_alternative<state::StoredDual>(d.overlay.at(7)));
  EXPECT_TRUE(d.full_save_required());
  EXPECT_EQ(*d.get(7, 0), Object(5));
  auto missing = d.set_existing(9, 0, Object(1));
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "object 9 is missing");
}

TEST(Store, GenerationRepairReadsEveryFormOfHeader) {
  // The index says generation 0; the header, written in many ways, says
  // another or is no header of object 7.
  const std::string kNote = "object 7: xref generation 0 disagrees with object header generation ";
  struct Case {
    const char* header;
    std::optional<std::string> generation;
  };
  const Case cases[] = {
      {"7 1 obj", "1"},           {"7 1 obj\n", "1"},     {"7  1 obj", "1"},       {"007 1 obj", "1"},
      {"7 00001 obj", "1"},       {"7 65535 obj", "65535"}, {"7 1 obj%c\n", "1"},    {"7\n1\nobj", "1"},
      {"+7 1 obj", "1"},          {"7 65536 obj", {}},     {"7 99999 obj", {}},     {"8 1 obj", {}},
      {"77 1 obj", {}},           {"7 1 objx", {}},        {"7 1 ob", {}},          {"7 -1 obj", {}},
      {"0000000007 1 obj", "1"},  {"7 0 obj", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    auto d = open_ok(classic({kCatalog, kPages, {7, std::string(c.header) + " (seven) endobj"}}));
    const bool noted = !d.repairs->empty() && d.repairs->back().starts_with(kNote);
    ASSERT_EQ(noted, c.generation.has_value()) << (d.repairs->empty() ? "" : d.repairs->back());
    if (c.generation) { EXPECT_EQ(d.repairs->back(), kNote + *c.generation); }
  }
}

TEST(Store, GenerationRepairNotesOfALargeSectionComeInTheirOrder) {
  // A section of thousands of rows is checked in batches on several
  // threads: its notes are those of a row-by-row check, in row order, the
  // newest section first, capped after 256 objects; with bytes in front of
  // the header too. `every` picks the objects whose header says
  // generation 1 while the index says 0.
  const std::string kCap = "additional xref/header generation disagreements omitted after 256 objects";
  struct Case {
    std::uint32_t objects;
    std::uint32_t every;
    bool updated;  // an update rewrites every third object with the wrong header again
    std::string junk;
  };
  const Case kCases[] = {{6000, 97, false, ""},  {6000, 17, false, ""}, {6000, 53, true, ""},
                         {6000, 29, false, "junk\n"}, {300, 7, false, ""}, {6000, 6001, false, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(fmt::format("{} objects, every {}, updated {}, junk {}", c.objects, c.every, c.updated,
                             c.junk.size()));
    const std::string& junk = c.junk;
    std::string body = "%PDF-1.7\n";
    std::map<std::uint32_t, std::size_t> off;
    auto wrong = [&](std::uint32_t n) { return n >= 3 && n % c.every == 0; };
    for (std::uint32_t n = 1; n <= c.objects; ++n) {
      off[n] = body.size();
      if (n == 1) body += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
      else if (n == 2) body += "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
      else body += fmt::format("{} {} obj {} endobj\n", n, wrong(n) ? 1 : 0, n);
    }
    const std::vector<std::string> want = finish_checked_file(
        body, off, c.objects, c.updated, wrong,
        [&](std::uint32_t n) { return fmt::format("{} {} obj ({}) endobj\n", n, wrong(n) ? 1 : 0, n); });
    auto d = open_ok(junk + body);
    std::vector<std::string> got;
    for (const auto& note : *d.repairs)
      if (note.starts_with("object ") || note == kCap) got.push_back(note);
    EXPECT_EQ(got, want);
  }
}

TEST(Store, GenerationRepairOfPagesTheTreeWalkReadIsTheSame) {
  // Thousands of pages in one node: the tree walk's glances read their
  // headers, which the check then takes instead of reading them again. Its
  // notes are still those of a row-by-row check, in row order and after the
  // notes before them, capped after 256 objects; with headers that name
  // another object, with bytes in front of the file's header, and with an
  // update that writes pages again.
  const std::string kCap = "additional xref/header generation disagreements omitted after 256 objects";
  struct Case {
    std::uint32_t objects;
    std::uint32_t every;  // the pages whose header says generation 1 while the index says 0
    std::uint32_t other;  // the pages whose header names another object
    bool updated;
    std::string junk;
  };
  const Case kCases[] = {{6000, 97, 0, false, ""},     {6000, 17, 0, false, ""},  {6000, 53, 0, true, ""},
                         {6000, 29, 0, false, "junk\n"}, {6000, 31, 1009, false, ""}, {6000, 6001, 0, false, ""}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(fmt::format("{} objects, every {}, other {}, updated {}, junk {}", c.objects, c.every, c.other,
                             c.updated, c.junk.size()));
    auto wrong = [&](std::uint32_t n) { return n >= 3 && n % c.every == 0; };
    auto other = [&](std::uint32_t n) { return n >= 3 && c.other != 0 && n % c.other == 0 && !wrong(n); };
    std::string body = "%PDF-1.7\n";
    std::map<std::uint32_t, std::size_t> off;
    std::string kids;
    for (std::uint32_t n = 3; n <= c.objects; ++n) kids += fmt::format("{} 0 R ", n);
    for (std::uint32_t n = 1; n <= c.objects; ++n) {
      off[n] = body.size();
      if (n == 1) {
        body += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
      } else if (n == 2) {
        body += fmt::format("2 0 obj << /Type /Pages /Kids [{}] /Count {} >> endobj\n", kids, c.objects - 2);
      } else {
        const std::uint32_t named = other(n) ? n + 1000000 : n;
        body += fmt::format("{} {} obj << /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] >> endobj\n", named,
                            wrong(n) ? 1 : 0);
      }
    }
    const std::vector<std::string> want =
        finish_checked_file(body, off, c.objects, c.updated, wrong, [&](std::uint32_t n) {
          return fmt::format("{} {} obj << /Type /Page /Parent 2 0 R /Rotate 90 >> endobj\n", n,
                             wrong(n) ? 1 : 0);
        });
    auto d = open_ok(c.junk + body);
    std::vector<std::string> got;
    // The checks's notes, and that nothing before them follows them.
    std::size_t first = d.repairs->size(), last = 0;
    for (std::size_t i = 0; i < d.repairs->size(); ++i) {
      const std::string& note = (*d.repairs)[i];
      if (!note.starts_with("object ") && note != kCap) continue;
      got.push_back(note);
      first = std::min(first, i);
      last = i;
    }
    EXPECT_EQ(got, want);
    if (!got.empty()) {
      EXPECT_EQ(last + 1 - first, got.size());
    }
    if (c.junk.empty() && c.other == 0) {
      EXPECT_NE(d.pages_as_opened(), nullptr);
    }
  }
}

TEST(Store, ReferenceGenerationMustMatch) {
  auto d = Document::new_empty();
  d.set(12, 0, Object(3));
  EXPECT_TRUE(d.try_get_reference(12, 3).value()->is_null());
  EXPECT_EQ(*d.try_get(12).value(), Object(3));
}

TEST(Store, ResolveFollowsAtMost33References) {
  auto d = Document::new_empty();
  for (std::uint32_t n = 10; n < 50; ++n) d.set(n, 0, Object(ObjRef{n + 1, 0}));
  d.set(50, 0, Object(42));
  // From 10: 33 references followed (10 to 42) reach 42's value, still a
  // reference.
  EXPECT_EQ(*d.resolve(Object(ObjRef{10, 0})), Object(ObjRef{43, 0}));
  EXPECT_EQ(*d.resolve(Object(ObjRef{30, 0})), Object(42));
  EXPECT_EQ(*d.resolve(Object(7)), Object(7));
}

TEST(Store, UpdateDict) {
  auto d = Document::new_empty();
  auto s = d.add(Object(Stream::from_raw(Dict{}, Buffer{'a', 'b'})));
  ASSERT_TRUE(d.update_dict(s.num, 0, [](Dict& dict) { dict.set("K", 1); }));
  const auto got = held::stream_of(d.get(s));
  ASSERT_TRUE(got);
  EXPECT_EQ(got->dict.integer("K"), 1);
  EXPECT_EQ(got->data.view(), "ab");
  bool ran = false;
  auto r = d.update_dict(9, 0, [&](Dict&) { ran = true; });
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "object 9 0 R is not a dictionary");
  EXPECT_FALSE(ran);
}

TEST(Store, AdoptCopiesForeignSlices) {
  auto d = Document::new_empty();
  auto big = std::make_shared<const quarn_cos::Contents>(1000, 'x');
  Stream foreign(Dict{}, bytes::Bytes(big, 10, 20));
  auto r = d.add(Object(foreign));
  const auto stored = held::stream_of(d.get(r));
  EXPECT_NE(stored->data.buffer, big);
  EXPECT_EQ(stored->data.buffer->size(), 10u);
  Stream whole(Dict{}, bytes::Bytes(big, 0, 1000));
  const Object adopted = d.adopt(Object(whole));
  EXPECT_EQ(adopted.as_stream()->data.buffer, big);
}

TEST(Store, ClonesAreIndependent) {
  auto d = Document::new_empty();
  auto copy = d.clone();
  copy.set(1, 0, Object(9));
  copy.note_repair("copy note");
  EXPECT_NE(*d.get(1, 0), Object(9));
  EXPECT_TRUE(d.repairs->empty());
  EXPECT_EQ(copy.repairs->size(), 1u);
}

TEST(Store, ReadStateMatches) {
  PdfBuilder pb;
  pb.add_page("");
  auto bytes = pb.build();
  auto d = open_ok(bytes);
  auto state = d.read_state();
  EXPECT_TRUE(state.matches(d));
  auto before = d.clone();
  d.set(1, 0, Object(1));
  EXPECT_FALSE(state.matches(d));
  d = before;
  EXPECT_TRUE(state.matches(d));
  auto again = open_ok(bytes);
  EXPECT_FALSE(state.matches(again));
}

TEST(Store, OverlayChangesFrom) {
  PdfBuilder pb;
  pb.add_page("BT ET");
  auto a = pb.add("(a)");
  auto b = pb.add("(b)");
  auto c = pb.add("(c)");
  auto bytes = pb.build({.xref = XrefKind::Stream, .object_streams = true});
  auto stored = open_ok(bytes);
  auto edited = open_ok(bytes);
  edited.set(a, 0, Object::string("a"));  // equal: not carried over
  edited.set(b, 0, Object::string("B"));
  edited.free(c, 0);
  edited.trailer.set("X", 1);
  ASSERT_TRUE(stored.overlay_changes_from(edited));
  EXPECT_FALSE(stored.is_edited(a));
  EXPECT_EQ(*stored.get(b, 0), Object::string("B"));
  ASSERT_TRUE(stored.overlay.contains(c));
  EXPECT_EQ(std::get<state::Freed>(stored.overlay.at(c)).next_generation, 1);
  EXPECT_EQ(stored.trailer.integer("X"), 1);

  // A changed object stream carries every object inside it.
  auto stm = stored.xref_entry(a)->stream;
  auto fresh = open_ok(bytes);
  auto edited2 = open_ok(bytes);
  Object same = *edited2.get(stm, 0);
  same.as_stream_mut()->dict.set("X", 1);
  edited2.set(stm, 0, same);
  ASSERT_TRUE(fresh.overlay_changes_from(edited2));
  EXPECT_TRUE(fresh.is_edited(a));
  EXPECT_TRUE(fresh.is_edited(b));
}

TEST(Store, RevisionEnds) {
  auto base = std::string("%PDF-1.4\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n");
  auto d = Document::new_empty();
  d.source = share(base + "xref\n%%EOF\r\nxx%%EOF\n\n\n");
  d.revisions = std::make_shared<const std::vector<xref::Revision>>(
      std::vector<xref::Revision>{{base.size(), false, false}, {base.size() + 5, false, false}, {base.size() + 12, false, false}});
  auto ends = d.revision_ends();
  ASSERT_EQ(ends.size(), 2u);  // the second revision's %%EOF is the first's
  EXPECT_EQ(ends[0], base.size() + 12);
  EXPECT_EQ(ends[1], d.source->size() - 1);
}

TEST(Store, InspectionStopsAfter256) {
  std::string src;
  std::vector<std::pair<std::uint32_t, std::uint64_t>> at;
  for (std::uint32_t n = 1; n <= 300; ++n) {
    at.emplace_back(n, src.size());
    src += fmt::format("{} 1 obj null endobj\n", n);
  }
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(src.data()), src.size());
  std::unordered_set<std::uint32_t> noted;
  std::vector<std::string> notes;
  std::size_t calls = 0;
  for (auto [n, off] : at) {
    ++calls;
    if (!Document::inspect_xref_generation_repair(bytes, 0, n, xref::XrefEntry::in_use(off, 0), noted, notes)) break;
  }
  EXPECT_EQ(calls, 257u);
  EXPECT_EQ(notes.size(), 257u);
  EXPECT_EQ(notes.back(), "additional xref/header generation disagreements omitted after 256 objects");
}

// ---- loading ----

TEST(Load, ObjectsFoundAwayFromTheirOffsets) {
  // Object 5's entry points at object 6's header; two definitions of 5
  // exist, and the later one wins.
  std::string body = "%PDF-1.7\n1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n"
                     "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
  body += "5 0 obj (old) endobj\n";
  std::size_t six = body.size();
  body += "6 0 obj (six) endobj\n5 0 obj (new) endobj\n";
  std::size_t at = body.size();
  body += fmt::format("xref\n0 7\n0000000000 65535 f \n{:010} 00000 n \n{:010} 00000 n \n0000000000 00001 f \n"
                      "0000000000 00001 f \n{:010} 00000 n \n{:010} 00000 n \ntrailer << /Size 7 /Root 1 0 R >>\n"
                      "startxref\n{}\n%%EOF\n",
                      9, body.find("2 0 obj"), six, six, at);
  auto d = open_ok(body);
  EXPECT_EQ(*d.get(5, 0), Object::string("new"));
  EXPECT_EQ(*d.get(6, 0), Object::string("six"));
  // Free numbers read as Null and stay cached.
  EXPECT_TRUE(d.get(3, 0)->is_null());
  EXPECT_TRUE(d.try_get(3).value()->is_null());
  // Where no place yields the object, even though a header names it there,
  // the object is missing; why its bytes could not be read is only noted.
  auto bad = open_ok(classic({kCatalog, kPages, {7, "7 0 obj << /A <zz> >> endobj"}}));
  auto unread = bad.try_get(7);
  ASSERT_FALSE(unread);
  EXPECT_EQ(unread.error().message(), "object 7 is missing");
  EXPECT_EQ(bad.values_left_out(),
            std::vector<std::string>{"an object that could not be read reads as null: object 7 (invalid hex digit)"});
}

TEST(Load, SelfReferencingLengthParses) {
  auto d = open_ok(classic({kCatalog, kPages, {3, "3 0 obj << /Length 3 0 R >> stream\nabcdef\nendstream endobj"}}));
  auto s = d.try_get(3);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ((*s)->as_stream()->data.view(), "abcdef");
}

TEST(Load, DeepLengthChainsStopAt32) {
  std::vector<std::pair<std::uint32_t, std::string>> objs{kCatalog, kPages};
  for (std::uint32_t n = 10; n < 50; ++n)
    objs.emplace_back(n, fmt::format("{} 0 obj << /Length {} 0 R >> stream\nabc\nendstream endobj", n, n + 1));
  objs.emplace_back(50, "50 0 obj 3 endobj");
  auto d = open_ok(classic(objs));
  auto s = d.try_get(10);
  ASSERT_TRUE(s) << s.error().message();
  EXPECT_EQ((*s)->as_stream()->data.view(), "abc");
  EXPECT_TRUE(state::loading().empty());
}

TEST(Load, MutualLengthReferencesParse) {
  // Each length lookup meets the other object already loading: the cycle
  // makes the length unknown and "endstream" decides.
  auto d = open_ok(classic({kCatalog, kPages, {3, "3 0 obj << /Length 4 0 R >> stream\nab\nendstream endobj"},
                            {4, "4 0 obj << /Length 3 0 R >> stream\nab\nendstream endobj"}}));
  EXPECT_TRUE(d.try_get(3));
  EXPECT_TRUE(state::loading().empty());
}

TEST(Load, EditorCacheKeepsOnlyTheLatestAfterOverflow) {
  PdfBuilder pb;
  pb.add_page("");
  std::vector<std::uint32_t> nums;
  for (int i = 0; i < 1030; ++i) nums.push_back(pb.add(std::to_string(i)));
  auto d = open_ok(pb.build());
  (void)d.object_cache->with([](state::ObjectCache& c) { c.clear(); });
  for (int i = 0; i < 1025; ++i) (void)d.get(nums[i], 0);
  auto size = d.object_cache->with([](state::ObjectCache& c) { return c.size(); });
  EXPECT_EQ(*size, 1u);
  auto reader = d.object_reader();
  for (int i = 0; i < 200; ++i) {
    (void)reader.get(nums[i], 0);
    auto held = reader.document.object_cache->with([](state::ObjectCache& c) { return c.size(); });
    EXPECT_LT(*held, 128u);
  }
}

TEST(Load, CopyWithItsOwnCacheKeepsEveryObjectForItsReaders) {
  PdfBuilder pb;
  pb.add_page("");
  std::vector<std::uint32_t> nums;
  for (int i = 0; i < 1030; ++i) nums.push_back(pb.add(std::to_string(i)));
  auto d = open_ok(pb.build());
  auto count = [](const Document& doc) {
    return *doc.object_cache->with([](state::ObjectCache& c) { return c.size(); });
  };
  const std::size_t shared = count(d);
  auto job = d.clone();
  job.own_object_cache(1u << 20, 1u << 26);
  EXPECT_EQ(count(job), shared);
  for (auto n : nums) (void)job.get(n, 0);
  EXPECT_EQ(count(job), shared + nums.size());
  // The source's other copies keep their own cache as it was.
  EXPECT_EQ(count(d), shared);
  auto reader = job.object_reader();
  for (std::size_t i = 0; i < nums.size(); ++i) EXPECT_EQ(*reader.get(nums[i], 0), Object(std::int64_t(i)));
  // Every object came from the job's cache: the reader parsed none itself.
  EXPECT_EQ(count(reader.document), 0u);

  // Past its budget the cache empties as an editor's does.
  auto small = d.clone();
  small.own_object_cache(shared + 8, 1u << 26);
  for (int i = 0; i < 9; ++i) (void)small.get(nums[i], 0);
  EXPECT_EQ(count(small), 1u);
}

TEST(Load, ObjectStreamHeaders) {
  auto make = [](std::string header, std::string objs, int n) {
    std::string data = header + objs;
    return fmt::format("<< /Type /ObjStm /N {} /First {} /Length {} >> stream\n{}\nendstream",
                       n, header.size(), data.size(), data);
  };
  // /N 5 with three pairs and then a name; a negative offset leaves a hole.
  auto stm = make("20 0 21 -4 22 4 /x ", "(a) (b) ", 5);
  std::string body = classic({kCatalog, kPages, {3, "3 0 obj " + stm + " endobj"}});
  auto d = open_ok(body);
  auto s = d.objstm(3);
  ASSERT_TRUE(s) << s.error().message();
  ASSERT_EQ((*s)->entries.size(), 3u);
  EXPECT_TRUE((*s)->entries[0]);
  EXPECT_FALSE((*s)->entries[1]);
  EXPECT_EQ((*s)->entries[2]->first, 22u);
}

TEST(Load, CopyThatReplacedAnObjectStreamReadsItsOwn) {
  PdfBuilder pb;
  pb.add_page("");
  auto a = pb.add("(source)");
  auto bytes = pb.build({.xref = XrefKind::Stream, .object_streams = true});
  auto d = open_ok(bytes);
  auto stm = d.xref_entry(a)->stream;
  EXPECT_EQ(*d.get(a, 0), Object::string("source"));  // fills the shared caches
  auto freed = d.clone();
  freed.free(stm, 0);
  auto r = freed.objstm(stm);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), fmt::format("object {} is missing", stm));
  EXPECT_FALSE(freed.try_get(a));

  // A copy that replaced the stream reads the object from its version, and
  // the other copies keep reading the source's.
  auto replaced = d.clone();
  std::string header = fmt::format("{} 0 ", a);
  std::string data = header + "(mine)";
  Dict sd;
  sd.set("Type", Object::name("ObjStm"));
  sd.set("N", 1);
  sd.set("First", static_cast<std::int64_t>(header.size()));
  replaced.set(stm, 0, Object(Stream::from_raw(sd, Buffer(data.begin(), data.end()))));
  EXPECT_EQ(*replaced.get(a, 0), Object::string("mine"));
  EXPECT_EQ(*d.get(a, 0), Object::string("source"));
  // A private reader looks in the cache of the copy it was made from, but
  // never for an object of a stream that copy replaced.
  EXPECT_EQ(*replaced.object_reader().get(a, 0), Object::string("mine"));
  EXPECT_EQ(*d.object_reader().get(a, 0), Object::string("source"));
  auto fresh = d.clone();
  (void)fresh.object_cache->with([](state::ObjectCache& c) { c.clear(); });
  EXPECT_EQ(*fresh.get(a, 0), Object::string("source"));
}

TEST(Load, WithDirectParms) {
  auto d = open_ok(classic({kCatalog, kPages,
                            {7, "7 0 obj [ << /Foo 1 >> << /Predictor 12 /Columns 5 /Bogus 1 /JBIG2Globals 9 0 R >> ] endobj"}}));
  Dict sd;
  sd.set("Filter", Object(Array{Object::name("Crypt"), Object::name("FlateDecode")}));
  sd.set("DecodeParms", ObjRef{7, 0});
  Stream s = Stream::from_raw(sd, Buffer{});
  auto direct = d.with_direct_parms(s);
  const Array* parms = direct.dict.get("DecodeParms")->as_array();
  ASSERT_TRUE(parms);
  ASSERT_EQ(parms->size(), 2u);
  EXPECT_TRUE((*parms)[0].is_null());
  Dict want;
  want.set("Predictor", 12);
  want.set("Columns", 5);
  want.set("JBIG2Globals", ObjRef{9, 0});
  EXPECT_EQ((*parms)[1], Object(want));
  Dict plain;
  plain.set("DecodeParms", Object(Dict{}));
  Stream p = Stream::from_raw(plain, Buffer{});
  EXPECT_EQ(d.with_direct_parms(p).dict, plain);
}

TEST(Load, FollowScopesResetOnlyWhenOutermostBegins) {
  auto outer = follow::FollowScope::enter();
  follow::counters().followed = 5;
  {
    auto inner = follow::FollowScope::enter();
    EXPECT_EQ(follow::counters().followed, 5u);
  }
  EXPECT_EQ(follow::counters().scopes, 1u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
