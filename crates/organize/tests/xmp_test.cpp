// Reading and editing XMP packets as text.

#include "quarn_organize/xmp.hpp"

#include <gtest/gtest.h>

#include <string>

namespace QUARN_TEST_FILE {

namespace {

using quarn_organize::pdfx::esc;
using namespace quarn_organize::xmp;

const std::string kDc = "http://purl.org/dc/elements/1.1/";

// A packet whose one rdf:Description holds `inner` (elements) and whose
// start tag carries `attributes`.
std::string packet(const std::string& inner, const std::string& attributes = {}) {
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\"" +
         attributes + ">" + inner + "</rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

std::string alt(const std::string& items) {
  return "<dc:title><rdf:Alt>" + items + "</rdf:Alt></dc:title>";
}

TEST(XmpSpans, ElementsMatchTheWholeNameAndAttributesOnlyInsideTags) {
  const std::string text = "<a><dc:titleX>no</dc:titleX><dc:title>yes</dc:title></a>";
  const auto span = element_span(text, "dc:title");
  ASSERT_TRUE(span);
  EXPECT_EQ(text.substr(span->start, span->end - span->start), "<dc:title>yes</dc:title>");
  EXPECT_EQ(element_span("<dc:title/>", "dc:title"), (ElementSpan{0, 11}));
  EXPECT_FALSE(element_span("<dc:title", "dc:title"));

  const std::string attr = "<x> dc:title=\"no\" </x><d  dc:title = 'yes'/>";
  const auto found = attribute_span(attr, "dc:title");
  ASSERT_TRUE(found);
  EXPECT_EQ(attr.substr(found->value, found->close - found->value), "yes");
  EXPECT_EQ(found->quote, '\'');
  EXPECT_EQ(attr.substr(found->start, found->close + 1 - found->start), "  dc:title = 'yes'");
}

TEST(XmpRead, PropertiesReadAsTheirKindSays) {
  struct Case {
    const char* what;
    std::string packet;
    const char* name;
    XmpKind kind;
    std::optional<std::string> expected;
  };
  const Case cases[] = {
      {"empty element", packet("<dc:title/>"), "dc:title", XmpKind::Alt, std::nullopt},
      {"longer name only", packet("<dc:titleX>t</dc:titleX>", " xmlns:dc2=\"u\""), "dc:title", XmpKind::Alt,
       std::nullopt},
      {"attribute unescaped", packet("", " dc:title=\"A &amp; B\""), "dc:title", XmpKind::Text, "A & B"},
      {"name in content is no attribute", packet("<dc:source> dc:title=\"x\" </dc:source>"), "dc:title",
       XmpKind::Text, std::nullopt},
      {"x-default chosen",
       packet(
           alt("<rdf:li xml:lang=\"fr\">Rapport</rdf:li><rdf:li xml:lang=\"x-default\"> Report </rdf:li>")),
       "dc:title", XmpKind::Alt, "Report"},
      {"first without x-default",
       packet(alt("<rdf:li xml:lang=\"fr\">Rapport</rdf:li><rdf:li>Other</rdf:li>")), "dc:title",
       XmpKind::Alt, "Rapport"},
      {"x-default with markup",
       packet(
           alt("<rdf:li xml:lang=\"fr\">Rapport</rdf:li><rdf:li xml:lang=\"x-default\"><b>R</b></rdf:li>")),
       "dc:title", XmpKind::Alt, std::nullopt},
      {"sequence joined",
       packet("<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li> "
              "</rdf:li><rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"),
       "dc:creator", XmpKind::Seq, "Ann; Bob"},
      {"references decoded", packet("<pdf:Keywords>&#65;&#x42;&#x43; &lt;</pdf:Keywords>"), "pdf:Keywords",
       XmpKind::Text, "ABC <"},
      {"a reference XML does not know", packet("<pdf:Keywords>&foo; &#X43;</pdf:Keywords>"), "pdf:Keywords",
       XmpKind::Text, std::nullopt},
      {"commented out", packet("<!-- <pdf:Keywords>old</pdf:Keywords> --><pdf:Keywords>new</pdf:Keywords>"),
       "pdf:Keywords", XmpKind::Text, "new"},
      {"another prefix for the namespace",
       packet("<d:title><rdf:Alt><rdf:li xml:lang=\"x-default\">T</rdf:li></rdf:Alt></d:title>",
              " xmlns:d=\"http://purl.org/dc/elements/1.1/\""),
       "dc:title", XmpKind::Alt, "T"},
      {"blank", packet("<pdf:Keywords>  </pdf:Keywords>"), "pdf:Keywords", XmpKind::Text, std::nullopt},
      {"not well-formed before it", "<a><b></a><pdf:Keywords>k</pdf:Keywords>", "pdf:Keywords", XmpKind::Text,
       std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(get_property(c.packet, c.name, c.kind), c.expected);
  }
}

TEST(XmpWrite, ValuesAreEscapedAndReadBack) {
  const auto written = set_property(packet("<pdf:Keywords>old</pdf:Keywords>"), "pdf:Keywords",
                                    "http://ns.adobe.com/pdf/1.3/", XmpKind::Text, "Ann & <Bob>\x01");
  ASSERT_TRUE(written);
  EXPECT_NE(written->find("<pdf:Keywords>Ann &amp; &lt;Bob&gt;</pdf:Keywords>"), std::string::npos);
  EXPECT_TRUE(well_formed(*written));
  EXPECT_EQ(get_property(*written, "pdf:Keywords", XmpKind::Text), "Ann & <Bob>");

  EXPECT_EQ(esc("a\"b'c\td\x7F\xEF\xBF\xBE"), "a&quot;b'c\td");
}

TEST(XmpWrite, AttributesAreReplacedInPlaceOrMovedToElements) {
  const auto text = set_property(packet("", " pdf:Keywords='old'"), "pdf:Keywords",
                                 "http://ns.adobe.com/pdf/1.3/", XmpKind::Text, "it's");
  ASSERT_TRUE(text);
  EXPECT_NE(text->find(" pdf:Keywords='it&apos;s'"), std::string::npos);
  EXPECT_EQ(get_property(*text, "pdf:Keywords", XmpKind::Text), "it's");

  const auto moved = set_property(packet("", " dc:title='old'"), "dc:title", kDc, XmpKind::Alt, "New");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->find("dc:title='old'"), std::string::npos);
  EXPECT_NE(
      moved->find("<rdf:Description rdf:about=\"\" xmlns:dc=\"" + kDc +
                  "\"><dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">New</rdf:li></rdf:Alt></dc:title>"
                  "</rdf:Description>\n</rdf:RDF>"),
      std::string::npos);
  EXPECT_EQ(get_property(*moved, "dc:title", XmpKind::Alt), "New");
}

TEST(XmpWrite, RemovingAndInsertingNeedSomethingToActOn) {
  const auto removed =
      set_property(packet("<pdf:Keywords>k</pdf:Keywords>"), "pdf:Keywords", "", XmpKind::Text, "");
  ASSERT_TRUE(removed);
  EXPECT_EQ(removed->find("Keywords>"), std::string::npos);
  EXPECT_FALSE(set_property(packet(""), "pdf:Keywords", "", XmpKind::Text, ""));
  EXPECT_FALSE(set_property("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", "dc:title", kDc, XmpKind::Alt, "T"));
  // A name in a comment is found by the text search; the splice would leave
  // the packet broken, so nothing is written.
  EXPECT_FALSE(set_property(packet("<!-- <pdf:Keywords> --><pdf:Keywords>k</pdf:Keywords>"), "pdf:Keywords",
                            "", XmpKind::Text, "v"));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
