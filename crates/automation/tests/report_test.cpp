/*
 * Checks the JSON and text that the json helpers produce for view destinations, document
 * summaries, outlines, transitions, attachments and XFA layouts. Destination and rectangle tests
 * feed hand-built model values straight to the helpers, so they need no PDF. The summary and
 * report tests build a PDF in memory, open it through an Automation's session and pass the
 * resulting document to json::summary or json::info. Each Automation is local to its test, so no
 * open documents carry over, and references taken from its session must not outlive it.
 */
#include "quarn_automation/report.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "quarn_automation/automation.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/xfa.hpp"

namespace QUARN_TEST_FILE {

namespace model = quarn_render::inspect::model;
namespace json = quarn_automation::json;
using Json = nlohmann::json;

namespace {

model::PageInfo page(std::uint16_t rotation) {
  model::PageInfo p;
  p.bbox = {0, 0, 612, 792};
  // The box stays unturned while the size is the one seen on screen, so quarter turns swap the
  // sides: 90 % 180 is 90 and gives 792 by 612, while 180 % 180 is 0 and keeps 612 by 792.
  p.size = rotation % 180 ? std::array<float, 2>{792, 612} : std::array<float, 2>{612, 792};
  p.rotation = rotation;
  return p;
}

// Takes any alternative that DestView's value can be assigned from, so a test names just the kind
// of view it needs.
model::DestView view(auto v) {
  model::DestView d;
  d.value = v;
  return d;
}

}  // namespace

TEST(Destinations, ViewCoordinatesAcrossRotations) {
  auto xyz = view(model::DestView::Xyz{72.0f, 720.0f, std::nullopt});
  // Stored heights count up from the bottom and reported ones down from the top, so 720 becomes
  // 792 - 720 = 72.
  EXPECT_EQ(*json::destination(xyz, page(0)),
            (Json{{"fit", "XYZ"}, {"left", 72.0}, {"top", 72.0}, {"zoom", nullptr}}));
  // On a page turned by 90 the axes trade places: the stored height 720 becomes left, and the
  // stored x of 72 becomes top without a flip.
  EXPECT_EQ(*json::destination(xyz, page(90)),
            (Json{{"fit", "XYZ"}, {"left", 720.0}, {"top", 72.0}, {"zoom", nullptr}}));
  // A missing coordinate must come out as null and not as 0, which would be a real position at the
  // edge.
  auto no_left = view(model::DestView::Xyz{std::nullopt, 720.0f, 1.5f});
  EXPECT_EQ(*json::destination(no_left, page(0)),
            (Json{{"fit", "XYZ"}, {"left", nullptr}, {"top", 72.0}, {"zoom", 1.5}}));
  auto fith = view(model::DestView::FitH{900.0f});  // above the page: clamps to the top edge
  // Unclamped, this would be 792 - 900 = -108.
  EXPECT_EQ(*json::destination(fith, page(0)), (Json{{"fit", "FitH"}, {"left", nullptr}, {"top", 0.0}}));
  // A stored height runs sideways on this turned page, so it has no bearing on top.
  EXPECT_TRUE((*json::destination(view(model::DestView::FitH{700.0f}), page(90)))["top"].is_null());
  // This kind of view yields no destination at all, so the result must be tested before it is
  // dereferenced.
  EXPECT_FALSE(json::destination(view(model::DestView::Top{}), page(0)));
  auto fitr = view(model::DestView::FitR{{0, 0, 612, 792}});
  EXPECT_EQ((*json::destination(fitr, page(0)))["rect"], (Json{0.0, 0.0, 612.0, 792.0}));
  // The text form takes no page: it shows the stored numbers, unturned and unflipped, and spells
  // out absent ones as None.
  EXPECT_EQ(json::view_text(view(model::DestView::Xyz{72.0f, std::nullopt, 1.5f})),
            "Xyz { left: Some(72.0), top: None, zoom: Some(1.5) }");
  EXPECT_EQ(json::view_text(fitr), "FitR { rect: [0.0, 0.0, 612.0, 792.0] }");
  // Magnitudes below 0.0001 and from 1e16 up are written with a bare
  // exponent; everything between keeps a fractional part.
  EXPECT_EQ(json::view_text(view(model::DestView::Xyz{1e-5f, 1e16f, 12345.5f})),
            "Xyz { left: Some(1e-5), top: Some(1e16), zoom: Some(12345.5) }");
  EXPECT_EQ(json::view_text(view(model::DestView::FitV{-2.5e-7f})), "FitV { left: Some(-2.5e-7) }");
  // The nearest float to 1e15 is 999999986991104; the text gives the shortest digits that identify
  // the float, not its exact value.
  EXPECT_EQ(json::view_text(view(model::DestView::FitH{1e15f})), "FitH { top: Some(1000000000000000.0) }");
}

// Every rotation maps the fractions of the page box its own way; a box
// without height divides by 0.001, so a position still comes out.
TEST(Destinations, TurnedPagesAndFlatBoxes) {
  // An infinite zoom has no JSON number. The helper itself has to turn it into null, because a
  // Json holding infinity does not compare equal to null.
  auto xyz = view(model::DestView::Xyz{72.0f, 720.0f, std::numeric_limits<float>::infinity()});
  // A half turn mirrors x, 612 - 72 = 540, and cancels the flip of the height, so 720 stays.
  EXPECT_EQ(*json::destination(xyz, page(180)),
            (Json{{"fit", "XYZ"}, {"left", 540.0}, {"top", 720.0}, {"zoom", nullptr}}));
  // Here both axes are swapped and mirrored: left is 792 - 720 = 72 and top is 612 - 72 = 540.
  EXPECT_EQ(*json::destination(xyz, page(270)),
            (Json{{"fit", "XYZ"}, {"left", 72.0}, {"top", 540.0}, {"zoom", nullptr}}));
  EXPECT_EQ(*json::destination(view(model::DestView::FitH{720.0f}), page(90)),
            (Json{{"fit", "FitH"}, {"left", 720.0}, {"top", nullptr}}));
  EXPECT_EQ(*json::destination(view(model::DestView::FitV{72.0f}), page(90)),
            (Json{{"fit", "FitV"}, {"left", nullptr}, {"top", 72.0}}));
  EXPECT_EQ(*json::destination(view(model::DestView::FitV{72.0f}), page(270)),
            (Json{{"fit", "FitV"}, {"left", nullptr}, {"top", 540.0}}));
  EXPECT_EQ(*json::destination(view(model::DestView::FitV{std::nullopt}), page(0)),
            (Json{{"fit", "FitV"}, {"left", nullptr}, {"top", nullptr}}));
  // A rotation that is no quarter turn reads as none.
  model::PageInfo slanted = page(0);
  slanted.rotation = 45;
  EXPECT_EQ(*json::destination(xyz, slanted), *json::destination(xyz, page(0)));
  EXPECT_EQ(*json::destination(view(model::DestView::Fit{}), page(0)), (Json{{"fit", "Fit"}}));

  model::PageInfo flat;
  flat.bbox = {0, 100, 612, 100};
  flat.size = {612, 10};
  // 99 lies 1 below the box, and 1 / 0.001 is 1000 box heights; the result is held to the page's
  // bottom edge, 10.0.
  EXPECT_EQ(*json::destination(view(model::DestView::FitH{99.0f}), flat),
            (Json{{"fit", "FitH"}, {"left", nullptr}, {"top", 10.0}}));
  // Positions keep at most two decimals.
  EXPECT_EQ(*json::destination(view(model::DestView::FitV{100.0f / 3}), page(0)),
            (Json{{"fit", "FitV"}, {"left", 33.33}, {"top", nullptr}}));
  // The x values are stored in reverse, 100 before 10. After the swap of axes the rectangle must
  // still come out with its smaller corner first.
  auto fitr = view(model::DestView::FitR{{100, 700, 10, 792}});
  EXPECT_EQ((*json::destination(fitr, page(90)))["rect"], (Json{700.0, 10.0, 792.0, 100.0}));
}

TEST(Summary, DescribesTheDocumentAsOpenedAndWhenItCantBeEdited) {
  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792);
  b.add_page("", 612, 792);
  quarn_automation::Automation a;
  auto id = a.session.open("t.pdf", std::string("/tmp/t.pdf"), std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  EXPECT_EQ(json::summary(*a.session.get(*id)),
            (Json{{"dirty", false},
                  {"doc", id->value},
                  {"editable", true},
                  {"encrypted", false},
                  {"name", "t.pdf"},
                  {"pages", 2},
                  {"path", "/tmp/t.pdf"},
                  {"read_only_reason", nullptr},
                  {"redo", nullptr},
                  {"undo", nullptr}}));
  auto* d = a.session.get_mut(*id);
  // Without an editor there is no undo history to ask, so the summary must still answer undo and
  // redo with null.
  quarn_engine::document::TestHook::editor(*d).reset();
  quarn_engine::document::TestHook::read_only_reason(*d) = "the cross-reference data is damaged";
  Json refused = json::summary(*d);
  EXPECT_EQ(refused["editable"], false);
  EXPECT_EQ(refused["read_only_reason"], "the cross-reference data is damaged");
  EXPECT_TRUE(refused["undo"].is_null());
  EXPECT_TRUE(refused["redo"].is_null());
}

TEST(Report, OutlineAndDocumentReport) {
  // Page indexes in the model start at 0 and those in the report at 1, so 2 is written as 3; an
  // item without a page gets null.
  model::OutlineItem child{.page = 2, .title = "b"};
  model::OutlineItem top{.page = std::nullopt, .title = "a", .children = {child}};
  EXPECT_EQ(json::outline({top}),
            Json::parse(R"([{"children":[{"children":[],"page":3,"title":"b"}],"page":null,"title":"a"}])"));

  quarn_testkit::PdfBuilder b;
  b.add_page("", 612, 792, "/Rotate 90");
  auto bytes = b.build();
  quarn_automation::Automation a;
  auto id = a.session.open("t.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(bytes));
  ASSERT_TRUE(id);
  Json report = json::info(*a.session.get(*id));
  EXPECT_TRUE(report["title"].is_null());
  EXPECT_EQ(report["custom"], Json::array());
  EXPECT_EQ(report["security"], (Json{{"protected", false}}));
  EXPECT_TRUE(report["open_destination"].is_null());
  EXPECT_TRUE(report["xfa"].is_null());
  EXPECT_EQ(report["pages"][0]["rotation"], 90);
  // The page is 612 wide as stored; the report gives the width after the quarter turn.
  EXPECT_EQ(report["pages"][0]["width"], 792.0);
  EXPECT_EQ(report["document"]["path"], nullptr);
  EXPECT_TRUE(report["xfa_layout"].is_null());
  // With no arguments the tool reports on the open documents, here the single one opened above.
  auto inspected = a.call("doc_inspect", Json::object());
  ASSERT_TRUE(inspected);
  EXPECT_EQ((*inspected->front().as_json())["documents"].size(), 1u);
}

// A transition says what the file says: a style none of the twelve names is
// none, and so is a direction the file does not give.
TEST(Report, TransitionsGiveNoStyleOrDirectionTheFileDoesNot) {
  // A missing style and an unknown one differ: an empty /Trans reads as "R", the PDF default,
  // while /Bogus gives null. Likewise /Di 0 is a real direction and must not be confused with an
  // absent one.
  const struct {
    const char* entries;
    Json style, direction;
  } cases[] = {
      {"/Dur 2", nullptr, nullptr},
      {"/Trans << /S /Bogus /Di 90 >>", nullptr, 90},
      {"/Trans << /S /Wipe >>", "Wipe", nullptr},
      {"/Trans << /S /R /Di 0 >>", "R", 0},
      {"/Trans << >>", "R", nullptr},
      {"/Trans << /S /Fly /Di /None >>", "Fly", nullptr},
  };
  quarn_testkit::PdfBuilder b;
  // One page per case keeps page i and case i in step, which the loop below relies on. The page
  // with only /Dur needs an entry too.
  for (const auto& c : cases) b.add_page("", 612, 792, c.entries);
  quarn_automation::Automation a;
  auto id = a.session.open("t.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(id);
  const Json transitions = json::info(*a.session.get(*id))["transitions"];
  // Must stop the test on a mismatch, since indexing a const Json array past its end is undefined.
  ASSERT_EQ(transitions.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(transitions[i]["style"], cases[i].style) << cases[i].entries;
    EXPECT_EQ(transitions[i]["direction"], cases[i].direction) << cases[i].entries;
    EXPECT_EQ(transitions[i]["page"], i + 1) << cases[i].entries;
  }
}

// Only attachments of the document's embedded-file list have a key; a
// rectangle of a page the snapshot does not list stays as stored.
TEST(Report, AttachmentKeysAndRectanglesOfUnlistedPages) {
  auto named = [](std::string key) { return model::Attachment{{}, key, {}, {model::AttachmentSource::Named{key}}}; };
  // The middle attachment comes from an annotation, so it is left out of the keys while the other
  // two keep their order.
  const std::vector<model::Attachment> list{named("a.txt"), {{}, "pin.txt", {}, {model::AttachmentSource::Annotation{0, 3}}},
                                            named("c.txt")};
  EXPECT_EQ(json::document_attachment_keys(list), (std::vector<std::string>{"a.txt", "c.txt"}));
  EXPECT_TRUE(json::document_attachment_keys({}).empty());
  quarn_render::inspect::DocInfo info;
  info.pages.push_back(page(90));
  // The index counts from 0, so with one page listed, 1 is already unlisted.
  EXPECT_EQ(json::view_rect(info, 1, {1.5f, 2.5f, 3.5f, 4.5f}), (std::array<float, 4>{1.5f, 2.5f, 3.5f, 4.5f}));
  EXPECT_EQ(json::view_rect(info, 0, {0, 0, 612, 792}), (std::array<float, 4>{0, 0, 792, 612}));
  // As the report writes them: a listed page's rectangle in rounded view
  // coordinates, an unlisted page's as its stored numbers, not rounded.
  EXPECT_EQ(json::view_rect_json(info, 0, {0, 0, 612, 792}), Json::array({0.0, 0.0, 792.0, 612.0}));
  // 1.005f is really about 1.00499999; rounding to two decimals would give 1.0, so the widened
  // float shows that none took place. Infinity still becomes null.
  EXPECT_EQ(json::view_rect_json(info, 1, {1.005f, 2.5f, 3.25f, std::numeric_limits<float>::infinity()}),
            Json::array({static_cast<double>(1.005f), 2.5, 3.25, nullptr}));
}

// A dynamic XFA form is laid out when it opens; the report gives that
// layout's counts and warnings.
TEST(Report, XfaLayoutOfALaidOutForm) {
  namespace txfa = quarn_testkit::xfa;
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(R"(<subform name="form1"><field name="Name" w="50mm" h="8mm"/></subform>)")},
                  {"datasets", txfa::datasets_packet("<form1><Name>Ann</Name></form1>")}};
  form.needs_rendering = true;
  quarn_automation::Automation a;
  auto id = a.session.open("form.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(txfa::build(form)));
  ASSERT_TRUE(id);
  const auto& doc = *a.session.get(*id);
  // Stops here if no layout was made, because the report is dereferenced below.
  ASSERT_TRUE(doc.xfa_report());
  Json report = json::info(doc);
  EXPECT_EQ(report["xfa"], "dynamic");
  EXPECT_EQ(report["xfa_layout"], (Json{{"fields", doc.xfa_report()->fields},
                                        {"pages", doc.xfa_report()->page_count},
                                        {"warnings", doc.xfa_report()->warnings}}));
  // The comparison above takes both sides from the same layout, so this pins the count to the
  // template's one field.
  EXPECT_EQ(report["xfa_layout"]["fields"], 1);
  EXPECT_GE(report["xfa_layout"]["pages"].get<int>(), 1);
}

}  // namespace QUARN_TEST_FILE
