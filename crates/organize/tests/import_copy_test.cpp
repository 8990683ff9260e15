// Copying objects between documents: each object once, bounded nesting,
// annotations' links aimed at the imported pages, and name trees.

#include "quarn_organize/import_copy.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <unordered_set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_organize::import::copy::Copier;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;
using quarn_testkit::from_objects;
using quarn_testkit::compact_text;

// Prints the stored object without following its references, so an expected string shows exactly
// which target numbers the copy holds.
std::string text(const Document& doc, ObjRef ref) {
  return compact_text(*doc.get(ref));
}

TEST(Copier, CyclesAndRepeatsCopyEachObjectOnce) {
  // Object 3 names itself, object 4 and, twice, object 2; object 4 points back to 3 and on to 99,
  // which the source does not have. That gives a self-loop, a two-object cycle, a repeat and a
  // dangling reference in one copy.
  auto source =
      from_objects({"<< /Pages 9 0 R >>", "<< /Type /X >>", "<< /A 4 0 R /Self 3 0 R /Two [2 0 R 2 0 R] >>",
                    "<< /B 3 0 R /Gone 99 0 R >>"});
  auto target = Document::new_empty();
  Copier copier(source);
  auto a = copier.copy_ref(target, ObjRef{3, 0});
  ASSERT_TRUE(a.has_value());
  auto b = copier.map.at(ObjRef{4, 0});
  auto x = copier.map.at(ObjRef{2, 0});
  // A reference to nothing still gets a map entry and a target object of its own, holding null, so
  // the copied /Gone entry has a valid number to name.
  auto gone = copier.map.at(ObjRef{99, 0});
  EXPECT_EQ(text(target, *a), "<</A " + r(b) + "/Self " + r(*a) + "/Two[" + r(x) + " " + r(x) + "]>>");
  EXPECT_EQ(text(target, b), "<</B " + r(*a) + "/Gone " + r(gone) + ">>");
  EXPECT_TRUE(target.get(gone)->is_null());
  // The four entries are 3, 4, 2 and 99. Object 1 is not reached from 3 and so is not copied.
  EXPECT_EQ(copier.map.size(), 4u);
  EXPECT_EQ(a->generation, 0);

  // The same copier is used again on a fresh array. Both references are already in its map, so
  // they turn into the earlier target numbers and the object count must not move.
  auto count = target.object_numbers().size();
  auto again =
      copier.copy_value(target, Object(Array{Object(ObjRef{4, 0}), Object(ObjRef{3, 0})}), std::nullopt);
  ASSERT_TRUE(again.has_value());
  EXPECT_EQ(compact_text(*again), "[" + r(b) + " " + r(*a) + "]");
  EXPECT_EQ(target.object_numbers().size(), count);
  EXPECT_EQ(copier.depth, 0u);
}

TEST(Copier, NestingIsBoundedAndCountsReferencesAndContainers) {
  // Wraps the number 0 in the given count of arrays. The number in the middle adds no level, so
  // 256 arrays are exactly 256 levels.
  auto nested_arrays = [](std::size_t levels) {
    Object value(0);
    for (std::size_t i = 0; i < levels; ++i) value = Object(Array{std::move(value)});
    return value;
  };
  // A chain of indirect dictionaries, each naming the next: two levels per
  // link when entered through a reference.
  auto chain = [](Document& doc, std::size_t links) {
    // Built from the far end: the first dictionary added holds 0, each later one names the one
    // before it, and the reference returned is to the last one added.
    Object next(0);
    for (std::size_t i = 0; i < links; ++i) {
      Dict d;
      d.set("Next", std::move(next));
      next = Object(doc.add(Object(std::move(d))));
    }
    return next;
  };
  auto source = Document::new_empty();
  struct Case {
    const char* what;
    Object value;
    bool copies;
  };
  // Both limits are met from either side. 128 links use 128 x 2 = 256 levels and pass, while 129
  // links need 258 and fail. The chains are added to the source while this list is built, so the
  // source has to exist before it.
  const std::vector<Case> cases{
      {"256 arrays", nested_arrays(256), true},
      {"257 arrays", nested_arrays(257), false},
      {"128 links", chain(source, 128), true},
      {"129 links", chain(source, 129), false},
  };
  for (const auto& c : cases) {
    auto target = Document::new_empty();
    Copier copier(source);
    auto copy = copier.copy_value(target, c.value, std::nullopt);
    EXPECT_EQ(copy.has_value(), c.copies) << c.what;
    if (!copy) {
      EXPECT_EQ(copy.error().message(), "the pages refer to objects nested more than 256 levels deep");
    }
    // The depth has to come back to zero after a refusal too; otherwise one failed copy would
    // leave less nesting for the next copy made with the same copier.
    EXPECT_EQ(copier.depth, 0u) << c.what;
  }
}

