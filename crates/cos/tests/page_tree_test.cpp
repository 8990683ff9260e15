// The page tree repairs made on opening and the counts the writers write:
// damaged trees are read as the public readers read them, and every writer
// leaves a tree whose /Count entries are true.

#include "quarn_cos/document/page_tree.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "quarn_cos/document.hpp"
#include "quarn_cos/document/appended.hpp"
#include "quarn_cos/document/object_peek.hpp"
#include "quarn_cos/document/skip_value.hpp"
#include "quarn_cos/parser.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_cos/writer_update.hpp"
#include "../src/document/page_release.hpp"

namespace QUARN_TEST_FILE {

namespace pt = quarn_cos::document::page_tree;
using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

// A file written by hand: the objects by number, a table over them, and the
// trailer entries given (besides /Size).
// `headers` gives some objects another header than "num 0 obj\n".
Buffer raw_pdf(const std::map<std::uint32_t, std::string>& objects, const std::string& trailer,
               const std::map<std::uint32_t, std::string>& headers = {}) {
  std::string out = "%PDF-1.7\n";
  std::map<std::uint32_t, std::size_t> at;
  for (const auto& [num, body] : objects) {
    at[num] = out.size();
    auto header = headers.find(num);
    out += header != headers.end() ? header->second : fmt::format("{} 0 obj\n", num);
    out += fmt::format("{}\nendobj\n", body);
  }
  const std::uint32_t size = objects.rbegin()->first + 1;
  const std::size_t xref = out.size();
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (std::uint32_t n = 1; n < size; ++n)
    out += at.contains(n) ? fmt::format("{:010} 00000 n \n", at[n]) : "0000000000 00000 f \n";
  out += fmt::format("trailer\n<< /Size {} {} >>\nstartxref\n{}\n%%EOF\n", size, trailer, xref);
  return Buffer(out.begin(), out.end());
}

Document open(const Buffer& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  EXPECT_TRUE(doc) << (doc ? "" : doc.error().message());
  return doc ? std::move(*doc) : Document::new_empty();
}

const char* const kPage = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";

// The pages under the tree root in order, by a plain walk that refuses what
// the repairs are meant to remove: a direct kid, a kid seen before.
std::vector<std::uint32_t> plain_pages(const Document& doc, bool& plain) {
  std::vector<std::uint32_t> out;
  plain = true;
  auto catalog = doc.get(*doc.trailer.reference("Root"));
  std::vector<ObjRef> stack{*catalog->as_dict()->reference("Pages")};
  std::unordered_set<ObjRef> seen;
  while (!stack.empty()) {
    ObjRef ref = stack.back();
    stack.pop_back();
    if (!seen.insert(ref).second) plain = false;
    auto node = doc.get(ref);
    const Dict* d = node->as_dict();
    if (d == nullptr) continue;
    if (!pt::is_node(*d)) {
      out.push_back(ref.num);
      continue;
    }
    auto held = doc.resolve(*d->get("Kids"));
    const auto* kids = held->as_array();
    for (auto it = kids->rbegin(); it != kids->rend(); ++it) {
      if (auto r = it->as_ref()) stack.push_back(*r);
      else plain = false;
    }
  }
  return out;
}

// The pages below each node as counts() counts them, by a walk that reads
// every kid whole: kids that are references, each once, nodes descended.
std::unordered_map<std::uint32_t, std::int64_t> whole_counts(const Document& doc) {
  std::unordered_map<std::uint32_t, std::int64_t> out;
  auto catalog = doc.get(*doc.trailer.reference("Root"));
  const ObjRef root = *catalog->as_dict()->reference("Pages");
  std::unordered_set<ObjRef> seen{root};
  std::function<std::int64_t(ObjRef)> below = [&](ObjRef ref) -> std::int64_t {
    std::int64_t count = 0;
    const Dict* d = doc.get(ref)->dict_or_stream_dict();
    const Object* entry = d->get("Kids");
    auto kids = entry == nullptr ? nullptr : entry->is_ref() ? doc.get(*entry->as_ref()) : std::make_shared<const Object>(*entry);
    if (kids != nullptr && kids->as_array() != nullptr) {
      for (const Object& kid : *kids->as_array()) {
        auto r = kid.as_ref();
        if (!r || !seen.insert(*r).second) continue;
        auto read = doc.try_get_reference(r->num, r->generation);
        const Dict* k = read ? (*read)->dict_or_stream_dict() : nullptr;
        if (k == nullptr) continue;
        count += pt::is_node(*k) ? below(*r) : 1;
      }
    }
    out[ref.num] = count;
    return count;
  };
  below(root);
  return out;
}

bool has_note(const Document& doc, std::string_view words) {
  for (const auto& note : *doc.repairs)
    if (note.find(words) != std::string::npos) return true;
  return false;
}

}  // namespace

// A tree root whose only path to its page runs through `levels` nodes
// written inside each other as direct dictionaries, the page the last
// one's only kid.
std::string direct_chain(int levels) {
  std::string inner = "<< /Type /Page /MediaBox [0 0 200 200] >>";
  for (int i = 0; i < levels; ++i) inner = "<< /Type /Pages /Kids [" + inner + "] /Count 1 >>";
  return "<< /Type /Pages /Kids [" + inner + "] /Count 1 >>";
}

TEST(PageTreeRepair, DamagedTreesOpenWithThePagesOtherReadersFind) {
  struct Case {
    const char* what;
    Buffer bytes;
    std::size_t pages;
    const char* note;  // words of the repair note; none for a tree left alone
  } cases[] = {
      {"kids written as direct page dictionaries",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [<< /Type /Page /MediaBox [0 0 200 200] >> 3 0 R << /Type /Page >>] "
                    "/Count 3 >>"},
                {3, kPage}},
               "/Root 1 0 R"),
       3, "as direct dictionaries"},
      {"a page listed twice, and again in a subtree",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 4 >>"},
                {3, kPage},
                {4, "<< /Type /Pages /Parent 2 0 R /Kids [3 0 R 5 0 R] /Count 2 >>"},
                {5, "<< /Type /Page /Parent 4 0 R >>"}},
               "/Root 1 0 R"),
       4, "each further listing became a copy"},
      {"a kids array shared by two nodes",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                {3, "<< /Type /Pages /Parent 2 0 R /Kids 5 0 R /Count 1 >>"},
                {4, "<< /Type /Pages /Parent 2 0 R /Kids 5 0 R /Count 1 >>"},
                {5, "[6 0 R]"},
                {6, "<< /Type /Page /Parent 3 0 R >>"}},
               "/Root 1 0 R"),
       2, "that listing became a copy"},
      {"a node listing its own ancestor",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                {3, kPage},
                {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 2 0 R] /Count 1 >>"},
                {5, "<< /Type /Page /Parent 4 0 R >>"}},
               "/Root 1 0 R"),
       2, "a loop or a repeated subtree"},
      {"the catalog written directly in the trailer",
       raw_pdf({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, kPage}},
               "/Root << /Type /Catalog /Pages 2 0 R >>"),
       1, "holds the document catalog directly"},
      {"no /Root, with a catalog and a tree in the file",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                {3, kPage}},
               ""),
       1, nullptr},
      {"a page under 100 direct nodes, past the nesting limit",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, direct_chain(100)}}, "/Root 1 0 R"), 1,
       "kids nested deeper than 128 levels; they were read as"},
      {"a page under 5,000 direct nodes", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, direct_chain(5000)}},
                                                  "/Root 1 0 R"),
       1, "kids nested deeper than 128 levels; they were read as"},
      {"a sound tree", raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                {3, kPage}},
                               "/Root 1 0 R"),
       1, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = open(c.bytes);
    bool plain = false;
    EXPECT_EQ(plain_pages(doc, plain).size(), c.pages);
    EXPECT_TRUE(plain);
    if (c.note != nullptr) {
      EXPECT_TRUE(has_note(doc, c.note));
    }
    if (std::string_view(c.what) == "a sound tree") {
      EXPECT_TRUE(doc.modified_objects().empty());
    }
  }
}

TEST(PageTreeRepair, AppendedSectionWhosePrevLoopsBackOpens) {
  // The appended section's /Prev names itself: its own objects (a bigger
  // page) and the base file's are read, and the loop is noted.
  Buffer base = raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                         {3, kPage}},
                        "/Root 1 0 R");
  std::string text(base.begin(), base.end());
  const std::size_t page_at = text.size();
  text += "3 0 obj\n<< /Type /Page /Parent 2 0 R /MediaBox [0 0 400 400] >>\nendobj\n";
  const std::size_t xref = text.size();
  text += fmt::format("xref\n3 1\n{:010} 00000 n \ntrailer\n<< /Size 4 /Root 1 0 R /Prev {} >>\nstartxref\n{}\n%%EOF\n",
                      page_at, xref, xref);
  Document doc = open(Buffer(text.begin(), text.end()));
  auto page = doc.get(3, 0);
  ASSERT_TRUE(page->as_dict());
  EXPECT_EQ(page->as_dict()->get("MediaBox")->as_array()->at(2).as_int(), 400);
  EXPECT_TRUE(has_note(doc, "loops"));
}

