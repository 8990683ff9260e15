// Reading and editing XMP packets as text: names are found as written, not
// as XML would read them.

#include "quarn_organize/xmp.hpp"

#include <gtest/gtest.h>

#include <string>

namespace QUARN_TEST_FILE {

namespace {

using quarn_organize::pdfx::esc;
using namespace quarn_organize::xmp;

// These are passed to set_property as the namespace of a new element, and they match the ones that
// packet() declares for dc and pdf.
const std::string kDc = "http://purl.org/dc/elements/1.1/";
const std::string kPdf = "http://ns.adobe.com/pdf/1.3/";

// A packet whose one rdf:Description holds `inner` (elements) and whose
// start tag carries `attributes`.
std::string packet(const std::string& inner, const std::string& attributes = {}) {
  // `attributes` follows the last declaration directly, so it must begin with its own white space.
  // No white space is put around `inner`, which lets the write cases match the text right up to
  // the tags beside it.
  return "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n"
         "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF "
         "xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n"
         "<rdf:Description rdf:about=\"\" xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
         "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\" xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"" +
         attributes + ">" + inner + "</rdf:Description>\n</rdf:RDF></x:xmpmeta>\n<?xpacket end=\"w\"?>";
}

// The items are passed with their own rdf:li tags, so that a case can choose languages and markup.
std::string alt(const std::string& items) {
  return "<dc:title><rdf:Alt>" + items + "</rdf:Alt></dc:title>";
}

std::string tool(const std::string& text) {
  return "<xmp:CreatorTool>" + text + "</xmp:CreatorTool>";
}

TEST(XmpSpans, ElementsMatchTheWholeNameAndAttributesOnlyInsideTags) {
  const std::string text = "<a><dc:titleX>no</dc:titleX><dc:title>yes</dc:title></a>";
  // dc:titleX comes first and begins with the name searched for, so a match on the prefix alone
  // would return the wrong element.
  const auto span = element_span(text, "dc:title");
  ASSERT_TRUE(span);
  EXPECT_EQ(text.substr(span->start, span->end - span->start), "<dc:title>yes</dc:title>");
  // The span runs from the "<" to one past the ">", here 0 to 11. Without a closing ">" there is
  // no span.
  EXPECT_EQ(element_span("<dc:title/>", "dc:title"), (ElementSpan{0, 11}));
  EXPECT_FALSE(element_span("<dc:title", "dc:title"));
  // Unicode white space ends a name as a space does.
  EXPECT_EQ(element_span("<dc:title\xC2\xA0/>", "dc:title"), (ElementSpan{0, 13}));

  // The first dc:title stands in the text between two tags and must be passed over. The second has
  // an em space before it and blanks around its "=".
  const std::string attr = "<x> dc:title=\"no\" </x><d \xE2\x80\x83 dc:title = 'yes'/>";
  const auto found = attribute_span(attr, "dc:title");
  ASSERT_TRUE(found);
  EXPECT_EQ(attr.substr(found->value, found->close - found->value), "yes");
  EXPECT_EQ(found->quote, '\'');
  // The span starts at the white space before the name, so cutting it out takes the whole
  // attribute and leaves no stray blanks.
  EXPECT_EQ(attr.substr(found->start, found->close + 1 - found->start), " \xE2\x80\x83 dc:title = 'yes'");
  EXPECT_FALSE(attribute_span("<d dc:title='open", "dc:title"));
}

TEST(XmpItems, ItemsCarryTheirLanguageAndRawText) {
  // Six start tags give four items. rdf:lix is another name and the last rdf:li has no end tag, so
  // both are left out. A self-closed item has empty text, and a language whose quote is never
  // closed counts as none. The text stays raw, so "&amp;" is not decoded here.
  EXPECT_EQ(list_items("<rdf:Alt><rdf:li xml:lang='fr'>a &amp; b</rdf:li><rdf:lix>no</rdf:lix>"
                       "<rdf:li/><rdf:li\txml:lang=\"x-default\" >x</rdf:li><rdf:li xml:lang=\"en>e</rdf:li>"
                       "<rdf:li>open"),
            (std::vector<ListItem>{
                {"fr", "a &amp; b"}, {std::nullopt, ""}, {"x-default", "x"}, {std::nullopt, "e"}}));
  // Markup is looked for before references are decoded, so "&lt;" may become "<" while a real tag
  // gives no value. Unicode white space is trimmed too.
  EXPECT_EQ(text_value("  a &lt; b \xE3\x80\x80"), "a < b");
  EXPECT_EQ(text_value(" <b>x</b> "), std::nullopt);
}

// Every reference the decoder meets, with what it leaves.
TEST(XmpRead, ReferencesDecodeOrStayAsWritten) {
  // Decoding is a single pass, so "&amp;lt;" becomes "&lt;" and not "<". One plus sign before the
  // digits is accepted, but a minus, a second plus or missing digits leave the reference as
  // written. So do surrogates such as D800, numbers above 10FFFF, and 4294967296, which would wrap
  // to 0 in 32 bits. An "&" that starts no reference is kept and the search goes on at the next
  // byte, so "&&#65;" gives "&A".
  const std::pair<const char*, const char*> cases[] = {
      {"&#65;&#x42;&#X43;", "ABC"},
      {"&#+65;", "A"},
      {"&#x+41;", "A"},
      {"&lt;&gt;&amp;&quot;&apos;", "<>&\"'"},
      {"&amp;lt;", "&lt;"},
      {"&#-65;", "&#-65;"},
      {"&#+;", "&#+;"},
      {"&#++65;", "&#++65;"},
      {"&#x;", "&#x;"},
      {"&#6a;", "&#6a;"},
      {"&foo;", "&foo;"},
      {"&;", "&;"},
      {"&LT;", "&LT;"},
      {"&#x110000;", "&#x110000;"},
      {"&#xD800;", "&#xD800;"},
      {"&#4294967296;", "&#4294967296;"},
      {"&#x00000041;", "A"},                 // ";" 11 bytes after "&"
      {"&#x000000041;", "A"},                // 12 bytes
      {"&#x0000000041;", "&#x0000000041;"},  // 13 bytes: not looked at
      {"& &#65;", "& A"},
      {"&&#65;", "&A"},
      {"a & b", "a & b"},
      {"&#x1F600;", "\xF0\x9F\x98\x80"},
  };
  for (const auto& [text, expected] : cases) {
    SCOPED_TRACE(text);
    EXPECT_EQ(unescape(text), expected);
  }
}

// The search works on the text and not on parsed XML. It therefore finds a title inside a comment,
// misses one under another prefix, and reads a packet that is not well formed.
TEST(XmpRead, PropertiesReadAsWrittenInThePacket) {
  struct Case {
    const char* what;
    std::string packet;
    const char* name;
    // The kind decides how items are read: Alt gives one of them, while Seq and Text join them
    // with "; ".
    XmpKind kind;
    // Absent, blank and unreadable values all read as none, never as an empty string.
    std::optional<std::string> expected;
  };
  // For Alt the x-default item wins over an earlier one, and the first item serves when there is
  // no x-default. An x-default that holds markup gives none and does not fall back to "Bonjour".
  // The sequence has five items, of which two are empty and one holds markup, so "Ann; Bob" is
  // left. In the nested case the first end tag closes the outer element, whose content then holds
  // a tag and gives none.
  const Case cases[] = {
      {"empty element", packet("<dc:title/>"), "dc:title", XmpKind::Alt, std::nullopt},
      {"longer name only", packet("<dc:titleX>t</dc:titleX>"), "dc:title", XmpKind::Alt, std::nullopt},
      {"attribute unescaped", packet("", " dc:title=\"A &amp; B\""), "dc:title", XmpKind::Text, "A & B"},
      {"attribute trimmed", packet("", " pdf:Keywords=' k '"), "pdf:Keywords", XmpKind::Text, "k"},
      {"name in content is no attribute", packet("<dc:source> dc:title=\"x\" </dc:source>"), "dc:title",
       XmpKind::Text, std::nullopt},
      {"element before attribute", packet("<dc:title>E</dc:title>", " dc:title=\"A\""), "dc:title",
       XmpKind::Text, "E"},
      {"x-default chosen",
       packet(alt("<rdf:li xml:lang=\"fr\">Bonjour</rdf:li><rdf:li xml:lang=\"x-default\"> Hello </rdf:li>")),
       "dc:title", XmpKind::Alt, "Hello"},
      {"first without x-default",
       packet(alt("<rdf:li xml:lang=\"fr\">Bonjour</rdf:li><rdf:li xml:lang=\"de\">Hallo</rdf:li>")),
       "dc:title", XmpKind::Alt, "Bonjour"},
      {"x-default with markup",
       packet(
           alt("<rdf:li xml:lang=\"fr\">Bonjour</rdf:li><rdf:li xml:lang=\"x-default\"><b>x</b></rdf:li>")),
       "dc:title", XmpKind::Alt, std::nullopt},
      {"sequence joined",
       packet("<dc:creator><rdf:Seq><rdf:li>Ann</rdf:li><rdf:li></rdf:li><rdf:li/><rdf:li><i>x</i></rdf:li>"
              "<rdf:li>Bob</rdf:li></rdf:Seq></dc:creator>"),
       "dc:creator", XmpKind::Seq, "Ann; Bob"},
      {"text items joined",
       packet("<pdf:Keywords><rdf:Bag><rdf:li>a</rdf:li><rdf:li>b</rdf:li></rdf:Bag>"
              "</pdf:Keywords>"),
       "pdf:Keywords", XmpKind::Text, "a; b"},
      {"no items", packet("<pdf:Keywords> &#65;&#x42;&#X43; &lt; </pdf:Keywords>"), "pdf:Keywords",
       XmpKind::Text, "ABC <"},
      {"unknown entity kept", packet(tool("x &foo; y")), "xmp:CreatorTool", XmpKind::Text, "x &foo; y"},
      {"upper-case hex reference", packet(tool("x &#X43; y")), "xmp:CreatorTool", XmpKind::Text, "x C y"},
      {"plus in a reference", packet(tool("x &#+65; y")), "xmp:CreatorTool", XmpKind::Text, "x A y"},
      {"other prefix for the namespace",
       packet("<d:title><rdf:Alt><rdf:li xml:lang=\"x-default\">Prefixed</rdf:li></rdf:Alt></d:title>",
              " xmlns:d=\"http://purl.org/dc/elements/1.1/\""),
       "dc:title", XmpKind::Alt, std::nullopt},
      {"inside a comment",
       packet("<!-- " + alt("<rdf:li xml:lang=\"x-default\">Commented</rdf:li>") + " -->"), "dc:title",
       XmpKind::Alt, "Commented"},
      {"CDATA is markup", packet(alt("<rdf:li xml:lang=\"x-default\"><![CDATA[C]]></rdf:li>")), "dc:title",
       XmpKind::Alt, std::nullopt},
      {"nesting not tracked", packet("<pdf:Keywords><pdf:Keywords>in</pdf:Keywords>out</pdf:Keywords>"),
       "pdf:Keywords", XmpKind::Text, std::nullopt},
      {"blank", packet("<pdf:Keywords> \xC2\xA0 </pdf:Keywords>"), "pdf:Keywords", XmpKind::Text,
       std::nullopt},
      {"blank after decoding", packet("<pdf:Keywords>&#32;</pdf:Keywords>"), "pdf:Keywords", XmpKind::Text,
       std::nullopt},
      {"not XML", "<a><b></a><pdf:Keywords>k</pdf:Keywords>", "pdf:Keywords", XmpKind::Text, "k"},
      {"no end tag", packet("<pdf:Keywords>k"), "pdf:Keywords", XmpKind::Text, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(get_property(c.packet, c.name, c.kind), c.expected);
  }
}

TEST(XmpWrite, EditsSpliceTheirTextIntoThePacket) {
  struct Case {
    const char* what;
    std::string packet;
    const char* name;
    XmpKind kind;
    // An empty value asks for the property to be removed.
    std::string value;
    std::optional<std::string> holds;  // none: no new packet
    // Text that must no longer be in the new packet; empty when the case does not check this.
    std::string gone = {};
  };
  // An Alt value is written as a single x-default item, and items in other languages are not kept.
  const std::string title =
      "<dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">New</rdf:li></rdf:Alt></dc:title>";
  // A property with no element to replace goes into a new rdf:Description just before the end of
  // rdf:RDF. It declares its own namespace, so it does not rely on a prefix declared elsewhere in
  // the packet.
  const std::string described =
      "<rdf:Description rdf:about=\"\" xmlns:dc=\"" + kDc + "\">" + title + "</rdf:Description>\n</rdf:RDF>";
  // A carriage return is written as "&#13;" because an XML reader turns a raw one into a line
  // feed. In an attribute only the quote that encloses the value is escaped, so "it's" needs
  // "&apos;" between apostrophes but not between double quotes. An attribute cannot hold an
  // alternative, so an Alt value removes it and writes an element. The replace() call swaps the 12
  // bytes of rdf:about="" for a value with a quote in it, which must come out escaped.
  const Case cases[] = {
      {"text escaped", packet("<pdf:Keywords>old</pdf:Keywords>"), "pdf:Keywords", XmpKind::Text,
       "Ann & <Bob>\x01", "<pdf:Keywords>Ann &amp; &lt;Bob&gt;</pdf:Keywords>", "old"},
      {"carriage return kept", packet("<pdf:Keywords>old</pdf:Keywords>"), "pdf:Keywords", XmpKind::Text,
       "a\rb\tc", "<pdf:Keywords>a&#13;b\tc</pdf:Keywords>"},
      {"alternative replaced", packet(alt("<rdf:li xml:lang=\"fr\">Vieux</rdf:li>")), "dc:title",
       XmpKind::Alt, "New", "\">" + title + "</rdf:Description>", "Vieux"},
      {"one sequence item", packet("<dc:creator/>"), "dc:creator", XmpKind::Seq, "Ann; Bob",
       "<dc:creator><rdf:Seq><rdf:li>Ann; Bob</rdf:li></rdf:Seq></dc:creator>"},
      {"apostrophe attribute in place", packet("", " pdf:Keywords='old'"), "pdf:Keywords", XmpKind::Text,
       "it's", " pdf:Keywords='it&apos;s'"},
      {"quoted attribute in place", packet("", " pdf:Keywords=\"old\""), "pdf:Keywords", XmpKind::Text,
       "say \"it's\"", " pdf:Keywords=\"say &quot;it's&quot;\""},
      {"attribute moved to an element", packet("", " dc:title='old'"), "dc:title", XmpKind::Alt, "New",
       described, "dc:title='old'"},
      {"missing property inserted", packet(""), "dc:title", XmpKind::Alt, "New", described},
      {"about carried", packet("").replace(packet("").find("rdf:about=\"\""), 12, "rdf:about='a\"b'"),
       "dc:title", XmpKind::Alt, "New", "<rdf:Description rdf:about=\"a&quot;b\" xmlns:dc="},
      {"element removed", packet("<pdf:Keywords>k</pdf:Keywords>"), "pdf:Keywords", XmpKind::Text, "",
       "\"></rdf:Description>", "Keywords>"},
      {"attribute removed", packet("", " \t pdf:Keywords='k'"), "pdf:Keywords", XmpKind::Text, "",
       "xmlns:xmp=\"http://ns.adobe.com/xap/1.0/\"></rdf:Description>"},
      {"nothing to remove", packet(""), "pdf:Keywords", XmpKind::Text, "", std::nullopt},
      {"nowhere to insert", "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"/>", "dc:title", XmpKind::Alt, "T",
       std::nullopt},
      // A packet XML readers refuse already is edited as the text stands.
      {"packet that is not XML", packet(tool("x &foo; y")), "dc:title", XmpKind::Alt, "New", described},
      // The text search takes the name in the comment for the start tag; the
      // splice would cut the comment's end away and leave the packet
      // unreadable, so nothing is written.
      {"splice that would break the packet", packet("<!-- <pdf:Keywords> --><pdf:Keywords>k</pdf:Keywords>"),
       "pdf:Keywords", XmpKind::Text, "v", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases use only dc: and pdf: names, so the first letter is enough to pick the namespace.
    const auto written = set_property(c.packet, c.name, c.name[0] == 'd' ? kDc : kPdf, c.kind, c.value);
    ASSERT_EQ(written.has_value(), c.holds.has_value()) << written.value_or("");
    // The assertion above has matched the two, so past this line `holds` has a value as well.
    if (!written) continue;
    EXPECT_NE(written->find(*c.holds), std::string::npos) << *written;
    // An empty string is found at offset 0 of any text, so without this test every case that
    // leaves `gone` out would fail.
    if (!c.gone.empty()) {
      EXPECT_EQ(written->find(c.gone), std::string::npos) << *written;
    }
    // The writer drops the control character \x01, so the value read back is compared without it.
    // The other characters must survive both escaping and decoding.
    std::string expected;
    for (char ch : c.value) {
      if (ch != '\x01') expected += ch;
    }
    // "Ann; Bob" is written as one sequence item and still reads back the same, since joining one
    // item adds nothing. After a removal the property must read as none.
    EXPECT_EQ(get_property(*written, c.name, c.kind),
              expected.empty() ? std::nullopt : std::optional<std::string>(expected));
  }

  // DEL, U+009F, U+FFFE and U+FFFF are dropped, while the tab stays. The double quote is escaped
  // but the apostrophe is not, so the result fits between double quotes only.
  EXPECT_EQ(esc("a\"b'c\td\x7F\xC2\x9F\xEF\xBF\xBE\xEF\xBF\xBF&<>"), "a&quot;b'c\td&amp;&lt;&gt;");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
