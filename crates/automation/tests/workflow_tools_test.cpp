// text_script: a paragraph's characters turned into their superscript or
// subscript forms through text_edit, one undo step, checked in the saved
// file's text.

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include <filesystem>

#include "quarn_testkit/form.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "tool_fixture.hpp"

namespace QUARN_TEST_FILE {

using Json = nlohmann::json;

namespace {

// Tests run on one page with two paragraphs: "H2O" is paragraph 1 and has a digit to lower, "qq q"
// is paragraph 2 and gives the tool nothing to raise. They vary the call through args and check
// the outcome through saved_text.
class TextScriptTool : public quarn_automation_test::ToolFixture {
 protected:
  void SetUp() override {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    b.add_page("BT /F1 14 Tf 72 700 Td (H2O) Tj ET BT /F1 14 Tf 72 500 Td (qq q) Tj ET");
    write("water.pdf", b.build());
    doc = open_doc("water.pdf");
    // The answer is dropped, but value records a failure if the listing is refused, so a broken
    // setup shows before any text_script call. The paragraph numbers and byte offsets in the tests
    // refer to this listing.
    value("text_paragraphs", {{"doc", doc}, {"page", 1}});
  }
  Json args(Json extra) {
    Json out{{"doc", doc}, {"page", 1}, {"paragraph", 1}, {"script", "subscript"}};
    // update overwrites keys that are already there: {"range", {1, 2}} adds a range to the default
    // subscript call on paragraph 1, while {"paragraph", 2} takes the place of the 1.
    out.update(extra);
    return out;
  }
  // Checks what reached the file and not just the open document: the save goes to the root folder
  // and pdftotext prints it to standard output. If pdftotext can't be started the result is empty,
  // which fails the callers' searches.
  std::string saved_text(const char* name) {
    value("doc_save", {{"doc", doc}, {"path", name}});
    std::string out;
    if (FILE* p = ::popen(("pdftotext '" + (dir / name).string() + "' -").c_str(), "r")) {
      char buf[1024];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  int doc = 0;
};

}  // namespace

TEST_F(TextScriptTool, RefusalsNameTheirArgument) {
  // The 3 is the length in bytes of "H2O", so valid offsets run from 0 to 3 with the end
  // exclusive.
  const std::string range_message =
      "range must be [start, end]: UTF-8 byte offsets of the paragraph's editor_text (from text_paragraphs) with "
      "start < end <= 3";
  // The range cases are an empty one (3 to 3), an end past the text (4), a start after the end,
  // one offset, three offsets and a negative start. The last case is well formed but has nothing
  // to raise in paragraph 2, and that is a refusal too, not a success without a change.
  const std::pair<Json, std::string> cases[] = {
      {args({{"script", "Superscript"}}), "unknown script \"Superscript\" (superscript, subscript)"},
      {args({{"range", {3, 3}}}), range_message},
      {args({{"range", {0, 4}}}), range_message},
      {args({{"range", {2, 1}}}), range_message},
      {args({{"range", {0}}}), range_message},
      {args({{"range", {1, 2, 3}}}), range_message},
      {args({{"range", {-1, 3}}}), range_message},
      {args({{"paragraph", 2}, {"script", "superscript"}}),
       "nothing to change: no character of the text has a superscript form"},
  };
  for (const auto& [call, message] : cases) EXPECT_EQ(refused("text_script", call), message) << call.dump();
  // None of the refused calls may have touched the document. Index 0 is enough because the fixture
  // opens a single one.
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false);
}

TEST_F(TextScriptTool, SubscriptIsOneUndoStep) {
  // Offsets 1 to 2 cover the "2" alone, so H and O have to come back as they were.
  Json out = value("text_script", args({{"range", {1, 2}}}));
  ASSERT_TRUE(out.is_object()) << out.dump();
  EXPECT_EQ(out["script"], "subscript");
  EXPECT_EQ(out["paragraph"]["text"], "H\u2082O") << out.dump();
  EXPECT_NE(saved_text("sub.pdf").find("H\u2082O"), std::string::npos);
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["undo"], "Edit text");
  // One undo has to restore the plain digit; an edit recorded as several steps would leave part of
  // it in the next saved file. The save in between must not clear the undo history either.
  value("edit_undo", {{"doc", doc}});
  EXPECT_NE(saved_text("back.pdf").find("H2O"), std::string::npos);
}

namespace {

// Names and values enter the markup as they are, so callers pass no & or < in either and no double
// quote in a name. Quotes in a value are fine, since it is element text.
std::string xfdf(const std::vector<std::pair<std::string, std::string>>& fields) {
  std::string out = R"(<?xml version="1.0" encoding="UTF-8"?><xfdf xmlns="http://ns.adobe.com/xfdf/"><fields>)";
  for (const auto& [name, value] : fields) out += "<field name=\"" + name + "\"><value>" + value + "</value></field>";
  return out + "</fields></xfdf>";
}

class MergeTool : public quarn_automation_test::ToolFixture {};

}  // namespace

TEST_F(MergeTool, UnionOfColumnsOneRowPerFileFormulasGuarded) {
  write("a.xfdf", xfdf({{"A", "=1+1"}, {"B", "say \"hi\""}}));
  write("b.xfdf", xfdf({{"B", "-5"}, {"C", "-x"}}));
  Json out = value("form_merge_data", {{"paths", {"a.xfdf", "b.xfdf"}}, {"path", "report.csv"}});
  EXPECT_EQ(out["columns"], 3);
  EXPECT_EQ(out["rows"], 2);
  std::ifstream in(dir / "report.csv", std::ios::binary);
  const std::string csv{std::istreambuf_iterator<char>(in), {}};
  // A field that a file lacks leaves an empty cell: the first row ends in a comma for C, the
  // second starts with one for A. "=1+1" and "-x" get a leading apostrophe so that a spreadsheet
  // takes them as text, while "-5", a plain number, stays bare. The value with quotes is wrapped
  // in quotes and its own are doubled.
  EXPECT_EQ(csv, "A,B,C\n'=1+1,\"say \"\"hi\"\"\",\n,-5,'-x\n");
}

TEST_F(MergeTool, AnUnreadableInputWritesNothing) {
  write("a.xfdf", xfdf({{"A", "1"}}));
  write("c.xfdf", xfdf({{"C", "3"}}));
  // The missing file sits between two good ones, so a table written row by row would already exist
  // when the failure comes.
  const std::string message =
      refused("form_merge_data", {{"paths", {"a.xfdf", "missing.xfdf", "c.xfdf"}}, {"path", "out.csv"}});
  EXPECT_NE(message.find("missing.xfdf"), std::string::npos) << message;
  EXPECT_FALSE(std::filesystem::exists(dir / "out.csv"));
  // The output path is read only once every input was merged.
  EXPECT_EQ(refused("form_merge_data", {{"paths", {"a.xfdf"}}}), "missing argument path");
}

// Every input is read before any is merged: an input over the 512 MiB a
// file may hold is refused by its size before any of it is read, and a file
// that can't be read is reported ahead of an earlier file's bad data.
TEST_F(MergeTool, EveryInputIsReadBeforeAnyIsMerged) {
  write("a.xfdf", xfdf({{"A", "1"}}));
  {
    // The stream is a temporary that closes at the end of the statement, so its bytes are written
    // before resize_file changes the size.
    std::ofstream(dir / "big.xfdf", std::ios::binary) << xfdf({{"B", "2"}});
  }
  // 512 << 20 is 536870912 bytes, the most an input may hold; one byte more gives the smallest
  // size that is refused.
  std::filesystem::resize_file(dir / "big.xfdf", (std::uint64_t{512} << 20) + 1);  // sparse: no disk taken
  EXPECT_EQ(refused("form_merge_data", {{"paths", {"a.xfdf", "big.xfdf"}}, {"path", "big.csv"}}),
            "big.xfdf: input exceeds 512 MiB");
  EXPECT_FALSE(std::filesystem::exists(dir / "big.csv"));

  const std::string junk = "neither FDF, PDF nor XFDF";
  write("bad.xfdf", junk);
  // Asks the reader itself for its message on this text, so the expectation further down follows
  // its wording. The ASSERT ends the test if the text is accepted, because taken would then have
  // no error to read.
  const auto taken = quarn_xfdf::data_values(std::span(reinterpret_cast<const std::uint8_t*>(junk.data()), junk.size()));
  ASSERT_FALSE(taken);
  // bad.xfdf comes earlier in the list, yet the missing file is the one named; merging each file
  // as soon as it was read would report bad.xfdf instead.
  const std::string missing =
      refused("form_merge_data", {{"paths", {"a.xfdf", "bad.xfdf", "missing.xfdf"}}, {"path", "bad.csv"}});
  EXPECT_TRUE(missing.starts_with("missing.xfdf not found")) << missing;
  // The size limit belongs to the reading pass too, so it also comes ahead of the bad data.
  EXPECT_EQ(refused("form_merge_data", {{"paths", {"a.xfdf", "bad.xfdf", "big.xfdf"}}, {"path", "bad.csv"}}),
            "big.xfdf: input exceeds 512 MiB");
  // With every input readable, the first one whose data can't be read ends the merge.
  EXPECT_EQ(refused("form_merge_data", {{"paths", {"a.xfdf", "bad.xfdf", "bad.xfdf"}}, {"path", "bad.csv"}}),
            "bad.xfdf: " + taken.error().message());
  EXPECT_FALSE(std::filesystem::exists(dir / "bad.csv"));
}

namespace {
class ScriptTool : public quarn_automation_test::ToolFixture {};
}  // namespace

// A calculate script joins the calculation order; removing it takes the
// field out again; each is one undo step, refused events change nothing.
TEST_F(ScriptTool, CalculateScriptJoinsAndLeavesTheOrder) {
  quarn_testkit::FormBuilder form;
  form.text("A", "1");
  form.text("Total", "");
  write("form.pdf", form.bytes());
  const int doc = open_doc("form.pdf");
  // Whether the saved file's calculation order names a field.
  int saves = 0;
  // Each call saves under a new name, saved1.pdf, then saved2.pdf, and searches qpdf's
  // uncompressed form, where dictionaries are readable text. The answer is false for an absent or
  // empty order and also when qpdf gives no output, so the true answer expected first is what
  // shows that the search works.
  auto calculates = [&] {
    const std::string name = "saved" + std::to_string(++saves) + ".pdf";
    value("doc_save", {{"doc", doc}, {"path", name}});
    std::string out;
    const std::string command =
        "qpdf --qdf --object-streams=disable '" + (dir / name).string() + "' - 2>/dev/null";
    if (FILE* p = ::popen(command.c_str(), "r")) {
      char buf[4096];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    const auto at = out.find("/CO [");
    if (at == std::string::npos) return false;
    // Steps over the five characters of "/CO [" and the blanks after them. "/CO [ 7 0 R ]" then
    // stops at the 7 and counts as filled, "/CO [ ]" stops at the bracket and does not.
    const auto next = out.find_first_not_of(" \n", at + 5);
    return next != std::string::npos && out[next] != ']';
  };
  // Event names are matched with their case: "Keystroke" is refused although "keystroke" is in the
  // list.
  EXPECT_EQ(refused("form_set_script", {{"doc", doc}, {"field", "Total"}, {"event", "Keystroke"}, {"script", "x"}}),
            "unknown field event \"Keystroke\" (keystroke, format, validate, calculate, mouse_up)");
  // The field is looked for before the event.
  EXPECT_EQ(refused("form_set_script", {{"doc", doc}, {"field", "Nope"}, {"event", "Keystroke"}}),
            "there is no field named \"Nope\"");
  EXPECT_EQ(refused("form_set_script", {{"doc", doc}, {"event", "calculate"}}), "missing argument field");
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false);

  Json out = value("form_set_script",
                   {{"doc", doc}, {"field", "Total"}, {"event", "calculate"}, {"script", "event.value = 2;"}});
  EXPECT_EQ(out, (Json{{"console", Json::array()}, {"errors", Json::array()}, {"event", "calculate"}, {"field", "Total"}}));
  EXPECT_TRUE(calculates());
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["undo"], "Edit script of Total");

