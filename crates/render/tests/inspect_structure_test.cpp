// The structure view over the object layer: page lists from damaged trees,
// reference chains and nesting under their limits, page fonts with
// inherited resources.

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/inspect/structure.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_render::structure;
using quarn_testkit::PdfBuilder;

std::unique_ptr<LazyStructure> view_of(PdfBuilder& b) {
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  EXPECT_TRUE(doc);
  auto view = LazyStructure::over(std::move(*doc));
  EXPECT_TRUE(view);
  return std::move(*view);
}

// A catalog over an explicit page tree: the root /Pages node gets `kids`.
std::uint32_t tree(PdfBuilder& b, const std::string& root_kids) {
  const std::uint32_t pages = b.reserve();
  const std::uint32_t catalog = b.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>");
  b.set(pages, "<< /Type /Pages /Kids [" + root_kids + "] >>");
  b.set_root(catalog);
  return pages;
}

std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

TEST(Structure, PageListSurvivesRepeatsCyclesAndDepth) {
  PdfBuilder b;
  const std::uint32_t p1 = b.reserve(), p2 = b.reserve(), mid = b.reserve();
  const std::uint32_t root = tree(b, ref(p1) + " " + ref(mid) + " " + ref(p1) + " 99 0 R /Junk");
  b.set(p1, "<< /Type /Page /Parent " + ref(root) + " >>");
  b.set(p2, "<< /Type /Page /Parent " + ref(mid) + " >>");
  // The middle node lists its page and points back at the root.
  b.set(mid, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(p2) + " " + ref(root) + "] >>");
  auto v = view_of(b);
  // Opening gives the page listed twice a copy of its own for its second place.
  const auto ids = v->page_ids();
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[0], (ObjRef{p1, 0}));
  EXPECT_EQ(ids[1], (ObjRef{p2, 0}));
  EXPECT_NE(ids[2], ids[0]);
}

TEST(Structure, PageBelowLevel256IsNotListed) {
  for (int levels : {255, 256}) {
    PdfBuilder b;
    std::vector<std::uint32_t> nodes;
    for (int i = 0; i < levels; ++i) nodes.push_back(b.reserve());
    const std::uint32_t page = b.reserve();
    tree(b, ref(nodes[0]));
    for (int i = 0; i < levels; ++i)
      b.set(nodes[i], "<< /Type /Pages /Kids [" + ref(i + 1 < levels ? nodes[i + 1] : page) + "] >>");
    b.set(page, "<< /Type /Page >>");
    auto v = view_of(b);
    // The root sits at depth 0, so its chain of `levels` nodes puts the page at depth levels + 1.
    EXPECT_EQ(v->page_ids().size(), levels + 1 <= 256 ? 1u : 0u) << levels;
  }
}

// The page list the opening kept is taken only where the walk would find
// the same pages; elsewhere the walk answers.
TEST(Structure, PagesAsOpenedAgreeWithTheWalk) {
  std::vector<std::pair<std::string, quarn_testkit::Bytes>> files;
  {
    PdfBuilder b;
    const std::uint32_t p1 = b.reserve(), p2 = b.reserve();
    tree(b, ref(p1) + " " + ref(p2));
    b.set(p1, "<< /Type /Page >>");
    b.set(p2, "<< /MediaBox [0 0 10 10] >>");  // untyped: the walk leaves it out
    files.emplace_back("untyped page", b.build());
  }
  for (const auto& f : quarn_testkit::corpus_files())
    if (!f.encrypted) files.emplace_back(f.name, quarn_testkit::read_file(f.path));
  std::size_t listed = 0, known_without = 0;
  for (const auto& [name, bytes] : files) {
    SCOPED_TRACE(name);
    auto doc = quarn_cos::document::Document::open_as(render_test::share(bytes), 268435456);
    if (!doc) continue;
    if (doc->pages_as_opened() && doc->pages_as_opened()->typed) ++listed;
    auto fast = LazyStructure::over(*doc);
    auto walked = LazyStructure::over(*doc);
    ASSERT_TRUE(fast && walked);
    const auto ids = (*fast)->page_ids();
    EXPECT_EQ(ids, (*walked)->Structure::page_ids());
    EXPECT_EQ((*fast)->failed(), (*walked)->failed());
    // A page said to lack an entry truly lacks it.
    namespace pt = quarn_cos::document::page_tree;
    for (std::size_t i = 0; i < ids.size(); ++i) {
      auto page = (*walked)->get_dictionary(ids[i]);
      ASSERT_TRUE(page);
      for (auto [entry, key] : {std::pair{pt::kAnnots, "Annots"}, {pt::kTrans, "Trans"}, {pt::kDur, "Dur"}})
        if (!(*fast)->page_may_hold(i, entry)) {
          ++known_without;
          EXPECT_FALSE((*page)->contains(key)) << "page " << i + 1 << " " << key;
        }
    }
    EXPECT_TRUE((*walked)->page_may_hold(0, pt::kAnnots));
  }
  if (!quarn_testkit::corpus_files().empty()) {
    EXPECT_GT(listed, 0u);
    EXPECT_GT(known_without, 0u);
  }
}

