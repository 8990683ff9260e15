// The script bridge and the rendering entry: fields by SOM path, a live value
// refreshed from the data, what the rendering entry refuses and what it writes.

#include <gtest/gtest.h>

#include "fixtures.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/script/bridge.hpp"
#include "quarn_xfa/script/render.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace script = quarn_xfa::script;
namespace kit = quarn_testkit::xfa;
using quarn_testkit::r;

TEST(ScriptBridge, FieldsBySom) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  const auto widget = b.add("<< /Subtype /Widget /TQSom (form1[0].stray[0]) >>");
  const auto name = b.add("<< /T (name) /TQSom (form1[0].name[0]) /Kids [" + r(widget) + "] >>");
  const auto top = b.add("<< /T (form1) /Kids [" + r(name) + "] >>");
  const auto first = b.add("<< /T (a) /TQSom (form1[0].same[0]) >>");
  const auto second = b.add("<< /T (b) /TQSom (form1[0].same[0]) >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + r(top) + " " + r(first) + " " + r(second) + " 5] >>");
  auto doc = quarn_testkit::open_document(b);
  const auto map = script::fields_by_som(doc);
  EXPECT_EQ(map, (std::unordered_map<std::string, std::string>{{"form1[0].name[0]", "form1.name"},
                                                                {"form1[0].same[0]", "b"}}));

  quarn_testkit::PdfBuilder plain;
  plain.add_page("");
  EXPECT_TRUE(script::fields_by_som(quarn_testkit::open_document(plain)).empty());
}

TEST(ScriptBridge, RefreshValueAfterADataChange) {
  auto parsed = xfa_test::parse_root(R"(<subform name="s"><field name="n"><value><text>1</text></value></field></subform>)");
  auto data = quarn_xfa::data::path::parse_datasets(kit::datasets_packet("<form1><s><n>1</n></s></form1>"));
  ASSERT_TRUE(data.has_value());
  script::LiveForm live = script::form_tree(parsed.form, &*data, {});
  const std::string som = "form1[0].s[0].n[0]";
  EXPECT_EQ(script::refresh_value(live.root, parsed.form, &*data, som), script::Refresh::Unchanged);

  // A script set the value into the data.
  data->apply(quarn_xfa::data::op::SetValue{quarn_xfa::data::path::data_path(parsed.form, som), "5"});
  EXPECT_EQ(script::refresh_value(live.root, parsed.form, &*data, som), script::Refresh::Changed);
  EXPECT_EQ(live.root.children.at(0).children.at(0).value, "5");
  EXPECT_EQ(script::refresh_value(live.root, parsed.form, &*data, som), script::Refresh::Unchanged);

  EXPECT_EQ(script::refresh_value(live.root, parsed.form, &*data, "form1[0].s[0]"), script::Refresh::NotApplicable);
  EXPECT_EQ(script::refresh_value(live.root, parsed.form, &*data, "form1[0].s[0].none[0]"),
            script::Refresh::NotApplicable);
}

kit::Form xfa_form(std::string_view template_body) {
  kit::Form form;
  form.packets.push_back({"template", kit::template_packet(template_body)});
  return form;
}

TEST(RenderEntry, WhichFormsAreDynamic) {
  const std::string body = R"(<subform name="form1"><field name="a"/></subform>)";
  struct Case {
    std::optional<bool> needs_rendering;       // in the catalog
    std::optional<bool> form_needs_rendering;  // in the form dictionary
    std::vector<std::string> fields;
    bool dynamic;
  };
  const Case cases[] = {
      {std::nullopt, std::nullopt, {"a"}, false},
      {true, std::nullopt, {"a"}, true},
      {std::nullopt, true, {"a"}, true},
      {false, true, {"a"}, false},
      {std::nullopt, std::nullopt, {}, true},
  };
  for (const auto& c : cases) {
    auto form = xfa_form(body);
    form.needs_rendering = c.needs_rendering;
    form.form_needs_rendering = c.form_needs_rendering;
    form.fields = c.fields;
    auto doc = kit::open(form);
    EXPECT_EQ(quarn_xfa::is_dynamic(doc), c.dynamic) << c.fields.size();
    EXPECT_EQ(quarn_xfa::dynamic_state(doc), c.dynamic) << c.fields.size();
  }
  // The record of an earlier layout means the pages are there already.
  quarn_testkit::FormBuilder laid;
  const auto xfa = laid.pdf.add_stream("", kit::template_packet(body));
  EXPECT_FALSE(quarn_xfa::is_dynamic(laid.open("/XFA " + r(xfa) + " /NeedsRendering true /TQXfaLayout << >>")));
  quarn_testkit::PdfBuilder plain;
  plain.add_page("");
  EXPECT_FALSE(quarn_xfa::is_dynamic(quarn_testkit::open_document(plain)));
}

