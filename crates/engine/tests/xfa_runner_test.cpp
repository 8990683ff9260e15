// The XFA script runner on small forms: budgets counted with a stand-in
// session and a stand-in clock, effects, values reaching fields and data,
// resets, lookups, typed dates, and real FormCalc runs through the session.

#include <gtest/gtest.h>

#include <algorithm>

#include "helpers.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_engine/xfa.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"
#include "quarn_testkit/xfa.hpp"
#include "quarn_xfa/data/datasets.hpp"
#include "quarn_xfa/picture.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

using namespace quarn_engine;
using namespace engine_test;
using namespace std::chrono_literals;
namespace txfa = quarn_testkit::xfa;
namespace jsm = quarn_js::xfa::model;
namespace eff = quarn_js::xfa::model::effect;
namespace req = quarn_js::model::request;
using quarn_js::xfa_session::Script;
using quarn_xfa::script::ScriptEvent;

namespace {

// Shared by most tests, with two scripts in all: Total has the one calculation, which answers with
// the value of Name, and Add has the one click script. `row` may occur from zero times up to no
// limit, so rows can be added and removed freely. The picture of Due lists two patterns; a date
// read by the second comes back written in the first.
const std::string kTemplate = R"(<subform name="form1">
  <subform name="Page1">
    <field name="Name"/>
    <field name="Agree"><ui><checkButton/></ui></field>
    <field name="Size"/>
    <field name="Picks"/>
    <field name="Total"><calculate><script>Name</script></calculate></field>
  </subform>
  <subform name="Other"><field name="X"/></subform>
  <subform name="row"><occur min="0" max="-1"/><field name="qty"/></subform>
  <field name="Add"><ui><button/></ui><event activity="click"><script>_row.addInstance(1)</script></event></field>
  <field name="Due"><ui><dateTimeEdit/><picture>date{MM/DD/YYYY}|date{YYYY-MM-DD}</picture></ui></field>
</subform>)";

// Three rows with the quantities 1, 2 and 3: the next row added is `row[3]`, and taking out
// `row[1]` moves quantity 3 to index 1. Total and Due have no node here, so a test can tell a
// value that was never written from an empty one.
const std::string kData =
    "<form1><Page1><Name>Ann</Name><Agree></Agree><Size>M</Size><Picks></Picks></Page1><Other><X>Bob</X></"
    "Other>"
    "<row><qty>1</qty></row><row><qty>2</qty></row><row><qty>3</qty></row></form1>";

// These paths carry an index at each step. `form_doc` writes the same text into the fields, which
// is how a value set by path reaches the field called Name, Agree and so on.
constexpr std::string_view kName = "form1[0].Page1[0].Name[0]";
constexpr std::string_view kAgree = "form1[0].Page1[0].Agree[0]";
constexpr std::string_view kSize = "form1[0].Page1[0].Size[0]";
constexpr std::string_view kPicks = "form1[0].Page1[0].Picks[0]";
constexpr std::string_view kX = "form1[0].Other[0].X[0]";

// Starts with a space so that it can be appended to the body of a field dictionary. The path goes
// into a PDF literal string unescaped, so it must hold no backslash and no unbalanced parenthesis.
std::string som_entry(std::string_view som) {
  return " /TQSom (" + std::string(som) + ")";
}

// A laid-out-looking form: AcroForm fields carrying the SOM of the XFA
// field each stands for, and the XFA packets in one stream.
quarn_cos::document::Document form_doc(const std::string& body = kTemplate, const std::string& data = kData,
                                       const std::string& extra_fields = {}) {
  quarn_testkit::FormBuilder fb;
  // The value has to equal the one in `kData`: setting Ann again counts as no change only because
  // the field and the data both hold it already.
  fb.raw("/T (Name) /FT /Tx /V (Ann) /Rect [0 0 100 20]" + som_entry(kName));
  // Yes is the name of the checked state. The value tests depend on it, since a text checks the
  // box only when it equals this name after trimming.
  fb.check("Agree", "Yes", "", som_entry(kAgree));
  // Holds M in both the field and the data, so resetting it counts as a change.
  fb.raw("/T (Size) /FT /Btn /Ff 49152 /V /M /Rect [0 30 20 50] /AP << /N << /M 1 0 R /Off 1 0 R >> >>" +
         som_entry(kSize));
  // Has no value, like its empty node in the data, so a reset of Page1 finds nothing to change in
  // it.
  fb.raw("/T (Picks) /FT /Ch /Ff 2097152 /Opt [(a) (b)] /Rect [0 60 100 90]" + som_entry(kPicks));
  fb.raw("/T (X) /FT /Tx /V (Bob) /Rect [0 100 100 120]" + som_entry(kX));
  // The body of one more field dictionary, for tests that need a field the shared template names
  // but this form lacks, such as Due.
  if (!extra_fields.empty()) fb.raw(extra_fields);
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(body)}, {"datasets", txfa::datasets_packet(data)}};
  // The packets are joined into one XDP text, so /XFA is a single reference here and not an array
  // of named packets.
  const auto xdp = fb.pdf.add_flate_stream("", txfa::xdp_text(form));
  return quarn_testkit::open_document(fb.bytes("/XFA " + quarn_testkit::FormBuilder::ref(xdp)));
}

// The same form as one this program laid out earlier: viewers are asked to
// render it and its AcroForm holds the layout record, so opening it keeps
// its fields and runs its scripts.
quarn_cos::document::Document laid_out_doc(const std::string& body, const std::string& name_flags = {}) {
  quarn_testkit::FormBuilder fb;
  // `name_flags` is extra dictionary text for Name alone; the relayout test uses it to make the
  // field take more than one line.
  fb.raw("/T (Name) /FT /Tx /V (Ann) /Rect [0 0 100 20]" + name_flags + som_entry(kName));
  fb.raw("/T (X) /FT /Tx /V (Bob) /Rect [0 100 100 120]" + som_entry(kX));
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(body)}, {"datasets", txfa::datasets_packet(kData)}};
  const auto xdp = fb.pdf.add_flate_stream("", txfa::xdp_text(form));
  auto doc = quarn_testkit::open_document(fb.bytes("/XFA " + quarn_testkit::FormBuilder::ref(xdp) +
                                                   " /TQXfaLayout << /Pages 1 /Fields 2 /Warnings [] >>"));
  const auto root = *doc.root();
  // The flag is a key of the document catalog, while /XFA and the layout record were passed along
  // with the form, so it is set by editing the root after the document has been opened.
  EXPECT_TRUE(doc.update_dict(root.num, root.generation,
                              [](quarn_cos::object::Dict& d) { d.set("NeedsRendering", quarn_cos::object::Object(true)); }));
  return doc;
}

