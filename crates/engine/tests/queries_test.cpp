/*
 * Builds small PDFs in memory, opens them in a session and compares what the document answers with
 * values worked out by hand. Edits go through the session's `apply`, and the document is then
 * fetched again from its id before it is asked anew. Several tests reach past the public interface
 * with `TestHook`, mostly to drop a document's editor and see that its queries then fail as
 * read-only instead of returning an empty answer. The signature tests also call the check
 * directly, once without notes and once with a `SignatureScan` carried from call to call, because
 * both ways must agree.
 */
#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_organize/organize.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using session::Session;

namespace {

// The title is written as it stands between the parentheses of a PDF string, so a case with a
// backslash or an unpaired parenthesis would need escaping first. With `show_title` false the
// preference is left out altogether, not written as false.
SharedBytes titled(const std::string& title, bool show_title) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  if (show_title) b.add_catalog_entry("/ViewerPreferences << /DisplayDocTitle true >>");
  auto info = b.add("<< /Title (" + title + ") >>");
  return shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
}

TEST(Queries, TabNameUsesAnAcceptableTitleOnlyWhenAskedTo) {
  // The title is trimmed before it is judged, so a padded "Untitled" is still turned down.
  // "about:blank" is refused but "about: the plan" is kept, so the prefix alone does not decide.
  // Where a title is refused or not asked for, the file name is shown.
  const std::tuple<const char*, bool, const char*> cases[] = {
      {"  Annual Report ", true, "Annual Report"},
      {"  Untitled  ", true, "file.pdf"},
      {"about:blank", true, "file.pdf"},
      {"about: the plan", true, "about: the plan"},
      {"data:xyz", true, "file.pdf"},
      {"Annual Report", false, "file.pdf"},
  };
  for (const auto& [title, show, expected] : cases) {
    Session s;
    auto id = s.open("file.pdf", std::nullopt, titled(title, show)).value();
    EXPECT_EQ(s.get(id)->display_name(), expected) << title;
  }
}

// Page 0 has the same text throughout, so the results can differ only by identity: an unequal
// result means the list was built again. Reading page 1 in between is what pushes page 0 out of
// the cache.
TEST(Queries, TextBlocksAreReadAgainOnlyAfterAChange) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(2)).value();
  const auto& editor = *TestHook::editor(*s.get(id));
  auto first = editor.text_blocks(0).value();
  EXPECT_EQ(editor.text_blocks(0).value(), first) << "the cached list itself";
  auto other = editor.text_blocks(1).value();
  EXPECT_NE(editor.text_blocks(0).value(), first) << "one page is cached at a time";
  auto again = editor.text_blocks(0).value();
  ASSERT_TRUE(s.apply(id, set_info("Title", "x")));
  // The editor is looked up again here, not reached through the earlier reference, since the edit
  // may have left the document with another one.
  EXPECT_NE(TestHook::editor(*s.get(id))->text_blocks(0).value(), again) << "an edit changes the read state";
}

// A page with a signed signature field.
SharedBytes signed_pdf() {
  // The field's number is reserved first because the page has to name it in /Annots before its
  // dictionary is written. Field and widget share one dictionary, listed both on the page and in
  // the form. /Contents is a single zero byte, so a document counts as signed by its structure,
  // not by a verified digest.
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  auto sig = b.add("<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /FT /Sig /T (sig) /V " + std::to_string(sig) + " 0 R /Subtype /Widget /Rect [0 0 1 1] >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] /SigFlags 3 >>");
  return shared(b.build());
}

TEST(Queries, SignedDocumentsAreNeverRewritten) {
  Session s;
  auto id = s.open("signed.pdf", std::nullopt, signed_pdf()).value();
  ASSERT_TRUE(s.get(id)->is_signed());
  // A full save would move the bytes that the signature covers, so it is refused with its own kind
  // of error before any edit has been made.
  EXPECT_EQ(s.save_full_bytes(id).error().kind(), error::EditError::Kind::Signed);
  // An appended change keeps the signed bytes intact.
  ASSERT_TRUE(s.apply(id, set_info("Title", "Signed copy")));
  auto saved = s.save_bytes(id).value();
  auto opened = TestHook::editor(*s.get(id))->saved_bytes;
  // The saved file is cut to the length of the opened bytes before the comparison, so equality
  // means that the edit was written after them and changed nothing in front.
  EXPECT_EQ(text_of(saved).substr(0, opened->size()), text_of(opened));
  EXPECT_TRUE(s.get(id)->is_signed());
  // The counterpart: a document without any signature must not be reported as signed.
  EXPECT_FALSE(doc_state::cos_has_signatures(
      quarn_cos::document::Document::open_as(simple_pdf(), open::kDecodeLimit).value()));
}

