// The document's global functions and properties.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "globals_doc_support.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_js;
using namespace quarn_js::testing;
using ::testing::HasSubstr;
namespace rq = model::request;

// A script and the text of its completion value; null and undefined results both read as empty
// text.
struct Case {
  const char* source;
  const char* result;
};

void expect_results(const std::vector<model::FieldState>& fields, std::initializer_list<Case> cases,
                    const model::DocInfo& doc = {}) {
  for (const Case& c : cases) {
    const model::Outcome out = run_doc(c.source, fields, doc);
    EXPECT_FALSE(out.error) << c.source << ": " << out.error.value_or("");
    EXPECT_EQ(out.result.value_or("<none>"), c.result) << c.source;
  }
}

// A name without a field of its own falls back to the first field below it, so a finds a.b, but x
// finds itself and not x.y. The match respects the dot: ab does not find a.b. Each call returns a
// new object, so two lookups of one name are not identical, and a huge unknown name gives null
// instead of an error.
TEST(DocGetField, ExactNameThenFirstChild) {
  const std::vector<model::FieldState> fields = {field("a.b"), field("a.c"), field("x"), field("x.y")};
  expect_results(fields, {
                             {"getField('a').name", "a.b"},
                             {"this.getField('a.c').name", "a.c"},
                             {"getField('ab')", ""},
                             {"getField('x').name", "x"},
                             {"getField() === null && getField(null) === null", "true"},
                             {"getField('a') === getField('a')", "false"},
                             {"getField('a.b'.repeat(1e6))", ""},
                             {"getField({ toString() { return 'x.y' } }).name", "x.y"},
                         });
}

// The index is cut to a whole number, so 1.9 means 1, and negative numbers and NaN mean 0. An
// index equal to numFields is already past the end and gives null.
TEST(DocGetNthFieldName, IndexRules) {
  const std::vector<model::FieldState> fields = {field("first"), field("second")};
  expect_results(fields, {
                             {"getNthFieldName(-1)", "first"},
                             {"getNthFieldName(NaN)", "first"},
                             {"getNthFieldName(1.9)", "second"},
                             {"getNthFieldName(numFields) === null", "true"},
                             {"numFields", "2"},
                         });
  // An error thrown while the index is converted ends the script and is not read as 0.
  EXPECT_THAT(
      run_doc("getNthFieldName({ valueOf() { throw new Error('no number') } })", fields).error.value_or(""),
      HasSubstr("no number"));
}

// The number is truncated and then held between 0 and the last page: 7.9 becomes 7 and then 4 in a
// document of five pages. With no pages the result must be 0, since subtracting one from an
// unsigned count of zero would wrap to a huge page.
TEST(DocPageNum, LimitedToTheDocumentAndAlwaysRequested) {
  struct PageCase {
    std::uint64_t pages;
    const char* assigned;
    std::uint64_t page;
  };
  const PageCase cases[] = {{5, "7.9", 4}, {5, "-3", 0},       {5, "2", 2},
                            {5, "NaN", 0}, {5, "Infinity", 4}, {0, "3", 0}};
  for (const PageCase& c : cases) {
    model::DocInfo doc;
    doc.page_count = c.pages;
    // Starting on page 2 makes the case that assigns 2 a move to the current page, which still has
    // to queue a request.
    doc.page = 2;
    const model::Outcome out = run_doc(std::string("pageNum = ") + c.assigned + "; pageNum", {}, doc);
    EXPECT_EQ(out.result, std::to_string(c.page)) << c.assigned;
    EXPECT_EQ(out.requests, std::vector<model::Request>{rq::GoToPage{c.page}}) << c.assigned;
  }
}

