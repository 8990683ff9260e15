// Comment kinds, the comment list read from a document, the plain-text
// summary in each order, and the summary document the session makes.

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "helpers.hpp"
#include "quarn_engine/comments.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using comments::Annotation;
using comments::SummarySort;
using session::Session;

namespace {

// Page and index both count from 0, and together they are the place a reply names as its target.
// Author and date stay unset unless given, so a test can tell an absent value from an empty
// string.
Annotation note(std::size_t page, std::size_t index, std::optional<std::string> author = {},
                std::optional<std::string> date = {}, std::string subtype = "Text") {
  Annotation a;
  a.subtype = std::move(subtype);
  a.page = page;
  a.index = index;
  a.author = std::move(author);
  a.modified = std::move(date);
  return a;
}

// The target is a {page, index} pair taken as it is: nothing checks that a note with that place
// exists or comes earlier. The tests below rely on this to build a reply to itself and a reply to
// a note the summary leaves out.
Annotation reply(std::size_t page, std::size_t index, std::pair<std::size_t, std::size_t> to,
                 std::optional<std::string> text, std::optional<std::string> author = {}) {
  Annotation a = note(page, index, std::move(author));
  a.in_reply_to = to;
  a.contents = std::move(text);
  return a;
}

// The text pdftotext reads from PDF bytes, as an independent reader.
std::string pdf_text(const SharedBytes& bytes) {
  // The name carries the process id, so test processes running side by side don't overwrite each
  // other's file. Calls within one process share the path, which works because the file is removed
  // before the function returns.
  const auto path =
      std::filesystem::temp_directory_path() / ("quarn_engine_summary_" + std::to_string(::getpid()) + ".pdf");
  // The stream is a temporary that is destroyed at the end of this statement, so the file is
  // flushed and closed before pdftotext opens it. A named stream still open at that point could
  // leave pdftotext reading a short file.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
  // With -layout, pdftotext pads lines with spaces to keep horizontal positions, which is why the
  // runs are squeezed below. The closing dash sends the text to standard output.
  const std::string out = quarn_testkit::command_output("pdftotext -q -layout '" + path.string() + "' -");
  std::filesystem::remove(path);
  // Pages end with a form feed; runs of spaces may be read as one.
  std::string squeezed;
  // "Author: Cy  Subject:" becomes "Author: Cy Subject:", so expectations against this text use
  // single spaces, while those against comment_summary use two. Line breaks stay as they are, and
  // a longer indent shrinks to one space.
  for (char c : out) {
    if (c == '\f') continue;
    if (c == ' ' && !squeezed.empty() && squeezed.back() == ' ') continue;
    squeezed += c;
  }
  return squeezed;
}

// The kind depends on subtype and intent as a pair. FreehandHighlight renames Ink but leaves Line
// alone, and an intent in the wrong letter case, or one like LineArrow, falls back to the name of
// the subtype. A subtype with no entry, such as "ink" or the empty string, comes back unchanged.
TEST(CommentKinds, TypeNamesAndIntentKinds) {
  struct Case {
    std::string subtype;
    std::optional<std::string> intent;
    std::string kind;
  } cases[] = {
      {"Ink", {}, "Pencil"},
      {"Text", {}, "Sticky Note"},
      {"Line", {}, "Line"},
      {"Stamp", {}, "Stamp"},
      {"Caret", {}, "Inserted Text"},
      {"Sound", {}, "Sound"},
      {"Square", {}, "Rectangle"},
      {"Circle", {}, "Oval"},
      {"Redact", {}, "Redaction"},
      {"Polygon", {}, "Polygon"},
      {"FreeText", {}, "Text Box"},
      {"Squiggly", {}, "Squiggly"},
      {"PolyLine", {}, "Polygonal Line"},
      {"Highlight", {}, "Highlight"},
      {"Underline", {}, "Underline"},
      {"StrikeOut", {}, "Strikethrough"},
      {"FileAttachment", {}, "File Attachment"},
      {"Widget", {}, "Widget"},
      {"ink", {}, "ink"},  // letter case counts
      {"", {}, ""},
      {"Polygon", "PolygonCloud", "Cloud"},
      {"Square", "PolygonCloud", "Cloud"},
      {"FreeText", "FreeTextCallout", "Callout"},
      {"FreeText", "FreeTextTypeWriter", "Typewriter"},
      {"Ink", "FreehandHighlight", "Freehand Highlight"},
      {"Line", "FreehandHighlight", "Line"},
      {"Polygon", "polygoncloud", "Polygon"},
      {"Line", "LineArrow", "Line"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.subtype + " / " + c.intent.value_or("-"));
    Annotation a = note(0, 0, {}, {}, c.subtype);
    a.intent = c.intent;
    EXPECT_EQ(comments::comment_kind(a), c.kind);
    // comment_type_name sees the subtype alone, so the two functions can be compared where no
    // intent is set. For Polygon with PolygonCloud they differ: the type name is "Polygon", the
    // kind "Cloud".
    if (!c.intent) {
      EXPECT_EQ(comments::comment_type_name(c.subtype), c.kind);
    }
  }
}

// Reading a name ignores letter case, unlike the subtypes above, but needs the exact word: a
// longer word, a leading space or an empty string gives nullopt rather than a default order.
TEST(CommentKinds, SortNamesGoBothWays) {
  for (auto sort : {SummarySort::Page, SummarySort::Author, SummarySort::Date, SummarySort::Type})
    EXPECT_EQ(comments::summary_sort_from_name(comments::summary_sort_name(sort)), sort);
  EXPECT_EQ(comments::summary_sort_name(SummarySort::Date), "date");
  EXPECT_EQ(comments::summary_sort_from_name("Author"), SummarySort::Author);
  EXPECT_EQ(comments::summary_sort_from_name("DATE"), SummarySort::Date);
  for (std::string_view unknown : {"pages", " page", ""}) EXPECT_EQ(comments::summary_sort_from_name(unknown), std::nullopt);
}

// Page 1: /Annots lists, in this order, a reply at the bottom, a link, the
// note at the top, a pop-up, a note replying to a page object, a status
// reply; page 2: an ink comment with a freehand-highlight intent.
SharedBytes annotated() {
  quarn_testkit::PdfBuilder b;
  // The numbers are reserved before any of these objects is written because they point at one
  // another: the top note names its pop-up, the pop-up names the note as its parent, and the
  // page's /Annots names them all.
  const auto top = b.reserve(), bottom = b.reserve(), link = b.reserve(), popup = b.reserve(),
             stray = b.reserve(), status = b.reserve(), ink = b.reserve();
  // The position in this array is the index the tests expect: bottom 0, link 1, top 2, popup 3,
  // stray 4, status 5. The link and the pop-up use up an index although they are not listed as
  // comments, so reordering the array changes the expected rows and reply targets.
  const auto page1 = b.add_page("", 612, 792,
                                "/Annots [" + quarn_testkit::r(bottom) + " " + quarn_testkit::r(link) + " " +
                                    quarn_testkit::r(top) + " " + quarn_testkit::r(popup) + " " +
                                    quarn_testkit::r(stray) + " " + quarn_testkit::r(status) + "]");
  b.add_page("", 612, 792, "/Annots [" + quarn_testkit::r(ink) + "]");
  // This date has seconds and a zone mark, while the one in the reply below stops at the minutes.
  // Both are expected in the same form, shown to the minute.
  b.set(top, "<< /Type /Annot /Subtype /Text /Rect [72 700 90 718] /T (Ann) /Contents (Look here)"
             " /M (D:20240305140712Z) /Popup " + quarn_testkit::r(popup) + " >>");
  b.set(bottom, "<< /Type /Annot /Subtype /Text /Rect [72 100 90 118] /T (Bob) /Contents (Agreed)"
                " /M (D:202403051407) /IRT " + quarn_testkit::r(top) + " >>");
  b.set(link, "<< /Type /Annot /Subtype /Link /Rect [72 400 200 420] >>");
  b.set(popup, "<< /Type /Annot /Subtype /Popup /Rect [100 600 300 700] /Parent " + quarn_testkit::r(top) + " >>");
  // /IRT leads to the page object here, so the comment must stay in the list with in_reply_to
  // unset instead of being dropped.
  b.set(stray, "<< /Type /Annot /Subtype /Square /Rect [72 300 90 318] /M (D:2024030514)"
               " /IRT " + quarn_testkit::r(page1) + " >>");
  // The /M value is no PDF date and is expected back word for word. /State makes this a status
  // reply, which comment_list keeps and comment_summary leaves out.
  b.set(status, "<< /Type /Annot /Subtype /Text /Rect [72 200 90 218] /State (Accepted) /StateModel (Review)"
                " /M (yesterday) /IRT " + quarn_testkit::r(top) + " >>");
  // There is no /T, /M or /Contents, so the row expected for this comment has no date.
  b.set(ink, "<< /Type /Annot /Subtype /Ink /IT /FreehandHighlight /Rect [10 10 50 50]"
             " /InkList [[10 10 50 50]] >>");
  return shared(b.build());
}

TEST(CommentList, ListsCommentsTopDownWithShownDatesAndLinkedReplies) {
  auto doc = quarn_testkit::open_document(*annotated());
  auto list = comments::comment_list(doc);
  struct Row {
    std::size_t page, index;
    std::string subtype;
    std::optional<std::string> date;
    std::optional<std::pair<std::size_t, std::size_t>> reply_to;
  };
  // Rows are in reading order, while index is the place in /Annots. On the first page the indexes
  // run 2, 4, 5, 0 as the upper edges of the rectangles fall from 718 to 318, 218 and 118. A reply
  // target is the same {page, index} pair, so sorting the list does not disturb it.
  const std::vector<Row> expected = {
      {0, 2, "Text", "2024-03-05 14:07", {}},
      {0, 4, "Square", "D:2024030514", {}},  // too few digits; its target is no comment
      {0, 5, "Text", "yesterday", std::pair<std::size_t, std::size_t>{0, 2}},
      {0, 0, "Text", "2024-03-05 14:07", std::pair<std::size_t, std::size_t>{0, 2}},
      {1, 0, "Ink", {}, {}},
  };
  // The loop indexes both lists with i, so the test has to stop here if the sizes differ;
  // otherwise it could read past the end of expected.
  ASSERT_EQ(list.size(), expected.size());
  for (std::size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].page, expected[i].page);
    EXPECT_EQ(list[i].index, expected[i].index);
    EXPECT_EQ(list[i].subtype, expected[i].subtype);
    EXPECT_EQ(list[i].modified, expected[i].date);
    EXPECT_EQ(list[i].in_reply_to, expected[i].reply_to);
  }
  EXPECT_EQ(list[0].author, "Ann");
  EXPECT_EQ(list[0].contents, "Look here");
  EXPECT_EQ(list[2].state, "Accepted");
  // The intent comes from /IT. Without it, an Ink comment would be "Pencil".
  EXPECT_EQ(comments::comment_kind(list[4]), "Freehand Highlight");

  // The list the session keeps for the open document holds the same comments.
  Session s;
  auto id = s.open("a.pdf", std::nullopt, annotated()).value();
  EXPECT_EQ(s.get(id)->info().annotations, list);
  // An edit of a comment refreshes that list from the edited document.
  ASSERT_TRUE(s.apply(id, edit::SetCommentInfo{"Bea", std::nullopt, {list[0].page, list[0].index}, false}));
  // The variable list still holds what was read before the edit, so it serves as the old state in
  // the size check.
  const auto& refreshed = s.get(id)->info().annotations;
  ASSERT_EQ(refreshed.size(), list.size());
  EXPECT_EQ(refreshed[0].author, "Bea");
  // Comparing with a list read afresh from the edited document covers the remaining fields too,
  // not just the changed author.
  EXPECT_EQ(refreshed, comments::comment_list(TestHook::editor(*s.get(id))->doc));
}

