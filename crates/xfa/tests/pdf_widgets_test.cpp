/*
 * Writes form widgets through an Emitter and checks the field dictionaries, actions, appearances
 * and names that come out. widget makes an item with a fixed box; Written puts items on pages and
 * copies the annotations back as dictionaries, which entry, keys and script turn into text to
 * compare. The emitter carries its fields, names, groups and notes from page to page, so table
 * rows each start with a new Written, while tests about sharing or clashing names send several
 * widgets through one. The last test starts from a parsed and laid out template instead of
 * hand-made items.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_xfa/layout/layout.hpp"
#include "quarn_xfa/parse.hpp"
#include "quarn_xfa/pdf/common.hpp"
#include "quarn_xfa/pdf/emitter.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace items = quarn_xfa::layout::items;
using Kind = items::WidgetKind;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_testkit::compact_text;
using quarn_xfa::pdf::Emitter;

items::Widget widget(decltype(Kind::value) kind, std::string som = "form1[0].f[0]", std::string name = "f") {
  items::Widget w;
  w.kind.value = std::move(kind);
  w.som = std::move(som);
  w.name = std::move(name);
  // The box counts from the top of the page: on a 792 high page it becomes the Rect [10 752 110
  // 772], as 792 − 20 = 772 and 772 − 20 = 752.
  w.x = 10, w.y = 20, w.width = 100, w.height = 20;
  return w;
}

// A form's pages written into a small document, with the annotations of
// each page read back.
struct Written {
  Document doc = quarn_testkit::from_objects({"<</Type/Catalog>>"});
  Emitter e{doc};
  ObjRef parent = doc.add(Object(Dict{}));

  std::vector<Dict> page(std::vector<items::Widget> widgets) {
    items::Page p;
    for (auto& w : widgets) p.items.push_back({std::make_unique<items::Widget>(std::move(w))});
    auto ref = e.page(p, parent);
    EXPECT_TRUE(ref);
    std::vector<Dict> out;
    if (!ref) return out;
    auto held = doc.get(*ref);
    const Object* annots = held->as_dict()->get("Annots");
    if (!annots) return out;
    for (const Object& a : *annots->as_array()) {
      auto annot = doc.get(*a.as_ref());
      out.push_back(*annot->as_dict());
    }
    return out;
  }
  // Gives the widget a page of its own, so two calls on one Written make two pages over the same
  // emitter. If no annotation was written the result is an empty dictionary, in which entry finds
  // everything "absent".
  Dict one(items::Widget w) {
    std::vector<items::Widget> ws;
    ws.push_back(std::move(w));
    auto annots = page(std::move(ws));
    EXPECT_EQ(annots.size(), 1u);
    return annots.empty() ? Dict{} : annots[0];
  }
  // A copy of the object as it stands now; later writes don't show in it. An object without a
  // dictionary gives an empty one.
  Dict object(ObjRef ref) {
    auto held = doc.get(ref);
    return held->as_dict() ? *held->as_dict() : Dict{};
  }
};

// A missing key gives the word "absent", so a table row can demand that a key is not there with
// the same comparison it uses for a value.
std::string entry(const Dict& d, std::string_view key) {
  const Object* v = d.get(key);
  return v ? compact_text(*v) : "absent";
}

std::vector<std::string> keys(const Dict& d) {
  std::vector<std::string> out;
  for (const auto& [k, v] : d) out.push_back(k);
  return out;
}

// Only a missing AA is reported as "absent"; once there is one, it must hold the trigger with a JS
// string.
std::string script(const Dict& d, std::string_view trigger) {
  const Object* aa = d.get("AA");
  if (!aa || !aa->as_dict()) return "absent";
  const Object* action = aa->as_dict()->get(trigger);
  return std::string(action->as_dict()->get("JS")->as_string()->bytes);
}

// Each row writes one widget and checks just the keys it lists. Ff adds up flags: multiline 4096
// and read-only 1 give 4097, and making a choice editable adds 262144 to 131072, which is 393216.
// A limit of 250000 characters is cut to 100000, while 0 is kept as a limit and not taken for
// none.
TEST(XfaWidgets, EntriesOfEachKind) {
  using Set = std::function<void(items::Widget&)>;
  struct Case {
    const char* what;
    decltype(Kind::value) kind;
    Set set;
    std::vector<std::pair<std::string, std::string>> want;  // key → value, "absent" for none
  };
  auto choices = [](bool list_box, bool multi, bool editable) {
    Kind::ChoiceList c;
    c.options = {{"1", "One"}, {"2", "Two"}, {"a", "a"}, {"b", "b"}};
    c.list_box = list_box, c.multi_select = multi, c.editable = editable;
    return c;
  };
  // A Click action leaves the mark TQXfaClick and no A entry, the other kinds become an A entry,
  // and without an action there is neither.
  auto button = [](std::optional<items::Action> action) {
    return Set([action](items::Widget& w) { w.action = action; });
  };
  const std::vector<Case> cases = {
      {"multiline read-only text",
       Kind::TextField{},
       [](auto& w) { w.multiline = w.read_only = true; },
       {{"FT", "/Tx"}, {"Ff", "4097"}, {"MaxLen", "absent"}, {"Q", "absent"}, {"T", "(f)"}}},
      {"password", Kind::PasswordField{}, {}, {{"FT", "/Tx"}, {"Ff", "8192"}, {"MaxLen", "absent"}}},
      {"long limit, centred, no scroll",
       Kind::TextField{},
       [](auto& w) { w.max_chars = 250000, w.align = items::Align::Center, w.do_not_scroll = true; },
       {{"MaxLen", "100000"}, {"Q", "1"}, {"Ff", "8388608"}}},
      {"zero limit, right",
       Kind::TextField{},
       [](auto& w) { w.max_chars = 0, w.align = items::Align::Right; },
       {{"MaxLen", "0"}, {"Q", "2"}, {"Ff", "absent"}}},
      {"values as text strings",
       Kind::TextField{},
       [](auto& w) {
         // Split into two literals because the d would otherwise be read as part of the hex escape
         // before it. The ü takes the value beyond ASCII, so V is written as UTF-16 with the mark
         // FEFF in front, while DV stays a plain string.
         w.value =
             "S\xC3\xBC"
             "d",
         w.default_value = "x";
       },
       {{"V", "<FEFF005300FC0064>"}, {"DV", "(x)"}, {"AA", "absent"}}},
      {"choice, value among the options",
       choices(false, false, false),
       [](auto& w) { w.value = "2"; },
       {{"FT", "/Ch"},
        {"Ff", "131072"},
        {"Opt", "[[(1)(One)][(2)(Two)](a)(b)]"},
        {"V", "(2)"},
        {"I", "[1]"}}},
      {"choice, value outside the options",
       choices(false, false, true),
       [](auto& w) { w.value = "3", w.default_value = "1"; },
       {{"Ff", "393216"}, {"V", "(3)"}, {"I", "absent"}, {"DV", "(1)"}}},
      {"multi-select lines",
       choices(true, true, false),
       [](auto& w) { w.value = "b\r\n\na\nzz\nb"; },
       {{"Ff", "2097152"}, {"V", "[(b)(a)(zz)(b)]"}, {"I", "[2 3]"}}},
      {"multi-select one line",
       choices(true, true, false),
       [](auto& w) { w.value = "a\n"; },
       {{"V", "(a)"}, {"I", "[2]"}}},
      {"multi-select empty",
       choices(true, true, false),
       [](auto& w) {
         w.value = "";
         w.default_value = "\n";
       },
       {{"V", "[]"}, {"I", "absent"}, {"DV", "[]"}}},
      {"image",
       Kind::ImageField{},
       {},
       {{"FT", "/Btn"}, {"TQXfaImage", "true"}, {"Ff", "65536"}, {"T", "(f)"}}},
      {"check box, on value Off, unchecked",
       Kind::CheckBox{"Off"},
       [](auto& w) {
         // The on value "Off" is the same word as the unchecked state; with no value set, the box
         // must still count as unchecked.
         w.items = {"1", "0"};
       },
       {{"FT", "/Btn"}, {"V", "/Off"}, {"AS", "/Off"}, {"DV", "absent"}, {"TQItems", "[(1)(0)]"}}},
      {"check box, checked, default on",
       Kind::CheckBox{" 1 "},
       [](auto& w) { w.value = "1", w.default_value = "1"; },
       {{"V", "/1"}, {"AS", "/1"}, {"DV", "/1"}, {"TQItems", "[]"}, {"TQXfaRound", "absent"}}},
      {"check box, default off",
       Kind::CheckBox{"1", true},
       [](auto& w) { w.default_value = "0"; },
       {{"DV", "absent"}, {"TQXfaRound", "true"}, {"Ff", "absent"}}},
      {"button, click scripts",
       Kind::PushButton{"Go"},
       button(items::Action{items::Action::Click{"x"}}),
       {{"FT", "/Btn"}, {"Ff", "65536"}, {"TQXfaClick", "true"}, {"A", "absent"}, {"MK", "<</CA(Go)>>"}}},
      {"button, no action",
       Kind::PushButton{""},
       button(std::nullopt),
       {{"TQXfaClick", "absent"}, {"A", "absent"}, {"MK", "<</CA()>>"}}},
      {"button, reset",
       Kind::PushButton{"R"},
       button(items::Action{items::Action::Reset{}}),
       {{"A", "<</S/ResetForm>>"}}},
      {"button, print",
       Kind::PushButton{"P"},
       button(items::Action{items::Action::Print{}}),
       {{"A", "<</S/Named/N/Print>>"}}},
      {"button, save as",
       Kind::PushButton{"S"},
       button(items::Action{items::Action::SaveAs{}}),
       {{"A", "<</S/Named/N/SaveAs>>"}}},
      {"button, web address",
       Kind::PushButton{"W"},
       button(items::Action{items::Action::Url{" https://example.org/a?b=1 "}}),
       {{"A", "<</S/URI/URI(https://example.org/a?b=1)>>"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Written w;
    auto item = widget(c.kind);
    // Rows with {} hold an empty function, and calling one would throw.
    if (c.set) c.set(item);
    const Dict annot = w.one(std::move(item));
    for (const auto& [key, value] : c.want) EXPECT_EQ(entry(annot, key), value) << key;
    EXPECT_EQ(w.e.fields.size(), 1u);
    EXPECT_EQ(w.e.field_count, 1u);
    EXPECT_TRUE(w.e.notes.empty());
  }
}

// Off is the state of an unchecked box, so an on value of that name is written as Yes; otherwise
// both states would need the same key. Each state has a form object of its own, with a BBox of the
// widget's size.
TEST(XfaWidgets, CheckBoxStatesHaveEmptyForms) {
  Written w;
  const Dict annot = w.one(widget(Kind::CheckBox{"Off"}));
  const Dict* normal = annot.get("AP")->as_dict()->get("N")->as_dict();
  EXPECT_EQ(keys(*normal), (std::vector<std::string>{"Yes", "Off"}));
  EXPECT_NE(*normal->reference("Yes"), *normal->reference("Off"));
  auto form = w.doc.get(*normal->reference("Yes"));
  EXPECT_EQ(compact_text(Object(form->as_stream()->dict)), "<</Type/XObject/Subtype/Form/BBox[0 0 100 20]>>");
}

// The picture ends up inside a double-quoted script string, the same in the F and K actions.
// Quotes and backslashes get a backslash in front; control characters and everything beyond ASCII
// become escapes of four hex digits. A character above U+FFFF takes two: U+1F600 is f600 past
// 10000, which gives d800 + 3d = d83d and dc00 + 200 = de00.
TEST(XfaWidgets, DatePicturesBecomeScriptLiterals) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"MM/DD/YYYY", "\"MM/DD/YYYY\""},
      {"D \"of\" M\\", "\"D \\\"of\\\" M\\\\\""},
      {"a\tb\x7F\xC2\x85\xE2\x80\xA8", "\"a\\u0009b\\u007f\\u0085\\u2028\""},
      // The script is stored as bytes read as PDF text: nothing beyond ASCII
      // goes in as it is.
      {"J\xC3\xA4hr \xF0\x9F\x98\x80", "\"J\\u00e4hr \\ud83d\\ude00\""},
  };
  for (const auto& [picture, literal] : cases) {
    Written w;
    const Dict annot = w.one(widget(Kind::DateField{picture}));
    EXPECT_EQ(keys(*annot.get("AA")->as_dict()), (std::vector<std::string>{"F", "K"}));
    EXPECT_EQ(script(annot, "F"), "AFDate_FormatEx(" + literal + ");");
    EXPECT_EQ(script(annot, "K"), "AFDate_KeystrokeEx(" + literal + ");");
    EXPECT_EQ(entry(annot, "FT"), "/Tx");
  }
}

TEST(XfaWidgets, SharedEntries) {
  Written w;
  auto plain = widget(Kind::TextField{});
  plain.tooltip = "Your name";
  plain.style.size = 9;
  plain.style.family = quarn_xfa::text::Family::Times;
  plain.style.bold = plain.style.italic = true;
  plain.style.colour = {1, 0, 0};
  plain.border_color = items::Rgb{0, 0, 1};  // no border: no BC
  const Dict a = w.one(std::move(plain));
  // MK is not in the list, since without a border, background or caption it would have nothing to
  // hold. BS is written all the same, with width 0.
  EXPECT_EQ(keys(a), (std::vector<std::string>{"Type", "Subtype", "F", "P", "Rect", "DA", "TU", "TQSom", "BS",
                                               "FT", "T"}));
  EXPECT_EQ(entry(a, "Rect"), "[10 752 110 772]");
  EXPECT_EQ(entry(a, "DA"), "(/TiBI 9 Tf 1 0 0 rg)");
  EXPECT_EQ(entry(a, "TQSom"), "(form1[0].f[0])");
  EXPECT_EQ(entry(a, "BS"), "<</W 0/S/S>>");

  struct Border {
    std::uint8_t style;
    double width;
    std::string bs;
  };
  // Widths are held between 0.1 and 12: 20 becomes 12 and 0.05 becomes 0.1. Style 2 gives /U,
  // while 1 and 3 both end as /S.
  for (const Border& b : {Border{2, 20, "<</W 12/S/U>>"}, Border{1, 0.05, "<</W 0.1/S/S>>"},
                          Border{3, 1.5, "<</W 1.5/S/S>>"}}) {
    auto boxed = widget(Kind::TextField{});
    boxed.border_style = b.style;
    boxed.border_width = b.width;
    boxed.border_color = items::Rgb{0, 0.5, 1};
    // Components outside 0 to 1 are cut to that range, so BG comes out as [1 0 0.5].
    boxed.background = items::Rgb{1.2, -0.1, 0.5};
    const Dict d = w.one(std::move(boxed));
    EXPECT_EQ(entry(d, "BS"), b.bs);
    EXPECT_EQ(entry(d, "MK"), "<</BC[0 0.5 1]/BG[1 0 0.5]>>");
  }
  EXPECT_EQ(Emitter::da(items::TextStyle{}), "/Helv 10 Tf 0 0 0 rg");
}

TEST(XfaWidgets, RadioGroupsShareOneParent) {
  Written w;
  // The group name "size" is what ties the buttons together; on is the value of this one. Only S
  // is round, and a selected button carries its own on value as the widget's value.
  auto button = [](std::string on, bool selected, std::string som) {
    auto b = widget(Kind::RadioButton{"size", on, on == "S"}, std::move(som));
    if (selected) b.value = on;
    return b;
  };
  std::vector<items::Widget> first;
  first.push_back(button("S", false, "form1[0].size[0].s[0]"));
  first.push_back(button("M", true, "form1[0].size[0].m[0]"));
  const auto kids = w.page(std::move(first));
  std::vector<items::Widget> second;
  second.push_back(button("L", false, "form1[0].size[0].l[0]"));
  const auto later = w.page(std::move(second));

  ASSERT_EQ(w.e.fields.size(), 1u);
  const ObjRef group = w.e.fields[0];
  // After both pages the group object still has no kids and the value Off; the three buttons and
  // the choice M are held in radio_groups and states. Its TQSom is the path of a button without
  // the last step.
  EXPECT_EQ(compact_text(Object(w.object(group))),
            "<</FT/Btn/Ff 49152/T(size)/V/Off/DA(/Helv 10 Tf 0 0 0 rg)/Kids[]/TQSom(form1[0].size[0])>>");
  EXPECT_EQ(w.e.field_count, 1u);
  ASSERT_EQ(w.e.radio_groups.size(), 1u);
  EXPECT_EQ(w.e.radio_groups.at("size").second.size(), 3u);
  EXPECT_EQ(w.e.states, (std::map<std::string, std::string>{{"size", "M"}}));

  ASSERT_EQ(kids.size(), 2u);
  ASSERT_EQ(later.size(), 1u);
  // Name, text style and flags stand once, on the group. A kid with a T of its own would be a
  // separate field.
  for (const Dict& kid : {kids[0], kids[1], later[0]}) {
    EXPECT_EQ(kid.reference("Parent"), group);
    EXPECT_FALSE(kid.contains("DA"));
    EXPECT_FALSE(kid.contains("T"));
    EXPECT_FALSE(kid.contains("Ff"));
  }
  EXPECT_EQ(entry(kids[0], "TQOn"), "(S)");
  EXPECT_EQ(entry(kids[0], "AS"), "/Off");
  EXPECT_EQ(entry(kids[0], "TQXfaRound"), "true");
  EXPECT_EQ(entry(kids[1], "AS"), "/M");
  EXPECT_EQ(entry(kids[1], "TQXfaRound"), "absent");
  EXPECT_EQ(keys(*kids[1].get("AP")->as_dict()->get("N")->as_dict()), (std::vector<std::string>{"M", "Off"}));
  EXPECT_EQ(entry(later[0], "TQOn"), "(L)");
}

// The path of a signature is split at its dots, and each step but the last becomes a parent object
// with TQXfaNode and its own part of the name. groups holds each parent under its full path, as
// the object and its kids; only the topmost is in fields. field_count counts the signature and not
// its parents.
TEST(XfaWidgets, DottedSignatureNamesBecomeParents) {
  Written w;
  const Dict sig = w.one(widget(Kind::SignatureField{}, "form1[0].page1[0].sig[0]", "sig"));
  ASSERT_EQ(w.e.fields.size(), 1u);
  const ObjRef top = w.e.fields[0];
  EXPECT_EQ(compact_text(Object(w.object(top))), "<</T(form1[0])/Kids[]/TQXfaNode true>>");
  const auto& page_group = w.e.groups.at("form1[0].page1[0]");
  EXPECT_EQ(w.e.groups.at("form1[0]").second, std::vector<ObjRef>{page_group.first});
  EXPECT_EQ(compact_text(Object(w.object(page_group.first))),
            "<</T(page1[0])/Kids[]/TQXfaNode true/Parent " + quarn_testkit::r(top) + ">>");
  ASSERT_EQ(page_group.second.size(), 1u);
  EXPECT_EQ(entry(sig, "T"), "(sig[0])");
  EXPECT_EQ(sig.reference("Parent"), page_group.first);
  EXPECT_EQ(entry(sig, "FT"), "/Sig");
  EXPECT_EQ(w.e.field_count, 1u);
  // The full names of the parents are recorded too, so that a later field is not given one of
  // them.
  for (const char* name : {"form1[0]", "form1[0].page1[0]", "form1[0].page1[0].sig[0]"})
    EXPECT_TRUE(w.e.names.contains(name)) << name;

  // A second signature under the same parents finds them.
  const Dict other = w.one(widget(Kind::SignatureField{}, "form1[0].page1[0].sig2[0]", "sig2"));
  EXPECT_EQ(other.reference("Parent"), page_group.first);
  EXPECT_EQ(w.e.fields.size(), 1u);
  EXPECT_EQ(w.e.groups.at("form1[0].page1[0]").second.size(), 2u);
  EXPECT_EQ(w.e.field_count, 2u);
}

// The path is not split when it has 33 steps, an empty step or just one, or when the name of a
// parent or of the field itself is already held. The signature then goes to the top level under
// its short name, and groups must stay empty, with no parent left behind half made.
TEST(XfaWidgets, SignatureNamesThatStayTopLevel) {
  std::string deep = "s";
  for (int i = 0; i < 32; ++i) deep += ".s";  // 33 segments
  struct Case {
    std::string som;
    std::vector<std::string> taken;
  };
  for (const Case& c : {Case{deep, {}}, Case{"form1[0]..sig[0]", {}}, Case{"form1[0].sig[0]", {"form1[0]"}},
                        Case{"form1[0].sig[0]", {"form1[0].sig[0]"}}, Case{"sig", {}}}) {
    SCOPED_TRACE(c.som);
    Written w;
    w.e.names.insert(c.taken.begin(), c.taken.end());
    const Dict sig = w.one(widget(Kind::SignatureField{}, c.som, "sig"));
    EXPECT_EQ(entry(sig, "T"), "(sig)");
    EXPECT_FALSE(sig.contains("Parent"));
    EXPECT_EQ(w.e.fields.size(), 1u);
    EXPECT_TRUE(w.e.groups.empty());
  }
}

TEST(XfaWidgets, SignedSignatureKeepsItsValue) {
  Written w;
  Dict value;
  value.set("Type", Object::name("Sig"));
  Dict ap;
  ap.set("N", Object(quarn_cos::object::ObjRef{7, 0}));
  // Keyed by the signature's path: the first object goes to V, the second to AP. A signed field is
  // also read-only, hence Ff 1; the unsigned one below gets neither V nor Ff.
  w.e.signed_values["form1[0].sig[0]"] = {Object(value), Object(ap)};
  const Dict sig = w.one(widget(Kind::SignatureField{}, "form1[0].sig[0]"));
  EXPECT_EQ(entry(sig, "V"), "<</Type/Sig>>");
  EXPECT_EQ(entry(sig, "AP"), "<</N 7 0 R>>");
  EXPECT_EQ(entry(sig, "Ff"), "1");
  const Dict unsigned_sig = w.one(widget(Kind::SignatureField{}, "form1[0].other[0]"));
  EXPECT_EQ(entry(unsigned_sig, "V"), "absent");
  EXPECT_EQ(entry(unsigned_sig, "Ff"), "absent");
}

// A name the document's own fields (or fields written before) hold is not
// given again.
TEST(XfaWidgets, TopLevelNamesAreNotGivenTwice) {
  Written w;
  // "total" and "total_1" are held, so the first widget becomes total_2 and the second total_3.
  // The third asks for total_3, which has just been given away, and gets total_3_1: the number is
  // added to the name asked for.
  w.e.names = {"total", "total_1", "size"};
  std::vector<items::Widget> ws;
  ws.push_back(widget(Kind::TextField{}, "form1[0].total[0]", "total"));
  ws.push_back(widget(Kind::TextField{}, "form1[0].total[1]", "total"));
  ws.push_back(widget(Kind::TextField{}, "form1[0].total_3[0]", "total_3"));
  ws.push_back(widget(Kind::TextField{}, "form1[0].fresh[0]", "fresh"));
  ws.push_back(widget(Kind::RadioButton{"size", "1"}, "form1[0].size[0].a[0]"));
  const auto annots = w.page(std::move(ws));
  ASSERT_EQ(annots.size(), 5u);
  std::vector<std::string> given;
  for (std::size_t i = 0; i < 4; ++i) given.push_back(entry(annots[i], "T"));
  EXPECT_EQ(given, (std::vector<std::string>{"(total_2)", "(total_3)", "(total_3_1)", "(fresh)"}));
  // The new name goes into T alone; radio_groups keeps the group under "size", the name its
  // buttons carry.
  EXPECT_EQ(entry(w.object(w.e.radio_groups.at("size").first), "T"), "(size_1)");
  for (const char* name : {"total_2", "total_3", "total_3_1", "fresh", "size_1"})
    EXPECT_TRUE(w.e.names.contains(name)) << name;
}

// A refused address costs the button its A entry and adds a note, but the button itself is still
// written. The scheme may be in capitals; a web address also needs a host, and a mail address
// something after the colon.
TEST(XfaWidgets, ButtonAddressesMustBeLinks) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"HTTPS://example.org", true},
      {"mailto:a@example.org", true},
      {"javascript:alert(1)", false},
      {"file:///etc/passwd", false},
      {"https:///path", false},
      {"http:example.org", false},
      {"mailto:", false},
      {"", false},
  };
  for (const auto& [address, usable] : cases) {
    SCOPED_TRACE(address);
    Written w;
    auto b = widget(Kind::PushButton{"Open"});
    b.action = items::Action{items::Action::Url{address}};
    const Dict annot = w.one(std::move(b));
    EXPECT_EQ(annot.contains("A"), usable);
    EXPECT_EQ(w.e.notes, usable ? std::vector<std::string>{}
                                : std::vector<std::string>{std::string(quarn_xfa::pdf::kLinkNote)});
    EXPECT_EQ(entry(annot, "FT"), "/Btn");
  }
}

// A small template laid out and written: the fields arrive where the rest
// of the program looks for them.
TEST(XfaWidgets, LaidOutTemplateFields) {
  auto parsed = quarn_xfa::parse::parse(R"(<template xmlns="http://www.xfa.org/schema/xfa-template/3.3/">
    <subform name="form1" layout="tb"><pageSet><pageArea name="p"><contentArea w="8in" h="10in"/>
      <medium short="8.5in" long="11in"/></pageArea></pageSet>
      <field name="name" w="2in" h="20pt"><ui><textEdit/></ui></field>
      <field name="ok" w="20pt" h="20pt"><ui><checkButton shape="round"/></ui>
        <items><integer>1</integer><integer>0</integer></items></field>
      <exclGroup name="size" layout="tb">
        <field name="s" w="20pt" h="20pt"><ui><checkButton/></ui><items><text>S</text></items></field>
        <field name="m" w="20pt" h="20pt"><ui><checkButton/></ui><items><text>M</text></items></field>
      </exclGroup>
    </subform></template>)");
  ASSERT_TRUE(parsed) << parsed.error().message();
  auto form = quarn_xfa::layout::layout(parsed->form, std::nullopt);
  ASSERT_TRUE(form) << form.error().message();
  ASSERT_EQ(form->pages.size(), 1u);
  Written w;
  auto ref = w.e.page(form->pages[0], w.parent);
  ASSERT_TRUE(ref);

  std::vector<std::string> tops;
  // The two radio buttons are not here: they hang under their group, which counts as one field.
  // That makes three fields on a page with four annotations.
  for (ObjRef field : w.e.fields) tops.push_back(entry(w.object(field), "T"));
  EXPECT_EQ(tops, (std::vector<std::string>{"(name)", "(ok)", "(size)"}));
  EXPECT_EQ(w.e.field_count, 3u);
  const Dict ok = w.object(w.e.fields[1]);
  EXPECT_EQ(entry(ok, "TQXfaRound"), "true");
  EXPECT_EQ(entry(ok, "TQItems"), "[(1)(0)]");
  EXPECT_EQ(entry(ok, "TQSom"), "(form1[0].ok[0])");
  const Dict group = w.object(w.e.fields[2]);
  EXPECT_EQ(entry(group, "TQSom"), "(form1[0].size[0])");
  const auto& kids = w.e.radio_groups.at("size").second;
  ASSERT_EQ(kids.size(), 2u);
  EXPECT_EQ(entry(w.object(kids[0]), "TQOn"), "(S)");
  EXPECT_EQ(entry(w.object(kids[1]), "TQSom"), "(form1[0].size[0].m[0])");
  const Dict page = w.object(*ref);
  EXPECT_EQ(page.get("Annots")->as_array()->size(), 4u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
