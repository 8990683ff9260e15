#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <utility>

#include "quarn_filters/flate.hpp"
#include "quarn_filters/predictor.hpp"
#include "test_util.hpp"

namespace quarn_filters {
namespace {

using test::B;
using test::Bytes;
using test::zlib_inflate;

Params png(std::int64_t predictor, std::int64_t colors, std::int64_t bpc, std::int64_t columns) {
  return Params{predictor, colors, bpc, columns, 1};
}

TEST(Predictor, NoneIgnoresNonsenseParameters) {
  Params p{1, 0, 3, 0, 1};
  EXPECT_EQ(predictor::decode(p, B("abc"), "FlateDecode").value(), B("abc"));
  EXPECT_EQ(predictor::encode(p, B("abc")).value(), B("abc"));
}

TEST(Predictor, LayoutErrorsInOrder) {
  struct Case {
    Params p;
    const char* msg;
  } cases[] = {
      {png(12, 0, 3, 0), "invalid BitsPerComponent 3"},
      {png(12, 0, 8, 0), "invalid Colors 0"},
      {png(12, 256, 8, 1), "invalid Colors 256"},
      {png(2, 1, 8, 0), "invalid Columns 0"},
      {png(2, 255, 16, std::int64_t{1} << 60), "Columns 1152921504606846976 too large"},
  };
  for (const auto& c : cases) {
    auto d = predictor::decode(c.p, B("xyz"), "LZWDecode");
    ASSERT_FALSE(d);
    EXPECT_EQ(d.error().error.message(), std::string("LZWDecode: corrupt data: ") + c.msg);
    EXPECT_TRUE(d.error().partial.empty());
    EXPECT_EQ(predictor::encode(c.p, B("xyz")).error().message(),
              std::string("unsupported filter: ") + c.msg);
  }
  EXPECT_EQ(predictor::decode(png(3, 1, 8, 1), B("x"), "FlateDecode").error().error.msg(),
            "invalid Predictor 3");
  EXPECT_EQ(predictor::encode(png(3, 1, 8, 1), B("x")).error().message(), "unsupported filter: Predictor 3");
}

TEST(Predictor, PngDecodeExamples) {
  EXPECT_EQ(predictor::decode(png(12, 1, 8, 3), B({2, 1, 2, 3, 2, 1, 1, 1}), "FlateDecode").value(),
            B({1, 2, 3, 2, 3, 4}));
  // Type 5 keeps the rows before it.
  auto bad = predictor::decode(png(10, 1, 8, 2), B({0, 7, 8, 5, 1, 1}), "FlateDecode");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().error.message(), "FlateDecode: corrupt data: invalid PNG filter type 5");
  EXPECT_EQ(bad.error().partial, B({7, 8}));
  // A short last row decodes as far as it goes; a lone type byte yields nothing.
  EXPECT_EQ(predictor::decode(png(10, 1, 8, 3), B({1, 1, 1, 1, 1, 5, 2}), "FlateDecode").value(),
            B({1, 2, 3, 5, 7}));
  EXPECT_EQ(predictor::decode(png(10, 1, 8, 3), B({0, 1, 2, 3, 4}), "FlateDecode").value(), B({1, 2, 3}));
}

TEST(Predictor, Png15ChoosesCheapestEarliest) {
  EXPECT_EQ(predictor::encode(png(15, 1, 8, 4), B({9, 9, 9, 9})).value(), B({1, 9, 0, 0, 0}));
  EXPECT_EQ(predictor::encode(png(15, 1, 8, 4), B({0, 0, 0, 0})).value(), B({0, 0, 0, 0, 0}));
  EXPECT_TRUE(predictor::encode(png(15, 1, 8, 4), {}).value().empty());
}

// The writer filters a row a stretch at a time and drops a candidate part
// way: any cut of a row must give the bytes of the whole, and the whole must
// decode back to the row under the row above.
TEST(Predictor, PngRowFilteredInPiecesIsTheWholeRow) {
  // Whole pixels of each size: 300 bytes.
  const Bytes row = test::random_bytes(300, 3), prev = test::random_bytes(300, 4);
  for (std::size_t bpp : {1u, 3u, 4u}) {
    for (std::uint8_t type = 0; type <= 4; ++type) {
      SCOPED_TRACE(testing::Message() << "type " << int(type) << " bpp " << bpp);
      Bytes whole(row.size());
      predictor::png_filter_into(type, row.data(), prev.data(), 0, row.size(), bpp, whole.data());
      for (std::size_t cut : {1u, 2u, 3u, 5u, 64u, 299u}) {
        Bytes pieces(row.size(), 0xAA);
        for (std::size_t at = 0; at < row.size(); at += cut)
          predictor::png_filter_into(type, row.data(), prev.data(), at, std::min(row.size(), at + cut), bpp,
                                     pieces.data());
        EXPECT_EQ(pieces, whole) << cut;
      }
      Bytes stream{0};
      stream.insert(stream.end(), prev.begin(), prev.end());
      stream.push_back(type);
      stream.insert(stream.end(), whole.begin(), whole.end());
      const auto columns = static_cast<std::int64_t>(row.size() / bpp);
      Params p = png(10, static_cast<std::int64_t>(bpp), 8, columns);
      auto back = predictor::decode(p, stream, "FlateDecode");
      ASSERT_TRUE(back);
      EXPECT_TRUE(Bytes(back->begin() + static_cast<std::ptrdiff_t>(row.size()), back->end()) == row);
    }
  }
}

TEST(Predictor, TiffSubByteAndSixteenBit) {
  EXPECT_EQ(predictor::decode(png(2, 1, 4, 2), B({0x11}), "FlateDecode").value(), B({0x12}));
  // Columns 3 of 4 bits: the fourth nibble of each 2-byte row is padding and keeps its value.
  EXPECT_EQ(predictor::decode(png(2, 1, 4, 3), B({0x11, 0x1F, 0x11, 0x1F}), "FlateDecode").value(),
            B({0x12, 0x3F, 0x12, 0x3F}));
  EXPECT_EQ(predictor::decode(png(2, 1, 16, 2), B({0x00, 0x01, 0xFF, 0xFF}), "FlateDecode").value(),
            B({0x00, 0x01, 0x00, 0x00}));
}

TEST(Predictor, RoundTripsEveryPredictorAndDepth) {
  const Bytes data = test::random_bytes(5000, 7);
  for (std::int64_t pred : {2, 10, 11, 12, 13, 14, 15}) {
    for (std::int64_t bpc : {1, 2, 4, 8, 16}) {
      for (std::int64_t colors : {1, 3}) {
        for (std::int64_t columns : {1, 7, 100}) {
          Params p = png(pred, colors, bpc, columns);
          auto enc = predictor::encode(p, data);
          ASSERT_TRUE(enc);
          auto dec = predictor::decode(p, *enc, "FlateDecode");
          ASSERT_TRUE(dec);
          ASSERT_EQ(*dec, data) << pred << " " << bpc << " " << colors << " " << columns;
        }
      }
    }
  }
}

// A thread keeps one compressor and resets it for each stream: what it
// writes after other streams, large or cut short by a bad input elsewhere,
// is what a compressor of its own writes, byte for byte.
TEST(Flate, AReusedCompressorWritesWhatAFreshOneWrites) {
  Bytes large;
  std::uint32_t x = 12345;
  for (int i = 0; i < 300000; ++i) {
    x = x * 1103515245u + 12345u;
    large.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? (x >> 24) : 'a' + (x >> 28)));
  }
  const Bytes inputs[] = {large, B("BT /F1 11 Tf 72 700 Td (Line one) Tj ET"), Bytes{}, large,
                          B("BT /F1 11 Tf 72 700 Td (Line one) Tj ET")};
  for (const auto& input : inputs) {
    const Bytes here = flate::encode(input);
    Bytes alone;
    std::thread([&] { alone = flate::encode(input); }).join();
    EXPECT_EQ(here, alone) << input.size();
    EXPECT_EQ(zlib_inflate(here, input.size()), std::optional<Bytes>(input));
  }
}