TEST(PageTreeRepair, AppendedSectionsThatNameEachOtherKeepTheBaseFilesObjects) {
  // Two appended sections whose /Prev entries name each other, neither
  // reaching the base file's table: the catalog and tree root they list
  // are read from them, the pages only the base file lists by their
  // headers.
  std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                               {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"}};
  for (std::uint32_t n = 3; n <= 5; ++n) objects[n] = kPage;
  Buffer base = raw_pdf(objects, "/Root 1 0 R");
  std::string text(base.begin(), base.end());
  const std::size_t catalog_at = text.size();
  text += "1 0 obj\n<< /Type /Catalog /Pages 2 0 R /PageMode /UseNone >>\nendobj\n";
  const std::size_t root_at = text.size();
  text += "2 0 obj\n<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 /Rotate 90 >>\nendobj\n";
  // Each section's /Prev is written at a fixed width, so the offsets are
  // known before the sections are.
  auto section = [](std::uint32_t num, std::size_t at, std::size_t prev) {
    return fmt::format("xref\n0 1\n0000000000 65535 f \n{} 1\n{:010} 00000 n \ntrailer\n<< /Size 6 /Root 1 0 R "
                       "/Prev {:010} >>\n",
                       num, at, prev);
  };
  const std::size_t first = text.size();
  const std::size_t second = first + section(1, catalog_at, 0).size();
  text += section(1, catalog_at, second) + section(2, root_at, first);
  text += fmt::format("startxref\n{}\n%%EOF\n", second);

  Document doc = open(Buffer(text.begin(), text.end()));
  bool plain = false;
  EXPECT_EQ(plain_pages(doc, plain), (std::vector<std::uint32_t>{3, 4, 5}));
  EXPECT_TRUE(plain);
  EXPECT_TRUE(has_note(doc, "loops"));
  EXPECT_TRUE(has_note(doc, "leaves out 3 objects the file contains"));
  EXPECT_TRUE(doc.get(1, 0)->as_dict()->contains("PageMode"));
}

TEST(PageTreeRepair, APageHoldingAValueNestedTooDeepKeepsThePage) {
  // The page's /Junk is 100,000 levels deep: nested dictionaries, an array
  // never closed, an array closed. The page is read without what lies too
  // deep, and the opening says which object and which entry lost it.
  constexpr int kDeep = 100'000;
  std::string dicts;
  for (int i = 0; i < kDeep; ++i) dicts += "<< /A ";
  dicts += "1";
  for (int i = 0; i < kDeep; ++i) dicts += " >>";
  for (const std::string& junk : {dicts, std::string(kDeep, '['), std::string(kDeep, '[') + std::string(kDeep, ']')}) {
    SCOPED_TRACE(junk.substr(0, 8));
    Document doc = open(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                 {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Junk " + junk + " >>"}},
                                "/Root 1 0 R"));
    bool plain = false;
    EXPECT_EQ(plain_pages(doc, plain), std::vector<std::uint32_t>{3});
    auto page = doc.get(3, 0);
    ASSERT_TRUE(page->as_dict());
    EXPECT_TRUE(page->as_dict()->contains("MediaBox"));
    // Said once the page is read, by the opening or later.
    const auto left_out = doc.values_left_out();
    ASSERT_EQ(left_out.size(), 1u);
    EXPECT_EQ(left_out[0], "a value nested deeper than 128 levels was left out of object 3 (in /Junk)");
    EXPECT_TRUE(pt::drops_value(left_out[0]));
  }
}

// An object holding a value that cannot be read is not read at all: it
// reads as null, a reading that must tell gets the parser's failure, and the
// document says which object was lost and why (once, however often read).
TEST(PageTreeRepair, AnObjectHoldingAnUnreadableValueReadsAsNullAndIsSaid) {
  struct Case {
    const char* object;
    const char* note;
    bool fails;  // try_get fails, rather than giving null
  } cases[] = {
      {"<< /A 1 /Junk <zz> /Z 2 >>", "an object that could not be read reads as null: object 5 (invalid hex digit)",
       true},
      {"<< /A 1 /Junk truex /Z 2 >>",
       "an object that could not be read reads as null: object 5 (unexpected keyword \"truex\")", true},
      // The failure stops right before "endobj": the object is null.
      {"<< /A 1 /Junk )", "an object that could not be read reads as null: object 5 (in /Junk)", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.object);
    Document doc = open(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R /Extra 5 0 R >>"},
                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                 {3, kPage},
                                 {5, c.object}},
                                "/Root 1 0 R"));
    EXPECT_TRUE(doc.get(5, 0)->is_null());
    auto tried = doc.try_get(5);
    EXPECT_EQ(!tried, c.fails);
    (void)doc.get(5, 0);
    EXPECT_EQ(doc.values_left_out(), std::vector<std::string>{c.note});
    EXPECT_TRUE(pt::drops_value(c.note));
  }
}

TEST(PageTreeRepair, PagesFoundWithoutTheTreeAreCountedAgainstWhatTheFileGives) {
  // The count a file gives: its tree root's /Count, or else the /N of the
  // linearization dictionary it opens with.
  const Buffer counted = raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 5 >>"},
                                  {3, kPage}},
                                 "/Root 1 0 R");
  const Buffer lost_root = raw_pdf({{1, "<< /Linearized 1 /N 4 /L 999 >>"},
                                    {2, "<< /Type /Catalog /Pages 9 0 R >>"},
                                    {3, kPage},
                                    {4, kPage}},
                                   "/Root 2 0 R");
  const Buffer nothing = raw_pdf({{1, "<< /Type /Catalog /Pages 9 0 R >>"}, {3, kPage}}, "/Root 1 0 R");
  Document a = open(counted), b = open(lost_root), c = open(nothing);
  EXPECT_EQ(pt::claimed_pages(a), std::optional<std::int64_t>(5));
  EXPECT_TRUE(pt::tree_root_readable(a));
  EXPECT_EQ(pt::claimed_pages(b), std::optional<std::int64_t>(4));
  EXPECT_FALSE(pt::tree_root_readable(b));
  EXPECT_EQ(pt::found_among_objects(b, 2),
            "the page tree could not be read; 2 of the 4 pages the file gives were found among its objects");
  EXPECT_EQ(pt::claimed_pages(c), std::nullopt);
  EXPECT_EQ(pt::found_among_objects(c, 1), "the page tree could not be read; 1 page was found among the file's objects");
}

TEST(PageTreeRepair, DeepTreeIsWalkedWithoutRecursion) {
  // 100,000 levels of nodes over one page: the repair and the count walk
  // keep their levels on the heap.
  constexpr std::uint32_t kDepth = 100000;
  std::string text = "%PDF-1.7\n";
  std::vector<std::size_t> at(kDepth + 3);
  auto add = [&](std::uint32_t num, const std::string& body) {
    at[num] = text.size();
    text += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  };
  add(1, "<< /Type /Catalog /Pages 2 0 R >>");
  for (std::uint32_t n = 2; n < kDepth + 2; ++n)
    add(n, fmt::format("<< /Type /Pages /Kids [{} 0 R] /Count 7 >>", n + 1));
  add(kDepth + 2, "<< /Type /Page >>");
  const std::size_t xref = text.size();
  text += fmt::format("xref\n0 {}\n0000000000 65535 f \n", kDepth + 3);
  for (std::uint32_t n = 1; n < kDepth + 3; ++n) text += fmt::format("{:010} 00000 n \n", at[n]);
  text += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", kDepth + 3, xref);

  Document doc = open(Buffer(text.begin(), text.end()));
  auto counts = pt::counts(doc);
  EXPECT_EQ(counts.size(), kDepth);
  EXPECT_EQ(counts[2], 1);
  EXPECT_EQ(counts[kDepth + 1], 1);
}

TEST(PageTreeCounts, EveryWriterWritesTheTrueCounts) {
  // False counts at the root (as the integer and real forms files carry)
  // and in a nested node.
  const char* const kFalse[] = {"2147483648", "-2147483648", "100000000000000000000.", "1e20", "/Seven"};
  for (const char* count : kFalse) {
    SCOPED_TRACE(count);
    Buffer bytes = raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                            {2, fmt::format("<< /Type /Pages /Kids [3 0 R 4 0 R] /Count {} >>", count)},
                            {3, kPage},
                            {4, "<< /Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 0 >>"},
                            {5, "<< /Type /Page /Parent 4 0 R >>"},
                            {6, "<< /Type /Page /Parent 4 0 R >>"}},
                           "/Root 1 0 R");
    Document doc = open(bytes);
    auto counts = pt::counts(doc);
    EXPECT_EQ(counts[2], 3);
    EXPECT_EQ(counts[4], 2);

    for (bool full : {true, false}) {
      SCOPED_TRACE(full ? "full" : "incremental");
      quarn_cos::writer::WriteOptions options;
      options.id_seed = 7;
      auto written = full ? quarn_cos::writer::write_full(doc, options)
                          : quarn_cos::writer::write_incremental(doc, options);
      ASSERT_TRUE(written) << written.error().message();
      Document reread = open(*written);
      auto catalog = reread.get(*reread.trailer.reference("Root"));
      auto root = reread.get(*catalog->as_dict()->reference("Pages"));
      EXPECT_EQ(root->as_dict()->integer("Count"), 3);
      auto nested = reread.get(*root->as_dict()->get("Kids")->as_array()->at(1).as_ref());
      EXPECT_EQ(nested->as_dict()->integer("Count"), 2);

      // The public structure checker accepts the result.
      if (std::system("qpdf --version >/dev/null 2>&1") != 0) continue;
      auto path = std::filesystem::temp_directory_path() / fmt::format("quarn_counts_{}.pdf", ::getpid());
      std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(written->data()),
                                                  static_cast<std::streamsize>(written->size()));
      const int rc = std::system(fmt::format("qpdf --check '{}' >/dev/null 2>&1", path.string()).c_str());
      EXPECT_EQ(rc, 0);
      std::filesystem::remove(path);
    }
  }
}

TEST(PageTreeRepair, KeepsThePagesOfATreeItReadWhole) {
  struct Case {
    const char* what;
    Buffer bytes;
    std::vector<std::uint32_t> pages;  // empty: no list is kept
    bool typed;
    std::size_t depth;
  } cases[] = {
      {"a sound tree of two levels",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 3 >>"},
                {3, kPage},
                {4, "<< /Type /Pages /Parent 2 0 R /Kids 5 0 R /Count 2 >>"},
                {5, "[7 0 R 6 0 R]"},
                {6, "<< /Type /Page /Parent 4 0 R >>"},
                {7, "<< /Type /Page /Parent 4 0 R >>"}},
               "/Root 1 0 R"),
       {3, 7, 6}, true, 3},
      {"a page without /Type",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                {3, "<< /Parent 2 0 R >>"}},
               "/Root 1 0 R"),
       {3}, false, 2},
      {"a page listed twice",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 3 0 R] /Count 2 >>"},
                {3, kPage}},
               "/Root 1 0 R"),
       {}, true, 0},
      {"a kid that is missing",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>"},
                {3, kPage}},
               "/Root 1 0 R"),
       {}, true, 0},
      {"a kid that is not a reference",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R null] /Count 1 >>"},
                {3, kPage}},
               "/Root 1 0 R"),
       {}, true, 0},
      {"a node without kids",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 1 >>"},
                {3, kPage}, {4, "<< /Type /Pages /Count 0 >>"}},
               "/Root 1 0 R"),
       {}, true, 0},
      {"the catalog written directly in the trailer",
       raw_pdf({{2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"}, {3, kPage}},
               "/Root << /Type /Catalog /Pages 2 0 R >>"),
       {}, true, 0},
      // Pages the walk tells from a glance at their bytes, and pages only a
      // whole reading tells: the same list either way.
      {"pages of every shape",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R] /Count 5 >>"},
                {3, "<< /Type /Page /Resources << /Font << /F1 9 0 R >> >> /MediaBox [0 0 612 792.5] "
                    "/Annots [(a\\)b) <414243> true null] >>"},
                {4, "<< /Type /Pages /Type /Page >>"},
                {5, "<< /Type /Page ) /MediaBox [0 0 1 1] >>"},
                {6, "<< /Type /Page /Kids null >>"},
                {7, "<< /Type /Page /MediaBox [0 0 1 1 [[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]] >>"}},
               "/Root 1 0 R"),
       {3, 4, 5, 6, 7}, true, 2},
      {"a page without a value for /Type",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                {3, "<< /MediaBox [0 0 1 1] /Type >>"}},
               "/Root 1 0 R"),
       {3}, false, 2},
      {"a page whose last /Type says it is a node",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                {3, kPage}, {4, "<< /Type /Page /Type /Pages >>"}},
               "/Root 1 0 R"),
       {}, true, 0},
      {"a page that is a stream",
       raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"}, {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                {3, "<< /Type /Page /Length 2 >>\nstream\nab\nendstream"}},
               "/Root 1 0 R"),
       {}, true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Document doc = open(c.bytes);
    const pt::PageList* list = doc.pages_as_opened();
    if (c.pages.empty()) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    std::vector<std::uint32_t> nums;
    for (const auto& ref : list->pages) nums.push_back(ref.num);
    EXPECT_EQ(nums, c.pages);
    bool plain = false;
    EXPECT_EQ(plain_pages(doc, plain), c.pages);
    EXPECT_EQ(list->typed, c.typed);
    EXPECT_EQ(list->depth, c.depth);

    // A copy that reads the tree otherwise walks it again.
    Document edited = doc.clone();
    edited.set(3, 0, Object(Dict{}));
    EXPECT_EQ(edited.pages_as_opened(), nullptr);
    Document other_root = doc.clone();
    other_root.trailer.set("Root", Object(ObjRef{2, 0}));
    EXPECT_EQ(other_root.pages_as_opened(), nullptr);
    EXPECT_EQ(doc.pages_as_opened(), list);

    // The same tree with its objects in object streams.
    quarn_cos::writer::WriteOptions options;
    options.object_streams = true;
    auto packed = quarn_cos::writer::write_full(doc, options);
    ASSERT_TRUE(packed);
    Document reopened = open(*packed);
    const pt::PageList* packed_list = reopened.pages_as_opened();
    ASSERT_NE(packed_list, nullptr);
    const auto want = plain_pages(reopened, plain);
    std::vector<std::uint32_t> got;
    for (const auto& ref : packed_list->pages) got.push_back(ref.num);
    EXPECT_EQ(got, want);
    EXPECT_EQ(got.size(), c.pages.size());
    EXPECT_EQ(packed_list->typed, c.typed);
    EXPECT_GT(packed_list->stream_bytes, 0u);
  }
}