TEST(Structure, ReferenceChainsAndGenerations) {
  PdfBuilder b;
  std::vector<std::uint32_t> chain;
  for (int i = 0; i < 130; ++i) chain.push_back(b.reserve());
  for (int i = 0; i < 129; ++i) b.set(chain[i], ref(chain[i + 1]));
  b.set(chain[129], "<< /End true >>");
  const std::uint32_t regen = b.reserve();
  b.set(regen, "<< /Gen 3 >>", 3);
  b.add_page("");
  auto v = view_of(b);
  // From a reference to chain[3] the dictionary is 127 references away; to chain[2], 128.
  auto ok = v->dereference(quarn_cos::object::Object(ObjRef{chain[3], 0}));
  ASSERT_TRUE(ok) << ok.error().message();
  EXPECT_TRUE((*ok).object->is_dict());
  EXPECT_EQ(ok->id, (ObjRef{chain[129], 0}));
  auto limit = v->dereference(quarn_cos::object::Object(ObjRef{chain[2], 0}));
  ASSERT_FALSE(limit);
  EXPECT_EQ(limit.error().message(), "dereferencing object reached limit, may indicate a reference cycle");

  EXPECT_TRUE(v->get_object({regen, 3}));
  EXPECT_EQ(v->get_object({regen, 0}).error().message(), fmt::format("object ID {} 0 not found", regen));
  EXPECT_EQ(v->get_object({999, 0}).error().message(), "object ID 999 0 not found");
  EXPECT_FALSE(v->failed());
}

// The view reads the objects its document holds: those of the file, less
// one an edit freed, with one an edit added; a number the index lists as
// free, or does not list, is not found, and asking again answers the same.
TEST(Structure, ObjectsAreThoseTheDocumentHolds) {
  PdfBuilder b;
  const std::uint32_t kept = b.add("<< /Kept true >>");
  const std::uint32_t freed = b.add("<< /Freed true >>");
  b.add_page("");
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  ASSERT_TRUE(doc);
  doc->free(freed, 0);
  const ObjRef added = doc->add(quarn_cos::object::Object(quarn_cos::object::Dict{}));
  auto view = LazyStructure::over(std::move(*doc));
  ASSERT_TRUE(view);
  const auto& v = **view;
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    EXPECT_TRUE(v.get_object({kept, 0}));
    EXPECT_TRUE(v.get_object(added));
    for (const ObjRef missing : {ObjRef{freed, 0}, ObjRef{0, 65535}, ObjRef{added.num + 1, 0}}) {
      auto got = v.get_object(missing);
      ASSERT_FALSE(got) << missing.display();
      EXPECT_EQ(got.error(), StructureError::not_found(missing));
    }
  }
  EXPECT_FALSE(v.failed());
}

TEST(Structure, ConversionLimitsAndDroppedEntries) {
  std::string deep = "1";
  for (int i = 0; i < 101; ++i) deep = "<< /A " + deep + " >>";
  PdfBuilder b;
  const std::uint32_t nested = b.add(deep);
  const std::uint32_t stream = b.add_stream("/PieceInfo << /X 1 >> /Keep 0.1", "data");
  b.add_page("");
  auto v = view_of(b);
  auto n = v->get_object({nested, 0});
  ASSERT_FALSE(n);
  EXPECT_EQ(n.error().message(), fmt::format("object ID {} 0 not found", nested));
  EXPECT_TRUE(v->failed());
  EXPECT_EQ(convert(*quarn_cos::document::Document::open(render_test::share(b.build()))->get(nested, 0), 0)
                .error()
                .message(),
            "object graph traversal reached the nesting-depth limit, may indicate a reference cycle");

  auto s = v->get_object({stream, 0});
  ASSERT_TRUE(s);
  const auto& st = *(*s)->as_stream();
  EXPECT_FALSE(st.dict.contains("PieceInfo"));
  EXPECT_EQ(st.data.view(), "data");
  // Reals are held at single precision.
  EXPECT_EQ(*st.dict.get("Keep")->as_f64(), static_cast<double>(0.1f));
}

TEST(Structure, SharedAndConvertedObjectsReadAlike) {
  // The view shares an object with the object layer when conversion would
  // not change it: every object must read exactly as conversion gives it,
  // and fail where conversion fails.
  PdfBuilder b;
  std::vector<std::uint32_t> nums;
  for (int levels = 96; levels <= 104; ++levels) {
    std::string dicts = "1", arrays = "1";
    for (int i = 0; i < levels; ++i) {
      dicts = "<< /A " + dicts + " >>";
      arrays = "[" + arrays + "]";
    }
    nums.push_back(b.add(dicts));
    nums.push_back(b.add(arrays));
  }
  nums.push_back(b.add("<< /Narrowed 0.1 /Exact 0.5 /Int 3 >>"));
  nums.push_back(b.add("[1 2.5 (s) /N null true 7 0 R]"));
  nums.push_back(b.add("<< /PieceInfo << /X 1 >> /Keep 1 >>"));
  nums.push_back(b.add_stream("/Kind /Plain /Size 4", "data"));
  b.add_page("");
  const auto bytes = b.build();
  auto doc = quarn_cos::document::Document::open(render_test::share(bytes));
  ASSERT_TRUE(doc);
  auto v = LazyStructure::over(*doc);
  ASSERT_TRUE(v);
  std::size_t shared = 0, failed = 0;
  for (auto n : nums) {
    auto converted = convert(*doc->get(n, 0), 0);
    auto viewed = (*v)->get_object({n, 0});
    ASSERT_EQ(converted.has_value(), viewed.has_value()) << "object " << n;
    if (!converted) {
      ++failed;
      continue;
    }
    EXPECT_EQ(*converted, **viewed) << "object " << n;
    if (*viewed == doc->get(n, 0).get()) ++shared;
  }
  EXPECT_GT(failed, 0u);
  EXPECT_GT(shared, 0u);
  const auto narrowed = (*v)->get_object({nums[nums.size() - 4], 0});
  EXPECT_EQ(*(*narrowed)->as_dict()->get("Narrowed")->as_f64(), static_cast<double>(0.1f));
}

