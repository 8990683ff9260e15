#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "quarn_filters/encode.hpp"
#include "quarn_optimize/optimize.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using namespace quarn_optimize;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_testkit::PdfBuilder;

Document open(const quarn_testkit::Bytes& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Buffer>(bytes));
  EXPECT_TRUE(doc.has_value()) << doc.error().message();
  return std::move(*doc);
}

std::string r(std::uint32_t n) {
  return std::to_string(n) + " 0 R";
}

const Progress kGoOn = [](const Stage&) { return true; };

Array names(std::initializer_list<const char*> list) {
  Array a;
  for (const char* n : list) a.push_back(Object::name(n));
  return a;
}

TEST(Driver, PresetsAreRecognisedOnlyWhenEveryFieldMatches) {
  EXPECT_EQ(Preset::of(Preset::options(Preset::Standard)), Preset(Preset::Standard));
  EXPECT_EQ(Preset::of(Preset::options(Preset::Mobile)), Preset(Preset::Mobile));
  EXPECT_EQ(Preset::of(OptimizeOptions{}), Preset(Preset::Standard));
  const std::function<void(OptimizeOptions&)> changes[] = {
      [](OptimizeOptions& o) { o.discard_tags = true; },
      [](OptimizeOptions& o) { o.compatibility = Compatibility::V1_5; },
      [](OptimizeOptions& o) { o.color.ppi = NAN; },
      [](OptimizeOptions& o) { o.mono.above_ppi = NAN; },
      [](OptimizeOptions& o) { o.gray.compression = ColorCompression::jpeg(61); },
      [](OptimizeOptions& o) { o.mono.compression = MonoCompression::Jbig2; },
  };
  for (const auto& change : changes) {
    for (auto preset : {Preset::Standard, Preset::Mobile}) {
      auto o = Preset::options(preset);
      change(o);
      EXPECT_FALSE(Preset::of(o).has_value());
    }
  }
}

TEST(Driver, DocumentWithoutRootHasNoPageTree) {
  PdfBuilder b;
  b.add_page("q Q");
  auto doc = open(b.build());
  doc.trailer.remove("Root");
  auto before = doc.modified_objects();
  auto run = optimize_with_progress(doc, {}, kGoOn);
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "the document has no page tree");
  EXPECT_EQ(doc.modified_objects(), before);
}

TEST(Driver, AsciiWrapperIsStrippedOnlyBeforeAnotherFilter) {
  const std::string payload = quarn_testkit::flate(std::string(300, 'a') + "tail");
  std::string hex;
  for (unsigned char c : payload) hex += fmt::format("{:02x}", c);
  hex += ">";
  struct Case {
    Array filters;
    std::optional<Array> left;
  };
  const Case cases[] = {
      {names({"ASCIIHexDecode", "FlateDecode"}), names({"FlateDecode"})},
      {names({"ASCIIHexDecode"}), std::nullopt},
      {names({"FlateDecode", "ASCIIHexDecode"}), std::nullopt},
      {names({"ASCIIHexDecode", "Crypt"}), std::nullopt},
  };
  for (const auto& c : cases) {
    Dict d;
    d.set("Filter", Object(c.filters));
    auto stripped = strip_ascii_wrapper(Stream::from_raw(d, quarn_cos::Buffer(hex.begin(), hex.end())));
    ASSERT_EQ(stripped.has_value(), c.left.has_value());
    if (!stripped) continue;
    EXPECT_EQ(*stripped->dict.get("Filter"), Object(*c.left));
    EXPECT_EQ(stripped->data.view(), payload);
  }
}

