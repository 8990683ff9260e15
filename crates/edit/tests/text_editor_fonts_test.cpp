// The fonts the text editor offers for a page and loading a font file into
// a page, on one-page documents whose font resources are set in code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_edit/text/editor.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;
using quarn_edit::text::editor::register_text_font;
using quarn_edit::text::editor::text_editor_fonts;
using Program = std::vector<std::uint8_t>;

// Copies the built-in face into a vector of its own, because the tests compare it with the program
// the editor hands back and pass it on as font file bytes.
Program inter() {
  const auto p = quarn_fonts::weft::INTER_REGULAR_FACE.program;
  return Program(p.begin(), p.end());
}

// Reads the whole file unchanged; binary mode keeps the platform from translating line ends inside
// the font. A file that can't be opened gives an empty program and no error, so the caller checks
// that the path exists first.
Program file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return Program(std::istreambuf_iterator<char>(in), {});
}

// A one-page document whose page takes the shared resources of the builder
// (an indirect dictionary holding Helvetica under F1).
Document page_with_helvetica() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_page("BT /F1 12 Tf (x) Tj ET");
  return quarn_testkit::open_document(b);
}

// The page index counts from 0, and the id names the page's own dictionary, which the tests then
// change through update_dict.
ObjRef page_ref(const Document& doc) { return quarn_edit::text::lines::page_dict(doc, 0).value().id; }

// The program as FontFile2 of a TrueType font; one stream serves every font
// added with the same program object.
ObjRef truetype(Document& doc, std::string_view base, ObjRef program) {
  Dict descriptor;
  descriptor.set("Type", Object::name("FontDescriptor"));
  descriptor.set("FontName", Object::name(base));
  descriptor.set("FontFile2", Object(program));
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("TrueType"));
  font.set("BaseFont", Object::name(base));
  // The descriptor becomes an indirect object of its own while the program is only referred to, so
  // a call adds two small objects and no font bytes.
  font.set("FontDescriptor", Object(doc.add(Object(std::move(descriptor)))));
  return doc.add(Object(std::move(font)));
}

// Length1 is the length of the decoded TrueType program. The stream is stored raw with no filter,
// so it equals the number of bytes given.
ObjRef program_stream(Document& doc, const Program& program) {
  Dict d;
  d.set("Length1", Object(static_cast<std::int64_t>(program.size())));
  return doc.add(Object(Stream::from_raw(std::move(d), program)));
}

// A font with no descriptor and so no embedded program. The tests use it as an entry that the
// listing has to pass over.
ObjRef standard(Document& doc, std::string_view base) {
  Dict font;
  font.set("Type", Object::name("Font"));
  font.set("Subtype", Object::name("Type1"));
  font.set("BaseFont", Object::name(base));
  return doc.add(Object(std::move(font)));
}

// Replaces the page's whole Resources entry with a direct dictionary that holds just these fonts,
// so what the builder gave the page no longer applies to it. A failed ASSERT leaves this helper
// but not the calling test, which goes on with the old resources.
void set_fonts(Document& doc, Dict fonts) {
  Dict resources;
  resources.set("Font", Object(std::move(fonts)));
  const auto id = page_ref(doc);
  ASSERT_TRUE(doc.update_dict(id.num, id.generation,
                              [&](Dict& page) { page.set("Resources", Object(std::move(resources))); }));
}

// Keeps the listed order, so comparing the result checks the sequence of the fonts as well as
// which ones are there.
std::vector<std::string> resources_of(const std::vector<quarn_edit::text::editor::TextEditorFont>& fonts) {
  std::vector<std::string> out;
  for (const auto& f : fonts) out.push_back(f.resource);
  return out;
}

}  // namespace

