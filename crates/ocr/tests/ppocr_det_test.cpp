// Text detection in tiles: the pieces on their own, the whole pass through
// small detection models made for the test, and the real detector.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>

#include "quarn_ocr/lumo.hpp"
#include "quarn_ocr/ppocr_det.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/paths.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_ocr;
using namespace quarn_ocr::ppocr_det;

namespace {

void expect_boxes(const std::vector<PixelBox>& got, const std::vector<PixelBox>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i)
    for (int k = 0; k < 4; ++k) EXPECT_NEAR(got[i][k], want[i][k], 1e-3) << "box " << i << " side " << k;
}

// A map of `rows` x `cols` holding `value` in the block at (top, left) of
// `h` x `w` and 0 elsewhere.
std::vector<float> map_with(std::size_t rows, std::size_t cols, std::size_t top, std::size_t left, std::size_t h,
                            std::size_t w, float value) {
  std::vector<float> map(rows * cols, 0.0f);
  for (std::size_t r = top; r < top + h; ++r)
    for (std::size_t c = left; c < left + w; ++c) map[r * cols + c] = value;
  return map;
}

}  // namespace

TEST(PpDet, TilesStepBy800AndKeepToMultiplesOf32) {
  struct Case {
    std::uint32_t w, h;
    std::vector<std::array<std::uint32_t, 4>> want;  // x, y, width, height
  };
  const Case cases[] = {
      // The last 8 columns of a 1000-pixel row are never examined.
      {1000, 100, {{0, 0, 960, 96}, {800, 0, 192, 96}}},
      {20, 1000, {}},
      {1000, 20, {}},
      // A rest of exactly 32 is examined.
      {832, 1631, {{0, 0, 832, 960}, {800, 0, 32, 960}, {0, 800, 832, 800}, {800, 800, 32, 800}}},
      {831, 64, {{0, 0, 800, 64}}},
  };
  for (const auto& c : cases) {
    std::vector<std::array<std::uint32_t, 4>> got;
    for (const auto& t : tiles(c.w, c.h)) got.push_back({t.x, t.y, t.width, t.height});
    EXPECT_EQ(got, c.want) << c.w << " x " << c.h;
  }
}

TEST(PpDet, RegionsKeepTextShapedBlocks) {
  const Tile tile{0, 0, 400, 100};
  struct Case {
    std::size_t h, w;
    float value;
    bool kept;
  };
  const Case cases[] = {
      {5, 40, 0.9f, false},   // too low
      {6, 8, 0.55f, true},    // the smallest block kept
      {6, 7, 0.9f, false},    // too narrow
      {10, 301, 0.9f, false}, // longer than 30 heights
      {10, 300, 0.9f, true},
      {10, 40, 0.5f, false},  // above the threshold, but too faint on average
      {41, 60, 0.9f, false},  // higher than 0.4 of the tile
      {40, 60, 0.9f, true},
  };
  for (const auto& c : cases) {
    const auto map = map_with(100, 400, 20, 30, c.h, c.w, c.value);
    const auto got = regions(map, 100, 400, tile);
    EXPECT_EQ(got.size(), c.kept ? 1u : 0u) << c.h << " x " << c.w << " at " << c.value;
  }
  // Padded by a quarter of the height across (at least 2) and 0.18 of it
  // down (at least 1), cut to the tile, then moved by the tile's origin.
  const auto box = regions(map_with(100, 400, 20, 30, 10, 40, 0.9f), 100, 400, Tile{800, 1600, 400, 100});
  expect_boxes(box, {{827.5f, 1618.2f, 872.5f, 1631.8f}});
  const auto edge = regions(map_with(100, 400, 0, 0, 6, 8, 0.9f), 100, 400, tile);
  expect_boxes(edge, {{0, 0, 10, 7.08f}});
  // Neighbours join across, never diagonally; two blocks give two boxes in
  // scan order.
  auto two = map_with(100, 400, 50, 200, 10, 40, 0.9f);
  for (std::size_t r = 40; r < 50; ++r)
    for (std::size_t c = 240; c < 280; ++c) two[r * 400 + c] = 0.9f;
  const auto both = regions(two, 100, 400, tile);
  ASSERT_EQ(both.size(), 2u);
  EXPECT_LT(both[0][1], both[1][1]);
}

TEST(PpDet, DuplicatesAreKeptOnceLargestFirst) {
  const PixelBox big{0, 0, 100, 20}, same{0, 0, 100, 20}, shifted{20, 2, 110, 22}, lower{0, 12, 100, 32},
      narrow{0, 0, 40, 20}, small{300, 0, 320, 10}, other{200, 0, 220, 10};
  // Equal areas keep the order they were found in.
  expect_boxes(merge_duplicates({small, other, big, same}), {big, small, other});
  // Overlapping by more than half, centres close, widths alike: one.
  expect_boxes(merge_duplicates({shifted, big}), {big});
  // Centres too far apart, or widths too different: both stay.
  expect_boxes(merge_duplicates({big, lower}), {big, lower});
  expect_boxes(merge_duplicates({narrow, big}), {big, narrow});
}