TEST(Structure, CatalogErrors) {
  PdfBuilder b;
  b.add_page("");
  auto bytes = b.build();
  auto doc = quarn_cos::document::Document::open(render_test::share(bytes));
  ASSERT_TRUE(doc);
  doc->trailer.set("Root", quarn_cos::object::Object(quarn_cos::object::Dict{}));
  auto direct = LazyStructure::over(*doc);
  ASSERT_TRUE(direct);
  EXPECT_EQ((*direct)->catalog().error().message(),
            "object has wrong type; expected type Reference but found type Dictionary");
  doc->trailer.remove("Root");
  EXPECT_EQ((*LazyStructure::over(*doc))->catalog().error().message(),
            "missing required dictionary key \"Root\"");
  EXPECT_TRUE((*LazyStructure::over(*doc))->page_ids().empty());
}

TEST(Structure, PageFontsInheritDirectAndIndirectResources) {
  PdfBuilder b;
  const std::uint32_t f_page = b.add("<< /Type /Font /BaseFont /PageOwn >>");
  const std::uint32_t f_mid = b.add("<< /Type /Font /BaseFont /MidDirect >>");
  const std::uint32_t f_root = b.add("<< /Type /Font /BaseFont /RootIndirect >>");
  const std::uint32_t root_res = b.add("<< /Font << /F1 " + ref(f_root) + " /F3 " + ref(f_root) + " >> >>");
  const std::uint32_t page = b.reserve(), mid = b.reserve();
  const std::uint32_t root = tree(b, ref(mid));
  b.set(root, "<< /Type /Pages /Kids [" + ref(mid) + "] /Resources " + ref(root_res) + " >>");
  // A direct resource dictionary on an intermediate node is inherited too.
  b.set(mid, "<< /Type /Pages /Parent " + ref(root) + " /Kids [" + ref(page) + "] /Resources << /Font << /F2 " +
                 ref(f_mid) + " /F3 " + ref(f_mid) + " >> >> >>");
  b.set(page, "<< /Type /Page /Parent " + ref(mid) + " /Resources << /Font << /F1 " + ref(f_page) + " >> >> >>");
  auto v = view_of(b);
  auto fonts = v->get_page_fonts({page, 0});
  ASSERT_TRUE(fonts) << fonts.error().message();
  std::map<std::string, std::string> names;
  for (const auto& [k, d] : *fonts) names[k] = std::string(*d->name("BaseFont"));
  EXPECT_EQ(names, (std::map<std::string, std::string>{{"F1", "PageOwn"}, {"F2", "MidDirect"}, {"F3", "MidDirect"}}));
}

TEST(Structure, PageFontsRefuseParentCycles) {
  PdfBuilder b;
  const std::uint32_t a = b.reserve(), c = b.reserve();
  tree(b, ref(a));
  b.set(a, "<< /Type /Page /Parent " + ref(c) + " >>");
  b.set(c, "<< /Type /Pages /Parent " + ref(a) + " >>");
  auto v = view_of(b);
  EXPECT_EQ(v->get_page_fonts({a, 0}).error().message(), fmt::format("reference cycle with object ID {} 0", a));
}


// Whether the view's document has parsed object `num` whole.
bool parsed_whole(const LazyStructure& v, std::uint32_t num) {
  auto cached = v.document().object_cache->with(
      [&](const quarn_cos::document::state::ObjectCache& c) { return c.find(num) != nullptr; });
  return cached && *cached;
}