// The remembered check reads again only what changed, and still answers as
// a check of every object would: for added and changed signatures, a field
// whose value changed, a copy that undid the change, and another file.
TEST(Queries, TheRememberedSignatureCheckFollowsEveryChange) {
  using quarn_cos::document::Document;
  using quarn_cos::object::Dict;
  using quarn_cos::object::Object;
  const Document plain = Document::open_as(simple_pdf(), open::kDecodeLimit).value();
  const Document signed_doc = Document::open_as(signed_pdf(), open::kDecodeLimit).value();
  // The signature is found by its /Type because the builder's numbering is not known here. Zero
  // can stand for "not found", as object 0 is never an object in use in a PDF.
  std::uint32_t sig = 0;
  for (auto num : signed_doc.object_numbers())
    if (auto o = signed_doc.try_get(num); o && (*o)->as_dict() && (*o)->as_dict()->name("Type") == "Sig") sig = num;
  ASSERT_NE(sig, 0u);
  // These are copies, so taking /ByteRange out of the second one leaves the opened document as it
  // was. Without that entry the dictionary no longer counts as a signature, although it still says
  // /Type /Sig.
  const Dict signature = *signed_doc.try_get(sig).value()->as_dict();
  Dict unsigned_value = signature;
  unsigned_value.remove("ByteRange");

  // Starts empty and is filled by the first check. Each step below passes the same notes on, so a
  // stale entry would show up as a difference from the check made without them.
  std::shared_ptr<doc_state::SignatureScan> scan;
  auto check = [&](const Document& d, bool expected, const char* step) {
    EXPECT_EQ(doc_state::cos_has_signatures(d), expected) << step;
    EXPECT_EQ(doc_state::cos_has_signatures(d, scan), expected) << step;
  };
  check(plain, false, "as opened");
  const auto* first = scan.get();
  Document added = plain.clone();
  // No field refers to the added object. A complete signature dictionary counts by its presence in
  // the file alone.
  added.add(Object(signature));
  check(added, true, "a signature added");
  check(plain, false, "the change undone");
  // Going from the file to its changed copy and back must not start the notes afresh, which the
  // unchanged pointer shows.
  EXPECT_EQ(scan.get(), first) << "the same file's notes are kept";

  check(signed_doc, true, "another file");
  EXPECT_NE(scan.get(), first);
  Document changed = signed_doc.clone();
  // The field's value is no longer a signature, nor is the value itself.
  changed.set(sig, signed_doc.generation(sig), Object(unsigned_value));
  check(changed, false, "the signature's value changed");
  check(signed_doc, true, "the change undone");
  // Notes made on a changed copy read that object again once it is undone.
  scan.reset();
  // With the notes dropped, the first reading is of the copy without a signature. If the notes
  // took that object as settled for the file, the next check would wrongly answer false.
  check(changed, false, "notes made on the changed copy");
  check(signed_doc, true, "that change undone");
}

// A file with a signature field whose value is `value` (none: no value),
// placed where `depth` parents of the field tree put it, and the catalog's
// other entries.
SharedBytes signature_field_pdf(std::optional<std::string> value, int depth = 0,
                                const std::string& catalog = {}, const std::string& field_type = "/FT /Sig") {
  quarn_testkit::PdfBuilder b;
  auto field = b.reserve();
  std::string v;
  if (value) v = " /V " + std::to_string(b.add(*value)) + " 0 R";
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  std::uint32_t top = field, parent = 0;
  // The tree is built from the field outwards. With a depth of 3, n0 holds the field, n1 holds n0
  // and n2 holds n1. `top` ends as n2, which the form lists, while `parent` keeps n0, the node
  // directly above the field.
  for (int i = 0; i < depth; ++i) {
    auto node = b.reserve();
    b.set(node, "<< /T (n" + std::to_string(i) + ") /Kids [" + std::to_string(top) + " 0 R] >>");
    if (parent == 0) parent = node;
    top = node;
  }
  b.set(field, "<< " + field_type + " /T (sig)" + v + " /Subtype /Widget /Rect [0 0 1 1]" +
                   (parent ? " /Parent " + std::to_string(parent) + " 0 R" : std::string()) + " >>");
  // A caller's `catalog` replaces the whole form entry. The field can then be out of the form's
  // reach and remain listed only in the page's /Annots.
  b.add_catalog_entry(
      catalog.empty() ? "/AcroForm << /Fields [" + std::to_string(top) + " 0 R] /SigFlags 3 >>" : catalog);
  return shared(b.build());
}

// The same file with its objects packed into compressed object streams, as
// a save writes it.
SharedBytes packed(const SharedBytes& bytes) {
  auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
  // After this rewrite the name /ByteRange can't be seen in the raw bytes, so a check that merely
  // searches the file for it would miss the signature.
  return shared(quarn_cos::writer::write_full(doc, doc_state::write_options(std::nullopt, false)).value());
}