TEST(PpDet, ReadTextIsCutIntoWordsByCharacters) {
  const PixelBox box{100, 10, 200, 30};
  const auto two = words_of("ab cd", box, 55);
  ASSERT_EQ(two.words.size(), 2u);
  EXPECT_EQ(two.words[0].text, "ab");
  EXPECT_EQ(two.words[1].text, "cd");
  EXPECT_EQ(two.words[0].box, (PixelBox{100, 10, 150, 30}));
  EXPECT_EQ(two.words[1].box, (PixelBox{150, 10, 200, 30}));
  for (const auto& w : two.words) {
    EXPECT_EQ(w.source, "ppocr");
    EXPECT_EQ(w.confidence, 55.0f);
  }
  const auto one = words_of("\u00e9t\u00e9\u3000", box, std::nanf(""));
  ASSERT_EQ(one.words.size(), 1u);
  EXPECT_EQ(one.words[0].text, "\u00e9t\u00e9");
  EXPECT_EQ(one.words[0].box, box);
  EXPECT_FALSE(one.words[0].confidence);
  EXPECT_EQ(words_of("a", box, 150).words.at(0).confidence, 100.0f);
  EXPECT_TRUE(words_of(" \t", box, 50).words.empty());
}

namespace {

// Detection models made with python3-onnx: "ink" maps dark pixels to a
// text probability near 1 and paper to one near 0; "flat" answers a map of
// three dimensions; "ints" answers integers.
constexpr const char* kFixtures = R"PY(
import sys
import onnx
from onnx import helper, TensorProto

def model(nodes, shape, kind=TensorProto.FLOAT, inits=()):
    x = helper.make_tensor_value_info("x", TensorProto.FLOAT, [1, 3, "h", "w"])
    y = helper.make_tensor_value_info("y", kind, shape)
    graph = helper.make_graph(nodes, "fixture", [x], [y], initializer=list(inits))
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 7
    onnx.checker.check_model(m)
    return m

k = helper.make_tensor("k", TensorProto.FLOAT, [], [-4.0])
ink = model([helper.make_node("ReduceMean", ["x"], ["m"], axes=[1], keepdims=1),
             helper.make_node("Mul", ["m", "k"], ["s"]),
             helper.make_node("Sigmoid", ["s"], ["y"])], [1, 1, "h", "w"], inits=[k])
flat = model([helper.make_node("ReduceMean", ["x"], ["y"], axes=[1], keepdims=0)], [1, "h", "w"])
ints = model([helper.make_node("Cast", ["x"], ["y"], to=TensorProto.INT64)], [1, 3, "h", "w"], TensorProto.INT64)
for name, m in (("ink", ink), ("flat", flat), ("ints", ints)):
    onnx.save(m, sys.argv[1] + "/" + name + ".onnx")
)PY";

bool make_fixtures(const quarn_testkit::TempDir& dir) {
  const std::string python = std::filesystem::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  std::ofstream(dir / "fixtures.py") << kFixtures;
  return quarn_testkit::command_run(python + " '" + (dir / "fixtures.py").string() + "' '" + dir.path().string() +
                                    "' 2>/dev/null")
             .status == 0;
}

std::vector<std::uint8_t> paper(std::uint32_t w, std::uint32_t h) { return std::vector<std::uint8_t>(std::size_t{w} * h * 3, 255); }

void ink(std::vector<std::uint8_t>& rgb, std::uint32_t w, std::uint32_t left, std::uint32_t top, std::uint32_t width,
         std::uint32_t height) {
  for (std::uint32_t y = top; y < top + height; ++y)
    for (std::uint32_t x = left; x < left + width; ++x)
      for (int c = 0; c < 3; ++c) rgb[(std::size_t{y} * w + x) * 3 + c] = 0;
}

}  // namespace

