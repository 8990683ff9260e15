/*
 * Checks the scan that counts hidden information in a PDF by kind, together with the searches it
 * is tested alongside: bookmark and name tree walks, the owner search for watched keys, the
 * optional content rules and the page content pass. Most tests write object source into a
 * PdfBuilder, open the built bytes and compare the report with exact numbers. Others change the
 * opened document or damage one object in the bytes first, to reach states the builder does not
 * write. A report carries two answers per kind, a count and a list of sentences for what could not
 * be checked, and the tests keep the two apart. The last test compares the scan with real files.
 */
#include "quarn_redact/sanitize.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/corpus.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_redact::sanitize;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
using quarn_testkit::open_document;

// A kind absent from the report fails the test through ADD_FAILURE, which does not stop it. The 0
// returned afterwards therefore can't pass silently as a genuine count of 0.
std::uint64_t count_of(const ScanReport& report, Hidden kind) {
  for (const auto& k : report.kinds)
    if (k.kind == kind) return k.count;
  ADD_FAILURE() << "kind missing";
  return 0;
}

// The generation is fixed at 0, so this suits objects whose number comes straight from the
// builder, for example 7 gives "7 0 R".
std::string ref(std::uint32_t num) {
  return std::to_string(num) + " 0 R";
}

// Three orders must agree: the enum's numeric value, the position in kHiddenKinds and the position
// in this table. A new kind has to be added at the same place in all three, because the loop runs
// to the size of kHiddenKinds and indexes the table with it.
TEST(HiddenKinds, IdentifiersRoundTripInKindOrder) {
  const char* expected[] = {
      "metadata",    "attachments",   "comments",  "form-fields",           "redaction-marks",
      "hidden-text", "hidden-layers", "bookmarks", "links-actions-scripts", "private-data"};
  for (std::size_t i = 0; i < kHiddenKinds.size(); ++i) {
    EXPECT_EQ(static_cast<std::size_t>(kHiddenKinds[i]), i);
    EXPECT_EQ(id(kHiddenKinds[i]), expected[i]);
    EXPECT_EQ(from_id(expected[i]), kHiddenKinds[i]);
  }
  // Lookup is exact: a different letter case or an empty string gives no kind instead of a nearest
  // match.
  EXPECT_FALSE(from_id("Metadata").has_value());
  EXPECT_FALSE(from_id("").has_value());
}

TEST(HiddenKinds, CommentSubtypes) {
  // Comments are defined by exclusion. An empty or unrecognised subtype counts as a comment, so an
  // annotation of an unfamiliar type is still reported; the second list holds subtypes that must
  // stay out.
  for (const char* yes : {"Text", "Highlight", "", "Ink", "Unknown"}) EXPECT_TRUE(is_comment(yes)) << yes;
  for (const char* no : {"Redact", "FileAttachment", "Link", "Popup", "Widget", "3D", "PrinterMark"})
    EXPECT_FALSE(is_comment(no)) << no;
}

// The state says whether the keys of a dictionary have a fixed meaning or are names picked by
// whoever wrote the file. From Plain, AP leads to Appearance and N from there to NameMap. Below a
// NameMap the key no longer matters: AP or Font is just a name there, and its value starts again
// as Plain.
TEST(HiddenKinds, HeldStateOfChildren) {
  struct Case {
    Held from;
    const char* key;
    Held to;
  } cases[] = {
      {Held::Plain, "AP", Held::Appearance},     {Held::Plain, "Font", Held::NameMap},
      {Held::Plain, "PieceInfo", Held::NameMap}, {Held::Plain, "Dests", Held::NameMap},
      {Held::Plain, "Resources", Held::Plain},   {Held::NameMap, "AP", Held::Plain},
      {Held::NameMap, "Font", Held::Plain},      {Held::Appearance, "N", Held::NameMap},
  };
  for (const auto& c : cases) EXPECT_EQ(child(c.from, c.key), c.to) << c.key;
}