TEST(Flate, AStreamGivenInPartsIsTheStreamOfTheWhole) {
  Bytes large;
  std::uint32_t x = 777;
  for (int i = 0; i < 400000; ++i) {
    x = x * 1103515245u + 12345u;
    large.push_back(static_cast<std::uint8_t>(i % 5 == 0 ? (x >> 24) : 'a' + (x >> 29)));
  }
  // Parts of every size around the compressor's window and output buffer,
  // empty parts among them.
  const std::size_t sizes[] = {0, 1, 7, 4096, 32767, 32768, 65536, 100000, large.size()};
  for (const std::size_t part : sizes) {
    for (const Bytes& input : {large, B("BT /F1 11 Tf 72 700 Td (Line one) Tj ET"), Bytes{}}) {
      flate::Encoder encoder;
      std::size_t at = 0;
      if (part == 0) {  // the whole at once, after an empty part
        encoder.write({});
        encoder.write(input);
      } else {
        while (at < input.size()) {
          const std::size_t n = std::min(part, input.size() - at);
          encoder.write(std::span(input).subspan(at, n));
          encoder.write({});
          at += n;
        }
      }
      const Bytes streamed = encoder.finish();
      EXPECT_EQ(streamed, flate::encode(input)) << "parts of " << part << ", " << input.size() << " bytes";
      EXPECT_THROW(encoder.write(input), std::logic_error);
    }
  }
}