  // Leaving out the script argument removes the script that was set.
  value("form_set_script", {{"doc", doc}, {"field", "Total"}, {"event", "calculate"}});
  EXPECT_FALSE(calculates());
}

namespace {

class ActionTools : public quarn_automation_test::ToolFixture {
 protected:
  // Takes a whole path, since the outputs lie in folders below the root. The result is empty when
  // pdftotext can't be started.
  std::string text_of(const std::filesystem::path& file) {
    std::string out;
    if (FILE* p = ::popen(("pdftotext '" + file.string() + "' -").c_str(), "r")) {
      char buf[1024];
      std::size_t n;
      while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
      ::pclose(p);
    }
    return out;
  }
  // Each page holds just the word "body", so a page number found in an output must come from a
  // step.
  quarn_testkit::Bytes pages(int count) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    for (int i = 0; i < count; ++i) b.add_page("BT /F1 12 Tf 72 700 Td (body) Tj ET");
    return b.build();
  }
};

}  // namespace

TEST_F(ActionTools, ListsFiveActionsAndTwelveSteps) {
  Json out = value("action_list", Json::object());
  // The sizes are asserted first because the checks below read entries by position.
  ASSERT_EQ(out["actions"].size(), 5u);
  ASSERT_EQ(out["steps"].size(), 12u);
  const char* names[] = {"Prepare for Distribution", "Optimize Scanned Documents", "Add Page Numbers",
                         "Mark as Confidential", "Sanitize Documents"};
  for (std::size_t i = 0; i < std::size(names); ++i) EXPECT_EQ(out["actions"][i]["name"], names[i]);
  EXPECT_EQ(out["actions"][2]["steps"], (Json::array({Json{{"arg", "Page <<1>> of <<n>>"}, {"step", "add_footer"}}})));
  EXPECT_EQ(out["actions"][0]["steps"][0]["arg"], nullptr);
  EXPECT_EQ(out["steps"][7]["step"], "add_header");
  EXPECT_EQ(out["steps"][8]["step"], "add_footer");
  int with_arg = 0;
  // A bool adds as 0 or 1, so the sum counts the steps that take an argument.
  for (const auto& s : out["steps"]) with_arg += s["takes_arg"].get<bool>();
  EXPECT_EQ(with_arg, 5);
}