TEST(Copier, StreamsKeepTheirEncodedBytesAndGroupsAreListedOnce) {
  PdfBuilder builder;
  builder.add("<< /Pages 9 0 R >>");
  // This is the second object added, so it gets number 2, the number that /X in the last object
  // names. Its /OC entry leads to the group in object 3.
  auto stream =
      builder.add_flate_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC 3 0 R", "0 0 1 1 re f");
  builder.add("<< /Type /OCG /Name (Layer) >>");
  builder.add("<< /X 2 0 R /Y 3 0 R /Z [3 0 R] >>");
  builder.set_root(1);
  auto bytes = builder.build();
  auto source =
      std::move(*Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end())));
  auto target = Document::new_empty();
  Copier copier(source);
  // Object 4 reaches the group three ways: through the stream's /OC, through /Y and from inside
  // the array /Z.
  auto top = copier.copy_ref(target, ObjRef{4, 0});
  ASSERT_TRUE(top.has_value());
  const auto original = quarn_cos::held::stream_of(source.get(ObjRef{stream, 0}));
  const auto copied = quarn_cos::held::stream_of(target.get(copier.map.at(ObjRef{stream, 0})));
  ASSERT_TRUE(original && copied);
  // The encoded data is compared, not the decoded drawing. The four-iterator form of equal also
  // fails when the lengths differ, so a truncated copy would not pass.
  auto want = original->data.span();
  auto got = copied->data.span();
  EXPECT_TRUE(std::equal(want.begin(), want.end(), got.begin(), got.end()));
  // The bytes are still deflated, so the copy can be read only if /Filter comes along with them.
  EXPECT_EQ(copied->dict.name("Filter"), std::optional<std::string_view>("FlateDecode"));
  // Three paths to the group give one entry, which pairs the source reference with the target
  // reference.
  ASSERT_EQ(copier.layers.size(), 1u);
  EXPECT_EQ(copier.layers[0].first, (ObjRef{3, 0}));
  EXPECT_EQ(copier.layers[0].second, copier.map.at(ObjRef{3, 0}));
}

// Pages 2 and 3 are imported, page 4 is not. Named destinations live in
// both /Dests and the /Names /Dests tree; "old" is in both, and the
// catalog's /Dests answers for it.
class AnnotationFixUp : public ::testing::Test {
 protected:
  // Each string becomes the object numbered by its position, so the numbers in the margins are the
  // ones the references use. Inserting an object in the middle would shift all the later ones.
  AnnotationFixUp()
      : source(from_objects({
            /* 1 */ "<< /Pages 20 0 R /Dests << /old [3 0 R /Fit] >> /Names << /Dests 5 0 R >> >>",
            /* 2 */ "<< /Type /Page >>",
            /* 3 */ "<< /Type /Page >>",
            /* 4 */ "<< /Type /Page >>",
            /* 5 */ "<< /Kids [6 0 R] >>",
            /* 6 */ "<< /Names [(intro) 7 0 R (gone) [4 0 R /Fit] (old) [2 0 R /Fit]] >>",
            /* 7 */ "<< /D [3 0 R /FitH 700] >>",
            /* 8 */
            "<< /Type /Annot /Subtype /Link /Rect [0 0 1 1] /P 2 0 R /StructParent 4 "
            "/Dest [3 0 R /XYZ 10 20 null] /Border [0 0 0] >>",
            /* 9 */ "<< /Subtype /Link /Rect [0 0 1 1] /Dest [4 0 R /Fit] >>",
            /* 10 */ "<< /Subtype /Link /Rect [0 0 1 1] /Dest (intro) >>",
            /* 11 */ "<< /Subtype /Link /Rect [0 0 1 1] /Dest /old >>",
            /* 12 */ "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D [2 0 R /Fit] /Next 13 0 R >> >>",
            /* 13 */ "<< /S /URI /URI (http://example.org) /Shared 14 0 R >>",
            /* 14 */ "<< /Kind /Shared >>",
            /* 15 */ "<< /Subtype /Link /Rect [0 0 1 1] /A 13 0 R /Uses 14 0 R >>",
            /* 16 */ "<< /Subtype /Link /Rect [0 0 1 1] /A << /S /GoTo /D (gone) >> >>",
        })),
        target(Document::new_empty()),
        copier(source) {
    // Empty dictionaries stand for the imported pages in the target. Page 4 gets no entry in the
    // map, which is why links to it have nowhere to go.
    page2 = target.add(Object(Dict()));
    page3 = target.add(Object(Dict()));
    copier.pages = {{ObjRef{2, 0}, page2}, {ObjRef{3, 0}, page3}};
  }

