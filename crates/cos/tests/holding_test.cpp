// Parts of objects kept with the shared pointer that owns them.

#include "quarn_cos/holding.hpp"

#include <gtest/gtest.h>

#include "quarn_cos/document.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_cos::held;
using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::Stream;

namespace {

// Whether a pointer can be taken from a Held of this value category.
template <typename H>
concept readable = requires(H&& h) {
  std::forward<H>(h).get();
  *std::forward<H>(h);
  std::forward<H>(h).operator->();
};
// The concept holds only when get(), * and -> all compile. A named Held passes because it still
// owns the object while the pointer is used.
static_assert(readable<HeldDict&>);
static_assert(readable<const HeldDict&>);
// A temporary Held fails: its share of the object ends with the statement, so a raw pointer taken
// from it could dangle.
static_assert(!readable<HeldDict>);
static_assert(!readable<const HeldDict>);

// Whether a dictionary can be read in place from a value of this category.
template <typename V>
concept in_place_from = requires(const Document& d, V&& v) {
  dict_in_place(d, std::forward<V>(v));
};
static_assert(in_place_from<Object&>);
static_assert(in_place_from<const Object&>);
// An in-place result can point into the argument without owning anything, so a temporary object
// has to be rejected at compile time. The dictionary argument of dict_entry below follows the same
// rule.
static_assert(!in_place_from<Object>);
static_assert(!in_place_from<const Object>);

template <typename D>
concept entry_from = requires(const Document& d, D&& dict) {
  dict_entry(d, std::forward<D>(dict), "K");
};
static_assert(entry_from<const Dict&>);
static_assert(!entry_from<Dict>);

Dict one_entry(std::string key, Object value) {
  Dict d;
  d.set(std::move(key), std::move(value));
  return d;
}

TEST(Held, KeepsAFreshCopyAlivePastTheStatementThatMadeIt) {
  const Document doc = Document::new_empty();
  // A direct object resolves to a copy nobody else owns.
  const HeldDict held = dict_of(doc.resolve(Object(one_entry("S", Object::name("GoTo")))));
  ASSERT_TRUE(held);
  // The pointer returned by resolve is gone once the statement ends. A count of 1 shows that held
  // alone keeps the copy alive.
  EXPECT_EQ(held.holder().use_count(), 1);
  EXPECT_EQ(held->name("S"), "GoTo");

  const HeldArray array = array_of(doc.resolve(Object(Array{Object(1), Object(2)})));
  ASSERT_TRUE(array);
  EXPECT_EQ(array->size(), 2u);
}

TEST(Held, PartsOfEachKind) {
  Document doc = Document::new_empty();
  const auto dict = doc.add(Object(one_entry("Type", Object::name("Font"))));
  const auto array = doc.add(Object(Array{Object(7)}));
  const auto stream = doc.add(Object(Stream(one_entry("Subtype", Object::name("Image")), {})));
  const auto number = doc.add(Object(5));

  // A stream stands for its dictionary too.
  EXPECT_TRUE(dict_of(doc.get(dict)));
  const HeldDict image = dict_of(doc.get(stream));
  ASSERT_TRUE(image);
  EXPECT_EQ(image->name("Subtype"), "Image");

  EXPECT_TRUE(array_of(doc.get(array)));
  EXPECT_TRUE(stream_of(doc.get(stream)));
  // Another kind, a missing object and no object at all give nothing.
  EXPECT_FALSE(dict_of(doc.get(number)));
  EXPECT_FALSE(array_of(doc.get(dict)));
  EXPECT_FALSE(stream_of(doc.get(dict)));
  // Only four objects were added, so number 999 finds none.
  EXPECT_FALSE(dict_of(doc.get(999, 0)));
  EXPECT_FALSE(dict_of(nullptr));
}

TEST(Held, EntriesFollowReferencesAndViewDirectValuesInPlace) {
  Document doc = Document::new_empty();
  const auto indirect = doc.add(Object(one_entry("Where", Object::name("There"))));
  // This object's whole value is a reference to another object, so reaching the dictionary through
  // it takes two hops.
  const auto chained = doc.add(Object(indirect));
  Dict page;
  page.set("Direct", Object(one_entry("Where", Object::name("Here"))));
  page.set("Indirect", Object(indirect));
  page.set("Chained", Object(chained));
  page.set("Missing", Object(quarn_cos::object::ObjRef{999, 0}));
  page.set("Number", Object(3));
  page.set("Items", Object(Array{Object(indirect)}));

  const HeldDict direct = dict_entry(doc, page, "Direct");
  ASSERT_TRUE(direct);
  // The address is the one inside page, so page must outlive direct and keep that entry unchanged.
  EXPECT_EQ(direct.get(), page.get("Direct")->as_dict());  // no copy made
  // A Held can be true while its holder is empty: its truth says that a part was found, not that
  // it is owned.
  EXPECT_FALSE(direct.holder());

  for (std::string_view key : {"Indirect", "Chained"}) {
    const HeldDict d = dict_entry(doc, page, key);
    ASSERT_TRUE(d) << key;
    // Here the dictionary belongs to an object of the document rather than to page, so the result
    // has to carry an owner.
    EXPECT_TRUE(d.holder()) << key;
    EXPECT_EQ(d->name("Where"), "There") << key;
  }
  // A dangling reference, a value of another kind and an absent key all give an empty result, with
  // no error to tell them apart.
  for (std::string_view key : {"Missing", "Number", "Absent"})
    EXPECT_FALSE(dict_entry(doc, page, key)) << key;

  const HeldArray items = array_entry(doc, page, "Items");
  ASSERT_TRUE(items);
  // The array element is itself a reference, so the in-place lookup follows it too. The element
  // lives in the array that items refers to.
  const HeldDict first = dict_in_place(doc, items->front());
  ASSERT_TRUE(first);
  EXPECT_EQ(first->name("Where"), "There");
  EXPECT_FALSE(dict_in_place(doc, static_cast<const Object*>(nullptr)));
  // The conversion runs one way: a stream yields its dictionary, but a plain dictionary yields no
  // stream.
  EXPECT_FALSE(stream_entry(doc, page, "Direct"));
  // entry accepts any kind of value, so the number that dict_entry turned down is found here.
  const HeldObject number = entry(doc, page, "Number");
  ASSERT_TRUE(number);
  EXPECT_EQ(number->as_int(), 3);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
