/*
 * Checks how template text becomes the form model, what the reader refuses or cuts, and how an
 * opened PDF leads to its template and data. Most tests hand a fragment to parse_root, which
 * supplies the surrounding root subform, and then walk the returned tree by child index, with as<>
 * picking the node type. Tests that need the error, or control over the whole text, call parse
 * directly. The last test goes through template_of and data_of on documents built in memory.
 * Lengths in the model are points, 72 to the inch.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_xfa/xfa.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace xfa_test;
namespace kit = quarn_testkit::xfa;
using quarn_xfa::parse::parse;

// Builds bare elements one inside the other: nested(2) is "<e><e></e></e>". There is no template
// element in it, so a depth message for such a text shows that nesting is checked before the
// template is looked for.
std::string nested(std::size_t depth) {
  std::string s;
  for (std::size_t i = 0; i < depth; ++i) s += "<e>";
  for (std::size_t i = 0; i < depth; ++i) s += "</e>";
  return s;
}

// The checks index children by position, so the order of elements in this text matters: adding or
// moving a field means changing the indexes and the kinds table below with it.
TEST(Parse, ASmallFormBecomesTheModel) {
  const auto parsed = parse_root(R"(
    <pageSet>
      <pageArea name="Page1"><contentArea x="0.25in" y="0.25in" w="8in" h="10.5in"/><medium short="8.5in" long="11in"/>
        <draw name="header"><value><text>Title</text></value></draw>
      </pageArea>
    </pageSet>
    <subform name="row" layout="tb"><occur min="0" max="-1" initial="2"/>
      <field name="name"><ui><textEdit multiLine="1"/></ui><bind match="global"/></field>
      <field name="qty"><ui><numericEdit/></ui><value><integer>3</integer></value></field>
      <field name="ok"><ui><checkButton shape="round" size="10pt"/></ui><items><integer>1</integer><integer>0</integer></items></field>
      <field name="pick"><ui><choiceList open="multiSelect" textEntry="1"/></ui></field>
      <field name="go"><ui><button/></ui><event activity="click"><script contentType="application/x-javascript">app.alert(1)</script></event></field>
      <field name="when"><ui><dateTimeEdit/></ui></field>
      <field name="sig"><ui><signature/></ui></field>
      <field name="pic"><ui><imageEdit/></ui></field>
      <field name="code"><ui><barcode/></ui></field>
      <field name="pw"><ui><passwordEdit/></ui></field>
      <field name="odd"><ui><fancyEdit/></ui></field>
      <field name="plain"/>
    </subform>
    <exclGroup name="choice"><field name="a"/><field name="b"/><assist><toolTip> pick one </toolTip></assist></exclGroup>
    <area><draw><value><line slope="/"/></value></draw></area>
    <subformSet><subform name="inner"/></subformSet>
    <unknown/>
  )");
  const auto& root = parsed.form.root;
  EXPECT_EQ(root.common.name, "form1");
  ASSERT_TRUE(root.page_set.has_value());
  ASSERT_EQ(root.page_set->page_areas.size(), 1u);
  const auto& page = root.page_set->page_areas[0];
  EXPECT_EQ(page.name, "Page1");
  // 8.5in short side times 72 is 612, and 11in long side times 72 is 792; without an orientation
  // the short side is the width.
  EXPECT_EQ(page.width, 612);
  EXPECT_EQ(page.height, 792);
  // 0.25in is 18, 8in is 576 and 10.5in is 756.
  EXPECT_EQ(page.content_areas, (std::vector<model::Rect>{{18, 18, 576, 756}}));
  ASSERT_EQ(page.nodes.size(), 1u);
  EXPECT_EQ(std::get<model::value::Text>(as<model::Draw>(page.nodes[0]).value).text, "Title");
  // A page area without an occur element has minimum 0 and no maximum, unlike a subform, whose
  // defaults are 1 and 1 (see the Occurrence test).
  EXPECT_EQ(page.min, 0u);
  EXPECT_FALSE(page.max.has_value());

  // The page set is held in page_set and is not a child, which leaves the row, the exclusion
  // group, the area and the subform set.
  ASSERT_EQ(root.children.size(), 4u);  // the unknown element gives nothing
  const auto& row = as<model::Subform>(root.children[0]);
  EXPECT_EQ(row.layout, model::Layout::Tb);
  EXPECT_EQ(row.min, 0u);
  // A max of -1 means unlimited and is held as an empty optional, not as a number.
  EXPECT_FALSE(row.max.has_value());
  EXPECT_EQ(row.initial, 2u);
  // In the order of the fields above. The last two are the fallbacks: a ui element of unknown name
  // (fancyEdit) gives Other, while a field with no ui at all gives TextEdit.
  const model::UiKind kinds[] = {model::UiKind::TextEdit,    model::UiKind::NumericEdit, model::UiKind::CheckButton,
                                 model::UiKind::ChoiceList,  model::UiKind::Button,      model::UiKind::DateTimeEdit,
                                 model::UiKind::Signature,   model::UiKind::ImageEdit,   model::UiKind::Barcode,
                                 model::UiKind::PasswordEdit, model::UiKind::Other,      model::UiKind::TextEdit};
  // Must stop the test on a mismatch, since the loop and the lines after it index children without
  // a bounds check.
  ASSERT_EQ(row.children.size(), std::size(kinds));
  for (std::size_t i = 0; i < std::size(kinds); ++i) EXPECT_EQ(as<model::Field>(row.children[i]).ui, kinds[i]) << i;
  EXPECT_TRUE(as<model::Field>(row.children[0]).multi_line);
  EXPECT_TRUE(as<model::Field>(row.children[1]).numeric);
  const auto& ok = as<model::Field>(row.children[2]);
  EXPECT_TRUE(ok.circular);
  EXPECT_EQ(ok.check_size, 10);
  EXPECT_EQ(ok.items, (std::vector<std::string>{"1", "0"}));
  const auto& pick = as<model::Field>(row.children[3]);
  // The single value open="multiSelect" sets both list_open and multi_select; text_entry comes
  // from its own attribute.
  EXPECT_TRUE(pick.list_open && pick.multi_select && pick.text_entry);
  const auto& go = as<model::Field>(row.children[4]);
  ASSERT_EQ(go.events.size(), 1u);
  EXPECT_EQ(go.events[0], (model::Script{"click", "app.alert(1)", false}));

  const auto& group = as<model::ExclGroup>(root.children[1]);
  EXPECT_EQ(group.fields.size(), 2u);
  // The white space around the tooltip text is trimmed.
  EXPECT_EQ(group.tool_tip, "pick one");
  const auto& area = as<model::Area>(root.children[2]);
  ASSERT_EQ(area.children.size(), 1u);
  EXPECT_TRUE(std::get<model::value::Line>(as<model::Draw>(area.children[0]).value).rises);
  // A subformSet has no node type of its own here: it becomes a Subform with top-to-bottom layout
  // that holds the set's members.
  const auto& set = as<model::Subform>(root.children[3]);
  EXPECT_EQ(set.layout, model::Layout::Tb);
  EXPECT_EQ(set.children.size(), 1u);
}

// Each refusal is compared by its full message, so a change of wording in the reader has to be
// made here too. All of them share the kind TemplateUnreadable.
TEST(Parse, Refusals) {
  struct Case {
    std::string text;
    std::string message;
  };
  // 1025 levels is the first depth refused, as the next test shows that 1024 pass. The two xdp
  // cases give the same message because a template is looked for as a child of the outer element,
  // not deeper: one inside <a> counts as absent.
  const Case cases[] = {
      {nested(1025),
       "the XFA template could not be read: the template nests XML elements 1025 deep, past the 1024 the reader "
       "accepts"},
      {"<!DOCTYPE t [<!ENTITY e \"x\">]><template><subform/></template>",
       "the XFA template could not be read: template XML: the file has a document type declaration, which is not "
       "accepted"},
      {"<xdp><other/></xdp>", "the XFA template could not be read: no <template> element"},
      {"<xdp><a><template><subform/></template></a></xdp>", "the XFA template could not be read: no <template> element"},
      {kit::template_packet("<pageSet/>"), "the XFA template could not be read: the template has no root subform"},
  };
  for (const auto& c : cases) {
    auto parsed = parse(c.text);
    // The nested case is over 7000 characters long, so only its start goes into the failure
    // output.
    ASSERT_FALSE(parsed.has_value()) << c.text.substr(0, 60);
    EXPECT_EQ(parsed.error().kind(), quarn_xfa::XfaErrorKind::TemplateUnreadable);
    EXPECT_EQ(parsed.error().message(), c.message);
  }
  // The end tag does not match the open subform. Only the start of the message is compared, which
  // leaves the XML reader free in how it words the detail.
  auto broken = parse("<template><subform></template>");
  ASSERT_FALSE(broken.has_value());
  EXPECT_TRUE(broken.error().message().starts_with("the XFA template could not be read: template XML: "));
}

// Two separate limits: too much XML nesting refuses the whole template, while containers nested
// too deep are just cut off and the rest is kept.
TEST(Parse, DepthLimits) {
  // 1024 levels pass the nesting check.
  std::string deep = "<template><subform>";
  // The template and subform elements are two levels, so 1022 more make exactly 1024.
  for (int i = 0; i < 1022; ++i) deep += "<x>";
  for (int i = 0; i < 1022; ++i) deep += "</x>";
  deep += "</subform></template>";
  EXPECT_TRUE(parse(deep).has_value());
  // Containers below 64 levels are left out without a warning.
  std::string body;
  // 70 subforms stay far below the XML limit, so only the container limit can act here.
  for (int i = 0; i < 70; ++i) body += "<subform name=\"s\">";
  for (int i = 0; i < 70; ++i) body += "</subform>";
  const auto parsed = parse_root(body);
  const model::Subform* s = &parsed.form.root;
  int levels = 0;
  // Follows the first child down and counts the levels below the root. Of the 70 written, 64
  // remain; the pointer reaches into parsed, which has to stay alive during the walk.
  while (!s->children.empty()) {
    s = &as<model::Subform>(s->children[0]);
    ++levels;
  }
  EXPECT_EQ(levels, 64);
  EXPECT_TRUE(parsed.warnings.empty());
}

// The template may be the outermost element or sit inside an xdp element, with or without a prefix
// on the latter.
TEST(Parse, FindsTheTemplateElement) {
  const std::string bare = "<template><subform name=\"a\"/></template>";
  const std::string in_xdp = "<xdp:xdp xmlns:xdp=\"x\">" + kit::template_packet("<subform name=\"b\"/>") + "</xdp:xdp>";
  const std::string ns_only = "<xdp><template xmlns=\"http://www.xfa.org/schema/xfa-template/2.1/\"/></xdp>";
  ASSERT_TRUE(parse(bare).has_value());
  EXPECT_EQ(parse(bare)->form.root.common.name, "a");
  ASSERT_TRUE(parse(in_xdp).has_value());
  EXPECT_EQ(parse(in_xdp)->form.root.common.name, "b");
  // Found by its namespace, but it holds no subform.
  EXPECT_EQ(parse(ns_only).error().message(), "the XFA template could not be read: the template has no root subform");
}

TEST(Parse, PageSets) {
  // A page set in the template element serves the root subform.
  auto outside = parse(kit::template_packet(
      "<subform/><pageSet><pageArea><medium short=\"8.5in\" long=\"11in\" orientation=\"landscape\"/>"
      "<contentArea w=\"2000\"/><occur min=\"2\"/></pageArea>"
      "<pageSet><pageArea name=\"\"><medium short=\"0\" long=\"x\"/><contentArea/></pageArea></pageSet>"
      "<pageArea name=\"last\"/></pageSet>"));
  ASSERT_TRUE(outside.has_value());
  const auto& areas = outside->form.root.page_set->page_areas;
  ASSERT_EQ(areas.size(), 3u);  // direct page areas first, then nested ones
  // Landscape swaps the sides: the long 11in becomes the width 792 and the short 8.5in the height
  // 612.
  EXPECT_EQ(areas[0].width, 792);
  EXPECT_EQ(areas[0].height, 612);
  // The content area asks for a width of 2000 and is cut to the page's 792; its missing height
  // takes the page's 612.
  EXPECT_EQ(areas[0].content_areas, (std::vector<model::Rect>{{0, 0, 792, 612}}));
  EXPECT_EQ(areas[0].min, 2u);
  // With an occur element that gives only min 2, the maximum is 2, not unlimited as for a page
  // area without one.
  EXPECT_EQ(areas[0].max, 2u);
  EXPECT_EQ(areas[1].name, "last");
  EXPECT_EQ(areas[2].name, "");
  // A short side of 0 is raised to 1, and the unreadable long side falls back to 792. The empty
  // content area then fills that 1 by 792 page.
  EXPECT_EQ(areas[2].width, 1);
  EXPECT_EQ(areas[2].height, 792);
  EXPECT_EQ(areas[2].content_areas, (std::vector<model::Rect>{{0, 0, 1, 792}}));
  // The last of two page sets wins.
  auto two = parse_root("<pageSet><pageArea name=\"one\"/></pageSet><pageSet><pageArea name=\"two\"/></pageSet>");
  EXPECT_EQ(two.form.root.page_set->page_areas.at(0).name, "two");
}

// The reader never fails on odd occurrence numbers but brings them into order, so that min <=
// initial <= max holds whenever there is a maximum.
TEST(Parse, Occurrence) {
  struct Case {
    std::string occur;
    std::uint32_t min;
    std::optional<std::uint32_t> max;
    std::uint32_t initial;
  };
  // A maximum below the minimum is raised to it (3 and 2 give 3 and 3), and a minimum of 2000 is
  // cut to 1000. An initial count defaults to the minimum and is held within the range: 7 with max
  // 5 gives 5. An unreadable min counts as missing, " +4 " reads as 4, and min -3 becomes 0 while
  // max stays 1, which cuts initial 2 to 1.
  const Case cases[] = {
      {"", 1, 1, 1},
      {"<occur min=\"3\" max=\"2\"/>", 3, 3, 3},
      {"<occur max=\"-1\"/>", 1, std::nullopt, 1},
      {"<occur min=\"2000\" max=\"-1\"/>", 1000, std::nullopt, 1000},
      {"<occur initial=\"7\" max=\"5\"/>", 1, 5, 5},
      {"<occur min=\"0\"/>", 0, 1, 0},
      {"<occur min=\"x\" max=\" +4 \"/>", 1, 4, 1},
      {"<occur min=\"-3\" initial=\"2\"/>", 0, 1, 1},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_root("<subform name=\"s\">" + c.occur + "</subform>");
    const auto& s = as<model::Subform>(parsed.form.root.children.at(0));
    EXPECT_EQ(s.min, c.min) << c.occur;
    EXPECT_EQ(s.max, c.max) << c.occur;
    EXPECT_EQ(s.initial, c.initial) << c.occur;
  }
}

TEST(Parse, BreaksOverflowAndColumns) {
  struct Case {
    std::string inner;
    bool before, after;
  };
  // Only a target of "auto" means no break; a missing targetType does break. One real break is
  // enough even after an "auto" one, and the break element's before attribute works like
  // breakBefore.
  const Case cases[] = {
      {"<breakBefore targetType=\"auto\"/>", false, false},
      {"<breakBefore/>", true, false},
      {"<breakBefore targetType=\"auto\"/><breakBefore targetType=\"pageArea\"/>", true, false},
      {"<break before=\"contentArea\"/>", true, false},
      {"<break before=\"auto\"/><breakAfter targetType=\"contentArea\"/>", false, true},
  };
  for (const auto& c : cases) {
    const auto parsed = parse_root("<subform>" + c.inner + "</subform>");
    const auto& s = as<model::Subform>(parsed.form.root.children.at(0));
    EXPECT_EQ(s.break_before, c.before) << c.inner;
    EXPECT_EQ(s.break_after, c.after) << c.inner;
  }
  // The list is split at spaces and tabs, and the piece "x" is skipped rather than kept as a zero
  // column. 10mm is 10 / 25.4 * 72, about 28.35, and 2in is 144.
  const auto parsed = parse_root("<subform columnWidths=\" 10mm x\t2in \"><overflow leader=\"hdr\"/></subform>");
  const auto& s = as<model::Subform>(parsed.form.root.children.at(0));
  ASSERT_EQ(s.column_widths.size(), 2u);
  EXPECT_NEAR(s.column_widths[0], 28.35, 0.01);
  EXPECT_EQ(s.column_widths[1], 144);
  EXPECT_EQ(s.overflow_leader, "hdr");
  // 300 widths are given and the list stops at 256.
  std::string many;
  for (int i = 0; i < 300; ++i) many += "1 ";
  EXPECT_EQ(as<model::Subform>(parse_root("<subform columnWidths=\"" + many + "\"/>").form.root.children.at(0))
                .column_widths.size(),
            256u);
}

// A role is recorded under the field's id, so the second field, which has none, is left out. A
// click script gives no role, and neither does the field in the exclusion group, but one in a page
// area of a nested subform's page set does. The result keeps document order.
TEST(Parse, PageRoles) {
  const auto parsed = parse_root(R"(
    <field id="n1"><event activity="layoutReady"><script>this.rawValue = xfa.layout.page(this)</script></event></field>
    <field><event activity="layoutReady"><script>xfa.layout.page(this)</script></event></field>
    <field id="c1"><event activity="ready"><script>xfa.layout.pageCount()</script></event></field>
    <field id="x"><event activity="click"><script>xfa.layout.page(this)</script></event></field>
    <exclGroup><field id="g"><event activity="ready"><script>pageCount</script></event></field></exclGroup>
    <subform><pageSet><pageArea><field id="p"><event activity="ready"><script>layout.absPage(0)</script></event></field></pageArea></pageSet></subform>
  )");
  using Role = model::PageRole;
  EXPECT_EQ(parsed.form.page_roles, (std::vector<std::pair<std::string, Role>>{
                                        {"n1", Role::PageNumber}, {"c1", Role::PageCount}, {"p", Role::PageNumber}}));
}

// Runs the whole way from a PDF's XFA entry through decoding and joining the packets to the model,
// then the cases where some step of it has nothing to give.
TEST(TemplateOf, ReadsTheDocumentsTemplate) {
  kit::Form form{.packets = {{"template", kit::template_packet("<subform name=\"doc\"/>")}},
                 .encoding = kit::Encoding::Utf16LeBom};
  auto doc = kit::open(form);
  auto form_model = quarn_xfa::script::template_of(doc);
  ASSERT_TRUE(form_model.has_value()) << form_model.error().message();
  EXPECT_EQ((*form_model)->root.common.name, "doc");

  // A declared encoding describes the bytes, not the decoded text.
  kit::Form wide{.packets = {{"template", kit::template_packet("<subform name=\"wide\"/>")}},
                 .one_stream = true,
                 .declaration = "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
                 .encoding = kit::Encoding::Utf16Be};
  auto wide_model = quarn_xfa::script::template_of(kit::open(wide));
  ASSERT_TRUE(wide_model.has_value()) << wide_model.error().message();
  EXPECT_EQ((*wide_model)->root.common.name, "wide");

  // Packets without the XDP preamble and postamble stand side by side, in
  // the array or in one stream; the template and the data are still read.
  for (const bool one_stream : {false, true}) {
    kit::Form bare{.packets = {{"template", kit::template_packet("<subform name=\"bare\"/>")},
                               {"datasets", kit::datasets_packet("<bare><n>v</n></bare>")}},
                   .one_stream = one_stream,
                   .bare = true};
    auto doc = kit::open(bare);
    auto bare_model = quarn_xfa::script::template_of(doc);
    ASSERT_TRUE(bare_model.has_value()) << one_stream << ": " << bare_model.error().message();
    EXPECT_EQ((*bare_model)->root.common.name, "bare");
    auto data = quarn_xfa::script::data_of(doc);
    ASSERT_TRUE(data.has_value()) << one_stream;
    // Each step of the path is an element name and a position counted from 0.
    EXPECT_EQ(data->text_at({{"bare", 0}, {"n", 0}}), "v") << one_stream;
  }

  quarn_testkit::PdfBuilder plain;
  plain.add_page("");
  // A PDF without XFA is told apart by its own error kind, so callers can treat it differently
  // from a template that is there but unreadable.
  EXPECT_EQ(quarn_xfa::script::template_of(quarn_testkit::open_document(plain)).error().kind(),
            quarn_xfa::XfaErrorKind::NotXfa);
  EXPECT_FALSE(quarn_xfa::script::data_of(quarn_testkit::open_document(plain)).has_value());

  // Packets of white space only hold no template.
  quarn_testkit::FormBuilder blank;
  const auto space = blank.pdf.add_stream("", " \n ");
  // Here XFA refers to a single stream instead of an array of named packets.
  auto blank_doc = blank.open("/XFA " + quarn_testkit::r(space));
  EXPECT_EQ(quarn_xfa::script::template_of(blank_doc).error().message(),
            "the XFA template could not be read: the XFA packets hold no template");

  // Packets that can't be read give no data rather than an error.
  quarn_testkit::FormBuilder broken;
  // No such filter exists, so the stream is found but its bytes cannot be decoded.
  const auto bad = broken.pdf.add_stream("/Filter /NoSuchDecode", "data");
  auto broken_doc = broken.open("/XFA " + quarn_testkit::r(bad));
  EXPECT_FALSE(quarn_xfa::script::data_of(broken_doc).has_value());
  // The same failure is an error for the template, passed on with the kind Cos.
  EXPECT_EQ(quarn_xfa::script::template_of(broken_doc).error().kind(), quarn_xfa::XfaErrorKind::Cos);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
