/*
 * Checks how presence, access and captions kept in a saved form packet come back onto the parsed
 * template, and how a field turns a raw value into the one it saves. Most restore tests go through
 * with_state, which puts a template packet and a form packet into one document and parses it, so
 * the restore happens inside the parse. The depth test builds its nodes by hand and calls
 * apply_saved_state itself. The saved_value tests work on bare fields and need no document.
 */
#include <gtest/gtest.h>

#include "fixtures.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace xfa_test;
namespace kit = quarn_testkit::xfa;

// The template with `saved` as the form packet's root subform content.
quarn_xfa::parse::Parsed with_state(const std::string& body, const std::string& saved,
                                    const std::string& root_attrs = "name=\"form1\"") {
  // The template root is named form1 in each document, while root_attrs replaces all attributes of
  // the saved root. A caller that passes only a presence therefore leaves the saved root without a
  // name.
  const std::string text = "<xdp:xdp xmlns:xdp=\"x\">" +
                           kit::template_packet("<subform name=\"form1\">" + body + "</subform>") +
                           kit::form_packet("<subform " + root_attrs + ">" + saved + "</subform>") + "</xdp:xdp>";
  auto parsed = quarn_xfa::parse::parse(text);
  EXPECT_TRUE(parsed.has_value());
  // EXPECT_TRUE records a failed parse and runs on, so the dereference needs its own guard.
  return parsed ? std::move(*parsed) : quarn_xfa::parse::Parsed{};
}

TEST(SavedState, RestoresTheNthObjectOfAName) {
  const auto p = with_state(
      "<subform name=\"row\"/><subform name=\"row\"/><field name=\"f\"/>",
      "<subform name=\"row\"/><subform name=\"row\" presence=\"hidden\"/><subform name=\"row\" presence=\"hidden\"/>"
      "<draw presence=\"hidden\"/><field name=\"f\" presence=\" invisible \"/>");
  // Saved and template objects pair up by name and by count within that name. The first saved row
  // sets nothing, the second hides the second template row, and the third has no partner and is
  // dropped. The unnamed draw does not disturb the match for f.
  const auto& kids = p.form.root.children;
  EXPECT_EQ(model::common_of(kids[0]).presence, model::Presence::Visible);
  EXPECT_EQ(model::common_of(kids[1]).presence, model::Presence::Hidden);
  // The spaces around the saved value are trimmed before it is compared.
  EXPECT_EQ(model::common_of(kids[2]).presence, model::Presence::Invisible);
  // The kind is not compared: a saved field restores a template subform.
  const auto q = with_state("<subform name=\"x\"/>", "<field name=\"x\" presence=\"inactive\"/>", "presence=\"hidden\"");
  EXPECT_EQ(model::common_of(q.form.root.children[0]).presence, model::Presence::Inactive);
  // The saved root has no name here, yet its presence still reaches the template root.
  EXPECT_EQ(q.form.root.common.presence, model::Presence::Hidden);
}

TEST(SavedState, AccessAndCaptionOfFields) {
  const auto p = with_state(
      "<field name=\"a\"><caption><value><text>Old</text></value></caption></field><field name=\"b\"/>"
      "<field name=\"c\" access=\"protected\"/>",
      "<field name=\"a\" access=\"readOnly\"><caption><value><text>New</text></value></caption></field>"
      "<field name=\"b\" access=\"readonly\"><caption><value><text>Ignored</text></value></caption></field>"
      "<field name=\"c\" access=\"open\"/>");
  const auto& a = as<model::Field>(p.form.root.children[0]);
  EXPECT_EQ(a.access, model::Access::ReadOnly);
  EXPECT_EQ(std::get<model::value::Text>(a.caption->value).text, "New");
  const auto& b = as<model::Field>(p.form.root.children[1]);
  // The lower-case "readonly" is not taken for "readOnly", so b ends up open. It has no caption in
  // the template, and the saved one does not give it any.
  EXPECT_EQ(b.access, model::Access::Open);
  EXPECT_FALSE(b.caption.has_value());
  // A saved "open" lifts the template's "protected".
  EXPECT_EQ(as<model::Field>(p.form.root.children[2]).access, model::Access::Open);
}