TEST(Structure, PageEntryReadsAsTheWholePage) {
  // Each page's own entries (besides /Type, /Parent, /MediaBox, /Contents),
  // and whether a glance at its bytes can answer without reading it whole.
  struct Case {
    const char* entries;
    bool glanced;
  };
  const Case cases[] = {
      {"/Annots [9001 0 R 9002 0 R]", true},
      {"/Annots 9003 0 R", true},
      {"/Annots [9001 0 R] /Annots [9001 0 R 9002 0 R]", true},
      {"/Ann#6fts [9002 0 R]", true},
      {"/X (a /Annots [9002 0 R] \\) string) /Annots [9001 0 R]", true},
      {"/X << /Annots [9001 0 R 9002 0 R] >> /Annots [9001 0 R]", true},
      {"/X [ /Annots [9001 0 R] <2F416E6E6F7473> ]", true},
      {"\n% /Annots [9002 0 R]\n/Annots [9001 0 R]", true},
      {"/Resources << /Font << /F1 9004 0 R >> /ProcSet [/PDF /Text] >> /UserUnit 1.5 /Annots [9001 0 R 0.1 true null]",
       true},
      {"/Annots", true},
      // Junk in a key's place, which the parser passes over.
      {"/Annots [9001 0 R] 12 /Annots [9002 0 R]", false},
  };
  for (const bool streams : {false, true}) {
    PdfBuilder b;
    std::vector<std::uint32_t> pages;
    for (const auto& c : cases) pages.push_back(b.add_page("", 612, 792, c.entries));
    quarn_testkit::BuildOptions options;
    options.object_streams = streams;
    const auto bytes = render_test::share(b.build(options));
    auto glanced = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    auto whole = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    auto taken = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    ASSERT_TRUE(glanced && whole && taken);
    const auto ids = (*glanced)->page_ids();
    ASSERT_EQ(ids.size(), std::size(cases));
    ASSERT_EQ((*taken)->page_ids(), ids);
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(testing::Message() << cases[i].entries << (streams ? " (object stream)" : ""));
      ASSERT_EQ(ids[i].num, pages[i]);
      auto seen = (*glanced)->page_entry(i, ids[i], "Annots");
      auto read = (*whole)->get_dictionary(ids[i]);
      ASSERT_TRUE(seen && read);
      const Object* expected = (*read)->get("Annots");
      ASSERT_EQ(*seen == nullptr, expected == nullptr);
      if (expected) {
        EXPECT_EQ(**seen, *expected);
      }
      // Asked again, the same value; the page is read whole only where a
      // glance could not tell.
      EXPECT_EQ(*(*glanced)->page_entry(i, ids[i], "Annots"), *seen);
      if (!streams) {
        EXPECT_EQ(parsed_whole(**glanced, pages[i]), !cases[i].glanced);
      }
      // Taken rather than kept: the same value, handed over where a glance
      // told it, and the view still answers the page as before afterwards.
      for (int round = 0; round < 2; ++round) {
        auto took = (*taken)->take_page_entry(i, ids[i], "Annots");
        ASSERT_TRUE(took);
        ASSERT_EQ(took->get() == nullptr, expected == nullptr);
        if (expected) {
          EXPECT_EQ(*took->get(), *expected);
        }
        if (cases[i].glanced) {
          EXPECT_EQ(took->kept, nullptr);
        } else {
          EXPECT_FALSE(took->owned);
        }
      }
      if (!streams) {
        EXPECT_EQ(parsed_whole(**taken, pages[i]), !cases[i].glanced);
      }
      auto after = (*taken)->page_entry(i, ids[i], "Annots");
      ASSERT_TRUE(after);
      ASSERT_EQ(*after == nullptr, expected == nullptr);
      if (expected) {
        EXPECT_EQ(**after, *expected);
      }
    }
    EXPECT_FALSE((*glanced)->failed());
    EXPECT_FALSE((*taken)->failed());
  }
}

TEST(Structure, PagesReadAheadAreTakenAsTheyRead) {
  // Enough pages for the view to read them on threads, with /Annots written
  // in each way a glance reads or declines, in the file and in an object
  // stream (which the threads leave to the walk).
  const char* entries[] = {"/Annots [9001 0 R 9002 0 R]", "/Annots 9003 0 R", "/Ann#6fts [9002 0 R]",
                           "/X << /Annots [9001 0 R] >> /Annots [9002 0 R]", "/Annots",
                           "/Annots [9001 0 R] 12 /Annots [9002 0 R]", ""};
  constexpr std::size_t kPages = 1500;
  for (const bool streams : {false, true}) {
    SCOPED_TRACE(streams ? "object stream" : "file");
    PdfBuilder b;
    for (std::size_t i = 0; i < kPages; ++i) b.add_page("", 612, 792, entries[i % std::size(entries)]);
    quarn_testkit::BuildOptions options;
    options.object_streams = streams;
    const auto bytes = render_test::share(b.build(options));
    auto ahead = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    auto alone = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    auto whole = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    ASSERT_TRUE(ahead && alone && whole);
    const auto ids = (*ahead)->page_ids();
    ASSERT_EQ(ids.size(), kPages);
    ASSERT_EQ((*alone)->page_ids(), ids);
    std::vector<std::pair<std::size_t, ObjRef>> list;
    for (std::size_t i = 0; i < ids.size(); ++i) list.emplace_back(i, ids[i]);
    (*ahead)->read_ahead(list, "Annots");
    // Pages read whole after the reading ahead, in both views: their own
    // dictionary answers.
    for (std::size_t i : {3u, 500u, 1100u}) {
      ASSERT_TRUE((*ahead)->get_dictionary(ids[i]));
      ASSERT_TRUE((*alone)->get_dictionary(ids[i]));
    }
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "page " << i << ": " << entries[i % std::size(entries)]);
      auto read = (*whole)->get_dictionary(ids[i]);
      ASSERT_TRUE(read);
      const Object* expected = (*read)->get("Annots");
      auto took = (*ahead)->take_page_entry(i, ids[i], "Annots");
      auto single = (*alone)->take_page_entry(i, ids[i], "Annots");
      ASSERT_TRUE(took && single);
      ASSERT_EQ(took->get() == nullptr, expected == nullptr);
      if (expected) {
        EXPECT_EQ(*took->get(), *expected);
      }
      EXPECT_EQ(took->owned.has_value(), single->owned.has_value());
      EXPECT_EQ(took->kept == nullptr, single->kept == nullptr);
    }
    EXPECT_FALSE((*ahead)->failed());
  }
}

