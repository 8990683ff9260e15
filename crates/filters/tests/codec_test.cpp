// The image file adapters: what they encode decodes back, and damaged
// files come back as errors with a reason instead of ending the program.

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "quarn_filters/codec/bmp.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"
#include "test_util.hpp"

namespace QUARN_TEST_FILE {

namespace codec = quarn_filters::codec;
using Bytes = codec::Bytes;
using quarn_filters::test::zlib_inflate;

namespace {

// A gradient with a different value in every sample.
Bytes gradient(std::uint32_t w, std::uint32_t h, std::uint32_t channels, int alpha = -1) {
  Bytes out;
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < channels; ++c) {
        const bool is_alpha = alpha >= 0 && c + 1 == channels;
        out.push_back(is_alpha ? std::uint8_t(alpha) : std::uint8_t(x * 5 + y * 3 + c * 40));
      }
  return out;
}

// A good file cut at several places: none of them can be read.
std::vector<Bytes> cut_forms(const Bytes& good) {
  std::vector<Bytes> out = {{}, Bytes(good.begin(), good.begin() + 4)};
  for (std::size_t cut : {good.size() / 4, good.size() / 2, good.size() * 2 / 3}) out.emplace_back(good.begin(), good.begin() + cut);
  return out;
}

// A good file with bytes flipped inside, or followed by noise: some may
// still be readable.
std::vector<Bytes> damaged_forms(const Bytes& good) {
  std::vector<Bytes> out;
  for (std::size_t at : {std::size_t(12), std::size_t(20), good.size() / 2}) {
    Bytes flipped = good;
    for (std::size_t i = at; i < std::min(flipped.size(), at + 8); ++i) flipped[i] ^= 0xA5;
    out.push_back(std::move(flipped));
  }
  Bytes noise(600);
  std::srand(7);
  for (auto& b : noise) b = std::uint8_t(std::rand());
  out.push_back(Bytes(good.begin(), good.begin() + std::min<std::size_t>(good.size(), 8)));
  out.back().insert(out.back().end(), noise.begin(), noise.end());
  return out;
}

}  // namespace

TEST(CodecPng, RoundTripsEveryChannelCountAndFilter) {
  struct Case {
    std::uint32_t channels;
    int alpha;  // -1: none; else the alpha of every pixel
    codec::png::EncodeOptions options;
    std::uint32_t stored;  // channels of the file
  } cases[] = {
      {1, -1, {}, 1},
      {2, 128, {}, 2},
      {3, -1, {}, 3},
      {4, 90, {}, 4},
      {4, 255, {}, 3},                                            // opaque: written without alpha
      {4, 255, {1, codec::png::Filters::Adaptive, false}, 4},     // unless asked to keep it
      {3, -1, {9, codec::png::Filters::Adaptive, true}, 3},
  };
  for (const auto& c : cases) {
    const Bytes samples = gradient(19, 11, c.channels, c.alpha);
    auto file = codec::png::encode(19, 11, c.channels, samples, c.options);
    ASSERT_TRUE(file) << file.error().message();
    auto back = codec::png::decode(*file, 1 << 20);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->pixels.width, 19u);
    EXPECT_EQ(back->pixels.height, 11u);
    ASSERT_EQ(back->pixels.channels, c.stored) << c.channels;
    if (c.stored == c.channels) {
      EXPECT_EQ(back->pixels.data, samples) << c.channels;
    } else {
      for (std::size_t i = 0, j = 0; i < samples.size(); i += 4, j += 3)
        ASSERT_TRUE(std::equal(samples.begin() + i, samples.begin() + i + 3, back->pixels.data.begin() + j));
    }
  }
}

