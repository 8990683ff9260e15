/*
 * Drives the comment and link tools by name, as a client would, and checks their JSON results and
 * refusal texts. Small PDFs are built in memory, written below the fixture's folder and opened, so
 * the first one becomes document 1, which the tool wrappers here assume. Comments, links and pages
 * are addressed from 1 in tool calls, in the order the builders list them in /Annots, so
 * reordering a builder's annotations shifts the indices the tests use. The tests cover copying and
 * pasting comments as XFDF, summaries, image signature previews, and following links to other PDFs
 * within the root folder.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

class CommentsMore : public quarn_automation_test::ToolFixture {
 protected:
  // An ASSERT returns from the function it stands in, so a failed open is recorded here but the
  // calling test still runs on.
  void open(const std::vector<std::uint8_t>& bytes, const std::string& name = "in.pdf") {
    write(name, bytes);
    ASSERT_TRUE(a.call("doc_open", {{"path", name}}));
  }
  // The tools act on document 1 unless told otherwise.
  Json value(const char* tool, Json args) {
    // args is a copy, so the caller's object stays as it was. A "doc" given by the caller wins,
    // which the tests with a second holding document rely on.
    if (!args.contains("doc")) args["doc"] = 1;
    return ToolFixture::value(tool, args);
  }
  // Hides the fixture's method of the same name, as value() does; the qualified call below is what
  // keeps it from calling itself.
  std::string refused(const char* tool, Json args) {
    if (!args.contains("doc")) args["doc"] = 1;
    return ToolFixture::refused(tool, args);
  }
};

// Two pages; page 1 holds a square with a reply, then a note.
std::vector<std::uint8_t> commented() {
  quarn_testkit::PdfBuilder b;
  // add() hands back the object number, and the reply's /IRT needs the square's, so the square has
  // to be added first.
  const auto square = b.add(
      "<< /Type /Annot /Subtype /Square /NM (sq) /Rect [100 100 200 150] /C [1 0 0] /Contents (Box) >>");
  const auto reply = b.add("<< /Type /Annot /Subtype /Text /NM (re) /Rect [10 10 30 30] /Contents (Agreed) /IRT " +
                           std::to_string(square) + " 0 R >>");
  const auto note = b.add("<< /Type /Annot /Subtype /Text /NM (nt) /Rect [400 400 420 420] /Contents (Hi) >>");
  // This order fixes the indices: the square is 1, the reply 2 and the note 3. Replies take an
  // index here although comment_list nests them under their parent.
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(square) + " 0 R " + std::to_string(reply) + " 0 R " +
                 std::to_string(note) + " 0 R]");
  b.add_page("", 612, 792);
  return b.build();
}

// Shared by the paste cases whose text is not recognised as copied comments at all, as opposed to
// a recognised text that holds nothing to paste.
const std::string kNotComments = "xfdf: the text comments_copy returned (XFDF with <annots>)";

// Wraps raw annotation elements in the envelope that the paste accepts, so a case can vary the
// elements alone.
std::string xfdf(const std::string& annots) {
  return "<?xml version=\"1.0\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\"><annots>" + annots +
         "</annots></xfdf>\n";
}

TEST_F(CommentsMore, CopiedCommentsPasteAsNewOnesAtTheirPlaceOrCentredOnAPoint) {
  open(commented());
  Json copy = value("comments_copy", {{"comments", {{1, 1}}}});
  // The copy counts the comments asked for, not the reply that comes along. The paste below counts
  // both, hence 1 here and 2 there.
  EXPECT_EQ(copy["comments"], 1);
  const std::string text = copy["xfdf"];
  EXPECT_NE(text.find("<square"), std::string::npos);
  EXPECT_NE(text.find("Agreed"), std::string::npos);  // the reply travels with it
  EXPECT_EQ(text.find("Hi"), std::string::npos);

  // Without "at" the copies keep their rectangles, even on the page they came from, where they
  // land exactly on the originals.
  Json pasted = value("comments_paste", {{"page", 1}, {"xfdf", text}});
  EXPECT_EQ(pasted["comments"], 2);
  EXPECT_EQ(pasted["undo"], "Paste comments");
  EXPECT_EQ(pasted["dirty"], true);
  Json list = value("comment_list", {{"page", 1}})["comments"];
  // Three top-level entries: the square, the note and the pasted square. The two replies are
  // nested in "replies" and add nothing to the size.
  ASSERT_EQ(list.size(), 3u);
  std::vector<Json> boxes;
  for (const Json& c : list)
    if (c["contents"] == "Box") boxes.push_back(c);
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0]["rect"], boxes[1]["rect"]);
  // Same place but a new identity: a paste that reused the original's id would make the two
  // squares indistinguishable to later calls.
  EXPECT_NE(boxes[0]["id"], boxes[1]["id"]);
  // Checks both squares, so the pasted reply must hang on the pasted square; attached to the
  // original, it would give counts of 2 and 0.
  for (const Json& box : boxes) {
    ASSERT_EQ(box["replies"].size(), 1u);
    EXPECT_EQ(box["replies"][0]["contents"], "Agreed");
  }

  // The copies' box [100 100 200 150] is centred on the displayed point
  // (300, 400), user point (300, 392): every comment moves by (150, 267).
  EXPECT_EQ(value("comments_paste", {{"page", 2}, {"xfdf", text}, {"at", {300, 400}}})["comments"], 2);
  Json moved = value("comment_list", {{"page", 2}})["comments"];
  ASSERT_EQ(moved.size(), 1u);
  // comment_list reports rectangles in displayed coordinates, measured from the top. The moved box
  // is [250 367 350 417] in user space, and on a page 792 high that reads as 792 - 417 = 375 to
  // 792 - 367 = 425.
  EXPECT_EQ(moved[0]["rect"], (Json{250, 375, 350, 425}));
}

TEST_F(CommentsMore, CopyListRefusals) {
  open(commented());
  // In turn: an index below 1, a page given as a float (1.0 is refused although it is whole), a
  // triple, a flat list instead of a list of pairs, and no list. nlohmann turns nested braces into
  // an object only if each inner pair starts with a string, so these number pairs stay arrays.
  const std::pair<Json, const char*> bad_lists[] = {{Json{{1, 0}}, "comments: [[page, index], …] (1-based, as comment_list reports)"},
                                                    {Json{{1.0, 2}}, "comments: [[page, index], …] (1-based, as comment_list reports)"},
                                                    {Json{{1, 2, 3}}, "comments: [[page, index], …] (1-based, as comment_list reports)"},
                                                    {Json{1, 2}, "comments: [[page, index], …] (1-based, as comment_list reports)"},
                                                    {Json("x"), "comments: [[page, index], …] (1-based, as comment_list reports)"}};
  for (const auto& [list, message] : bad_lists) {
    SCOPED_TRACE(list.dump());
    EXPECT_EQ(refused("comments_copy", {{"comments", list}}), message);
  }
  // One missing comment refuses the whole call, even though the first pair is valid.
  EXPECT_EQ(refused("comments_copy", {{"comments", {{1, 1}, {1, 9}}}}),
            "there is no comment 9 on page 1 (see comment_list)");
  // Duplicates are not merged: the same note named twice counts as 2. An empty list is accepted
  // too and copies nothing.
  EXPECT_EQ(value("comments_copy", {{"comments", {{1, 3}, {1, 3}}}})["comments"], 2);
  EXPECT_EQ(value("comments_copy", {{"comments", Json::array()}})["comments"], 0);
}

// A comment written straight into the page's /Annots array has no object
// of its own, so the export could not name it: it is refused, not left out
// of a copy that says it holds it.
TEST_F(CommentsMore, ACommentWithoutAnObjectOfItsOwnIsNotCopied) {
  quarn_testkit::PdfBuilder b;
  const auto note = b.add("<< /Type /Annot /Subtype /Text /NM (nt) /Rect [400 400 420 420] /Contents (Hi) >>");
  // The square is a dictionary written directly inside the array, while the note is a reference.
  // It still takes index 2.
  b.add_page("", 612, 792,
             "/Annots [" + std::to_string(note) +
                 " 0 R << /Type /Annot /Subtype /Square /NM (in) /Rect [100 100 200 150] /Contents (Inline) >>]");
  open(b.build());
  EXPECT_EQ(refused("comments_copy", {{"comments", {{1, 1}, {1, 2}}}}),
            "comment 2 on page 1 can't be copied: it is not stored as an object of its own");
  // The note on the same page can still be copied; the refusal concerns the comment picked, not
  // the page.
  EXPECT_EQ(value("comments_copy", {{"comments", {{1, 1}}}})["comments"], 1);
}

TEST_F(CommentsMore, PasteRefusalsLeaveTheDocumentAlone) {
  open(commented());
  struct Case {
    Json args;
    std::string message;
  };
  // Each case must fail for the reason it names. The text behind 401 blanks is not recognised,
  // while the same text without them gets as far as the paste. The last case uses a text that the
  // case before it already refuses, yet the message is about the page, so the page range is
  // reported first.
  const Case cases[] = {
      {{{"page", 1}, {"xfdf", 5}}, "xfdf must be a string"},
      {{{"page", 1}, {"xfdf", "<xfdf><fields/></xfdf>"}}, kNotComments},
      {{{"page", 1}, {"xfdf", std::string(401, ' ') + xfdf("")}}, kNotComments},
      {{{"page", 1}, {"xfdf", xfdf("<square page=\"0\" rect=\"1,2,3,4\"/>")}, {"at", {"a", 1}}},
       "at must be an array of 2 numbers"},
      {{{"page", 1}, {"xfdf", xfdf("<square page=\"0\"/>")}, {"at", {1, 1}}},
       "xfdf: no comment with a rect to place"},
      // Without `at` nothing needs placing and the text goes to the paste,
      // whose reader passes over a comment that has no area.
      {{{"page", 1}, {"xfdf", xfdf("<square page=\"0\"/>")}}, "the clipboard holds no comments"},
      {{{"page", 1}, {"xfdf", xfdf("")}}, "the clipboard holds no comments"},
      {{{"page", 3}, {"xfdf", xfdf("")}}, "page 3 is out of range: the document has 2 pages"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(refused("comments_paste", c.args), c.message);
  }
  // Checked once after the loop, so a change left behind by any of the cases shows up. The count
  // is 2 because the reply is not counted.
  EXPECT_EQ(value("comment_list", Json::object())["count"], 2);
  EXPECT_EQ(a.session.get({1})->is_modified(), false);
}

TEST_F(CommentsMore, SummaryIsDeliveredUnderTheDocumentsStem) {
  // Two dots in the name: a stem cut at the first dot would give "archive" and miss the name
  // expected below.
  open(commented(), "archive.tar.pdf");
  Json made = value("comments_summarize", {{"sort", "author"}});
  EXPECT_GT(made["bytes"].get<int>(), 0);
  EXPECT_EQ(made["document"]["name"], "Summary of comments on archive.tar.pdf");
  // Without "out" the summary is opened as a document of the session that has no file yet, so its
  // path is null.
  EXPECT_EQ(made["document"]["path"], nullptr);

  // A file of the name is replaced, as by every tool that makes a new PDF.
  std::ofstream(dir / "sum.pdf") << "old";
  Json written = value("comments_summarize", {{"out", "sum.pdf"}});
  // The size has to match the reported bytes exactly, which it would not if the new PDF were
  // appended to the old content.
  EXPECT_EQ(fs::file_size(dir / "sum.pdf"), written["bytes"].get<std::uintmax_t>());
  EXPECT_FALSE(written.contains("document"));

  EXPECT_EQ(refused("comments_summarize", {{"sort", "name"}}), "unknown sort \"name\"");
  EXPECT_EQ(refused("comments_summarize", {{"sort", 3}}), "sort must be a string");
  EXPECT_EQ(refused("comments_summarize", {{"open", "yes"}}), "open must be true or false");
}

// An image signature (a 2 x 2 grey picture stamp) on a page turned by 90
// degrees, and a note.
std::vector<std::uint8_t> signed_page() {
  quarn_testkit::PdfBuilder b;
  // Four samples of 8 bits make up the 2 x 2 picture. The length is passed explicitly because the
  // first byte is zero, and a string built from the bare literal would end there and be empty.
  const auto picture = b.add_stream(
      "/Type /XObject /Subtype /Image /ColorSpace /DeviceGray /BitsPerComponent 8 /Width 2 /Height 2",
      std::string("\x00\x40\x80\xff", 4));
  const auto stamp = b.add(
      "<< /Type /Annot /Subtype /Stamp /Name /TQCustomSignature /Rect [100 100 250 130] /CA 0.5"
      " /TQPictureImage true /TQPicture " + std::to_string(picture) + " 0 R >>");
  // An ordinary note, there to be refused as index 2 by the preview tool.
  const auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [300 300 320 320] >>");
  b.add_page("", 200, 100, "/Rotate 90 /Annots [" + std::to_string(stamp) + " 0 R " + std::to_string(note) + " 0 R]");
  return b.build();
}

TEST_F(CommentsMore, ImageSignatureLayers) {
  open(signed_page());
  // Called directly because the result has two parts, the JSON record and the image, and both are
  // examined. With no "layer" given the background is returned. 144 dpi over 72 units to the inch
  // is the scale of 2 used below.
  auto background = a.call("comment_image_preview", {{"doc", 1}, {"page", 1}, {"index", 1}, {"dpi", 144}});
  ASSERT_TRUE(background) << background.error().message();
  ASSERT_EQ(background->size(), 2u);
  const Json record = *(*background)[0].as_json();
  EXPECT_EQ(record["layer"], "background");
  EXPECT_EQ(record["dpi"], 144);
  EXPECT_EQ(record["rotation"], 90);
  EXPECT_EQ(record["image_rotation"], 90);
  EXPECT_EQ(record["opacity"], 0.5);
  EXPECT_EQ(record["index"], 1);
  // A 200 x 100 page turned a quarter, at scale 2.
  const auto* page = (*background)[1].as_image();
  ASSERT_TRUE(page);
  // The 200 x 100 page turned by 90 degrees is 100 x 200, and doubled it is 200 x 400. Swapped
  // numbers here would mean that the rotation was not applied.
  EXPECT_EQ(page->width, 200u);
  EXPECT_EQ(page->height, 400u);
  // The first four bytes of the PNG signature. The hex escape ends before the P, which is not a
  // hex digit.
  EXPECT_EQ(std::string(page->png.begin(), page->png.begin() + 4), "\x89PNG");

  // 1 and 600 are the inclusive limits; 0.5 and 601 further down fall just outside them. The image
  // layer keeps its own 2 x 2 pixels at either end, so dpi is echoed in the record but does not
  // scale the picture.
  for (double dpi : {1.0, 600.0}) {
    auto picture = a.call("comment_image_preview",
                          {{"doc", 1}, {"page", 1}, {"index", 1}, {"layer", "image"}, {"dpi", dpi}});
    ASSERT_TRUE(picture) << picture.error().message();
    EXPECT_EQ((*(*picture)[0].as_json())["dpi"], dpi);
    EXPECT_EQ((*picture)[1].as_image()->width, 2u);
    EXPECT_EQ((*picture)[1].as_image()->height, 2u);
  }

  const Json at{{"page", 1}, {"index", 1}};
  // Merges the field under test into a valid address, so that field is the one thing wrong with
  // the call. It works on a copy, leaving "at" fit for the next check.
  auto with = [&](Json extra) {
    Json args = at;
    args.update(extra);
    return args;
  };
  EXPECT_EQ(refused("comment_image_preview", with({{"dpi", 0.5}})), "dpi must be between 1 and 600");
  EXPECT_EQ(refused("comment_image_preview", with({{"dpi", 601}})), "dpi must be between 1 and 600");
  EXPECT_EQ(refused("comment_image_preview", with({{"dpi", "96"}})), "dpi must be a number");
  // Layer names are matched with their case: "Image" is refused where "image" is accepted.
  EXPECT_EQ(refused("comment_image_preview", with({{"layer", "Image"}})), "layer must be background or image");
  EXPECT_EQ(refused("comment_image_preview", with({{"layer", 1}})), "layer must be a string");
  EXPECT_EQ(refused("comment_image_preview", {{"page", 1}, {"index", 2}}), "choose an image signature or initials");
}

// A page of links to other files, in this order: the target's first page
// with a view, its fifth page, a named place, the target by its absolute
// path, a web address, a text file, a PDF outside the root, a file named by
// blanks, by nothing, by over 4096 bytes, and by an empty Unicode name.
std::vector<std::uint8_t> linking(const fs::path& root) {
  quarn_testkit::PdfBuilder b;
  // The test folder's location is not fixed, so the absolute link has to be put together from the
  // root passed in.
  const std::string abs = (root / "target.pdf").string();
  // The position in this list is the link's index in the tests, counted from 1, so new actions
  // belong at the end. Page numbers inside /D count from 0: [4 /Fit] means the fifth page.
  const std::vector<std::string> actions = {
      "/S /GoToR /F (target.pdf) /D [0 /XYZ 72 720 null] /NewWindow true",
      "/S /GoToR /F (target.pdf) /D [4 /Fit]",
      "/S /GoToR /F (target.pdf) /D (chapter)",
      "/S /GoToR /F (" + abs + ")",
      "/S /URI /URI (https://example.com/a.pdf)",
      "/S /GoToR /F (notes.txt)",
      "/S /GoToR /F (../outside.pdf)",
      "/S /GoToR /F (   )",
      "/S /GoToR /F ()",
      "/S /GoToR /F (" + std::string(4097, 'a') + ".pdf)",
      "/S /GoToR /F << /Type /Filespec /UF () /F (target.pdf) >>",
  };
  std::string list;
  // Every link becomes an object of its own, and the list collects the references in the order of
  // the actions.
  for (const auto& action : actions)
    list += std::to_string(b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << " + action + " >> >>")) +
            " 0 R ";
  b.add_page("", 612, 792, "/Annots [" + list + "]");
  return b.build();
}

std::vector<std::uint8_t> pages(int count) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < count; ++i) b.add_page("");
  return b.build();
}

// The numbers of a link's view are the file's, whatever the process
// locale: under one that writes a decimal comma, 0.5 still reads as 0.5.
TEST_F(CommentsMore, LinkViewNumbersDoNotDependOnTheLocale) {
  // The locale is compiled into the test's own folder, so the test needs the localedef tool and
  // the locale source but no installed German locale.
  const fs::path locales = dir / "locales";
  fs::create_directories(locales);
  if (quarn_testkit::command_run("localedef -i de_DE -f UTF-8 '" + (locales / "de_DE.UTF-8").string() +
                                 "' >/dev/null 2>&1")
          .status != 0)
    GTEST_SKIP() << "needs localedef and the de_DE locale source";
  write("target.pdf", pages(1));
  quarn_testkit::PdfBuilder b;
  const auto link = b.add(
      "<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << /S /GoToR /F (target.pdf) "
      "/D [0 /XYZ 72.5 720.25 0.5] >> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(link) + " 0 R]");
  open(b.build());

  ::setenv("LOCPATH", locales.c_str(), 1);
  // LOCPATH has to be set before this call, since glibc looks there when it loads the locale.
  // Without the assertion a failed load would leave the old locale active, and the test would pass
  // without checking anything.
  ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr);
  const Json opened = value("link_open", {{"page", 1}, {"index", 1}});
  // The locale belongs to the whole process, so it is put back right after the call and before the
  // result is compared.
  std::setlocale(LC_ALL, "C");
  ::unsetenv("LOCPATH");
  // All three numbers have a fraction on purpose. A locale-aware reader expecting a comma would
  // stop at the point and give 72, 720 and 0.
  EXPECT_EQ(opened["destination"]["view"],
            (Json{{"kind", "xyz"}, {"left", 72.5}, {"top", 720.25}, {"zoom", 0.5}}));
}

TEST_F(CommentsMore, LinkOpenFollowsLocalLinksWithinTheRoot) {
  // Three pages, so that the first link's page exists and the second link's fifth page does not.
  write("target.pdf", pages(3));
  write("notes.txt", {'h', 'i'});
  // The file really exists beside the root, so the refusal of link 7 comes from the confinement
  // and not from a missing file.
  write("../outside.pdf", pages(1));
  open(linking(*a.root));

  Json first = value("link_open", {{"page", 1}, {"index", 1}});
  EXPECT_EQ(first["path"], "target.pdf");
  // The holding document is 1, and the linked file is opened in the same session as the next one.
  EXPECT_EQ(first["document"]["doc"], 2);
  EXPECT_EQ(first["document"]["pages"], 3);
  // Page index 0 in the file is reported as page 1, and the null zoom in /XYZ is kept as null
  // instead of being turned into a number.
  EXPECT_EQ(first["destination"],
            (Json{{"kind", "page"}, {"page", 1}, {"view", {{"kind", "xyz"}, {"left", 72.0}, {"top", 720.0}, {"zoom", nullptr}}}}));
  EXPECT_EQ(first["destination_applied"], true);
  EXPECT_EQ(first["new_window_hint"], true);
  EXPECT_EQ(first["warning"], nullptr);

  Json fifth = value("link_open", {{"page", 1}, {"index", 2}});
  EXPECT_EQ(fifth["destination"], (Json{{"kind", "page"}, {"page", 5}, {"view", {{"kind", "fit"}}}}));
  // A destination that can't be reached does not refuse the call: the PDF is opened all the same,
  // and the result says so through this flag and a warning.
  EXPECT_EQ(fifth["destination_applied"], false);
  EXPECT_EQ(fifth["warning"], "The PDF opened, but the link's page destination is out of range.");
  // Null means that the link says nothing about a new window, which is kept apart from a stated
  // true or false.
  EXPECT_EQ(fifth["new_window_hint"], nullptr);

  Json named = value("link_open", {{"page", 1}, {"index", 3}});
  EXPECT_EQ(named["destination"], (Json{{"kind", "named"}, {"name", "chapter"}}));
  EXPECT_EQ(named["warning"], "The PDF opened, but the named destination was not applied.");

  // Consent is asked for the absolute form itself: this path leads to the same target.pdf inside
  // the root that links 1 to 3 open freely.
  EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", 4}}),
            "this GoToR link names an absolute local path; review the target with link_list and pass "
            "allow_absolute: true to open it");
  // Even when reached by its absolute path, the target is reported relative to the root.
  EXPECT_EQ(value("link_open", {{"page", 1}, {"index", 4}, {"allow_absolute", true}})["path"], "target.pdf");

  EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", 5}}),
            "the selected link is not a supported local PDF GoToR link");
  // notes.txt exists and lies within the root, so the refusal rests on its extension alone.
  EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", 6}}),
            (*a.root / "notes.txt").string() + ": the linked file is not a .pdf file");
  // A relative link asks no consent, but the root still confines where it
  // leads: climbing out of it is refused, with or without consent.
  for (bool allow : {false, true}) {
    const std::string message = refused("link_open", {{"page", 1}, {"index", 7}, {"allow_absolute", allow}});
    EXPECT_NE(message.find("is outside the allowed directory"), std::string::npos) << message;
  }
  // File specifications the document summary leaves out still reach the
  // path check, which says what is wrong with them.
  const std::pair<int, const char*> specs[] = {
      {8, "the file specification is empty"},
      {9, "the file specification is empty"},
      {10, "the file specification is too long"},
      {11, "the file specification is empty"},
  };
  for (const auto& [index, message] : specs)
    EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", index}}), message) << index;
  EXPECT_EQ(refused("link_open", {{"page", 0}, {"index", 1}}), "page must be 1 or more");
  EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", 0}}), "index must be 1 or more");
  EXPECT_EQ(refused("link_open", {{"page", 2}, {"index", 1}}), "page 2 is out of range: the document has 1 pages");
  // The page holds eleven links, so 12 is the first index past the end.
  EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", 12}}), "page 1 has no link 12 (see link_list)");
  EXPECT_EQ(refused("link_open", {{"page", 1}, {"index", 1}, {"allow_absolute", 1}}),
            "allow_absolute must be true or false");
  // Leaving its own folder within the root is no reason to ask either.
  quarn_testkit::PdfBuilder up;
  // The holder goes into sub/, and the path is resolved from the holder's folder:
  // sub/../target.pdf is the target in the root.
  const auto parent = up.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << /S /GoToR /F (../target.pdf) >> >>");
  up.add_page("", 612, 792, "/Annots [" + std::to_string(parent) + " 0 R]");
  fs::create_directories(dir / "sub");
  write("sub/holder.pdf", up.build());
  auto held = a.call("doc_open", {{"path", "sub/holder.pdf"}});
  ASSERT_TRUE(held);
  // The link_open calls above have already added documents, so the holder's number is read from
  // the session instead of being assumed. It must be taken before the next link_open, which may
  // put another document last.
  const int holder = static_cast<int>(a.session.documents.back().id().value);
  Json climbed = value("link_open", {{"doc", holder}, {"page", 1}, {"index", 1}});
  EXPECT_EQ(climbed["path"], "target.pdf");
  EXPECT_EQ(climbed["document"]["pages"], 3);
  // This file was written next to the test folder, not in it, so it is removed by name.
  fs::remove(dir / "../outside.pdf");
}

// A relative link that climbs out of its document's folder but stays inside
// the root opens without consent.
TEST_F(CommentsMore, LinkOpenFollowsARelativeLinkUpTheFolders) {
  write("target.pdf", pages(2));
  quarn_testkit::PdfBuilder b;
  const auto link =
      b.add("<< /Type /Annot /Subtype /Link /Rect [10 10 50 50] /A << /S /GoToR /F (../target.pdf) >> >>");
  b.add_page("", 612, 792, "/Annots [" + std::to_string(link) + " 0 R]");
  fs::create_directories(dir / "sub");
  write("sub/holder.pdf", b.build());
  // Nothing else has been opened here, unlike in the test above, so the climb is checked without
  // earlier documents or consent in the same session.
  const int doc = open_doc("sub/holder.pdf");
  const Json opened = value("link_open", {{"doc", doc}, {"page", 1}, {"index", 1}});
  EXPECT_EQ(opened["path"], "target.pdf");
  EXPECT_EQ(opened["document"]["pages"], 2);
}

TEST_F(CommentsMore, LinkOpenNeedsTheHoldingDocumentsFolderForARelativeLink) {
  write("target.pdf", pages(1));
  // Opened from bytes in memory, the document has no path and therefore no folder to resolve
  // "target.pdf" from. The target does exist in the root, which shows that the root is not used as
  // a fallback.
  auto id = a.session.open_new("unsaved", std::make_shared<const quarn_cos::Contents>(linking(*a.root)));
  ASSERT_TRUE(id);
  EXPECT_EQ(refused("link_open", {{"doc", id->value}, {"page", 1}, {"index", 1}}),
            "a relative link needs a source document path");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
