#include "quarn_model/optional_content.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

using quarn_cos::document::Document;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::PdfBuilder;
namespace oc = quarn_model::optional_content;

namespace {

// Objects numbered from 1: 1 the catalog, 2 to 4 the groups A, B, C, then
// `extra` in order from 5.
Document file(const std::string& properties, const std::vector<std::string>& extra = {}) {
  PdfBuilder b;
  b.add("<< /Type /Catalog /OCProperties " + properties + " >>");
  b.add("<< /Type /OCG /Name (A) >>");
  b.add("<< /Type /OCG /Name (B) >>");
  b.add("<< /Type /OCG /Name (C) /Usage << /Print << /PrintState /ON >> >> >>");
  for (const auto& body : extra) b.add(body);
  b.set_root(1);
  return quarn_testkit::open_document(b.build());
}

constexpr ObjRef kA{2, 0}, kB{3, 0}, kC{4, 0};

}  // namespace

// The default view's states, with both readings of a group /ON and /OFF
// both name, and print states applied only when asked for.
TEST(OptionalContent, DefaultViewStates) {
  struct Case {
    const char* name;
    std::string view;
    bool print;
    std::vector<bool> off_wins, against_base;  // A, B, C shown
  };
  const std::vector<Case> cases = {
      {"no lists", "<< >>", false, {true, true, true}, {true, true, true}},
      {"off list", "<< /OFF [2 0 R] >>", false, {false, true, true}, {false, true, true}},
      {"base off", "<< /BaseState /OFF /ON [3 0 R] >>", false, {false, true, false}, {false, true, false}},
      {"both lists, base off", "<< /BaseState /OFF /ON [2 0 R] /OFF [2 0 R] >>", false, {false, false, false},
       {true, false, false}},
      {"print state on", "<< /OFF [4 0 R] /AS [<< /Event /Print /OCGs [4 0 R] >>] >>", true,
       {true, true, true}, {true, true, true}},
      {"print state unasked", "<< /OFF [4 0 R] /AS [<< /Event /Print /OCGs [4 0 R] >>] >>", false,
       {true, true, false}, {true, true, false}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto doc = file("<< /OCGs [2 0 R 3 0 R 4 0 R] /D " + c.view + " >>");
    auto config = oc::read_configuration(doc, {.print_usage = c.print});
    ASSERT_TRUE(config.found);
    const ObjRef groups[] = {kA, kB, kC};
    for (int i = 0; i < 3; ++i) {
      EXPECT_EQ(config.shown(groups[i]), c.off_wins[i]) << i;
      EXPECT_EQ(config.shown(groups[i], oc::Conflict::AgainstBase), c.against_base[i]) << i;
    }
  }
}

// No default view is not a view that shows everything by mistake: it is
// reported as not found, and an unreadable view is named as a gap.
TEST(OptionalContent, MissingOrUnreadableView) {
  auto none = file("<< /OCGs [2 0 R] >>");
  EXPECT_FALSE(oc::read_configuration(none).found);
  auto broken = file("<< /OCGs [2 0 R] /D 9 0 R >>");
  quarn_model::DocumentSource source(broken);
  auto catalog = broken.get(ObjRef{1, 0});
  const auto* props = catalog->as_dict()->get("OCProperties")->as_dict();
  auto config = oc::read_configuration(source, *props, {.need_view = true});
  EXPECT_FALSE(config.found);
  EXPECT_TRUE(config.groups.empty());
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