TEST(CodecPng, RefusesWhatCannotBeEncodedOrDecoded) {
  const Bytes samples = gradient(4, 4, 3);
  EXPECT_EQ(codec::png::encode(4, 5, 3, samples).error().message(),
            "the PNG encoder failed: an image of 4x5 pixels cannot be encoded");
  EXPECT_EQ(codec::png::encode(0, 4, 3, {}).error().kind(), codec::CodecError::Kind::Failed);
  EXPECT_FALSE(codec::png::encode(4, 4, 5, samples).has_value());

  auto good = codec::png::encode(4, 4, 3, samples);
  ASSERT_TRUE(good);
  EXPECT_EQ(codec::png::decode(*good, 47).error().kind(), codec::CodecError::Kind::NoMemory);
  for (const auto& bad : cut_forms(*good)) {
    auto r = codec::png::decode(bad, 1 << 20);
    ASSERT_FALSE(r.has_value()) << bad.size();
    EXPECT_FALSE(r.error().message().empty());
  }
  for (const auto& bad : damaged_forms(*good)) {
    auto r = codec::png::decode(bad, 1 << 20);
    if (!r) {
      EXPECT_FALSE(r.error().message().empty());
    }
  }
  EXPECT_EQ(codec::png::decode(Bytes(good->begin(), good->begin() + 40), 1 << 20).error().message(),
            "the PNG file is truncated");
}

// A picture whose rows suit different filters: bands of faint noise, flat
// runs, gradients and fine stripes, with an alpha that varies or is opaque.
Bytes varied(std::uint32_t w, std::uint32_t h, std::uint32_t channels, bool opaque) {
  std::mt19937 rng(w * 31 + h);
  Bytes out(std::size_t(w) * h * channels);
  std::uint8_t* p = out.data();
  for (std::uint32_t y = 0; y < h; ++y)
    for (std::uint32_t x = 0; x < w; ++x)
      for (std::uint32_t c = 0; c < channels; ++c) {
        const std::uint32_t band = (y / 23 + x / 2000) % 4;
        std::uint8_t v = band == 0   ? std::uint8_t(100 + rng() % 24)
                         : band == 1 ? std::uint8_t(200)
                         : band == 2 ? std::uint8_t(x * 3 + y * 2 + c * 50)
                                     : std::uint8_t((x / 4 + y) % 2 ? 30 : 220);
        if ((channels == 2 || channels == 4) && c + 1 == channels) v = opaque ? 255 : std::uint8_t(x + y / 2);
        *p++ = v;
      }
  return out;
}

// The zlib stream of a PNG file: its IDAT chunks' data joined.
Bytes idat_stream(const Bytes& file) {
  Bytes out;
  for (std::size_t at = 8; at + 12 <= file.size();) {
    const std::size_t n = std::size_t(file[at]) << 24 | file[at + 1] << 16 | file[at + 2] << 8 | file[at + 3];
    if (std::memcmp(&file[at + 4], "IDAT", 4) == 0)
      out.insert(out.end(), file.begin() + at + 8, file.begin() + at + 8 + n);
    at += 12 + n;
  }
  return out;
}

// pngcheck's verdict on a file: empty when it accepts it.
std::string pngcheck_complaint(const Bytes& file, const std::string& name) {
  const std::string path = ::testing::TempDir() + name + ".png";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(file.data()), std::streamsize(file.size()));
  std::string said;
  if (FILE* p = ::popen(("pngcheck -q " + path + " 2>&1").c_str(), "r")) {
    char buf[512];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) said.append(buf, n);
    if (::pclose(p) != 0 && said.empty()) said = "pngcheck failed";
  } else {
    said = "pngcheck could not be run";
  }
  std::remove(path.c_str());
  return said;
}