// One document carrying something of every kind that does not need page
// content to be walked.
TEST(Scan, CountsEveryKindOfAFullDocument) {
  PdfBuilder b;
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", "<x/>");
  auto info = b.add("<< /Title (t) /Author (a) >>");
  auto file = b.add_stream("/Type /EmbeddedFile", "data");
  auto js = b.add("<< /S /JavaScript /JS (1) >>");
  auto text = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
  auto link = b.add("<< /Type /Annot /Subtype /Link /Rect [0 0 10 10] /A << /S /URI /URI (x) >> >>");
  auto redact = b.add("<< /Type /Annot /Subtype /Redact /Rect [0 0 10 10] >>");
  auto attach = b.add("<< /Type /Annot /Subtype /FileAttachment /Rect [0 0 10 10] >>");
  // The widget is listed both in the page's Annots and in the form's Fields, yet it must come out
  // as one form field. Its A entry makes it count under links and actions as well.
  auto widget = b.add(
      "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [0 0 10 10] "
      "/A << /S /URI /URI (y) >> >>");
  // The second bookmark's number is reserved first because the two items point at each other
  // through Next and Prev.
  auto item2 = b.reserve();
  auto item1 = b.add("<< /Title (one) /Next " + ref(item2) + " >>");
  b.set(item2, "<< /Title (two) /Prev " + ref(item1) + " >>");
  auto outlines = b.add("<< /Type /Outlines /First " + ref(item1) + " /Last " + ref(item2) + " >>");
  // The Square annotation is written directly into the Annots array, without an object number, so
  // the walk has to handle both references and inline dictionaries.
  b.add_page("BT ET", 612, 792,
             "/Annots [" + ref(text) + " " + ref(link) + " " + ref(redact) + " " + ref(attach) + " " +
                 ref(widget) +
                 " << /Subtype /Square /Rect [0 0 1 1] >>] /PieceInfo << /App << /Private 1 >> >>");
  b.add_catalog_entry("/Metadata " + ref(xmp) + " /Outlines " + ref(outlines) +
                      " /OpenAction << /S /JavaScript /JS (2) >>" +
                      " /AA << /WC << /S /JavaScript /JS (3) >> >> /AcroForm << /Fields [" + ref(widget) +
                      "] >>" + " /Names << /EmbeddedFiles << /Names [(a.txt) << /EF << /F " + ref(file) +
                      " >> >>] >> /JavaScript << /Names [(s) " + ref(js) + "] >> >>");
  // The information dictionary hangs off the trailer and not the catalog, hence the extra trailer
  // text.
  auto doc = open_document(b.build({.trailer_extra = "/Info " + ref(info)}));

  auto counts = scan(doc);
  // The size must be asserted before the loop, which uses the report's index to read kHiddenKinds.
  ASSERT_EQ(counts.kinds.size(), 10u);
  for (std::size_t i = 0; i < counts.kinds.size(); ++i) EXPECT_EQ(counts.kinds[i].kind, kHiddenKinds[i]);
  EXPECT_TRUE(counts.complete());
  EXPECT_EQ(count_of(counts, Hidden::Metadata), 3u);     // two Info entries, one Metadata key
  EXPECT_EQ(count_of(counts, Hidden::Attachments), 2u);  // name tree entry, annotation
  EXPECT_EQ(count_of(counts, Hidden::Comments), 2u);     // Text and the direct Square
  EXPECT_EQ(count_of(counts, Hidden::FormFields), 1u);
  EXPECT_EQ(count_of(counts, Hidden::RedactionMarks), 1u);
  EXPECT_EQ(count_of(counts, Hidden::Bookmarks), 2u);
  // Link, catalog AA, open action, widget with A, document script.
  EXPECT_EQ(count_of(counts, Hidden::LinksActionsScripts), 5u);
  // PieceInfo counts as one entry however much is nested in it; the App dictionary and its Private
  // value add nothing.
  EXPECT_EQ(count_of(counts, Hidden::PrivateData), 1u);
}

TEST(Scan, EmptyDocumentAndRootThatIsNotAReference) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open_document(b.build());
  // A bare builder page contributes nothing to any kind, so the numbers expected in the other
  // tests come from what those tests add.
  EXPECT_TRUE(scan(doc).complete());
  for (const auto& [kind, n] : scan(doc).counts()) EXPECT_EQ(n, 0u) << id(kind);

  // A direct catalog is no catalog: nothing below it counts.
  doc.trailer.set("Root", Object(Dict{}));
  // The second scan sees the changed trailer of the same document. All ten kinds are still listed,
  // with zeros, so a caller can rely on the shape of the result without a usable catalog.
  auto counts = scan(doc).counts();
  ASSERT_EQ(counts.size(), 10u);
  for (const auto& [kind, n] : counts) EXPECT_EQ(n, 0u) << id(kind);
  EXPECT_FALSE(catalog(doc).has_value());
}

// Each row isolates one counting rule in its own document. An AcroForm with empty Fields still
// counts 1, since the form dictionary itself is a trace. A widget counts once whether it has A, AA
// or both. An OpenAction that is an array is a plain destination and counts 0, while a dictionary
// is an action and counts 1. A Subtype that is a string and not a name is treated like a missing
// one, so the annotation falls under comments. An empty AF array counts, once on the annotation
// and once on the catalog, giving 2.
TEST(Scan, SmallRulesOfSingleKinds) {
  struct Case {
    const char* name;
    std::string annots;
    std::string catalog;
    Hidden kind;
    std::uint64_t expected;
  } cases[] = {
      {"form trace without fields", "", "/AcroForm << /Fields [] >>", Hidden::FormFields, 1},
      {"widget with A and AA", "<< /Subtype /Widget /A << /S /URI >> /AA << >> >>", "",
       Hidden::LinksActionsScripts, 1},
      {"widget with A only", "<< /Subtype /Widget /A << /S /URI >> >>", "", Hidden::LinksActionsScripts, 1},
      {"widget with AA only", "<< /Subtype /Widget /AA << >> >>", "", Hidden::LinksActionsScripts, 1},
      {"destination open action", "", "/OpenAction [1 0 R /Fit]", Hidden::LinksActionsScripts, 0},
      {"action open action", "", "/OpenAction << /S /Named /N /NextPage >>", Hidden::LinksActionsScripts, 1},
      {"annotation without subtype", "<< /Rect [0 0 1 1] >>", "", Hidden::Comments, 1},
      {"subtype not a name", "<< /Subtype (Link) >>", "", Hidden::Comments, 1},
      {"associated files", "<< /Subtype /Text /AF [] >>", "/AF []", Hidden::Attachments, 2},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    // The annotation text goes between the array brackets, so a row without annotations gets no
    // Annots entry at all.
    b.add_page("", 612, 792, c.annots.empty() ? "" : "/Annots [" + c.annots + "]");
    if (!c.catalog.empty()) b.add_catalog_entry(c.catalog);
    auto doc = open_document(b.build());
    EXPECT_EQ(count_of(scan(doc), c.kind), c.expected) << c.name;
  }
}