// Whether a file's signatures are found wherever they are written: deep in
// the field tree, in object streams, behind a damaged form, as the document's
// permissions alone, under escaped names; and not found where the name is
// only text, or the field has no signed value. Each file is checked alone,
// with notes, and through a session's opening and an edit after it.
TEST(Queries, TheSignatureCheckFindsSignaturesWhereverTheFileWritesThem) {
  const std::string sig = "<< /Type /Sig /Filter /Adobe.PPKLite /ByteRange [0 10 20 30] /Contents <00> >>";
  const std::string bare = "<< /ByteRange [0 10 20 30] /Contents <00> >>";  // signs only as a field's value
  // The signature hangs on the catalog's /Perms alone: there is no form, no field and no widget to
  // lead to it.
  auto perms = [&] {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    b.add_catalog_entry("/Perms << /DocMDP " + std::to_string(b.add(sig)) + " 0 R >>");
    return shared(b.build());
  };
  // Adds a dictionary that nothing refers to, so it is found by going through the objects and not
  // by following references.
  auto orphan = [&](std::string dict) {
    quarn_testkit::PdfBuilder b;
    b.add_page("");
    b.add(std::move(dict));
    return shared(b.build());
  };
  // Places the name where it must not count: in a page's text, inside a title string, and as the
  // start of the longer key /ByteRangeX. The last dictionary is otherwise like a signature and
  // fails only for want of the exact key.
  auto named_in_text = [] {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 12 Tf 72 700 Td (/ByteRange /Type /Sig) Tj ET");
    auto info = b.add("<< /Title (/ByteRange [0 1 2 3] /Contents <00> /Filter /X) >>");
    b.add("<< /Type /Sig /Filter /X /Contents <00> /ByteRangeX [0 1] >>");
    return shared(b.build({.trailer_extra = "/Info " + std::to_string(info) + " 0 R"}));
  };
  // A value with /ByteRange but no /Type counts when a signature field holds it, and not when a
  // text field does. In the escaped cases a # and two hex digits stand for one character, so
  // /Byte#52ange is the same name as /ByteRange, though a plain search of the bytes would not
  // match it.
  const std::tuple<const char*, SharedBytes, bool> cases[] = {
      {"no form", simple_pdf(), false},
      {"a signed field", signature_field_pdf(sig), true},
      {"a field signed by a value without /Type or /Filter", signature_field_pdf(bare), true},
      {"a signed field three levels down", signature_field_pdf(sig, 3), true},
      {"a field without a value", signature_field_pdf(std::nullopt), false},
      {"a field whose value does not sign",
       signature_field_pdf("<< /Filter /Adobe.PPKLite /Contents <00> >>"), false},
      {"a text field with a signature's entries as value", signature_field_pdf(bare, 0, {}, "/FT /Tx"),
       false},
      {"in object streams", packed(signature_field_pdf(sig, 2)), true},
      {"a field's value in object streams", packed(signature_field_pdf(bare)), true},
      {"no signature in object streams", packed(signature_field_pdf(std::nullopt, 2)), false},
      {"the form's entry leads nowhere", signature_field_pdf(sig, 0, "/AcroForm 999 0 R"), true},
      {"the form's fields are not a list", signature_field_pdf(sig, 0, "/AcroForm << /Fields 7 >>"), true},
      {"permissions only", perms(), true},
      {"permissions only, in object streams", packed(perms()), true},
      {"a signature nothing refers to", orphan(sig), true},
      {"escaped names", orphan("<< /Type /Sig /Byte#52ange [0 1 2 3] >>"), true},
      {"an escaped first letter", orphan("<< /Type /Sig /#42yte#52#61nge [0 1 2 3] >>"), true},
      {"every letter escaped", orphan("<< /Type /Sig /#42#79#74#65#52#61#6e#67#65 [0 1 2 3] >>"), true},
      {"the names only as text or in a longer name", named_in_text(), false},
  };
  for (const auto& [name, bytes, expected] : cases) {
    // The label decides whether this precondition is tested, so a new packed case needs "object
    // streams" in its name. It makes sure the case really exercises the unpacking and could not
    // pass on the raw bytes.
    if (std::string_view(name).find("object streams") != std::string_view::npos) {
      ASSERT_EQ(text_of(bytes).find("ByteRange"), std::string::npos)
          << name << ": the fixture hides the name";
    }
    auto doc = quarn_cos::document::Document::open_as(bytes, open::kDecodeLimit).value();
    std::shared_ptr<doc_state::SignatureScan> scan;
    EXPECT_EQ(doc_state::cos_has_signatures(doc), expected) << name;
    // The first call with notes makes them and the second answers from them. Both have to match
    // the answer given without notes.
    EXPECT_EQ(doc_state::cos_has_signatures(doc, scan), expected) << name;
    EXPECT_EQ(doc_state::cos_has_signatures(doc, scan), expected) << name << ", checked again";
    Session s;
    auto id = s.open("f.pdf", std::nullopt, bytes);
    ASSERT_TRUE(id) << name;
    EXPECT_EQ(s.get(*id)->is_signed(), expected) << name;
    // An edit checks again, from the notes the opening made.
    ASSERT_TRUE(s.apply(*id, set_info("Title", "edited"))) << name;
    EXPECT_EQ(s.get(*id)->is_signed(), expected) << name << ", after an edit";
  }
}