TEST(SavedState, NestingAndDepth) {
  // Nested state reaches nested objects through subforms and areas.
  const auto p = with_state("<subform name=\"s\"><area name=\"ar\"><field name=\"f\"/></area></subform>",
                            "<subform name=\"s\"><area name=\"ar\"><field name=\"f\" presence=\"hidden\"/></area></subform>");
  const auto& area = as<model::Area>(as<model::Subform>(p.form.root.children[0]).children[0]);
  EXPECT_EQ(model::common_of(area.children[0]).presence, model::Presence::Hidden);

  // Saved state is followed 64 container levels down, not 65. The model is
  // built by hand: the parser itself keeps no deeper containers.
  const auto chain = [](int n, const std::string& leaf) {
    std::string s;
    for (int i = 0; i < n; ++i) s += "<subform name=\"s\">";
    s += leaf;
    for (int i = 0; i < n; ++i) s += "</subform>";
    return s;
  };
  for (int levels : {64, 65}) {
    model::Field leaf;
    leaf.common.name = "f";
    // The tree is built from the inside out: the list starts as the lone field, and each pass
    // wraps the whole list in one more subform.
    std::vector<model::Node> nodes{model::Node(model::Box<model::Field>(leaf))};
    for (int i = 0; i < levels; ++i) {
      model::Subform s;
      s.common.name = "s";
      s.children = std::move(nodes);
      nodes = {model::Node(model::Box<model::Subform>(std::move(s)))};
    }
    // The outer unnamed subform stands for the saved root, so its children line up with the list
    // in nodes.
    auto saved = element("<subform>" + chain(levels, "<field name=\"f\" presence=\"hidden\"/>") + "</subform>");
    quarn_xfa::parse::apply_saved_state(nodes, *saved, 0);
    const std::vector<model::Node>* at = &nodes;
    for (int i = 0; i < levels; ++i) at = &as<model::Subform>(at->at(0)).children;
    EXPECT_EQ(model::common_of(at->at(0)).presence,
              levels == 64 ? model::Presence::Hidden : model::Presence::Visible)
        << levels;
  }
}

TEST(SavedValue, ChoiceListsKeepSaveValues) {
  model::Field list;
  list.ui = model::UiKind::ChoiceList;
  list.items = {"Yes", "No"};
  list.save_items = {"1", "0"};
  struct Case {
    std::string in, out;
  };
  // "No" is the second display item and gives the second save item, "0". Text that is no display
  // item stays as it is. Of several lines only the first that is not blank counts, trimmed: "Yes"
  // gives "1" and the "No" after it is lost.
  for (const Case& c : {Case{"No", "0"}, Case{"0", "0"}, Case{"Maybe", "Maybe"}, Case{"\n  \r\n Yes \nNo", "1"},
                        Case{"", ""}})
    EXPECT_EQ(list.saved_value(c.in), c.out) << c.in;

  model::Field multi;
  multi.ui = model::UiKind::ChoiceList;
  multi.multi_select = true;
  multi.items = {"1", "2", "3"};
  // Without save items the display text itself is saved. Each line is trimmed, blank lines and
  // repeats go, and the "4", which matches no item, is left out, unlike "Maybe" in the single
  // choice above.
  for (const Case& c : {Case{"1\n1\n2", "1\n2"}, Case{"1\n2\n3\n4", "1\n2\n3"}, Case{" 2 \n\n3", "2\n3"}})
    EXPECT_EQ(multi.saved_value(c.in), c.out) << c.in;

  model::Field text;
  // A field that is not a choice list keeps its text byte for byte, blank lines and line ends
  // included.
  EXPECT_EQ(text.saved_value("a\n\n b \r\n"), "a\n\n b \r\n");
}

}  // namespace

}  // namespace QUARN_TEST_FILE