  // Copies one source object and remembers its target reference in call order. The dictionary is
  // returned by value, so it does not show what fix_annotations changes later.
  Dict copied(std::uint32_t num) {
    auto ref = copier.copy_ref(target, ObjRef{num, 0});
    EXPECT_TRUE(ref.has_value());
    refs.push_back(*ref);
    return *target.get(*ref)->as_dict();
  }

  // Reads the object again from the target. The index is the position in the order of the copied()
  // calls, not the source number.
  Dict fixed(std::size_t i) { return *target.get(refs.at(i))->as_dict(); }

  Document source;
  Document target;
  Copier copier;
  ObjRef page2, page3;
  std::vector<ObjRef> refs;
};

TEST_F(AnnotationFixUp, LinksFollowTheImportedPages) {
  // The order sets the indexes used below: 0 is object 8, 1 is 9, 2 is 10, 3 is 11, 4 is 12, 5 is
  // 15 and 6 is 16.
  for (std::uint32_t n : {8, 9, 10, 11, 12, 15, 16}) copied(n);
  // Before fixing, the back-links are cut and links still hold source numbers.
  Dict first = fixed(0);
  EXPECT_FALSE(first.contains("P"));
  EXPECT_FALSE(first.contains("StructParent"));
  EXPECT_EQ(compact_text(*first.get("Dest")), "[3 0 R/XYZ 10 20 null]");
  // The copier lists the annotations it has copied by target reference, in copying order. This is
  // the work list for the fixing step.
  EXPECT_EQ(copier.annotations, refs);

  // The second argument says which page holds which annotation. Just the first one is named here,
  // so it alone gets a /P back.
  ASSERT_TRUE(copier.fix_annotations(target, {{refs[0], page2}}).has_value());
  // The list is emptied by the fixing. The links hold target numbers from now on, and a second
  // pass would take those for source numbers.
  EXPECT_TRUE(copier.annotations.empty());
  first = fixed(0);
  EXPECT_EQ(*first.get("P"), Object(page2));
  EXPECT_EQ(compact_text(*first.get("Dest")), "[" + r(page3) + "/XYZ 10 20 null]");
  // The link led to page 4, which was not imported. Only its /Dest is dropped; the annotation
  // itself remains.
  EXPECT_FALSE(fixed(1).contains("Dest"));
  EXPECT_FALSE(fixed(1).contains("P"));
  const Dict third = fixed(2), fourth = fixed(3), fifth = fixed(4);
  // The name goes through the tree: object 5, its kid 6, the value of (intro) in object 7, and
  // then that object's /D, which names source page 3. The link ends up with the explicit
  // destination in place of the name.
  EXPECT_EQ(compact_text(*third.get("Dest")), "[" + r(page3) + "/FitH 700]");
  // The catalog's /Dests sends this name to page 3 and the tree sends it to page 2, so page 3 in
  // the result shows which of them answered.
  EXPECT_EQ(compact_text(*fourth.get("Dest")), "[" + r(page3) + "/Fit]");
  // The GoTo action is rebuilt with its destination on the imported page, and its /Next entry does
  // not come along.
  EXPECT_EQ(compact_text(*fifth.get("A")), "<</S/GoTo/D[" + r(page2) + "/Fit]>>");
  // The URI action is copied whole and shares the object the annotation
  // itself already brought along.
  ObjRef shared = copier.map.at(ObjRef{14, 0});
  const Dict sixth = fixed(5);
  EXPECT_EQ(compact_text(*sixth.get("A")), "<</S/URI/URI(http://example.org)/Shared " + r(shared) + ">>");
  // The name is found, but it leads to page 4, so the whole action is removed and not just its /D.
  EXPECT_FALSE(fixed(6).contains("A"));
  EXPECT_TRUE(copier.fields.empty());
}