// A file that names no /ByteRange is not read object by object at first; a
// later check still finds the signature a change makes of an unchanged
// field, and notes it keeps for that file.
TEST(Queries, ASignatureMadeByChangingAFieldsValueIsFoundAfterAQuickFirstCheck) {
  using quarn_cos::document::Document;
  using quarn_cos::object::Object;
  for (bool in_streams : {false, true}) {
    SCOPED_TRACE(in_streams ? "in object streams" : "plain objects");
    // The value signs once it has a /ByteRange, and only as the field's value.
    auto bytes = signature_field_pdf("<< /Contents <00> /Reason (value) >>", 1);
    if (in_streams) bytes = packed(bytes);
    const Document opened = Document::open_as(bytes, open::kDecodeLimit).value();
    std::uint32_t value = 0, other = 0;
    for (auto num : opened.object_numbers()) {
      auto o = opened.try_get(num).value();
      const auto* d = o->as_dict();
      if (d && d->contains("Reason")) value = num;
      // The catalog is the control: a dictionary that can be given a /ByteRange without being the
      // value of any field.
      if (d && d->name("Type") == "Catalog") other = num;
    }
    ASSERT_NE(value, 0u);
    ASSERT_NE(other, 0u);
    std::shared_ptr<doc_state::SignatureScan> scan;
    EXPECT_FALSE(doc_state::cos_has_signatures(opened, scan));
    const auto* first = scan.get();

    // Each copy starts from the opened document, so it differs from it in one object only and no
    // step builds on an earlier change.
    auto with_range = [&](std::uint32_t num) {
      Document d = opened.clone();
      auto dict = *opened.try_get(num).value()->as_dict();
      dict.set("ByteRange",
               Object(quarn_cos::object::Array{Object(std::int64_t{0}), Object(std::int64_t{4})}));
      d.set(num, opened.generation(num), Object(std::move(dict)));
      return d;
    };
    // The field itself has not changed here, only the value it refers to. Notes that looked again
    // at nothing but changed fields would miss this signature.
    EXPECT_TRUE(doc_state::cos_has_signatures(with_range(value), scan)) << "the field's value now signs";
    EXPECT_FALSE(doc_state::cos_has_signatures(opened, scan)) << "the change undone";
    // The name now occurs in the document, but in the catalog, which is neither a field's value
    // nor of /Type /Sig. The key alone must not make a signature.
    EXPECT_FALSE(doc_state::cos_has_signatures(with_range(other), scan)) << "a /ByteRange no field takes";
    EXPECT_TRUE(doc_state::cos_has_signatures(with_range(value), scan)) << "the value again, with notes made";
    EXPECT_EQ(scan.get(), first) << "the same file's notes are kept";
    EXPECT_TRUE(doc_state::cos_has_signatures(with_range(value))) << "checked alone";
  }
}

}  // namespace

namespace {

TEST(Queries, OptimisedCopyIsRefusedWithItsReasonAndLeavesTheDocumentAlone) {
  Session s;
  auto plain = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  ASSERT_TRUE(s.apply(plain, set_info("Title", "edited")));
  auto signed_id = s.open("signed.pdf", std::nullopt, signed_pdf()).value();
  auto read_only = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  // Dropping the editor and setting the reason by hand gives a read-only document without needing
  // a damaged file. The reason reappears at the end of the expected message.
  TestHook::editor(*s.get_mut(read_only)).reset();
  TestHook::read_only_reason(*s.get_mut(read_only)) = "the cross-reference data is damaged";

  // Each refusal has its own kind as well as its own text. The last id belongs to none of the
  // three documents opened above.
  const std::tuple<doc_state::DocId, error::EditError::Kind, const char*> cases[] = {
      {signed_id, error::EditError::Kind::Signed,
       "this document is signed: rewriting it would invalidate its signatures (save it incrementally instead)"},
      {read_only, error::EditError::Kind::ReadOnly,
       "this document can't be edited: the cross-reference data is damaged"},
      {doc_state::DocId{9999}, error::EditError::Kind::NoSuchDocument, "no such document"},
  };
  for (const auto& [id, kind, message] : cases) {
    auto optimised = s.optimized_bytes(id, {}, {});
    ASSERT_FALSE(optimised) << message;
    EXPECT_EQ(optimised.error().kind(), kind);
    EXPECT_EQ(optimised.error().message(), message);
  }
  auto optimised = s.optimized_bytes(plain, {}, {});
  ASSERT_TRUE(optimised) << optimised.error().message();
  // The copy is read from its bytes alone, which shows that the unsaved title edit was carried
  // into it.
  auto reopened = quarn_cos::document::Document::open(optimised->first);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(quarn_organize::info(*reopened, "Title"), "edited");
  const auto* doc = s.get(plain);
  // Making the copy neither counts as a save nor adds an undo step: the document is still
  // modified, and its one step is the title edit made at the start.
  EXPECT_TRUE(doc->is_modified());
  EXPECT_EQ(doc->undo_steps(), 1u);
  EXPECT_EQ(quarn_organize::info(TestHook::editor(*doc)->doc, "Title"), "edited");
}

}  // namespace

namespace {

TEST(Queries, PageImagesArePickedFromTheTopAndCountedFromOne) {
  quarn_testkit::PdfBuilder b;
  // The length of 4 is given because the data starts with a zero byte, at which a plain C string
  // would end.
  auto img = b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          std::string("\x00\xff\xff\x00", 4));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
  // Two placements: the second, drawn later, overlaps the first.
  b.add_page("q 100 0 0 100 50 50 cm /Im1 Do Q q 100 0 0 100 100 100 cm /Im1 Do Q");
  Session s;
  auto id = s.open("a.pdf", std::nullopt, shared(b.build())).value();
  auto read_only = s.open("b.pdf", std::nullopt, simple_pdf()).value();
  TestHook::editor(*s.get_mut(read_only)).reset();
  const auto* doc = s.get(id);
  ASSERT_EQ(doc->page_images(0)->size(), 2u);
  // The first placement covers 50 to 150 in both directions and the second 100 to 200. The point
  // 120, 120 lies in both, 60, 60 only in the first, and 10, 10 in neither, which is a successful
  // answer without an image.
  EXPECT_EQ(doc->page_image_at(0, 120, 120).value(), 1u);  // under both: the later one
  EXPECT_EQ(doc->page_image_at(0, 60, 60).value(), 0u);
  EXPECT_EQ(doc->page_image_at(0, 10, 10).value(), std::nullopt);
  // A page that isn't there is an error, not a page without images.
  EXPECT_EQ(doc->page_images(5).error().kind(), error::EditError::Kind::Edit);
  // Indexes count from zero in calls and from one in messages: page index 5 is "page 6", and image
  // index 2 below is "image 3".
  EXPECT_EQ(doc->page_image_at(5, 60, 60).error().message(), "page 6 does not exist");
  for (auto file : {doc->page_image_file(0, 2), doc->page_image_copy_file(0, 2)}) {
    ASSERT_FALSE(file);
    EXPECT_EQ(file.error(), "page 1 has no image 3");
  }
  const auto* ro = s.get(read_only);
  // The same page 0 exists in this file, so the errors come from the missing editor and not from
  // the page. The image list and hit test return an error kind, the two file calls a plain text.
  EXPECT_EQ(ro->page_images(0).error().kind(), error::EditError::Kind::ReadOnly);
  EXPECT_EQ(ro->page_image_at(0, 100, 100).error().kind(), error::EditError::Kind::ReadOnly);
  EXPECT_EQ(ro->page_image_file(0, 0).error(), "the document can't be read");
  EXPECT_EQ(ro->page_image_copy_file(0, 0).error(), "the document can't be read");
}

}  // namespace