// Records a test failure and returns null when the template cannot be read. It uses EXPECT because
// the ASSERT macros return without a value and cannot stand in a function that returns one.
std::shared_ptr<const quarn_xfa::model::Template> template_of(const quarn_cos::document::Document& doc) {
  auto parsed = quarn_xfa::script::template_of(doc);
  EXPECT_TRUE(parsed) << (parsed ? "" : parsed.error().message());
  return parsed ? *parsed : nullptr;
}

// The default source matters little where `Batch::answer` is in use: the text is then handed over
// with the job but never run.
ScriptEvent event(std::string som, std::string activity, std::string source = "1") {
  return ScriptEvent{.som = std::move(som), .activity = std::move(activity), .source = std::move(source)};
}

// A batch on one document with its own output.
struct Batch {
  // The runner works on this document and on the context below, and the tests read both back after
  // a run. They are declared before the runner so that they outlive it, since members are
  // destroyed in reverse order.
  quarn_cos::document::Document doc;
  js::JsOutput output;
  // Bound to the `output` of the same batch, so a batch must stay where it was made: a copy would
  // still write into the first one's output.
  xfa::RunContext context{.output = output, .session_value = {}, .datasets_ref = {}, .time_scale = 1};
  // Optional so that it can be made in the constructor body, after the context has received its
  // scale.
  std::optional<xfa::Runner> runner;

  explicit Batch(quarn_cos::document::Document d, std::chrono::milliseconds budget = 3000ms,
                 std::uint32_t scale = 1)
      : doc(std::move(d)) {
    // Has to come before the runner is made, so that the runner never sees the default scale of 1
    // in place of the one asked for.
    context.time_scale = scale;
    runner.emplace(doc, template_of(doc), context, budget);
  }
  // Every script answers `outcome`; the jobs handed over are kept.
  std::vector<Script> jobs;
  // Replaces the script session, so no script text is evaluated. The outcome is copied into the
  // executor and given again for each job, which lets a test repeat an effect by running a second
  // event. Scripts refused by a budget do not get here, so the size of `jobs` is the number that
  // really ran.
  void answer(jsm::XfaOutcome outcome) {
    runner->set_executor([this, outcome](Script s) {
      jobs.push_back(std::move(s));
      return outcome;
    });
  }
};

// Reads the runner's own data, which includes changes not yet flushed to the document. The path is
// worked out on the shared template, so this suits only batches made from the default form. A
// missing node gives "(no node)", while a node that is there but empty gives an empty string.
std::string data_text(const xfa::Runner& runner, std::string_view som) {
  const auto form = template_of(form_doc());
  auto path = quarn_xfa::data::path::data_path(*form, som);
  if (!runner.data()) return "(no data)";
  auto text = runner.data()->text_at(path);
  return text ? std::string(*text) : "(no node)";
}

// Reads the document and not the runner, so a value that is still pending does not show. An empty
// list means the field holds no value, which differs from a list with one empty string.
std::vector<std::string> field_values(const quarn_cos::document::Document& doc, std::string_view name) {
  auto read = quarn_forms::read::enumerate(doc);
  for (const auto& f : read->fields) {
    if (f.name == name) return f.values;
  }
  return {"(no field)"};
}

// ---- Pure helpers ----

TEST(XfaRunnerHelpers, DescribeNamesEachCountAboveZero) {
  struct Case {
    xfa::Changes changes;
    std::string_view text;
  };
  // The three numbers are values, rows and objects, in that order. A zero count is left out
  // together with its comma, and exactly 1 takes the singular: {0, 1, 1} gives "1 added or removed
  // row, 1 shown, hidden or locked object".
  const Case cases[] = {
      {{1, 2, 0}, "1 field value, 2 added or removed rows"},
      {{0, 0, 0}, ""},
      {{0, 1, 1}, "1 added or removed row, 1 shown, hidden or locked object"},
      {{3, 0, 2}, "3 field values, 2 shown, hidden or locked objects"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.changes.describe(), c.text);
}

TEST(XfaRunnerHelpers, PlainSomDropsInstanceIndexes) {
  // Text from an opening bracket to its closing one is dropped, whatever stands between them. An
  // unclosed bracket drops the rest, so "a.b[3" becomes "a.b", and a stray closing bracket is
  // dropped alone, so "a]b" becomes "ab".
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"form1.item[2].price[0]", "form1.item.price"},
      {"form1[0].a[*]", "form1.a"},
      {"a.b[3", "a.b"},
      {"a]b", "ab"},
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(xfa::plain_som(in), out) << in;
}

// Only the third `sub` has a `row` in its data, so an answer that lost the index 2 would point at
// a subform without one.
TEST(XfaRunnerHelpers, SplitInstanceAtTheLastDataStep) {
  const auto doc = form_doc(R"(<subform name="form1"><subform name="sub"><occur max="-1"/>
      <field name="row"/></subform></subform>)",
                            "<form1><sub/><sub/><sub><row>x</row></sub></form1>");
  const auto form = template_of(doc);
  // The last step has no index in the path and is read as index 0. The same parent comes back
  // twice, as data steps and as path text.
  auto split = xfa::split_instance(*form, "form1.sub[2].row");
  ASSERT_TRUE(split);
  EXPECT_EQ(split->parent, (quarn_xfa::data::DataPath{{"form1", 0}, {"sub", 2}}));
  EXPECT_EQ(split->container, "form1.sub[2]");
  EXPECT_EQ(split->last, (quarn_xfa::data::DataStep{"row", 0}));
  // An empty path has no last step to split off.
  EXPECT_FALSE(xfa::split_instance(*form, ""));
}

TEST(XfaRunnerHelpers, FindContainerSkipsFieldsAndDeepNodes) {
  using quarn_xfa::script::FormNode;
  using quarn_xfa::script::FormNodeKind;
  FormNode field{.kind = FormNodeKind::Field, .name = "f", .som = "a.f"};
  // Shares its path with the field above, so a search by path alone would stop at the field, which
  // is the first child.
  FormNode sub{.kind = FormNodeKind::Subform, .name = "s", .som = "a.f", .children = {}};
  FormNode root{.kind = FormNodeKind::Subform, .name = "a", .som = "a", .children = {field, sub}};
  // The result points into the tree that was searched. It is compared with `root.children[1]` and
  // not with `sub`, because building the list of children copied the node.
  EXPECT_EQ(xfa::find_container(root, "a.f", 0), &root.children[1]);
  EXPECT_EQ(xfa::find_container(root, "a", 0), &root);
  // The last argument is the depth already reached. At 64 the search gives up, even though the
  // root itself matches, as it did at depth 0.
  EXPECT_EQ(xfa::find_container(root, "a", 64), nullptr);
}