TEST(Structure, PageAnnotsTakenAsReferencesAreTheEntry) {
  // The /Annots of each page, as take_page_annots tells them where it can,
  // against the page read whole: short arrays the opening keeps, arrays too
  // long for it that are read from the page, and values it must leave to
  // take_page_entry.
  std::string long_list = "/Annots [";
  for (int i = 0; i < 1500; ++i) long_list += i % 2 ? " 9001 0 R" : " 9002 0 R\n";
  long_list += "]";
  std::string long_mixed = long_list;
  long_mixed.insert(long_mixed.size() - 1, " null");
  struct Case {
    std::string entries;
    bool told;
  };
  const Case cases[] = {
      {"/Annots [9001 0 R 9002 0 R]", true},
      {"/Annots [ 9001 0 R %c\n 9002 0 R ]", true},
      {"/Annots []", true},
      {"/Annots [9001 0 R] /Annots [9002 0 R 9001 0 R]", true},
      {long_list, true},
      {long_mixed, false},
      {"/Annots [9001 0 R null]", false},
      {"/Annots 9003 0 R", false},
      {"/Annots [<< /Subtype /Text /Rect [0 0 1 1] >> 9001 0 R]", false},
      {"/Annots [9001 0 R] /X (a string)", false},
      {"", false},
  };
  PdfBuilder b;
  for (const auto& c : cases) b.add_page("", 612, 792, c.entries);
  const auto bytes = render_test::share(b.build());
  auto taken = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
  auto whole = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
  ASSERT_TRUE(taken && whole);
  const auto ids = (*taken)->page_ids();
  ASSERT_EQ(ids.size(), std::size(cases));
  for (std::size_t i = 0; i < ids.size(); ++i) {
    SCOPED_TRACE(cases[i].entries.substr(0, 60));
    auto read = (*whole)->get_dictionary(ids[i]);
    ASSERT_TRUE(read);
    const Object* expected = (*read)->get("Annots");
    auto refs = (*taken)->take_page_annots(i, ids[i]);
    ASSERT_EQ(refs.has_value(), cases[i].told);
    if (refs) {
      ASSERT_NE(expected, nullptr);
      quarn_cos::object::Array listed(refs->begin(), refs->end());
      EXPECT_EQ(Object(std::move(listed)), *expected);
      EXPECT_FALSE(parsed_whole(**taken, ids[i].num));
    } else {
      // Left to take_page_entry, which still gives the page's own value.
      auto took = (*taken)->take_page_entry(i, ids[i], "Annots");
      ASSERT_TRUE(took);
      ASSERT_EQ(took->get() == nullptr, expected == nullptr);
      if (expected) {
        EXPECT_EQ(*took->get(), *expected);
      }
    }
  }
  // A page read whole since is its own answer, not the opening's glance.
  ASSERT_TRUE((*taken)->get_dictionary(ids[0]));
  EXPECT_FALSE((*taken)->take_page_annots(0, ids[0]));
  EXPECT_FALSE((*taken)->failed());
}

TEST(Structure, PageEntryOfAPageAlreadyReadIsItsOwn) {
  PdfBuilder b;
  const std::uint32_t page = b.add_page("", 612, 792, "/Annots [5 0 R] /Trans << /S /Dissolve >>");
  auto v = view_of(b);
  const auto ids = v->page_ids();
  ASSERT_EQ(ids.size(), 1u);
  auto dict = v->get_dictionary(ids[0]);
  ASSERT_TRUE(dict);
  auto entry = v->page_entry(0, ids[0], "Annots");
  ASSERT_TRUE(entry);
  EXPECT_EQ(*entry, (*dict)->get("Annots"));
  // A page the list does not hold at that place is read whole.
  auto elsewhere = v->page_entry(1, ids[0], "Annots");
  ASSERT_TRUE(elsewhere);
  EXPECT_EQ(*elsewhere, (*dict)->get("Annots"));
  EXPECT_FALSE(v->page_entry(0, {page + 1000, 0}, "Annots"));
}

