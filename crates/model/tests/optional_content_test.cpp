#include "quarn_model/optional_content.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

namespace oc = quarn_model::optional_content;
using oc::Object;
using oc::ObjRef;

namespace {

// Objects numbered from 1: 1 the catalog, 2 to 4 the groups A, B, C, then
// `extra` in order from 5; those in `damaged` listed but unreadable.
quarn_cos::document::Document file(const std::string& properties, const std::vector<std::string>& extra = {},
                                   std::initializer_list<std::uint32_t> damaged = {}) {
  quarn_testkit::PdfBuilder b;
  b.add("<< /Type /Catalog /OCProperties " + properties + " >>");
  b.add("<< /Type /OCG /Name (A) >>");
  b.add("<< /Type /OCG /Name (B) >>");
  b.add("<< /Type /OCG /Name (C) /Usage << /Print << /PrintState /ON >> >> >>");
  for (const auto& body : extra) b.add(body);
  b.set_root(1);
  return quarn_testkit::open_document(quarn_testkit::damage::break_objects(b.build(), damaged));
}

constexpr ObjRef kA{2, 0}, kB{3, 0}, kC{4, 0};

}  // namespace

// The default view's states, /OFF deciding for a group both lists name,
// and print states applied only when asked for.
TEST(OptionalContent, DefaultViewStates) {
  struct Case {
    const char* name;
    std::string view;
    bool print;
    std::vector<bool> shown;  // A, B, C
  };
  const std::vector<Case> cases = {
      {"no lists", "<< >>", false, {true, true, true}},
      {"off list", "<< /OFF [2 0 R] >>", false, {false, true, true}},
      {"base off", "<< /BaseState /OFF /ON [3 0 R] >>", false, {false, true, false}},
      {"both lists, base off", "<< /BaseState /OFF /ON [2 0 R] /OFF [2 0 R] >>", false, {false, false, false}},
      {"print state on", "<< /OFF [4 0 R] /AS [<< /Event /Print /OCGs [4 0 R] >>] >>", true,
       {true, true, true}},
      {"print state unasked", "<< /OFF [4 0 R] /AS [<< /Event /Print /OCGs [4 0 R] >>] >>", false,
       {true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = file("<< /OCGs [2 0 R 3 0 R 4 0 R] /D " + c.view + " >>");
    auto config = oc::read_configuration(doc, {.print_usage = c.print});
    ASSERT_TRUE(config.found);
    const ObjRef groups[] = {kA, kB, kC};
    for (int i = 0; i < 3; ++i) EXPECT_EQ(config.shown(groups[i]), c.shown[i]) << i;
  }
}

// No default view is reported as not found rather than read as one that
// shows everything; a view or list that can't be read is named as a gap.
TEST(OptionalContent, MissingOrUnreadableView) {
  EXPECT_FALSE(oc::read_configuration(file("<< /OCGs [2 0 R] >>")).found);

  auto broken = file("<< /OCGs [2 0 R] /D 5 0 R >>", {"<< /OFF [2 0 R] >>"}, {5});
  auto catalog = broken.get(ObjRef{1, 0});
  const auto* props = catalog->as_dict()->get("OCProperties")->as_dict();
  const quarn_model::DocumentSource source(broken);
  auto config = oc::read_configuration(source, *props, {.need_view = true});
  EXPECT_FALSE(config.found);
  EXPECT_TRUE(config.groups.empty());
  ASSERT_EQ(config.gaps.size(), 1u);
  EXPECT_EQ(config.gaps[0].what, "the default optional content configuration");
  EXPECT_FALSE(config.gaps[0].reason.empty());

  auto list = file("<< /OCGs [2 0 R] /D << /OFF 5 0 R >> >>", {"[2 0 R]"}, {5});
  catalog = list.get(ObjRef{1, 0});
  props = catalog->as_dict()->get("OCProperties")->as_dict();
  const quarn_model::DocumentSource list_source(list);
  config = oc::read_configuration(list_source, *props);
  EXPECT_TRUE(config.found);
  EXPECT_TRUE(config.shown(ObjRef{2, 0}));
  ASSERT_EQ(config.gaps.size(), 1u);
  EXPECT_EQ(config.gaps[0].what, "object 5 0");
}

// Membership dictionaries: each policy, expressions, and the bounds.
TEST(OptionalContent, MembershipVisibility) {
  struct Case {
    const char* name;
    std::string membership;
    oc::Visibility expected;
  };
  // A is off, B on.
  const std::vector<Case> cases = {
      {"any on by default", "<< /Type /OCMD /OCGs [2 0 R 3 0 R] >>", oc::Visibility::On},
      {"all on", "<< /Type /OCMD /OCGs [2 0 R 3 0 R] /P /AllOn >>", oc::Visibility::Off},
      {"any off", "<< /Type /OCMD /OCGs [2 0 R 3 0 R] /P /AnyOff >>", oc::Visibility::On},
      {"all off", "<< /Type /OCMD /OCGs 2 0 R /P /AllOff >>", oc::Visibility::On},
      {"unknown policy reads as all on", "<< /Type /OCMD /OCGs [2 0 R 3 0 R] /P /Most >>", oc::Visibility::Off},
      {"no groups shows", "<< /Type /OCMD /OCGs [] /P /AllOff >>", oc::Visibility::On},
      {"expression decides", "<< /Type /OCMD /OCGs [3 0 R] /VE [/Not 3 0 R] >>", oc::Visibility::Off},
      {"and or", "<< /Type /OCMD /VE [/Or [/And 2 0 R 3 0 R] [/Not 2 0 R]] >>", oc::Visibility::On},
      {"cycle unknown", "<< /Type /OCMD /VE 6 0 R >>", oc::Visibility::Unknown},
      {"bad operator unknown", "<< /Type /OCMD /VE [/Xor 2 0 R 3 0 R] >>", oc::Visibility::Unknown},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = file("<< /OCGs [2 0 R 3 0 R] /D << /OFF [2 0 R] >> >>", {c.membership, "[/Not 6 0 R]"});
    auto config = oc::read_configuration(doc);
    quarn_model::DocumentSource source(doc);
    auto shown = [&](ObjRef g) { return config.shown(g); };
    EXPECT_EQ(oc::visible(source, Object(ObjRef{5, 0}), shown), c.expected);
  }
  // Nesting past the depth limit is not followed.
  std::string deep = "2 0 R";
  for (std::size_t i = 0; i < oc::kExpressionDepth + 2; ++i) deep = "[/Not " + deep + "]";
  auto doc = file("<< /OCGs [2 0 R] /D << >> >>", {"<< /Type /OCMD /VE " + deep + " >>"});
  quarn_model::DocumentSource source(doc);
  EXPECT_EQ(oc::visible(source, Object(ObjRef{5, 0}), [](ObjRef) { return true; }), oc::Visibility::Unknown);
}

// The rules a caller can keep: expressions ignored, a direct /P only, and
// another reading of an unknown policy.
TEST(OptionalContent, MembershipRules) {
  auto doc = file("<< /OCGs [2 0 R 3 0 R] /D << /OFF [2 0 R] >> >>",
                  {"<< /Type /OCMD /OCGs [2 0 R 3 0 R] /P 6 0 R /VE [/Not 3 0 R] >>", "/AllOn"});
  quarn_model::DocumentSource source(doc);
  auto config = oc::read_configuration(doc);
  auto shown = [&](ObjRef g) { return config.shown(g); };
  const Object m(ObjRef{5, 0});
  EXPECT_EQ(oc::visible(source, m, shown), oc::Visibility::Off);
  EXPECT_EQ(oc::visible(source, m, shown, {.expressions = false}), oc::Visibility::Off);
  const oc::MembershipRules direct{
      .expressions = false, .policy_by_reference = false, .unknown_policy = oc::Policy::AnyOn};
  EXPECT_EQ(oc::visible(source, m, shown, direct), oc::Visibility::On);
  EXPECT_EQ(oc::visible(source, Object(kA), shown), oc::Visibility::Off);
  EXPECT_EQ(oc::visible(source, Object(kB), shown), oc::Visibility::On);
}

// The hidden groups are those /OCGs lists, in the order of the list that
// departs from /BaseState.
TEST(OptionalContent, HiddenGroupsInListOrder) {
  auto on = oc::read_configuration(file("<< /OCGs [2 0 R 3 0 R 4 0 R] /D << /OFF [4 0 R 9 0 R 2 0 R] >> >>"));
  EXPECT_EQ(on.hidden_groups(), (std::vector<ObjRef>{kC, kA}));
  auto off = oc::read_configuration(
      file("<< /OCGs [2 0 R 3 0 R 4 0 R] /D << /BaseState /OFF /ON [3 0 R] /OFF [3 0 R] >> >>"));
  EXPECT_EQ(off.hidden_groups(), (std::vector<ObjRef>{kA, kC}));
}

}  // namespace QUARN_TEST_FILE