// From the first item the walk can go to its sibling, which leads back, and to its child, which
// points at itself and at the first item again. Without a record of visited objects it would not
// end; with one, the three distinct items give 3.
TEST(Scan, OutlineCyclesCountEachItemOnce) {
  PdfBuilder b;
  // All three numbers are needed before any of the dictionaries can be written, as the items refer
  // to one another in a circle.
  auto a = b.reserve(), c = b.reserve(), d = b.reserve();
  b.set(a, "<< /Next " + ref(c) + " /First " + ref(d) + " >>");
  b.set(c, "<< /Next " + ref(a) + " >>");                        // back to the first item
  b.set(d, "<< /Next " + ref(d) + " /First " + ref(a) + " >>");  // loops on itself and upwards
  auto outlines = b.add("<< /First " + ref(a) + " >>");
  b.add_page("");
  b.add_catalog_entry("/Outlines " + ref(outlines));
  auto doc = open_document(b.build());
  EXPECT_EQ(count_of(scan(doc), Hidden::Bookmarks), 3u);
}

// Every item here is distinct, so the check for repeated objects can't end the walk and the item
// limit has to. The number of items must stay above kOutlineItems, or the chain would run out
// before the limit is reached.
TEST(Scan, OutlineCountStopsAtItsLimit) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open_document(b.build());
  // 150000 siblings, built as objects of the document.
  constexpr std::uint32_t kItems = 150000;
  std::uint32_t first = doc.allocate_num();
  // Reserves the other 149999 numbers. The next loop addresses items as first + i and so relies on
  // the numbers being consecutive.
  for (std::uint32_t i = 1; i < kItems; ++i) doc.allocate_num();
  for (std::uint32_t i = 0; i < kItems; ++i) {
    Dict item;
    // The last item gets no Next, which ends the chain: i = 149999 fails the test i + 1 < 150000.
    if (i + 1 < kItems) item.set("Next", Object(ObjRef{first + i + 1, 0}));
    doc.set(first + i, 0, Object(std::move(item)));
  }
  // The visited set and the visit counter belong to the caller and are passed in, so both must
  // start empty for a count of this chain alone.
  std::unordered_set<ObjRef> seen;
  std::uint64_t visits = 0;
  Object start(ObjRef{first, 0});
  EXPECT_EQ(outline_len_seen(doc, &start, 0, seen, visits), kOutlineItems);
}

TEST(Scan, NameTreesAreBoundedAndCountSharedNodesOnce) {
  PdfBuilder b;
  b.add_page("");
  auto doc = open_document(b.build());

  // Two intermediate nodes that list each other and themselves as kids.
  auto x = doc.allocate_num(), y = doc.allocate_num();
  // Builds a node whose Kids name the other node and then itself. Names is a flat list of
  // alternating keys and values, so these two elements make one entry.
  auto node = [&](std::uint32_t self, std::uint32_t other) {
    Dict d;
    d.set("Kids", Object(Array{Object(ObjRef{other, 0}), Object(ObjRef{self, 0})}));
    d.set("Names", Object(Array{Object::string("k"), Object(1)}));
    return Object(std::move(d));
  };
  doc.set(x, 0, node(x, y));
  doc.set(y, 0, node(y, x));
  Dict root;
  root.set("Kids", Object(Array{Object(ObjRef{x, 0})}));
  // The root leads to the first node and that one to the second; every further kid is a node
  // already seen. One entry from each of the two gives 2.
  EXPECT_EQ(name_tree_len(doc, root), 2u);

  // 40 levels of direct kids, one entry each: levels 0 to 32 count.
  Dict deep;
  deep.set("Names", Object(Array{Object::string("k"), Object(1)}));
  // The tree grows from the leaf outwards: 39 wraps around the first node make 40 levels. The kids
  // are direct values without object numbers, so it is depth and not the visited check that stops
  // the walk, after levels 0 to 32, which is 33 entries.
  for (int level = 0; level < 39; ++level) {
    Dict parent;
    parent.set("Names", Object(Array{Object::string("k"), Object(1)}));
    parent.set("Kids", Object(Array{Object(std::move(deep))}));
    deep = std::move(parent);
  }
  EXPECT_EQ(name_tree_len(doc, deep), 33u);
}