// The checksum is zlib's for every length around its step (32 bytes) and
// its reduction run (5,552 bytes), from any start, at any alignment, and
// for bytes of 255, whose sums grow fastest.
TEST(Flate, Adler32IsZlibs) {
  Bytes noise(70000 + 64);
  std::uint32_t x = 99;
  for (auto& b : noise) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 24);
  }
  const Bytes full(70000 + 64, 0xff);
  const std::size_t lengths[] = {0, 1, 31, 32, 33, 63, 64, 65, 95, 96, 5551, 5552, 5553, 5536, 5568, 11104, 70000};
  const std::uint32_t starts[] = {1, 0, 0xfff0fff0u, (65520u << 16) | 65520u, 0x12345678u % (65521u << 16)};
  for (const Bytes* data : {static_cast<const Bytes*>(&noise), &full})
    for (std::size_t offset : {0, 1, 7, 31})
      for (std::size_t n : lengths)
        for (std::uint32_t start : starts) {
          if ((start & 0xffff) >= 65521 || (start >> 16) >= 65521) continue;
          const std::span<const std::uint8_t> part(data->data() + offset, n);
          EXPECT_EQ(flate::adler32(start, part), adler32_z(start, part.data(), part.size()))
              << "offset " << offset << " length " << n << " start " << start << (data == &full ? " of 255s" : "");
        }
}

TEST(Flate, InflateEdges) {
  Bytes z = flate::encode(B("hello hello hello"));
  std::span<const std::uint8_t> raw = std::span(z).subspan(2);
  // Cut in the middle: good prefix and the end-of-data message.
  auto cut = flate::inflate_raw(raw.first(raw.size() - 8), 1000);
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().error.message(), "FlateDecode: corrupt data: unexpected end of deflate data");
  EXPECT_EQ(flate::inflate_raw({}, 100).error().error.msg(), "unexpected end of deflate data");
  // Limit 0: an empty stream passes, one byte fails.
  Bytes empty = flate::encode({});
  EXPECT_TRUE(flate::inflate_raw(std::span(empty).subspan(2), 0).value().empty());
  EXPECT_EQ(flate::inflate_raw(raw, 0).error().error, FilterError::TooLarge(0));
  EXPECT_EQ(flate::inflate_raw(raw, 17).value().size(), 17u);
  EXPECT_EQ(flate::inflate_raw(raw, 16).error().error, FilterError::TooLarge(16));
  // Garbage.
  EXPECT_EQ(flate::inflate_raw(B({0xFF, 0xFF, 0xFF}), 100).error().error.msg(),
            "deflate decompression error");
}

