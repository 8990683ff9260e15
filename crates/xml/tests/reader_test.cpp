/*
 * Runs short XML texts through quarn_xml::read and checks the events handed to a handler, or the
 * error that comes back. Recorder flattens the callbacks into lines of text, so that order, names
 * and values are compared in one step. Its start, end and text callbacks can also ask the reader
 * to stop. The error tests look at the kind and, where it matters, the message or offset.
 */
#include "quarn_xml/reader.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace QUARN_TEST_FILE {

namespace {

using quarn_xml::XmlError;

// Writes every event as one line, so a test compares what was handed on.
struct Recorder : quarn_xml::Handler {
  std::vector<std::string> events;
  // Counts recorded lines, not callbacks. The line that reaches the limit is still recorded before
  // false is returned; the default never stops.
  std::size_t stop_after = SIZE_MAX;

  // Gives {namespace}local, or the bare local name without a namespace, so the prefix used in the
  // text doesn't show.
  static std::string name(quarn_xml::Name n) {
    return n.ns.empty() ? std::string(n.local) : "{" + std::string(n.ns) + "}" + std::string(n.local);
  }
  bool start(quarn_xml::Name n, std::span<const quarn_xml::Attribute> attributes) override {
    std::string line = "start " + name(n);
    for (const auto& a : attributes) line += " " + name(a.name) + "=" + std::string(a.value);
    events.push_back(line);
    return events.size() < stop_after;
  }
  bool end(quarn_xml::Name n) override {
    events.push_back("end " + name(n));
    return events.size() < stop_after;
  }
  // Joins neighbouring pieces into one line, so the tests don't depend on how the reader splits
  // character data: "a" and the CDATA "<b>" give "text a<b>".
  bool text(std::string_view t) override {
    if (!events.empty() && events.back().starts_with("text ")) {
      events.back() += t;
    } else {
      events.push_back("text " + std::string(t));
    }
    return events.size() < stop_after;
  }
  // Comments and instructions add lines that count towards stop_after but never stop the reading
  // themselves; the next start, end or text does.
  bool comment(std::string_view t) override {
    events.push_back("comment " + std::string(t));
    return true;
  }
  bool instruction(std::string_view target, std::string_view data) override {
    events.push_back("pi " + std::string(target) + " " + std::string(data));
    return true;
  }
};

TEST(XmlReader, HandsOnEventsWithNamespacesSplit) {
  Recorder r;
  ASSERT_TRUE(quarn_xml::read("<?p d?><r xmlns='urn:x' xmlns:p='urn:p' p:k='&amp;v' j='1'>a<![CDATA[<b>]]>"
                              "<!--c--><p:e/></r>",
                              r));
  // The default namespace applies to the element r but not to the unprefixed attribute j, and the
  // xmlns declarations aren't listed as attributes. The empty element p:e gives both a start and
  // an end.
  const std::vector<std::string> want{"pi p d",       "start {urn:x}r {urn:p}k=&v j=1",
                                      "text a<b>",    "comment c",
                                      "start {urn:p}e", "end {urn:p}e",
                                      "end {urn:x}r"};
  EXPECT_EQ(r.events, want);
}

TEST(XmlReader, RefusalsAndFaultsSayWhy) {
  struct Case {
    std::string name, text;
    quarn_xml::Options options;
    XmlError::Kind kind;
    std::string message;
  };
  // Lines count from 1 and columns from 0: in "<b></a>" column 5 is the name after "</". The too
  // large text has 12 bytes against a limit of 8.
  const Case cases[] = {
      {"doctype", "<!DOCTYPE x [<!ENTITY e 'v'>]><x>&e;</x>", {}, XmlError::Kind::Doctype,
       "the file has a document type declaration, which is not accepted"},
      {"external entity", "<!DOCTYPE x SYSTEM 'file:///etc/passwd'><x/>", {}, XmlError::Kind::Doctype,
       "the file has a document type declaration, which is not accepted"},
      {"syntax", "<a>\n<b></a>", {}, XmlError::Kind::Syntax, "mismatched tag at line 2, column 5"},
      {"not xml", "a,b,c", {}, XmlError::Kind::Syntax, "syntax error at line 1, column 0"},
      {"empty", "", {}, XmlError::Kind::Syntax, "no element found at line 1, column 0"},
      {"too deep", "<a><a><a></a></a></a>", {.limits = {.max_depth = 2}}, XmlError::Kind::TooDeep,
       "the XML elements nest more than 2 deep"},
      {"too large", "<a>12345</a>", {.limits = {.max_bytes = 8}}, XmlError::Kind::TooLarge,
       "the XML text is larger than 8 bytes"},
  };
  for (const auto& c : cases) {
    Recorder r;
    auto read = quarn_xml::read(c.text, r, c.options);
    // Must be an ASSERT, because the error is read next and exists only when the read failed.
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().kind(), c.kind) << c.name;
    EXPECT_EQ(read.error().message(), c.message) << c.name;
  }
  // Depth at the limit is fine.
  Recorder r;
  EXPECT_TRUE(quarn_xml::read("<a><a></a></a>", r, {.limits = {.max_depth = 2}}));
}

TEST(XmlReader, StopsWhenTheHandlerSaysSoAndKeepsWhatCameBefore) {
  Recorder r;
  r.stop_after = 2;
  auto read = quarn_xml::read("<a><b/><c/></a>", r);
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().kind(), XmlError::Kind::Stopped);
  // Stopping at "start b" also suppresses the end of b, even though b is an empty element.
  EXPECT_EQ(r.events, (std::vector<std::string>{"start a", "start b"}));

  // A syntax fault after the root: the events before it were handed on.
  Recorder tail;
  // The explicit length of 13 keeps the NUL and what follows it; without it the string would end
  // at the NUL and be well-formed.
  auto junk = quarn_xml::read(std::string("<a>x</a>\0junk", 13), tail);
  ASSERT_FALSE(junk);
  EXPECT_EQ(junk.error().kind(), XmlError::Kind::Syntax);
  // Offsets count bytes from 0, and "<a>x</a>" fills 0 to 7, so 8 is the NUL itself.
  EXPECT_EQ(junk.error().offset(), 8u);
  EXPECT_EQ(tail.events, (std::vector<std::string>{"start a", "text x", "end a"}));
}

TEST(XmlReader, EncodingDeclaredOrForced) {
  // Latin-1 declared: é arrives as UTF-8 unless UTF-8 is forced, when the
  // lone byte is not well-formed.
  const std::string latin = "<?xml version='1.0' encoding='ISO-8859-1'?><a>\xE9</a>";
  Recorder declared;
  ASSERT_TRUE(quarn_xml::read(latin, declared));
  // Index 1 follows "start a": the XML declaration isn't handed on as an instruction.
  EXPECT_EQ(declared.events[1], "text \xC3\xA9");
  Recorder forced;
  EXPECT_FALSE(quarn_xml::read(latin, forced, {.encoding = quarn_xml::Encoding::Utf8}));
}

TEST(XmlReader, HandlerExceptionsPassThroughTheReader) {
  struct Thrower : quarn_xml::Handler {
    bool start(quarn_xml::Name, std::span<const quarn_xml::Attribute>) override {
      throw std::runtime_error("boom");
    }
  } t;
  EXPECT_THROW((void)quarn_xml::read("<a/>", t), std::runtime_error);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