// The file with the header of object `num` damaged ("obj" no longer
// follows its number), so the object layer lists it but can't read it.
quarn_testkit::Bytes damage_object(quarn_testkit::Bytes bytes, std::uint32_t num) {
  std::string text = quarn_testkit::to_string(bytes);
  // The newline in front anchors the number to the start of a line; otherwise a search for object
  // 1 could match the end of "11 0 obj".
  auto at = text.find("\n" + std::to_string(num) + " 0 obj");
  EXPECT_NE(at, std::string::npos) << num;
  // One byte is overwritten in place, turning "1 0 obj" into "1 0 xbj". The length stays the same,
  // so the offsets of all other objects remain right and the damage is confined to this one. The
  // check around it keeps a failed search from indexing past the text.
  if (at != std::string::npos) text[text.find("obj", at)] = 'x';
  return quarn_testkit::to_bytes(text);
}

// What can't be read is reported, per kind, as not checked: never as a
// count of 0 that reads as "nothing there". An object reachable from the
// catalog is also one the search for Metadata, PieceInfo, AF and AA
// entries could not search.
TEST(Scan, WhatCantBeReadIsNotChecked) {
  using Unchecked = std::vector<std::pair<Hidden, std::string>>;
  const std::string missing = "object 1 0 could not be read: object 1 is missing";
  // Adds the sentence about the lost object to the four kinds the watched keys belong to:
  // Metadata, AF for attachments, AA for actions and PieceInfo for private data. In the annotation
  // row, attachments and actions thus expect two sentences each, one from the page walk and one
  // from the key search.
  auto watched = [&](Unchecked more) {
    for (Hidden kind :
         {Hidden::Metadata, Hidden::Attachments, Hidden::LinksActionsScripts, Hidden::PrivateData})
      more.emplace_back(kind, missing);
    return more;
  };
  struct Case {
    const char* name;
    // Builds the file; returns the number of the object to damage.
    std::function<std::uint32_t(PdfBuilder&, std::string& trailer)> build;
    Unchecked unchecked;
  } cases[] = {
      {"metadata stream",
       [](PdfBuilder& b, std::string&) {
         auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", "<x/>");
         b.add_catalog_entry("/Metadata " + ref(xmp));
         return xmp;
       },
       watched({})},
      {"information dictionary",
       [](PdfBuilder& b, std::string& trailer) {
         // This row expects no watched sentences: the dictionary is reached from the trailer,
         // outside the search that starts at the catalog, so metadata is the one kind affected.
         auto info = b.add("<< /Title (t) >>");
         trailer = "/Info " + ref(info);
         return info;
       },
       {{Hidden::Metadata, "the document information dictionary could not be read: object 1 is missing"}}},
      {"annotation",
       [](PdfBuilder& b, std::string&) {
         auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
         b.add_page("", 612, 792, "/Annots [" + ref(note) + "]");
         return note;
       },
       watched({{Hidden::Attachments, "an annotation of page 1 could not be read: object 1 is missing"},
                {Hidden::Comments, "an annotation of page 1 could not be read: object 1 is missing"},
                {Hidden::RedactionMarks, "an annotation of page 1 could not be read: object 1 is missing"},
                {Hidden::LinksActionsScripts,
                 "an annotation of page 1 could not be read: object 1 is missing"}})},
      {"bookmark",
       [](PdfBuilder& b, std::string&) {
         auto item = b.add("<< /Title (one) >>");
         auto outlines = b.add("<< /Type /Outlines /First " + ref(item) + " >>");
         b.add_catalog_entry("/Outlines " + ref(outlines));
         return item;
       },
       watched({{Hidden::Bookmarks, "object 1 0 could not be read: object 1 is missing"}})},
      {"embedded file list",
       [](PdfBuilder& b, std::string&) {
         auto files = b.add("<< /Names [(a.txt) << >>] >>");
         b.add_catalog_entry("/Names << /EmbeddedFiles " + ref(files) + " >>");
         return files;
       },
       watched({{Hidden::Attachments, "the embedded file list could not be read: object 1 is missing"}})},
      {"form drawn by the page",
       [](PdfBuilder& b, std::string&) {
         auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "");
         b.add_resources_entry("/XObject << /X " + ref(form) + " >>");
         b.add_page("/X Do");
         return form;
       },
       // The content pass counts the form it can't read as one hidden item
       // (HiddenContentPass.FailureTable); it names nothing.
       watched({})},
      {"optional content configuration",
       [](PdfBuilder& b, std::string&) {
         auto config = b.add("<< /OFF [] >>");
         b.add_catalog_entry("/OCProperties << /OCGs [] /D " + ref(config) + " >>");
         return config;
       },
       watched({{Hidden::HiddenLayers,
                 "the default optional content configuration could not be read: object 1 is missing"}})},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    std::string trailer;
    auto damaged = c.build(b, trailer);
    ASSERT_EQ(damaged, 1u) << c.name;  // the sentences name object 1
    // Rows that draw or annotate a page have added their own. The plain page for the rest has to
    // come after the row's builder has run, so that the object to damage is still the first one
    // added.
    if (b.root() == 0) b.add_page("");
    auto report = scan(open_document(damage_object(b.build({.trailer_extra = trailer}), damaged)));
    // All kinds are compared, not just those the row names: a kind without expected sentences must
    // have an empty list, so a failure reported under the wrong kind is caught too.
    for (const auto& k : report.kinds) {
      std::vector<std::string> expected;
      for (const auto& [kind, sentence] : c.unchecked)
        if (kind == k.kind) expected.push_back(sentence);
      auto got = k.unchecked;
      // Sorting both sides leaves the order of the sentences open, while a missing or repeated
      // sentence still fails.
      std::sort(got.begin(), got.end());
      std::sort(expected.begin(), expected.end());
      EXPECT_EQ(got, expected) << c.name << ": " << id(k.kind);
    }
  }
}