namespace {

using quarn_model::Rect;
using quarn_organize::boxes::EffectiveBoxes;

SharedBytes boxed_page(const std::string& entries) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792, entries);
  return shared(b.build());
}

}  // namespace

TEST(Queries, PageBoxesAreClippedToTheMediaBoxAndFallBackToTheCropBox) {
  const Rect media{0, 0, 612, 792};
  // The expected boxes stand in the order media, crop, bleed, trim, art. Clipping takes the larger
  // lower-left and the smaller upper-right corner. For a bleed box of 800 800 900 900 that gives
  // 800, 800, 612, 792, so a caller can meet a box whose left edge lies beyond its right. What
  // counts is having four numbers: five are refused, but a name followed by four numbers is read.
  const std::tuple<const char*, std::string, EffectiveBoxes> cases[] = {
      {"no boxes but the media box", "", {media, media, media, media, media}},
      {"crop clipped, others follow it",
       "/CropBox [10 10 600 800]",
       {media, {10, 10, 600, 792}, {10, 10, 600, 792}, {10, 10, 600, 792}, {10, 10, 600, 792}}},
      {"corners in any order are normalised",
       "/CropBox [600 700 20 30]",
       {media, {20, 30, 600, 700}, {20, 30, 600, 700}, {20, 30, 600, 700}, {20, 30, 600, 700}}},
      {"trim clipped to the media box, not the crop box",
       "/CropBox [100 100 200 200] /TrimBox [50 50 700 300]",
       {media, {100, 100, 200, 200}, {100, 100, 200, 200}, {50, 50, 612, 300}, {100, 100, 200, 200}}},
      {"a box outside the media box keeps its inverted corners",
       "/BleedBox [800 800 900 900]",
       {media, media, {800, 800, 612, 792}, media, media}},
      {"unreadable boxes count as absent",
       "/CropBox [1 2 3] /ArtBox (x) /TrimBox [0 0 1 1 1]",
       {media, media, media, media, media}},
      {"non-numbers inside the array are skipped",
       "/ArtBox [/x 5 6 7 8]",
       {media, media, media, media, {5, 6, 7, 8}}},
  };
  for (const auto& [label, entries, expected] : cases) {
    Session s;
    auto id = s.open("a.pdf", std::nullopt, boxed_page(entries)).value();
    auto boxes = s.get(id)->page_boxes();
    ASSERT_TRUE(boxes) << label;
    ASSERT_EQ(boxes->size(), 1u) << label;
    EXPECT_EQ((*boxes)[0], expected) << label;
  }
}

TEST(Queries, PageBoxesListEveryPageAndAreNotReadWithoutAnEditor) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf(3)).value();
  EXPECT_EQ(s.get(id)->page_boxes()->size(), 3u);
  // Pages the object layer can't walk are the organiser's error, with its kind.
  auto* doc = s.get_mut(id);
  // The catalog is emptied in the object layer after a successful opening, so the file opens
  // normally and only the later walk through the pages fails.
  TestHook::editor(*doc)->doc.trailer.set("Root", quarn_cos::object::Object(quarn_cos::object::Dict{}));
  auto broken = s.get(id)->page_boxes();
  ASSERT_FALSE(broken);
  ASSERT_EQ(broken.error().kind(), error::EditError::Kind::Organize);
  // The pointer is checked before it is used, since the error holds this component only when the
  // organiser raised it.
  ASSERT_NE(broken.error().component<quarn_organize::OrganizeError>(), nullptr);
  EXPECT_EQ(broken.error().component<quarn_organize::OrganizeError>()->kind(),
            quarn_organize::OrganizeError::Kind::NoPageTree);
  EXPECT_EQ(broken.error().message(), "the document has no page tree");
  // With the editor gone the same broken document answers read-only, so that state is reported
  // ahead of the missing page tree.
  TestHook::editor(*s.get_mut(id)).reset();
  EXPECT_EQ(s.get(id)->page_boxes().error().kind(), error::EditError::Kind::ReadOnly);
}