TEST(CommentSummary, WithoutCommentsItIsTheHeadingAndOneSentence) {
  const std::string expected = "Summary of Comments on a.pdf\n\nThis document has no comments.\n";
  EXPECT_EQ(comments::comment_summary("a.pdf", {}, SummarySort::Page), expected);
  // A status reply alone is no comment.
  Annotation state = note(0, 0);
  // This note has no in_reply_to, so the state alone is what keeps it out of the summary,
  // whichever order is asked for.
  state.state = "Accepted";
  const std::vector<Annotation> only_state = {state};
  for (auto sort : {SummarySort::Page, SummarySort::Author, SummarySort::Date, SummarySort::Type})
    EXPECT_EQ(comments::comment_summary("a.pdf", only_state, sort), expected);
}

// Numbers restart on each page and count comments, not places in /Annots. Indexes 0 and 3 on page
// 2 become numbers 1 and 2 under "Page: 3", and index 1 on page 4 becomes number 1 under "Page:
// 5".
TEST(CommentSummary, PageOrderHasPageHeadingsOtherOrdersNameThePage) {
  std::vector<Annotation> list = {note(2, 0, "Cy", "2024-01-02 10:00", "Highlight"), note(2, 3, {}, {}),
                                  note(4, 1, "Al", "2023-05-06 07:08", "Ink")};
  list[0].contents = "First";
  EXPECT_EQ(comments::comment_summary("d.pdf", list, SummarySort::Page),
            "Summary of Comments on d.pdf\n\n"
            "Page: 3\n"
            "Number: 1  Author: Cy  Subject: Highlight  Date: 2024-01-02 10:00\nFirst\n\n"
            "Number: 2  Author:   Subject: Sticky Note  Date: \n\n"
            "Page: 5\n"
            "Number: 1  Author: Al  Subject: Pencil  Date: 2023-05-06 07:08\n\n");
  // Sorting does not renumber. The entry without an author moves to the front but keeps number 2,
  // so page and number together still lead to the same entry in the page-order summary.
  EXPECT_EQ(comments::comment_summary("d.pdf", list, SummarySort::Author),
            "Summary of Comments on d.pdf\n\n"
            "Number: 2  Author:   Subject: Sticky Note  Page: 3  Date: \n\n"
            "Number: 1  Author: Al  Subject: Pencil  Page: 5  Date: 2023-05-06 07:08\n\n"
            "Number: 1  Author: Cy  Subject: Highlight  Page: 3  Date: 2024-01-02 10:00\nFirst\n\n");
}

