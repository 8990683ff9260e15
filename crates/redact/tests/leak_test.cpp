// Leak and fidelity checks of applying redaction marks, judged by public
// tools: one page carries a secret token under its mark for every kind of
// content that can hold one, and a control token beside it. After applying
// and a full save no secret may be recovered by text extraction, image
// extraction, an uncompressed rewrite of the file or a plain byte scan,
// every control must survive, and outside the mark the page must render and
// extract exactly as before.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/writer.hpp"
#include "quarn_filters/ccitt.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/flate.hpp"
#include "quarn_filters/jbig2.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_redact/apply.hpp"
#include "quarn_redact/redact.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace fs = std::filesystem;
using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// ---- tools ----

bool have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

struct Ran {
  int status = -1;
  std::string out;
};

// A shell command's standard output (standard error joined when asked).
Ran run(const std::string& command) {
  auto done = quarn_testkit::command_run(command);
  Ran ran;
  ran.out = std::move(done.out);
  ran.status = done.status;
  return ran;
}

// A folder of this process's own: other test processes run beside it.
struct Scratch {
  fs::path dir = fs::temp_directory_path() / ("quarn-leak-" + std::to_string(::getpid()));
  Scratch() { fs::create_directories(dir); }
  ~Scratch() { fs::remove_all(dir); }
  std::string write(const std::string& name, const Buffer& bytes) const {
    const fs::path path = dir / name;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    return path.string();
  }
  std::string path(const std::string& name) const { return (dir / name).string(); }
};

std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::size_t count_of(std::string_view hay, std::string_view needle) {
  std::size_t n = 0;
  for (std::size_t at = hay.find(needle); at != std::string_view::npos; at = hay.find(needle, at + 1)) ++n;
  return n;
}

// Every byte of the file plus every stream body inflated where it inflates:
// what a reader without a PDF parser recovers.
std::string recoverable(const Buffer& file) {
  const std::string all(file.begin(), file.end());
  std::string out = all;
  for (std::size_t at = all.find("stream"); at != std::string::npos; at = all.find("stream", at + 1)) {
    if (at >= 3 && all.compare(at - 3, 3, "end") == 0) continue;
    std::size_t body = at + 6;
    if (body < all.size() && all[body] == '\r') ++body;
    if (body < all.size() && all[body] == '\n') ++body;
    const std::size_t end = all.find("endstream", body);
    if (end == std::string::npos) break;
    if (end > body + 2) {
      std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(all.data()) + body + 2,
                                         end - body - 2);
      if (auto inflated = quarn_filters::flate::inflate_raw(data, 64u << 20))
        out.append(inflated->begin(), inflated->end());
    }
    at = end;
  }
  return out;
}

Buffer full_save(const Document& document) {
  quarn_cos::writer::WriteOptions options;
  options.id_seed = 7;
  auto bytes = quarn_cos::writer::write_full(document, options);
  EXPECT_TRUE(bytes.has_value()) << (bytes ? "" : bytes.error().message());
  return bytes ? *bytes : Buffer{};
}

// A page rendered by pdftoppm as 8-bit RGB, rows from the top.
struct Raster {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgb;
  const std::uint8_t* at(int x, int y) const { return &rgb[(static_cast<std::size_t>(y) * w + x) * 3]; }
};

Raster render(const std::string& pdf, int page, int dpi, bool annotations) {
  const std::string prefix = pdf + ".r" + std::to_string(dpi);
  run("pdftoppm -r " + std::to_string(dpi) + " -f " + std::to_string(page) + " -l " + std::to_string(page) +
      (annotations ? "" : " -hide-annotations") + " -singlefile '" + pdf + "' '" + prefix + "' 2>/dev/null");
  const std::string ppm = slurp(prefix + ".ppm");
  Raster out;
  std::istringstream in(ppm);
  std::string magic;
  int max = 0;
  in >> magic >> out.w >> out.h >> max;
  if (magic != "P6" || max != 255 || out.w <= 0 || out.h <= 0) return {};
  in.get();
  const std::size_t n = static_cast<std::size_t>(out.w) * out.h * 3;
  out.rgb.resize(n);
  in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(n));
  return in ? out : Raster{};
}

// Word boxes as pdftotext -bbox lists them, in page space.
struct Word {
  std::string text;
  double x0, y0, x1, y1;
  bool operator==(const Word&) const = default;
};

std::vector<Word> words(const std::string& pdf, int page, double page_height) {
  const std::string html = run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) +
                               " '" + pdf + "' - 2>/dev/null")
                               .out;
  static const std::regex word(
      R"re(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)re");
  std::vector<Word> out;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    const auto& m = *it;
    out.push_back({m[5], std::stod(m[1]), page_height - std::stod(m[4]), std::stod(m[3]),
                   page_height - std::stod(m[2])});
  }
  return out;
}

std::string page_text(const std::string& pdf, int page) {
  return run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf +
             "' - 2>/dev/null")
      .out;
}

// Every image pdfimages extracts, as 8-bit grey samples (the first channel).
std::vector<quarn_filters::codec::Pixels> extracted_images(const Scratch& s, const std::string& pdf) {
  const std::string prefix = s.path("img");
  run("pdfimages -png '" + pdf + "' '" + prefix + "' 2>/dev/null");
  std::vector<quarn_filters::codec::Pixels> out;
  std::vector<fs::path> files;
  for (const auto& e : fs::directory_iterator(s.dir))
    if (e.path().filename().string().rfind("img-", 0) == 0) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  for (const auto& f : files) {
    const std::string bytes = slurp(f.string());
    auto png = quarn_filters::codec::png::decode(
        std::span(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()), 1u << 28);
    EXPECT_TRUE(png) << f << ": " << (png ? "" : png.error().message());
    fs::remove(f);
    if (!png) continue;
    quarn_filters::codec::Pixels grey{png->pixels.width, png->pixels.height, 1, {}};
    for (std::size_t i = 0; i < png->pixels.data.size(); i += png->pixels.channels)
      grey.data.push_back(png->pixels.data[i]);
    out.push_back(std::move(grey));
  }
  return out;
}