namespace {

using quarn_organize::view::InitialView;
using quarn_organize::view::Layout;
using quarn_organize::view::Magnification;
using quarn_organize::view::Navigation;

// Three pages; `catalog` may name page objects as P0, P1 and P2.
SharedBytes with_catalog(std::string catalog) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 3; ++i) {
    auto page = b.add_page("");
    auto tag = "P" + std::to_string(i);
    // Page numbers are known only once the pages are added, hence the replacement in the text. The
    // search starts over after each replacement and ends because a reference such as "5 0 R"
    // contains no P. Any other "P0" in the catalog text would be replaced too.
    for (auto at = catalog.find(tag); at != std::string::npos; at = catalog.find(tag)) {
      catalog.replace(at, tag.size(), std::to_string(page) + " 0 R");
    }
  }
  b.add_catalog_entry(catalog);
  return shared(b.build());
}

TEST(Queries, OptimiseJobReportsStagesAndStopsWhenTold) {
  using optimizer::OptimizeStage;
  // The image values fit a span from 0.05 to 0.80: 3 of 4 images give 0.05 + 0.75 × 3/4 = 0.6125.
  // A count past the total stays at 0.80, and a total of zero gives 0.80 too, not a division by
  // zero.
  const std::pair<OptimizeStage, float> shares[] = {
      {OptimizeStage::Image{3, 4}, 0.6125f}, {OptimizeStage::Image{7, 4}, 0.80f},
      {OptimizeStage::Image{0, 0}, 0.80f},   {OptimizeStage::RemovingUserData{}, 0.0f},
      {OptimizeStage::MergingObjects{}, 0.85f}, {OptimizeStage::Writing{}, 0.90f},
  };
  for (const auto& [stage, share] : shares) EXPECT_FLOAT_EQ(stage.fraction(), share);

  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  quarn_optimize::OptimizeOptions classic;
  // Object streams arrived with PDF 1.5, so a file for 1.4 has to do without them and end in a
  // classic cross-reference table. The header and the "xref" keyword checked below show that in
  // the bytes.
  classic.compatibility = quarn_optimize::Compatibility::V1_4;
  auto job = s.optimize_job(id, classic, {});
  ASSERT_TRUE(job);
  EXPECT_FALSE(job->write_options().object_streams);
  std::vector<OptimizeStage> seen;
  // Running the work uses up the job, which is why it is moved from and each later run asks the
  // session for a new one. The callback's answer says whether to go on.
  auto done = std::move(*job).work([&](const OptimizeStage& stage) {
    seen.push_back(stage);
    return true;
  });
  ASSERT_TRUE(done) << done.error().message();
  const std::string text(done->bytes->begin(), done->bytes->end());
  EXPECT_EQ(text.rfind("%PDF-1.4", 0), 0u);
  EXPECT_NE(text.find("\nxref\n"), std::string::npos);
  ASSERT_FALSE(seen.empty());
  // The removal stage is announced first even though this job was given nothing to remove.
  EXPECT_EQ(seen.front(), OptimizeStage(OptimizeStage::RemovingUserData{}));
  EXPECT_EQ(seen.back(), OptimizeStage(OptimizeStage::Writing{}));

  // Refusing the first stage stops before anything runs.
  int asked = 0;
  auto refused = s.optimize_job(id, {}, {});
  ASSERT_TRUE(refused);
  auto cancelled = std::move(*refused).work([&](const OptimizeStage&) {
    ++asked;
    return false;
  });
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().message(), "cancelled");
  // A single call shows that the first refusal ended the run and that no later stage was offered.
  EXPECT_EQ(asked, 1);

  // Kinds with nothing to remove leave the copy as it was; removed kinds are
  // reported with their counts and are gone from the optimised bytes.
  using quarn_redact::sanitize::Hidden;
  auto nothing = s.optimize_job(id, {}, {Hidden::HiddenText});
  ASSERT_TRUE(nothing);
  auto kept = std::move(*nothing).work([](const OptimizeStage&) { return true; });
  ASSERT_TRUE(kept) << kept.error().message();
  EXPECT_TRUE(kept->discarded.empty());
  // Gives the document a title that can be recognised in the output, so the job that removes
  // metadata has something to report and the search of the bytes something to miss.
  ASSERT_TRUE(s.apply(id, edit::SetDocumentInfo{"Title", "Secret plans"}));
  auto metadata = s.optimize_job(id, {}, {Hidden::Metadata});
  ASSERT_TRUE(metadata);
  auto removed = std::move(*metadata).work([](const OptimizeStage&) { return true; });
  ASSERT_TRUE(removed) << removed.error().message();
  ASSERT_EQ(removed->discarded.size(), 1u);
  EXPECT_EQ(removed->discarded[0].first, Hidden::Metadata);
  const std::string cleaned(removed->bytes->begin(), removed->bytes->end());
  EXPECT_EQ(cleaned.find("Secret plans"), std::string::npos);
  EXPECT_NE(s.get(id)->current_bytes(), nullptr);
}

}  // namespace