// The order of the entries, as (page from 1, number) pairs read from the text.
std::vector<std::string> entries(const std::string& text) {
  // Each element is a whole header line, from "Number: " up to the line break; the caller works
  // out the page. Contents with "Number: " in them would be picked up as well, so the notes used
  // with this helper have none.
  std::vector<std::string> out;
  for (std::size_t at = text.find("Number: "); at != std::string::npos; at = text.find("Number: ", at + 1)) {
    auto end = text.find('\n', at);
    out.push_back(text.substr(at, end - at));
  }
  return out;
}

TEST(CommentSummary, OrdersAreStableAndPutMissingValuesFirst) {
  // Page 1 numbers 1-4, page 2 number 1.
  const std::vector<Annotation> list = {
      note(0, 0, "b", "2024-02-01 00:00", "Square"), note(0, 1, "", {}, "Ink"), note(0, 2, {}, "2024-01-01 00:00", "Circle"),
      note(0, 3, "B", "2024-02-01 00:00", "Ink"), note(1, 0, {}, {}, "Caret")};
  struct Case {
    SummarySort sort;
    std::vector<std::string> order;  // "page.number"
  } cases[] = {
      // Absent author first (page order kept between the two), then "", "B", "b" by bytes.
      {SummarySort::Author, {"1.3", "2.1", "1.2", "1.4", "1.1"}},
      // Absent dates first, then by the date text; equal dates keep page order.
      {SummarySort::Date, {"1.2", "2.1", "1.3", "1.1", "1.4"}},
      // "Inserted Text" < "Oval" < "Pencil" (twice, page order) < "Rectangle".
      {SummarySort::Type, {"2.1", "1.3", "1.2", "1.4", "1.1"}},
      {SummarySort::Page, {"1.1", "1.2", "1.3", "1.4", "2.1"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(comments::summary_sort_name(c.sort));
    const auto text = comments::comment_summary("x", list, c.sort);
    std::vector<std::string> order;
    for (const auto& line : entries(text)) {
      // "Number: " is 8 characters long and the number runs to the next space, so "Number: 2
      // Author: ..." gives "2".
      auto number = line.substr(8, line.find(' ', 8) - 8);
      std::size_t page = 0;
      // A header without a page field is looked up in the full text by its own wording, so no two
      // headers may be equal. Both pages have a number 1, and the author and kind keep those lines
      // apart; equal lines would both resolve to the page of the first.
      if (auto at = line.find("  Page: "); at != std::string::npos) {
        // stoul stops at the first character that is no digit, so the date behind the page number
        // does no harm.
        page = std::stoul(line.substr(at + 8));
      } else {
        // Page order: the heading above the entry names the page.
        auto heading = text.rfind("Page: ", text.find(line));
        page = std::stoul(text.substr(heading + 6));
      }
      order.push_back(std::to_string(page) + "." + number);
    }
    EXPECT_EQ(order, c.order) << text;
  }
}

TEST(CommentSummary, RepliesAreIndentedByDepthAndStatusRepliesLeftOut) {
  Annotation top = note(0, 0, "Ann", "2024-03-05 14:07");
  top.contents = "Top";
  // The place {0, 1} matters: a later reply in the list targets it, to show that leaving out a
  // status reply takes the replies below it along.
  Annotation accepted = reply(0, 1, {0, 0}, "Accepted by Ann", "Ann");
  accepted.state = "Accepted";
  const std::vector<Annotation> list = {
      top,
      reply(0, 2, {0, 0}, "line one\r\nline two\n", "Bob"),
      accepted,
      reply(0, 3, {0, 1}, "under the status reply"),  // its target is left out, so is it
      reply(0, 4, {0, 2}, "nested\rkept", "Cy"),
      reply(0, 5, {0, 0}, ""),
  };
  // A direct reply is indented by four spaces and each further level by four more, text lines
  // included. A CR LF pair breaks the line and the final line break adds no empty one, but a lone
  // carriage return stays in the text. An empty reply gets its header and no text line. The blank
  // line that closes the entry comes after the last reply.
  EXPECT_EQ(comments::comment_summary("r.pdf", list, SummarySort::Page),
            "Summary of Comments on r.pdf\n\n"
            "Page: 1\n"
            "Number: 1  Author: Ann  Subject: Sticky Note  Date: 2024-03-05 14:07\nTop\n"
            "    Author: Bob  Subject: Reply  Date: \n"
            "    line one\n"
            "    line two\n"
            "        Author: Cy  Subject: Reply  Date: \n"
            "        nested\rkept\n"
            "    Author:   Subject: Reply  Date: \n"
            "\n");
}

TEST(CommentSummary, ReplyDepthIsBoundedAndEachReplyWrittenOnce) {
  // A chain of 80 replies: depths 0 to 64 are written, deeper ones not.
  std::vector<Annotation> list = {note(0, 0)};
  // Reply i answers reply i - 1, so its depth is i - 1: r1 is at depth 0 and r65, at depth 64, is
  // the last one written.
  for (std::size_t i = 1; i <= 80; ++i) list.push_back(reply(0, i, {0, i - 1}, "r" + std::to_string(i)));
  auto text = comments::comment_summary("c", list, SummarySort::Page);
  EXPECT_EQ(count_of(text, "Subject: Reply"), 65u);
  // The indent is four spaces for each depth plus one, so r65 at depth 64 stands behind 4 * 65 =
  // 260 spaces.
  EXPECT_NE(text.find(std::string(4 * 65, ' ') + "r65\n"), std::string::npos);
  EXPECT_EQ(text.find("r66\n"), std::string::npos);

  // Two annotations claiming one place, each replying to it: without a
  // cycle check each level would double the text.
  std::vector<Annotation> looped = {note(0, 0), reply(0, 1, {0, 1}, "a"), reply(0, 1, {0, 1}, "b"),
                                    reply(0, 2, {0, 0}, "c")};
  // This reply makes the loop reachable from the note: "c" answers the note, "d" answers "c" and
  // sits at {0, 1}, the place that both "a" and "b" answer. Each of the four must then appear
  // once, although "a" and "b" lead back to {0, 1}.
  looped.push_back(reply(0, 1, {0, 2}, "d"));
  text = comments::comment_summary("c", looped, SummarySort::Page);
  EXPECT_EQ(count_of(text, "Subject: Reply"), 4u) << text;
}

TEST(SummarizeComments, UnknownDocumentIsRefused) {
  Session s;
  auto r = s.summarize_comments(doc_state::DocId{42}, SummarySort::Page);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "no such document");
}

TEST(SummarizeComments, DocumentWithoutCommentsGivesThreeLines) {
  Session s;
  auto id = s.open("plain.pdf", std::nullopt, simple_pdf()).value();
  auto bytes = s.summarize_comments(id, SummarySort::Page);
  ASSERT_TRUE(bytes) << bytes.error().message();
  // This is the same text comment_summary gives for an empty list, now read back from the laid-out
  // page.
  EXPECT_EQ(pdf_text(*bytes), "Summary of Comments on plain.pdf\n\nThis document has no comments.\n");
  auto reopened = quarn_cos::document::Document::open_as(*bytes, open::kDecodeLimit);
  ASSERT_TRUE(reopened);
  // The summary is returned as new bytes, so asking for one must not mark the source document as
  // changed.
  EXPECT_FALSE(s.get(id)->is_modified());
}

TEST(SummarizeComments, CharactersHelveticaCantDrawAreWrittenAsCodePoints) {
  quarn_testkit::PdfBuilder b;
  const auto a = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + quarn_testkit::r(a) + "]");
  // "Жук" in UTF-16BE with a byte-order mark, and a Latin-1 author Helvetica can draw.
  b.set(a, "<< /Type /Annot /Subtype /Text /Rect [72 700 90 718] /T (Ren\xe9)"
           " /Contents <FEFF0416044304BA> >>");
  Session s;
  auto id = s.open("cyr.pdf", std::nullopt, shared(b.build())).value();
  // In type order the header names the page, which the author check below looks for.
  auto bytes = s.summarize_comments(id, SummarySort::Type);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const auto text = pdf_text(*bytes);
  EXPECT_NE(text.find("[U+0416][U+0443][U+04BA]"), std::string::npos) << text;
  // The single byte E9 in /T comes back from pdftotext as the UTF-8 pair C3 A9, so it was drawn as
  // a character and not written in brackets.
  EXPECT_NE(text.find("Author: Ren\xc3\xa9 Subject: Sticky Note Page: 1"), std::string::npos) << text;
  EXPECT_NE(text.find("Characters Helvetica can't draw are written as [U+XXXX] code points."), std::string::npos);
}