TEST(Driver, LzwStreamsBecomeFlate) {
  const std::string plain = [] {
    std::string s;
    for (int i = 0; i < 400; ++i) s += static_cast<char>('a' + i % 7);
    return s;
  }();
  auto lzw = [&](const quarn_filters::Params& p) {
    auto e =
        quarn_filters::encode(quarn_filters::FilterKind::LZW, p,
                              std::span(reinterpret_cast<const std::uint8_t*>(plain.data()), plain.size()));
    EXPECT_TRUE(e);
    return quarn_cos::Buffer(e->begin(), e->end());
  };
  quarn_filters::Params p12;
  p12.predictor = 12;
  p12.columns = 5;
  p12.early_change = 0;

  auto doc = Document::new_empty();
  auto add = [&](Object filter, std::optional<Object> parms, quarn_cos::Buffer data) {
    Dict d;
    d.set("Filter", std::move(filter));
    if (parms) d.set("DecodeParms", std::move(*parms));
    return doc.add(Object(Stream::from_raw(std::move(d), std::move(data))));
  };
  Dict pd;
  pd.set("Predictor", Object(12));
  pd.set("Columns", Object(5));
  pd.set("EarlyChange", Object(0));
  Dict bad_pd;
  bad_pd.set("Predictor", Object::name("X"));
  auto predicted = add(Object::name("LZWDecode"), Object(pd), lzw(p12));
  auto plain_lzw = add(Object::name("LZWDecode"), std::nullopt, lzw({}));
  auto odd_parms = add(Object::name("LZWDecode"), Object(bad_pd), lzw({}));
  auto with_crypt = add(Object(names({"Crypt", "LZWDecode"})), std::nullopt, lzw({}));
  // Hex-wrapped LZW in front of a JPEG: both undone, the JPEG filter stays.
  std::string wrapped;
  for (auto c : lzw({})) wrapped += fmt::format("{:02X}", c);
  wrapped += ">";
  auto chained = add(Object(names({"ASCIIHexDecode", "LZWDecode", "DCTDecode"})), std::nullopt,
                     quarn_cos::Buffer(wrapped.begin(), wrapped.end()));
  Dict p1;
  p1.set("Predictor", Object(1));
  auto no_predictor = add(Object::name("LZWDecode"), Object(p1), lzw({}));

  OptimizeReport report;
  auto budget = quarn_cos::budget::ImageBudget::new_(doc);
  ASSERT_TRUE(lzw_to_flate(doc, report, kGoOn, budget));
  const Stream* s0 = nullptr;
  EXPECT_EQ(report.lzw_streams, 4u);
  s0 = doc.get(chained)->as_stream();
  EXPECT_EQ(*s0->dict.get("Filter"), Object(names({"FlateDecode", "DCTDecode"})));
  EXPECT_FALSE(s0->dict.contains("DecodeParms"));
  s0 = doc.get(no_predictor)->as_stream();
  EXPECT_EQ(*s0->dict.get("Filter"), Object::name("FlateDecode"));
  EXPECT_FALSE(s0->dict.contains("DecodeParms"));

  const auto* s = doc.get(predicted)->as_stream();
  EXPECT_EQ(*s->dict.get("Filter"), Object::name("FlateDecode"));
  Dict want;
  want.set("Predictor", Object(12));
  want.set("Columns", Object(5));
  EXPECT_EQ(*s->dict.get("DecodeParms"), Object(want));
  auto back = s->decoded_strict();
  ASSERT_TRUE(back);
  EXPECT_EQ(std::string(back->begin(), back->end()), plain);

  s = doc.get(plain_lzw)->as_stream();
  EXPECT_EQ(*s->dict.get("Filter"), Object::name("FlateDecode"));
  EXPECT_FALSE(s->dict.contains("DecodeParms"));
  for (auto untouched : {odd_parms, with_crypt}) {
    EXPECT_NE(*doc.get(untouched)->as_stream()->dict.get("Filter"), Object::name("FlateDecode"));
  }

  // A refused progress report ends the pass before any stream changes.
  auto fresh = Document::new_empty();
  Dict d;
  d.set("Filter", Object::name("LZW"));
  fresh.add(Object(Stream::from_raw(d, lzw({}))));
  OptimizeReport none;
  auto cancelled = lzw_to_flate(
      fresh, none, [](const Stage&) { return false; }, budget);
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error(), OptimizeError::cancelled());
}