TEST(Flate, BlocksJoinIntoOneStreamAsSmallAsASingleOne) {
  // 20 KiB of noise repeated, so that nearly every byte is a match 20 KiB
  // back: a block not primed with the bytes before it would pay for the
  // noise again. The size ends inside a block.
  const Bytes pattern = test::random_bytes(20000, 11);
  Bytes data;
  while (data.size() < 7 * flate::kBlockBytes / 2) data.insert(data.end(), pattern.begin(), pattern.end());
  data.resize(data.size() - 123);
  const std::uint64_t unit = 1000;
  std::mutex mutex;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> asked;
  auto source = [&](std::uint64_t begin, std::span<std::uint8_t> out) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(begin), out.size(), out.begin());
    std::lock_guard lock(mutex);
    asked.emplace_back(begin, begin + out.size());
  };
  Bytes first;
  for (unsigned threads : {1u, 2u, 8u}) {
    flate::BlockOptions options;
    options.unit = unit;
    options.threads = threads;
    asked.clear();
    const Bytes z = flate::encode_blocks(data.size(), source, options);
    EXPECT_EQ(zlib_inflate(z, data.size()), data) << threads;
    if (first.empty()) first = z;
    EXPECT_EQ(z, first) << "the stream depends on " << threads << " threads";
    // Every byte is asked for once, in parts ending at a whole unit and much
    // smaller than a block, a part with at most 32 KiB before it again.
    std::sort(asked.begin(), asked.end());
    std::uint64_t covered = 0;
    for (const auto& [begin, end] : asked) {
      EXPECT_TRUE(end % unit == 0 || end == data.size()) << end;
      EXPECT_LE(end - begin, flate::kBlockBytes / 4);
      EXPECT_LE(begin, covered);
      EXPECT_LE(covered - begin, 32768u);
      covered = std::max(covered, end);
    }
    EXPECT_EQ(covered, data.size()) << threads;
  }
  EXPECT_LE(first.size(), flate::encode(data).size() * 21 / 20 + 256);

  // Sizes of no block, one byte and one block; levels and the filtered strategy.
  for (const auto& [size, level, filtered] : {std::tuple{0, 6, false},
                                              {1, 9, true},
                                              {std::size_t(flate::kBlockBytes), 1, false},
                                              {70000, 0, true}}) {
    flate::BlockOptions options;
    options.level = level;
    options.filtered = filtered;
    options.threads = 4;
    const Bytes part(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(size));
    EXPECT_EQ(zlib_inflate(flate::encode_blocks(size, source, options), size), part) << size;
  }
}

// The stream is the blocks each deflated in a single call, however the
// encoder hands a block's data to zlib: for every level and strategy, on
// data with long matches, short ones and none at all (stored at level 0).
TEST(Flate, BlocksAreTheBytesOfEachBlockDeflatedAtOnce) {
  Bytes data = test::random_bytes(5 * flate::kBlockBytes / 2 + 777, 5);
  const Bytes pattern = test::random_bytes(9000, 6);
  for (std::size_t at = 0; at + 2 * pattern.size() < data.size(); at += 3 * pattern.size())
    std::copy(pattern.begin(), pattern.end(), data.begin() + static_cast<std::ptrdiff_t>(at));
  const std::uint64_t unit = 2449;  // a row of 816 RGB pixels and its filter byte
  const std::uint64_t block = flate::kBlockBytes / unit * unit;
  auto source = [&](std::uint64_t begin, std::span<std::uint8_t> out) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(begin), out.size(), out.begin());
  };
  for (int level = -1; level <= 9; ++level) {
    for (const auto& [filtered, mem_level] : {std::pair{false, 8}, {true, 8}, {true, 6}, {false, 1}}) {
      SCOPED_TRACE(testing::Message() << "level " << level << (filtered ? " filtered" : "") << " memory level "
                                      << mem_level);
      const int strategy = filtered ? Z_FILTERED : Z_DEFAULT_STRATEGY;
      Bytes expected;
      for (std::uint64_t begin = 0; begin < data.size(); begin += block) {
        const std::uint64_t end = std::min<std::uint64_t>(data.size(), begin + block);
        z_stream zs{};
        ASSERT_EQ(deflateInit2(&zs, level, Z_DEFLATED, -MAX_WBITS, mem_level, strategy), Z_OK);
        const std::uint64_t primed = std::min<std::uint64_t>(begin, 32768);
        ASSERT_EQ(deflateSetDictionary(&zs, data.data() + begin - primed, static_cast<uInt>(primed)), Z_OK);
        Bytes out(deflateBound(&zs, static_cast<uLong>(end - begin)) + 64);
        zs.next_in = data.data() + begin;
        zs.avail_in = static_cast<uInt>(end - begin);
        zs.next_out = out.data();
        zs.avail_out = static_cast<uInt>(out.size());
        const bool last = end == data.size();
        ASSERT_EQ(deflate(&zs, last ? Z_FINISH : Z_SYNC_FLUSH), last ? Z_STREAM_END : Z_OK);
        expected.insert(expected.end(), out.begin(), out.end() - zs.avail_out);
        deflateEnd(&zs);
      }
      flate::BlockOptions options;
      options.level = level;
      options.filtered = filtered;
      options.mem_level = mem_level;
      options.unit = unit;
      options.threads = 3;
      const Bytes z = flate::encode_blocks(data.size(), source, options);
      ASSERT_GT(z.size(), 6u);
      EXPECT_TRUE(Bytes(z.begin() + 2, z.end() - 4) == expected);
      EXPECT_EQ(zlib_inflate(z, data.size()), data);
    }
  }
}