// ---- Budgets ----

TEST(XfaRunnerBudget, The2001stScriptIsSkippedAndReported) {
  Batch b(form_doc());
  b.answer({});
  for (int i = 0; i < 2000; ++i)
    ASSERT_TRUE(b.runner->run(event(std::string(kName), "calculate"), "").value());
  // Being refused is not an error: the outer result holds, and the inner one is empty because
  // there is no outcome to give.
  auto refused = b.runner->run(event(std::string(kName), "calculate"), "");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(*refused);
  EXPECT_EQ(b.jobs.size(), 2000u);
  // The message about skipped scripts is written by `finish`, when their number is final. `finish`
  // uses the runner up, hence the move.
  ASSERT_TRUE(std::move(*b.runner).finish());
  EXPECT_EQ(b.output.errors.back(),
            "The form's scripts were stopped: more than 2000 scripts ran; 1 more were skipped");
}

TEST(XfaRunnerBudget, TheTimeBudgetEndsAtItsLastMillisecond) {
  Batch b(form_doc(), 5000ms);
  // An hour past the zero of the clock, so that going back two hours later lands before the moment
  // the budget began.
  auto t = std::chrono::steady_clock::time_point{} + 1h;
  // The lambda holds `t` by reference, so each change to `t` below moves the runner's clock.
  b.runner->set_clock([&] { return t; });
  b.answer({});
  // The time counts from before the first script: 4999 of 5000 ms are gone when that script
  // starts, and it still runs.
  t += 4999ms;
  EXPECT_TRUE(b.runner->run(event(std::string(kName), "click"), "").value());
  // Now exactly 5000 ms have passed. A script starts only while less than the whole budget is
  // used, so this one is refused.
  t += 1ms;
  EXPECT_FALSE(b.runner->run(event(std::string(kName), "click"), "").value());
  // A clock that went backwards counts as no time.
  t -= 2h;
  // Time is measured afresh for each script, so an earlier refusal does not keep later ones out
  // once the clock shows time left.
  EXPECT_TRUE(b.runner->run(event(std::string(kName), "click"), "").value());
  // Back at 5000 ms, where the budget is used up again, before the batch is finished. The message
  // still counts the one script that was refused.
  t += 2h;
  ASSERT_TRUE(std::move(*b.runner).finish());
  EXPECT_EQ(b.output.errors.back(),
            "The form's scripts were stopped: the scripts took more than 5 seconds; 1 more were skipped");
}

TEST(XfaRunnerBudget, AnAbandonedScriptStopsTheBatch) {
  Batch b(form_doc());
  b.answer({.error = "the script ran longer than 1.0 s and was abandoned", .abandoned = true});
  // The abandoned script itself counts as run and its outcome is returned; the refusals start with
  // the next one.
  EXPECT_TRUE(b.runner->run(event(std::string(kName), "calculate"), "").value());
  // The stop is kept in the context and not just inside the runner, so the caller can see it.
  // Unlike the time budget, it does not lift for the scripts that follow.
  EXPECT_TRUE(b.context.stopped);
  EXPECT_FALSE(b.runner->run(event(std::string(kName), "calculate"), "").value());
  EXPECT_FALSE(b.runner->run(event(std::string(kName), "calculate"), "").value());
  // Neither refused script reached the executor. Those two are the "2 more" in the message below.
  EXPECT_EQ(b.jobs.size(), 1u);
  ASSERT_TRUE(std::move(*b.runner).finish());
  EXPECT_EQ(b.output.errors.back(), "The form's scripts were stopped: one ran too long; 2 more were skipped");
}

TEST(XfaRunnerBudget, LimitsFollowTheActivityAndTheScale) {
  struct Case {
    std::string activity;
    std::uint32_t scale;
    std::chrono::nanoseconds limit;
    std::uint64_t loops, depth;
  };
  // The activities a person causes directly get 3 s, a million loops and depth 256; the others
  // here get 1 s, 100,000 loops and depth 64. The scale multiplies the time alone: exit at scale 2
  // gets 6 s, and calculate at scale 3 gets 3 s. Names are matched by case, so "Click" falls among
  // the others.
  const Case cases[] = {
      {"click", 1, 3s, 1'000'000, 256}, {"exit", 2, 6s, 1'000'000, 256}, {"change", 1, 3s, 1'000'000, 256},
      {"enter", 1, 3s, 1'000'000, 256}, {"Click", 1, 1s, 100'000, 64},   {"calculate", 3, 3s, 100'000, 64},
  };
  for (const auto& c : cases) {
    Batch b(form_doc(), 3000ms, c.scale);
    b.answer({});
    // The source and the language flag differ from the helper's defaults, so the checks below show
    // that both are carried from the event into the job.
    auto e = event(std::string(kName), c.activity, "Name");
    e.formcalc = false;
    ASSERT_TRUE(b.runner->run(e, "typed").value());
    ASSERT_EQ(b.jobs.size(), 1u);
    const auto& job = b.jobs.front();
    EXPECT_EQ(job.limit, c.limit) << c.activity;
    EXPECT_EQ(job.loops, c.loops) << c.activity;
    EXPECT_EQ(job.depth, c.depth) << c.activity;
    EXPECT_FALSE(job.formcalc);
    EXPECT_EQ(job.source, "Name");
    EXPECT_EQ(job.event.activity, c.activity);
    EXPECT_EQ(job.event.target, kName);
    // The second argument of `run` is what the script sees as the new text of its event.
    EXPECT_EQ(job.event.new_text, "typed");
    // The job carries the form's tree from its root, not just the part around the target.
    EXPECT_EQ(job.tree.som, "form1[0]");
  }
}

TEST(XfaRunnerBudget, AFullMessageListCountsWhatItLeavesOut) {
  Batch b(form_doc());
  // The error list starts full at 100 and the console one short of 1000. Of the three texts the
  // script produces, "a" takes the last console place, while "b" and "boom" find no room, which
  // makes the 2 in the final message.
  b.output.errors.assign(100, "earlier");
  b.output.console.assign(999, "line");
  b.answer({.console = {"a", "b"}, .error = "boom"});
  ASSERT_TRUE(b.runner->run(event(std::string(kName), "calculate"), "").value());
  EXPECT_EQ(b.output.console.size(), 1000u);
  ASSERT_TRUE(std::move(*b.runner).finish());
  // The closing message is added beyond the limit of 100; otherwise a full list would hide that
  // something was left out.
  ASSERT_EQ(b.output.errors.size(), 101u);
  EXPECT_EQ(b.output.errors.back(),
            "The form's scripts produced too much output; 2 more messages were left out");
}