// The scan counts Metadata entries; it never needs a Metadata stream's
// data, so data that can't be decoded leaves the entry counted as present.
TEST(Scan, MetadataStreamWithUndecodableDataIsCounted) {
  PdfBuilder b;
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML /Filter /FlateDecode", "not deflate data");
  b.add_page("");
  b.add_catalog_entry("/Metadata " + ref(xmp));
  auto report = scan(open_document(b.build()));
  EXPECT_EQ(report.of(Hidden::Metadata).count, 1u);
  EXPECT_TRUE(report.complete());
}

TEST(Scan, UnreadableCatalogLeavesNoKindChecked) {
  PdfBuilder b;
  // Added first so that it is object 1, the number in the expected sentence. The builder's own
  // catalog stays readable; the trailer is pointed at the damaged one after opening.
  auto lost = b.add("<< /Type /Catalog >>");
  b.add_page("");
  auto doc = open_document(damage_object(b.build(), lost));
  doc.trailer.set("Root", Object(ObjRef{lost, 0}));
  auto report = scan(doc);
  for (const auto& k : report.kinds) {
    // This has to be a fatal assertion, because reading the front of an empty list on the next
    // line would be undefined.
    ASSERT_FALSE(k.checked()) << id(k.kind);
    EXPECT_EQ(k.unchecked.front(), "the document catalog could not be read: object 1 is missing")
        << id(k.kind);
  }
}

// A page the page tree can't read may carry annotations and hidden content:
// every kind read from pages says so, instead of counting the pages that
// could be read as the whole document.
TEST(Scan, PagesTheTreeCantReadAreNotChecked) {
  PdfBuilder b;
  auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [0 0 1 1] >>");
  b.add_page("", 612, 792, "/Annots [" + ref(note) + "]");
  auto lost = b.add_page("3 Tr BT /F1 12 Tf (x) Tj ET");
  auto report = scan(open_document(damage_object(b.build(), lost)));
  // The lost page is not the first object, so the sentence is put together from its actual number.
  const std::string sentence = "page tree object " + std::to_string(lost) + " 0 could not be read: object " +
                               std::to_string(lost) + " is missing";
  for (Hidden kind : {Hidden::Attachments, Hidden::Comments, Hidden::RedactionMarks,
                      Hidden::LinksActionsScripts, Hidden::HiddenText, Hidden::HiddenLayers}) {
    const auto& unchecked = report.of(kind).unchecked;
    // The sentence is looked for among the others instead of comparing whole lists, since a kind
    // may carry further sentences about the same loss.
    EXPECT_NE(std::find(unchecked.begin(), unchecked.end(), sentence), unchecked.end()) << id(kind);
  }
  // What was read is still counted.
  EXPECT_EQ(report.of(Hidden::Comments).count, 1u);
  // Kinds not read from pages stay checked.
  EXPECT_TRUE(report.of(Hidden::FormFields).checked());
  EXPECT_TRUE(report.of(Hidden::Bookmarks).checked());
}

// Wraps a value in `levels` single-element arrays.
Object nested(int levels, Object inner) {
  for (int i = 0; i < levels; ++i) inner = Object(Array{std::move(inner)});
  return inner;
}

TEST(Owners, NestingLimitInsideOneObject) {
  std::vector<std::uint64_t> counts;
  std::vector<std::pair<ObjRef, Held>> pending;
  // The limit is tested from both sides: 64 arrays around a number are accepted, 65 are refused
  // with an error.
  EXPECT_TRUE(find_owned(nested(64, Object(1)), Held::Plain, kWatchedKeys, counts, pending, 0).has_value());
  auto deep = find_owned(nested(65, Object(1)), Held::Plain, kWatchedKeys, counts, pending, 0);
  ASSERT_FALSE(deep.has_value());
  EXPECT_EQ(deep.error().kind(), quarn_redact::RedactError::Kind::NestingTooDeep);
  EXPECT_EQ(deep.error().message(),
            "the document's objects nest too deeply to remove hidden information completely; the operation "
            "was refused");

  // The scan then reports every kind a watched key belongs to as not
  // checked; the others were checked.
  PdfBuilder b;
  b.add_page("");
  // The same 65 levels, now reached through a catalog entry. The search that returns an error when
  // called directly must not make the scan fail; the scan turns it into sentences on the kinds
  // concerned.
  b.add_catalog_entry("/Deep " + std::string(65, '[') + "1" + std::string(65, ']'));
  auto report = scan(open_document(b.build()));
  for (const auto& k : report.kinds) {
    bool watched = k.kind == Hidden::Metadata || k.kind == Hidden::Attachments ||
                   k.kind == Hidden::LinksActionsScripts || k.kind == Hidden::PrivateData;
    if (!watched) {
      EXPECT_TRUE(k.checked()) << id(k.kind);
      continue;
    }
    EXPECT_EQ(k.unchecked,
              std::vector<std::string>{"the document's objects nest too deeply to be searched for "
                                       "Metadata, PieceInfo, AF and AA entries"})
        << id(k.kind);
    EXPECT_GE(k.count, 1u) << id(k.kind) << ": what can't be searched may hold it";
  }
}