TEST(Driver, SmallPassesFollowTheSwitches) {
  PdfBuilder b;
  auto thumb = b.add_stream("/Width 1 /Height 1", "x");
  auto alt = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
      "/BitsPerComponent 8 /Alternates []",
      "\x10");
  auto prefs = b.add("<< /Duplex /Simplex /NumCopies 2 /Direction /L2R >>");
  auto big = b.add_stream("", std::string(200, 'z'));
  auto tiny = b.add_stream("", std::string(63, 'z'));
  auto xmp = b.add_stream("/Type /Metadata /Subtype /XML", std::string(200, 'm'));
  auto page = b.add_page(
      "/Im1 Do", 612, 792,
      "/Thumb " + r(thumb) + " /StructParents 0 /Resources << /XObject << /Im1 " + r(alt) + " >> >>");
  b.add_catalog_entry("/ViewerPreferences " + r(prefs) + " /StructTreeRoot << /Type /StructTreeRoot >> " +
                      "/MarkInfo << /Marked true >> /Version /1.7 /Extra [" + r(big) + " " + r(tiny) + " " +
                      r(xmp) + "]");
  auto doc = open(b.build());

  OptimizeOptions o;
  o.discard_tags = true;
  o.discard_print_settings = true;
  o.compatibility = Compatibility::V1_5;
  o.color.compression = ColorCompression::retain();
  o.gray.compression = ColorCompression::retain();
  o.color.downsample = o.gray.downsample = o.mono.downsample = false;
  o.mono.compression = MonoCompression::Retain;
  auto run = optimize_with_progress(doc, o, kGoOn);
  ASSERT_TRUE(run) << run.error().message();
  EXPECT_EQ(run->thumbnails, 1u);
  EXPECT_EQ(run->alternate_images, 1u);
  EXPECT_EQ(run->print_settings, 2u);
  EXPECT_TRUE(run->tags_removed);
  EXPECT_GE(run->streams_compressed, 1u);

  const auto* p = doc.get(page, 0)->as_dict();
  EXPECT_FALSE(p->contains("Thumb"));
  EXPECT_FALSE(p->contains("StructParents"));
  const auto* catalog = doc.get(*doc.root())->as_dict();
  EXPECT_FALSE(catalog->contains("StructTreeRoot"));
  EXPECT_FALSE(catalog->contains("MarkInfo"));
  EXPECT_FALSE(catalog->contains("Version"));
  EXPECT_EQ(doc.version, "1.5");
  const auto* vp = doc.get(prefs, 0)->as_dict();
  EXPECT_FALSE(vp->contains("Duplex"));
  EXPECT_TRUE(vp->contains("Direction"));
  EXPECT_TRUE(doc.get(big, 0)->as_stream()->dict.contains("Filter"));
  EXPECT_FALSE(doc.get(tiny, 0)->as_stream()->dict.contains("Filter"));
  EXPECT_FALSE(doc.get(xmp, 0)->as_stream()->dict.contains("Filter"));

  // Without the tree, the tags switch changes nothing.
  PdfBuilder plain;
  plain.add_page("q Q");
  plain.add_catalog_entry("/MarkInfo << /Marked true >>");
  auto untagged = open(plain.build());
  auto again = optimize_with_progress(untagged, o, kGoOn);
  ASSERT_TRUE(again);
  EXPECT_FALSE(again->tags_removed);
  EXPECT_TRUE(untagged.get(*untagged.root())->as_dict()->contains("MarkInfo"));
}

TEST(Driver, RefusingTheFirstStageCancels) {
  PdfBuilder b;
  b.add_page("q Q");
  auto doc = open(b.build());
  int asked = 0;
  auto run = optimize_with_progress(doc, {}, [&](const Stage&) {
    ++asked;
    return false;
  });
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().message(), "the optimization was cancelled");
  EXPECT_EQ(asked, 1);
}

}  // namespace