TEST(PageTreeRepair, NotesTheEntriesOfEachPageItGlancedAt) {
  // Each page's own entries as the parser reads the keys (escapes decoded),
  // in the file and in object streams; nested keys of the same names do not
  // count. A page read whole notes nothing, so it may hold anything.
  const std::uint8_t glanced = pt::kGlanced;
  const Buffer bytes = raw_pdf(
      {{1, "<< /Type /Catalog /Pages 2 0 R >>"},
       {2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R 6 0 R 7 0 R 8 0 R 9 0 R 10 0 R] /Count 8 >>"},
       {3, kPage},
       {4, "<< /Type /Page /Parent 2 0 R /Annots [] >>"},
       {5, "<< /Type /Page /Parent 2 0 R /Tr#61ns << /S /Wipe >> /Dur 3 >>"},
       {6, "<< /Type /Page /Parent 2 0 R /Ann#6fts [4 0 R]>>"},
       {7, "<< /Type /Page /Parent 2 0 R /Resources << /Annots 1 /Dur 2 >> /X [/Trans] >>"},
       // Nested past what a glance follows, so read whole.
       {8, "<< /Type /Page /Parent 2 0 R /Annots [] /X " + std::string(40, '[') + std::string(40, ']') + " >>"},
       // Numbers and references as the parser reads them: an integer too
       // large for an object number is no reference.
       {9, "<< /Type /Page /Parent 2 0 R /A 12 0 R /B [1 2 0 R 3] /C 4294967295 0 R /D 1.5 /E -2 /Dur 1 >>"},
       {10, "<< /Type /Page /Parent 2 0 R /X 4294967296 0 R /Annots [] >>"}},
      "/Root 1 0 R");
  const std::vector<std::uint8_t> want = {glanced, glanced | pt::kAnnots, glanced | pt::kTrans | pt::kDur,
                                          glanced | pt::kAnnots, glanced, 0, glanced | pt::kDur, 0};
  Document doc = open(bytes);
  quarn_cos::writer::WriteOptions options;
  options.object_streams = true;
  auto packed = quarn_cos::writer::write_full(doc, options);
  ASSERT_TRUE(packed);
  Document reopened = open(*packed);
  // The writer drops what the parser skipped in the last page, which a
  // glance then reads.
  std::vector<std::uint8_t> rewritten = want;
  rewritten.back() = glanced | pt::kAnnots;
  for (const auto& [d, noted] : {std::pair{&doc, want}, std::pair{&reopened, rewritten}}) {
    const pt::PageList* list = d->pages_as_opened();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->pages.size(), noted.size());
    ASSERT_EQ(list->entries.size(), noted.size());
    for (std::size_t i = 0; i < noted.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(list->entries[i], noted[i]);
      EXPECT_EQ(pt::may_hold(*list, i, pt::kAnnots), noted[i] == 0 || (noted[i] & pt::kAnnots) != 0);
      EXPECT_EQ(pt::may_hold(*list, i, pt::kTrans | pt::kDur),
                noted[i] == 0 || (noted[i] & (pt::kTrans | pt::kDur)) != 0);
    }
    EXPECT_TRUE(pt::may_hold(*list, noted.size(), pt::kAnnots));
  }
}

TEST(PageTreeRepair, AGlanceReadsEachPageAsAWholeReadingDoes) {
  // Pages of many shapes, each the one kid of a tree: what the opening
  // noted from a glance (a page or not, its /Type, its own entries) is what
  // reading the page whole gives, in the file and in an object stream, and
  // so are the counts read without reading the page whole.
  const std::string deep = "[" + std::string(33, '[') + std::string(33, ']') + "]";
  const char* const kBodies[] = {
      "<< /Type /Page /MediaBox [0 0 595.276 841.89] /Rotate -90 >>",
      "<< /Type /Page /MediaBox [.5 -.5 +1.5 1.] /UserUnit 1e2 /X -.25 >>",
      "<< /Type /Page /A 1.2.3 /B -- /C - >>",
      "<< /Type /Page /A 12a >>",
      "<< /Type /Page /Parent 2 0 R /Contents 4 0 R /Resources << /Font << /F1 4 0 R >> /ProcSet [/PDF /Text] >> >>",
      "<< /Type /Page /Contents 4 % a comment\n 0 R /Annots [4 0 R] >>",
      "<</Type/Page/Annots[4 0 R]/Dur 2>>",
      "<< /Type /P#61ge /Trans << /S /R >> >>",
      "<< /Ann#6fts [] /Type /Page >>",
      "<< /Type /Page /Annots >>",
      "<< /Type /Page /X << /Y >> /Dur 1 >>",
      "<< /Type /Page /X [true false null] /Y true >>",
      "<< /Type /Page /X trueX >>",
      "<< /Type /Page /X R >>",
      "<< /Type /Page /X -0 0 R >>",
      "<< /Type /Page /X 123456789012345678 /Y 1234567890123456789 /Z -1234567890123456789 >>",
      "<< /Type /Page /X 4294967296 0 R /Annots [] >>",
      "<< /Type /Page /X 4294967295 0 R /Annots [] >>",
      "<< /Type /Page /S (a (string\\) /Annots) /H <41 42> /Dur 1 >>",
      "<< /Type /Page /S (a \\) /Annots) /Dur 1 >>",
      "<< /Type /Pages /Kids [] >>",
      "<< /Type /Page /Kids [4 0 R] >>",
      "<< /Kids 7 /Type /Page /Annots [] >>",
      "<< /Type /Page /Type 5 >>",
      "<< /Type /Pagex >>",
      "<< /Type /Page /MediaBox [0 0 612 792] ] /Dur 1 >>",
      "<< /Type /Page /A 1 0 obj /Dur 1 >>",
      "<< /Type /Page /A 5 6 Rx /Dur 1 >>",
      "<< /Type /Page /A 5 6 R/Dur 1 >>",
      "<< /Type /Page /A 5 6x R /Dur 1 >>",
      "<< /Type /Page /A 5 0R /B 7 /Dur 1 >>",
      "<< /Type /Page /A 0042 00 R /B 12.5e /Dur 1 >>",
      "<< /Type /Page /A 12.\xc3\xa9 /B 3 /Dur 1 >>",
      "<< /Type /Page /A [12.5 7 0 R 3.] /Dur 1 >>",
      "<< /Type /Page /R << /A 12a >> /Dur 1 >>",
      "<< /Type /Page /R << /A 1.5 /B /N /C 4 0 R /D 5 6x R /E 7 >> /Dur 1 >>",
      "<< /Type /Page /R << /A /B#41 /C -1 /Annots 3 /Type /Pages >> /Trans 1 >>",
      "<< /Type /Page /R << /A 5 0 R/B 6 0 R>> /Annots [4 0 R] >>",
      "<< /Type /Page % a comment >>\n /Dur 1 >>",
      "<< /Type /Page /A { } >>",
      "<< /Type /Page /A > >>",
      "<< /Type /Page /A [1 2 >>",
      "<< /Type /Page /A ",
  };
  std::vector<std::string> bodies(std::begin(kBodies), std::end(kBodies));
  bodies.push_back("<< /Type /Page /X " + deep + " /Annots [] >>");
  bodies.push_back("<< /Type /Page /X " + deep.substr(2, 62) + " /Annots [] >>");
  for (const auto& body : bodies) {
    SCOPED_TRACE(body);
    const Buffer bytes = raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                  {3, body},
                                  {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}},
                                 "/Root 1 0 R");
    auto check = [&](const Buffer& file) {
      auto glanced = Document::open(std::make_shared<const quarn_cos::Contents>(file));
      auto whole = Document::open(std::make_shared<const quarn_cos::Contents>(file));
      ASSERT_TRUE(glanced && whole);
      auto counted = pt::counts(*glanced);
      EXPECT_EQ(counted, whole_counts(*whole));
      const ObjRef page = glanced->pages_as_opened() && !glanced->pages_as_opened()->pages.empty()
                              ? glanced->pages_as_opened()->pages.front()
                              : ObjRef{3, 0};
      auto read = whole->try_get_reference(page.num, page.generation);
      const Dict* dict = read ? (*read)->as_dict() : nullptr;
      const pt::PageList* list = glanced->pages_as_opened();
      if (dict == nullptr || pt::is_node(*dict)) {
        EXPECT_TRUE(list == nullptr || list->pages.empty());
        return;
      }
      ASSERT_NE(list, nullptr);
      ASSERT_EQ(list->pages.size(), 1u);
      EXPECT_EQ(list->typed, dict->name("Type") == std::optional<std::string_view>("Page"));
      ASSERT_EQ(list->entries.size(), 1u);
      if ((list->entries[0] & pt::kGlanced) == 0) return;
      std::uint8_t held = pt::kGlanced;
      if (dict->contains("Annots")) held |= pt::kAnnots;
      if (dict->contains("Trans")) held |= pt::kTrans;
      if (dict->contains("Dur")) held |= pt::kDur;
      EXPECT_EQ(list->entries[0], held);
    };
    check(bytes);
    Document doc = open(bytes);
    if (!doc.pages_as_opened() || doc.pages_as_opened()->pages.empty()) continue;
    quarn_cos::writer::WriteOptions options;
    options.object_streams = true;
    auto packed = quarn_cos::writer::write_full(doc, options);
    ASSERT_TRUE(packed);
    SCOPED_TRACE("in an object stream");
    check(*packed);
  }
}