// Places watched key names where they are names chosen by the file: a font resource called
// Metadata, an appearance state called AA and a destination called AA. None of these may count,
// while the same words as real keys must.
TEST(Owners, AuthorNamesAreNotKeys) {
  PdfBuilder b;
  auto image_meta = b.add_stream("/Type /Metadata", "<x/>");
  auto image = b.add_stream(
      "/Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray /Metadata " +
          ref(image_meta),
      "x");
  // Reached as a Font value (a name map) and from an ordinary key.
  auto shared = b.add("<< /Metadata 1 /Other 2 >>");
  auto font =
      b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Metadata " + ref(image_meta) + " >>");
  // The object under shared is reached three ways: as the value of an appearance state and through
  // Extra, both ordinary visits, and through Font, where its keys are names. Its Metadata entry
  // counts once, from the ordinary state; the repeat adds nothing and the name map visit ignores
  // it.
  b.add_page("", 612, 792,
             "/Resources << /Font << /Metadata " + ref(font) + " >> /XObject << /Im " + ref(image) +
                 " >> >> /Annots [<< /Subtype /Square /AA << >> /AP << /N << /AA " + ref(shared) +
                 " >> >> >>]"
                 " /Extra " +
                 ref(shared) + " /Other << /Font " + ref(shared) + " >>");
  b.add_catalog_entry("/Dests << /AA [0 /Fit] >>");
  auto doc = open_document(b.build());
  auto found = owners(doc, kWatchedKeys);
  ASSERT_TRUE(found.has_value());
  // Metadata: the font's own entry, the image's, the shared object's in its
  // ordinary visit; AA: the annotation's only.
  EXPECT_EQ(found->counts, (std::vector<std::uint64_t>{3, 0, 0, 1}));
  // Being visited in two states must not list the object twice: one owner entry is expected,
  // recorded with the state in which the key really is a key.
  std::size_t shared_entries = 0;
  for (const auto& [r, held] : found->owners)
    if (r.num == shared) {
      ++shared_entries;
      EXPECT_EQ(held, Held::Plain);
    }
  EXPECT_EQ(shared_entries, 1u);
}

// Counting goes by the dictionaries that hold the key and not by the stream they point at, so one
// stream referenced from two pages gives 2. Anything that removes entries needs both pages, not
// just the first one found.
TEST(Owners, PagesSharingOneMetadataStreamAreBothOwners) {
  PdfBuilder b;
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", "<x/>");
  auto p1 = b.add_page("", 612, 792, "/Metadata " + ref(xmp));
  auto p2 = b.add_page("", 612, 792, "/Metadata " + ref(xmp));
  auto found = owners(open_document(b.build()), kWatchedKeys);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(found->counts[0], 2u);
  std::vector<std::uint32_t> nums;
  for (const auto& [r, held] : found->owners) nums.push_back(r.num);
  // The owners' order is left open, so the numbers are sorted; the expected list relies on the
  // first page having the lower number.
  std::sort(nums.begin(), nums.end());
  EXPECT_EQ(nums, (std::vector<std::uint32_t>{p1, p2}));
}

TEST(HiddenLayers, DefaultConfigurationRules) {
  // Configurations are written with G0 to G2 for the groups in OCGs and X for a group outside it,
  // because the object numbers are not known until the document is built.
  struct Case {
    const char* name;
    std::string config;
    std::vector<std::uint32_t> expected;  // of groups 0..2
  } cases[] = {
      {"base state off hides groups not on", "/BaseState /OFF /ON [G0]", {1, 2}},
      {"no base state: only OFF", "/OFF [G2 G1]", {2, 1}},
      {"OFF entry outside OCGs ignored", "/OFF [G1 X]", {1}},
      {"listed twice stays twice", "/OFF [G1 G1]", {1, 1}},
      {"base state on", "/BaseState /ON /OFF [G0]", {0}},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    std::uint32_t g[3];
    for (auto& n : g) n = b.add("<< /Type /OCG /Name (g) >>");
    auto x = b.add("<< /Type /OCG /Name (x) >>");
    std::string config = c.config;
    // Replaces every G0, G1 and G2 by a reference, for example "[G1]" by "[2 0 R]" when the second
    // group is object 2. The inserted text holds no G or X, so the searches come to an end.
    for (int i = 0; i < 3; ++i)
      for (std::size_t at; (at = config.find("G" + std::to_string(i))) != std::string::npos;)
        config.replace(at, 2, ref(g[i]));
    for (std::size_t at; (at = config.find('X')) != std::string::npos;) config.replace(at, 1, ref(x));
    b.add_page("");
    b.add_catalog_entry("/OCProperties << /OCGs [" + ref(g[0]) + " " + ref(g[1]) + " " + ref(g[2]) +
                        "] /D << " + config + " >> >>");
    auto doc = open_document(b.build());
    std::vector<ObjRef> expected;
    for (auto i : c.expected) expected.push_back(ObjRef{g[i], 0});
    // The comparison is ordered and keeps duplicates: "/OFF [G2 G1]" must give groups 2 and 1 in
    // that order, and a group listed twice appears twice, which the scan then counts as 2.
    EXPECT_EQ(hidden_layers(doc), expected) << c.name;
    EXPECT_EQ(count_of(scan(doc), Hidden::HiddenLayers), expected.size()) << c.name;
  }
}

}  // namespace