TEST(Structure, GlancedEntriesReadAsTheWholeObject) {
  // Annotation dictionaries, and whether a glance at their bytes can tell
  // the wanted entries without reading them whole.
  struct Case {
    std::string body;
    bool glanced;
  };
  const std::string deep = std::string(40, '[') + std::string(40, ']');
  const Case cases[] = {
      {"<< /Type /Annot /Border [0 0 0] /C [0 1 1] /Rect [224.52 617.119 354.377 630.018] /Subtype /Link "
       "/A << /Type /Action /S /URI /URI (http://a.example/) >> >>",
       true},
      {"<< /Subtype /Text /Subtype /Link /Dest [3 0 R /XYZ null null 0] >>", true},
      {"<< /Sub#74ype /Link /Rect [1 2 3 4] >>", true},
      {"<< /Contents (/Subtype /Widget \\) /FT /Tx) /Subtype /Link /Rect [1 2 3 4] >>", true},
      {"<< /MK << /Subtype /Widget /T (x) >> /Subtype /Widget /Parent 9001 0 R >>", true},
      {"<< /Rect [1 2 3 4] % /Subtype /Widget\n /Subtype 9002 0 R /FT /Btn >>", true},
      {"<< /Rect [1 2 3 4] /Subtype >>", true},
      {"<< /Subtype /Link /Rect [+1 --2 .5 5.] /Dest (name) >>", true},
      {"<< /Subtype /Popup /Open true /Parent 9003 0 R /T (a) /NM <FEFF0041> >>", true},
      // Junk in a key's place, which the parser passes over; a value the
      // parser cannot read; nesting past what a glance follows; a stream.
      {"<< /Subtype /Link 12 /Rect [1 2 3 4] >>", false},
      {"<< /Subtype /Link /C [1 0 <zz>] >>", false},
      {"<< /X " + deep + " /Subtype /Link >>", false},
      {"[ /Subtype /Link ]", false},
  };
  static constexpr std::string_view kKeys[] = {"Subtype", "Rect", "Dest", "A", "FT", "T", "Parent"};
  for (const bool streams : {false, true}) {
    PdfBuilder b;
    tree(b, "");
    std::vector<std::uint32_t> nums;
    for (const auto& c : cases) nums.push_back(b.add(c.body));
    const std::uint32_t stream = b.add_stream("/Subtype /Link /Rect [1 2 3 4]", "abc");
    quarn_testkit::BuildOptions options;
    options.object_streams = streams;
    const auto bytes = render_test::share(b.build(options));
    auto glanced = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    auto whole = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    ASSERT_TRUE(glanced && whole);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
      SCOPED_TRACE(testing::Message() << cases[i].body << (streams ? " (object stream)" : ""));
      const ObjRef id{nums[i], 0};
      const Dict* seen = (*glanced)->glance_entries(id, kKeys);
      ASSERT_EQ(seen != nullptr, cases[i].glanced);
      if (!seen) continue;
      auto read = (*whole)->get_dictionary(id);
      ASSERT_TRUE(read);
      for (std::string_view key : kKeys) {
        const Object* expected = (*read)->get(key);
        const Object* got = seen->get(key);
        ASSERT_EQ(got == nullptr, expected == nullptr) << key;
        if (expected) {
          EXPECT_EQ(*got, *expected) << key;
        }
      }
      // Asked again, or for fewer keys, the same glance; the object itself
      // stays unread.
      const std::string_view fewer[] = {"Subtype"};
      EXPECT_EQ((*glanced)->glance_entries(id, fewer), seen);
      if (!streams) {
        EXPECT_FALSE(parsed_whole(**glanced, nums[i]));
      }
    }
    // A stream, another generation, an object the file lacks: read whole.
    EXPECT_EQ((*glanced)->glance_entries({stream, 0}, kKeys), nullptr);
    EXPECT_EQ((*glanced)->glance_entries({nums[0], 1}, kKeys), nullptr);
    EXPECT_EQ((*glanced)->glance_entries({nums.back() + 1000, 0}, kKeys), nullptr);
    EXPECT_FALSE((*glanced)->failed());
  }
  // An object already read whole is read from the view, not glanced at.
  PdfBuilder b;
  tree(b, "");
  const std::uint32_t link = b.add("<< /Subtype /Link /Rect [1 2 3 4] >>");
  auto v = view_of(b);
  ASSERT_TRUE(v->get_dictionary({link, 0}));
  EXPECT_EQ(v->glance_entries({link, 0}, kKeys), nullptr);
}