TEST_F(ActionTools, RunNeverReplacesAndFailsPerFile) {
  write("x.pdf", pages(2));
  std::filesystem::create_directories(dir / "out");
  write("out/x.pdf", "already here");
  // The action is given in lower case and still found. gone.pdf does not exist: its failure
  // belongs to its own entry, and the call as a whole succeeds.
  Json out = value("action_run", {{"action", "add page numbers"}, {"folder", "out"}, {"paths", {"x.pdf", "gone.pdf"}}});
  EXPECT_EQ(out["action"], "Add Page Numbers");
  ASSERT_EQ(out["files"].size(), 2u);
  const Json& written = out["files"][0];
  ASSERT_TRUE(written.contains("output")) << out.dump();
  // out/x.pdf is taken, so numbering starts at 2 and the existing file keeps its content, as read
  // back below.
  EXPECT_TRUE(written["output"].get<std::string>().ends_with("x (2).pdf")) << written.dump();
  EXPECT_EQ(written["log"], (Json::array({"Add footer"})));
  // The action's footer pattern "Page <<1>> of <<n>>" becomes "Page 1 of 2" on the first of the
  // two pages.
  EXPECT_NE(text_of(dir / "out" / "x (2).pdf").find("Page 1 of 2"), std::string::npos);
  std::ifstream kept(dir / "out" / "x.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "already here");
  EXPECT_TRUE(out["files"][1].contains("error")) << out.dump();
  EXPECT_EQ(out["files"][1]["path"], "gone.pdf");

  // A taken name of another extension falls back to "{stem}.pdf" first.
  write("y.PDF", pages(1));
  // This needs a file system that tells y.PDF from y.pdf; otherwise the fallback name would be
  // taken as well.
  write("out/y.PDF", "already here");
  out = value("action_run", {{"steps", Json::array()}, {"folder", "out"}, {"paths", {"y.PDF"}}});
  ASSERT_EQ(out["files"].size(), 1u);
  EXPECT_TRUE(out["files"][0]["output"].get<std::string>().ends_with("/y.pdf")) << out.dump();

  // Names match whatever the case of their letters.
  out = value("action_run", {{"action", "sanitize documents"}, {"folder", "out"}, {"paths", {"x.pdf"}}});
  EXPECT_EQ(out["action"], "Sanitize Documents");
  EXPECT_EQ(out["files"][0]["log"], (Json::array({"Sanitize document"})));

  // Ignoring case does not extend to part of a name: "Sanitize" alone does not select "Sanitize
  // Documents".
  EXPECT_EQ(refused("action_run", {{"action", "Sanitize"}, {"folder", "out"}, {"paths", {"x.pdf"}}}),
            "no built-in action \"Sanitize\"");
  EXPECT_EQ(refused("action_run", {{"steps", {{{"step", "Sanitize"}}}}, {"folder", "out"}, {"paths", {"x.pdf"}}}),
            "unknown step \"Sanitize\"");
}

TEST_F(ActionTools, AnEmptyListStillMakesTheFolder) {
  // Both levels of the folder are made although there is no file to put in it. A run given by
  // steps instead of an action is reported as "Custom".
  const Json out = value("action_run", {{"steps", Json::array()}, {"folder", "made/here"}, {"paths", Json::array()}});
  EXPECT_EQ(out, (Json{{"action", "Custom"}, {"files", Json::array()}}));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "made" / "here"));
}