TEST(Queries, InitialViewReadsTheCatalogAndTheOpenDestination) {
  using Kind = Magnification::Kind;
  // Starts from the default view and applies one case's differences. Comparing whole views then
  // also shows that the entries not named in a case stay at their defaults.
  auto view = [](auto change) {
    InitialView v;
    change(v);
    return v;
  };
  const std::tuple<const char*, InitialView> cases[] = {
      {"", InitialView{}},
      {"/PageMode /UseOutlines /PageLayout /TwoColumnRight /Lang (de-CH)", view([](InitialView& v) {
         v.navigation = Navigation::Bookmarks;
         v.layout = Layout::TwoUpContinuousCoverPage;
         v.lang = "de-CH";
       })},
      {"/PageMode /Bogus /PageLayout /Bogus /Lang ()", InitialView{}},
      {"/PageMode /FullScreen /ViewerPreferences << /NonFullScreenPageMode /UseThumbs /FitWindow true "
       "/HideToolbar 1 /Direction /R2L /DisplayDocTitle true >>",
       view([](InitialView& v) {
         // The navigation for leaving full screen is read here because the page mode is
         // /FullScreen; in the next case, under another mode, the same entry is ignored.
         // /HideToolbar is given as the number 1, not a boolean, and leaves no trace in the
         // expected view.
         v.full_screen = true;
         v.non_full_screen_navigation = Navigation::Pages;
         v.fit_window = true;
         v.right_to_left = true;
         v.display_doc_title = true;
       })},
      {"/PageMode /UseAttachments /ViewerPreferences << /NonFullScreenPageMode /UseThumbs >>",
       view([](InitialView& v) { v.navigation = Navigation::Attachments; })},
      {"/OpenAction [P2 /Fit]", view([](InitialView& v) {
         v.page = 2;
         v.magnification = {Kind::FitPage};
       })},
      {"/OpenAction [P1 /XYZ null null 1.5]", view([](InitialView& v) {
         // The zoom of an /XYZ destination is a factor, so 1.5 becomes 150 percent. The null
         // coordinates before it don't matter.
         v.page = 1;
         v.magnification = {Kind::Percent, 150};
       })},
      {"/OpenAction << /S /GoTo /D [P1 /XYZ 0 0 1] >>", view([](InitialView& v) {
         // A factor of exactly 1 is told apart as actual size, not 100 percent. In the case after
         // this one a factor of 0 sets no magnification, and only the page is taken.
         v.page = 1;
         v.magnification = {Kind::ActualSize};
       })},
      {"/OpenAction [P1 /XYZ 0 0 0]", view([](InitialView& v) { v.page = 1; })},
      {"/OpenAction [2 /FitBH 10]", view([](InitialView& v) {
         // The destination gives its page as a plain number instead of a reference. It counts from
         // zero, so 2 is the third page, the same as P2.
         v.page = 2;
         v.magnification = {Kind::FitVisible};
       })},
      {"/OpenAction << /S /URI /URI (https://example.org) >>", InitialView{}},
      {"/OpenAction /loop /Dests << /loop /loop >>", InitialView{}},
      {"/OpenAction /Start /Dests << /Start [P2 /FitH 100] >>", view([](InitialView& v) {
         // The name is looked up in the catalog's /Dests. In the case before, a name leads back to
         // itself, and the search has to end and give the default view.
         v.page = 2;
         v.magnification = {Kind::FitWidth};
       })},
      {"/OpenAction (go) /Dests << /go /chap >> /Names << /Dests << /Kids [<< /Names [(chap) << /D [P1 /FitV 0] >>] >>] >> >>",
       view([](InitialView& v) {
         // Two lookups follow each other: "go" gives the name /chap in /Dests, and "chap" is then
         // found in the name tree, below a /Kids node. What it finds is a dictionary whose /D
         // holds the destination itself.
         v.page = 1;
         v.magnification = {Kind::FitHeight};
       })},
  };
  for (const auto& [catalog, expected] : cases) {
    Session s;
    auto id = s.open("a.pdf", std::nullopt, with_catalog(catalog)).value();
    EXPECT_EQ(s.get(id)->initial_view().value(), expected) << catalog;
  }
}

// Without the editor the view and the revisions can't be read: that is
// said, never answered as the default view or a file of no revisions.
TEST(Queries, InitialViewAndRevisionsWithoutAnEditorAreReadOnly) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, with_catalog("/PageLayout /OneColumn")).value();
  // Read once while the editor is there, so the errors below can be put down to its removal and
  // not to the file.
  EXPECT_EQ(s.get(id)->initial_view().value().layout, Layout::SinglePageContinuous);
  EXPECT_FALSE(s.get(id)->revision_ends().value().empty());
  TestHook::editor(*s.get_mut(id)).reset();
  auto view = s.get(id)->initial_view();
  ASSERT_FALSE(view.has_value());
  EXPECT_EQ(view.error().kind(), error::EditErrorKind::ReadOnly);
  auto ends = s.get(id)->revision_ends();
  ASSERT_FALSE(ends.has_value());
  EXPECT_EQ(ends.error().kind(), error::EditErrorKind::ReadOnly);
}

TEST(Queries, TabOrdersReadEachPagesRule) {
  using quarn_forms::tab_order::TabOrder;
  quarn_testkit::PdfBuilder b;
  // One page for each entry, matched by position with the expected list. /A, a missing entry, an
  // unknown name and a string in place of a name all give no order, and none of them spoils the
  // answer for the other pages.
  const char* entries[] = {"/Tabs /R", "/Tabs /C", "/Tabs /S", "/Tabs /A", "", "/Tabs /Rows", "/Tabs (R)"};
  for (const char* e : entries) b.add_page("", 612, 792, e);
  Session s;
  auto id = s.open("a.pdf", std::nullopt, shared(b.build())).value();
  const std::vector<std::optional<TabOrder>> expected{
      TabOrder::Rows, TabOrder::Columns, TabOrder::Structure, std::nullopt, std::nullopt, std::nullopt, std::nullopt};
  EXPECT_EQ(s.get(id)->tab_orders().value(), expected);
  TestHook::editor(*s.get_mut(id)).reset();
  EXPECT_EQ(s.get(id)->tab_orders().error().kind(), error::EditError::Kind::ReadOnly);
}