namespace {

struct ContentCase {
  const char* name;
  std::string content;
  // Hidden characters, not strings or operators: "abc" shown in mode 3 gives 3.
  std::uint64_t text;
  std::uint64_t layers;  // without the groups that are off
};

// Page content with the font F1 (Helvetica), the form /Fm that shows
// "abc" in mode 3, a form /Hid whose /OC is group A, and the property lists
// /A (group A, off), /B (group B, on), /All (A and B, AllOn) and /Any (A
// and B, no policy). The page is 612 × 792.
ScanReport scan_content(const std::string& content) {
  PdfBuilder b;
  auto a = b.add("<< /Type /OCG /Name (A) >>");
  auto g = b.add("<< /Type /OCG /Name (B) >>");
  auto all = b.add("<< /Type /OCMD /OCGs [" + ref(a) + " " + ref(g) + "] /P /AllOn >>");
  auto any = b.add("<< /Type /OCMD /OCGs [" + ref(a) + " " + ref(g) + "] >>");
  // A visibility expression: Not of a group that is off is true, so content marked with it is
  // visible.
  auto not_a = b.add("<< /Type /OCMD /VE [/Not " + ref(a) + "] >>");
  auto font = b.add_font("F1");
  auto fm = b.add_stream(
      "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " + ref(font) + " >> >>",
      "BT /F1 10 Tf 3 Tr 50 50 Td (abc) Tj ET");
  auto hid = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /OC " + ref(a), "");
  b.add_resources_entry("/XObject << /Fm " + ref(fm) + " /Hid " + ref(hid) + " >> /Properties << /A " +
                        ref(a) + " /B " + ref(g) + " /All " + ref(all) + " /Any " + ref(any) + " /NotA " +
                        ref(not_a) + " >>");
  b.add_page(content);
  b.add_catalog_entry("/OCProperties << /OCGs [" + ref(a) + " " + ref(g) + "] /D << /OFF [" + ref(a) +
                      "] >> >>");
  return scan(open_document(b.build()));
}

TEST(Scan, HiddenTextAndHiddenLayersInPageContent) {
  // Some positions worked out: in the adjustment row, -5000 at size 10 moves 50 units right, so
  // the second letter starts beyond 650 on a page 612 wide and counts, while the first at 600 does
  // not. With a leading of 14 from y = 10, the quote operator puts the first letter on baseline
  // -4, still reaching into the page, and the second on -18, wholly below it, giving 1. The text
  // mode outlives ET but is restored by Q, which separates the two clip-only rows.
  const ContentCase cases[] = {
      {"visible text", "BT /F1 12 Tf 100 700 Td (abc) Tj ET", 0, 0},
      {"invisible mode", "BT /F1 12 Tf 3 Tr 100 700 Td (abc) Tj ET", 3, 0},
      {"clip-only mode, after q/Q", "q BT /F1 12 Tf 7 Tr ET Q BT 100 700 Td (ab) Tj ET", 0, 0},
      {"clip-only mode kept in the state", "BT /F1 12 Tf 7 Tr ET BT 100 700 Td (ab) Tj ET", 2, 0},
      {"outside the crop box", "BT /F1 12 Tf 700 700 Td (ab) Tj ET", 2, 0},
      {"moved outside by cm", "1 0 0 1 0 -1000 cm BT /F1 12 Tf 100 700 Td (ab) Tj ET", 2, 0},
      {"straddling the edge", "BT /F1 12 Tf 605 700 Td (a) Tj ET", 0, 0},
      {"zero-size glyphs outside", "BT /F1 0 Tf 700 700 Td (ab) Tj ET", 0, 0},
      {"adjustment moves out", "BT /F1 10 Tf 600 700 Td [(a) -5000 (b)] TJ ET", 1, 0},
      {"next-line operators", "BT /F1 10 Tf 14 TL 100 10 Td (a) ' (b) ' ET", 1, 0},
      {"form drawing invisible text", "/Fm Do", 3, 0},
      {"hidden group", "/OC /A BDC BT /F1 12 Tf 100 700 Td (a) Tj ET EMC", 0, 1},
      {"nested hidden groups count once", "/OC /A BDC /OC /A BDC EMC /Span BMC EMC EMC", 0, 1},
      {"visible group", "/OC /B BDC EMC /OC /Missing BDC EMC", 0, 0},
      {"membership AllOn", "/OC /All BDC EMC", 0, 1},
      {"membership without policy", "/OC /Any BDC EMC", 0, 0},
      {"membership Not A", "/OC /NotA BDC EMC", 0, 0},
      {"direct membership dictionary", "/OC << /Type /OCMD /OCGs [] /P /AllOff >> BDC EMC", 0, 0},
      {"XObject of a hidden group", "/Hid Do /Hid Do", 0, 2},
      {"invisible text inside a hidden group", "/OC /A BDC BT /F1 12 Tf 3 Tr (abc) Tj ET EMC", 3, 1},
  };
  for (const auto& c : cases) {
    auto counts = scan_content(c.content);
    EXPECT_EQ(count_of(counts, Hidden::HiddenText), c.text) << c.name;
    // The extra 1 is group A itself, which the configuration switches off in every one of these
    // documents, whether or not the content uses it.
    EXPECT_EQ(count_of(counts, Hidden::HiddenLayers), c.layers + 1) << c.name;
  }
}

TEST(Scan, FormsThatDrawThemselvesEnd) {
  PdfBuilder b;
  // Reserved first because the form's own resources have to name its number.
  auto self = b.reserve();
  b.set_stream(
      self,
      "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /S " + ref(self) + " >> >>",
      "/S Do /S Do");
  // The form draws itself twice, so the number of draws doubles with every level: 20 levels would
  // already mean over a million. The scan has to stop on a limit, and where it stops is not fixed
  // here, which is why the counts below are lower bounds.
  b.add_resources_entry("/XObject << /S " + ref(self) + " >>");
  b.add_page("/S Do");
  auto report = scan(open_document(b.build()));
  // Forms that could not be opened (too deep, or past the page's decode
  // allowance) may hide something: they count, without naming the page.
  for (Hidden kind : {Hidden::HiddenText, Hidden::HiddenLayers}) {
    EXPECT_GE(report.of(kind).count, 1u) << id(kind);
    EXPECT_TRUE(report.of(kind).checked()) << id(kind);
  }
}

TEST(Scan, UnreadablePageContentCountsOne) {
  PdfBuilder b;
  b.add_page("", 612, 792);
  // Two ways for contents to be unreadable: a stream whose data does not decode, and in the second
  // document an object that is a number and no stream at all.
  auto bad = b.add_stream("/Filter /FlateDecode", "not deflate data");
  PdfBuilder c;
  auto num = c.add("42");
  c.add_page("");
  for (auto [contents, builder] : {std::pair{ref(bad), &b}, std::pair{ref(num), &c}}) {
    PdfBuilder& pb = *builder;
    auto doc = open_document(pb.build());
    // Point the first page's Contents at the unreadable object.
    auto page = doc.get(doc.get(*doc.root())->as_dict()->reference("Pages")->num, 0)
                    ->as_dict()
                    ->get("Kids")
                    ->as_array()
                    ->front()
                    .as_ref();
    ASSERT_TRUE(
        doc.update_dict(
               page->num, page->generation,
               [&](Dict& d) {
                 // Parsing stops at the first space, so the object number is recovered from text
                 // such as "5 0 R".
                 d.set("Contents", Object(ObjRef{static_cast<std::uint32_t>(std::stoul(contents)), 0}));
               })
            .has_value());
    auto report = scan(doc);
    // The page may hide anything: it counts as one item of each kind.
    for (Hidden kind : {Hidden::HiddenText, Hidden::HiddenLayers}) {
      EXPECT_EQ(count_of(report, kind), 1u) << contents;
      EXPECT_TRUE(report.of(kind).checked()) << contents;
    }
    // The page dictionary itself is still readable, and annotations are read from there, so bad
    // contents do not affect the comments.
    EXPECT_TRUE(report.of(Hidden::Comments).checked());
  }
}

}  // namespace