TEST(SummarizeComments, CorpusAnnotatedFileListsEveryComment) {
  const auto& files = quarn_testkit::corpus_files();
  if (files.empty()) GTEST_SKIP() << "corpus not present";
  // The file whose annotations include comments (not only links or fields).
  const quarn_testkit::CorpusFile* found = nullptr;
  // The loop does not stop at a match, so the last fitting file is used.
  for (const auto& f : files)
    if (!f.encrypted && f.annotations.contains("Text") && f.annotations.contains("Ink")) found = &f;
  if (!found) GTEST_SKIP() << "no annotated file in the corpus";
  SCOPED_TRACE(found->name);
  int expected_comments = 0;
  // This filter has to leave out the same subtypes as comment_list, or the two counts below drift
  // apart.
  for (const auto& [subtype, count] : found->annotations)
    if (subtype != "Link" && subtype != "Widget" && subtype != "Popup") expected_comments += count;

  Session s;
  const std::string name = found->path.filename().string();
  auto id = s.open(name, std::nullopt, shared(quarn_testkit::read_file(found->path))).value();
  const auto& listed = s.get(id)->info().annotations;
  ASSERT_EQ(static_cast<int>(listed.size()), expected_comments);

  auto bytes = s.summarize_comments(id, SummarySort::Page);
  ASSERT_TRUE(bytes) << bytes.error().message();
  const auto text = pdf_text(*bytes);
  EXPECT_TRUE(text.starts_with("Summary of Comments on " + name + "\n\nPage: 1\n")) << text;
  EXPECT_EQ(count_of(text, "Number: "), listed.size()) << text;
  std::size_t at = 0;
  for (std::size_t i = 0; i < listed.size(); ++i) {
    SCOPED_TRACE(i);
    const auto& a = listed[i];
    // Using i + 1 as the number holds while the comments all lie on one page, because numbering
    // restarts on each. Without an author the summary has three spaces before "Subject", which
    // pdf_text squeezes to the one already in "Author: "; a present author needs its own space
    // after it.
    const std::string entry = "Number: " + std::to_string(i + 1) + " Author: " + a.author.value_or("") +
                              (a.author ? " " : "") + "Subject: " + std::string(comments::comment_kind(a));
    auto next = text.find(entry, at);
    ASSERT_NE(next, std::string::npos) << entry << "\n" << text;
    if (a.contents) {
      EXPECT_NE(text.find(*a.contents, next), std::string::npos);
    }
    // The next search starts behind this match, so the entries must appear in the order of the
    // list.
    at = next + 1;
  }
  // The three comments of that file are a sticky note, a dated highlight
  // and an ink drawing by Lucas.
  EXPECT_NE(text.find("Subject: Highlight Date: 1990-04-28 00:00\nHighlight comment\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Author: Lucas Subject: Pencil"), std::string::npos) << text;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