TEST(PageTreeRepair, APageHeaderIsReadByTheGlanceAsByAWholeReading) {
  // Page 3's header written in many ways, some of them no header of
  // object 3: the opening that tells the page from a glance finds the pages
  // and notes of the one that reads it whole (a string entry makes a page
  // no glance reads).
  const char* const kHeaders[] = {
      "3 0 obj\n",  "3 0 obj",      "3 0 obj ",     "3  0 obj\n",  "03 0 obj\n",   "3 00 obj\n",
      "3 0 obj%c\n", "\n3 0 obj\n", "3 0\nobj\n",  "+3 0 obj\n",  "3 +0 obj\n",   "0000000003 0 obj\n",
      "3 0 objx\n",  "3 0 ob\n",     "4 0 obj\n",   "33 0 obj\n",  "3 0 R obj\n",  "3 0 endobj\n",
      "3 -0 obj\n",  "3 0.0 obj\n",  "3 x obj\n",   "30 obj\n",    "3 0 obj/\n",   "3 0 obj>>\n",
  };
  auto file = [](const std::string& header, const std::string& page) {
    return raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                    {3, page},
                    {4, kPage}},
                   "/Root 1 0 R", {{3, header}});
  };
  auto seen = [](const Buffer& bytes) {
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
    if (!doc) return "fails: " + doc.error().message();
    std::string out;
    if (const pt::PageList* list = doc->pages_as_opened())
      for (const auto& page : list->pages) out += fmt::format("{} {};", page.num, page.generation);
    for (const auto& note : *doc->repairs) out += "\nnote: " + note;
    std::map<std::uint32_t, std::int64_t> counted;
    for (const auto& [num, count] : pt::counts(*doc)) counted[num] = count;
    for (const auto& [num, count] : counted) out += fmt::format("\ncount {}: {}", num, count);
    return out;
  };
  const std::string page = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [] >>";
  for (const char* header : kHeaders) {
    SCOPED_TRACE(header);
    EXPECT_EQ(seen(file(header, page)), seen(file(header, "<< /Zz (x)" + page.substr(2))));
  }
}

TEST(PageTreeRepair, TheRootsKidsArePlacedWhereTheyAreWritten) {
  // A one-node tree read as opened says where its /Kids entry is written:
  // the root's object without that entry reads as the root less its kids.
  // Any other tree says nothing.
  struct Case {
    const char* root;
    const char* inner;  // object 5
    bool placed;
  };
  const char* const kInner = "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>";
  const Case kCases[] = {
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", kInner, true},
      {"<</Kids[3 0 R 4 0 R]/Type/Pages/Count 2/Rotate 90>>", kInner, true},
      {"<< /Type /Pages /Count 2 /MediaBox [0 0 9 9] /Kids [3 0 R 4 0 R]>>", kInner, true},
      {"<< /Type /Pages /Resources << /Kids 5 >> /Kids [3 0 R 4 0 R] /Count 2 >>", kInner, true},
      {"<< /Type /Pages /Kids [3 0 R % a comment ]\n 4 0 R] /Count 2 >>", kInner, true},
      {"<< /Type /Pages /Kids [3 0 R] /Kids [3 0 R 4 0 R] /Count 2 >>", kInner, false},
      {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", kInner, false},
      {"<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>", kInner, false},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Zz (x) >>", kInner, false},
      {"<< /Type /Pages /Kids 7 0 R >>", kInner, false},
      {"<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] /Count 3 >>", kInner, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.root);
    const Buffer bytes = raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                  {2, c.root},
                                  {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>"},
                                  {4, kPage},
                                  {5, c.inner},
                                  {7, "[4 0 R 3 0 R]"}},
                                 "/Root 1 0 R");
    Document doc = open(bytes);
    auto kids = quarn_cos::document::object_peek::root_kids(doc);
    ASSERT_EQ(kids.has_value(), c.placed);
    if (kids) {
      ASSERT_TRUE(kids->object < kids->from && kids->from < kids->to && kids->to <= kids->end &&
                  kids->end <= bytes.size());
      std::string text(bytes.begin() + static_cast<std::ptrdiff_t>(kids->object),
                       bytes.begin() + static_cast<std::ptrdiff_t>(kids->from));
      text += " ";
      text.append(bytes.begin() + static_cast<std::ptrdiff_t>(kids->to),
                  bytes.begin() + static_cast<std::ptrdiff_t>(kids->end));
      text += "\nendobj\n";
      const std::span<const std::uint8_t> span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
      auto light = quarn_cos::parser::parse_indirect_in(span, nullptr, 0, {}, nullptr);
      ASSERT_TRUE(light) << light.error().message();
      EXPECT_EQ(light->num, 2u);
      Dict expected = *doc.get(ObjRef{2, 0})->as_dict();
      expected.remove("Kids");
      ASSERT_NE(light->object.as_dict(), nullptr) << text;
      EXPECT_EQ(*light->object.as_dict(), expected) << text;
    }
    // Packed in an object stream, the root is no object of the file itself.
    quarn_cos::writer::WriteOptions options;
    options.object_streams = true;
    auto packed = quarn_cos::writer::write_full(doc, options);
    ASSERT_TRUE(packed);
    EXPECT_FALSE(quarn_cos::document::object_peek::root_kids(open(*packed)));
  }
}

TEST(PageTreeRepair, AGlanceReadsEachNodeAsAWholeReadingDoes) {
  // Nodes of many shapes, healthy and damaged (a page listed twice, a loop,
  // a missing kid, a wrong /Count, a direct kid, a repeated /Kids): the
  // opening that reads a node's kids from a glance at its bytes finds the
  // pages, repairs and notes of the opening that reads it whole. A string
  // entry makes a node one that no glance reads.
  struct Case {
    const char* root;
    const char* inner;  // object 5
  };
  const char* const kInner = "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>";
  const Case kCases[] = {
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", kInner},
      {"<</Type/Pages/Kids[3 0 R 4 0 R]/Count 2>>", kInner},
      {"<< /Kids [3 0 R 4 0 R] /Count 2 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 3 0 R 4 0 R] /Count 3 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 2 0 R 4 0 R] /Count 2 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 9 0 R 4 0 R] /Count 3 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 6 0 R 4 0 R] /Count 3 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R << /Type /Page /MediaBox [0 0 9 9] >> 4 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R] /Kids [4 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R] /Kids 7 0 R >>", kInner},
      {"<< /Type /Pages /Kids 7 0 R >>", kInner},
      {"<< /Type /Pages /Kids >>", kInner},
      {"<< /Type /Pages /Kids [] /Count 0 >>", kInner},
      {"<< /Type /Pages /Kids [3 % a comment\n 0 R 4 0 % another\n R] >>", kInner},
      {"<< /Type /Pages /Kids [3 70000 R 4 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [003 00 R 4 0000000000 R] >>", kInner},
      {"<< /Type /Pages /Kids [4294967296 0 R 3 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 4 0 Rx] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 4 0] >>", kInner},
      {"<< /Type /Pages /Kids [+3 0 R 4 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 4.0 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R [4 0 R]] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R]", kInner},
      {"<< /Type /Page /Kids [3 0 R 4 0 R] >>", kInner},
      {"<< /Type /Pa#67es /Kids [3 0 R] >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", kInner},
      {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", "<< /Kids [4 0 R 2 0 R] >>"},
      {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", "<< /Type /Pages /Kids [4 0 R 4 0 R 3 0 R] >>"},
      {"<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>", "<< /Type /Pages /Kids [<< /Type /Page >>] >>"},
      {"<< /Type /Pages /Kids [3 0 R 5 0 R 5 0 R] /Count 3 >>", kInner},
  };
  // Object 6 is no dictionary; 7 an array of kids of its own.
  auto file = [](const std::string& root, const std::string& inner) {
    return raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                    {2, root},
                    {3, "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] /Annots [] >>"},
                    {4, kPage},
                    {5, inner},
                    {6, "42"},
                    {7, "[4 0 R 3 0 R]"}},
                   "/Root 1 0 R");
  };
  // The same node with a string entry first.
  auto unglanceable = [](std::string body) {
    if (body.starts_with("<<")) body.insert(2, " /Zz (x)");
    return body;
  };
  // What an opening found: its list of pages, its notes, the counts and the
  // mended objects (the kids of the nodes only, which the string entry
  // leaves apart).
  auto seen = [](const Buffer& bytes) {
    std::string out;
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
    if (!doc) return "fails: " + doc.error().message();
    if (const pt::PageList* list = doc->pages_as_opened()) {
      out += fmt::format("listed typed={} depth={} pages=", list->typed, list->depth);
      for (std::size_t i = 0; i < list->pages.size(); ++i)
        out += fmt::format("{} {} {};", list->pages[i].num, list->pages[i].generation, list->entries[i]);
    }
    for (const auto& note : *doc->repairs) out += "\nnote: " + note;
    std::map<std::uint32_t, std::int64_t> counted;
    for (const auto& [num, count] : pt::counts(*doc)) counted[num] = count;
    for (const auto& [num, count] : counted) out += fmt::format("\ncount {}: {}", num, count);
    for (std::uint32_t num : doc->modified_objects()) {
      auto object = doc->get(num, doc->generation(num));
      Buffer written;
      if (const Dict* d = object->as_dict(); d != nullptr && (num == 2 || num == 5)) {
        if (const Object* kids = d->get("Kids")) quarn_cos::writer::serialize(*kids, written);
      } else {
        quarn_cos::writer::serialize(*object, written);
      }
      out += fmt::format("\nmended {}: {}", num, std::string(written.begin(), written.end()));
    }
    return out;
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.root) + " | " + c.inner);
    const Buffer glanced = file(c.root, c.inner);
    const Buffer whole = file(unglanceable(c.root), unglanceable(c.inner));
    EXPECT_EQ(seen(glanced), seen(whole));
    // An object a glance tells is a dictionary reads whole as one.
    for (const Buffer* bytes : {&glanced, &whole}) {
      Document doc = open(*bytes);
      for (std::uint32_t num : {2u, 5u, 6u, 7u}) {
        if (!quarn_cos::document::object_peek::reads_as_dictionary(doc, ObjRef{num, 0})) continue;
        auto read = doc.try_get_reference(num, 0);
        EXPECT_TRUE(read && (*read)->as_dict() != nullptr) << num;
      }
    }
    // In an object stream too.
    Document doc = open(glanced);
    Document other = open(whole);
    quarn_cos::writer::WriteOptions options;
    options.object_streams = true;
    auto packed = quarn_cos::writer::write_full(doc, options);
    auto packed_whole = quarn_cos::writer::write_full(other, options);
    ASSERT_TRUE(packed && packed_whole);
    EXPECT_EQ(seen(*packed), seen(*packed_whole)) << "in an object stream";
  }
  // A healthy node is read from its glance: the opening leaves its kids
  // unparsed, for the reader that asks.
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(file(kCases[0].root, kInner)));
  ASSERT_TRUE(doc);
  ASSERT_NE(doc->pages_as_opened(), nullptr);
  auto cached = doc->object_cache->with([](auto& cache) { return cache.find(2) != nullptr; });
  ASSERT_TRUE(cached);
  EXPECT_FALSE(*cached);
  EXPECT_TRUE(quarn_cos::document::object_peek::reads_as_dictionary(*doc, ObjRef{2, 0}));
  EXPECT_FALSE(quarn_cos::document::object_peek::reads_as_dictionary(*doc, ObjRef{2, 1}));
  EXPECT_FALSE(quarn_cos::document::object_peek::reads_as_dictionary(*doc, ObjRef{6, 0}));
}