TEST(CodecPng, LargeImagesCompressOnSeveralThreadsIntoLibpngsRows) {
  struct Case {
    const char* name;
    std::uint32_t w, h, channels;
    bool opaque;
    codec::png::Filters filters;
    std::uint32_t stored;  // channels of the file
    std::uint32_t black;   // rows from a quarter down made black, their alpha kept
  } cases[] = {
      {"wide", 3000, 200, 4, false, codec::png::Filters::Adaptive, 4},
      {"tall", 160, 4400, 4, false, codec::png::Filters::None, 4},
      {"odd_opaque", 1013, 733, 4, true, codec::png::Filters::Adaptive, 3},  // written as RGB, ends mid-block
      {"grey", 1999, 1201, 1, false, codec::png::Filters::Adaptive, 1},
      {"grey_alpha", 1187, 1031, 2, false, codec::png::Filters::None, 2},
      {"rows_past_a_block", 700001, 4, 1, false, codec::png::Filters::Adaptive, 1},
      // Runs of the same row, of zeros and of other bytes, as a page's blank lines.
      {"black_rows", 1013, 733, 4, true, codec::png::Filters::Adaptive, 3, 40},
      {"grey_black_rows", 1999, 1201, 1, false, codec::png::Filters::Adaptive, 1, 30},
  };
  const bool have_pngcheck = std::system("command -v pngcheck >/dev/null 2>&1") == 0;
  if (!have_pngcheck) std::cout << "pngcheck is missing: the files are not checked with it\n";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes samples = varied(c.w, c.h, c.channels, c.opaque);
    for (std::size_t i = std::size_t(c.h / 4) * c.w * c.channels; i < std::size_t(c.h / 4 + c.black) * c.w * c.channels;
         ++i)
      if (c.channels == 1 || c.channels == 3 || (i + 1) % c.channels != 0) samples[i] = 0;
    codec::png::EncodeOptions options;
    options.filters = c.filters;
    options.threads = 1;
    auto single = codec::png::encode(c.w, c.h, c.channels, samples, options);
    ASSERT_TRUE(single) << single.error().message();
    options.threads = 4;
    auto file = codec::png::encode(c.w, c.h, c.channels, samples, options);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_GE((std::uint64_t(c.w) * c.stored + 1) * c.h, codec::png::kBlockEncodeFrom);

    auto back = codec::png::decode(*file, 1 << 26);
    ASSERT_TRUE(back) << back.error().message();
    EXPECT_EQ(back->pixels.width, c.w);
    EXPECT_EQ(back->pixels.height, c.h);
    ASSERT_EQ(back->pixels.channels, c.stored);
    if (c.stored == c.channels) {
      EXPECT_TRUE(back->pixels.data == samples);
    } else {
      Bytes rgb;
      for (std::size_t i = 0; i < samples.size(); i += 4) rgb.insert(rgb.end(), &samples[i], &samples[i] + 3);
      EXPECT_TRUE(back->pixels.data == rgb);
    }

    // The same filtered rows as libpng's, so the same filter for every row,
    // in a stream of its own (not libpng's) whose Adler-32 holds.
    const Bytes stream = idat_stream(*file);
    const std::size_t filtered = (std::size_t(c.w) * c.stored + 1) * c.h;
    const auto rows = zlib_inflate(stream, filtered);
    ASSERT_TRUE(rows) << "zlib refuses the stream";
    const auto libpng_rows = zlib_inflate(idat_stream(*single), filtered);
    ASSERT_TRUE(libpng_rows);
    EXPECT_TRUE(*rows == *libpng_rows);
    EXPECT_NE(stream, idat_stream(*single));
    if (c.filters == codec::png::Filters::Adaptive) {
      std::set<int> types;
      for (std::size_t at = 0; at < rows->size(); at += filtered / c.h) types.insert((*rows)[at]);
      EXPECT_GE(types.size(), c.h > 4 ? 3u : 1u) << "too few filters chosen to tell a wrong choice";
    }
    EXPECT_LE(file->size(), single->size() * 102 / 100) << single->size();

    // The file does not depend on the number of threads.
    for (unsigned threads : {2u, 8u}) {
      options.threads = threads;
      auto again = codec::png::encode(c.w, c.h, c.channels, samples, options);
      ASSERT_TRUE(again);
      EXPECT_TRUE(*again == *file) << threads;
    }
    if (have_pngcheck) {
      EXPECT_EQ(pngcheck_complaint(*file, c.name), "");
    }
  }

  // Below the size for blocks the file is libpng's whatever the thread count.
  const Bytes small = varied(300, 200, 4, false);
  codec::png::EncodeOptions options;
  options.threads = 4;
  const auto many = codec::png::encode(300, 200, 4, small, options);
  options.threads = 1;
  ASSERT_TRUE(many);
  EXPECT_TRUE(*many == *codec::png::encode(300, 200, 4, small, options));
}