TEST(RenderEntry, RefusesWhatItCannotLayOut) {
  // Packets that cannot be read: not called dynamic, and refused with the
  // reason they could not be read rather than as a document without a form.
  {
    quarn_testkit::FormBuilder fb;
    const auto broken = fb.pdf.add_stream("/Filter /NoSuchDecode", "data");
    auto doc = fb.open("/XFA [(template) " + r(broken) + "]");
    EXPECT_FALSE(quarn_xfa::is_dynamic(doc));
    const auto state = quarn_xfa::dynamic_state(doc);
    ASSERT_FALSE(state.has_value());
    EXPECT_EQ(state.error().kind(), quarn_xfa::XfaErrorKind::Cos);
    auto refused = quarn_xfa::render_into(doc);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().kind(), quarn_xfa::XfaErrorKind::Cos);
    EXPECT_EQ(refused.error().message(), state.error().message());
    EXPECT_TRUE(doc.modified_objects().empty());
  }
  {
    const std::string big(23u << 20, 'a');
    kit::Form form{.packets = {{"a", big}, {"b", big}, {"template", kit::template_packet(R"(<subform name="form1"><field name="a"/></subform>)")}, {"c", big}}};
    auto doc = kit::open(form);
    auto refused = quarn_xfa::render_into(doc);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error().message(), "the XFA packets are larger than 64 MB");
  }
  // Packets of white space only.
  quarn_testkit::FormBuilder blank;
  const auto space = blank.pdf.add_stream("", " \n ");
  auto doc = blank.open("/XFA " + r(space));
  auto rendered = quarn_xfa::render_into(doc);
  ASSERT_FALSE(rendered.has_value());
  EXPECT_EQ(rendered.error().message(), "the XFA template could not be read: the XFA packets hold no template");
  EXPECT_TRUE(doc.modified_objects().empty());

  // A root subform with nothing in it lays out to one blank page, which
  // would stand for the form as if it were the form: refused, and nothing
  // is written.
  auto empty = kit::open(xfa_form(R"(<subform name="form1"/>)"));
  rendered = quarn_xfa::render_into(empty);
  ASSERT_FALSE(rendered.has_value());
  EXPECT_EQ(rendered.error().message(),
            "the XFA template could not be read: the template laid out to 1 page with nothing drawn on it");
  EXPECT_TRUE(empty.modified_objects().empty());
  EXPECT_FALSE(quarn_xfa::pdf::strip::existing_layout(empty));

  // A form that draws something is written; it then reads as laid out and
  // is not laid out again.
  auto drawn = kit::open(xfa_form(R"(<subform name="form1"><field name="a"/></subform>)"));
  rendered = quarn_xfa::render_into(drawn);
  ASSERT_TRUE(rendered.has_value()) << rendered.error().message();
  EXPECT_EQ(rendered->page_count, 1u);
  EXPECT_EQ(quarn_xfa::pdf::strip::existing_layout(drawn)->page_count, 1u);
  EXPECT_EQ(quarn_xfa::render_into(drawn).error().kind(), quarn_xfa::XfaErrorKind::NotXfa);

  // A form with ready pages is not laid out.
  auto form = xfa_form(R"(<subform name="form1"><field name="a"/></subform>)");
  form.fields = {"a"};
  auto ready = kit::open(form);
  EXPECT_EQ(quarn_xfa::render_into(ready).error().kind(), quarn_xfa::XfaErrorKind::NotXfa);
}

TEST(ScriptBridge, RerenderRefusals) {
  // Scripts that hid every object leave a page with nothing on it: that is
  // the form as they made it, laid out, not a refusal.
  auto parsed = xfa_test::parse_root("");
  auto empty = kit::open(xfa_form(R"(<subform name="form1"/>)"));
  auto laid = script::rerender(empty, parsed.form);
  ASSERT_TRUE(laid.has_value()) << laid.error().message();
  EXPECT_EQ(laid->page_count, 1u);
  EXPECT_EQ(quarn_xfa::pdf::strip::existing_layout(empty)->page_count, 1u);
  auto with_field = xfa_test::parse_root(R"(<field name="a"/>)");
  laid = script::rerender(empty, with_field.form);
  ASSERT_TRUE(laid.has_value()) << laid.error().message();
  EXPECT_EQ(laid->page_count, 1u);
  EXPECT_EQ(quarn_xfa::pdf::strip::existing_layout(empty)->page_count, 1u);

  quarn_testkit::PdfBuilder plain;
  plain.add_page("");
  auto doc = quarn_testkit::open_document(plain);
  EXPECT_EQ(script::rerender(doc, parsed.form).error().kind(), quarn_xfa::XfaErrorKind::NotXfa);
}

TEST(RenderEntry, RepeatsDropped) {
  std::vector<std::string> w{"a", "a", "b", "a", "u", "u"};
  script::drop_repeats(w);
  EXPECT_EQ(w, (std::vector<std::string>{"a", "b", "a", "u"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
