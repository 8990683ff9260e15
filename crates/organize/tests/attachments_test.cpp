// Attachments: unique names, the objects written, where the tree goes in the
// catalog, removal, damaged trees and MIME guesses.

#include "quarn_organize/attachments.hpp"

#include <gtest/gtest.h>

#include "outline_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::attachments;
using outline_fixture::Fixture;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::PdfString;

std::vector<std::uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// Lists the names in the order of the tree, repeats included. Keys are stored bytes, so they go
// through to_text to compare with the UTF-8 literals in the tests.
std::vector<std::string> names(const Document& doc) {
  std::vector<std::string> out;
  for (const auto& e : entries(doc)) out.push_back(PdfString{e.first, false}.to_text());
  return out;
}

// Returns the name the file was stored under, which may differ from the one asked for. A failure
// is reported with EXPECT, since ASSERT can't be used in a function that returns a value, and
// gives "".
std::string add(Document& doc, std::string_view name, std::string_view data = "x") {
  auto data_bytes = bytes_of(data);
  auto added = add_attachment(doc, name, data_bytes, std::nullopt, std::nullopt, std::nullopt);
  EXPECT_TRUE(added.has_value()) << (added ? "" : added.error().message());
  return added.value_or("");
}

// A copy, so it shows the catalog at the time of the call; tests call it again after a change.
Dict catalog(const Document& doc) {
  auto object = doc.get(*doc.trailer.reference("Root"));
  return *object->dict_or_stream_dict();
}

// Takes a reference or a direct value. A value that is neither a dictionary nor a stream gives an
// empty dictionary.
Dict dict_at(const Document& doc, const Object& value) {
  auto held = doc.resolve(value);
  const Dict* d = held->dict_or_stream_dict();
  return d ? *d : Dict{};
}