TEST(Structure, GlancesTakenAheadAreTheGlances) {
  // Enough annotations for the view to glance at them on threads, of kinds
  // a glance reads and declines, in the file and in an object stream.
  const std::string bodies[] = {
      "<< /Subtype /Link /Rect [1 2 3 4] /A << /S /URI /URI (http://a.example/) >> >>",
      "<< /Sub#74ype /Link /Rect [1 2 3 4] /Dest (name) >>",
      "<< /Subtype /Widget /Parent 9001 0 R /MK << /T (x) >> >>",
      "<< /Subtype /Link 12 /Rect [1 2 3 4] >>",
      "<< /Subtype /Link /C [1 0 <zz>] >>",
  };
  static constexpr std::string_view kKeys[] = {"Subtype", "Rect", "Dest", "A", "FT", "T", "Parent"};
  constexpr std::size_t kObjects = 3000;
  for (const bool streams : {false, true}) {
    SCOPED_TRACE(streams ? "object stream" : "file");
    PdfBuilder b;
    tree(b, "");
    std::vector<ObjRef> ids;
    for (std::size_t i = 0; i < kObjects; ++i) ids.push_back({b.add(bodies[i % std::size(bodies)]), 0});
    quarn_testkit::BuildOptions options;
    options.object_streams = streams;
    const auto bytes = render_test::share(b.build(options));
    auto ahead = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    auto alone = LazyStructure::over(*quarn_cos::document::Document::open(bytes));
    ASSERT_TRUE(ahead && alone);
    // One object read whole before, one after the glances are taken, and
    // one asked for twice.
    ASSERT_TRUE((*ahead)->get_dictionary(ids[7]) && (*alone)->get_dictionary(ids[7]));
    std::vector<ObjRef> asked = ids;
    asked.push_back(ids[11]);
    (*ahead)->glance_ahead(asked, kKeys);
    ASSERT_TRUE((*ahead)->get_dictionary(ids[2000]) && (*alone)->get_dictionary(ids[2000]));
    for (std::size_t i = 0; i < ids.size(); ++i) {
      SCOPED_TRACE(testing::Message() << "object " << i << ": " << bodies[i % std::size(bodies)]);
      const Dict* got = (*ahead)->glance_entries(ids[i], kKeys);
      const Dict* expected = (*alone)->glance_entries(ids[i], kKeys);
      ASSERT_EQ(got == nullptr, expected == nullptr);
      if (expected) {
        EXPECT_EQ(*got, *expected);
      }
      if (!streams && got) {
        EXPECT_FALSE(parsed_whole(**ahead, ids[i].num));
      }
    }
    EXPECT_FALSE((*ahead)->failed());
  }
}

// One summary whichever way the view hands out reals: every number the
// summary holds is read at single precision, flags and fingerprints too.
quarn_render::inspect::DocInfo summary_of(const quarn_cos::document::Document& doc, Reals reals) {
  auto view = LazyStructure::over(doc, reals);
  EXPECT_TRUE(view);
  quarn_render::inspect::core::Inspector in(**view);
  quarn_render::inspect::DocInfo info;
  for (std::size_t i = 0; i < in.pages().size(); ++i) {
    quarn_render::inspect::model::PageInfo p;
    p.label = std::to_string(i + 1);
    info.pages.push_back(std::move(p));
  }
  in.fill(info);
  return info;
}

TEST(Structure, RealsAsWrittenGiveTheSameSummary) {
  PdfBuilder b;
  const std::uint32_t pages = b.reserve();
  // 268435600 is 2^28 + 144: at single precision it loses the flag bit 16.
  const std::uint32_t note =
      b.add("<< /Type /Annot /Subtype /Square /Rect [10.1 20.2 30.3 40.4] /C [0.1 0.2 0.3] /F 268435600.0 >>");
  const std::uint32_t page = b.reserve();
  const std::uint32_t link = b.add("<< /Type /Annot /Subtype /Link /Rect [1.1 2.2 3.3 4.4] /Dest [" +
                                   std::to_string(page) + " 0 R /XYZ 100.1 200.2 1.3] >>");
  b.set(page, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612.3 792.7] /Dur 1.1 /Trans << /D 0.3 /SS 1.7 >> "
              "/Annots [" + ref(note) + " " + ref(link) +
              " << /Subtype /Ink /Rect [5.1 5.2 5.3 5.4] /F 268435600.0 /C [0.7 0.8 0.9] >>] >>");
  const std::uint32_t item = b.reserve(), outlines = b.reserve();
  b.set(item, "<< /Title (One) /Parent " + ref(outlines) + " /C [0.1 0.5 0.9] /Dest [" + ref(page) +
                  " /FitR 1.1 2.2 3.3 4.4] >>");
  b.set(outlines, "<< /Type /Outlines /First " + ref(item) + " /Last " + ref(item) + " /Count 1 >>");
  b.set(pages, "<< /Type /Pages /Kids [" + ref(page) + "] /Count 1 >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + ref(pages) + " /Outlines " + ref(outlines) + " >>"));
  auto doc = quarn_cos::document::Document::open(render_test::share(b.build()));
  ASSERT_TRUE(doc);
  const auto narrowed = summary_of(*doc, Reals::Narrowed);
  ASSERT_EQ(narrowed.annotations.size(), 2u);
  ASSERT_EQ(narrowed.links.size(), 1u);
  ASSERT_EQ(narrowed.transitions.size(), 1u);
  ASSERT_EQ(narrowed.outline.size(), 1u);
  EXPECT_EQ(narrowed, summary_of(*doc, Reals::AsWritten));
}

}  // namespace

// The same view, reading every annotation whole: it never glances.
class WholeReading final : public Structure {
 public:
  explicit WholeReading(const LazyStructure& view) : view_(view) {}
  const Dict& trailer() const override { return view_.trailer(); }
  std::expected<const Object*, StructureError> get_object(ObjRef id) const override { return view_.get_object(id); }
  bool encrypted() const override { return view_.encrypted(); }
  std::expected<Reached, StructureError> dereference(const Object& o) const override { return view_.dereference(o); }