// The samples as a byte string: 8-bit samples as they are, and packed one
// bit a pixel (dark as 0 and, inverted, as 1) so that bilevel rows compare
// with the bytes they were built from.
std::vector<std::string> sample_views(const quarn_filters::codec::Pixels& p) {
  std::vector<std::string> views{std::string(p.data.begin(), p.data.end())};
  if (p.width % 8 != 0) return views;
  std::string packed, inverted;
  for (std::size_t i = 0; i + 8 <= p.data.size(); i += 8) {
    std::uint8_t byte = 0;
    for (int b = 0; b < 8; ++b) byte = static_cast<std::uint8_t>(byte << 1 | (p.data[i + b] >= 128 ? 1 : 0));
    packed.push_back(static_cast<char>(byte));
    inverted.push_back(static_cast<char>(~byte));
  }
  views.push_back(packed);
  views.push_back(inverted);
  return views;
}

// Columns of alternating dark and light (the secret pattern of the JPEG):
// a row with 12 steps of at least 100 in a row. Rows alternating the same
// way (the JPEG's control) are the same test down a column.
bool stripes(const quarn_filters::codec::Pixels& p, bool across) {
  const std::uint32_t lines = across ? p.height : p.width, len = across ? p.width : p.height;
  for (std::uint32_t l = 0; l < lines; ++l) {
    int run_length = 0;
    for (std::uint32_t i = 1; i < len; ++i) {
      auto v = [&](std::uint32_t k) { return across ? p.data[l * p.width + k] : p.data[k * p.width + l]; };
      run_length = std::abs(int(v(i)) - int(v(i - 1))) >= 100 ? run_length + 1 : 0;
      if (run_length >= (across ? 12 : 6)) return true;
    }
  }
  return false;
}

// ---- the fixture ----

// The one mark, in page space, and the page height.
constexpr double kMark[4] = {100, 400, 300, 700};
constexpr double kPageHeight = 792;

struct Token {
  std::string secret, control;
};

// Found by pdftotext on page 1 (secret must go, control must stay).
const std::vector<Token> kTextTokens = {
    {"SECRETTJ", "CONTROLTJ"},         {"SECRETARRAY", "CONTROLARRAY"}, {"SECRETQUOTE", "CONTROLQUOTE"},
    {"SECRETDQUOTE", "CONTROLDQUOTE"}, {"SECRETCID", "CONTROLCID"},     {"SECRETACTUAL", "CONTROLACTUAL"},
    {"SECRETFORM", "CONTROLFORM"},
};

// A token's 2-byte codes as the Identity-H content writes them.
std::string cid_hex(std::string_view text) {
  std::string out;
  static const char digits[] = "0123456789ABCDEF";
  for (unsigned char c : text) out += std::string("00") + digits[c >> 4] + digits[c & 15];
  return out;
}

// Found in the file's bytes (raw and inflated) and in qpdf's uncompressed
// rewrite; an empty control: nothing to keep.
std::vector<Token> byte_tokens() {
  return {
      {"SECRETTJ", "CONTROLTJ"},
      {"SECRETAR", "CONTROLAR"},
      {"SECRETQUOTE", "CONTROLQUOTE"},
      {"SECRETDQUOTE", "CONTROLDQUOTE"},
      {cid_hex("SECRETCID"), ""},  // a kept string may be written back in another form
      {"SECRETACTUAL", "CONTROLACTUAL"},
      {"250.123", "400.789"},
      {"111.777", "444.888"},
      {"QMESHSEC", "CMESHCTL"},
      {"SECRETFLATEIMG01", "CONTROLFLATEIMG1"},
      {"SECRETXMPFULL", "CONTROLXMPFULL"},
      {"SECRETXMPPART", ""},
      {"SECRETSMASKBASE", "CONTROLSMASKBAS"},
      {"SECRETSMASKALPHA", "CONTROLSMASKALPH"},
      {"SECRETINLINEIMG1", "CONTROLINLINEIM1"},
      {"SECRETPARTIAL001", "CONTROLPARTIAL01"},
      {"SECRETFIELD", "CONTROLFIELD"},
      {"SECRETNOTE", "CONTROLNOTE"},
      {"SECRETREPLY", ""},
      {"SECRETALT", "CONTROLALT"},
      {"SECRETTHUMB", ""},
      {"SECRETPIECE", ""},
  };
}

// Found in the samples pdfimages extracts.
const std::vector<Token> kPixelTokens = {
    {"SECRETFLATEIMG01", "CONTROLFLATEIMG1"}, {"SECRETSMASKBASE1", "CONTROLSMASKBAS1"},
    {"SECRETSMASKALPHA", "CONTROLSMASKALPH"}, {"SECRETINLINEIMG1", "CONTROLINLINEIM1"},
    {"SECRETPARTIAL001", "CONTROLPARTIAL01"}, {"SECRETCCITTROW01", "CONTROLCCITTROW1"},
};

std::string rows(std::initializer_list<std::pair<std::string_view, int>> runs) {
  std::string out;
  for (const auto& [row, count] : runs)
    for (int i = 0; i < count; ++i) out += row;
  return out;
}