// Every name taken: the input's own and "x.pdf" to "x (9999).pdf". The
// name the call gives up on is "x.pdf", whatever the input's extension.
TEST_F(ActionTools, WithEveryNameTakenTheCallNamesTheFirstFallback) {
  std::filesystem::create_directories(dir / "full");
  write("full/x.txt", pages(1));
  write("full/x.pdf", "taken");
  // Each temporary stream leaves an empty file behind. These 9998 names, with x.txt and x.pdf, use
  // up all 10000 candidates.
  for (int n = 2; n <= 9999; ++n) std::ofstream(dir / "full" / ("x (" + std::to_string(n) + ").pdf"));
  // The input lies in the output folder, so it occupies its own name. Running out of names refuses
  // the whole call, unlike a missing input, which is an error of one file.
  EXPECT_EQ(refused("action_run", {{"steps", Json::array()}, {"folder", "full"}, {"paths", {"full/x.txt"}}}),
            (dir / "full" / "x.pdf").string() + ": no unused output name available");
  std::ifstream kept(dir / "full" / "x.pdf");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "taken");
}

TEST_F(ActionTools, ScriptStepsFollowTheJavaScriptSwitch) {
  write("x.pdf", pages(1));
  // With scripts switched off the run itself is still accepted; the step fails for the file, and
  // the error starts with the step's label.
  value("js_enabled", {{"enabled", false}});
  Json out = value("action_run", {{"steps", {{{"step", "run_javascript"}, {"arg", "var a = 1;"}}}},
                                  {"folder", "js"},
                                  {"paths", {"x.pdf"}}});
  ASSERT_EQ(out["files"].size(), 1u);
  EXPECT_TRUE(out["files"][0].contains("error")) << out.dump();
  EXPECT_TRUE(out["files"][0]["error"].get<std::string>().starts_with("Run a JavaScript: ")) << out.dump();
}