TEST(PageTreeCounts, CountsReadWithoutPagesMatchAWholeWalk) {
  // Damaged trees, as opened (most pages told by a glance), after an edit
  // elsewhere, after an edit that makes a page a node, and after one that
  // drops the root's last kid (in the root or in its array of kids):
  // counts() gives what a walk reading every kid whole gives.
  const char* const kPage3 = "<< /Type /Page /Parent 2 0 R >>";
  struct Tree {
    const char* what;
    std::map<std::uint32_t, std::string> objects;
  } trees[] = {
      {"a sound tree in one node",
       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"}, {3, kPage3}, {4, kPage3}, {5, kPage3}}},
      {"a sound tree in one node with its kids in an array of their own",
       {{2, "<< /Type /Pages /Kids 6 0 R /Count 2 >>"}, {3, kPage3}, {4, kPage3}, {6, "[3 0 R 4 0 R]"}}},
      {"no /Count", {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] >>"}, {3, kPage3}, {4, kPage3}}},
      {"a wrong /Count", {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 >>"}, {3, kPage3}, {4, kPage3}}},
      {"a /Count that is no number",
       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count /Two >>"}, {3, kPage3}, {4, kPage3}}},
      {"a loop back to the root",
       {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
        {3, kPage3},
        {4, kPage3},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R 5 0 R] /Count 1 >>"}}},
      {"kids that are no pages",
       {{2, "<< /Type /Pages /Kids [3 0 R 6 0 R 7 0 R 8 0 R 9 0 R null 4 0 R 10 0 R] /Count 2 >>"},
        {3, kPage3},
        {4, kPage3},
        {6, "5"},
        {8, "[1 2]"},
        {9, "<< /Type /Pages /Count 4 >>"},
        {10, "<< /Type /Page /Length 2 >>\nstream\nab\nendstream"}}},
      {"a page listed twice", {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>"}, {3, kPage3}, {4, kPage3}}},
      {"nested nodes with kids in arrays of their own",
       {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 1 >>"},
        {3, kPage3},
        {4, kPage3},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids 6 0 R /Count 9 >>"},
        {6, "[4 0 R 7 0 R]"},
        {7, "<< /Kids [8 0 R] /Parent 5 0 R >>"},
        {8, "<< /Type /Page /Parent 7 0 R /Annots [] >>"}}},
  };
  for (auto& tree : trees) {
    SCOPED_TRACE(tree.what);
    tree.objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
    tree.objects[20] = "<< /Type /Pages /Kids [11 0 R] >>";
    tree.objects[11] = "<< /Type /Page /Parent 20 0 R >>";
    const Buffer bytes = raw_pdf(tree.objects, "/Root 1 0 R");
    for (int edit = 0; edit < 6; ++edit) {
      SCOPED_TRACE(edit);
      Document doc = open(bytes);
      if (edit == 1) doc.add(Object(Dict{}));
      if (edit == 2) {
        // Page 3 becomes a node over page 11, which an edit of its own
        // holds: neither is read from the file.
        auto node = Object(Dict{});
        node.dict_or_stream_dict_mut()->set("Type", Object::name("Pages"));
        node.dict_or_stream_dict_mut()->set("Kids", Object(quarn_cos::object::Array{Object(ObjRef{11, 0})}));
        doc.set(3, 0, std::move(node));
        doc.set(11, 0, Object(*doc.get(ObjRef{11, 0})));
      }
      if (edit == 3) {
        Object root = *doc.get(ObjRef{2, 0});
        const Object* kids = root.as_dict()->get("Kids");
        const auto at = kids->as_ref();
        Object array = at ? *doc.get(*at) : *kids;
        auto& list = *array.as_array_mut();
        list.pop_back();
        if (at) {
          doc.set(at->num, at->generation, std::move(array));
        } else {
          root.dict_or_stream_dict_mut()->set("Kids", std::move(array));
          doc.set(2, 0, std::move(root));
        }
      }
      // Below the root: the last kid of array 6 goes, or node 5 comes to
      // list page 4 alone (where the tree has them).
      if (edit == 4 && doc.get(ObjRef{6, 0}) && doc.get(ObjRef{6, 0})->as_array()) {
        Object array = *doc.get(ObjRef{6, 0});
        array.as_array_mut()->pop_back();
        doc.set(6, 0, std::move(array));
      }
      if (edit == 5 && tree.objects.contains(5) && tree.objects[5].find("/Pages") != std::string::npos) {
        Object node = *doc.get(ObjRef{5, 0});
        node.dict_or_stream_dict_mut()->set("Kids", Object(quarn_cos::object::Array{Object(ObjRef{4, 0})}));
        doc.set(5, 0, std::move(node));
      }
      auto counted = pt::counts(doc);
      EXPECT_EQ(counted, whole_counts(doc));
    }
  }
}

TEST(PageTreeRepair, AnAppendedUpdateOpensAsAFreshOpeningDoes) {
  // Trees sound and damaged, in files with a table and with packed objects,
  // each given an update that leaves the tree alone or reaches it: opening
  // the updated bytes with the opening from before gives what a fresh
  // opening gives, and takes the page list from before only where the tree
  // is the same.
  const char* const kPage3 = "<< /Type /Page /Parent 2 0 R >>";
  struct Tree {
    const char* what;
    bool sound;
    std::map<std::uint32_t, std::string> objects;
  } trees[] = {
      {"a sound tree in one node", true,
       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 5 0 R] /Count 3 >>"}, {3, kPage3}, {4, kPage3}, {5, kPage3}}},
      {"a sound tree with its kids in an array of their own", true,
       {{2, "<< /Type /Pages /Kids 6 0 R /Count 2 >>"}, {3, kPage3}, {4, kPage3}, {6, "[3 0 R 4 0 R]"}}},
      {"a sound tree of three levels", true,
       {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
        {3, kPage3},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [4 0 R] /Count 1 >>"},
        {4, "<< /Type /Page /Parent 5 0 R >>"}}},
      {"a wrong /Count", true, {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 7 >>"}, {3, kPage3}, {4, kPage3}}},
      {"a loop back to the root", false,
       {{2, "<< /Type /Pages /Kids [3 0 R 5 0 R] /Count 2 >>"},
        {3, kPage3},
        {4, kPage3},
        {5, "<< /Type /Pages /Parent 2 0 R /Kids [2 0 R 4 0 R 5 0 R] /Count 1 >>"}}},
      {"a page listed twice", false,
       {{2, "<< /Type /Pages /Kids [3 0 R 4 0 R 3 0 R] /Count 3 >>"}, {3, kPage3}, {4, kPage3}}},
      {"a kid that is missing", false, {{2, "<< /Type /Pages /Kids [3 0 R 9 0 R] /Count 2 >>"}, {3, kPage3}}},
  };
  enum Update { kElsewhere, kCatalogKept, kPage, kRootKids, kKidsArray, kNode, kCatalogMoved, kPageMadeNode, kPageFreed };
  const std::pair<Update, const char*> updates[] = {
      {kElsewhere, "an object outside the tree and a new one"},
      {kCatalogKept, "the catalog, its /Pages kept"},
      {kPage, "a page"},
      {kRootKids, "the root's kids, one dropped"},
      {kKidsArray, "the array of kids"},
      {kNode, "a node below the root"},
      {kCatalogMoved, "the catalog's /Pages, to another tree"},
      {kPageMadeNode, "a page made a node over the root"},
      {kPageFreed, "a page freed"},
  };
  for (auto& tree : trees) {
    // Another tree and a comment, reached from the catalog so that the
    // packed file keeps them.
    tree.objects[1] = "<< /Type /Catalog /Pages 2 0 R /Spare 20 0 R /Note 12 0 R >>";
    tree.objects[20] = "<< /Type /Pages /Kids [11 0 R] /Count 1 >>";
    tree.objects[11] = "<< /Type /Page /Parent 20 0 R >>";
    tree.objects[12] = "<< /Subtype /Square /Rect [0 0 10 10] >>";
    // Each dictionary tagged with its number, to be found again in the
    // packed file, which numbers its objects afresh.
    for (auto& [num, body] : tree.objects)
      if (body.starts_with("<<")) body.insert(2, fmt::format(" /Tag {}", num));
    const Buffer table = raw_pdf(tree.objects, "/Root 1 0 R");
    quarn_cos::writer::WriteOptions pack;
    pack.object_streams = true;
    auto packed = quarn_cos::writer::write_full(open(table), pack);
    ASSERT_TRUE(packed);
    for (const Buffer* file : std::initializer_list<const Buffer*>{&table, &*packed}) {
      for (const auto& [update, what] : updates) {
        SCOPED_TRACE(fmt::format("{}, {} file, update of {}", tree.what, file == &table ? "table" : "packed", what));
        const Document prior = open(*file);
        std::map<std::uint32_t, std::uint32_t> numbers;
        for (std::uint32_t num : prior.object_numbers()) {
          auto object = prior.try_get(num);
          const Dict* dict = object ? (*object)->dict_or_stream_dict() : nullptr;
          const Object* tag = dict ? dict->get("Tag") : nullptr;
          if (tag && tag->as_int()) numbers[static_cast<std::uint32_t>(*tag->as_int())] = num;
        }
        if (tree.objects.contains(6))
          numbers[6] = prior.get(ObjRef{numbers[2], 0})->as_dict()->get("Kids")->as_ref()->num;
        auto at = [&](std::uint32_t num) { return ObjRef{numbers.at(num), 0}; };
        Document edited = prior.clone();
        auto change = [&](std::uint32_t num, const std::function<void(Object&)>& edit) {
          Object object = *edited.get(at(num));
          edit(object);
          edited.set(at(num).num, 0, std::move(object));
        };
        auto set_in = [](Object& o, const char* key, Object value) {
          if (auto* dict = o.dict_or_stream_dict_mut()) dict->set(key, std::move(value));
          else ADD_FAILURE() << "no dictionary to set " << key << " in";
        };
        switch (update) {
          case kElsewhere: {
            const ObjRef added = edited.add(Object(Dict{}));
            change(12, [&](Object& o) { set_in(o, "AP", Object(added)); });
            break;
          }
          case kCatalogKept: change(1, [&](Object& o) { set_in(o, "PageMode", Object::name("UseNone")); }); break;
          case kPage: change(3, [&](Object& o) { set_in(o, "Annots", Object(quarn_cos::object::Array{Object(at(12))})); }); break;
          case kRootKids:
            change(2, [&](Object& o) {
              if (auto* kids = o.dict_or_stream_dict_mut()->get_mut("Kids"); kids && kids->as_array_mut())
                kids->as_array_mut()->pop_back();
            });
            break;
          case kKidsArray:
            if (tree.objects.contains(6)) change(6, [](Object& o) { o.as_array_mut()->pop_back(); });
            else change(2, [&](Object& o) { set_in(o, "Kids", Object(quarn_cos::object::Array{Object(at(3))})); });
            break;
          case kNode:
            if (tree.objects.contains(5) && tree.objects[5].find("Pages") != std::string::npos)
              change(5, [&](Object& o) { set_in(o, "Kids", Object(quarn_cos::object::Array{Object(at(11))})); });
            else change(20, [&](Object& o) { set_in(o, "Count", Object(2)); });
            break;
          case kCatalogMoved: change(1, [&](Object& o) { set_in(o, "Pages", Object(at(20))); }); break;
          case kPageMadeNode: change(3, [&](Object& o) { set_in(o, "Kids", Object(quarn_cos::object::Array{Object(at(2))})); }); break;
          case kPageFreed: edited.free(at(3).num, 0); break;
        }
        auto written = quarn_cos::writer::write_incremental(edited, {});
        ASSERT_TRUE(written) << written.error().message();
        // The update alone is what the incremental writer appends, and
        // names every object its section gives an entry.
        auto appending = quarn_cos::writer::write_update(edited, {});
        ASSERT_TRUE(appending && *appending);
        Buffer whole(prior.source_bytes().begin(), prior.source_bytes().end());
        whole.insert(whole.end(), (*appending)->bytes.begin(), (*appending)->bytes.end());
        EXPECT_EQ(whole, *written);
        const auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(*written));
        auto fresh = Document::open_as(bytes, quarn_cos::document::kStreamLimit);
        auto appended = quarn_cos::document::open_appended(prior, bytes, quarn_cos::document::kStreamLimit);
        ASSERT_TRUE(fresh);
        ASSERT_TRUE(appended);
        {
          std::vector<std::uint32_t> given;
          ASSERT_NE(fresh->xref->sections(), nullptr);
          const auto& newest = fresh->xref->sections()->sections.front();
          auto gather = [&](std::uint32_t num, const quarn_cos::document::xref::XrefEntry&) { given.push_back(num); };
          newest.section.for_each(fresh->source_bytes(), gather);
          if (newest.stream) newest.stream->for_each(fresh->source_bytes(), gather);
          std::sort(given.begin(), given.end());
          given.erase(std::unique(given.begin(), given.end()), given.end());
          EXPECT_EQ((*appending)->numbers, given);
        }
        // Said to keep the pages exactly where the opening of the whole
        // takes the list from before, whose pages a fresh walk finds too.
        const bool keeps = pt::update_keeps_pages(prior, edited, (*appending)->numbers);
        EXPECT_EQ(keeps, prior.opened_pages && appended->opened_pages == prior.opened_pages);
        if (keeps) {
          ASSERT_NE(fresh->pages_as_opened(), nullptr);
          EXPECT_EQ(fresh->pages_as_opened()->pages, prior.pages_as_opened()->pages);
          EXPECT_EQ(fresh->pages_as_opened()->depth, prior.pages_as_opened()->depth);
        }
        EXPECT_EQ(*appended->repairs, *fresh->repairs);
        EXPECT_EQ(appended->modified_objects(), fresh->modified_objects());
        const pt::PageList* a = appended->pages_as_opened();
        const pt::PageList* f = fresh->pages_as_opened();
        ASSERT_EQ(a != nullptr, f != nullptr);
        if (a != nullptr) {
          EXPECT_EQ(a->pages, f->pages);
          EXPECT_EQ(a->entries, f->entries);
          EXPECT_EQ(a->depth, f->depth);
          EXPECT_EQ(a->typed, f->typed);
          EXPECT_EQ(a->root, f->root);
          EXPECT_EQ(a->catalog, f->catalog);
          EXPECT_EQ(a->stream_bytes, f->stream_bytes);
        }
        // Where the root's kids are written, whether the list was taken
        // from before (and the place with it) or walked afresh.
        const auto kids_a = quarn_cos::document::object_peek::root_kids(*appended);
        const auto kids_f = quarn_cos::document::object_peek::root_kids(*fresh);
        ASSERT_EQ(kids_a.has_value(), kids_f.has_value());
        if (kids_a) {
          EXPECT_EQ(kids_a->object, kids_f->object);
          EXPECT_EQ(kids_a->from, kids_f->from);
          EXPECT_EQ(kids_a->to, kids_f->to);
          EXPECT_EQ(kids_a->end, kids_f->end);
        }
        if (const auto root = fresh->trailer.reference("Root")) {
          if (const auto pages = fresh->get(*root)->as_dict()->reference("Pages")) {
            for (std::int64_t count : {0, 1, 2, 3})
              EXPECT_EQ(quarn_cos::document::object_peek::count_written(*appended, *pages, count),
                        quarn_cos::document::object_peek::count_written(*fresh, *pages, count));
          }
        }
        // Taken from before exactly where the update leaves a tree that was
        // read whole alone (a wrong /Count is mended by the incremental
        // writer, and was by the packing one).
        // The packed file was written from a mended opening.
        if (file == &table) { EXPECT_EQ(prior.opened_pages != nullptr, tree.sound); }
        const bool kept = prior.opened_pages && (update == kElsewhere || update == kCatalogKept) &&
                          (std::string_view(tree.what) != "a wrong /Count" || file != &table);
        EXPECT_EQ(prior.opened_pages && appended->opened_pages == prior.opened_pages, kept);
      }
    }
    // Bytes that do not begin with the opening's own are opened afresh.
    const Document other = open(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                         {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                         {3, kPage3}},
                                        "/Root 1 0 R"));
    auto reopened = quarn_cos::document::open_appended(other, std::make_shared<const quarn_cos::Contents>(table),
                                                       quarn_cos::document::kStreamLimit);
    ASSERT_TRUE(reopened);
    EXPECT_NE(reopened->opened_pages, other.opened_pages);
  }
}

TEST(PageTreeRepair, KidsGlancedAtAheadReadAsKidsGlancedAtInTurn) {
  // A node of many kids has them glanced at on several threads before the
  // walk: each kid of a table of shapes (pages, nodes, streams, a wrong
  // generation, a missing object, a kid listed twice), placed first, third
  // and last among plain pages, opens with the pages, /Type, entries and
  // notes of the same kid among too few pages for that.
  const char* const kKids[] = {
      "<< /Type /Page /Parent 2 0 R >>",
      "<< /Type /Page /Parent 2 0 R /Annots [] >>",
      "<< /Type /Page /Parent 2 0 R /Trans << /S /R >> /Dur 2 >>",
      "<< /Parent 2 0 R /Annots [] >>",
      "<< /Type /Pagex /Parent 2 0 R >>",
      "<< /Type /P#61ge /Parent 2 0 R /Ann#6fts [] >>",
      "<< /Type /Page /S (a \\) /Annots) /Dur 1 >>",
      "<< /Type /Page /X " "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[1]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]]] >>",
      "<< /Type /Pages /Parent 2 0 R >>",
      "<< /Type /Pages /Parent 2 0 R /Kids [9 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /Length 2 >>\nstream\nab\nendstream",
      "[1 2 3]",
      "<< /Type /Page /A ",
  };
  // A page larger than the stretches of a mapped file read at a time.
  const std::string big = "<< /Type /Page /Parent 2 0 R /Annots [] /X [" + std::string(70000, '0') + "] >>";
  std::vector<const char*> kids(std::begin(kKids), std::end(kKids));
  kids.push_back(big.c_str());
  // A page whose /Annots is no array of references: where its value is
  // written is noted.
  kids.push_back("<< /Type /Page /Parent 2 0 R /Annots 7 0 R >>");
  // What stands in the kid's place in /Kids: its own reference (object 3),
  // one of another generation, a missing object, or the kid listed twice.
  const char* const kListed[] = {"3 0 R", "3 1 R", "8 0 R", "3 0 R 3 0 R"};
  constexpr std::uint32_t kFirstPlain = 10;
  auto file = [&](const char* kid, const char* listed, std::size_t plain, std::size_t at) {
    std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {3, kid},
                                                 {9, "<< /Type /Page /Parent 3 0 R >>"}};
    std::string kids;
    for (std::size_t i = 0; i <= plain; ++i) {
      if (i == at) {
        kids += listed;
        kids += ' ';
      }
      if (i == plain) break;
      const auto num = static_cast<std::uint32_t>(kFirstPlain + i);
      objects[num] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
      kids += fmt::format("{} 0 R ", num);
    }
    objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, plain + 1);
    return raw_pdf(objects, "/Root 1 0 R");
  };
  // The pages as opened by number, with their entries, and the notes.
  struct Opened {
    bool listed = false;
    std::vector<std::pair<std::uint32_t, std::uint8_t>> special;
    std::size_t pages = 0;
    bool typed = false;
    std::vector<std::string> notes;
    // Where each page's /Annots was noted, and the references kept.
    std::vector<std::uint32_t> annots_at;
    std::vector<ObjRef> annots_refs;
    bool operator==(const Opened&) const = default;
  };
  // Opened from bytes held here, or held elsewhere with copies of their
  // stretches read as a mapped file's are.
  static std::atomic<std::size_t> copied{0};
  auto opened = [&](const Buffer& bytes, bool elsewhere = false) {
    auto held = std::make_shared<const Buffer>(bytes);
    auto copy = [](const void* keeper, std::uint64_t at, std::span<std::uint8_t> into) {
      const auto& from = *static_cast<const Buffer*>(keeper);
      std::copy_n(from.begin() + static_cast<std::ptrdiff_t>(at), into.size(), into.begin());
      copied.fetch_add(1);
      return true;
    };
    const std::span<const std::uint8_t> view(*held);
    auto read = Document::open(elsewhere ? quarn_cos::Contents::viewing(view, held, nullptr, copy)
                                         : std::make_shared<const quarn_cos::Contents>(bytes));
    EXPECT_TRUE(read);
    Document doc = read ? std::move(*read) : Document::new_empty();
    Opened out;
    out.notes = *doc.repairs;
    const pt::PageList* list = doc.pages_as_opened();
    out.listed = list != nullptr;
    if (list == nullptr) return out;
    out.pages = list->pages.size();
    out.typed = list->typed;
    out.annots_at = list->annots_at;
    out.annots_refs = list->annots_refs;
    for (std::size_t i = 0; i < list->pages.size(); ++i)
      if (list->pages[i].num < kFirstPlain) out.special.emplace_back(list->pages[i].num, list->entries[i]);
      else EXPECT_EQ(list->entries[i], pt::kGlanced);
    return out;
  };
  // Enough kids that the walk gives the file's pages back while it reads
  // them, where copies of the file's stretches are read.
  constexpr std::size_t kMany = 8400, kFew = 6;
  for (const char* kid : kids) {
    for (const char* listed : kListed) {
      for (const bool last : {false, true}) {
        for (const std::size_t at : {std::size_t{0}, std::size_t{2}}) {
          SCOPED_TRACE(fmt::format("{} listed as {} at {}", std::string_view(kid).substr(0, 80), listed,
                                   last ? "the end" : std::to_string(at)));
          const Buffer bytes = file(kid, listed, kMany, last ? kMany : at);
          Opened many = opened(bytes);
          Opened few = opened(file(kid, listed, kFew, last ? kFew : at));
          EXPECT_EQ(opened(bytes, true), many) << "read from copies of the file's stretches";
          EXPECT_EQ(many.listed, few.listed);
          EXPECT_EQ(many.special, few.special);
          EXPECT_EQ(many.typed, few.typed);
          EXPECT_EQ(many.notes, few.notes);
          if (many.listed) {
            EXPECT_EQ(many.pages - kMany, few.pages - kFew);
          }
        }
      }
    }
  }

  EXPECT_GT(copied.load(), 0u) << "the glances taken ahead read copies of the file's stretches";

  // Kids in object streams are glanced at in turn, with the same list.
  Document doc = open(file(kKids[1], kListed[0], kMany, 0));
  quarn_cos::writer::WriteOptions options;
  options.object_streams = true;
  auto packed = quarn_cos::writer::write_full(doc, options);
  ASSERT_TRUE(packed);
  Document reopened = open(*packed);
  ASSERT_NE(reopened.pages_as_opened(), nullptr);
  ASSERT_NE(doc.pages_as_opened(), nullptr);
  EXPECT_EQ(reopened.pages_as_opened()->pages.size(), kMany + 1);
  EXPECT_EQ(reopened.pages_as_opened()->entries, doc.pages_as_opened()->entries);
  EXPECT_GT(reopened.pages_as_opened()->stream_bytes, 0u);
}

TEST(PageTreeRepair, EachGlancedPagesAnnotsAreNotedAsAWholeReadingReadsThem) {
  // What the opening notes of a page's /Annots, kept references or the
  // place its value begins, gives the value a whole reading of the page
  // gives, whether the page was glanced at ahead (among many) or in turn.
  struct Case {
    const char* entries;
    bool listed;  // the references are kept
  };
  const Case kCases[] = {
      {"/Annots [4 0 R]", true},
      {"/Annots [4 0 R 5 0 R] /Annots [5 0 R]", true},  // the last entry holds
      {"/Annots [ 4 0 R %c\n 5 0 R ]", true},
      {"/Annots []", true},
      {"/Annots [4 0 R 99999 0 R 5 7 R]", true},
      {"/Annots [4 0 R] /Annots", false},  // null at last
      {"/Annots 6 0 R", false},
      {"/Annots [4 0 R null]", false},
      {"/Annots [<< /Subtype /Text /Rect [0 0 1 1] >> 4 0 R]", false},
      {"/Annots [4 0 R] /Annots 6 0 R", false},
      {"/Annots [4 0 R] /X (a string)", false},  // read by the slower glance, which keeps nothing
  };
  auto file = [&](std::size_t plain) {
    std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {4, "<< /Subtype /Link /Rect [0 0 1 1] >>"},
                                                 {5, "<< /Subtype /Square /Rect [0 0 2 2] >>"},
                                                 {6, "[4 0 R 5 0 R]"}};
    std::string kids;
    std::uint32_t num = 10;
    for (const Case& c : kCases) {
      objects[num] = fmt::format("<< /Type /Page /Parent 2 0 R {} >>", c.entries);
      kids += fmt::format("{} 0 R ", num++);
    }
    for (std::size_t i = 0; i < plain; ++i) {
      objects[num] = i % 2 ? std::string(kPage) : "<< /Type /Page /Parent 2 0 R /Annots [5 0 R 4 0 R] >>";
      kids += fmt::format("{} 0 R ", num++);
    }
    objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, std::size(kCases) + plain);
    return raw_pdf(objects, "/Root 1 0 R");
  };
  for (const std::size_t plain : {std::size_t{6}, std::size_t{4200}}) {
    SCOPED_TRACE(plain);
    Document doc = open(file(plain));
    const pt::PageList* list = doc.pages_as_opened();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->pages.size(), std::size(kCases) + plain);
    ASSERT_EQ(list->annots_at.size(), list->pages.size());
    ASSERT_EQ(list->annots_from.size(), list->pages.size());
    for (std::size_t i = 0; i < list->pages.size(); ++i) {
      SCOPED_TRACE(i);
      const ObjRef page = list->pages[i];
      auto whole = doc.try_get_reference(page.num, page.generation);
      ASSERT_TRUE(whole);
      const Object* value = (*whole)->as_dict()->get("Annots");
      const std::uint32_t at = list->annots_at[i];
      if (i < std::size(kCases)) EXPECT_EQ(at == pt::kAnnotsAsListed, kCases[i].listed);
      if (at == 0) {
        // Only a page without a value, or one whose value a glance did not
        // place, notes nothing.
        if (i < std::size(kCases)) EXPECT_FALSE(kCases[i].listed);
        continue;
      }
      ASSERT_NE(value, nullptr);
      if (at == pt::kAnnotsAsListed) {
        const std::size_t from = list->annots_from[i];
        const std::size_t to = i + 1 < list->pages.size() ? list->annots_from[i + 1] : list->annots_refs.size();
        quarn_cos::object::Array refs;
        for (std::size_t k = from; k < to; ++k) refs.emplace_back(list->annots_refs[k]);
        EXPECT_EQ(Object(std::move(refs)), *value);
      } else {
        const auto entry = doc.xref_entry(page.num);
        ASSERT_TRUE(entry);
        quarn_cos::parser::Lexer lx(doc.source_bytes(), static_cast<std::size_t>(entry->offset + at));
        auto read = lx.object_depth(1);
        ASSERT_TRUE(read);
        EXPECT_EQ(*read, *value);
      }
    }
  }
  // A book whose pages list no annotations notes nothing for them.
  Document plain = open(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                 {2, "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>"},
                                 {3, kPage},
                                 {4, kPage}},
                                "/Root 1 0 R"));
  ASSERT_NE(plain.pages_as_opened(), nullptr);
  EXPECT_TRUE(plain.pages_as_opened()->annots_at.empty());
}

TEST(PageTreeRepair, TheAnnotsReferencesKeptStayWithinABudget) {
  // Pages listing hundreds of annotations each, in a tree glanced at in
  // turn and in one glanced at ahead: the references kept for all pages
  // stay within 64 a page on average (or 1,024 for a short file), and each
  // page kept is kept whole, as a whole reading of it gives its /Annots.
  for (const std::uint32_t pages : {std::uint32_t{12}, std::uint32_t{100}, std::uint32_t{4500}}) {
    SCOPED_TRACE(pages);
    std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                                 {3, "<< /Subtype /Link /Rect [0 0 1 1] >>"}};
    std::string many = "/Annots [";
    for (int i = 0; i < 300; ++i) many += " 3 0 R";
    many += " ]";
    std::string kids;
    for (std::uint32_t i = 0; i < pages; ++i) {
      // Every third page lists a few, the others many.
      objects[10 + i] = fmt::format("<< /Type /Page /Parent 2 0 R {} >>", i % 3 == 0 ? "/Annots [3 0 R]" : many);
      kids += fmt::format("{} 0 R ", 10 + i);
    }
    objects[2] = fmt::format("<< /Type /Pages /Kids [{}] /Count {} >>", kids, pages);
    Document doc = open(raw_pdf(objects, "/Root 1 0 R"));
    const pt::PageList* list = doc.pages_as_opened();
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->pages.size(), pages);
    ASSERT_EQ(list->annots_at.size(), pages);
    EXPECT_LE(list->annots_refs.size(), std::max<std::size_t>(1024, 64 * std::size_t{pages}));
    std::size_t kept = 0;
    for (std::size_t i = 0; i < pages; ++i) {
      if (list->annots_at[i] != pt::kAnnotsAsListed) continue;
      ++kept;
      const std::size_t from = list->annots_from[i];
      const std::size_t to = i + 1 < pages ? list->annots_from[i + 1] : list->annots_refs.size();
      auto whole = doc.try_get_reference(list->pages[i].num, list->pages[i].generation);
      ASSERT_TRUE(whole);
      const Object* value = (*whole)->as_dict()->get("Annots");
      ASSERT_NE(value, nullptr);
      ASSERT_NE(value->as_array(), nullptr);
      EXPECT_EQ(to - from, value->as_array()->size());
    }
    // The pages listing a few are kept whatever the others spend.
    EXPECT_GE(kept, (pages + 2) / 3);
  }
}