TEST_F(AnnotationFixUp, NestedAnnotationsDropLinksInSourceNumbers) {
  // This annotation is a direct dictionary and has no target reference, so it cannot be put on the
  // list for later fixing. Its /Dest would keep a source page number for good and is dropped
  // during the copy; the URI action names no page and stays.
  Dict nested;
  nested.set("Subtype", Object::name("Link"));
  nested.set("Rect", Object(Array{Object(0), Object(0), Object(1), Object(1)}));
  nested.set("Dest", Object(Array{Object(ObjRef{3, 0}), Object::name("Fit")}));
  Dict uri;
  uri.set("S", Object::name("URI"));
  uri.set("URI", Object::string("http://example.org"));
  nested.set("A", Object(uri));
  auto copy = copier.copy_value(target, Object(nested), std::nullopt);
  ASSERT_TRUE(copy.has_value());
  EXPECT_FALSE(copy->as_dict()->contains("Dest"));
  EXPECT_EQ(*copy->as_dict()->get("A"), Object(uri));
  EXPECT_TRUE(copier.annotations.empty());
}

TEST(Copier, PageTreeParentsNeverTravel) {
  auto source = from_objects({
      /* 1 */ "<< /Type /Catalog /Pages 2 0 R >>",
      /* 2 */ "<< /Type /Pages /Kids [3 0 R 4 0 R] /Count 2 >>",
      /* 3 */ "<< /Type /Page /Parent 2 0 R /Contents 5 0 R >>",
      /* 4 */ "<< /Parent 2 0 R >>",
      /* 5 */ "<< /Big 1 >>",
      /* 6 */ "<< /Type /StructElem /Pg 3 0 R /Other 4 0 R >>",
      /* 7 */ "<< /Subtype /Widget /Rect [0 0 1 1] /Parent 8 0 R /P 3 0 R >>",
      /* 8 */ "<< /FT /Tx /T (name) /Kids [7 0 R] >>",
  });
  auto target = Document::new_empty();
  auto before = target.object_numbers().size();
  Copier copier(source);
  // Object 6 pulls in page 3 with its contents, and object 4. Both have a /Parent that leads to
  // the page tree node, and following it would bring in the whole tree.
  ASSERT_TRUE(copier.copy_ref(target, ObjRef{6, 0}).has_value());
  ASSERT_TRUE(copier.copy_ref(target, ObjRef{7, 0}).has_value());
  EXPECT_FALSE(copier.map.contains(ObjRef{2, 0}));
  EXPECT_FALSE(copier.map.contains(ObjRef{1, 0}));
  EXPECT_EQ(text(target, copier.map.at(ObjRef{3, 0})),
            "<</Type/Page/Contents " + r(copier.map.at(ObjRef{5, 0})) + ">>");
  // Object 4 has no /Type and still loses its /Parent, while the widget below keeps its own. The
  // difference is where the entry points: to a page tree node or to a form field.
  EXPECT_EQ(text(target, copier.map.at(ObjRef{4, 0})), "<<>>");
  // A widget keeps its field parent, and the field is recorded once.
  EXPECT_EQ(*target.get(copier.map.at(ObjRef{7, 0}))->as_dict()->get("Parent"),
            Object(copier.map.at(ObjRef{8, 0})));
  EXPECT_EQ(copier.fields, std::vector<ObjRef>{copier.map.at(ObjRef{8, 0})});
  // The six new objects are 3, 4, 5, 6, 7 and 8. The widget and its field name each other, yet
  // each is copied once.
  EXPECT_EQ(target.object_numbers().size(), before + 6);
}

