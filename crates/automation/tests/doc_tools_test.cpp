/*
 * Runs the document tools by name with JSON arguments and checks their answers, the pictures they
 * draw, the files they write and the wording of their refusals. The fixture writes a two-page PDF
 * and a text file into a test folder, and a test then opens what it needs with doc_open. The first
 * document opened gets id 1 and the next id 2, so the order of opens decides which id later calls
 * must name. State builds up in the session within one test, and many checks rest on the steps
 * before them. Some tests move the Automation into an McpServer and reach the same tools through
 * JSON-RPC lines instead.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <optional>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/dispatch.hpp"
#include "quarn_automation/mcp.hpp"
#include "quarn_automation/tools.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

namespace {

// Gives each test two pages that differ in both text and size, so a result shows which page it
// came from.
class DocTools : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 24 Tf 72 700 Td (Hello there) Tj ET");
    // Page 2 is 300 by 200 points while page 1 takes the builder's default of 612 by 792. Size
    // checks further down depend on these numbers.
    b.add_page("BT /F1 24 Tf 20 100 Td (Second page) Tj ET", 300, 200);
    auto bytes = b.build();
    write("in.pdf", bytes);
    // Exists under the test folder but holds no PDF, so opening it must fail on its content rather
    // than on a missing file.
    write("note.txt", "not a pdf");
  }
};

}  // namespace

// A path holding U+0000 names no file the system can open: the system
// would read it only up to that character, so every tool refuses it
// before it reads or writes anything, rooted or not.
TEST_F(DocTools, APathHoldingUPlus0000IsRefused) {
  // Document 1 has to be open first, because doc_save and page_extract below name it; otherwise
  // their refusal could be about the id instead of the path.
  ASSERT_EQ(open_doc("in.pdf"), 1);
  // The NUL is added as a single character. Written inside the literal it would end the string
  // there, since the constructor from a C string stops at the first NUL.
  const std::string cut = std::string("nulrep.pdf") + '\0' + ".txt";
  // The message shows the character as a backslash and a zero, two printable characters, so the
  // expected text holds no real NUL.
  const std::string refusal = "\"nulrep.pdf\\0.txt\" cannot name a file: a path cannot hold the character U+0000";
  // Copied before the loop, because the second pass clears a.root and still needs the folder to
  // build an absolute path.
  const std::string root = a.root->string();
  for (const bool rooted : {true, false}) {
    SCOPED_TRACE(rooted ? "rooted" : "unrooted");
    // The root is not put back afterwards, so the rooted pass has to come first.
    if (!rooted) a.root.reset();
    const std::string path = rooted ? cut : root + "/" + cut;
    // substr(1) drops the opening quote so that the folder can go inside the quotes:
    // "nulrep.pdf... becomes "<root>/nulrep.pdf... with the rest of the sentence unchanged.
    const std::string shown = rooted ? refusal : "\"" + root + "/" + refusal.substr(1);
    const std::pair<const char*, Json> calls[] = {
        {"doc_save", {{"doc", 1}, {"path", path}}},
        {"doc_open", {{"path", path}}},
        {"page_extract", {{"doc", 1}, {"pages", {1}}, {"out", path}}},
        {"doc_combine", {{"paths", {path, path}}}},
    };
    for (const auto& [tool, args] : calls) EXPECT_EQ(refused(tool, args), shown) << tool;
    // This is the name the system would see if it read the path only up to the NUL.
    EXPECT_FALSE(fs::exists(dir / "nulrep.pdf"));
  }
  // The one document is that of the first line; the refused doc_open calls of both passes added
  // none.
  EXPECT_EQ(a.session.documents.size(), 1u);
}

// Takes one document through its whole life, so the steps depend on their order: the save renames
// it, the flatten leaves it dirty, and the close frees the session for the next open.
TEST_F(DocTools, OpenReadRenderSaveClose) {
  Json opened = value("doc_open", {{"path", "in.pdf"}});
  EXPECT_EQ(opened["doc"], 1);
  EXPECT_EQ(opened["pages"], 2);
  EXPECT_EQ(opened["dirty"], false);
  // Nothing has been edited yet, so there is no step to undo and the answer holds null instead of
  // a label.
  EXPECT_TRUE(opened["undo"].is_null());
  EXPECT_EQ(opened["name"], "in.pdf");

  Json text = value("text_extract", {{"doc", 1}});
  ASSERT_EQ(text["pages"].size(), 2u);
  EXPECT_NE(text["pages"][0]["text"].get<std::string>().find("Hello"), std::string::npos);
  EXPECT_EQ(value("text_extract", {{"doc", 1}, {"pages", {2}}})["pages"][0]["page"], 2);
  // Pages come in the order asked, a repeated one each time.
  Json twice = value("text_extract", {{"doc", 1}, {"pages", {2, 1, 2}}})["pages"];
  ASSERT_EQ(twice.size(), 3u);
  EXPECT_EQ(twice[0]["page"], 2);
  EXPECT_EQ(twice[1]["page"], 1);
  EXPECT_EQ(twice[2], twice[0]);
  EXPECT_EQ(a.call("text_extract", {{"doc", 1}, {"pages", {3}}}).error().message(),
            "page 3 is out of range: the document has 2 pages");

  // At 72 dpi one point becomes one pixel, so the picture must measure exactly the 300 by 200 of
  // page 2.
  auto image = a.call("page_render", {{"doc", 1}, {"page", 2}, {"dpi", 72}});
  // The streamed message is evaluated only when the check fails, so error() is not called on a
  // result that holds a picture.
  ASSERT_TRUE(image) << image.error().message();
  const auto* png = image->front().as_image();
  ASSERT_TRUE(png);
  EXPECT_EQ(png->width, 300u);
  EXPECT_EQ(png->height, 200u);
  // A PNG starts with the byte 0x89 followed by the letters PNG, so index 1 is the P.
  EXPECT_EQ(png->png[1], 'P');
  EXPECT_EQ(a.call("page_render", {{"doc", 1}, {"page", 1}, {"dpi", 0}}).error().message(),
            "dpi must be between 1 and 600");
  // No doc is given: the single open document is taken. Page 1 is 792 points high, so a longest
  // side of 396 halves it.
  auto preview = a.call("render_preview", {{"max_side", 396}});
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->front().as_image()->height, 396u);

  // The number 1 is not taken as true; the flag has to be a JSON boolean.
  EXPECT_EQ(a.call("doc_save", {{"doc", 1}, {"path", "x.pdf"}, {"flatten_fill_sign", 1}}).error().message(),
            "flatten_fill_sign must be true or false");
  // With no Fill & Sign content, flattening it first adds no undo step.
  Json saved = value("doc_save", {{"doc", 1}, {"path", "out/copy.pdf"}, {"flatten_fill_sign", true}});
  EXPECT_EQ(saved["incremental"], false);
  EXPECT_TRUE(saved["document"]["undo"].is_null()) << saved.dump();
  EXPECT_TRUE(fs::exists(dir / "out" / "copy.pdf"));
  // After a save under a new name the open document goes by that name.
  EXPECT_EQ(saved["document"]["name"], "copy.pdf");
  // A folder under the name is refused by the writer, after the flatten:
  // the flatten stays as an undo step and the document stays dirty.
  ASSERT_TRUE(a.call("fill_sign_add", {{"doc", 1}, {"page", 1}, {"type", "check"}, {"at", {100, 200}}}));
  fs::create_directories(dir / "afolder");
  EXPECT_EQ(refused("doc_save", {{"doc", 1}, {"path", "afolder"}, {"flatten_fill_sign", true}}),
            (dir / "afolder").string() + ": is a folder, not a file");
  // Read from the session itself, since the refused call answers with an error and no document
  // state.
  EXPECT_EQ(a.session.documents.front().undo_label(), "Flatten Fill & Sign");
  EXPECT_TRUE(a.session.documents.front().is_modified());
  EXPECT_TRUE(fs::is_empty(dir / "afolder"));
  // The document is still dirty from the flatten, so the close is told to drop the changes.
  EXPECT_EQ(value("doc_close", {{"doc", 1}, {"discard_changes", true}})["closed"], 1);
  EXPECT_EQ(a.call("doc_close", {{"doc", 1}}).error().message(),
            "no open document with id 1 (see doc_list)");
  // Ids are not handed out again: document 1 is closed, yet the next open gets 2.
  EXPECT_EQ(value("doc_open", {{"path", "in.pdf"}})["doc"], 2);
  EXPECT_FALSE(a.call("doc_open", {{"path", "note.txt"}}));
  // Only document 2 is left, as the failed open of note.txt put nothing in the session.
  EXPECT_EQ(a.session.documents.size(), 1u);
}

// A command id such as file.open is carried out by a tool, here doc_open, and the answer is that
// tool's own with any warnings added.
TEST_F(DocTools, CommandsRunToolsByDesktopId) {
  // The unknown zoom gives a warning and not a refusal: the file is opened all the same and
  // becomes document 1, which the last check counts.
  Json opened = value("command_run", {{"id", "file.open"}, {"params", {{"path", "in.pdf"}, {"zoom", 2}}}});
  ASSERT_TRUE(opened["warnings"].is_array());
  EXPECT_EQ(opened["warnings"][0], "unknown param zoom for doc_open (accepted: path)");
  EXPECT_EQ(a.call("command_run", {{"id", "doc_open"}}).error().message(),
            "doc_open is a tool, not a command id; use the command id file.open, or call the tool directly");
  EXPECT_EQ(a.call("command_run", {{"id", "no.such"}}).error().message(),
            "unknown command id no.such; see command_list");
  EXPECT_EQ(a.call("command_run", {{"id", "help.about"}}).error().message(),
            "command help.about has no headless tool; see command_list");
  // The first step fails because no document 9 is open. The second would close document 1, so the
  // count at the end also shows that it never ran.
  Json steps = Json::array(
      {{{"id", "file.close"}, {"params", {{"doc", 9}}}}, {{"id", "file.close"}, {"params", {{"doc", 1}}}}});
  Json stopped = value("command_batch", {{"steps", steps}});
  EXPECT_EQ(stopped["completed"], 0);
  EXPECT_EQ(stopped["failed"], 1);
  EXPECT_EQ(stopped["results"].size(), 1u);
  // The first step alone could run; the number given as params in the second has to stop the batch
  // before that.
  Json bad = Json::array({{{"id", "file.close"}}, {{"id", "x"}, {"params", 5}}});
  EXPECT_EQ(a.call("command_batch", {{"steps", bad}}).error().message(), "step params must be an object");
  EXPECT_EQ(a.session.documents.size(), 1u);
}

// A batch is checked whole before its first step runs; a failed step stops
// the rest unless asked to go on, and the steps before it stay done.
TEST_F(DocTools, BatchesAreCheckedFirstAndStopAtAFailureUnlessToldOtherwise) {
  // This step may be repeated: opening the same file again adds another document with its own id.
  const Json open = {{"id", "file.open"}, {"params", {{"path", "in.pdf"}}}};
  EXPECT_EQ(refused("command_batch", {{"steps", Json::array({open, open, {{"id", "x"}, {"params", 5}}})}}),
            "step params must be an object");
  EXPECT_EQ(refused("command_batch", {{"steps", Json::array({open, 5})}}), "missing argument id");
  // 1001 copies are one more than the limit of 1000.
  EXPECT_EQ(refused("command_batch", {{"steps", Json(std::vector<Json>(1001, open))}}),
            "a batch has at most 1000 steps (1001 given); split it");
  // The nested braces build an object with the single key id, not an array of steps.
  EXPECT_EQ(refused("command_batch", {{"steps", {{"id", "file.open"}}}}), "steps must be an array");
  EXPECT_TRUE(a.session.documents.empty()) << "a refused batch runs no step";

  // Document 99 is not open, so the middle step fails between two that succeed.
  const Json steps = Json::array({open, {{"id", "file.close"}, {"params", {{"doc", 99}}}}, open});
  Json stopped = value("command_batch", {{"steps", steps}});
  // One step done and one failed make two results; the third step was not reached and has no
  // entry.
  EXPECT_EQ(stopped["completed"], 1);
  EXPECT_EQ(stopped["failed"], 1);
  ASSERT_EQ(stopped["results"].size(), 2u);
  EXPECT_EQ(stopped["results"][0]["ok"], true);
  EXPECT_EQ(stopped["results"][0]["result"]["doc"], 1);
  EXPECT_EQ(stopped["results"][1]["ok"], false);
  EXPECT_FALSE(stopped["results"][1]["error"].get<std::string>().empty());
  // With stop_on_error off the same steps give two done, one failed and three results, so a failed
  // step keeps its place in the list.
  Json on = value("command_batch", {{"steps", steps}, {"stop_on_error", false}});
  EXPECT_EQ(on["completed"], 2);
  EXPECT_EQ(on["failed"], 1);
  EXPECT_EQ(on["results"].size(), 3u);
  // One document comes from the run that stopped and two from the run that went on.
  EXPECT_EQ(a.session.documents.size(), 3u);
}

// The preview is never larger than the page at one pixel a point; its page
// and size are checked in that order, and the document is chosen for the
// caller only while it is the one open.
TEST_F(DocTools, PreviewsShrinkButNeverEnlargeThePage) {
  // With nothing open there is no document to choose; the same sentence comes back below once two
  // are open.
  EXPECT_EQ(refused("render_preview", Json::object()),
            "give doc from doc_list (a single open document is selected automatically)");
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // Each row is a max_side and the width and height it must give. 1024 and 4096 both exceed the
  // longest side of 792, so the page stays 612 by 792; 396 is half of 792, so both sides are
  // halved to 306 by 396.
  const std::pair<std::int64_t, std::array<std::uint32_t, 2>> sizes[] = {
      {1024, {612, 792}}, {4096, {612, 792}}, {396, {306, 396}}};
  for (const auto& [side, wanted] : sizes) {
    auto preview = a.call("render_preview", {{"max_side", side}});
    ASSERT_TRUE(preview) << preview.error().message();
    const auto* png = preview->front().as_image();
    ASSERT_TRUE(png) << side;
    EXPECT_EQ(png->width, wanted[0]) << side;
    EXPECT_EQ(png->height, wanted[1]) << side;
  }
  EXPECT_EQ(refused("render_preview", {{"page", 0}}), "page must be at least 1");
  EXPECT_EQ(refused("render_preview", {{"page", 3}}), "page is out of range");
  EXPECT_EQ(refused("render_preview", {{"max_side", 0}}), "max_side must be between 1 and 4096");
  // A fraction is refused instead of being rounded to a whole number.
  EXPECT_EQ(refused("render_preview", {{"max_side", 1.5}}), "max_side must be an integer");
  EXPECT_EQ(refused("render_preview", {{"page", "1"}}), "page must be an integer");
  // The second copy makes the choice ambiguous, so doc must be named from here on.
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  EXPECT_EQ(refused("render_preview", Json::object()),
            "give doc from doc_list (a single open document is selected automatically)");
  EXPECT_TRUE(a.call("render_preview", {{"doc", 2}, {"page", 2}}));
}

TEST_F(DocTools, ResourcesOfAnOpenDocument) {
  // The Automation is moved into the server, so from here calls go through s.automation and no
  // longer through a.
  quarn_automation::mcp::McpServer s(std::move(a), false);
  ASSERT_TRUE(s.automation.call("doc_open", {{"path", "in.pdf"}}));
  // The URI is pasted into the JSON text without escaping, so it must hold no quote or backslash.
  // The request carries an id, so a reply is due and can be dereferenced.
  auto read = [&](std::string uri) {
    return Json::parse(
        *s.handle_line(R"({"jsonrpc":"2.0","id":1,"method":"resources/read","params":{"uri":")" + uri + "\"}}"));
  };
  // The id may be written with a plus sign: +1 finds document 1.
  Json page = read("quarn://doc/+1/page/2/text")["result"]["contents"][0];
  EXPECT_EQ(page["mimeType"], "text/plain");
  EXPECT_NE(page["text"].get<std::string>().find("Second"), std::string::npos);
  Json all = read("quarn://doc/1/text")["result"]["contents"][0];
  EXPECT_TRUE(all["text"].get<std::string>().starts_with("Page 1\n"));
  // An unknown key and a repeated dpi do not stop the picture from being drawn.
  Json image = read("quarn://doc/1/page/1/image?x=1&dpi=36&dpi=300")["result"]["contents"][0];
  EXPECT_EQ(image["mimeType"], "image/png");
  // These characters are the base64 form of the eight signature bytes that begin a PNG.
  EXPECT_TRUE(image["blob"].get<std::string>().starts_with("iVBORw0KGgo"));
  EXPECT_EQ(read("quarn://doc/1/page/1/image?dpi=0")["error"]["message"], "dpi must be between 1 and 600");
  // The slash at the end makes this a different resource, and it is not trimmed away.
  EXPECT_EQ(read("quarn://doc/1/info/")["error"]["message"], "unknown resource \"quarn://doc/1/info/\"");
}

TEST_F(DocTools, ReadingColours) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  Json white = value("view_reading_colors", {{"doc", 1}, {"mode", "white-on-black"}});
  // Objects compare by key and value, so the order of keys does not matter, but an extra or
  // missing key would fail.
  EXPECT_EQ(
      white,
      Json::parse(
          R"({"background":"#000000","line_art":true,"mode":"white-on-black","only_black":false,"text":"#ffffff"})"));
  // Changing only_black takes the setting away from the preset, so it is reported as custom
  // although white-on-black was asked for.
  EXPECT_EQ(
      value("view_reading_colors", {{"doc", 1}, {"mode", "white-on-black"}, {"only_black", true}})["mode"],
      "custom");
  // Colours are accepted in either case and given back in lower case.
  EXPECT_EQ(value("view_reading_colors",
                  {{"doc", 1}, {"mode", "custom"}, {"text", "#FF8800"}, {"background", "#112233"}})["text"],
            "#ff8800");
  // It works the other way round too: custom colours that match a preset are reported under the
  // preset's name.
  EXPECT_EQ(value("view_reading_colors",
                  {{"doc", 1}, {"mode", "custom"}, {"text", "#ffffff"}, {"background", "#000000"}})["mode"],
            "white-on-black");
  EXPECT_EQ(
      a.call("view_reading_colors", {{"doc", 1}, {"mode", "custom"}, {"text", "#ff8800"}}).error().message(),
      "custom needs background as #rrggbb");
  EXPECT_EQ(a.call("view_reading_colors",
                   {{"doc", 1}, {"mode", "custom"}, {"text", "ff8800"}, {"background", "#000000"}})
                .error()
                .message(),
            "invalid text colour \"ff8800\"; expected #rrggbb (six hex digits, e.g. #00ff00)");
  // Mode names are matched with their case, so Off is not off. Only the start is compared, leaving
  // the list of modes free to grow.
  EXPECT_TRUE(a.call("view_reading_colors", {{"doc", 1}, {"mode", "Off"}})
                  .error()
                  .message()
                  .starts_with("unknown mode \"Off\"; expected one of: off, "));
  // Turning the mode off wins over line_art: the true passed in comes back as false, and there is
  // no text colour.
  Json off = value("view_reading_colors", {{"doc", 1}, {"mode", "off"}, {"line_art", true}});
  EXPECT_TRUE(off["text"].is_null());
  EXPECT_EQ(off["line_art"], false);
  EXPECT_EQ(value("view_hide_text", {{"doc", 1}})["hidden"], true);
}

TEST_F(DocTools, TextInsideARectangle) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  // Td moves from the start of the current line, so Right starts at x 372 (72 + 300) on the same
  // baseline as Left.
  b.add_page("BT /F1 24 Tf 72 700 Td (Left) Tj 300 0 Td (Right) Tj ET");
  auto bytes = b.build();
  std::ofstream(dir / "columns.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  ASSERT_TRUE(a.call("doc_open", {{"path", "columns.pdf"}}));
  auto text = [&](Json rect) {
    return value("text_extract", {{"doc", 1}, {"rect", rect}})["pages"][0]["text"].get<std::string>();
  };
  // View space: points from the top-left corner, so the line sits near y 92.
  EXPECT_EQ(text({300, 0, 612, 200}), "Right");
  EXPECT_EQ(text({612, 200, 300, 0}), "Right");  // corners in any order
  EXPECT_EQ(text({0, 0, 250, 200}), "Left");
  EXPECT_EQ(text({0, 500, 612, 792}), "");  // no glyph centre inside
  // A null rect counts as none given, so the whole page is read.
  std::string both = value("text_extract", {{"doc", 1}, {"rect", nullptr}})["pages"][0]["text"];
  EXPECT_NE(both.find("Left"), std::string::npos);
  EXPECT_NE(both.find("Right"), std::string::npos);
  // The bad values are JSON text parsed inside the loop: too few numbers, a string, a string among
  // the numbers, too many numbers, and an object.
  const std::pair<const char*, const char*> bad_rects[] = {
      {"[0,0,10]", "rect must be an array of 4 numbers"},        {"\"x\"", "rect must be an array of 4 numbers"},
      {"[0,0,10,\"1\"]", "rect must be an array of 4 numbers"},        {"[0,0,10,10,10]", "rect must be an array of 4 numbers"},
      {"{}", "rect must be an array of 4 numbers"}};
  for (const auto& [bad, message] : bad_rects) {
    auto out = a.call("text_extract", {{"doc", 1}, {"rect", Json::parse(bad)}});
    ASSERT_FALSE(out) << bad;
    // The kind sets a wrong argument apart from work that went wrong, which the test with
    // unreadable bytes expects to be Failed.
    EXPECT_EQ(out.error().kind(), quarn_automation::error::ToolError::Kind::InvalidArgument) << bad;
    EXPECT_EQ(out.error().message(), message) << bad;
  }
}

// page_render draws from the document's render pool: repeated calls agree,
// and a call after an edit draws the edited document, not the parse made
// before it.
TEST_F(DocTools, PageRenderFollowsTheDocumentThroughEdits) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  auto size_of = [&](int page) {
    auto image = a.call("page_render", {{"doc", 1}, {"page", page}, {"dpi", 72}});
    EXPECT_TRUE(image) << image.error().message();
    // An ASSERT cannot be used in a lambda that returns a value, so a failed draw is recorded by
    // the EXPECT above and leaves here before image is dereferenced. No page measures 0 by 0, so
    // the caller's check fails too.
    if (!image) return std::pair<std::uint32_t, std::uint32_t>{0, 0};
    return std::pair{image->front().as_image()->width, image->front().as_image()->height};
  };
  auto first = a.call("page_render", {{"doc", 1}, {"page", 2}, {"dpi", 72}});
  auto again = a.call("page_render", {{"doc", 1}, {"page", 2}, {"dpi", 72}});
  ASSERT_TRUE(first && again);
  // Compares the encoded bytes and not just the size, so any difference between the two drawings
  // would show.
  EXPECT_EQ(first->front().as_image()->png, again->front().as_image()->png);
  EXPECT_EQ(size_of(2), std::pair(300u, 200u));
  ASSERT_TRUE(a.call("page_rotate", {{"doc", 1}, {"degrees", 90}, {"pages", {2}}}));
  // A quarter turn swaps 300 by 200 into 200 by 300; page 1 was not in the list and keeps its
  // size.
  EXPECT_EQ(size_of(2), std::pair(200u, 300u));
  EXPECT_EQ(size_of(1), std::pair(612u, 792u));

  // A comment added between calls shows in the next one, and undoing it
  // gives back the very image drawn before.
  auto png_of = [&](int page) {
    auto image = a.call("page_render", {{"doc", 1}, {"page", page}, {"dpi", 72}});
    EXPECT_TRUE(image) << image.error().message();
    // Two failed draws would compare equal as empty vectors, but the check above has already
    // marked the test as failed.
    return image ? image->front().as_image()->png : std::vector<std::uint8_t>{};
  };
  const auto plain = png_of(1);
  ASSERT_TRUE(a.call("comment_add",
                     {{"doc", 1}, {"page", 1}, {"type", "rectangle"}, {"rect", {100, 100, 300, 200}}}));
  const auto marked = png_of(1);
  EXPECT_NE(marked, plain);
  EXPECT_EQ(png_of(1), marked);
  EXPECT_EQ(png_of(2), png_of(2));
  // Takes back the latest edit, the comment, and not the rotation of page 2 made before it.
  ASSERT_TRUE(a.call("edit_undo", {{"doc", 1}}));
  EXPECT_EQ(png_of(1), plain);
}

TEST_F(DocTools, PagesThatCannotBeDrawnOrReadAreErrors) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  // The renderer cannot read what the session holds for the document.
  auto unreadable =
      std::make_shared<const quarn_cos::Contents>(quarn_testkit::to_bytes("%PDF-1.7\nnot a PDF\n"));
  // The document had to be opened from a good file, as doc_open refuses what is not a PDF. Both
  // sets of bytes are swapped so that neither text reading nor drawing can find the good ones.
  TestHook::display_bytes(a.session.documents.front()) = unreadable;
  TestHook::current_bytes(a.session.documents.front()) = unreadable;
  auto text = a.call("text_extract", {{"doc", 1}, {"pages", {2}}});
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind(), quarn_automation::error::ToolError::Kind::Failed);
  // The page number passes the range check, so the error comes from reading the page and names it
  // first.
  EXPECT_TRUE(text.error().message().starts_with("page 2: ")) << text.error().message();
  auto image = a.call("page_render", {{"doc", 1}, {"page", 2}});
  ASSERT_FALSE(image);
  EXPECT_TRUE(image.error().message().starts_with("page 2 could not be rendered: "))
      << image.error().message();
}

TEST_F(DocTools, PageRenderNeverShrinksOrInventsAPage) {
  quarn_testkit::PdfBuilder big;
  big.add_page("", 100000, 100000);
  auto bytes = big.build();
  std::ofstream(dir / "big.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // A page without a media box: no size of its own.
  quarn_testkit::PdfBuilder bare;
  // The page and the page tree refer to each other through Parent and Kids, so the tree's object
  // number is reserved first and its content set once the page's number is known.
  std::uint32_t pages = bare.reserve();
  std::uint32_t page = bare.add("<< /Type /Page /Parent " + std::to_string(pages) + " 0 R >>");
  bare.set(pages, "<< /Type /Pages /Kids [" + std::to_string(page) + " 0 R] /Count 1 >>");
  bare.set_root(bare.add("<< /Type /Catalog /Pages " + std::to_string(pages) + " 0 R >>"));
  bytes = bare.build();
  std::ofstream(dir / "bare.pdf", std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  // The order of these opens makes big.pdf document 1 and bare.pdf document 2.
  ASSERT_TRUE(a.call("doc_open", {{"path", "big.pdf"}}));
  ASSERT_TRUE(a.call("doc_open", {{"path", "bare.pdf"}}));

  // 100000 points at 72 dpi is past what the renderer draws: an error, not
  // a smaller picture passed off as the one asked for.
  auto huge = a.call("page_render", {{"doc", 1}, {"page", 1}, {"dpi", 72}});
  ASSERT_FALSE(huge);
  EXPECT_TRUE(huge.error().message().starts_with("page 1 could not be rendered: ")) << huge.error().message();
  auto tiny = a.call("page_render", {{"doc", 1}, {"page", 1}, {"dpi", 1}});
  ASSERT_TRUE(tiny) << tiny.error().message();
  // 100000 points at 1 dpi are 100000 / 72 = 1388.9 pixels, which comes out as 1389.
  EXPECT_EQ(tiny->front().as_image()->width, 1389u);

  // Without a media box the page is either drawn at the default letter size
  // or refused; never a blank square answered as success.
  auto plain = a.call("page_render", {{"doc", 2}, {"page", 1}, {"dpi", 72}});
  if (plain) {
    EXPECT_EQ(plain->front().as_image()->width, 612u);
    EXPECT_EQ(plain->front().as_image()->height, 792u);
  } else {
    EXPECT_TRUE(plain.error().message().starts_with("page 1 could not be rendered: "))
        << plain.error().message();
  }

}

namespace {

// Pixels clearly not white (a channel below 200) of a 72 dpi render inside
// a box of the displayed page, in points from its top left.
std::size_t inked(const quarn_automation::dispatch::Image& image, std::array<std::uint32_t, 4> box) {
  auto decoded = quarn_filters::codec::png::decode(image.png, std::uint64_t{1} << 28);
  // A picture that cannot be decoded, or has no three colour channels, counts as having no ink. A
  // count of 0 therefore proves little alone, and the test below pairs it with a second box of the
  // same picture that must have ink.
  if (!decoded || decoded->pixels.channels < 3) return 0;
  const auto& px = decoded->pixels;
  std::size_t n = 0;
  // The box is left, top, right, bottom, with right and bottom left out and both cut to the
  // picture, so a box reaching past the edge reads no pixel outside it.
  for (std::uint32_t y = box[1]; y < std::min(box[3], px.height); ++y)
    for (std::uint32_t x = box[0]; x < std::min(box[2], px.width); ++x) {
      // Rows lie one after another. At x 72, y 62 in a picture 612 wide with 3 channels the offset
      // is (62 * 612 + 72) * 3 = 114048. The cast comes first so that the product is worked out in
      // size_t.
      const auto* p = &px.data[(static_cast<std::size_t>(y) * px.width + x) * px.channels];
      // The darkest channel decides: pure red (255, 0, 0) counts because of its zeros, while a
      // faint edge of (220, 220, 220) does not.
      if (std::min({p[0], p[1], p[2]}) < 200) ++n;
    }
  return n;
}

}  // namespace

// The backgrounds an inline editor draws behind a paragraph or an added
// text being retyped: the page without it, the document itself unchanged.
TEST_F(DocTools, PageRenderDrawsEditorBackgrounds) {
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  const auto* schema = quarn_automation::tools::find("page_render");
  ASSERT_TRUE(schema);
  EXPECT_TRUE(schema->input_schema["properties"].contains("hide_text_block"));
  EXPECT_TRUE(schema->input_schema["properties"].contains("hide_added_text"));
  value("page_add_text", {{"doc", 1}, {"page", 1}, {"text", "Added words"}, {"at", {72, 300}}, {"size", 24}});
  // Taken after the text is added and before anything is hidden, so the later comparison covers
  // just the drawing calls.
  const Json summary = value("doc_list", Json::object());
  // The paragraph's baseline is 92 points from the top (792 - 700), with the letters rising above
  // it, so rows 62 to 100 hold it. The added text starts at 72, 300. The boxes do not overlap, so
  // hiding one text can be told from hiding the other.
  const std::array<std::uint32_t, 4> paragraph{72, 62, 260, 100}, added{72, 300, 260, 336};
  auto draw = [&](Json extra) {
    Json args = {{"doc", 1}, {"page", 1}, {"dpi", 72}};
    // Keys in extra replace those already in args and new ones are added.
    args.update(extra);
    auto out = a.call("page_render", args);
    EXPECT_TRUE(out) << extra.dump() << ": " << out.error().message();
    return out ? *out->front().as_image() : quarn_automation::dispatch::Image{};
  };
  const auto plain = draw(Json::object());
  ASSERT_GT(inked(plain, paragraph), 50u);
  ASSERT_GT(inked(plain, added), 50u);
  const auto without_paragraph = draw({{"hide_text_block", 1}});
  EXPECT_EQ(inked(without_paragraph, paragraph), 0u);
  EXPECT_GT(inked(without_paragraph, added), 50u);
  const auto without_added = draw({{"hide_added_text", 1}});
  EXPECT_GT(inked(without_added, paragraph), 50u);
  EXPECT_EQ(inked(without_added, added), 0u);
  // Nothing of either reached the document.
  EXPECT_EQ(value("doc_list", Json::object()), summary);
  // The same bytes as before also show that the hidden versions are not kept for later plain
  // draws.
  EXPECT_EQ(draw(Json::object()).png, plain.png);

  const std::pair<Json, const char*> refusals[] = {
      {{{"hide_text_block", 1}, {"hide_added_text", 1}}, "choose only one of hide_text_block and hide_added_text"},
      {{{"hide_text_block", 2.5}}, "hide_text_block must be an integer"},
      {{{"hide_added_text", "1"}}, "hide_added_text must be an integer"},
      {{{"hide_text_block", 1}, {"dpi", 0.5}}, "dpi must be between 1 and 600"},
  };
  for (const auto& [extra, sentence] : refusals) {
    Json args = {{"doc", 1}, {"page", 1}};
    args.update(extra);
    EXPECT_EQ(refused("page_render", args), sentence) << extra.dump();
  }
  // One text was added to the page, so number 2 does not exist, and neither does block 9. Any
  // refusal will do here; its wording is left open.
  EXPECT_NE(refused("page_render", {{"doc", 1}, {"page", 1}, {"hide_text_block", 9}}), "");
  EXPECT_NE(refused("page_render", {{"doc", 1}, {"page", 1}, {"hide_added_text", 2}}), "");
}

TEST_F(DocTools, ResourcesReadThroughTheToolsOfThisBuild) {
  quarn_automation::mcp::McpServer s(std::move(a), false);
  ASSERT_TRUE(s.automation.call("doc_open", {{"path", "in.pdf"}}));
  auto rpc = [&](std::string method, std::string params) {
    // Both parts are pasted in as they are, so params must already be valid JSON.
    return Json::parse(*s.handle_line(R"({"jsonrpc":"2.0","id":1,"method":")" + method + R"(","params":)" + params + "}"));
  };
  auto read = [&](std::string uri) { return rpc("resources/read", R"({"uri":")" + uri + "\"}"); };

  // The open document is listed although the listing tool is not built.
  Json listed = rpc("resources/list", "{}")["result"]["resources"];
  std::vector<std::string> uris;
  for (const auto& r : listed) uris.push_back(r["uri"]);
  // The order counts as well: information, text and one image per page for document 1, followed by
  // the two entries that carry no document id.
  EXPECT_EQ(uris, (std::vector<std::string>{"quarn://doc/1/info", "quarn://doc/1/text",
                                            "quarn://doc/1/page/1/image", "quarn://doc/1/page/2/image",
                                            "quarn://document", "quarn://commands"}));
  EXPECT_EQ(listed[0]["name"], "in.pdf (information)");

  Json info = read("quarn://doc/1/info")["result"]["contents"][0];
  EXPECT_EQ(info["mimeType"], "application/json");
  // The content is JSON carried inside a string, so it has to be parsed a second time after the
  // reply itself.
  Json report = Json::parse(info["text"].get<std::string>());
  EXPECT_EQ(report["document"]["doc"], 1);
  EXPECT_EQ(report["pages"].size(), 2u);
  // The report is written with line breaks and an indent of two spaces, not on one line.
  EXPECT_TRUE(info["text"].get<std::string>().starts_with("{\n  \""));
  EXPECT_EQ(read("quarn://doc/7/info")["error"]["message"], "no open document with id 7 (see doc_list)");

  Json commands = Json::parse(read("quarn://commands")["result"]["contents"][0]["text"].get<std::string>());
  ASSERT_TRUE(commands["commands"].is_array());
  // The position of file.open in the table is not assumed. Without this flag the checks in the
  // loop would be skipped silently if the command were gone.
  bool open = false;
  // Every command of the table, each with the tool that carries it out or null.
  EXPECT_EQ(commands["commands"].size(), quarn_engine::commands::kCommandCount);
  for (const auto& c : commands["commands"]) {
    if (c["id"] == "file.open") {
      open = true;
      EXPECT_EQ(c["tool"], "doc_open");
      EXPECT_EQ(c["params"], quarn_automation::tools::find("doc_open")->input_schema);
    }
  }
  EXPECT_TRUE(open);

  // A resolution that is not plain decimal leaves page_render's default of
  // 96 dpi; a plain one is passed on, and refused there when out of range.
  struct Case {
    std::string query;
    std::optional<double> dpi;  // none: refused with the range message
  };
  // 0x48 is 72 in hexadecimal and %2072 is a space followed by 72, so a looser reading would draw
  // both at 72 dpi and not at 96. 1e999 is too large for a double. 7.2e1 is plain decimal for 72,
  // and -72 is plain too, so it reaches the tool and is refused there.
  const Case cases[] = {{"", 96},
                        {"?dpi=0x48", 96},
                        {"?dpi=%2072", 96},
                        {"?dpi=", 96},
                        {"?dpi=inf", 96},
                        {"?dpi=1e999", 96},
                        {"?dpi=72", 72},
                        {"?dpi=7.2e1", 72},
                        {"?dpi=-72", std::nullopt},
                        {"?dpi=0", std::nullopt}};
  for (const auto& c : cases) {
    Json out = read("quarn://doc/1/page/1/image" + c.query);
    if (!c.dpi) {
      EXPECT_EQ(out["error"]["message"], "dpi must be between 1 and 600") << c.query;
      continue;
    }
    // The expected picture is drawn by the tool at the wanted dpi, so equal base64 text shows
    // which resolution the resource used.
    auto drawn = s.automation.call("page_render", {{"doc", 1}, {"page", 1}, {"dpi", *c.dpi}});
    ASSERT_TRUE(drawn);
    EXPECT_EQ(out["result"]["contents"][0]["blob"],
              quarn_automation::mcp::base64(drawn->front().as_image()->png))
        << c.query;
  }
}

namespace {

// Binary mode keeps each byte as it is, line ends and NULs included, so two results can be
// compared exactly. A file that cannot be opened gives an empty string.
std::string file_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

TEST_F(DocTools, NewOutputsNeverReplaceAnExistingFile) {
  // The same bytes under a second path: two inputs that differ by file and not by content.
  fs::copy_file(dir / "in.pdf", dir / "other.pdf");
  for (const char* name : {"taken.pdf", "taken.txt", "taken.xfdf", "taken.csv", "taken.html", "taken.json",
                           "in-page1.pdf"})
    std::ofstream(dir / name) << "keep";
  // The stream is a temporary closed at the end of the statement, so the file is complete before a
  // tool reads it.
  std::ofstream(dir / "answers.xfdf") << R"(<?xml version="1.0"?><xfdf xmlns="http://ns.adobe.com/xfdf/">)"
                                      << R"(<fields><field name="A"><value>1</value></field></fields></xfdf>)";
  // The refusals below name these ids: in.pdf belongs to document 1 and other.pdf to document 2.
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  ASSERT_TRUE(a.call("doc_open", {{"path", "other.pdf"}}));
  const std::string exists = "output already exists; refusing to replace it: ";
  struct Case {
    const char* tool;
    Json args;
    std::string message;  // the whole message, or its start when it ends in ": "
    const char* kept;     // the file that must be left as it was
  };
  // There are three reasons to refuse: the output is an input, is the file of an open document, or
  // exists already. In the doc_combine case in.pdf is both an input and the file of document 1,
  // and the sentence about inputs is the one given.
  const Case cases[] = {
      {"doc_combine",
       {{"paths", {"in.pdf", "other.pdf"}}, {"out", "in.pdf"}},
       "output in.pdf names an input file; choose a separate output path",
       "in.pdf"},
      {"doc_create_multiple",
       {{"paths", {"other.pdf"}}, {"out", "other.pdf"}},
       "output other.pdf names an input file; choose a separate output path",
       "other.pdf"},
      {"doc_reduce", {{"doc", 1}, {"path", "taken.pdf"}}, exists + "taken.pdf", "taken.pdf"},
      {"comments_summarize",
       {{"doc", 1}, {"out", "in.pdf"}},
       "output in.pdf is the file of open document 1; choose a separate output path",
       "in.pdf"},
      {"doc_print",
       {{"doc", 1}, {"path", "in.pdf"}},
       "output in.pdf names an input file; choose a separate output path",
       "in.pdf"},
      {"accessibility_review_html",
       {{"before", 1}, {"after", 2}, {"path", "other.pdf"}},
       "output other.pdf is the file of open document 2; choose a separate output path",
       "other.pdf"},
      {"form_merge_data",
       {{"paths", {"answers.xfdf"}}, {"path", "answers.xfdf"}},
       "output answers.xfdf names an input file; choose a separate output path",
       "answers.xfdf"},
  };
  for (const auto& c : cases) {
    // A tool the dispatcher does not offer is passed over, so the table may list tools that are
    // not in each build.
    if (!quarn_automation::dispatch::available(c.tool)) continue;
    // Read just before the call, so each case compares the file with its own starting state.
    const std::string before = file_text(dir / c.kept);
    auto out = a.call(c.tool, c.args);
    ASSERT_FALSE(out) << c.tool << " " << c.args.dump();
    if (c.message.ends_with(": "))
      EXPECT_TRUE(out.error().message().starts_with(c.message)) << c.tool << ": " << out.error().message();
    else
      EXPECT_EQ(out.error().message(), c.message) << c.tool << " " << c.args.dump();
    EXPECT_EQ(file_text(dir / c.kept), before) << c.tool << " " << c.args.dump();
  }
  // Refused before any work: nothing was opened, written or changed.
  EXPECT_EQ(a.session.documents.size(), 2u);
  EXPECT_FALSE(fs::exists(dir / "in-page2.pdf"));
  EXPECT_EQ(value("doc_info", {{"doc", 1}})["pages"].size(), 2u);

  // A link to an input is that input.
  fs::create_symlink(dir / "in.pdf", dir / "link.pdf");
  // The link is recognised by the file it leads to, but the message repeats the path as the caller
  // gave it.
  EXPECT_EQ(
      a.call("doc_combine", {{"paths", {"in.pdf", "other.pdf"}}, {"out", "link.pdf"}}).error().message(),
      "output link.pdf names an input file; choose a separate output path");
  // The link itself must survive as well, not be replaced by a regular file of that name.
  EXPECT_TRUE(fs::is_symlink(dir / "link.pdf"));
  // A new name is written, its missing folders made.
  Json combined = value("doc_combine", {{"paths", {"in.pdf", "other.pdf"}}, {"out", "new/both.pdf"}});
  // Only the last part is compared, which leaves open how the folder is written in the answer.
  EXPECT_EQ(fs::path(combined["path"].get<std::string>()).filename(), "both.pdf");
  EXPECT_TRUE(fs::is_regular_file(dir / "new" / "both.pdf"));
}

TEST_F(DocTools, SaveOverAnotherOpenDocumentIsRefusedInPlaceIsAllowed) {
  fs::copy_file(dir / "in.pdf", dir / "other.pdf");
  ASSERT_TRUE(a.call("doc_open", {{"path", "in.pdf"}}));
  ASSERT_TRUE(a.call("doc_open", {{"path", "other.pdf"}}));
  const std::string original = file_text(dir / "in.pdf");
  // Document 2 may not be saved over the file that document 1 is open on, even though both files
  // hold the same bytes.
  EXPECT_EQ(a.call("doc_save", {{"doc", 2}, {"path", "in.pdf"}}).error().message(),
            "output in.pdf is the file of open document 1; choose a separate output path");
  EXPECT_EQ(file_text(dir / "in.pdf"), original);

  // In place, by path or without one, an edit is appended to the file as it
  // was, and the answer says so; a forced full rewrite says it is not.
  ASSERT_TRUE(a.call("doc_set_info", {{"doc", 1}, {"key", "Title"}, {"value", "First"}}));
  Json by_path = value("doc_save", {{"doc", 1}, {"path", "in.pdf"}});
  EXPECT_EQ(by_path["incremental"], true);
  const std::string first = file_text(dir / "in.pdf");
  // The old file must be an exact prefix of the new one, which holds only if the change was added
  // at the end and nothing before it was rewritten.
  EXPECT_TRUE(first.starts_with(original));
  EXPECT_GT(first.size(), original.size());
  ASSERT_TRUE(a.call("doc_set_info", {{"doc", 1}, {"key", "Title"}, {"value", "Second"}}));
  // Without a path the document goes back to its own file. The prefix is now the file left by the
  // first save, so the second change is appended after the first.
  EXPECT_EQ(value("doc_save", {{"doc", 1}})["incremental"], true);
  EXPECT_TRUE(file_text(dir / "in.pdf").starts_with(first));
  ASSERT_TRUE(a.call("doc_set_info", {{"doc", 1}, {"key", "Title"}, {"value", "Third"}}));
  // The same kind of edit to the same file, so the full flag alone makes the answer change to
  // false.
  EXPECT_EQ(value("doc_save", {{"doc", 1}, {"full", true}})["incremental"], false);
}

TEST_F(DocTools, CombineOntoItsOwnInputOverMcpLeavesItUnchanged) {
  fs::copy_file(dir / "in.pdf", dir / "other.pdf");
  const std::string before = file_text(dir / "in.pdf");
  quarn_automation::mcp::McpServer s(std::move(a), false);
  Json reply = Json::parse(*s.handle_line(
      R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"doc_combine","arguments":{"paths":["in.pdf","other.pdf"],"out":"in.pdf"}}})"));
  // A tool's refusal comes back as a normal result marked isError with the sentence as its
  // content, whereas a failed resources/read in the tests above answers with a JSON-RPC error.
  EXPECT_EQ(reply["result"]["isError"], true);
  EXPECT_EQ(reply["result"]["content"][0]["text"],
            "output in.pdf names an input file; choose a separate output path");
  EXPECT_EQ(file_text(dir / "in.pdf"), before);
}

}  // namespace QUARN_TEST_FILE