TEST(PageTreeCounts, AnIncrementalSaveRewritesTheRootOfALargeTreeOnlyForAFalseCount) {
  // A one-node tree of many pages, saved incrementally after an edit of
  // another object: the update holds the root, with the true count, exactly
  // when the root's own /Count is not the number of its pages.
  constexpr std::uint32_t kPages = 5000;
  const std::pair<const char*, bool> kCounts[] = {
      {"/Count 5000", false}, {"/Count 4999", true}, {"/Count 5000 /Count 9", true},
      {"/Count 9 /Count 5000", false}, {"/Count 5000.0", true}, {"", true}};
  for (const auto& [count, rewritten] : kCounts) {
    SCOPED_TRACE(count);
    std::map<std::uint32_t, std::string> objects{{1, "<< /Type /Catalog /Pages 2 0 R >>"}};
    std::string kids;
    for (std::uint32_t i = 0; i < kPages; ++i) {
      objects[10 + i] = "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 200 200] >>";
      kids += fmt::format("{} 0 R ", 10 + i);
    }
    objects[2] = fmt::format("<< /Type /Pages {} /Kids [{}] >>", count, kids);
    const Buffer bytes = raw_pdf(objects, "/Root 1 0 R");
    Document doc = open(bytes);
    Dict catalog = *doc.get(ObjRef{1, 0})->as_dict();
    catalog.set("PageMode", Object::name("UseNone"));
    doc.set(1, 0, Object(std::move(catalog)));
    auto written = quarn_cos::writer::write_incremental(doc, {});
    ASSERT_TRUE(written) << written.error().message();
    Document reread = open(*written);
    auto entry = reread.xref_entry(2);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->offset >= bytes.size(), rewritten);
    const auto written_count = doc.get(ObjRef{2, 0})->as_dict()->integer("Count");
    EXPECT_EQ(reread.get(ObjRef{2, 0})->as_dict()->integer("Count"),
              rewritten ? std::optional<std::int64_t>(kPages) : written_count);
    ASSERT_NE(reread.get(ObjRef{2, 0})->as_dict()->get("Kids"), nullptr);
    EXPECT_EQ(reread.get(ObjRef{2, 0})->as_dict()->get("Kids")->as_array()->size(), kPages);
  }
}