TEST(XfaRunnerBudget, AScriptErrorBecomesAMessageNamingItsEvent) {
  Batch b(form_doc());
  // Notes come out before the error. Both go to the error list, and each is prefixed with the path
  // and the activity of the event.
  b.answer({.notes = {"the result was cut"}, .error = "x is undefined"});
  ASSERT_TRUE(b.runner->run(event(std::string(kName), "exit"), "").value());
  EXPECT_EQ(b.output.errors, (std::vector<std::string>{std::string(kName) + " (exit): the result was cut",
                                                       std::string(kName) + " (exit): x is undefined"}));
}

// ---- Effects ----

TEST(XfaRunnerEffects, HostRequestsOnlyForClicks) {
  // One effect of each kind, with two focus moves: the first names an object that has a field, the
  // second one that has none.
  const std::vector<jsm::XfaEffect> effects = {eff::ShowPanel{2},
                                               eff::Print{},
                                               eff::Save{},
                                               eff::GotoUrl{"https://example.org/"},
                                               eff::SetFocus{std::string(kX)},
                                               eff::SetFocus{"form1[0].none[0]"},
                                               eff::Beep{}};
  Batch click(form_doc());
  click.answer({.effects = effects});
  ASSERT_TRUE(click.runner->run(event(std::string(kName), "click"), "").value());
  // Seven effects give six requests. The focus request carries the field name X in place of the
  // path, and the move to a path without a field is dropped with no console line.
  EXPECT_EQ(click.output.requests,
            (std::vector<quarn_js::model::Request>{req::ShowPanel{req::Panel::Attachments}, req::Print{},
                                                   req::SaveAs{}, req::LaunchUrl{"https://example.org/"},
                                                   req::FocusField{"X"}, req::Beep{}}));
  EXPECT_TRUE(click.output.console.empty());

  Batch exit(form_doc());
  exit.answer({.effects = effects});
  // This path has no indexes, and the messages below repeat it just as the event gave it.
  ASSERT_TRUE(exit.runner->run(event("form1.Page1.Name", "exit"), "").value());
  // A beep is allowed from any of the two activities tried here. The other six effects each leave
  // one console line, even the focus on a path without a field: the activity is checked before the
  // field is looked up.
  EXPECT_EQ(exit.output.requests, (std::vector<quarn_js::model::Request>{req::Beep{}}));
  const std::string prefix = "form1.Page1.Name (exit): a script may only ";
  EXPECT_EQ(exit.output.console,
            (std::vector<std::string>{prefix + "show a side panel when a button is clicked; ignored",
                                      prefix + "print when a button is clicked; ignored",
                                      prefix + "save when a button is clicked; ignored",
                                      prefix + "open a link when a button is clicked; ignored",
                                      prefix + "move the focus when a button is clicked; ignored",
                                      prefix + "move the focus when a button is clicked; ignored"}));
}

TEST(XfaRunnerEffects, AlertsGoToTheOutputUnderTheirCap) {
  Batch b(form_doc());
  // With 99 messages in place, the first alert is the hundredth and fits, and the second is
  // dropped and counted.
  b.output.messages.assign(99, quarn_js::model::Message{.text = "earlier"});
  const quarn_js::model::Message shown{.text = "Hello", .title = "Form", .icon = 1, .type = 2};
  b.answer({.effects = {shown, shown}});
  ASSERT_TRUE(b.runner->run(event(std::string(kName), "click"), "").value());
  EXPECT_EQ(b.output.messages.size(), 100u);
  EXPECT_EQ(b.output.messages.back(), shown);
  EXPECT_EQ(b.runner->dropped(), 1u);
}

TEST(XfaRunnerEffects, APresenceAlreadyHeldChangesNothing) {
  Batch b(form_doc());
  // X is visible at first, so hiding it is a real change the first time and none the second.
  b.answer({.effects = {eff::SetPresence{std::string(kX), "hidden"}}});
  // The changed presence asks for a new layout, done at once.
  auto first = b.runner->run(event(std::string(kName), "click"), "");
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(b.runner->changes().objects, 1u);
  EXPECT_EQ(b.runner->relayouts(), 1u);
  // The flush before the layout stored the override.
  EXPECT_EQ(quarn_xfa::script::overrides(b.doc).presence.at(std::string(kX)), "hidden");

  // The same outcome is given again. The presence already held is compared first, so neither the
  // count of objects nor that of layouts goes up.
  auto again = b.runner->run(event(std::string(kName), "click"), "");
  ASSERT_TRUE(again);
  EXPECT_EQ(b.runner->changes().objects, 1u);
  EXPECT_EQ(b.runner->relayouts(), 1u);
}

TEST(XfaRunnerEffects, AddedInstancesCountFromTheLiveForm) {
  Batch b(form_doc());
  // The data has rows 0 to 2, so the new ones are 3 and 4. The second path is right only once the
  // first row has been added.
  b.answer({.effects = {eff::AddInstance{"form1[0].row[3]"}, eff::AddInstance{"form1[0].row[4]"}}});
  auto ran = b.runner->run(event("form1[0].Add[0]", "click"), "");
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(b.runner->changes().rows, 2u);
  // Both additions share one layout, made after the effects of the script have been applied.
  EXPECT_EQ(b.runner->relayouts(), 1u);
  // The flush before the layout wrote both rows into the datasets.
  auto data = quarn_xfa::script::data_of(b.doc);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->count({{"form1", 0}}, "row"), 5u);
}

TEST(XfaRunnerEffects, ARemovedInstanceLeavesTheData) {
  Batch b(form_doc());
  // Takes out the row with quantity 2. The row after it moves down, so index 1 then reads 3.
  b.answer({.effects = {eff::RemoveInstance{"form1[0].row[1]"}}});
  ASSERT_TRUE(b.runner->run(event("form1[0].Add[0]", "click"), ""));
  auto data = quarn_xfa::script::data_of(b.doc);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->count({{"form1", 0}}, "row"), 2u);
  EXPECT_EQ(data->value_at({{"form1", 0}, {"row", 1}, {"qty", 0}}), "3");
  EXPECT_EQ(b.runner->changes().rows, 1u);
}