TEST(NameTree, LookupAndEntriesAreBoundedAndCycleSafe) {
  auto source = from_objects({
      /* 1 */ "<< /Pages 9 0 R >>",
      /* 2 */ "<< /Names [(root) 1] /Kids [3 0 R 4 0 R 2 0 R] >>",
      /* 3 */ "<< /Names [(a) 5 0 R /b 2 (c) 3 (odd)] /Kids [2 0 R] >>",
      /* 4 */ "<< /Names [(a) 4 (d) 6 0 R] >>",
      /* 5 */ "(five)",
      /* 6 */ "6",
  });
  // The tree loops: node 2 lists itself and node 3 lists 2 again. The visited set ends the walk,
  // and each walk needs a fresh one, since nodes already in it count as seen.
  std::unordered_set<ObjRef> visited;
  // Node 3 comes before node 4, so its (a) wins over the 4 stored there, and the reference to
  // object 5 is resolved to its string.
  auto found = quarn_organize::import::name_tree_lookup(source, Object(ObjRef{2, 0}), "a", 0, visited);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(compact_text(*found), "(five)");
  struct Case {
    const char* key;
    std::optional<std::string> value;
  };
  // The key /b is a name and not a string, (odd) has no value after it, and (zz) is nowhere, so
  // none of the three is found. For (d) the reference to object 6 is resolved to 6.
  for (const Case& c : std::vector<Case>{{"d", "6"}, {"b", {}}, {"odd", {}}, {"zz", {}}}) {
    std::unordered_set<ObjRef> fresh;
    auto got = quarn_organize::import::name_tree_lookup(source, Object(ObjRef{2, 0}), c.key, 0, fresh);
    EXPECT_EQ(got ? std::optional<std::string>(compact_text(*got)) : std::nullopt, c.value) << c.key;
  }
  std::unordered_set<ObjRef> fresh;
  std::vector<std::pair<std::string, Object>> entries;
  // Unlike the lookup, the listing leaves references unresolved and keeps both entries for (a). A
  // node's own names come before those of its kids.
  quarn_organize::import::name_tree_entries(source, Object(ObjRef{2, 0}), 0, fresh, entries);
  std::vector<std::string> listed;
  for (const auto& [key, value] : entries) listed.push_back(key + "=" + compact_text(value));
  EXPECT_EQ(listed, (std::vector<std::string>{"root=1", "a=5 0 R", "c=3", "a=4", "d=6 0 R"}));
}

TEST(NameTree, KeysBelowLevel32AreNotFound) {
  auto source = Document::new_empty();
  // A chain of 35 nodes; node i sits at level i and holds the key "k<i>".
  std::vector<ObjRef> nodes;
  // All nodes are added empty first, because each one has to name the number of the next, which
  // must exist by then.
  for (int i = 0; i < 35; ++i) nodes.push_back(source.add(Object()));
  for (int i = 0; i < 35; ++i) {
    Dict d;
    d.set("Names", Object(Array{Object::string("k" + std::to_string(i)), Object(i)}));
    if (i + 1 < 35) d.set("Kids", Object(Array{Object(nodes[i + 1])}));
    source.set(nodes[i].num, 0, Object(std::move(d)));
  }
  // The start node is level 0, so level 32 is the last one read and 33 is the first one out of
  // reach.
  for (int level : {31, 32, 33}) {
    std::unordered_set<ObjRef> visited;
    auto got = quarn_organize::import::name_tree_lookup(source, Object(nodes[0]), "k" + std::to_string(level),
                                                        0, visited);
    EXPECT_EQ(got.has_value(), level <= 32) << level;
  }
  std::unordered_set<ObjRef> visited;
  std::vector<std::pair<std::string, Object>> entries;
  quarn_organize::import::name_tree_entries(source, Object(nodes[0]), 0, visited, entries);
  // Levels 0 to 32 give 33 entries; the two deepest nodes are left out.
  EXPECT_EQ(entries.size(), 33u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