TEST(PageTreeCounts, ANodesCountIsReadWithoutItsKidsAsAWholeReadingReadsIt) {
  // The count of a node read from its bytes less its /Kids entry is its
  // /Count read whole, in every form a node may write it; a node a glance
  // cannot place (kids elsewhere, two /Kids, in an object stream, edited,
  // asked for under another generation) is left to a whole reading.
  struct Case {
    const char* root;
    std::int64_t count;
    bool placed;
  };
  const Case kCases[] = {
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>", 3, true},
      {"<</Count 2/Kids[3 0 R 4 0 R]/Type/Pages>>", 2, true},
      {"<< /Type /Pages /Count 2/Kids[3 0 R 4 0 R]/Rotate 90 >>", 2, true},
      {"<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /Count 5 >>", 2, true},
      {"<< /Type /Pages /Count 5 /Kids [3 0 R 4 0 R] /Count 2 >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2.0 >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 6 0 R >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count [2] >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 02 >>", 2, true},
      {"<< /Type /Pages /Count 2 /Kids [3 0 R 4 0 R] /Count >>", 2, true},
      // A sign the quick glance does not read: the node is read whole.
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count +2 >>", 2, false},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R]/Count 2>>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Count >>", 2, true},
      {"<< /Type /Pages /Kids [3 0 R 4 0 R] /Res << /Count 2 >> >>", 2, true},
      {"<< /Type /Pages /Kids 7 0 R /Count 2 >>", 2, false},
      {"<< /Type /Pages /Kids [3 0 R] /Kids [3 0 R 4 0 R] /Count 2 >>", 2, false},
  };
  // The node is the root, or the one kid of root 8: a node below the root
  // is placed from the opening's glance at it as the root is.
  for (const bool nested : {false, true})
  for (const Case& c : kCases) {
    SCOPED_TRACE(fmt::format("{} counted {}{}", c.root, c.count, nested ? ", below the root" : ""));
    const char* catalog = nested ? "<< /Type /Catalog /Pages 8 0 R >>" : "<< /Type /Catalog /Pages 2 0 R >>";
    const Buffer bytes = raw_pdf({{1, catalog},
                                  {2, c.root},
                                  {3, kPage},
                                  {4, kPage},
                                  {6, "2"},
                                  {7, "[3 0 R 4 0 R]"},
                                  {8, "<< /Type /Pages /Kids [2 0 R] /Count 2 >>"}},
                                 "/Root 1 0 R");
    Document doc = open(bytes);
    if (nested) ASSERT_EQ(pt::counts(doc).size(), 2u);
    const ObjRef root{2, 0};
    // A whole reading's answer: the node holds that count, as the writers
    // read it.
    const bool whole = !pt::with_count(*doc.get(root), c.count);
    const bool written = c.placed && whole;
    EXPECT_EQ(quarn_cos::document::object_peek::count_written(doc, root, c.count), written);
    // Edits elsewhere leave the answer; an edit of the node, another
    // generation or an object stream leave it to a whole reading.
    Document edited = doc.clone();
    edited.set(4, 0, Object(Dict{}));
    EXPECT_EQ(quarn_cos::document::object_peek::count_written(edited, root, c.count), written);
    Document node_edited = doc.clone();
    node_edited.set(2, 0, *doc.get(root));
    EXPECT_FALSE(quarn_cos::document::object_peek::count_written(node_edited, root, c.count));
    EXPECT_FALSE(quarn_cos::document::object_peek::count_written(doc, ObjRef{2, 1}, c.count));
    quarn_cos::writer::WriteOptions options;
    options.object_streams = true;
    auto packed = quarn_cos::writer::write_full(doc, options);
    ASSERT_TRUE(packed);
    Document reopened = open(*packed);
    const ObjRef top = *reopened.get(*reopened.trailer.reference("Root"))->as_dict()->reference("Pages");
    const ObjRef packed_node =
        nested ? *reopened.get(top)->as_dict()->get("Kids")->as_array()->at(0).as_ref() : top;
    EXPECT_FALSE(quarn_cos::document::object_peek::count_written(reopened, packed_node, c.count));
  }
}