TEST(CodecJpeg, RoundTripsWithinTheLossOfTheFormat) {
  struct Case {
    std::uint32_t channels;
    std::uint32_t stored;
    codec::jpeg::EncodeOptions options;
  } cases[] = {
      {1, 1, {95, {}, true}},
      {3, 3, {95, {1, 150, 150}, true}},
      {3, 3, {95, {2, 40, 20}, false}},
      {4, 3, {95, {}, true}},  // RGBA: alpha dropped
  };
  for (const auto& c : cases) {
    const Bytes samples = gradient(24, 16, c.channels, c.channels == 4 ? 0 : -1);
    auto file = codec::jpeg::encode(24, 16, c.channels, samples, c.options);
    ASSERT_TRUE(file) << file.error().message();
    ASSERT_GT(file->size(), 18u);
    EXPECT_EQ((*file)[13], c.options.density.unit);
    EXPECT_EQ((*file)[14] * 256 + (*file)[15], c.options.density.x);
    EXPECT_EQ((*file)[16] * 256 + (*file)[17], c.options.density.y);

    auto head = codec::jpeg::header(*file);
    ASSERT_TRUE(head) << head.error().message();
    EXPECT_EQ(head->width, 24u);
    EXPECT_EQ(head->height, 16u);
    EXPECT_EQ(head->components, c.stored);
    EXPECT_EQ(head->space, c.stored == 1 ? codec::jpeg::ColourSpace::Gray : codec::jpeg::ColourSpace::YCbCr);

    auto back = codec::jpeg::decode(*file);
    ASSERT_TRUE(back) << back.error().message();
    ASSERT_EQ(back->pixels.channels, c.stored);
    ASSERT_EQ(back->pixels.data.size(), 24u * 16 * c.stored);
    // Lossy: small errors on average, none large.
    std::uint64_t total = 0;
    int worst = 0;
    for (std::size_t p = 0; p < 24u * 16; ++p)
      for (std::uint32_t k = 0; k < c.stored; ++k) {
        const int d = std::abs(int(back->pixels.data[p * c.stored + k]) - int(samples[p * c.channels + k]));
        total += d;
        worst = std::max(worst, d);
      }
    EXPECT_LT(total, 24u * 16 * c.stored * 3) << c.channels;
    EXPECT_LT(worst, 24) << c.channels;

    auto native = codec::jpeg::decode(*file, {codec::jpeg::Output::Native, std::nullopt});
    ASSERT_TRUE(native);
    EXPECT_EQ(native->pixels.channels, c.stored);
  }
}

TEST(CodecJpeg, DamagedFilesAndLimitsAreErrors) {
  const Bytes samples = gradient(32, 32, 3);
  auto good = codec::jpeg::encode(32, 32, 3, samples, {});
  ASSERT_TRUE(good);
  EXPECT_EQ(codec::jpeg::decode(*good, {codec::jpeg::Output::Converted, 100}).error().kind(),
            codec::CodecError::Kind::NoMemory);
  EXPECT_EQ(codec::jpeg::decode({}).error().message(), "the JPEG file could not be read: Empty input file");
  EXPECT_FALSE(codec::jpeg::header(Bytes{'n', 'o', 't'}).has_value());
  // A damaged file may still decode (the library fills what it lost), but
  // never crashes; a file without its header always fails.
  for (const auto& bad : damaged_forms(*good)) {
    auto r = codec::jpeg::decode(bad);
    if (!r) {
      EXPECT_TRUE(r.error().message().starts_with("the JPEG file could not be read: ")) << r.error().message();
    }
  }
  // Cut inside the headers: nothing to decode.
  EXPECT_FALSE(codec::jpeg::decode(Bytes(good->begin(), good->begin() + 4)).has_value());
  EXPECT_FALSE(codec::jpeg::decode(Bytes(good->begin(), good->begin() + 100)).has_value());
  EXPECT_FALSE(codec::jpeg::encode(4, 4, 2, samples, {}).has_value());
  EXPECT_EQ(codec::jpeg::encode(40, 40, 3, samples, {}).error().message(),
            "the JPEG encoder failed: the samples do not fill an image of 40x40 pixels");
  EXPECT_EQ(codec::jpeg::encode(70000, 1, 1, Bytes(70000), {}).error().kind(), codec::CodecError::Kind::Failed);
}