// The whole pass: tiles, the model's input, regions, the boxes moved into
// the picture and a block seen by two tiles kept once.
TEST(PpDet, ADetectionModelsMapBecomesBoxes) {
  // The runtime library comes with the models.
  if (!std::filesystem::exists(std::filesystem::path(quarn_testkit::paths::models_dir()) / "text-detection.onnx"))
    GTEST_SKIP() << "no runtime";
  quarn_testkit::TempDir dir;
  if (!make_fixtures(dir)) GTEST_SKIP() << "python3-onnx missing";
  auto det = PpDet::load((dir / "ink.onnx").string());
  ASSERT_TRUE(det) << det.error();

  const std::uint32_t W = 1000, H = 100;
  auto rgb = paper(W, H);
  ink(rgb, W, 100, 20, 200, 20);  // the largest block
  ink(rgb, W, 810, 40, 40, 10);   // in both tiles of the row
  ink(rgb, W, 500, 60, 40, 5);    // too low to be text
  ink(rgb, W, 992, 70, 8, 10);    // in the columns no tile examines
  auto boxes = det->detect(rgb, W, H);
  ASSERT_TRUE(boxes) << boxes.error().message();
  expect_boxes(*boxes, {{95, 16.4f, 305, 43.6f}, {807.5f, 38.2f, 852.5f, 51.8f}});
  // Too low for any tile: no run, no box.
  auto none = det->detect(paper(W, 20), W, 20);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());

  for (auto [name, message] : {std::pair{"flat", "text recognition failed: unexpected detection map shape"},
                               std::pair{"ints", "text recognition failed: the detection map is not f32"}}) {
    auto bad = PpDet::load((dir / (std::string(name) + ".onnx")).string());
    ASSERT_TRUE(bad) << bad.error();
    auto failed = bad->detect(rgb, W, H);
    ASSERT_FALSE(failed) << name;
    EXPECT_EQ(failed.error().message(), message);
  }
}

// With the switch on, a language with a word reader is read from the
// detector's boxes, largest first; without the switch, from the engine's.
TEST(PpDet, TheSwitchReadsTheDetectorsBoxes) {
  const auto models = std::filesystem::path(quarn_testkit::paths::models_dir());
  const std::string pdf = (quarn_testkit::corpus_dir() / "004-pdflatex-4-pages/pdflatex-4-pages.pdf").string();
  if (!std::filesystem::exists(models / "ppocrv5-det.onnx") || !std::filesystem::exists(models / "text-recognition-latin") ||
      !std::filesystem::exists(pdf))
    GTEST_SKIP() << "no models or corpus";
  quarn_testkit::TempDir dir;
  ASSERT_EQ(quarn_testkit::command_run("pdftoppm -r 150 -f 1 -l 1 -singlefile '" + pdf + "' '" +
                                       (dir / "page").string() + "'")
                .status,
            0);
  std::ifstream in(dir / "page.ppm", std::ios::binary);
  std::string magic;
  std::uint32_t w = 0, h = 0, max = 0;
  in >> magic >> w >> h >> max;
  in.get();
  std::vector<std::uint8_t> raw(std::size_t{w} * h * 3);
  in.read(reinterpret_cast<char*>(raw.data()), static_cast<std::streamsize>(raw.size()));
  std::vector<std::uint8_t> rgba(std::size_t{w} * h * 4, 255);
  for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
    for (int c = 0; c < 3; ++c) rgba[i * 4 + c] = raw[i * 3 + c];
  auto image = OcrImage::make(w, h, std::move(rgba));
  ASSERT_TRUE(image);

  ::setenv("QUARN_MODELS", models.c_str(), 1);
  auto recognizer = lumo::LumoRecognizer::find();
  ASSERT_TRUE(recognizer) << recognizer.error().message();
  ASSERT_TRUE(lumo::pp_det_model());
  auto lines = (*recognizer)->recognize(*image, {"es", true});
  ::unsetenv("QUARN_MODELS");
  ASSERT_TRUE(lines) << lines.error().message();
  ASSERT_FALSE(lines->empty());
  std::set<std::string> read;
  float previous = std::numeric_limits<float>::infinity();
  for (const auto& line : *lines) {
    const auto& first = line.words.front().box;
    const auto& last = line.words.back().box;
    const float area = (last[2] - first[0]) * (first[3] - first[1]);
    EXPECT_LE(area, previous * 1.0001f);
    previous = area;
    if (std::getenv("QUARN_OCR_SHOW")) {
      for (const auto& word : line.words) std::cerr << word.text << ' ';
      std::cerr << '\n';
    }
    for (const auto& word : line.words) {
      EXPECT_EQ(word.source, "ppocr");
      EXPECT_TRUE(word.confidence);
      EXPECT_EQ(word.text.find(' '), std::string::npos);
      read.insert(word.text);
    }
  }
  // Most words of the page are read, whatever the order. A line wider than
  // a tile is read in pieces, cut where the tiles end, so some words are
  // read in part or twice.
  std::istringstream want(quarn_testkit::command_output("pdftotext -f 1 -l 1 '" + pdf + "' -"));
  std::size_t total = 0, found = 0;
  for (std::string word; want >> word; ++total) found += read.count(word);
  std::cerr << found << " of " << total << " words read through the detector\n";
  EXPECT_GE(found * 2, total);
}

}  // namespace QUARN_TEST_FILE
