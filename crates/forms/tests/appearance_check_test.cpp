/*
 * Checks the on and off appearances drawn for check boxes and radio buttons by comparing their
 * exact content streams. OneButton builds a document with one button, and its draw method runs
 * check_box_states on the widget and hands the result to drawn, which follows the references under
 * /N and decodes the streams. Other tests call check_mark directly, where centre, size and colours
 * are given by hand. Expected coordinates are fixed fractions of the mark size around its centre.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/holding.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace quarn_forms::appearance;
using author::look::CheckStyle;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using Form = quarn_testkit::FormBuilder;

// The three vectors run in parallel: index i is the same state in each, with the on state at 0 and
// Off at 1.
struct Drawn {
  std::vector<std::string> names;
  std::vector<std::string> contents;
  std::vector<Dict> dicts;
};

// The states of /AP /N in order, with their decoded content.
Drawn drawn(const quarn_cos::document::Document& document, const Dict& ap) {
  Drawn out;
  const Dict& normal = *ap.get("N")->as_dict();
  for (const auto& [name, value] : normal) {
    out.names.push_back(name);
    // The held object stays in scope while the stream pointer taken from it is in use.
    auto held = document.get(*value.as_ref());
    const auto* stream = held->as_stream();
    auto bytes = stream->decoded().value();
    out.contents.emplace_back(bytes.begin(), bytes.end());
    out.dicts.push_back(stream->dict);
  }
  return out;
}

struct OneButton {
  explicit OneButton(const std::string& entries) : document(make(entries)) {
    field = read::enumerate(document).value().fields.at(0);
  }
  // Static because it runs in the initialiser list, before any member of OneButton exists.
  static quarn_cos::document::Document make(const std::string& entries) {
    Form form;
    // The entries join the same dictionary as /T and /FT, so one string can set widget keys such
    // as /Rect and field keys such as /Ff.
    form.raw("/T (c) /FT /Btn " + entries);
    return form.open();
  }
  Drawn draw(std::string_view on = "Yes", std::string_view da = "/ZaDb 0 Tf 0 g") {
    auto ap = check_box_states(document, field.widgets.at(0), field.kind, on, da);
    return drawn(document, ap);
  }
  quarn_cos::document::Document document;
  Field field;
};

TEST(AppearanceCheck, WorkedExample) {
  OneButton box("/Rect [100 100 120 120] /DA (/ZaDb 0 Tf 0 g)");
  auto states = box.draw();
  EXPECT_EQ(states.names, (std::vector<std::string>{"Yes", "Off"}));
  // The 20 x 20 box has its centre at (10, 10) and mark size 20. The tick starts at 10 - 0.28 * 20
  // = 4.4, dips to (10 - 0.08 * 20, 10 - 0.22 * 20) = (8.4, 5.6) and ends at (16, 15). The off
  // state has an empty stream but still gets its own /BBox.
  EXPECT_EQ(states.contents,
            (std::vector<std::string>{"0 G\n2 w 1 J 1 j\n4.4 10 m 8.4 5.6 l 16 15 l S\n", ""}));
  const Object bbox(quarn_cos::object::Array{Object(0.0), Object(0.0), Object(20.0), Object(20.0)});
  for (const auto& d : states.dicts) {
    EXPECT_EQ(*d.get("BBox"), bbox);
    EXPECT_FALSE(d.get("Resources"));
    EXPECT_FALSE(d.get("Matrix"));
  }

  OneButton turned("/Rect [100 100 120 120] /MK << /R 90 >>");
  auto turned_states = turned.draw();
  const Object matrix(quarn_cos::object::Array{Object(0.0), Object(1.0), Object(-1.0), Object(0.0),
                                               Object(20.0), Object(0.0)});
  for (const auto& d : turned_states.dicts) EXPECT_EQ(*d.get("Matrix"), matrix);
}

TEST(AppearanceCheck, DiamondWorkedExample) {
  // The corners lie 0.3 * 20 = 6 from the centre, giving 16 and 4 on both axes.
  EXPECT_EQ(check_mark(CheckStyle::Diamond, 10, 10, 20, "0 g", "0 G"),
            "0 g\n10 16 m 16 10 l 10 4 l 4 10 l h f\n");
}

TEST(AppearanceCheck, StylesFollowTheCaptionAndTheKind) {
  struct Case {
    std::string entries;
    std::string first_line;  // of the on state's mark
  };
  // The first line is the colour operator, which tells stroked marks (G, RG) from filled ones (g).
  // In the last row the widget's own /DA wins over the black one that draw passes in.
  const std::vector<Case> cases = {
      {"", "0 G"},                                       // a tick, stroked
      {"/Ff 32768", "0 g"},                              // a radio button: a disc, filled
      {"/Ff 32768 /MK << /CA (u) >>", "0 g"},            // a diamond
      {"/MK << /CA (7) >>", "0 G"},                      // not a style: the tick
      {"/MK << /CA (48) >>", "0 G"},                     // two characters: the tick
      {"/DA (1 0 0 rg) /MK << /CA (8) >>", "1 0 0 RG"},  // a cross in the text colour
  };
  for (const auto& c : cases) {
    OneButton b("/Rect [0 0 20 20] " + c.entries);
    auto states = b.draw();
    EXPECT_EQ(states.contents.at(0).substr(0, states.contents[0].find('\n')), c.first_line) << c.entries;
  }
  OneButton radio("/Rect [0 0 20 20] /Ff 32768");
  // The disc's radius is a quarter of the mark size: 20 / 4 = 5.
  EXPECT_EQ(radio.draw().contents.at(0), "0 g\n" + circle_path(10, 10, 5) + "f\n");
  OneButton diamond("/Rect [0 0 20 20] /Ff 32768 /MK << /CA (u) >>");
  EXPECT_EQ(diamond.draw().contents.at(0), check_mark(CheckStyle::Diamond, 10, 10, 20, "0 g", "0 G"));
}

TEST(AppearanceCheck, MarksSizedFromTheWidget) {
  // A turned 40 x 20 widget draws into a 20 x 40 box centred at (10, 20).
  OneButton turned("/Rect [0 0 40 20] /MK << /R 270 /CA (n) >>");
  // The shorter side, 20, sets the mark size. The square reaches 0.22 * 20 = 4.4 from the centre,
  // so it starts at (5.6, 15.6) and is 8.8 wide.
  EXPECT_EQ(turned.draw().contents.at(0), "0 g\n5.6 15.6 8.8 8.8 re f\n");
  // Small widgets keep a line width of 1; a zero-width one is sized from 1.
  EXPECT_EQ(check_mark(CheckStyle::Cross, 4, 4, 8, "0 g", "0 G"),
            "0 G\n1 w 1 J\n2 2 m 6 6 l S\n2 6 m 6 2 l S\n");
  OneButton thin("/Rect [0 0 0 20]");
  // The width 0 counts as 1, so the centre is (0.5, 10) and the size 1: the tick starts at 0.5 -
  // 0.28 = 0.22.
  EXPECT_EQ(thin.draw().contents.at(0), "0 G\n1 w 1 J 1 j\n0.22 10 m 0.42 9.78 l 0.8 10.25 l S\n");
}

TEST(AppearanceCheck, StarPoints) {
  const std::string star = check_mark(CheckStyle::Star, 0, 0, 100, "0 g", "0 G");
  // Cutting at the first line operator leaves two points: the top tip at 0.32 * 100 and the next
  // inner corner, 36 degrees counter-clockwise at about 0.382 of that radius.
  EXPECT_EQ(star.substr(0, star.find(" l ")), "0 g\n0 32 m -7.185 9.889");
}

TEST(AppearanceCheck, EveryCallAddsNewStates) {
  OneButton b("/Rect [0 0 20 20]");
  auto first = check_box_states(b.document, b.field.widgets.at(0), b.field.kind, "On", "/Helv 0 Tf 0 g");
  auto second = check_box_states(b.document, b.field.widgets.at(0), b.field.kind, "On", "/Helv 0 Tf 0 g");
  // The /N dictionaries hold references, so they differ even for equal input: the second call adds
  // new streams instead of reusing the first ones.
  EXPECT_NE(*first.get("N"), *second.get("N"));
}

TEST(AppearanceCheck, StateNamesAreStoredAsNameBytes) {
  OneButton b("/Rect [0 0 20 20]");
  auto states = b.draw("A#23B");
  // The on name is passed in its escaped form, where #23 stands for the # byte, and the dictionary
  // key holds the decoded bytes.
  EXPECT_EQ(states.names, (std::vector<std::string>{"A#B", "Off"}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
