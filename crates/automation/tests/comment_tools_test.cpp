/*
 * Tests the comment tools by calling them by name on a small PDF that is built afresh for each
 * test. The fixture opens the file as document 1, and the tests then add, edit, mark, delete or
 * hide comments and read the result back, mostly through comment_list. Places are given as shown
 * on the page, from the top left, while the PDF counts from the bottom left, so expected heights
 * are 792 minus those in the file. Refused calls must leave the listing and the dirty flag as they
 * were. Some tests also save the file and look inside it with qpdf, and skip that part when it is
 * not installed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Writes an indirect reference as PDF spells it, always with generation 0: object 7 becomes "7 0
// R".
std::string ref(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

// Page 1 holds two lines of text, a link and a small comment thread; page 2
// is blank.
class CommentTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    // The object numbers are reserved first because the page's /Annots and the /IRT entries refer
    // to objects whose contents are set further down.
    const auto link = b.reserve(), note = b.reserve(), r1 = b.reserve(), r2 = b.reserve(), s1 = b.reserve(),
               s2 = b.reserve(), m1 = b.reserve(), s3 = b.reserve(), box = b.reserve(), line = b.reserve();
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj 0 -40 Td (say hello twice) Tj ET", 612, 792,
               "/Annots [" + ref(link) + " " + ref(note) + " " + ref(r1) + " " + ref(r2) + " " + ref(s1) +
                   " " + ref(s2) + " " + ref(m1) + " " + ref(s3) + " " + ref(box) + " " + ref(line) + "]");
    b.add_page("");
    const std::string t = "/Type /Annot ";
    b.set(link, "<< " + t + "/Subtype /Link /Rect [0 0 10 10] >>");
    // This is the top of the thread. It has no /CA, so its opacity is listed as 1.
    b.set(note, "<< " + t +
                    "/Subtype /Text /Rect [100 700 120 720] /NM (note-1) /T (Ann) /Contents (Top) "
                    "/C [1 0.5 0] /M (D:20240305140700) >>");
    b.set(r1, "<< " + t + "/Subtype /Text /Rect [100 690 120 700] /IRT " + ref(note) +
                  " /NM (r1) /Contents (first) >>");
    // This reply answers r1 and not the note, which gives the thread a second level.
    b.set(r2, "<< " + t + "/Subtype /Text /Rect [100 680 120 690] /IRT " + ref(r1) + " /NM (r2) >>");
    // A reply with /State carries a status and is not listed as a reply. The note gets two of
    // them, s1 and s2, and also the checkmark m1, while s3 belongs to the reply r1.
    b.set(s1,
          "<< " + t + "/Subtype /Text /Rect [0 0 0 0] /IRT " + ref(note) + " /State (Accepted) /NM (s1) >>");
    b.set(s2,
          "<< " + t + "/Subtype /Text /Rect [0 0 0 0] /IRT " + ref(note) + " /State (Rejected) /NM (s2) >>");
    b.set(m1,
          "<< " + t + "/Subtype /Text /Rect [0 0 0 0] /IRT " + ref(note) + " /State (Marked) /NM (m1) >>");
    b.set(s3,
          "<< " + t + "/Subtype /Text /Rect [0 0 0 0] /IRT " + ref(r1) + " /State (Completed) /NM (s3) >>");
    // The box has no /C, and its listed colour is the blue that /DA sets with "0 0 1 rg". /F 16 is
    // the PDF flag that keeps an annotation upright when its page is turned, which the test with
    // the turned page depends on.
    b.set(box,
          "<< " + t +
              "/Subtype /FreeText /Rect [200 500 300 550] /TQBorderShape /Oval /DA (0 0 1 rg /Helv 12 Tf) "
              "/CA 0.5 /NM (box) /F 16 >>");
    // /F 128 is the PDF flag for a locked annotation, so this comment can serve in the tests that
    // expect a refusal. /L differs from /Rect on purpose of the check: the listed points must come
    // from /L.
    b.set(line, "<< " + t + "/Subtype /Line /Rect [50 50 150 150] /L [72 720 144 700] /NM (line) /F 128 >>");
    write("in.pdf", b.build());
    write("notes.txt", quarn_testkit::to_bytes("attached"));
    // The first document opened gets id 1, and every call in this file relies on that.
    EXPECT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  }
  // Takes the arguments by value, so the caller's object stays unchanged. The document is always
  // set to 1, and page 1 is used only when the caller names no page.
  Json add(Json args) {
    args["doc"] = 1;
    if (!args.contains("page")) args["page"] = 1;
    return value("comment_add", args);
  }
  // Without an argument the page is sent as an explicit null, which the tool accepts.
  Json listed(Json page = nullptr) { return value("comment_list", {{"doc", 1}, {"page", page}}); }
};

TEST_F(CommentTools, ListShowsThreadsStatusesAndDisplayedGeometry) {
  Json out = listed();
  // Ten annotations give three comments: the note, the box and the line. The link is no comment,
  // and the replies and status entries belong to their threads.
  ASSERT_EQ(out["count"], 3);
  const Json& comments = out["comments"];
  ASSERT_EQ(comments.size(), 3u);
  // The comments are picked out by id, so the test does not depend on their order in the listing.
  Json note, box, line;
  for (const auto& c : comments) {
    if (c["id"] == "note-1") note = c;
    if (c["id"] == "box") box = c;
    if (c["id"] == "line") line = c;
  }
  // The link before the note counts in the numbering.
  EXPECT_EQ(note["index"], 2);
  EXPECT_EQ(note["page"], 1);
  EXPECT_EQ(note["type"], "Text");
  EXPECT_EQ(note["author"], "Ann");
  // Each colour part is scaled to 255 and rounded: 0.5 gives 127.5, then 128, which is 80 in hex.
  EXPECT_EQ(note["color"], "#FF8000");
  EXPECT_EQ(note["modified"], "2024-03-05 14:07");
  // The file has the note between heights 700 and 720 on a page 792 high. Measured from the top
  // that is 792 - 720 = 72 to 792 - 700 = 92.
  EXPECT_EQ(note["rect"], Json::array({100, 72, 120, 92}));
  // The latest status reply decides; the checkmark is kept apart.
  EXPECT_EQ(note["status"], "Rejected");
  EXPECT_EQ(note["marked"], true);
  EXPECT_EQ(note["locked"], false);
  EXPECT_EQ(note["opacity"], 1.0);
  // A reply to a reply sits in the top comment's flat list.
  const Json& replies = note["replies"];
  // Only r1 and r2 are left as replies, since the four entries with a /State are read as statuses
  // or as the checkmark.
  ASSERT_EQ(replies.size(), 2u);
  EXPECT_EQ(replies[0]["id"], "r1");
  EXPECT_EQ(replies[0]["status"], "Completed");
  EXPECT_EQ(replies[1]["id"], "r2");
  EXPECT_EQ(replies[1]["status"], nullptr);
  // These keys belong to top-level comments and are left out of a reply, not set to null.
  for (const char* key : {"opacity", "locked", "replies"}) EXPECT_FALSE(replies[0].contains(key)) << key;

  EXPECT_EQ(box["border_shape"], "oval");
  EXPECT_EQ(box["opacity"], 0.5);
  EXPECT_EQ(box["color"], "#0000FF");
  // The heights of /L are turned over like those of a rectangle: 720 becomes 72 and 700 becomes
  // 92.
  EXPECT_EQ(line["points"], Json::parse("[[72, 72], [144, 92]]"));
  EXPECT_EQ(line["locked"], true);
  EXPECT_FALSE(note.contains("border_shape"));
  EXPECT_FALSE(note.contains("points"));

  // A page below 1 lists the first page.
  for (int page : {0, -3})
    EXPECT_EQ(value("comment_list", {{"doc", 1}, {"page", page}})["count"], listed(1)["count"]);
  // A page without comments and a page past the end both give an empty list, not an error.
  EXPECT_EQ(listed(2)["count"], 0);
  EXPECT_EQ(listed(999)["comments"], Json::array());
  EXPECT_EQ(a.call("comment_list", {{"doc", 1}, {"page", "1"}}).error().message(), "page must be an integer");
}

TEST_F(CommentTools, AddRefusesBadArgumentsAndChangesNothing) {
  // Each case holds only the arguments that matter; the loop adds the document and the page.
  // Several cases have more than one fault and so fix which check comes first: a rectangle with
  // `endings` but no `rect` is told about the endings. Nested lists are parsed from text, because
  // braces around a single inner list do not give the same JSON with every compiler.
  const std::vector<std::pair<Json, std::string>> cases = {
      {{{"type", "Note"}}, "unknown comment type \"Note\""},
      {{{"type", "note"}}, "a note needs `at`"},
      {{{"type", "note"}, {"at", {1, 2, 3}}}, "at must be an array of 2 numbers"},
      {{{"type", "note"}, {"at", {1, 2}}, {"icon", "comment"}}, "unknown icon \"comment\""},
      {{{"type", "attachment"}, {"at", {1, 2}}, {"path", "notes.txt"}, {"icon", "Pin"}},
       "unknown icon \"Pin\" (PushPin, Paperclip, Graph, Tag)"},
      {{{"type", "attachment"}, {"at", {1, 2}}}, "missing argument path"},
      {{{"type", "rectangle"}, {"endings", {"Square", "Circle"}}},
       "endings apply to a line, arrow, polyline or callout"},
      {{{"type", "line"}, {"endings", {"Square"}}, {"from", {1, 1}}, {"to", {50, 50}}},
       "a line or polyline needs two endings, the start and the end"},
      {{{"type", "callout"}, {"endings", {"Square", "Circle"}}, {"rect", {1, 1, 50, 50}}, {"to", {90, 90}}},
       "a callout needs one ending"},
      {{{"type", "line"}, {"endings", Json::array()}},
       "endings takes one name for a callout, or two for a line or polyline"},
      {{{"type", "line"}, {"endings", {"square", "circle"}}},
       "unknown line ending \"square\" (None, Square, Circle, Diamond, OpenArrow, ClosedArrow, Butt, ROpenArrow, "
       "RClosedArrow, Slash)"},
      {{{"type", "line"}, {"endings", "None"}}, "endings must be an array of line-ending names"},
      {{{"type", "line"}, {"endings", {1}}}, "endings must be line-ending names"},
      {{{"type", "rectangle"}, {"ortho", true}},
       "ortho applies to a line, arrow, polygon, cloud or polyline"},
      {{{"type", "rectangle"}}, "a rectangle needs `rect`"},
      {{{"type", "oval"}, {"rect", {1, 2, 3}}}, "rect must be an array of 4 numbers"},
      {{{"type", "callout"}, {"rect", {1, 1, 50, 50}}}, "a callout (the point it points at) needs `to`"},
      {{{"type", "ink"}}, "ink needs `strokes`"},
      {{{"type", "freehand_highlight"}, {"strokes", Json::parse("[[[1]]]")}},
       "strokes must be an array of arrays of [x, y] points"},
      {{{"type", "cloud"}, {"points", {1, 2}}}, "cloud needs `points`: an array of [x, y] points"},
      {{{"type", "underline"}}, "underline needs `find` (text to mark) or `quads`"},
      // Text of spaces only is searched for like any other, and found nowhere.
      {{{"type", "highlight"}, {"find", "   "}}, "\"   \" was not found on page 1"},
      {{{"type", "highlight"}, {"quads", Json::parse("[[0, 0, 10, 0, 10, 10, 0]]")}},
       "quads must be arrays of 8 numbers"},
      {{{"type", "squiggly"}, {"quads", "x"}}, "quads must be arrays of 8 numbers"},
      // Nothing found: `all` is never read.
      {{{"type", "strikeout"}, {"find", "nowhere"}, {"all", "yes"}}, "\"nowhere\" was not found on page 1"},
      {{{"type", "stamp"}, {"stamp", "Re-ceived"}, {"at", {1, 1}}},
       "unknown stamp \"received\" (see the tool description)"},
      {{{"type", "stamp"}, {"stamp", "draft"}, {"dynamic", true}, {"at", {1, 1}}},
       "unknown stamp \"draft\" (see the tool description)"},
      {{{"type", "note"}, {"at", {1, 2}}, {"fill_opacity", 0.5}},
       "fill_opacity applies to a rectangle, oval, polygon, cloud, text box, typewriter text or callout"},
      {{{"type", "rectangle"}, {"rect", {1, 1, 50, 50}}, {"text_opacity", 0.5}},
       "text_opacity applies to a text box, typewriter text or callout"},
      {{{"type", "callout"}, {"rect", {1, 1, 50, 50}}, {"to", {90, 90}}, {"border_shape", "oval"}},
       "border_shape is for a text box or typewriter text"},
      {{{"type", "textbox"}, {"rect", {1, 1, 50, 50}}, {"border_shape", "hex"}},
       "unknown border_shape \"hex\": rectangle, oval or circle"},
      {{{"type", "textbox"}, {"rect", {1, 1, 50, 50}}, {"border_shape", 3}}, "border_shape must be a string"},
      {{{"type", "rectangle"}, {"rect", {1, 1, 50, 50}}, {"color", 5}}, "color must be a string"},
      {{{"type", "rectangle"}, {"rect", {1, 1, 50, 50}}, {"fill", "#red"}},
       "\"#red\" is not a colour (use #RRGGBB or a name)"},
      {{{"type", "replace"}, {"quads", Json::parse("[[0, 0, 10, 0, 10, 10, 0, 10]]")}, {"contents", "   "}},
       "replace needs `contents`: the replacement text"},
  };
  for (const auto& [args, message] : cases) {
    // The table is const, so the call is made from a copy.
    Json call = args;
    call["doc"] = 1;
    call["page"] = 1;
    auto out = a.call("comment_add", call);
    ASSERT_FALSE(out) << call.dump();
    EXPECT_EQ(out.error().message(), message) << call.dump();
  }
  // After all the refusals the page still has its three comments, and the document does not count
  // as changed.
  EXPECT_EQ(listed()["count"], 3);
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false);
}

TEST_F(CommentTools, AddedCommentsAreListedUndoneAndSaved) {
  Json note = add({{"type", "note"}, {"at", {300, 100}}, {"contents", "hi"}});
  EXPECT_EQ(note["undo"], "Add sticky note");
  ASSERT_TRUE(note["comment"]["id"].is_string());
  EXPECT_EQ(note["comment"]["page"], 1);
  // After the ten entries already on the page.
  EXPECT_EQ(note["comment"]["index"], 11);
  // `lines` is given for marks on text and is absent from a note.
  EXPECT_FALSE(note["comment"].contains("lines"));

  // The corners come in reverse order, right before left and bottom before top, and are accepted.
  // The explicit `page` sends the rectangle to the blank page, where it becomes entry 1.
  Json box = add({{"type", "rectangle"},
                  {"rect", {400, 350, 300, 300}},
                  {"color", "blue"},
                  {"width", 0},
                  {"opacity", 1},
                  {"page", 2}});
  EXPECT_EQ(box["undo"], "Add rectangle");
  EXPECT_EQ(box["comment"]["index"], 1);

  // The search ignores case and, without `all`, marks only the first match, "Hello" in the first
  // line. With `all`, the "hello" of the second line is marked too, which gives two lines.
  Json first = add({{"type", "highlight"}, {"find", "HELLO"}});
  EXPECT_EQ(first["undo"], "Add highlight");
  EXPECT_EQ(first["comment"]["lines"], 1);
  Json every = add({{"type", "underline"}, {"find", "hello"}, {"all", true}});
  EXPECT_EQ(every["comment"]["lines"], 2);
  Json stamp = add({{"type", "stamp"}, {"stamp", "For_Comment"}, {"at", {300, 600}}});
  EXPECT_EQ(stamp["undo"], "Add stamp");

  // The spaces around the new text are there to be trimmed: the inserted text is listed as "new"
  // further down.
  Json replaced = add({{"type", "replace"}, {"find", "there"}, {"contents", " new "}, {"color", "red"},
                       {"opacity", 0.5}});
  EXPECT_EQ(replaced["undo"], "Replace text");
  // A replacement makes two comments, a strike-out and a caret, and the answer carries no id. The
  // test must therefore look for the strike-out by its type later on.
  EXPECT_EQ(replaced["comment"], (Json{{"page", 1}, {"type", "replace"}}));

  Json list;
  // Searches whatever `list` holds at the time of the call, so `list` must be loaded again before
  // looking on another page or after a change. It sees top-level comments only and returns null
  // when the id is absent.
  auto find = [&](const Json& id) {
    for (const auto& c : list)
      if (c["id"] == id) return c;
    return Json();
  };
  // More kinds on page 2, each with its undo label.
  const std::vector<std::pair<Json, std::string>> more = {
      {{{"type", "line"}, {"from", {10, 10}}, {"to", {50, 30}}, {"ortho", true}}, "Add line"},
      {{{"type", "arrow"}, {"from", {10, 10}}, {"to", {30, 50}}, {"ortho", true}}, "Add arrow"},
      {{{"type", "line"}, {"from", {10, 10}}, {"to", {30, 30}}, {"endings", {"None", "OpenArrow"}}},
       "Add arrow"},
      {{{"type", "textbox"}, {"rect", {100, 100, 200, 150}}, {"border_shape", "oval"}, {"contents", "boxed"}},
       "Add text box"},
      {{{"type", "callout"}, {"rect", {300, 100, 400, 150}}, {"to", {250, 200}}, {"fill_opacity", 0.5}},
       "Add callout"},
      {{{"type", "attachment"}, {"at", {500, 500}}, {"path", "notes.txt"}, {"icon", "paperclip"}},
       "Add file attachment"},
      {{{"type", "caret"}, {"at", {100, 300}}}, "Add inserted text"},
      {{{"type", "cloud"}, {"points", Json::parse("[[10, 400], [60, 400], [40, 450]]")}}, "Add cloud"},
      {{{"type", "ink"}, {"strokes", Json::parse("[[[10, 600], [20, 610]], []]")}}, "Add drawing"},
  };
  // The ids are kept in the order of the table, so ids[3] is the text box, ids[6] the caret and
  // the last one the drawing.
  std::vector<Json> ids;
  // The pair is copied, which allows the page to be added to its arguments. A line whose endings
  // include an arrow head is labelled "Add arrow", and an empty stroke beside a real one does no
  // harm.
  for (auto [args, label] : more) {
    args["page"] = 2;
    Json out = add(args);
    EXPECT_EQ(out["undo"], label) << args.dump();
    ids.push_back(out["comment"]["id"]);
  }
  list = listed(2)["comments"];
  // `ortho` keeps the longer direction and drops the other. The line runs 40 across and 20 down,
  // so it ends level at [50, 10]; the arrow runs 20 across and 40 down, so it ends upright at [10,
  // 50].
  EXPECT_EQ(find(ids[0])["points"], Json::parse("[[10, 10], [50, 10]]"));
  EXPECT_EQ(find(ids[1])["points"], Json::parse("[[10, 10], [10, 50]]"));
  EXPECT_EQ(find(ids[3])["border_shape"], "oval");
  EXPECT_EQ(find(ids[4])["fill_opacity"], 0.5);
  EXPECT_EQ(find(ids[5])["type"], "FileAttachment");
  // The caret is 8 wide and 8 high, centred across on the given point and hanging down from it:
  // 100 - 4 = 96 to 104, and 300 to 308.
  EXPECT_EQ(find(ids[6])["rect"], Json::array({96, 300, 104, 308}));

  list = listed()["comments"];
  const Json shown_note = find(note["comment"]["id"]);
  EXPECT_EQ(shown_note["type"], "Text");
  EXPECT_EQ(shown_note["author"], "QUARN");
  EXPECT_EQ(shown_note["contents"], "hi");
  EXPECT_EQ(find(first["comment"]["id"])["type"], "Highlight");
  // No colour was given here, so this is the default for an underline. The name "blue" on the
  // rectangle gives the same value.
  EXPECT_EQ(find(every["comment"]["id"])["color"], "#0078D6");
  EXPECT_EQ(find(stamp["comment"]["id"])["type"], "Stamp");
  // The strike-out takes the caller's colour; the inserted text, listed as
  // its reply, keeps its own.
  Json strike;
  for (const auto& c : list)
    if (c["type"] == "StrikeOut") strike = c;
  EXPECT_EQ(strike["color"], "#E32222");
  // ... and its opacity as asked, not the default look's.
  EXPECT_EQ(strike["opacity"], 0.5);
  ASSERT_EQ(strike["replies"].size(), 1u);
  EXPECT_EQ(strike["replies"][0]["type"], "Caret");
  EXPECT_EQ(strike["replies"][0]["color"], "#0078D6");
  EXPECT_EQ(strike["replies"][0]["contents"], "new");
  list = listed(2)["comments"];
  const Json rect = find(box["comment"]["id"]);
  EXPECT_EQ(rect["type"], "Square");
  EXPECT_EQ(rect["color"], "#0078D6");
  EXPECT_EQ(rect["opacity"], 1.0);

  // The drawing was added last, so one undo removes it alone and the first line of the table
  // stays.
  EXPECT_EQ(value("edit_undo", {{"doc", 1}})["undone"], "Add drawing");
  list = listed(2)["comments"];
  EXPECT_TRUE(find(ids.back()).is_null());
  EXPECT_TRUE(find(ids.front()).is_object());

  value("doc_save", {{"doc", 1}, {"path", "out.pdf"}});
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "qpdf not installed";
  // qpdf ends with 0 only when it finds neither errors nor warnings, so a mere warning fails the
  // test as well.
  EXPECT_EQ(std::system(("qpdf --check '" + (dir / "out.pdf").string() + "' >/dev/null 2>&1").c_str()), 0);
}

// A stamp's name is matched without case, spaces, hyphens or underscores,
// and the stamp shows its kind's upper-case label.
TEST_F(CommentTools, StampsShowTheLabelsOfTheirKinds) {
  // The spellings mix spaces, hyphens, underscores and joined words in upper and lower case, and
  // each must still lead to its label.
  const std::pair<const char*, const char*> stamps[] = {
      {"For Comment", "FOR COMMENT"},
      {"for_public_release", "FOR PUBLIC RELEASE"},
      {"information-only", "INFORMATION ONLY"},
      {"NotApproved", "NOT APPROVED"},
      {"not for public release", "NOT FOR PUBLIC RELEASE"},
      {"Preliminary Results", "PRELIMINARY RESULTS"},
      {"INITIAL_HERE", "INITIAL HERE"},
      {"Sign Here", "SIGN HERE"},
  };
  for (const auto& [name, label] : stamps)
    add({{"type", "stamp"}, {"stamp", name}, {"at", {300, 300}}, {"page", 2}});
  value("doc_save", {{"doc", 1}, {"path", "stamps.pdf"}});
  const auto plain = uncompressed("stamps.pdf");
  if (!plain) GTEST_SKIP() << "qpdf not installed";
  for (const auto& [name, label] : stamps)
    EXPECT_NE(plain->find("(" + std::string(label) + ") Tj"), std::string::npos) << name;
}

// The comment of the listing with this id, top-level or reply; null when absent.
Json by_id(const Json& listing, const std::string& id) {
  // The listing keeps all replies of a thread in one flat list, so looking one level below each
  // comment is enough.
  for (const auto& c : listing["comments"]) {
    if (c["id"] == id) return c;
    for (const auto& r : c["replies"])
      if (r["id"] == id) return r;
  }
  return nullptr;
}

TEST_F(CommentTools, ReviewToolsActOnOneCommentAsOneUndoStep) {
  struct Step {
    const char* tool;
    Json args;
    const char* undo;
  };
  // The steps build on each other and run in this order. The last status set is Completed, which
  // is the one checked afterwards. The checkmark is placed by page and index to cover that way of
  // naming a comment: entry 9 is the box, and the replies added before it do not shift that
  // number.
  const std::vector<Step> steps = {
      {"comment_reply", {{"id", "box"}, {"text", "ok"}}, "Reply"},
      {"comment_set_status", {{"id", "box"}, {"status", "none"}}, "Set status None"},
      {"comment_set_status", {{"id", "box"}, {"status", "accepted"}}, "Set status Accepted"},
      {"comment_set_status", {{"id", "box"}, {"status", "rejected"}}, "Set status Rejected"},
      {"comment_set_status", {{"id", "box"}, {"status", "cancelled"}}, "Set status Cancelled"},
      {"comment_set_status", {{"id", "box"}, {"status", "completed"}}, "Set status Completed"},
      {"comment_mark", {{"page", 1}, {"index", 9}}, "Mark with checkmark"},
      {"comment_lock", {{"id", "box"}}, "Lock comment"},
  };
  for (auto [tool, args, undo] : steps) {
    args["doc"] = 1;
    EXPECT_EQ(value(tool, args)["undo"], undo) << tool;
  }
  Json box = by_id(listed(), "box");
  // Five status calls and a checkmark have been made as well, but only the text reply is listed
  // among the replies.
  ASSERT_EQ(box["replies"].size(), 1u);
  EXPECT_EQ(box["replies"][0]["contents"], "ok");
  EXPECT_EQ(box["replies"][0]["author"], "QUARN");
  EXPECT_EQ(box["status"], "Completed");
  EXPECT_EQ(box["marked"], true);
  EXPECT_EQ(box["locked"], true);
  // The box is locked by now, yet its checkmark can be removed, and an empty author is accepted.
  EXPECT_EQ(value("comment_mark", {{"doc", 1}, {"id", "box"}, {"marked", false}, {"author", ""}})["undo"],
            "Remove checkmark");
  EXPECT_EQ(by_id(listed(), "box")["marked"], false);

  // Locked: text stays editable, the rest is refused.
  EXPECT_EQ(value("comment_edit", {{"doc", 1}, {"id", "box"}, {"contents", "still"}})["undo"],
            "Edit comment");
  const std::vector<std::pair<const char*, Json>> refused = {
      {"comment_delete", {{"doc", 1}, {"id", "box"}}},
      {"comment_edit", {{"doc", 1}, {"id", "box"}, {"move", {1, 1}}}},
  };
  for (const auto& [tool, args] : refused) {
    auto out = a.call(tool, args);
    ASSERT_FALSE(out) << tool;
    EXPECT_EQ(out.error().message(), "the comment is locked");
  }
  // The lock has to go before the box can be deleted further down.
  EXPECT_EQ(value("comment_lock", {{"doc", 1}, {"id", "box"}, {"locked", false}})["undo"], "Unlock comment");
  box = by_id(listed(), "box");
  EXPECT_EQ(box["locked"], false);
  EXPECT_EQ(box["contents"], "still");

  // Deleting a reply takes the replies to it along and keeps the comment.
  EXPECT_EQ(value("comment_delete", {{"doc", 1}, {"id", "r1"}})["undo"], "Delete comment");
  Json note = by_id(listed(), "note-1");
  EXPECT_EQ(note["replies"], Json::array());
  // The note's own statuses do not depend on r1, so they outlast its deletion.
  EXPECT_EQ(note["status"], "Rejected");
  EXPECT_EQ(value("comment_delete", {{"doc", 1}, {"id", "box"}})["undo"], "Delete comment");
  EXPECT_TRUE(by_id(listed(), "box").is_null());
  // The undo steps run backwards: the first restores the box together with its reply, the second
  // restores r1 along with r2, which had gone in the same step.
  EXPECT_EQ(value("edit_undo", {{"doc", 1}})["undone"], "Delete comment");
  EXPECT_EQ(by_id(listed(), "box")["replies"].size(), 1u);
  EXPECT_EQ(value("edit_undo", {{"doc", 1}})["undone"], "Delete comment");
  EXPECT_EQ(by_id(listed(), "note-1")["replies"].size(), 2u);
}

// A status reply says which state was set by whom; a nameless author is
// "unknown".
TEST_F(CommentTools, StatusRepliesSayWhoSetTheState) {
  value("comment_set_status", {{"doc", 1}, {"id", "box"}, {"status", "accepted"}, {"author", "Bea"}});
  value("comment_set_status", {{"doc", 1}, {"id", "note-1"}, {"status", "cancelled"}, {"author", ""}});
  // The wording is looked up in the saved file because the listing shows only the resulting
  // status, not the reply that set it.
  value("doc_save", {{"doc", 1}, {"path", "status.pdf"}});
  const auto plain = uncompressed("status.pdf");
  if (!plain) GTEST_SKIP() << "qpdf not installed";
  for (const char* contents : {"(Accepted set by Bea)", "(Cancelled set by unknown)"})
    EXPECT_NE(plain->find(contents), std::string::npos) << contents;
}

TEST_F(CommentTools, EditChangesWhatIsGivenAsOneStep) {
  struct Step {
    Json args;
    const char* undo;
  };
  // The label follows the kind of change: a move alone and a change of colour and width have their
  // own, while mixed properties fall back to "Edit comment". "None" and "TEXT" show that these
  // words are read without regard to case, and 400 is the largest font size allowed.
  const std::vector<Step> steps = {
      {{{"id", "note-1"}, {"contents", "changed"}}, "Edit comment"},
      {{{"id", "box"}, {"color", "#FF0000"}, {"width", 2}}, "Change comment properties"},
      {{{"id", "box"}, {"move", {10, -5}}}, "Move comment"},
      {{{"id", "box"}, {"fill", "#00FF00"}, {"fill_opacity", 0.25}, {"font_size", 400}}, "Edit comment"},
      {{{"id", "box"}, {"fill", "None"}, {"border_color", "TEXT"}, {"border_shape", "rectangle"}},
       "Edit comment"},
  };
  for (auto [args, undo] : steps) {
    args["doc"] = 1;
    EXPECT_EQ(value("comment_edit", args)["undo"], undo) << args.dump();
  }
  Json listing = listed();
  EXPECT_EQ(by_id(listing, "note-1")["contents"], "changed");
  Json box = by_id(listing, "box");
  EXPECT_EQ(box["color"], "#FF0000");
  // Taking the fill away in the last step leaves the opacity set in the step before.
  EXPECT_EQ(box["fill_opacity"], 0.25);
  // A rectangle is the plain shape of a text box and is listed by leaving the key out.
  EXPECT_FALSE(box.contains("border_shape"));
  // Displayed [200, 242, 300, 292] moved right and up.
  EXPECT_EQ(box["rect"][0], 210);
  EXPECT_EQ(box["rect"][1], 237);
  // One undo takes back the whole of a several-property edit.
  EXPECT_EQ(value("edit_undo", {{"doc", 1}})["undone"], "Edit comment");
  box = by_id(listed(), "box");
  // Only the last step is taken back, so the oval returns while the opacity of 0.25 from the
  // earlier step stays.
  EXPECT_EQ(box["border_shape"], "oval");
  EXPECT_EQ(box["fill_opacity"], 0.25);

  EXPECT_EQ(value("comment_edit", {{"doc", 1}, {"id", "box"}, {"rect", {100, 100, 200, 150}}})["undo"],
            "Resize comment");
  EXPECT_EQ(by_id(listed(), "box")["rect"][0], 100);
  const Json shape = add({{"type", "polygon"}, {"points", Json::parse("[[10, 10], [60, 10], [40, 50]]")}});
  const Json id = shape["comment"]["id"];
  ASSERT_TRUE(id.is_string());
  const Json corners = Json::parse("[[10, 20], [50, 60], [30, 90]]");
  EXPECT_EQ(value("comment_edit", {{"doc", 1}, {"id", id}, {"points", corners}})["undo"], "Reshape comment");
  // The corners come back exactly as given, which shows that turning them into page coordinates
  // and back loses nothing here.
  EXPECT_EQ(by_id(listed(), id)["points"], corners);
}

TEST_F(CommentTools, EditPlacesOnATurnedPageAsShown) {
  value("page_rotate", {{"doc", 1}, {"degrees", 90}, {"pages", {1}}});
  // Rightwards as shown is up the unturned page.
  value("comment_edit", {{"doc", 1}, {"id", "box"}, {"move", {10, 0}}});
  // The box keeps its upright 100 by 50 size and hangs from its top left corner. That corner is at
  // (200, 550) in the file, which the turned page shows at (550, 200). Moved 10 to the right, it
  // covers 560 to 660 across and 200 to 250 down.
  EXPECT_EQ(by_id(listed(), "box")["rect"], Json::array({560, 200, 660, 250}));
  // The unturned box is drawn as shown: a wide rectangle gives a wide box
  // (its oval outline around it), not one turned on end.
  EXPECT_EQ(value("comment_edit", {{"doc", 1}, {"id", "box"}, {"rect", {100, 100, 160, 130}}})["undo"],
            "Resize comment");
  const Json r = by_id(listed(), "box")["rect"];
  // The exact size is not compared, because the listed rectangle can take in the outline as well;
  // the request was 60 wide and 30 high, so the width must stay the larger.
  EXPECT_GT(r[2].get<double>() - r[0].get<double>(), r[3].get<double>() - r[1].get<double>()) << r.dump();
}

TEST_F(CommentTools, OneCommentToolsRefuseBadCallsAndChangeNothing) {
  // A comment is named by its id or by page and index together, and an index alone is refused.
  // Page 0 and index 0 are both raised to 1, and entry 1 on page 1 is the link, which is no
  // comment, hence that message. The rest pass one argument of a wrong type or out of range, or
  // act on the locked line.
  const std::vector<std::tuple<const char*, Json, std::string>> cases = {
      {"comment_reply", {{"text", "x"}}, "pass the comment's id, or page and index"},
      {"comment_reply", {{"index", 2}, {"text", "x"}}, "pass the comment's id, or page and index"},
      {"comment_reply", {{"id", 7}, {"text", "x"}}, "id must be a string"},
      {"comment_reply",
       {{"id", "no\"pe"}, {"text", "x"}},
       "no comment with id \"no\\\"pe\" (see comment_list)"},
      {"comment_reply",
       {{"page", 0}, {"index", 0}, {"text", "x"}},
       "there is no comment 1 on page 1 (see comment_list)"},
      {"comment_reply", {{"page", "1"}, {"index", 2}, {"text", "x"}}, "page must be an integer"},
      {"comment_reply", {{"page", 1}, {"index", 2.5}, {"text", "x"}}, "index must be an integer"},
      {"comment_reply", {{"id", "box"}, {"text", 3}}, "text must be a string"},
      {"comment_reply", {{"id", "box"}, {"text", "x"}, {"author", 1}}, "author must be a string"},
      {"comment_set_status", {{"id", "box"}, {"status", "canceled"}}, "unknown status \"canceled\""},
      {"comment_set_status", {{"id", "box"}, {"status", ""}}, "unknown status \"\""},
      {"comment_set_status", {{"id", "box"}, {"status", 1}}, "status must be a string"},
      {"comment_mark", {{"id", "box"}, {"marked", "yes"}}, "marked must be true or false"},
      {"comment_lock", {{"id", "box"}, {"locked", 1}}, "locked must be true or false"},
      {"comment_delete", {{"id", "line"}}, "the comment is locked"},
      {"comment_edit",
       {{"id", "box"}},
       "nothing to change: pass contents, color, opacity, fill_opacity, text_opacity, width, fill, "
       "border_color, border_shape, font_size, rect, move or points"},
      {"comment_edit", {{"id", "box"}, {"contents", 1}}, "contents must be a string"},
      {"comment_edit",
       {{"id", "box"}, {"color", "none"}},
       "\"none\" is not a colour (use #RRGGBB or a name)"},
      {"comment_edit", {{"id", "box"}, {"opacity", "1"}}, "opacity must be a number"},
      {"comment_edit",
       {{"id", "box"}, {"border_shape", "hex"}},
       "unknown border_shape \"hex\": rectangle, oval or circle"},
      {"comment_edit",
       {{"id", "box"}, {"fill_opacity", 1.2}, {"text_opacity", 0.5}},
       "fill_opacity and text_opacity are 0–1"},
      {"comment_edit", {{"id", "box"}, {"text_opacity", "0.5"}}, "fill_opacity and text_opacity are 0–1"},
      {"comment_edit", {{"id", "box"}, {"font_size", 0.5}}, "font_size must be 1–400 pt"},
      {"comment_edit", {{"id", "box"}, {"font_size", 401}}, "font_size must be 1–400 pt"},
      {"comment_edit", {{"id", "box"}, {"rect", {1, 2, 3}}}, "rect must be an array of 4 numbers"},
      {"comment_edit", {{"id", "box"}, {"move", {1}}}, "move must be an array of 2 numbers"},
      // A later argument's fault leaves the earlier changes unmade.
      {"comment_edit",
       {{"id", "box"}, {"contents", "x"}, {"points", Json::parse("[[1, 2, 3]]")}},
       "points must be an array of [x, y] points (a line's two ends, or every corner)"},
      // The engine's refusal of one edit of several undoes the others.
      {"comment_edit", {{"id", "line"}, {"contents", "x"}, {"move", {1, 1}}}, "the comment is locked"},
  };
  // The whole listing is kept and compared after the loop, so even a half-made edit, such as new
  // contents beside bad points, would show up.
  const Json before = listed();
  for (auto [tool, args, message] : cases) {
    args["doc"] = 1;
    auto out = a.call(tool, args);
    ASSERT_FALSE(out) << tool << " " << args.dump();
    EXPECT_EQ(out.error().message(), message) << tool << " " << args.dump();
  }
  EXPECT_EQ(listed(), before);
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false);
}

TEST_F(CommentTools, HidingCommentsIsAViewSettingOnly) {
  EXPECT_EQ(value("comments_hide", {{"doc", 1}, {"hidden", false}}), (Json{{"hidden", false}}));
  // A missing `hidden` means true, and so does null, but a number is refused even though 1 might
  // pass for true.
  EXPECT_EQ(value("comments_hide", {{"doc", 1}}), (Json{{"hidden", true}}));
  EXPECT_EQ(value("comments_hide", {{"doc", 1}, {"hidden", nullptr}}), (Json{{"hidden", true}}));
  auto out = a.call("comments_hide", {{"doc", 1}, {"hidden", 1}});
  ASSERT_FALSE(out);
  EXPECT_EQ(out.error().message(), "hidden must be true or false");
  const Json doc = value("doc_list", Json::object())["documents"][0];
  // Hiding is still on at this point, yet the document does not count as changed and the listing
  // gives all three comments.
  EXPECT_EQ(doc["dirty"], false);
  EXPECT_EQ(listed()["count"], 3);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