TEST(XfaRunnerEffects, ACalculationThatAssignsItsOwnFieldKeepsThatValue) {
  // Total has neither an AcroForm field in this form nor a node in the data, so whatever the
  // calculation stores shows up as a new node.
  const std::string total = "form1[0].Page1[0].Total[0]";
  struct Case {
    jsm::XfaOutcome outcome;
    std::string data;
  };
  // The result of a calculation is stored on its own object unless the script has set that object
  // itself: "own" wins over "result". A script that failed stores nothing even when it also gave a
  // value, and one without a value creates no node.
  const Case cases[] = {
      // Assigning another field leaves the result to land on its own.
      {{.effects = {eff::SetValue{std::string(kX), "other"}}, .value = "result"}, "result"},
      {{.effects = {eff::SetValue{total, "own"}}, .value = "result"}, "own"},
      {{.error = "bad", .value = "result"}, "(no node)"},
      {{}, "(no node)"},
  };
  for (const auto& c : cases) {
    Batch b(form_doc());
    b.answer(c.outcome);
    // The template has one calculation, so one job is handed over and given the outcome of the
    // case.
    ASSERT_TRUE(b.runner->calculates());
    EXPECT_EQ(b.jobs.size(), 1u);
    EXPECT_EQ(data_text(*b.runner, total), c.data);
  }
}

TEST(XfaRunnerEffects, AResetOfASubformResetsItsFieldsAndTheirData) {
  Batch b(form_doc());
  // Agree starts unchecked. It is checked here so that the reset has something to undo, and this
  // already counts as the first change.
  b.runner->set_value(kAgree, "Yes");
  EXPECT_EQ(b.runner->changes().values, 1u);
  // The target is trimmed, its leading "xfa.form." is taken off, and it matches without indexes.
  ASSERT_TRUE(b.runner->reset({"  xfa.form.form1.Page1 "}));
  // The reset has reached the document although the batch is not finished.
  EXPECT_TRUE(field_values(b.doc, "Name").empty());
  EXPECT_TRUE(field_values(b.doc, "Agree").empty());
  EXPECT_EQ(field_values(b.doc, "X"), std::vector<std::string>{"Bob"});
  // The nodes stay in the data and are emptied; removed ones would read "(no node)".
  EXPECT_EQ(data_text(*b.runner, kName), "");
  EXPECT_EQ(data_text(*b.runner, kAgree), "");
  EXPECT_EQ(data_text(*b.runner, kX), "Bob");
  // Name, Size and the checked Agree held something; Picks was empty.
  EXPECT_EQ(b.runner->changes().values, 4u);

  Batch none(form_doc());
  const auto before = none.runner->data();
  // An unknown path matches nothing. Nor does a bare "$form.", which has no object after the
  // prefix and is not taken to mean the whole form.
  ASSERT_TRUE(none.runner->reset({"nothing.here", "$form."}));
  EXPECT_EQ(field_values(none.doc, "Name"), std::vector<std::string>{"Ann"});
  EXPECT_EQ(none.runner->data(), before);
  EXPECT_EQ(none.runner->changes().values, 0u);
}

// ---- Values ----

TEST(XfaRunnerValues, EachKindTakesTheValueItsWay) {
  struct Case {
    std::string_view som;
    std::string name;
    std::string value;
    std::vector<std::string> field;
    std::string data;
  };
  // A check box takes only its own state name, compared by case after trimming; the other texts
  // here uncheck it and empty its data. A blank text selects nothing in Size. Picks is split at
  // line ends, drops blank lines and trims each part, so "a\r\n\r\nb " gives a and b, joined by
  // one line feed in the data. A text field keeps an empty text as a value, one empty string and
  // not an empty list.
  const Case cases[] = {
      {kAgree, "Agree", "Yes", {"Yes"}, "Yes"},
      {kAgree, "Agree", " Yes ", {"Yes"}, "Yes"},
      {kAgree, "Agree", "yes", {}, ""},
      {kAgree, "Agree", "1", {}, ""},
      {kAgree, "Agree", "off", {}, ""},
      {kAgree, "Agree", "0", {}, ""},
      {kAgree, "Agree", "no", {}, ""},
      {kAgree, "Agree", "false", {}, ""},
      {kAgree, "Agree", "", {}, ""},
      {kSize, "Size", "   ", {}, ""},
      {kSize, "Size", " L ", {"L"}, "L"},
      {kPicks, "Picks", "a\r\n\r\nb ", {"a", "b"}, "a\nb"},
      {kName, "Name", "", {""}, ""},
  };
  for (const auto& c : cases) {
    Batch b(form_doc());
    b.runner->set_value(c.som, c.value);
    // The runner's view of the fields changes at once, ahead of the document, so later scripts in
    // the batch can work with the new value.
    EXPECT_EQ(b.runner->fields().at(c.name).values, c.field) << c.name << " " << c.value;
    EXPECT_EQ(data_text(*b.runner, c.som), c.data) << c.name << " " << c.value;
  }
}

TEST(XfaRunnerValues, AValueAlreadyHeldEverywhereChangesNothing) {
  Batch b(form_doc());
  b.runner->set_value(kName, "Ann");
  EXPECT_TRUE(b.runner->pending_values().empty());
  EXPECT_TRUE(b.runner->data_ops().empty());
  EXPECT_EQ(b.runner->changes().values, 0u);

  // Two values in a row for one field: the pending list keeps just the last, while the data
  // operations and the count of changes record both.
  b.runner->set_value(kName, "Bea");
  b.runner->set_value(kName, "Cy");
  EXPECT_EQ(b.runner->pending_values().at("Name"), std::vector<std::string>{"Cy"});
  EXPECT_EQ(b.runner->data_ops().size(), 2u);
  EXPECT_EQ(b.runner->changes().values, 2u);
  // Nothing reaches the document before the flush.
  EXPECT_EQ(field_values(b.doc, "Name"), std::vector<std::string>{"Ann"});
  auto changes = std::move(*b.runner).finish();
  ASSERT_TRUE(changes);
  EXPECT_EQ(field_values(b.doc, "Name"), std::vector<std::string>{"Cy"});
  auto data = quarn_xfa::script::data_of(b.doc);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->value_at({{"form1", 0}, {"Page1", 0}, {"Name", 0}}), "Cy");
  // Writing the datasets leaves their reference in the context, where the caller can find it after
  // the runner is gone.
  EXPECT_TRUE(b.context.datasets_ref.has_value());
}

TEST(XfaRunnerValues, AnObjectWithoutAFieldChangesOnlyTheData) {
  Batch b(form_doc());
  // The second row's quantity exists in the template and the data but has no AcroForm field, so
  // there is nothing to hold back for the flush.
  b.runner->set_value("form1[0].row[1].qty[0]", "9");
  EXPECT_TRUE(b.runner->pending_values().empty());
  EXPECT_EQ(b.runner->data()->value_at({{"form1", 0}, {"row", 1}, {"qty", 0}}), "9");
  EXPECT_EQ(b.runner->changes().values, 1u);
}