// A bilevel page of two repeated glyph shapes (1 white), which JBIG2 codes
// as shared symbols.
Buffer glyph_page(std::uint32_t w, std::uint32_t h, std::uint32_t seed) {
  static const std::uint8_t glyphs[2][8] = {{0x00, 0x3C, 0x42, 0x42, 0x7E, 0x42, 0x42, 0x00},
                                            {0x00, 0x7C, 0x42, 0x7C, 0x42, 0x42, 0x7C, 0x00}};
  Buffer page(w / 8 * h, 0xFF);
  for (std::uint32_t y = 0; y + 8 <= h; y += 10)
    for (std::uint32_t x = 0; x + 8 <= w; x += 8) {
      seed = seed * 1103515245u + 12345u;
      if ((seed >> 16) % 4 == 0) continue;
      const auto& g = glyphs[(seed >> 8) % 2];
      for (std::uint32_t r = 0; r < 8; ++r)
        page[(y + r) * (w / 8) + x / 8] = static_cast<std::uint8_t>(~g[r]);
    }
  return page;
}

struct Fixture {
  Buffer original;                       // as built
  Document doc = Document::new_empty();  // after apply
  Buffer saved;                          // full save after apply
  std::string apply_error;
  std::string globals;  // the JBIG2 symbol data both JBIG2 images shared
  Buffer jbig2_secret, jbig2_control;
  std::vector<std::string> page_two_before;
  quarn_cos::object::Object page_two_contents;
};

std::string image(const std::string& extra, std::uint32_t w, std::uint32_t h, int bits = 8) {
  return "/Type /XObject /Subtype /Image /Width " + std::to_string(w) + " /Height " + std::to_string(h) +
         " /BitsPerComponent " + std::to_string(bits) + " /ColorSpace /DeviceGray " + extra;
}

