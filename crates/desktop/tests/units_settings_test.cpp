/*
 * Checks how settings are read, stored and applied: measurement units and paper size, the
 * interface scale, and the switch for animation effects. Text and JSON go through parsers that
 * accept a narrow set of forms, and system defaults are looked up through replaceable sources, so
 * the results do not depend on the machine. The scale and motion parts also keep state between
 * frames: a factor already handed over is not sent again, and style values saved on switching
 * animation off are put back on switching it on. Those tests call the code in frame order, and
 * each step relies on the state left by the one before.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <future>
#include <limits>
#include <map>
#include <string>

#include "quarn_desktop/options/ui_scale.hpp"
#include "quarn_desktop/persist/paper.hpp"
#include "quarn_desktop/persist/units.hpp"
#include "open_support.hpp"
#include "quarn_desktop/platform/motion.hpp"
#include "weft_ui/tk/animation.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_desktop;
using persist::paper::Paper;
using persist::units::Unit;

TEST(UnitsUnits, PageSizeText) {
  // There are 72 points to the inch, so 612 by 792 is 8.5 by 11. Inches and centimetres show two
  // decimals, millimetres and points one.
  EXPECT_EQ(persist::units::size(Unit::Inches, 612, 792), "8.50 \u00d7 11.00 in");
  EXPECT_EQ(persist::units::size(Unit::Millimetres, 612, 792), "215.9 \u00d7 279.4 mm");
  EXPECT_EQ(persist::units::size(Unit::Centimetres, 612, 792), "21.59 \u00d7 27.94 cm");
  EXPECT_EQ(persist::units::size(Unit::Points, 612, 792), "612.0 \u00d7 792.0 pt");
  // The factor is 25.4 / 72, compared exactly, so computing it by another route that differs in
  // the last bit fails.
  EXPECT_EQ(persist::units::factor(Unit::Millimetres), 0.35277777777777775);
  EXPECT_EQ(persist::units::factor(Unit::Centimetres), 0.035277777777777776);
}

TEST(UnitsUnits, StoredForm) {
  using nlohmann::json;
  EXPECT_EQ(persist::units::from_json(json("centimetres")), Unit::Centimetres);
  EXPECT_EQ(persist::units::from_json(json::parse(R"({"points":null})")), Unit::Points);
  // A unit is stored either as its lower-case name or as an object with that name as its one key
  // and null as the value. Other case, abbreviations, a value that is not null, a second key and a
  // plain number are all refused.
  for (const char* bad : {R"("Inches")", R"("mm")", R"({"points":1})", R"({"points":null,"inches":null})", "3"})
    EXPECT_FALSE(persist::units::from_json(json::parse(bad))) << bad;
  EXPECT_EQ(persist::units::to_json(Unit::Millimetres), json("millimetres"));
}

TEST(UnitsUnits, RegionOfLocale) {
  // Encoding and modifier are cut off and the region is returned in upper case, so "de_de@euro"
  // gives DE. A script such as Hant is skipped over. What follows a one-letter subtag is not
  // searched, so "en-a-xyz-US" has no region, and neither has the numeric area in "es-419".
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"en_US.UTF-8", "US"}, {"sr_RS.UTF-8", "RS"}, {"zh-Hant-TW", "TW"},  {"en-US-x-gb", "US"},
      {"es-419", std::nullopt}, {"de", std::nullopt}, {"en-a-xyz-US", std::nullopt}, {"de_de@euro", "DE"},
      {"C", std::nullopt},   {"en_GB.ISO-8859-1", "GB"},
  };
  for (const auto& [locale, region] : cases) EXPECT_EQ(persist::units::region_of(locale), region) << locale;
}

// Stands in for the system's regional settings and its environment. A key that is not in the map
// reads as absent, while an empty string is passed on as an empty value. The functions from
// source() hold a pointer to this object, so it must outlive the source.
struct FakeSystem {
  std::map<std::string, std::string> regional, env;
  persist::units::SystemSource source() const {
    persist::units::SystemSource s;
    s.regional = [this](std::string_view n) -> std::optional<std::string> {
      auto it = regional.find(std::string(n));
      return it == regional.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    s.env = [this](std::string_view n) -> std::optional<std::string> {
      auto it = env.find(std::string(n));
      return it == env.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    return s;
  }
};

TEST(UnitsUnits, SystemDefaults) {
  struct Case {
    FakeSystem sys;
    Unit unit;
    Paper paper;
  };
  // The regional values come first and the environment fills in what they leave open. An iMeasure
  // of " 0 " is trimmed and gives millimetres, and an iPaperSize of 9 gives A4 even with an
  // American LANG. An empty LC_ALL counts as unset, so LC_PAPER can then choose Letter while LANG
  // chooses inches. Unit and paper are settled separately: my_MM gives inches but A4.
  const Case cases[] = {
      {{}, Unit::Inches, Paper::Letter},
      {{{{"iMeasure", " 0 "}}, {}}, Unit::Millimetres, Paper::Letter},
      {{{{"iMeasure", "2"}, {"iPaperSize", "9"}}, {{"LANG", "en_US.UTF-8"}}}, Unit::Inches, Paper::A4},
      {{{{"iPaperSize", "5"}}, {{"LANG", "de_DE.UTF-8"}}}, Unit::Millimetres, Paper::A4},
      // A variable without a region passes the unit on but settles the paper.
      {{{}, {{"LC_MEASUREMENT", "C"}, {"LANG", "de_DE.UTF-8"}}}, Unit::Millimetres, Paper::A4},
      {{{}, {{"LC_ALL", "C"}, {"LANG", "de_DE.UTF-8"}}}, Unit::Millimetres, Paper::Letter},
      {{{}, {{"LC_ALL", "en_GB"}}}, Unit::Millimetres, Paper::A4},
      {{{}, {{"LC_ALL", ""}, {"LC_PAPER", "es_MX.UTF-8"}, {"LANG", "en_LR"}}}, Unit::Inches, Paper::Letter},
      {{{}, {{"LC_ALL", "fr_\xff"}, {"LANG", "my_MM"}}}, Unit::Inches, Paper::A4},  // not UTF-8: unset
  };
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(persist::units::system_unit(cases[i].sys.source()), cases[i].unit) << i;
    EXPECT_EQ(persist::paper::system_paper(cases[i].sys.source()), cases[i].paper) << i;
  }
  EXPECT_EQ(persist::paper::page_size(Paper::A4), (persist::paper::PageSize{595.28, 841.89}));
  // The real answer differs between machines, so the test checks just that two calls agree.
  EXPECT_EQ(persist::units::system(), persist::units::system());  // computed once
}

TEST(UnitsScale, Parse) {
  namespace ui = options::ui_scale;
  for (const char* text : {"AUTO", "Auto", "  auto "})
    EXPECT_TRUE(std::holds_alternative<ui::Automatic>(ui::parse(text))) << text;
  // Spaces and any number of percent signs are stripped from the end before the number is read.
  // 125 / 100 is exact in a float, which allows an exact comparison.
  for (const char* text : {" 125 ", "125%", "125%%", "125 %"}) EXPECT_EQ(ui::parse(text), ui::Parsed(1.25f)) << text;
  EXPECT_EQ(ui::parse("50"), ui::Parsed(0.5f));
  EXPECT_EQ(ui::parse("300"), ui::Parsed(3.0f));
  // The number may use an exponent: 1e2 is 100 percent, a factor of 1.
  EXPECT_EQ(ui::parse("1e2"), ui::Parsed(1.0f));
  // The message repeats the text after trimming, so the input of two spaces below ends in nothing
  // at all.
  for (const char* text : {"autom", "%125", ""})
    EXPECT_EQ(ui::parse(text), ui::Parsed("ui-scale must be auto or a percentage, not " + std::string(text)));
  EXPECT_EQ(ui::parse("  "), ui::Parsed(std::string("ui-scale must be auto or a percentage, not ")));
  // These do read as numbers, so they get the range message and not the format one. Both limits,
  // 50 and 300, are themselves allowed, as shown above.
  for (const char* text : {"49.9", "300.1", "nan", "inf", "-100"})
    EXPECT_EQ(ui::parse(text), ui::Parsed(std::string("ui-scale must be between 50% and 300%"))) << text;
  // The stored value is a factor, not a percentage, so 3.5 means 350 percent and is refused. NaN
  // must be refused too, although it compares false with both limits.
  EXPECT_EQ(ui::accept_stored(1.25), 1.25f);
  EXPECT_FALSE(ui::accept_stored(3.5));
  EXPECT_FALSE(ui::accept_stored(std::nan("")));
}

TEST(UnitsScale, ZoomFactorAndHandOver) {
  namespace ui = options::ui_scale;
  // The chosen scale is divided by the screen's own: 1.5 / 1.25 = 1.2. A screen scale that is
  // absent or 0 counts as 1, which avoids dividing by zero. With no chosen scale the second
  // argument is used, unless it is out of range like 7, which gives 1.
  EXPECT_FLOAT_EQ(ui::zoom_factor(1.5f, 1.0f, 1.25f), 1.2f);
  EXPECT_FLOAT_EQ(ui::zoom_factor(1.5f, 1.0f, 1.0f), 1.5f);
  EXPECT_FLOAT_EQ(ui::zoom_factor(1.5f, 1.0f, std::nullopt), 1.5f);
  EXPECT_FLOAT_EQ(ui::zoom_factor(1.5f, 1.0f, 0.0f), 1.5f);
  EXPECT_FLOAT_EQ(ui::zoom_factor(std::nullopt, 2.0f, 1.25f), 2.0f);
  EXPECT_FLOAT_EQ(ui::zoom_factor(std::nullopt, 7.0f, 1.25f), 1.0f);
  // The percentage is zoom times screen scale: 1.2 x 1.5 gives 180. A zoom out of range counts as
  // 1, so 4 with 1.5 gives 150 and not 600. The result is capped at 1000.
  EXPECT_EQ(ui::auto_percent(1.0f, 1.25f), 125);
  EXPECT_EQ(ui::auto_percent(9.0f, std::nullopt), 100);
  EXPECT_EQ(ui::auto_percent(3.0f, 400.0f), 1000);
  EXPECT_EQ(ui::auto_percent(1.2f, 1.5f), 180);
  EXPECT_EQ(ui::auto_percent(4.0f, 1.5f), 150);
  // A stored factor as the size box shows it: rounded, within 0 … 1000.
  const std::pair<double, int> shown[] = {{1.1, 110},  {1.254, 125}, {0.0, 0},        {10.004, 1000},
                                          {20.0, 1000}, {-0.5, 0},    {std::nan(""), 0}};
  for (const auto& [factor, percent] : shown) EXPECT_EQ(ui::shown_percent(factor), percent) << factor;

  // Counts the calls, so the test can tell a factor that was sent again from one that was left
  // alone, which the zoom value by itself would not show.
  struct Toolkit : ui::Toolkit {
    float zoom = 1;
    int sets = 0, repaints = 0, keyboard_off = 0;
    float zoom_factor() const override { return zoom; }
    void set_zoom_factor(float z) override { zoom = z, ++sets; }
    void disable_keyboard_zoom() override { ++keyboard_off; }
    void request_repaint() override { ++repaints; }
  } toolkit;
  // Carries the last factor handed over from frame to frame. Empty marks the first frame, the one
  // in which keyboard zoom is switched off.
  std::optional<float> applied;
  ui::sync(toolkit, 1.0f, applied);  // first frame: keys off, zoom already 1
  EXPECT_EQ(toolkit.keyboard_off, 1);
  EXPECT_EQ(toolkit.sets, 0);
  ui::sync(toolkit, 1.2f, applied);
  ui::sync(toolkit, 1.2f, applied);  // the same factor twice is handed over once
  EXPECT_EQ(toolkit.sets, 1);
  EXPECT_EQ(toolkit.repaints, 1);
  // Returning to 1 has to be sent although 1 is the default, because the toolkit still holds 1.2
  // from the frames before.
  ui::sync(toolkit, 1.0f, applied);  // back to automatic
  EXPECT_EQ(toolkit.zoom, 1.0f);
  EXPECT_EQ(toolkit.keyboard_off, 1);
  EXPECT_EQ(applied, 1.0f);
}

TEST(UnitsMotion, ParseAndStoredForm) {
  namespace m = platform::motion;
  EXPECT_EQ(m::parse("SYSTEM"), m::AnimationEffects::System);
  EXPECT_EQ(m::parse("oN"), m::AnimationEffects::On);
  // Case is ignored but spaces are not trimmed, unlike in the interface scale above.
  for (const char* bad : {" off", "off ", "", "no"}) EXPECT_FALSE(m::parse(bad)) << bad;
  using nlohmann::json;
  EXPECT_EQ(m::from_json(json("off")), m::AnimationEffects::Off);
  EXPECT_EQ(m::from_json(json::parse(R"({"on":null})")), m::AnimationEffects::On);
  // The stored form is stricter than parse: "On" is refused here, while "oN" was accepted there.
  for (const json& bad : {json("On"), json(" off"), json(1), json::parse(R"({"off":0})"),
                          json::parse(R"({"on":null,"off":null})")}) {
    const auto read = m::from_json(bad);
    // ASSERT ends the test before error() is asked of a result that holds a value.
    ASSERT_FALSE(read) << bad.dump();
    EXPECT_NE(read.error().find("`system`, `on`, `off`"), std::string::npos) << read.error();
  }
  EXPECT_EQ(m::to_json(m::AnimationEffects::System), json("system"));
}

TEST(UnitsMotion, StyleSwitchRestoresExactly) {
  namespace m = platform::motion;
  // Uneven numbers are used so that a value rebuilt by arithmetic, rather than kept as it was,
  // would differ in its last bits.
  const m::StyleAnimation dark{0.0833333f, {0.1f, 0.3f}, 1000.5f};
  const m::StyleAnimation light{0.0f, {0.15f, 0.35f}, 800.0f};
  m::Styles styles{dark, light, true};
  m::Motion motion;

  motion.sync_style(styles, true);  // on from the start: nothing saved or touched
  EXPECT_FALSE(motion.saved);
  EXPECT_EQ(styles.dark, dark);

  motion.sync_style(styles, false);
  const m::StyleAnimation off{0, {0, 0}, std::numeric_limits<float>::infinity()};
  EXPECT_EQ(styles.dark, off);
  EXPECT_EQ(styles.light, off);
  // A second call while off must not save again: it would store the zeroed values over the real
  // ones, and switching back on would then restore zeros.
  motion.sync_style(styles, false);  // stays off, saved values kept
  EXPECT_EQ(motion.saved, dark);

  motion.sync_style(styles, true);
  EXPECT_EQ(styles.dark, dark);  // bit for bit
  EXPECT_EQ(styles.light, dark);  // both styles get the values of the one in force
  EXPECT_FALSE(motion.saved);

  // A style whose animation time was already 0 gets 0 back.
  m::Styles zero{light, light, false};
  m::Motion again;
  again.sync_style(zero, false);
  again.sync_style(zero, true);
  // A saved time of 0 is a real value, so whether something is saved has to be kept apart from the
  // time itself.
  EXPECT_EQ(zero.light.animation_time, 0.0f);
  EXPECT_EQ(zero.light, light);
}

// On the toolkit: its animation time is left alone while animation is on
// from the start, goes to 0 while off and comes back exactly.
TEST(UnitsMotion, TheToolkitsAnimationTimeIsSwitchedAndRestored) {
  namespace m = platform::motion;
  weft_ui::tk::Context ctx;
  weft_ui::tk::animation::set_time(ctx, 0.25f);
  m::Motion motion;
  struct Step {
    bool enabled;
    float time;
  };
  // Off comes twice in a row, so a save repeated on the second one would bring back 0 in the last
  // step instead of 0.25.
  for (const Step s : {Step{true, 0.25f}, Step{false, 0.0f}, Step{false, 0.0f}, Step{true, 0.25f}}) {
    motion.sync_style(ctx, s.enabled);
    EXPECT_EQ(weft_ui::tk::animation::time(ctx), s.time) << s.enabled;
  }
  EXPECT_FALSE(motion.saved);
}

// The probe asked every two seconds of input time, and no sooner.
TEST(UnitsMotion, TheSystemIsAskedEveryTwoSeconds) {
  namespace m = platform::motion;
  m::Motion motion;
  int asks = 0;
  // The comma operator counts the call first and then returns the answer.
  motion.probe = [&] { return ++asks, std::optional<bool>(true); };
  struct Step {
    double now;
    int asks;
  };
  // The wait runs from the last ask. At 3.9 it is 1.9 seconds since the ask at 2.0, which is too
  // soon; at 4.0 it is due. The jump to 10.0 asks once, not once for each interval passed, and
  // 11.5 is then just 1.5 seconds later.
  for (const Step s : {Step{1.9, 0}, Step{2.0, 1}, Step{3.9, 1}, Step{4.0, 2}, Step{10.0, 3}, Step{11.5, 3}}) {
    motion.poll_system_when_due(s.now);
    EXPECT_EQ(asks, s.asks) << s.now;
  }
  EXPECT_EQ(motion.probed_at, 10.0);
  m::Motion none;
  none.poll_system_when_due(5.0);  // no probe: nothing asked, nothing changed
  EXPECT_EQ(none.probed_at, 0.0);
}

// The probe that reads off the UI thread never waits: one read at a time,
// and each ask after a read has finished starts the next one.
TEST(UnitsMotion, TheSystemIsReadOffTheCallingThreadOneReadAtATime) {
  namespace m = platform::motion;
  std::promise<void> release;
  // A shared future can be waited on again and again. The first read blocks on it, and once it is
  // released, later reads pass straight through.
  std::shared_future<void> gate = release.get_future().share();
  std::atomic<int> reads = 0;
  std::atomic<bool> reduced = true;
  auto probe = m::off_thread([&, gate]() -> std::optional<bool> {
    ++reads;
    gate.wait();
    return reduced.load();
  });
  EXPECT_TRUE(open_support::eventually([&] { return reads == 1; })) << "the first read starts at once";
  // The gate is still closed, so a probe that waited for its read would hang the test here instead
  // of returning no answer.
  EXPECT_EQ(probe(), std::nullopt);
  EXPECT_EQ(probe(), std::nullopt);
  EXPECT_EQ(reads, 1) << "no second read while the first runs";
  release.set_value();
  EXPECT_TRUE(open_support::eventually([&] { return probe() == std::optional<bool>(true); }));
  reduced = false;
  // Reads already finished or under way may still answer true, so the probe is asked repeatedly
  // until the new value comes through.
  EXPECT_TRUE(open_support::eventually([&] { return probe() == std::optional<bool>(false); }))
      << "a change is followed";
  // An empty reader gives a probe that has no answer, instead of one that throws when it is
  // called.
  EXPECT_EQ(m::off_thread({})(), std::nullopt);
}

TEST(UnitsMotion, SystemProbeAndZoom) {
  namespace m = platform::motion;
  m::Motion motion;
  std::optional<bool> answer = true;
  motion.probe = [&] { return answer; };
  // Until the system has been asked, the System setting counts as animation on. The probe answers
  // whether motion is reduced, so its true turns the effects off, while On ignores it.
  EXPECT_TRUE(m::enabled(m::AnimationEffects::System, motion));
  motion.poll_system(1.0);
  EXPECT_FALSE(m::enabled(m::AnimationEffects::System, motion));
  EXPECT_TRUE(m::enabled(m::AnimationEffects::On, motion));
  answer.reset();
  motion.poll_system(2.0);  // no answer: the last one stays
  EXPECT_FALSE(m::enabled(m::AnimationEffects::System, motion));
  // The time of asking moves on even without an answer, so a system that gives none is not asked
  // again on every frame.
  EXPECT_EQ(motion.probed_at, 2.0);

  // Three sources compete. A gesture wins; next comes the stored entry, if its pass number is the
  // current one; the last value is the fallback. So the entry's 1.1 counts in pass 5, and 1.02
  // takes over in pass 6.
  m::ZoomInput in{std::make_pair(std::uint64_t{5}, 1.1f), 5, std::nullopt, 1.02f};
  EXPECT_EQ(m::zoom_delta(in), 1.1f);
  in.pass = 6;  // stale entry
  EXPECT_EQ(m::zoom_delta(in), 1.02f);
  // Back in pass 5 the stored 1.1 is valid again, so the result 0.9 shows that the gesture
  // outranks it.
  in.pass = 5;
  in.gesture_zoom = 0.9f;
  EXPECT_EQ(m::zoom_delta(in), 0.9f);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