TEST(XfaRunnerValues, ANothingPendingFinishLeavesTheDocumentAlone) {
  Batch b(form_doc());
  ASSERT_TRUE(std::move(*b.runner).finish());
  // Making a runner and finishing it must not mark a document as changed when nothing ran and
  // nothing was set.
  EXPECT_TRUE(b.doc.modified_objects().empty());
  EXPECT_TRUE(b.output.errors.empty());
}

TEST(XfaRunnerValues, AFillTheDateFormatRefusesIsTakenInTheFieldsOwnPattern) {
  const auto doc = form_doc(kTemplate, kData,
                            "/T (Due) /FT /Tx /Rect [0 0 9 9] /TQSom (form1[0].Due[0]) /AA << /F << /S /JavaScript "
                            "/JS (AFDate_FormatEx\\(\"mm/dd/yyyy\"\\);) >> >>");
  // The session opens bytes, so the form built in memory is written out in full first.
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, shared(std::move(*bytes))).value();
  // The field's format script wants mm/dd/yyyy and refuses this text. The second pattern of the
  // template's picture reads it, so it is rewritten as 01/31/2024 and then accepted.
  auto filled = s.apply(id, edit::FillField{"Due", quarn_forms::FieldValue::text("2024-01-31")});
  ASSERT_TRUE(filled) << filled.error().message();
  EXPECT_EQ(field_values(TestHook::editor(*s.get(id))->doc, "Due"), std::vector<std::string>{"01/31/2024"});
  // A text no pattern reads is still refused.
  EXPECT_FALSE(s.apply(id, edit::FillField{"Due", quarn_forms::FieldValue::text("soon")}));
}

TEST(XfaRunnerValues, TypedDatesComeBackInThePrimaryPattern) {
  const auto form = template_of(form_doc());
  const std::string due = "form1[0].Due[0]";
  struct Case {
    std::string som;
    std::string text;
    std::optional<std::string> out;
  };
  // A result means that the text has to be rewritten. There is none for a text already in the
  // first pattern, for one that no pattern reads, or for a field without a date picture.
  const Case cases[] = {
      {due, "2024-01-31", "01/31/2024"},
      {due, "01/31/2024", std::nullopt},
      {due, "31.01.2024", std::nullopt},
      {std::string(kName), "2024-01-31", std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(quarn_xfa::picture::typed_date(*form, c.som, c.text), c.out) << c.text;

  // The calls below look the object up by field name, so the document needs a Due field that
  // carries the path.
  const auto doc = form_doc(kTemplate, kData, "/T (Due) /FT /Tx /Rect [0 0 9 9] /TQSom (form1[0].Due[0])");
  // The template may be null; it is then taken from the document, with the same answer.
  EXPECT_EQ(xfa::typed_date(doc, nullptr, "Due", quarn_forms::FieldValue::text("2024-01-31")), "01/31/2024");
  // Only text can be a typed date, so the state of a check box gives nothing.
  EXPECT_EQ(xfa::typed_date(doc, form.get(), "Due", quarn_forms::FieldValue::check(true)), std::nullopt);
  EXPECT_EQ(xfa::typed_date(doc, form.get(), "Nobody", quarn_forms::FieldValue::text("2024-01-31")),
            std::nullopt);
}

// ---- Lookups ----

TEST(XfaRunnerLookups, OnlyFormsWithScriptTextKeepATemplate) {
  // What counts is script text that is not blank, wherever it stands: a script of two spaces does
  // not keep the template, while one on a page area or on the subform itself does.
  const std::pair<std::string, bool> cases[] = {
      {kTemplate, true},
      {R"(<subform name="form1"><field name="a"><event activity="click"><script>  </script></event></field></subform>)",
       false},
      {R"(<subform name="form1"><pageSet><pageArea name="P"><field name="n"><calculate><script>1</script></calculate>
         </field></pageArea></pageSet></subform>)",
       true},
      {R"(<subform name="form1"><event activity="initialize"><script>x = 1</script></event></subform>)",
       true},
  };
  for (const auto& [body, scripted] : cases)
    EXPECT_EQ(xfa::template_(form_doc(body)) != nullptr, scripted) << body;
}

TEST(XfaRunnerLookups, FieldsBoundToOneDataNodeShareOneValue) {
  // The unnamed subform adds no data step: both fields are bound to form1.a.
  const std::string body =
      R"(<subform name="form1"><field name="a"/><subform><field name="a"/></subform></subform>)";
  quarn_testkit::FormBuilder fb;
  // An unnamed subform appears in the path as `#subform[0]`, although it adds nothing to the data
  // path.
  fb.raw("/T (b) /FT /Tx /V (x) /Rect [0 0 9 9] /TQSom (form1[0].#subform[0].a[0])");
  fb.raw("/T (a) /FT /Tx /V (x) /Rect [0 0 9 9] /TQSom (form1[0].a[0])");
  txfa::Form form;
  form.packets = {{"template", txfa::template_packet(body)},
                  {"datasets", txfa::datasets_packet("<form1><a>x</a></form1>")}};
  const auto xdp = fb.pdf.add_flate_stream("", txfa::xdp_text(form));
  Batch b(quarn_testkit::open_document(fb.bytes("/XFA " + quarn_testkit::FormBuilder::ref(xdp))));
  b.runner->set_value("form1[0].a[0]", "y");
  const auto& pending = b.runner->pending_values();
  // Setting one path changes both fields. The data node is written once, so there is one operation
  // and one change, not one for each field.
  EXPECT_EQ(pending.at("a"), std::vector<std::string>{"y"});
  EXPECT_EQ(pending.at("b"), std::vector<std::string>{"y"});
  EXPECT_EQ(b.runner->data_ops().size(), 1u);
  EXPECT_EQ(b.runner->changes().values, 1u);
}

TEST(XfaRunnerLookups, OnEventWithoutScriptsRunsNothing) {
  auto doc = form_doc();
  js::JsOutput output;
  xfa::RunContext context{.output = output};
  // The template has no object of this name. That is reported as an error and not passed over as a
  // run without effect, and the document stays untouched.
  auto ran = xfa::on_event(doc, template_of(doc), "form1.Page1.Button1", "click", context);
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "form1.Page1.Button1 has no click script");
  EXPECT_TRUE(doc.modified_objects().empty());
}