std::string mesh_vertex(std::string_view x, std::string_view y) {
  return std::string("\0", 1) + std::string(x) + std::string(y) + "\x80";
}

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture f;
    PdfBuilder b;
    const auto helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto cmap = b.add_stream(
        "",
        "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
        "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 "
        "begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0020> <007E> <0020> endbfrange "
        "endcmap CMapName currentdict /CMap defineresource pop end end");
    const auto descriptor = b.add(
        "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931] "
        "/ItalicAngle 0 /Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>");
    const auto cid = b.add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /ToUnicode " + r(cmap) +
        " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << "
        "/Registry (Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
        r(descriptor) + " /DW 600 /CIDToGIDMap /Identity >>] >>");

    // Images: tokens as sample rows (16 bytes: 16 grey pixels, or 128
    // bilevel ones).
    const auto xmp = [&](const char* token) {
      return b.add_stream("/Type /Metadata /Subtype /XML",
                          std::string("<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">") + token + "</x:xmpmeta>");
    };
    const auto flate_full = b.add_flate_stream(image("/Metadata " + r(xmp("SECRETXMPFULL")), 16, 4),
                                               rows({{"SECRETFLATEIMG01", 4}}));
    const auto flate_keep = b.add_flate_stream(image("/Metadata " + r(xmp("CONTROLXMPFULL")), 16, 4),
                                               rows({{"CONTROLFLATEIMG1", 4}}));
    // Rows 0-3 lie under the mark, rows 6-7 outside it.
    const std::string grey16(16, '\x80');
    const auto flate_part =
        b.add_flate_stream(image("/Metadata " + r(xmp("SECRETXMPPART")), 16, 8),
                           rows({{"SECRETPARTIAL001", 4}, {grey16, 2}, {"CONTROLPARTIAL01", 2}}));
    const std::string white16(16, '\xFF');
    const std::string fax_rows = rows({{"SECRETCCITTROW01", 4}, {white16, 2}, {"CONTROLCCITTROW1", 2}});
    auto g4 = quarn_filters::ccitt::encode_g4(
        std::span(reinterpret_cast<const std::uint8_t*>(fax_rows.data()), fax_rows.size()), 128, 8);
    EXPECT_TRUE(g4);
    const auto fax = b.add_stream(
        image("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 128 /Rows 8 >>", 128, 8, 1),
        g4 ? std::string(g4->begin(), g4->end()) : std::string());
    // JPEG: vertical stripes in the top block (under the mark), horizontal
    // ones in the bottom block.
    Buffer jpeg_samples(16 * 16);
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x) jpeg_samples[y * 16 + x] = (y < 8 ? x % 2 : y % 2) ? 255 : 0;
    quarn_filters::codec::jpeg::EncodeOptions jo;
    jo.quality = 95;
    jo.subsample_chroma = false;
    auto jpeg = quarn_filters::codec::jpeg::encode(16, 16, 1, jpeg_samples, jo);
    EXPECT_TRUE(jpeg);
    const auto dct = b.add_stream(image("/Filter /DCTDecode", 16, 16),
                                  jpeg ? std::string(jpeg->begin(), jpeg->end()) : "");
    const auto alpha = b.add_flate_stream(image("", 16, 2), rows({{"SECRETSMASKALPHA", 2}}));
    const auto masked =
        b.add_flate_stream(image("/SMask " + r(alpha), 16, 2), rows({{"SECRETSMASKBASE1", 2}}));
    const auto alpha_keep = b.add_flate_stream(image("", 16, 2), rows({{"CONTROLSMASKALPH", 2}}));
    const auto masked_keep =
        b.add_flate_stream(image("/SMask " + r(alpha_keep), 16, 2), rows({{"CONTROLSMASKBAS1", 2}}));
    // Two JBIG2 images sharing one symbol dictionary; the first under the mark.
    f.jbig2_secret = glyph_page(128, 16, 11);
    f.jbig2_control = glyph_page(128, 16, 12);
    const quarn_filters::jbig2::SharedPage in[] = {{f.jbig2_secret, 128, 16}, {f.jbig2_control, 128, 16}};
    auto shared = quarn_filters::jbig2::encode_jbig2_shared(in);
    EXPECT_TRUE(shared && *shared && (*shared)->pages[0] && (*shared)->pages[1]);
    std::uint32_t jbig2[2] = {0, 0};
    if (shared && *shared && (*shared)->pages[0] && (*shared)->pages[1]) {
      f.globals.assign((*shared)->globals.begin(), (*shared)->globals.end());
      const auto globals = b.add_stream("", f.globals);
      for (int i = 0; i < 2; ++i)
        jbig2[i] = b.add_stream(
            image("/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals " + r(globals) + " >>", 128, 16, 1),
            std::string((*shared)->pages[i]->begin(), (*shared)->pages[i]->end()));
    }
    const auto axial = [&](const char* x0, const char* x1) {
      return b.add(
          std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [") + x0 + " 0 " + x1 +
          " 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true "
          "true] >>");
    };
    // Meshes: 32-bit coordinates whose bytes spell the tokens.
    const auto mesh = [&](const char* decode_x, const char* a, const char* b2, const char* c) {
      return b.add_stream(
          std::string("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 32 "
                      "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [") +
              decode_x + " 400 700 0 1]",
          mesh_vertex(a, b2) + mesh_vertex(std::string(1, a[0] + 1) + (a + 1), b2) + mesh_vertex(a, c));
    };
    const auto form = b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " + r(helv) + " >> >>",
        "BT /F1 10 Tf 120 520 Td (SECRETFORM) Tj ET BT /F1 10 Tf 400 520 Td (CONTROLFORM) Tj ET");
    b.add_resources_entry(
        "/Font << /F1 " + r(helv) + " /F0 " + r(cid) + " >> /XObject << /Fm1 " + r(form) + " /Im1 " +
        r(flate_full) + " /Im2 " + r(flate_keep) + " /Im3 " + r(flate_part) + " /Im4 " + r(fax) + " /Im5 " +
        r(dct) + " /Im6 " + r(masked) + " /Im7 " + r(masked_keep) +
        (jbig2[0] ? " /Im8 " + r(jbig2[0]) + " /Im9 " + r(jbig2[1]) : std::string()) +
        " >> /Shading << /Sh1 " + r(axial("111.777", "151.777")) + " /Sh2 " + r(axial("444.888", "484.888")) +
        " /Sh3 " + r(mesh("0 612", "QMES", "HSEC", "ISEC")) + " /Sh4 " +
        r(mesh("350 612", "CMES", "HCTL", "ICTL")) + " >>");

    // Annotations and fields.
    const auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [100 400 300 700] /IC [0 0 0] >>");
    const auto note =
        b.add("<< /Type /Annot /Subtype /Text /Rect [110 580 130 600] /Contents (SECRETNOTE) >>");
    // Replies show in their parent's popup, not on the page.
    const auto reply = b.add("<< /Type /Annot /Subtype /Text /F 2 /Rect [500 700 520 720] /IRT " + r(note) +
                             " /Contents (SECRETREPLY) >>");
    const auto keep_note =
        b.add("<< /Type /Annot /Subtype /Text /Rect [550 700 570 720] /Contents (CONTROLNOTE) >>");
    const auto widget = [&](const char* name, const char* value, const char* rect) {
      const auto ap = b.add_stream(
          "/Type /XObject /Subtype /Form /BBox [0 0 90 15] /Resources << /Font << /F1 " + r(helv) + " >> >>",
          std::string("/Tx BMC BT /F1 9 Tf 2 4 Td (") + value + ") Tj ET EMC");
      return b.add(std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T (") + name + ") /V (" +
                   value + ") /Rect [" + rect + "] /AP << /N " + r(ap) + " >> >>");
    };
    const auto field = widget("under", "SECRETFIELD", "200 540 290 555");
    const auto keep_field = widget("beside", "CONTROLFIELD", "480 540 570 555");
    b.add_catalog_entry("/AcroForm << /Fields [" + r(field) + " " + r(keep_field) +
                        "] /DA (/Helv 0 Tf 0 g) >>");

    const auto thumb = b.add_flate_stream("/Width 16 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                          rows({{"SECRETTHUMBIMG01", 2}}));

    std::string c =
        "BT /F1 12 Tf 110 680 Td (SECRETTJ) Tj ET BT /F1 12 Tf 400 680 Td (CONTROLTJ) Tj ET\n"
        "BT /F1 12 Tf 110 665 Td [(SECRETAR) -40 (RAY)] TJ ET BT /F1 12 Tf 400 665 Td [(CONTROLAR) -40 "
        "(RAY)] TJ ET\n"
        "BT /F1 12 Tf 14 TL 110 650 Td (SECRETQUOTE) ' 1 0 (SECRETDQUOTE) \" ET\n"
        "BT /F1 12 Tf 14 TL 400 650 Td (CONTROLQUOTE) ' 1 0 (CONTROLDQUOTE) \" ET\n"
        "BT /F0 12 Tf 110 605 Td <" +
        cid_hex("SECRETCID") + "> Tj ET BT /F0 12 Tf 400 605 Td <" + cid_hex("CONTROLCID") +
        "> Tj ET\n"
        "0 0 1 rg 250.123 590.456 20 10 re f 0 1 0 rg 400.789 590.5 20 10 re f\n"
        "q 110 560 40 15 re W n /Sh1 sh Q q 400 560 40 15 re W n /Sh2 sh Q\n"
        "q 180 470 30 30 re W n /Sh3 sh Q q 410 470 30 30 re W n /Sh4 sh Q\n"
        "/Span << /ActualText (SECRETACTUAL) >> BDC BT /F1 12 Tf 110 540 Td (hidden) Tj ET EMC\n"
        "/Span << /ActualText (CONTROLACTUAL) >> BDC BT /F1 12 Tf 400 540 Td (shown) Tj ET EMC\n"
        "/Figure << /MCID 0 >> BDC 0 0 1 rg 260 520 10 10 re f EMC\n"
        "/Figure << /MCID 1 >> BDC 0 1 0 rg 500 520 10 10 re f EMC\n"
        "q 20 0 0 20 110 450 cm /Im1 Do Q q 20 0 0 20 350 450 cm /Im2 Do Q\n"
        "q 20 0 0 20 135 450 cm /Im6 Do Q q 20 0 0 20 375 450 cm /Im7 Do Q\n"
        "q 20 0 0 20 160 450 cm BI /W 16 /H 2 /BPC 8 /CS /G ID " +
        rows({{"SECRETINLINEIMG1", 2}}) +
        " EI Q\n"
        "q 20 0 0 20 400 450 cm BI /W 16 /H 2 /BPC 8 /CS /G ID " +
        rows({{"CONTROLINLINEIM1", 2}}) + " EI Q\n" +
        std::string(jbig2[0] ? "q 60 0 0 8 185 450 cm /Im8 Do Q q 60 0 0 8 440 450 cm /Im9 Do Q\n" : "") +
        "q 40 0 0 80 110 360 cm /Im3 Do Q q 60 0 0 80 160 360 cm /Im4 Do Q q 60 0 0 160 230 320 cm /Im5 Do "
        "Q\n"
        "/Fm1 Do\n";
    const auto tree = b.reserve(), hidden_figure = b.reserve(), shown_figure = b.reserve();
    const auto page_one =
        b.add_page(c, 612, kPageHeight,
                   "/Annots [" + r(mark) + " " + r(note) + " " + r(reply) + " " + r(keep_note) + " " +
                       r(field) + " " + r(keep_field) + "] /StructParents 0 /Thumb " + r(thumb) +
                       " /PieceInfo << /Editor << /LastModified (D:20260101) /Private (SECRETPIECE) >> >>");
    // Structure: a figure under the mark with its Alt, one beside it.
    b.set(hidden_figure, "<< /Type /StructElem /S /Figure /P " + r(tree) + " /Pg " + r(page_one) +
                             " /K 0 /Alt (SECRETALT) >>");
    b.set(shown_figure, "<< /Type /StructElem /S /Figure /P " + r(tree) + " /Pg " + r(page_one) +
                            " /K 1 /Alt (CONTROLALT) >>");
    b.set(tree, "<< /Type /StructTreeRoot /K [" + r(hidden_figure) + " " + r(shown_figure) +
                    "] /ParentTree << /Nums [0 [" + r(hidden_figure) + " " + r(shown_figure) +
                    "]] >> /ParentTreeNextKey 1 >>");
    b.add_catalog_entry("/StructTreeRoot " + r(tree) + " /MarkInfo << /Marked true >>");

    // Resources of its own: a shading cut from page 1 would otherwise stay
    // listed in the resources both pages share (see the known case below).
    b.add_page("BT /F1 12 Tf 110 660 Td (CONTROLPAGETWO) Tj ET /Fm1 Do", 612, kPageHeight,
               "/Resources << /Font << /F1 " + r(helv) + " >> /XObject << /Fm1 " + r(form) + " >> >>");
    f.original = b.build();

    f.doc = quarn_testkit::open_document(f.original);
    {
      const auto page_two = quarn_model::pages(f.doc)[1];
      f.page_two_contents = *page_two.dict.get("Contents");
      auto streams = quarn_redact::page_streams(f.doc, page_two.dict, 1);
      EXPECT_TRUE(streams);
      if (streams) f.page_two_before = streams->decoded;
    }
    auto stamped = quarn_redact::apply(f.doc, std::nullopt);
    if (!stamped) {
      f.apply_error = stamped.error().message();
      return f;
    }
    f.saved = full_save(f.doc);
    return f;
  }();
  return f;
}

// The fixture applied, or the test fails with the refusal.
#define REQUIRE_APPLIED(f)                                 \
  ASSERT_TRUE((f).apply_error.empty()) << (f).apply_error; \
  ASSERT_FALSE((f).saved.empty())

bool meets_mark(double x0, double y0, double x1, double y1) {
  return std::min(x1, kMark[2]) > std::max(x0, kMark[0]) && std::min(y1, kMark[3]) > std::max(y0, kMark[1]);
}

// ---- leaks ----

TEST(RedactLeak, NoSecretInTheBytesOfTheSavedFile) {
  const Fixture& f = fixture();
  REQUIRE_APPLIED(f);
  const std::string bytes = recoverable(f.saved);
  const std::string raw(f.saved.begin(), f.saved.end());
  EXPECT_EQ(count_of(raw, "%%EOF"), 1u);
  std::vector<std::pair<std::string, std::string>> views{{"bytes", bytes}};
  if (have("qpdf")) {
    Scratch s;
    const std::string in = s.write("saved.pdf", f.saved), out = s.path("qdf.pdf");
    const Ran ran = run("qpdf --qdf --object-streams=disable '" + in + "' '" + out + "' 2>&1");
    EXPECT_EQ(ran.status, 0) << ran.out;
    views.push_back({"qpdf", slurp(out)});
  }
  const std::string fixture_bytes = recoverable(f.original);
  for (const auto& t : byte_tokens())
    EXPECT_GE(count_of(fixture_bytes, t.secret), 1u) << "fixture: " << t.secret;
  for (const auto& [name, text] : views) {
    SCOPED_TRACE(name);
    for (const auto& t : byte_tokens()) {
      EXPECT_EQ(count_of(text, t.secret), 0u) << "secret " << t.secret;
      if (!t.control.empty()) {
        EXPECT_GE(count_of(text, t.control), 1u) << "control " << t.control;
      }
    }
    // The Identity-H string, however a kept string is written back.
    std::string binary;
    for (char c : std::string("SECRETCID")) binary += std::string(1, '\0') + c;
    EXPECT_EQ(count_of(text, binary), 0u);
    std::string lower = cid_hex("SECRETCID");
    std::transform(lower.begin(), lower.end(), lower.begin(), ::tolower);
    EXPECT_EQ(count_of(text, lower), 0u);
    // The shared form keeps its secret only in the object the unmarked
    // page still draws.
    EXPECT_EQ(count_of(text, "SECRETFORM"), 1u);
    EXPECT_GE(count_of(text, "CONTROLPAGETWO"), 1u);
    // The symbol data the redacted JBIG2 image shared is gone with it.
    if (!f.globals.empty()) {
      EXPECT_EQ(count_of(text, f.globals), 0u);
    }
  }
}

TEST(RedactLeak, NoSecretInExtractedTextOrImages) {
  const Fixture& f = fixture();
  REQUIRE_APPLIED(f);
  if (!have("pdftotext") || !have("pdfimages")) GTEST_SKIP() << "pdftotext or pdfimages is not installed";
  Scratch s;
  const std::string before = s.write("before.pdf", f.original), after = s.write("after.pdf", f.saved);

  // The fixture itself shows every token to the tools.
  const std::string text_before = page_text(before, 1), text = page_text(after, 1);
  for (const auto& t : kTextTokens) {
    EXPECT_NE(text_before.find(t.secret), std::string::npos) << "fixture: " << t.secret;
    EXPECT_EQ(text.find(t.secret), std::string::npos) << "secret " << t.secret;
    EXPECT_NE(text.find(t.control), std::string::npos) << "control " << t.control;
  }
  EXPECT_EQ(text.find("SECRET"), std::string::npos) << text;
  EXPECT_NE(page_text(after, 2).find("SECRETFORM"), std::string::npos) << "the unmarked page draws the form";

  auto found = [&](const std::vector<quarn_filters::codec::Pixels>& images, const std::string& needle) {
    for (const auto& p : images)
      for (const auto& v : sample_views(p))
        if (v.find(needle) != std::string::npos) return true;
    return false;
  };
  auto jbig2_rows = [](const Buffer& page) { return std::string(page.begin() + 16, page.begin() + 16 * 8); };
  auto stripes_in = [](const std::vector<quarn_filters::codec::Pixels>& images, bool across) {
    return std::any_of(images.begin(), images.end(), [&](const auto& p) { return stripes(p, across); });
  };
  const auto images_before = extracted_images(s, before);
  const auto images = extracted_images(s, after);
  for (const auto& t : kPixelTokens) {
    EXPECT_TRUE(found(images_before, t.secret)) << "fixture: " << t.secret;
    EXPECT_FALSE(found(images, t.secret)) << "secret " << t.secret;
    EXPECT_TRUE(found(images, t.control)) << "control " << t.control;
  }
  if (!f.globals.empty()) {
    EXPECT_TRUE(found(images_before, jbig2_rows(f.jbig2_secret)));
    EXPECT_FALSE(found(images, jbig2_rows(f.jbig2_secret))) << "secret JBIG2 image";
    EXPECT_TRUE(found(images, jbig2_rows(f.jbig2_control))) << "control JBIG2 image";
  }
  EXPECT_TRUE(stripes_in(images_before, true));
  EXPECT_FALSE(stripes_in(images, true)) << "the JPEG's part under the mark";
  EXPECT_TRUE(stripes_in(images, false)) << "the JPEG's part beside the mark";
}

// An image the mark covers in part is drawn with a soft mask and with a
// stencil mask: what the masks held under the mark goes with the image's own
// samples there, so no outline of it is left in any stream written.
TEST(RedactLeak, APartlyCoveredImageLosesWhatItsMasksHeldUnderTheMark) {
  PdfBuilder b;
  const std::string grey16(16, '\x80'), white16(16, '\xFF');
  // Rows 0-3 lie under the mark, rows 6-7 outside it.
  const auto soft = b.add_flate_stream(
      image("", 16, 8), rows({{"SECRETSOFTMASK01", 4}, {grey16, 2}, {"CONTROLSOFTMASK1", 2}}));
  const auto stencil = b.add_flate_stream(
      "/Type /XObject /Subtype /Image /Width 128 /Height 8 /ImageMask true",
      rows({{"SECRETSTENCIL001", 4}, {white16, 2}, {"CONTROLSTENCIL01", 2}}));
  const auto soft_masked = b.add_flate_stream(image("/SMask " + r(soft), 16, 8), rows({{grey16, 8}}));
  const auto stencil_masked = b.add_flate_stream(image("/Mask " + r(stencil), 16, 8), rows({{grey16, 8}}));
  b.add_resources_entry("/XObject << /Im1 " + r(soft_masked) + " /Im2 " + r(stencil_masked) + " >>");
  const auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [100 400 300 700] /IC [0 0 0] >>");
  b.add_page("q 40 0 0 80 110 360 cm /Im1 Do Q q 40 0 0 80 200 360 cm /Im2 Do Q", 612, kPageHeight,
             "/Annots [" + r(mark) + "]");
  const Buffer original = b.build();
  Document doc = quarn_testkit::open_document(original);
  auto stamped = quarn_redact::apply(doc, std::nullopt);
  ASSERT_TRUE(stamped) << stamped.error().message();
  const Buffer saved = full_save(doc);
  const std::string bytes = recoverable(saved);
  for (const char* secret : {"SECRETSOFTMASK01", "SECRETSTENCIL001"})
    EXPECT_EQ(count_of(bytes, secret), 0u) << secret;
  if (!have("pdfimages")) GTEST_SKIP() << "pdfimages is not installed";
  Scratch s;
  const auto images_before = extracted_images(s, s.write("before.pdf", original));
  const auto images = extracted_images(s, s.write("after.pdf", saved));
  auto found = [&](const std::vector<quarn_filters::codec::Pixels>& all, const std::string& needle) {
    for (const auto& p : all)
      for (const auto& v : sample_views(p))
        if (v.find(needle) != std::string::npos) return true;
    return false;
  };
  const Token tokens[] = {{"SECRETSOFTMASK01", "CONTROLSOFTMASK1"}, {"SECRETSTENCIL001", "CONTROLSTENCIL01"}};
  for (const Token& t : tokens) {
    EXPECT_TRUE(found(images_before, t.secret)) << "fixture: " << t.secret;
    EXPECT_FALSE(found(images, t.secret)) << "secret " << t.secret;
    EXPECT_TRUE(found(images, t.control)) << "control " << t.control;
  }
}

// A shading cut from under a mark leaves the marked page's resources and the
// resources it shared with an unmarked page that never paints it.
TEST(RedactLeak, AShadingCutFromResourcesAnUnmarkedPageShares) {
  PdfBuilder b;
  const auto mesh = b.add_stream(
      "/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 32 /BitsPerComponent 8 /BitsPerFlag 8 "
      "/Decode [0 "
      "612 400 700 0 1]",
      mesh_vertex("QMES", "HSEC") + mesh_vertex("RMES", "HSEC") + mesh_vertex("QMES", "ISEC"));
  b.add_resources_entry("/Shading << /Sh1 " + r(mesh) + " >>");
  const auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [100 400 300 700] /IC [0 0 0] >>");
  b.add_page("q 180 470 30 30 re W n /Sh1 sh Q", 612, kPageHeight, "/Annots [" + r(mark) + "]");
  b.add_page("0 0 1 rg 10 10 20 20 re f");
  Document doc = quarn_testkit::open_document(b);
  auto stamped = quarn_redact::apply(doc, std::nullopt);
  ASSERT_TRUE(stamped) << stamped.error().message();
  const std::string bytes = recoverable(full_save(doc));
  // The mesh cut from page 1 is unlinked from the Shading resources page 2
  // shares with it, since page 2 never paints it.
  EXPECT_EQ(count_of(bytes, "QMESHSEC"), 0u);
}

// ---- fidelity ----

TEST(RedactFidelity, OutsideTheMarkTheFixtureExtractsAndRendersAsBefore) {
  const Fixture& f = fixture();
  REQUIRE_APPLIED(f);
  Scratch s;
  const std::string before = s.write("before.pdf", f.original), after = s.write("after.pdf", f.saved);

  // The unmarked page keeps its content object and bytes.
  const auto page_two = quarn_model::pages(f.doc)[1];
  EXPECT_EQ(*page_two.dict.get("Contents"), f.page_two_contents);
  auto streams = quarn_redact::page_streams(f.doc, page_two.dict, 1);
  ASSERT_TRUE(streams) << streams.error().message();
  EXPECT_EQ(streams->decoded, f.page_two_before);

  if (have("qpdf")) {
    const Ran check = run("qpdf --check '" + after + "' 2>&1");
    EXPECT_EQ(check.status, 0) << check.out;
  }
  if (have("pdftotext")) {
    std::vector<Word> kept;
    for (const auto& w : words(before, 1, kPageHeight))
      if (!meets_mark(w.x0, w.y0, w.x1, w.y1)) kept.push_back(w);
    const auto now = words(after, 1, kPageHeight);
    ASSERT_EQ(now.size(), kept.size());
    for (std::size_t i = 0; i < now.size(); ++i) EXPECT_EQ(now[i].text, kept[i].text) << i;
    EXPECT_TRUE(now == kept);
    EXPECT_TRUE(words(before, 2, kPageHeight) == words(after, 2, kPageHeight));
  }
  if (!have("pdftoppm")) GTEST_SKIP() << "pdftoppm is not installed";
  for (int page : {1, 2}) {
    SCOPED_TRACE(page);
    const Raster a = render(before, page, 72, true), b = render(after, page, 72, true);
    ASSERT_TRUE(a.w > 0 && a.w == b.w && a.h == b.h);
    std::size_t changed = 0, not_covered = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        // Pixel centres in page space (72 dpi: one pixel a point).
        const double px = x + 0.5, py = kPageHeight - (y + 0.5);
        const bool near =
            page == 1 && px > kMark[0] - 2 && px < kMark[2] + 2 && py > kMark[1] - 2 && py < kMark[3] + 2;
        const bool inside =
            page == 1 && px > kMark[0] + 2 && px < kMark[2] - 2 && py > kMark[1] + 2 && py < kMark[3] - 2;
        if (inside) {
          const auto* p = b.at(x, y);
          if (p[0] != 0 || p[1] != 0 || p[2] != 0) ++not_covered;
        } else if (!near && !std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) {
          if (changed++ < 5) ADD_FAILURE() << "pixel " << x << "," << y << " changed";
        }
      }
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(not_covered, 0u);
  }
}