TEST(Flate, BlocksPassOnWhatGoesWrong) {
  auto source = [](std::uint64_t begin, std::span<std::uint8_t> out) {
    if (begin > 3 * flate::kBlockBytes) throw std::runtime_error("no more rows");
    std::fill(out.begin(), out.end(), std::uint8_t(7));
  };
  flate::BlockOptions options;
  options.threads = 3;
  try {
    flate::encode_blocks(10 * flate::kBlockBytes, source, options);
    ADD_FAILURE() << "the source's failure was lost";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "no more rows");
  }
  options.level = 10;
  EXPECT_THROW(flate::encode_blocks(100, source, options), std::invalid_argument);
  options.level = 6;
  for (int mem_level : {0, 10}) {
    options.mem_level = mem_level;
    EXPECT_THROW(flate::encode_blocks(100, source, options), std::invalid_argument) << mem_level;
  }
}

// Streams compressed on a crew, one after another and several at once, are
// the bytes they are without it, and take their threads from it: however
// many streams, no thread compresses but the callers and the crew's own. A
// stream of other settings after one gets a compressor of its own, and a
// failure on a helper still comes out of the stream that had it.
TEST(Flate, StreamsOnACrewAreTheirBytesWithoutOneOnTheCrewsThreads) {
  const Bytes data = test::random_bytes(5 * flate::kBlockBytes / 2 + 321, 9);
  std::mutex mutex;
  std::set<std::thread::id> compressing;
  auto source = [&](std::uint64_t begin, std::span<std::uint8_t> out) {
    std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(begin), out.size(), out.begin());
    std::lock_guard lock(mutex);
    compressing.insert(std::this_thread::get_id());
  };
  struct Setting {
    int level;
    bool filtered;
    int mem_level;
  };
  const Setting settings[] = {{3, true, 6}, {6, false, 8}, {1, true, 6}};
  std::vector<Bytes> expected;
  for (const auto& s : settings) {
    flate::BlockOptions options;
    options.level = s.level;
    options.filtered = s.filtered;
    options.mem_level = s.mem_level;
    options.unit = 2449;
    options.threads = 1;
    expected.push_back(flate::encode_blocks(data.size(), source, options));
  }
  const flate::Crew crew(3);
  ASSERT_EQ(crew.helpers(), 3u);
  compressing.clear();
  constexpr int kCallers = 3, kStreams = 6;
  std::vector<std::thread::id> callers(kCallers);
  std::vector<std::string> wrong;
  {
    std::vector<std::jthread> threads;
    for (int c = 0; c < kCallers; ++c) {
      threads.emplace_back([&, c] {
        callers[c] = std::this_thread::get_id();
        for (int k = 0; k < kStreams; ++k) {
          const std::size_t which = static_cast<std::size_t>(c + k) % std::size(settings);
          flate::BlockOptions options;
          options.level = settings[which].level;
          options.filtered = settings[which].filtered;
          options.mem_level = settings[which].mem_level;
          options.unit = 2449;
          options.threads = 4;
          options.crew = &crew;
          if (flate::encode_blocks(data.size(), source, options) != expected[which]) {
            std::lock_guard lock(mutex);
            wrong.push_back("caller " + std::to_string(c) + " stream " + std::to_string(k));
          }
        }
      });
    }
  }
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " streams differ, the first " << (wrong.empty() ? "" : wrong[0]);
  for (const auto& id : callers) compressing.erase(id);
  EXPECT_LE(compressing.size(), crew.helpers()) << "threads were started for the streams";
  EXPECT_FALSE(compressing.empty()) << "the crew never helped";

  auto failing = [](std::uint64_t begin, std::span<std::uint8_t> out) {
    if (begin > 3 * flate::kBlockBytes) throw std::runtime_error("no more rows");
    std::fill(out.begin(), out.end(), std::uint8_t(7));
  };
  flate::BlockOptions options;
  options.threads = 4;
  options.crew = &crew;
  for (int round = 0; round < 3; ++round) {
    try {
      flate::encode_blocks(10 * flate::kBlockBytes, failing, options);
      ADD_FAILURE() << "the source's failure was lost";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "no more rows");
    }
  }
  options.level = 3;
  options.filtered = true;
  options.mem_level = 6;
  options.unit = 2449;
  EXPECT_EQ(flate::encode_blocks(data.size(), source, options), expected[0]) << "the crew after failures";
}

}  // namespace
}  // namespace quarn_filters