TEST(XfaRunnerLookups, ScriptButtonsAreMarkedByTheirClickKey) {
  quarn_testkit::FormBuilder fb;
  const auto w1 = fb.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 0 9 9] >>");
  // The mark is on the second of the two widgets, which shows that one marked widget is enough for
  // the whole field.
  const auto w2 = fb.pdf.add("<< /Type /Annot /Subtype /Widget /Rect [0 20 9 29] /TQXfaClick true >>");
  const auto parent =
      fb.pdf.add("<< /T (Go) /FT /Btn /Ff 65536 /Kids [" + quarn_testkit::FormBuilder::ref(w1) + " " +
                 quarn_testkit::FormBuilder::ref(w2) + "] >>");
  fb.fields.push_back(parent);
  fb.annots = {w1, w2};
  // Marked as well, but it already has an action of its own, which must stay as it is.
  fb.raw("/T (Print) /FT /Btn /Ff 65536 /Rect [0 40 9 49] /TQXfaClick true /A << /S /Named /N /Print >>");
  fb.raw("/T (Plain) /FT /Btn /Ff 65536 /Rect [0 60 9 69]");
  auto doc = quarn_testkit::open_document(fb.bytes());
  auto fields = quarn_forms::read::fields(doc);
  // A copy taken before the marking, so that the other buttons can be compared whole and not just
  // by their action.
  const auto before = fields;
  xfa::mark_script_buttons(doc, fields);
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].name == "Go") {
      ASSERT_TRUE(fields[i].button_action);
      EXPECT_EQ(fields[i].button_action->value,
                decltype(fields[i].button_action->value){quarn_forms::af::ButtonAction::Script{""}});
    } else {
      EXPECT_EQ(fields[i], before[i]) << fields[i].name;
    }
  }
}

TEST(XfaRunnerLookups, ChangedTextIsFoundByTheStoredValue) {
  auto doc = form_doc(kTemplate, kData, "/T (N) /FT /Tx /V /Yes /Rect [0 0 9 9] /TQSom (form1[0].N[0])");
  const auto fields = quarn_forms::read::fields(doc);
  // Takes a field as the document has it and puts other values in, which gives the field as it was
  // before a change. The document itself already holds the new state.
  auto named = [&](std::string_view name, std::vector<std::string> values) {
    auto f = *std::find_if(fields.begin(), fields.end(), [&](const auto& x) { return x.name == name; });
    f.values = std::move(values);
    return f;
  };
  // The field held Old and the document now holds Ann, so the text has changed and the path of the
  // object comes back. With equal texts, or with a check box, there is no path.
  EXPECT_EQ(xfa::relayout_changed_text(doc, named("Name", {"Old"})), std::string(kName));
  EXPECT_EQ(xfa::relayout_changed_text(doc, named("Name", {"Ann"})), std::nullopt);
  EXPECT_EQ(xfa::relayout_changed_text(doc, named("Agree", {})), std::nullopt);
  // A name as /V reads as no text.
  EXPECT_EQ(xfa::relayout_changed_text(doc, named("N", {})), std::nullopt);
}

// ---- Through the script session ----

TEST(XfaRunnerSession, FormCalcBuiltinsAnswerThroughTheSession) {
  const std::pair<std::string, std::string> cases[] = {
      {"Null()", "unknown function Null"},
      {"Get(\"http://example.org/\")", "Get: network access is not available to form scripts"},
  };
  for (const auto& [source, error] : cases) {
    Batch b(form_doc());
    auto ran = b.runner->run(event(std::string(kName), "click", source), "");
    // A script that fails has still run: there is an outcome, and the error is inside it.
    ASSERT_TRUE(ran && *ran) << source;
    EXPECT_NE((*ran)->error.value_or("").find(error), std::string::npos) << (*ran)->error.value_or("(none)");
    ASSERT_EQ(b.output.errors.size(), 1u);
    // `rfind` with position 0 can match only at the start, so the message has to begin with this
    // prefix.
    EXPECT_EQ(b.output.errors.front().rfind(std::string(kName) + " (click): ", 0), 0u)
        << b.output.errors.front();
  }
}

TEST(XfaRunnerSession, ACalculationWritesItsResultIntoFieldAndData) {
  Batch b(form_doc());
  ASSERT_TRUE(b.runner->calculates());
  ASSERT_TRUE(std::move(*b.runner).finish());
  auto data = quarn_xfa::script::data_of(b.doc);
  ASSERT_TRUE(data);
  // The script of Total is just `Name`, which is found beside it in Page1, so the result is that
  // field's text.
  EXPECT_EQ(data->value_at({{"form1", 0}, {"Page1", 0}, {"Total", 0}}), "Ann");
}

TEST(XfaRunnerSession, TheAddRowButtonAddsOneRow) {
  Batch b(form_doc());
  // Gets the event from the template and not from the `event` helper, so the script that runs is
  // the button's own.
  const auto clicks = b.runner->events_of("form1[0].Add[0]", "click");
  ASSERT_EQ(clicks.size(), 1u);
  auto ran = b.runner->run(clicks.front(), "");
  // The new row is in the data and the form is laid out again with it.
  ASSERT_TRUE(ran) << ran.error();
  EXPECT_EQ(b.runner->changes().rows, 1u);
  EXPECT_EQ(b.runner->relayouts(), 1u);
  auto data = quarn_xfa::script::data_of(b.doc);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->count({{"form1", 0}}, "row"), 4u);
}

TEST(XfaRunnerSession, OpeningRunsInitializeScriptsAndSaysWhatChanged) {
  const std::string body = R"(<subform name="form1"><subform name="Page1">
      <field name="Name"><event activity="initialize"><script>$ = "Hi"</script></event></field></subform></subform>)";
  // A form with the layout record is needed here: opening it keeps these two fields in place of
  // laying out new ones, and runs the scripts on them.
  auto doc = laid_out_doc(body);
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, shared(std::move(*bytes))).value();
  const auto* opened = s.get(id);
  // The template is kept because the form has script text; without it, later edits would have no
  // scripts to run.
  ASSERT_NE(opened->xfa_template(), nullptr);
  EXPECT_NE(
      std::find(opened->info().warnings.begin(), opened->info().warnings.end(),
                "This form's scripts changed it on opening (1 field value); saving keeps those changes"),
      opened->info().warnings.end());
  EXPECT_EQ(field_values(TestHook::editor(*opened)->doc, "Name"), std::vector<std::string>{"Hi"});
}