namespace {
class FieldActionsTool : public quarn_automation_test::ToolFixture {};
}  // namespace

// Each trigger's action in trigger order under its kind key; a script set
// for a button's mouse-up shows up there; an unknown name is refused.
TEST_F(FieldActionsTool, ListsEachTriggersAction) {
  quarn_testkit::FormBuilder form;
  form.text("A", "1");
  // The triggers under /AA stand in the order blur, exit, focus, while the listing below gives
  // exit, focus, blur, so the answer can't just follow the dictionary. /Hide with /H false has to
  // be listed as "show".
  form.raw(
      "/T (Go) /FT /Btn /Ff 65536 /Rect [10 10 60 30] /A << /S /URI /URI (https://example.com/) >> "
      "/AA << /Bl << /S /ResetForm /Fields [(A)] >> /X << /S /Named /N /NextPage >> "
      "/Fo << /S /Hide /T [(A)] /H false >> >>");
  write("buttons.pdf", form.bytes());
  const int doc = open_doc("buttons.pdf");
  EXPECT_EQ(refused("form_actions", {{"doc", doc}}), "missing argument field");
  const Json listed = value("form_actions", {{"doc", doc}, {"field", "Go"}});
  EXPECT_EQ(listed, (Json{{"actions",
                           {{{"trigger", "mouse_up"}, {"url", "https://example.com/"}},
                            {{"trigger", "mouse_exit"}, {"menu", "NextPage"}},
                            {{"trigger", "on_focus"}, {"show", {"A"}}},
                            {{"trigger", "on_blur"}, {"reset", {"A"}}}}},
                          {"field", "Go"}}))
      << listed.dump();
  // A field the form does not have runs no actions.
  EXPECT_EQ(value("form_actions", {{"doc", doc}, {"field", "Nope"}}),
            (Json{{"actions", Json::array()}, {"field", "Nope"}}));
  EXPECT_EQ(value("doc_list", Json::object())["documents"][0]["dirty"], false);

  // The script takes the place of the link on mouse-up, so there are still four actions and the
  // first one changes its kind.
  value("form_set_script", {{"doc", doc}, {"field", "Go"}, {"event", "mouse_up"}, {"script", "app.beep(0);"}});
  const Json after = value("form_actions", {{"doc", doc}, {"field", "Go"}});
  ASSERT_EQ(after["actions"].size(), 4u) << after.dump();
  EXPECT_EQ(after["actions"][0], (Json{{"javascript", "app.beep(0);"}, {"trigger", "mouse_up"}}));
}

}  // namespace QUARN_TEST_FILE