TEST(Attachments, NamesAreMadeUniqueAndReused) {
  Fixture f(1);
  auto doc = f.open();
  EXPECT_TRUE(entries(doc).empty());
  EXPECT_EQ(add(doc, "a.txt"), "a.txt");
  // Directories are dropped for both kinds of separator and the outer space is trimmed, so these
  // paths come down to "a.txt" and get a number because it is taken.
  EXPECT_EQ(add(doc, "C:\\Users\\me\\a.txt"), "a.txt (2)");
  EXPECT_EQ(add(doc, "/home/me/a.txt "), "a.txt (3)");
  ASSERT_TRUE(delete_attachment(doc, "a.txt (2)").has_value());
  // The lowest free number is used again: "(3)" still exists, yet the next name is "(2)" and not
  // "(4)".
  EXPECT_EQ(add(doc, "a.txt"), "a.txt (2)");
  EXPECT_EQ(add(doc, "Ärger.txt"), "Ärger.txt");
  // Sorted by stored bytes: the UTF-16 name comes after every plain one.
  EXPECT_EQ(names(doc), (std::vector<std::string>{"a.txt", "a.txt (2)", "a.txt (3)", "Ärger.txt"}));

  auto empty = bytes_of("");
  // Nothing is left of this name once the directory and the spaces are gone.
  auto blank = add_attachment(doc, "dir/  ", empty, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(blank.has_value());
  EXPECT_EQ(blank.error().message(), "the attachment needs a file name");
}

TEST(Attachments, WritesSpecificationAndCompressedStream) {
  Fixture f(1);
  auto doc = f.open();
  auto data = bytes_of("hello, attachment");
  // The spaces round the description and the type are there to be trimmed; the checks below expect
  // both without them.
  auto added = add_attachment(doc, "notes.md", data, std::string_view(" About "), std::string_view(" text/plain "),
                              std::string_view("D:20240101"));
  ASSERT_TRUE(added.has_value());
  auto listed = entries(doc);
  ASSERT_EQ(listed.size(), 1u);
  auto spec = dict_at(doc, listed[0].second);
  EXPECT_EQ(spec.name("Type"), std::optional<std::string_view>("Filespec"));
  EXPECT_EQ(*spec.get("F"), Object(PdfString::text("notes.md")));
  EXPECT_EQ(*spec.get("UF"), Object(PdfString::text("notes.md")));
  EXPECT_EQ(*spec.get("Desc"), Object(PdfString::text("About")));
  auto ef = dict_at(doc, *spec.get("EF"));
  auto file_ref = ef.reference("F");
  ASSERT_TRUE(file_ref.has_value());
  // Both keys lead to one stream, so the data is stored once.
  EXPECT_EQ(ef.reference("UF"), file_ref);
  auto file = doc.get(*file_ref);
  const auto* stream = file->as_stream();
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(stream->dict.name("Type"), std::optional<std::string_view>("EmbeddedFile"));
  EXPECT_EQ(stream->dict.name("Subtype"), std::optional<std::string_view>("text/plain"));
  EXPECT_EQ(stream->dict.name("Filter"), std::optional<std::string_view>("FlateDecode"));
  auto params = dict_at(doc, *stream->dict.get("Params"));
  // The length before compression: "hello, attachment" has 17 bytes.
  EXPECT_EQ(params.integer("Size"), 17);
  EXPECT_EQ(*params.get("ModDate"), Object::string("D:20240101"));
  // The limit of 1 << 20 bytes is far above the 17 expected, so it does not come into play.
  auto decoded = stream->decoded_within(1 << 20);
  ASSERT_TRUE(decoded.has_value());
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "hello, attachment");

  // An empty description and an all-space type write nothing.
  auto plain = add_attachment(doc, "b.bin", data, std::string_view(""), std::string_view("  "), std::nullopt);
  ASSERT_TRUE(plain.has_value());
  // Entries are sorted, and "b.bin" comes before "notes.md", so index 0 is the new attachment.
  auto second = dict_at(doc, entries(doc)[0].second);
  EXPECT_FALSE(second.contains("Desc"));
  auto second_ef = dict_at(doc, *second.get("EF"));
  auto second_file = doc.get(*second_ef.reference("F"));
  EXPECT_FALSE(second_file->as_stream()->dict.contains("Subtype"));
  EXPECT_FALSE(dict_at(doc, *second_file->as_stream()->dict.get("Params")).contains("ModDate"));
}

// The names dictionary is an object of its own here, and has to be changed in place: the catalog
// must go on pointing at the same object, and /Dests must survive both adding and deleting.
TEST(Attachments, IndirectNamesDictionaryKeepsItsOtherTrees) {
  Fixture f(1);
  auto dests = f.builder.add("<< /Names [(start) [" + f.page(0) + " /Fit]] >>");
  auto names_obj = f.builder.add("<< /Dests " + std::to_string(dests) + " 0 R >>");
  f.builder.add_catalog_entry("/Names " + std::to_string(names_obj) + " 0 R");
  auto doc = f.open();
  add(doc, "a.txt");
  // Looked up by its object number, not through the catalog, to show that this very object was
  // changed.
  auto names_dict = dict_at(doc, Object(ObjRef{names_obj, 0}));
  EXPECT_TRUE(names_dict.reference("Dests").has_value());
  EXPECT_TRUE(names_dict.reference("EmbeddedFiles").has_value());
  EXPECT_EQ(catalog(doc).reference("Names"), (ObjRef{names_obj, 0}));

  ASSERT_TRUE(delete_attachment(doc, "a.txt").has_value());
  names_dict = dict_at(doc, Object(ObjRef{names_obj, 0}));
  EXPECT_FALSE(names_dict.contains("EmbeddedFiles"));
  EXPECT_TRUE(names_dict.contains("Dests"));
  // /Names stays because /Dests is still in it; the next test has the opposite case.
  EXPECT_TRUE(catalog(doc).contains("Names"));
}