// A single name and a list of one make the same reset, and entries are converted to text, with
// null as an empty name. No argument gives an empty list. For submitForm an object without cURL
// means an empty address, but an array is joined into text. Of the five calls in the print row
// only print queues something, and an address that throws leaves the queue empty.
TEST(DocRequests, QueuedInOrder) {
  struct RequestCase {
    const char* source;
    std::vector<model::Request> requests;
  };
  const RequestCase cases[] = {
      {"resetForm()", {rq::ResetForm{}}},
      {"resetForm('a'); resetForm(['a'])", {rq::ResetForm{{"a"}}, rq::ResetForm{{"a"}}}},
      {"resetForm([1, null, 'b'])", {rq::ResetForm{{"1", "", "b"}}}},
      {"submitForm({ cURL: 'x' })", {rq::SubmitForm{"x"}}},
      {"submitForm({})", {rq::SubmitForm{""}}},
      {"submitForm(['a', 'b'])", {rq::SubmitForm{"a,b"}}},
      {"submitForm('https://example.org/in')", {rq::SubmitForm{"https://example.org/in"}}},
      {"print(); mailDoc(); calculateNow(); syncAnnotScan(); dirty()", {rq::Print{}}},
      {"try { submitForm({ cURL: { toString() { throw 1 } } }) } catch (e) {}", {}},
  };
  for (const RequestCase& c : cases) {
    const model::Outcome out = run_doc(c.source, {});
    EXPECT_FALSE(out.error) << c.source << ": " << out.error.value_or("");
    EXPECT_EQ(out.requests, c.requests) << c.source;
  }
}

// The address is clipped to 4096 characters, yet the reset is dropped whole and not shortened,
// because a shorter list would reset other fields than the script asked for.
TEST(DocRequests, LongAddressIsClippedAndAnOversizedResetDropped) {
  const model::Outcome url = run_doc("submitForm('x'.repeat(5000))", {});
  ASSERT_EQ(url.requests.size(), 1u);
  EXPECT_EQ(std::get<rq::SubmitForm>(url.requests[0]).url, std::string(4096, 'x') + "…");

  // 9,000 names of 4,096 characters pass the 32 MiB budget: the request is
  // left out and counted, the script goes on.
  const model::Outcome reset = run_doc("resetForm(Array(9000).fill('n'.repeat(5000))); 'on'", {});
  EXPECT_FALSE(reset.error) << reset.error.value_or("");
  EXPECT_EQ(reset.result, "on");
  EXPECT_TRUE(reset.requests.empty());
  // The count is in requests, not names, so 9,000 names in one call add just 1. The total is 9,000
  // * 4,096 = 36,864,000 against a budget of 33,554,432.
  EXPECT_EQ(reset.console,
            std::vector<std::string>{"the script's messages, console lines and requests passed "
                                     "their limits; 1 more were left out"});
}

// Assignments to numPages and documentFileName are ignored without an error. The info object
// itself cannot be replaced, but its entries are ordinary properties that a script may change.
TEST(DocGlobals, ValuesAndTheirAttributes) {
  model::DocInfo doc;
  doc.file_name = "form.pdf";
  doc.page_count = 3;
  doc.info = {{"Title", "Tax"}, {"Odd key", "v"}};
  expect_results({},
                 {
                     {"numPages + ' ' + documentFileName + ' ' + xfa_version", "3 form.pdf 3.5"},
                     {"info.Title + info['Odd key']", "Taxv"},
                     {"typeof xfa_installed", "undefined"},
                     {"typeof dirty + (dirty() === undefined)", "functiontrue"},
                     {"numPages = 9; documentFileName = 'x'; numPages + documentFileName", "3form.pdf"},
                     {"var d = Object.getOwnPropertyDescriptor(this, 'info');"
                      "[d.writable, d.enumerable, d.configurable].join()",
                      "false,false,true"},
                     {"var d = Object.getOwnPropertyDescriptor(info, 'Title');"
                      "[d.writable, d.enumerable, d.configurable].join()",
                      "true,true,true"},
                     {"getField.length + '' + calculateNow.length + mailDoc.length", "101"},
                 },
                 doc);
  // Without XFA the name does not exist at all, so reading it throws, while the typeof in the
  // table gives undefined. With doc.xfa set it is defined and true.
  EXPECT_THAT(run_doc("xfa_installed", {}, doc).error.value_or(""), HasSubstr("ReferenceError"));
  doc.xfa = true;
  expect_results({}, {{"xfa_installed", "true"}}, doc);
}

// The bytes ff and fe never occur in valid UTF-8. Each is replaced by U+FFFD, which is EF BF BD in
// the result, and the text around it is kept.
TEST(DocGlobals, IllFormedTextFromTheDocumentReadsAsReplacement) {
  model::DocInfo doc;
  doc.file_name = "bad\xff.pdf";
  const model::Outcome out =
      run_doc("documentFileName + getField('v').value", {field("v", 0, {"x\xfe"})}, doc);
  EXPECT_FALSE(out.error) << out.error.value_or("");
  EXPECT_EQ(out.result, "bad\xEF\xBF\xBD.pdfx\xEF\xBF\xBD");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