TEST(Queries, ACommentIsDeletableOnlyWhenNothingDeletedWithItIsLocked) {
  quarn_testkit::PdfBuilder b;
  // The numbers are reserved up front because the objects refer to each other: the comment names
  // its pop-up and the pop-up names the comment.
  auto a = b.reserve(), popup = b.reserve(), r1 = b.reserve(), r2 = b.reserve(), lone = b.reserve(), c = b.reserve(),
       plain = b.reserve();
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  b.set(a, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /Popup " + ref(popup) + " >>");
  b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [0 0 10 10] /Parent " + ref(a) + " >>");
  b.set(r1, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /IRT " + ref(a) + " >>");
  // Flag 128 is the Locked bit. This reply answers r1, which answers `a`, so deleting `a` would
  // reach it two steps down. The 132 used further on is 128 with the Print bit, 4, and also counts
  // as locked.
  b.set(r2, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 128 /IRT " + ref(r1) + " >>");
  b.set(lone, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] /F 128 >>");
  b.set(c, "<< /Type /Annot /Subtype /Text /Rect [0 0 10 10] >>");
  b.set(plain, "<< /Type /Annot /Subtype /Square /Rect [0 0 10 10] /F 4 >>");
  // The cases below go by position in this array, where the dictionaries written in place count as
  // well: `c` is at index 7, its locked reply at 8 and `plain` at 9. There are ten entries, so
  // index 10 is the first that does not exist.
  b.add_page("", 612, 792,
             "/Annots [" + ref(a) + " " + ref(popup) + " " + ref(r1) + " " + ref(r2) + " " + ref(lone) +
                 " << /Subtype /Square /Rect [0 0 1 1] >> << /Subtype /Square /Rect [0 0 1 1] /F 128 >> " + ref(c) +
                 " << /Subtype /Text /Rect [0 0 1 1] /F 132 /IRT " + ref(c) + " >> " + ref(plain) + "]");
  Session s;
  auto id = s.open("a.pdf", std::nullopt, shared(b.build())).value();
  const auto& doc = TestHook::editor(*s.get(id))->doc;
  const std::tuple<std::size_t, std::size_t, const char*> cases[] = {
      {0, 0, "a reply to it is locked"},   // its reply's reply is locked
      {0, 1, ""},                          // the pop-up alone
      {0, 2, "a reply to it is locked"},
      {0, 3, "the comment is locked"},
      {0, 4, "the comment is locked"},
      {0, 5, ""},                          // written straight into /Annots
      {0, 6, "the comment is locked"},
      {0, 7, "a reply to it is locked"},   // the locked reply is a direct dictionary
      {0, 9, ""},
      {0, 10, "there is no comment 11 on page 1"},
      {1, 0, "page 2 does not exist"},
  };
  for (const auto& [page, index, why] : cases) {
    auto answer = quarn_annot::modify::deletable(doc, page, index);
    EXPECT_EQ(answer ? std::string() : answer.error().message(), why) << page << "/" << index;
    // The document's own answer is a plain yes or no, so it must be yes exactly where the lower
    // layer gives no reason against it.
    EXPECT_EQ(s.get(id)->annotation_deletable(page, index), std::string(why).empty()) << page << "/" << index;
  }
  TestHook::editor(*s.get_mut(id)).reset();
  // Index 9 was deletable a moment ago; without an editor nothing is.
  EXPECT_FALSE(s.get(id)->annotation_deletable(0, 9));
}

TEST(Queries, PageImagePixelsPassOnWhyThePictureCantBeHad) {
  Session s;
  auto id = s.open("a.pdf", std::nullopt, simple_pdf()).value();
  auto rgba = s.get(id)->page_image_rgba(0, 0);
  ASSERT_FALSE(rgba);
  EXPECT_EQ(rgba.error(), "page 1 has no image 1");

  // A 2 × 2 grey image comes back as RGBA pixels.
  quarn_testkit::PdfBuilder b;
  auto img = b.add_stream("/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceGray "
                          "/BitsPerComponent 8",
                          std::string("\x00\xff\xff\x00", 4));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(img) + " 0 R >>");
  b.add_page("q 100 0 0 100 50 50 cm /Im1 Do Q");
  auto with_image = s.open("i.pdf", std::nullopt, shared(b.build())).value();
  auto pixels = s.get(with_image)->page_image_rgba(0, 0);
  ASSERT_TRUE(pixels) << pixels.error();
  EXPECT_EQ(pixels->width, 2u);
  EXPECT_EQ(pixels->height, 2u);
  // Four pixels of four bytes each: the grey samples 0, 255, 255, 0 are repeated into red, green
  // and blue, and the alpha byte is 255 throughout.
  EXPECT_EQ(pixels->pixels, (std::vector<std::uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 0, 0, 0, 255}));
  // This is the document without images. Its error changes from the missing image to the
  // unreadable document, so the editor is looked for first.
  TestHook::editor(*s.get_mut(id)).reset();
  EXPECT_EQ(s.get(id)->page_image_rgba(0, 0).error(), "the document can't be read");
}

}  // namespace QUARN_TEST_FILE