// Of the four entries two are listed: F1 embeds no program and F3 is a number instead of a font.
// Neither makes the call fail.
TEST(TextEditorFonts, ListsEmbeddedProgramsInResourceOrder) {
  Document doc = page_with_helvetica();
  const auto program = inter();
  const auto stream = program_stream(doc, program);
  Dict fonts;
  fonts.set("F1", Object(standard(doc, "Helvetica")));
  // The subset tag before the plus sign is dropped from the face name, so this font is listed as
  // Foo.
  fonts.set("F2", Object(truetype(doc, "ABCDEF+Foo", stream)));
  fonts.set("F3", Object(5));
  // The byte FF can't occur in UTF-8. The listing gives the resource name with U+FFFD in its
  // place, which is the three bytes EF BF BD expected below.
  fonts.set("F\xff", Object(truetype(doc, "Bar", stream)));
  set_fonts(doc, std::move(fonts));

  auto listed = text_editor_fonts(doc, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  ASSERT_EQ(listed->size(), 2u);
  EXPECT_EQ((*listed)[0].resource, "F2");
  EXPECT_EQ((*listed)[0].face, "Foo");
  EXPECT_EQ((*listed)[0].program, program);
  EXPECT_EQ((*listed)[1].resource, "F\xEF\xBF\xBD");
  EXPECT_EQ((*listed)[1].face, "Bar");
}

// Separates an empty answer from a failure: a page with nothing to offer succeeds with no fonts,
// and just the page that isn't there gives an error.
TEST(TextEditorFonts, PagesWithoutEmbeddedFontsGiveNoneAndMissingPagesFail) {
  Document doc = page_with_helvetica();
  auto standard_only = text_editor_fonts(doc, 0);
  ASSERT_TRUE(standard_only) << standard_only.error().message();
  EXPECT_TRUE(standard_only->empty());

  const auto id = page_ref(doc);
  // A number in place of the resource dictionary reads as a page without fonts, not as an error.
  ASSERT_TRUE(doc.update_dict(id.num, id.generation, [](Dict& page) { page.set("Resources", Object(7)); }));
  auto no_resources = text_editor_fonts(doc, 0);
  ASSERT_TRUE(no_resources);
  EXPECT_TRUE(no_resources->empty());

  // The index counts from 0 but the message counts from 1, so asking for index 1 of a one-page
  // document reports page 2.
  auto missing = text_editor_fonts(doc, 1);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
}

TEST(TextEditorFonts, OnlyTheFirst128EntriesAreExamined) {
  Document doc = page_with_helvetica();
  const auto stream = program_stream(doc, inter());
  Dict fonts;
  // Entries that resolve to nothing still count.
  for (int i = 0; i < 127; ++i) fonts.set("N" + std::to_string(i), Object(ObjRef{90000, 0}));
  // The 127 dangling entries make this number 128, the last one looked at. Past is number 129 and
  // stays out although it embeds the very same program.
  fonts.set("Last", Object(truetype(doc, "Inside", stream)));
  fonts.set("Past", Object(truetype(doc, "Outside", stream)));
  set_fonts(doc, std::move(fonts));

  auto listed = text_editor_fonts(doc, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(resources_of(*listed), std::vector<std::string>{"Last"});
}

// Programs are listed while they fit in what is left of 32 MiB; one that no
// longer fits is skipped and a smaller one after it still is listed.
TEST(TextEditorFonts, ProgramsShareOneAllowance) {
  const fs::path large_path = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  const fs::path small_path = "/usr/share/fonts/truetype/noto/NotoSansNabataean-Regular.ttf";
  // The case depends on the real sizes of two system faces, so a machine without them skips it
  // instead of failing.
  if (!fs::exists(large_path) || !fs::exists(small_path)) GTEST_SKIP() << "the system faces are not installed";
  const Program large = file(large_path), small = file(small_path);
  constexpr std::size_t kAllowance = 33554432;
  // Counts how many whole copies fit. Each font is charged its full program size even though all
  // of them share one stream. A face of 750,000 bytes, for example, would fit 44 times and leave
  // 554,432 bytes.
  const std::size_t fitting = kAllowance / large.size();
  // The small face has to fit in what the large copies leave over; otherwise the expected list
  // below would not hold.
  ASSERT_LE(small.size(), kAllowance - fitting * large.size());

  Document doc = page_with_helvetica();
  const auto large_stream = program_stream(doc, large);
  Dict fonts;
  std::vector<std::string> expected;
  // The loop runs one step past the number that fits, so the last large font goes into the
  // resources but not into the expected names.
  for (std::size_t i = 0; i <= fitting; ++i) {
    const std::string key = "L" + std::to_string(i);
    fonts.set(key, Object(truetype(doc, "DejaVuSans", large_stream)));
    if (i < fitting) expected.push_back(key);
  }
  // Comes after the font that was skipped, which shows that the listing goes on after a program
  // that is too big.
  fonts.set("S", Object(truetype(doc, "NotoSansNabataean", program_stream(doc, small))));
  expected.push_back("S");
  set_fonts(doc, std::move(fonts));

  auto listed = text_editor_fonts(doc, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(resources_of(*listed), expected);
}

// The page starts out pointing at an indirect resource dictionary, which other pages could point
// at too. Adding a font must therefore write to a copy in the page and leave the shared object as
// it was.
TEST(TextEditorFonts, RegisteringGivesThePageItsOwnResources) {
  Document doc = page_with_helvetica();
  Dict fonts_before;
  fonts_before.set("F1", Object(standard(doc, "Helvetica")));
  Dict shared;
  // Stores copies, so the local dictionary still holds the original state for the comparison after
  // registering.
  shared.set("Font", Object(fonts_before));
  const auto shared_ref = doc.add(Object(shared));
  const auto id = page_ref(doc);
  ASSERT_TRUE(doc.update_dict(id.num, id.generation, [&](Dict& page) { page.set("Resources", Object(shared_ref)); }));

  const auto program = inter();
  auto resource = register_text_font(doc, 0, program);
  ASSERT_TRUE(resource) << resource.error().message();
  EXPECT_EQ(*resource, "TQFull0");

  EXPECT_EQ(*doc.get(shared_ref), Object(shared));
  const auto page_object = doc.get(id);
  const Object* resources = page_object->as_dict()->get("Resources");
  // The reference has been replaced by a dictionary in the page itself. It still has F1, so
  // content that already uses that name keeps its font.
  ASSERT_TRUE(resources && resources->is_dict());
  const Object* fonts = resources->as_dict()->get("Font");
  ASSERT_TRUE(fonts && fonts->is_dict());
  EXPECT_TRUE(fonts->as_dict()->contains("F1"));
  EXPECT_TRUE(fonts->as_dict()->contains("TQFull0"));

  auto listed = text_editor_fonts(doc, 0);
  ASSERT_TRUE(listed) << listed.error().message();
  // Helvetica is still among the resources but embeds no program, so the new face is the one font
  // listed.
  ASSERT_EQ(listed->size(), 1u);
  EXPECT_EQ((*listed)[0].resource, "TQFull0");
  EXPECT_EQ((*listed)[0].face, "Inter-Regular");
  EXPECT_EQ((*listed)[0].program, program);
}

// Two faces of one family are told apart by their PostScript names, each
// embedded whole (no subset tag).
TEST(TextEditorFonts, LoadedFacesTakeTheirPostScriptNames) {
  Document doc = page_with_helvetica();
  const auto semibold_program = quarn_fonts::weft::INTER_SEMIBOLD_FACE.program;
  const Program regular = inter(), semibold(semibold_program.begin(), semibold_program.end());
  const auto first = register_text_font(doc, 0, regular);
  const auto second = register_text_font(doc, 0, semibold);
  ASSERT_TRUE(first && second);
  const Object* resources = doc.get(page_ref(doc))->as_dict()->get("Resources");
  const Dict& fonts = *resources->as_dict()->get("Font")->as_dict();
  // Pairs each face with the name its own call returned, so the test doesn't depend on how the
  // names are numbered.
  const std::pair<std::string, std::string> expected[] = {{*first, "Inter-Regular"}, {*second, "Inter-SemiBold"}};
  for (const auto& [resource, name] : expected) {
    const auto font = doc.dict(*fonts.get(resource));
    ASSERT_TRUE(font) << resource;
    EXPECT_EQ(*font->get("BaseFont"), Object::name(name)) << resource;
  }
}

// A refusal has to come before the first change to the document, so the list of modified objects
// must still be empty afterwards.
TEST(TextEditorFonts, RefusalsStoreNothing) {
  const auto program = inter();
  struct Case {
    const char* name;
    Program bytes;
    std::size_t page;
    std::string message;  // empty: any refusal of the font checks
  };
  const Case cases[] = {
      {"not a font", Program(64, 7), 0, ""},
      {"no bytes", Program(), 0, ""},
      {"missing page", program, 3, "page 4 does not exist"},
  };
  for (const auto& c : cases) {
    // Opens a new document for each case, so a change left by one can't show up in the next.
    Document doc = page_with_helvetica();
    auto refused = register_text_font(doc, c.page, c.bytes);
    ASSERT_FALSE(refused) << c.name;
    // For bad font bytes the test asks for some message without fixing its wording; the missing
    // page has an exact text, with index 3 reported as page 4.
    if (c.message.empty()) {
      EXPECT_FALSE(refused.error().message().empty()) << c.name;
    } else {
      EXPECT_EQ(refused.error().message(), c.message) << c.name;
    }
    EXPECT_TRUE(doc.modified_objects().empty()) << c.name;
  }
}

}  // namespace QUARN_TEST_FILE