TEST(XfaRunnerSession, FillingAFieldRunsItsExitScriptWithTheNewValue) {
  // The exit script of Name writes to X, so a right value in X shows both that the script ran and
  // that it saw the text being filled in.
  const std::string body = R"(<subform name="form1"><subform name="Page1">
      <field name="Name"><event activity="exit"><script>form1.Other.X = Concat("saw ", $event.newText)</script></event>
      </field></subform><subform name="Other"><field name="X"/></subform></subform>)";
  auto doc = laid_out_doc(body);
  auto bytes = quarn_cos::writer::write_full(doc, {});
  ASSERT_TRUE(bytes);
  session::Session s;
  auto id = s.open("form.pdf", std::nullopt, shared(std::move(*bytes))).value();
  ASSERT_NE(s.get(id)->xfa_template(), nullptr);
  ASSERT_TRUE(s.apply(id, edit::FillField{"Name", quarn_forms::FieldValue::text("Zed")}));
  const auto* filled = s.get(id);
  EXPECT_EQ(field_values(TestHook::editor(*filled)->doc, "X"), std::vector<std::string>{"saw Zed"});
  auto data = quarn_xfa::script::data_of(TestHook::editor(*filled)->doc);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->value_at({{"form1", 0}, {"Other", 0}, {"X", 0}}), "saw Zed");
  // The text after `<<` is evaluated only when the check fails, so `front` is never called on an
  // empty list.
  EXPECT_TRUE(filled->js_output().notes.empty()) << filled->js_output().notes.front();
  EXPECT_TRUE(filled->js_output().errors.empty()) << filled->js_output().errors.front();
}

// A laid-out form whose Name raises an alert when it changes and never
// validates, with `message` inside its validation; X is calculated.
std::pair<std::unique_ptr<session::Session>, doc_state::DocId> scripted_form(const std::string& message) {
  // `message` is pasted into the markup as it is, so it must be empty or well-formed XML. The
  // validation script is the constant 0, which means not valid, whatever Name holds.
  const std::string body = R"(<subform name="form1"><subform name="Page1"><field name="Name">)"
                           R"(<event activity="change"><script>xfa.host.messageBox("changed")</script></event>)"
                           "<validate>" + message + R"(<script>0</script></validate></field></subform>)"
                           R"(<subform name="Other"><field name="X"><calculate><script>"sum"</script></calculate>)"
                           "</field></subform></subform>";
  auto doc = laid_out_doc(body);
  auto bytes = quarn_cos::writer::write_full(doc, {});
  EXPECT_TRUE(bytes);
  auto s = std::make_unique<session::Session>();
  auto id = s->open("form.pdf", std::nullopt, shared(std::move(*bytes))).value();
  EXPECT_NE(s->get(id)->xfa_template(), nullptr);
  return {std::move(s), id};
}

TEST(XfaRunnerSession, AFillRunsItsFieldsEventsAndAFailedValidationSaysSo) {
  struct Case {
    std::string message;
    std::string value;
    std::vector<std::string> errors;
  };
  // Without a message in the template the error is a default one that begins with the field name;
  // with one, its text stands alone. The blank case leaves out just the error: the change alert
  // and the calculation of X still happen, as the checks after each fill show.
  const Case cases[] = {
      {"", "Zed", {"Name: the value is not valid"}},
      // A blank value is never reported invalid.
      {"", "  ", {}},
      {R"(<message><text name="scriptTest">Give a name</text></message>)", "Zed", {"Give a name"}},
  };
  for (const auto& c : cases) {
    auto [s, id] = scripted_form(c.message);
    ASSERT_TRUE(s->apply(id, edit::FillField{"Name", quarn_forms::FieldValue::text(c.value)}));
    const auto* filled = s->get(id);
    EXPECT_EQ(filled->js_output().errors, c.errors) << c.value;
    EXPECT_EQ(filled->js_output().messages.size(), 1u) << c.value;
    EXPECT_EQ(field_values(TestHook::editor(*filled)->doc, "X"), std::vector<std::string>{"sum"}) << c.value;
  }
}

// Where the Name field's widget stands: a layout places it where the
// template says, so the hand-made box of `laid_out_doc` moves.
std::array<double, 4> name_box(const quarn_cos::document::Document& doc) {
  // Gives four zeros when there is no Name field with a widget.
  auto read = quarn_forms::read::enumerate(doc);
  EXPECT_TRUE(read);
  if (!read) return {};
  for (const auto& f : read->fields) {
    if (f.name == "Name" && !f.widgets.empty()) return f.widgets.front().rect;
  }
  return {};
}

TEST(XfaRunnerSession, OnlyAMultiLineTextThatGrowsLaysTheFormOutAgain) {
  // Name grows with its text in the template; the AcroForm field says
  // whether it takes more than one line.
  const std::string body = R"(<subform name="form1" layout="tb"><subform name="Page1" layout="tb">)"
                           R"(<field name="Name" w="100mm" minH="5mm"><ui><textEdit multiLine="1"/></ui></field>)"
                           R"(</subform><subform name="Other"><field name="X" w="50mm" h="5mm"/></subform></subform>)";
  struct Case {
    std::string flags;
    bool laid_out;
  };
  // Both cases use one template, whose field may grow, and differ only in the flags of the
  // AcroForm field. That makes the flags the one thing that can decide the outcome.
  const Case cases[] = {
      {" /Ff 4096", true},
      // A one-line field never lays the form out, whatever the template says.
      {"", false},
  };
  for (const auto& c : cases) {
    auto doc = laid_out_doc(body, c.flags);
    auto bytes = quarn_cos::writer::write_full(doc, {});
    ASSERT_TRUE(bytes);
    session::Session s;
    auto id = s.open("form.pdf", std::nullopt, shared(std::move(*bytes))).value();
    // Three lines do not fit the least height of 5 mm, so the field has to grow.
    ASSERT_TRUE(s.apply(id, edit::FillField{"Name", quarn_forms::FieldValue::text("one\ntwo\nthree")}));
    // The box `laid_out_doc` gives to Name. A layout puts the widget where the template says, so a
    // box that still equals this one shows that no layout took place.
    const std::array<double, 4> kept{0, 0, 100, 20};
    EXPECT_EQ(name_box(TestHook::editor(*s.get(id))->doc) != kept, c.laid_out) << c.flags;
  }
}

TEST(XfaRunnerSession, ClearFormRunsTheCalculationsAlone) {
  auto [s, id] = scripted_form("");
  // The same form reports an invalid value and raises an alert when Name is filled. Clearing it
  // does neither, so the change and validation scripts were left out, while X still receives its
  // calculated text.
  ASSERT_TRUE(s->apply(id, edit::ClearForm{}));
  const auto* cleared = s->get(id);
  EXPECT_TRUE(cleared->js_output().errors.empty()) << cleared->js_output().errors.front();
  EXPECT_TRUE(cleared->js_output().messages.empty());
  EXPECT_EQ(field_values(TestHook::editor(*cleared)->doc, "X"), std::vector<std::string>{"sum"});
}

}  // namespace

}  // namespace QUARN_TEST_FILE