TEST(CodecTiff, EncodedRgbaReadsBackAsSamplesAndRgba) {
  // Opaque, since libtiff's RGBA reading premultiplies a stored alpha.
  const Bytes rgba = gradient(21, 9, 4, 255);
  auto file = codec::tiff::encode_rgba(21, 9, rgba, 150);
  ASSERT_TRUE(file) << file.error().message();
  EXPECT_EQ(std::string(file->begin(), file->begin() + 2), "II");
  auto reader = codec::tiff::Reader::open(*file);
  ASSERT_TRUE(reader) << reader.error().message();
  const auto page = reader->page();
  EXPECT_EQ(page.width, 21u);
  EXPECT_EQ(page.height, 9u);
  EXPECT_EQ(page.samples_per_pixel, 4);
  EXPECT_EQ(page.bits_per_sample, 8);
  EXPECT_EQ(page.photometric, codec::tiff::photometric::kRgb);
  EXPECT_EQ(page.extra_samples, 1);
  ASSERT_TRUE(page.x_resolution);
  EXPECT_EQ(*page.x_resolution, 150.0);
  auto samples = reader->samples(1 << 20);
  ASSERT_TRUE(samples) << samples.error().message();
  EXPECT_EQ(*samples, rgba);
  auto pixels = reader->rgba(1 << 20);
  ASSERT_TRUE(pixels) << pixels.error().message();
  EXPECT_EQ(pixels->data, rgba);
  EXPECT_EQ(reader->rgba(100).error().kind(), codec::CodecError::Kind::NoMemory);
  EXPECT_FALSE(reader->next_page());
  EXPECT_FALSE(codec::tiff::encode_rgba(2, 2, rgba, 72).has_value());
}

TEST(CodecTiff, DamagedFilesAreErrors) {
  const Bytes rgba = gradient(30, 30, 4, 255);
  auto good = codec::tiff::encode_rgba(30, 30, rgba, 72);
  ASSERT_TRUE(good);
  EXPECT_EQ(codec::tiff::Reader::open(Bytes{'I', 'I', 42, 0}).error().kind(), codec::CodecError::Kind::Damaged);
  EXPECT_TRUE(codec::tiff::Reader::open({}).error().message().starts_with("the TIFF file could not be read"));
  auto forms = cut_forms(*good);
  const auto flipped = damaged_forms(*good);
  forms.insert(forms.end(), flipped.begin(), flipped.end());
  for (const auto& bad : forms) {
    auto reader = codec::tiff::Reader::open(bad);
    if (!reader) {
      EXPECT_TRUE(reader.error().message().starts_with("the TIFF file could not be read")) << reader.error().message();
      continue;
    }
    // Opened: reading the page either works or says why it did not.
    auto samples = reader->samples(1 << 20);
    if (!samples) {
      EXPECT_FALSE(samples.error().message().empty());
    }
    auto pixels = reader->rgba(1 << 20);
    if (!pixels) {
      EXPECT_FALSE(pixels.error().message().empty());
    }
  }
  // The directory sits at the end: a file cut before it cannot be opened.
  EXPECT_FALSE(codec::tiff::Reader::open(Bytes(good->begin(), good->begin() + good->size() / 2)).has_value());
}

// A header that claims 2 x 268435458 pixels, of a depth or compression the
// decoder does not read, is refused before the 2 GiB of pixels are taken:
// with a limit of one byte the answer is still the reason, not the memory.
TEST(CodecBmp, RefusesWhatItCannotReadBeforeTakingThePixels) {
  auto header = [](std::uint16_t bpp, std::uint32_t compression) {
    Bytes b(54, 0);
    auto put = [&](std::size_t at, std::uint32_t v, int bytes) {
      for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put(10, 54, 4);          // pixels right after the header
    put(14, 40, 4);          // an info header
    put(18, 2, 4);           // width
    put(22, 0x10000002, 4);  // height
    put(26, 1, 2);
    put(28, bpp, 2);
    put(30, compression, 4);
    return b;
  };
  struct Case {
    std::uint16_t bpp;
    std::uint32_t compression;
    std::string reason;
  };
  const Case cases[] = {
      {0, 0, "this BMP bit depth isn't supported"},
      {0, 5, "this BMP compression isn't supported"},
      {0, 4, "this BMP compression isn't supported"},
      {0, 1, "the BMP file is damaged"},  // run-length needs 8 bits a pixel
      {0, 2, "the BMP file is damaged"},  // or 4
  };
  for (const auto& c : cases) {
    auto decoded = codec::bmp::decode_rgba(header(c.bpp, c.compression), 1);
    ASSERT_FALSE(decoded.has_value()) << c.bpp << "/" << c.compression;
    EXPECT_EQ(decoded.error(), c.reason) << c.bpp << "/" << c.compression;
  }
}

}  // namespace QUARN_TEST_FILE