// Kept glyphs drawn again from rewritten text can land a few thousandths of
// a point away and change antialiased edges by a level or two; anything
// more is a change.
bool changed_beyond_smoothing(const std::uint8_t* a, const std::uint8_t* b) {
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(a[c]) - int(b[c])) > 8) return true;
  return false;
}

// Every real-world file with one mark over the middle of page 1: either a
// refusal with a sentence of its own and the document as it was, or a clean
// file whose page 1 renders as before outside the mark. Content meeting the
// mark goes whole (a glyph, a whole path with all its subpaths), so a change
// may reach past the mark, but only as part of a changed area that reaches
// it.
TEST(RedactFidelity, OneMarkOnEveryCorpusFileChangesNothingApart) {
  using quarn_cos::object::Array;
  using quarn_cos::object::Dict;
  using quarn_cos::object::Object;
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "the corpus is not present";
  const bool tools = have("qpdf") && have("pdftoppm");
  Scratch s;
  std::size_t applied = 0, refused = 0, identical = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted) continue;
    SCOPED_TRACE(file.name);
    auto opened = Document::open(std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(file.path)));
    if (!opened) continue;
    Document doc = std::move(*opened);
    auto pages = quarn_model::pages(doc);
    if (pages.empty()) continue;
    const auto crop = pages[0].crop(doc);
    const double w = crop.x1 - crop.x0, h = crop.y1 - crop.y0;
    const double mark[4] = {crop.x0 + w / 4, crop.y0 + h / 4, crop.x1 - w / 4, crop.y1 - h / 4};
    Dict annot;
    annot.set("Type", Object::name("Annot"));
    annot.set("Subtype", Object::name("Redact"));
    annot.set("Rect", Object(Array{Object(mark[0]), Object(mark[1]), Object(mark[2]), Object(mark[3])}));
    annot.set("IC", Object(Array{Object(0.0), Object(0.0), Object(0.0)}));
    const auto ref = doc.add(Object(std::move(annot)));
    Array list;
    if (const Object* existing = pages[0].dict.get("Annots")) {
      const auto held = doc.resolve(*existing);
      if (const auto* arr = held->as_array()) list = *arr;
    }
    list.push_back(Object(ref));
    ASSERT_TRUE(doc.update_dict(pages[0].id.num, pages[0].id.generation,
                                [&](Dict& d) { d.set("Annots", Object(list)); }));
    const Buffer baseline = full_save(doc);
    auto result = quarn_redact::apply(doc, std::vector<std::size_t>{0});
    if (!result) {
      ++refused;
      EXPECT_FALSE(result.error().message().empty());
      EXPECT_EQ(full_save(doc), baseline) << result.error().message();
      continue;
    }
    ++applied;
    if (!tools) continue;
    const std::string before = s.write("corpus-before.pdf", baseline),
                      after = s.write("corpus-after.pdf", full_save(doc));
    if (run("qpdf --check '" + before + "' >/dev/null 2>&1").status == 0) {
      const Ran check = run("qpdf --check '" + after + "' 2>&1");
      EXPECT_EQ(check.status, 0) << check.out;
    }
    if (pages[0].rotation(doc) != 0) continue;
    const Raster a = render(before, 1, 36, false), b = render(after, 1, 36, false);
    ASSERT_TRUE(a.w > 0 && a.w == b.w && a.h == b.h);
    // Page space to pixels at 36 dpi, the mark grown by 2 pixels.
    const double k = 0.5;
    const int gx0 = int(std::floor((mark[0] - crop.x0) * k)) - 2,
              gx1 = int(std::ceil((mark[2] - crop.x0) * k)) + 2;
    const int gy0 = int(std::floor((crop.y1 - mark[3]) * k)) - 2,
              gy1 = int(std::ceil((crop.y1 - mark[1]) * k)) + 2;
    auto in_grown = [&](int x, int y) { return x >= gx0 && x < gx1 && y >= gy0 && y < gy1; };
    std::vector<std::uint8_t> differs(static_cast<std::size_t>(a.w) * a.h), reached(differs.size());
    std::vector<std::pair<int, int>> queue;
    std::size_t outside = 0;
    for (int y = 0; y < a.h; ++y)
      for (int x = 0; x < a.w; ++x) {
        const std::size_t i = static_cast<std::size_t>(y) * a.w + x;
        differs[i] = changed_beyond_smoothing(a.at(x, y), b.at(x, y));
        if (in_grown(x, y)) {
          reached[i] = 1;
          queue.push_back({x, y});
        } else if (differs[i]) {
          ++outside;
        }
      }
    if (outside == 0) ++identical;
    // Changed pixels outside must join the grown mark through changed ones,
    // across gaps of up to 3 pixels (a kept border line between two cut
    // pieces of one path).
    while (!queue.empty()) {
      const auto [x, y] = queue.back();
      queue.pop_back();
      for (int dy = -4; dy <= 4; ++dy)
        for (int dx = -4; dx <= 4; ++dx) {
          const int nx = x + dx, ny = y + dy;
          if (nx < 0 || ny < 0 || nx >= a.w || ny >= a.h) continue;
          const std::size_t i = static_cast<std::size_t>(ny) * a.w + nx;
          if (reached[i] || !differs[i]) continue;
          reached[i] = 1;
          queue.push_back({nx, ny});
        }
    }
    std::size_t apart = 0;
    int box[4] = {a.w, a.h, -1, -1};
    for (std::size_t i = 0; i < differs.size(); ++i)
      if (differs[i] && !reached[i]) {
        ++apart;
        const int x = int(i % a.w), y = int(i / a.w);
        box[0] = std::min(box[0], x), box[1] = std::min(box[1], y), box[2] = std::max(box[2], x),
        box[3] = std::max(box[3], y);
      }
    EXPECT_EQ(apart, 0u) << apart << " changed pixel(s) away from the mark, within pixels " << box[0] << ","
                         << box[1] << " to " << box[2] << "," << box[3] << " of " << a.w << "x" << a.h
                         << " (grown mark " << gx0 << "," << gy0 << " to " << gx1 << "," << gy1 << ")";
  }
  std::printf("corpus: %zu applied (%zu identical outside the grown mark), %zu refused\n", applied, identical,
              refused);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