// Here the names dictionary came into being with the attachment and holds nothing else, so it goes
// together with the tree.
TEST(Attachments, DeletingTheLastRemovesTheTreeAndAnEmptyNames) {
  Fixture f(1);
  auto doc = f.open();
  add(doc, "a.txt");
  ASSERT_TRUE(catalog(doc).contains("Names"));
  ASSERT_TRUE(delete_attachment(doc, "a.txt").has_value());
  EXPECT_FALSE(catalog(doc).contains("Names"));

  // Deleting a name that is gone is an error, not a silent success.
  auto missing = delete_attachment(doc, "a.txt");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error().message(), "there is no attachment named a.txt");
}

// The tree is built by hand with "x" twice, out of order and one level down, which adding through
// the API would not produce.
TEST(Attachments, DuplicatesInATreeAreAllDeleted) {
  Fixture f(1);
  auto spec = f.builder.add("<< /Type /Filespec /F (x) >>");
  auto s = std::to_string(spec) + " 0 R";
  auto tree = f.builder.add("<< /Kids [<< /Names [(x) " + s + " (y) " + s + " (x) " + s + "] >>] >>");
  f.builder.add_catalog_entry("/Names << /EmbeddedFiles " + std::to_string(tree) + " 0 R /JavaScript << >> >>");
  auto doc = f.open();
  // Reading keeps the order of the tree and both copies of "x"; one deletion then has to take both
  // away.
  EXPECT_EQ(names(doc), (std::vector<std::string>{"x", "y", "x"}));
  ASSERT_TRUE(delete_attachment(doc, "x").has_value());
  EXPECT_EQ(names(doc), (std::vector<std::string>{"y"}));
  auto direct = catalog(doc);
  const Object* names_value = direct.get("Names");
  // The dictionary was written directly in the catalog and must still be there as a direct value,
  // with its unrelated entry.
  ASSERT_TRUE(names_value && names_value->is_dict());
  EXPECT_TRUE(names_value->as_dict()->contains("JavaScript"));
  // The rewritten tree is one flat node.
  auto node = dict_at(doc, *names_value->as_dict()->get("EmbeddedFiles"));
  EXPECT_FALSE(node.contains("Kids"));
  // In a PDF name tree the root carries no /Limits, and a single flat node is the root.
  EXPECT_FALSE(node.contains("Limits"));
}

TEST(Attachments, UnreadableTreeIsLeftUnchanged) {
  Fixture f(1);
  // A kid deeper than the reader goes: rewriting would drop its entry.
  std::string node = "<< /Names [(deep) 1 0 R] >>";
  // Each round stores the node so far as an object and wraps it in a new parent, so the leaf with
  // "deep" ends up 40 levels below the root.
  for (int i = 0; i < 40; ++i) node = "<< /Kids [" + std::to_string(f.builder.add(node)) + " 0 R] >>";
  auto tree = f.builder.add(node);
  f.builder.add_catalog_entry("/Names << /EmbeddedFiles " + std::to_string(tree) + " 0 R >>");
  auto doc = f.open();
  auto data = bytes_of("x");
  auto added = add_attachment(doc, "a.txt", data, std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(added.has_value());
  EXPECT_TRUE(added.error().message().starts_with(
      "the attachments could not all be read, so they are left unchanged: "))
      << added.error().message();
  // The refusal has to come before anything is written, or a half-made attachment would be left in
  // the document.
  EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(Attachments, MimeTypes) {
  // The type comes from what follows the last dot, in any case: "report.final.PDF" counts as
  // "pdf". An empty ending, an unknown one, or a dot that belongs to a directory gives none.
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> cases{
      {"Photo.JPG", "image/jpeg"},
      {"notes.md", "text/plain"},
      {"report.final.PDF", "application/pdf"},
      {"deck.pptx", "application/vnd.openxmlformats-officedocument.presentationml.presentation"},
      {"README", std::nullopt},
      {"archive.", std::nullopt},
      {"dir.d/file", std::nullopt},
      {"x.unknown", std::nullopt},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(mime_for_name(name), type) << name;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