 private:
  const LazyStructure& view_;
};

TEST(Structure, GlancedAnnotationsGiveTheSameSummary) {
  // Links of every target, widgets inside and outside the form's fields,
  // pop-ups, notes, attachments and annotations the glance cannot read, on
  // two pages, in the file and in an object stream.
  for (const bool streams : {false, true}) {
    SCOPED_TRACE(streams ? "object stream" : "file");
    PdfBuilder b;
    const std::uint32_t pages = b.reserve(), p1 = b.reserve(), p2 = b.reserve(), named = b.reserve();
    const std::string page = ref(p1);
    std::vector<std::string> bodies = {
        "<< /Type /Annot /Subtype /Link /Border [0 0 0] /Rect [1 2 3 4] /Dest [" + page + " /XYZ 1.5 2.5 0] >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /A << /S /GoTo /D (one) >> >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /A << /S /URI /URI (https://a.example/x) >> /H /I >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /A << /S /JavaScript /JS (app.alert\\(1\\)) >> >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /A << /S /Launch /F (other.pdf) >> >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /Dest /missing >>",
        "<< /Subtype /Link /Dest [" + page + " /Fit] >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /A " + ref(named) + " >>",
        "<< /Subtype /Widget /FT /Tx /T (loose) /Rect [5 5 50 20] /V (v) >>",
        "<< /Subtype /Widget /Rect [5 5 50 20] >>",
        "<< /Subtype /Popup /Rect [5 5 50 20] /Open false >>",
        "<< /Subtype /Text /Rect [5 5 50 20] /Contents (note) /T (me) /C [1 0 0] >>",
        "<< /Subtype /FileAttachment /Rect [5 5 50 20] /FS << /F (a.txt) /UF (a.txt) >> >>",
        "<< /Subtype /Link 12 /Rect [1 2 3 4] /Dest [" + page + " /Fit] >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /Dest (two) >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /Dest (three) >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /A << /S /GoTo /D (four) >> >>",
        "<< /Subtype /Link /Rect [1 2 3 4] /Dest (five) >>",
        "<< /Subtype /Highlight /Rect [1 2 3 4] /QuadPoints [1 4 3 4 1 2 3 2] /C [1 <zz> 0] >>",
    };
    std::string annots;
    for (const auto& body : bodies) annots += ref(b.add(body)) + " ";
    b.set(named, "<< /S /GoTo /D [" + ref(p2) + " /FitH 3] >>");
    b.set(p1, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    b.set(p2, "<< /Type /Page /Parent " + ref(pages) + " /MediaBox [0 0 612 792] /Annots [" + annots + "] >>");
    b.set(pages, "<< /Type /Pages /Kids [" + ref(p1) + " " + ref(p2) + "] /Count 2 >>");
    // Named destinations written as arrays and as dictionaries: one a glance
    // reads, one with junk that it cannot, one without /D, and a stream.
    const std::uint32_t dest = b.add("[" + ref(p2) + " /Fit]");
    const std::uint32_t two = b.add("<< /D [" + ref(p2) + " /XYZ 1.5 2.5 null] /S /GoTo >>");
    const std::uint32_t three = b.add("<< /D [" + ref(p1) + " /FitR 1 2 3 4] 7 /D [" + ref(p2) + " /Fit] >>");
    const std::uint32_t four = b.add("<< /S /GoTo >>");
    const std::uint32_t five = b.add_stream("/D [" + ref(p2) + " /Fit]", "x");
    const std::uint32_t names = b.add("<< /Names [(five) " + ref(five) + " (four) " + ref(four) + " (one) " +
                                      ref(dest) + " (three) " + ref(three) + " (two) " + ref(two) + "] >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + ref(pages) + " /Names << /Dests " + ref(names) +
                     " >> /AcroForm << /Fields [] >> >>"));
    quarn_testkit::BuildOptions options;
    options.object_streams = streams;
    const auto bytes = render_test::share(b.build(options));
    auto summary = [&](bool glance) {
      auto view = LazyStructure::over(*quarn_cos::document::Document::open(bytes), Reals::AsWritten);
      EXPECT_TRUE(view);
      WholeReading whole(**view);
      const Structure& read = glance ? static_cast<const Structure&>(**view) : whole;
      quarn_render::inspect::core::Inspector in(read);
      quarn_render::inspect::DocInfo info;
      for (std::size_t i = 0; i < in.pages().size(); ++i) {
        quarn_render::inspect::model::PageInfo p;
        p.label = std::to_string(i + 1);
        info.pages.push_back(std::move(p));
      }
      in.fill(info);
      return std::make_pair(info, (*view)->failed());
    };
    const auto glanced = summary(true);
    ASSERT_EQ(glanced.first.pages.size(), 2u);
    EXPECT_EQ(glanced.first.links.size(), 9u);
    EXPECT_EQ(glanced.first.fields.size(), 1u);
    EXPECT_TRUE(glanced.first.has_javascript);
    EXPECT_EQ(glanced, summary(false));
  }
}

}  // namespace QUARN_TEST_FILE