namespace {

// Real files: the annotation and form counts of the collection's
// independent expectations must agree with the scan's kinds.
TEST(Scan, AgreesWithTheCollection) {
  for (const auto& file : quarn_testkit::corpus_files()) {
    // Encrypted files and files that do not open are left out, so the comparison covers documents
    // the scan can be given directly.
    if (file.encrypted) continue;
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(file.path)));
    if (!doc) continue;
    auto counts = scan(*doc);
    ASSERT_EQ(counts.kinds.size(), 10u) << file.name;
    std::uint64_t comments = 0, links = 0, marks = 0;
    for (const auto& [subtype, n] : file.annotations) {
      // The collection supplies the number per subtype, but is_comment decides which subtypes are
      // added up, so this checks the counting and not the classification.
      if (is_comment(subtype)) comments += n;
      if (subtype == "Link") links += n;
      if (subtype == "Redact") marks += n;
    }
    EXPECT_EQ(count_of(counts, Hidden::Comments), comments) << file.name;
    EXPECT_EQ(count_of(counts, Hidden::RedactionMarks), marks) << file.name;
    // A lower bound, because this kind also takes in open actions, scripts and widget actions,
    // which the collection's link count does not include.
    EXPECT_GE(count_of(counts, Hidden::LinksActionsScripts), links) << file.name;
    // No claim is made for files with a form count of 0: an AcroForm dictionary without fields
    // still counts as a trace, so the scan may rightly report more than 0.
    if (file.forms > 0) {
      EXPECT_GT(count_of(counts, Hidden::FormFields), 0u) << file.name;
    }
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