// Where the skipper passes over a value it ends where the parser's reading
// of it ends; where the parser might read it otherwise, it refuses. Numbers
// are the edge: a reference needs a plain object number that fits 32 bits,
// plain generation digits and a whole "R" keyword, else the reading stops
// after the first number.
TEST(SkipValue, PassesOverAValueAsTheParserReadsIt) {
  struct Case {
    std::string_view text;
    bool ok;
    std::size_t end;
  };
  const Case cases[] = {
      {"12 0 R", true, 6},
      {"12 0 R]", true, 6},
      {"12 0 Rx", true, 2},
      {"12 0 R/N", true, 6},
      {"12\n%c\n0 % c\nR", true, 13},
      {"12 0", true, 2},
      {"12 0x R", true, 2},
      {"12 +0 R", true, 2},
      {"4294967295 0 R", true, 14},
      {"0004294967295 0 R", true, 17},
      {"4294967296 0 R", true, 10},
      {"999999999999999999 0 R", true, 18},
      {"1.5 0 R", true, 3},
      {"-.5", true, 3},
      {"+1.", true, 3},
      {"-3 0 R", true, 2},
      {"1.2.3", true, 5},
      {"/A#20B 1", true, 6},
      {"/ 1", true, 1},
      {"[0 0 595.276 841.89]", true, 20},
      {"[1 0 R 2 0 R]", true, 13},
      {"<< /Kids [3 0 R] /T#79pe /Page >>", true, 33},
      {"<< /A >>", true, 8},
      {"(a(b)c)", true, 7},
      {"true", true, 4},
      {"[1 2", false, 0},
      {"<< /A 1", false, 0},
      {"<< 1 2 >>", false, 0},
      {"<< /A 1 >", false, 0},
      {"(open", false, 0},
      {"", false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    quarn_cos::parser::Lexer lx(c.text, 0);
    std::size_t values = 0;
    const bool ok = quarn_cos::document::object_peek::skip_value(lx, 1, values);
    ASSERT_EQ(ok, c.ok);
    if (!ok) continue;
    EXPECT_EQ(lx.position, c.end);
    quarn_cos::parser::Lexer whole(c.text, 0);
    ASSERT_TRUE(whole.object().has_value());
    EXPECT_EQ(whole.position, c.end);
  }
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// A glance at a few entries gives what reading the object whole gives of
// them (a later key replacing an earlier, a key without a value holding
// null, nested values whole, escaped keys decoded), beside the bytes each
// is written in; an
// object a glance cannot read alike is left to be read whole.
TEST(GlanceEntries, GivesTheEntriesAReadingWholeGives) {
  struct Case {
    const char* object;
    // The entries and their written bytes as "Key=bytes;", or null when the
    // glance must give up.
    const char* expected;
  };
  const Case cases[] = {
      {"<< /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>", "Subtype=/Link;Rect=[0 0 10 10];"},
      {"<< /Subtype /Text /Subtype /Link >>", "Subtype=/Link;"},
      {"<< /Rect [1 2 3 4] /Subtype >>", "Rect=[1 2 3 4];Subtype=;"},
      {"<< /Rect 7 0 R /Other [[[1]]] >>", "Rect=7 0 R;"},
      {"<< /Other 1 >>", ""},
      {"<< /Sub#74ype /Link >>", "Subtype=/Link;"},
      {"<< /Other >>", ""},
      {"<< /Rect [1 ) 2 3] /Subtype /Link >>", nullptr},
      {"<< /Other (a ]) /Subtype /Link >>", "Subtype=/Link;"},
      {"<< /Length 0 >>\nstream\n\nendstream", nullptr},
      {"[1 2 3]", nullptr},
  };
  const std::string_view keys[] = {"Subtype", "Rect"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.object);
    Document doc = open(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                                 {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                                 {3, kPage},
                                 {5, c.object}},
                                "/Root 1 0 R"));
    auto glanced = quarn_cos::document::object_peek::glance_entries(doc, ObjRef{5, 0}, keys);
    if (!c.expected) {
      EXPECT_FALSE(glanced);
      continue;
    }
    ASSERT_TRUE(glanced);
    std::string seen;
    for (const auto& [key, text] : glanced->written) seen += key + "=" + std::string(text) + ";";
    EXPECT_EQ(seen, c.expected);
    auto whole = doc.get(ObjRef{5, 0});
    ASSERT_TRUE(whole && whole->as_dict());
    for (std::string_view key : keys) {
      const Object* ours = glanced->entries.get(key);
      const Object* theirs = whole->as_dict()->get(key);
      ASSERT_EQ(ours == nullptr, theirs == nullptr) << key;
      if (ours) EXPECT_EQ(*ours, *theirs) << key;
    }
  }
  // Under another generation than the object's, none.
  Document doc = open(raw_pdf({{1, "<< /Type /Catalog /Pages 2 0 R >>"},
                               {2, "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"},
                               {3, kPage}},
                              "/Root 1 0 R"));
  EXPECT_FALSE(quarn_cos::document::object_peek::glance_entries(doc, ObjRef{3, 1}, keys));
  EXPECT_TRUE(quarn_cos::document::object_peek::glance_entries(doc, ObjRef{3, 0}, keys));
}

TEST(WalkOrder, HandsOutEveryBatchOnceWithTheThreadsOfARoundFarApart) {
  // The opening's walks over many batches take them in this order: a batch
  // left out would lose its pages' glances or its rows' check, and the
  // batches begun together lie a run of batches apart.
  struct Case {
    std::size_t count, threads;
  };
  const Case kCases[] = {{0, 8}, {1, 8}, {7, 8}, {8, 8}, {9, 8}, {98, 8}, {100, 3}, {5, 1}, {4096, 8}};
  for (const auto& c : kCases) {
    const std::vector<std::size_t> order = quarn_cos::document::spread_order(c.count, c.threads);
    std::vector<std::size_t> sorted = order;
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::size_t> every(c.count);
    for (std::size_t i = 0; i < c.count; ++i) every[i] = i;
    EXPECT_EQ(sorted, every) << c.count << " batches on " << c.threads << " threads";
    const std::size_t round = std::min(c.threads, c.count);
    for (std::size_t i = 1; i < round && i < order.size() && order[i] > order[i - 1]; ++i)
      EXPECT_GE(order[i] - order[i - 1], c.count / c.threads) << c.count << " batches, item " << i;
  }
}

}  // namespace QUARN_TEST_FILE
