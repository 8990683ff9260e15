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

namespace {

namespace fs = std::filesystem;
using quarn_cos::Buffer;
using quarn_cos::document::Document;
using quarn_testkit::PdfBuilder;
using quarn_testkit::r;

// ---- tools ----

bool have(const std::string& tool) { return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0; }

struct Ran {
  int status = -1;
  std::string out;
};

// A shell command's standard output (standard error joined when asked).
Ran run(const std::string& command) {
  Ran ran;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return ran;
  char buf[4096];
  std::size_t n;
  while ((n = fread(buf, 1, sizeof buf, pipe.get())) > 0) ran.out.append(buf, n);
  const int raw = pclose(pipe.release());
  ran.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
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
      std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(all.data()) + body + 2, end - body - 2);
      if (auto inflated = quarn_filters::flate::inflate_raw(data, 64u << 20)) out.append(inflated->begin(), inflated->end());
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

Raster render(const Scratch& s, const std::string& pdf, int page, int dpi, bool annotations) {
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
  (void)s;
  return in ? out : Raster{};
}

// Word boxes as pdftotext -bbox lists them, in page space.
struct Word {
  std::string text;
  double x0, y0, x1, y1;
  bool operator==(const Word&) const = default;
};

std::vector<Word> words(const std::string& pdf, int page, double page_height) {
  const std::string html = run("pdftotext -bbox -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" +
                               pdf + "' - 2>/dev/null")
                               .out;
  static const std::regex word(
      R"(<word xMin="([-0-9.]+)" yMin="([-0-9.]+)" xMax="([-0-9.]+)" yMax="([-0-9.]+)">([^<]*)</word>)");
  std::vector<Word> out;
  for (std::sregex_iterator it(html.begin(), html.end(), word), end; it != end; ++it) {
    const auto& m = *it;
    out.push_back({m[5], std::stod(m[1]), page_height - std::stod(m[4]), std::stod(m[3]), page_height - std::stod(m[2])});
  }
  return out;
}

std::string page_text(const std::string& pdf, int page) {
  return run("pdftotext -f " + std::to_string(page) + " -l " + std::to_string(page) + " '" + pdf + "' - 2>/dev/null").out;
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
    for (std::size_t i = 0; i < png->pixels.data.size(); i += png->pixels.channels) grey.data.push_back(png->pixels.data[i]);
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
    {"SECRETTJ", "CONTROLTJ"},       {"SECRETARRAY", "CONTROLARRAY"}, {"SECRETQUOTE", "CONTROLQUOTE"},
    {"SECRETDQUOTE", "CONTROLDQUOTE"}, {"SECRETCID", "CONTROLCID"},   {"SECRETACTUAL", "CONTROLACTUAL"},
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
// rewrite.
struct ByteToken {
  std::string secret, control;
};
std::vector<ByteToken> byte_tokens() {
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
      for (std::uint32_t r = 0; r < 8; ++r) page[(y + r) * (w / 8) + x / 8] = static_cast<std::uint8_t>(~g[r]);
    }
  return page;
}

struct Fixture {
  Buffer original;   // as built
  Document doc;      // after apply
  Buffer saved;      // full save after apply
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

std::string mesh_vertex(std::string_view x, std::string_view y) { return std::string("\0", 1) + std::string(x) + std::string(y) + "\x80"; }

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture f;
    PdfBuilder b;
    const auto helv = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    const auto cmap = b.add_stream(
        "", "/CIDInit /ProcSet findresource begin 12 dict begin begincmap /CIDSystemInfo << /Registry (Adobe) "
            "/Ordering (UCS) /Supplement 0 >> def /CMapName /Adobe-Identity-UCS def /CMapType 2 def 1 "
            "begincodespacerange <0000> <FFFF> endcodespacerange 1 beginbfrange <0020> <007E> <0020> endbfrange "
            "endcmap CMapName currentdict /CMap defineresource pop end end");
    const auto descriptor = b.add(
        "<< /Type /FontDescriptor /FontName /Helvetica /Flags 32 /FontBBox [-166 -225 1000 931] /ItalicAngle 0 "
        "/Ascent 718 /Descent -207 /CapHeight 718 /StemV 88 >>");
    const auto cid = b.add(
        "<< /Type /Font /Subtype /Type0 /BaseFont /Helvetica /Encoding /Identity-H /ToUnicode " + r(cmap) +
        " /DescendantFonts [<< /Type /Font /Subtype /CIDFontType2 /BaseFont /Helvetica /CIDSystemInfo << /Registry "
        "(Adobe) /Ordering (Identity) /Supplement 0 >> /FontDescriptor " +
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
    const auto flate_part = b.add_flate_stream(image("/Metadata " + r(xmp("SECRETXMPPART")), 16, 8),
                                               rows({{"SECRETPARTIAL001", 4}, {grey16, 2}, {"CONTROLPARTIAL01", 2}}));
    const std::string white16(16, '\xFF');
    const std::string fax_rows = rows({{"SECRETCCITTROW01", 4}, {white16, 2}, {"CONTROLCCITTROW1", 2}});
    auto g4 = quarn_filters::ccitt::encode_g4(
        std::span(reinterpret_cast<const std::uint8_t*>(fax_rows.data()), fax_rows.size()), 128, 8);
    EXPECT_TRUE(g4);
    const auto fax = b.add_stream(image("/Filter /CCITTFaxDecode /DecodeParms << /K -1 /Columns 128 /Rows 8 >>", 128,
                                        8, 1),
                                  g4 ? std::string(g4->begin(), g4->end()) : std::string());
    // JPEG: vertical stripes in the top block (under the mark), horizontal
    // ones in the bottom block.
    Buffer jpeg_samples(16 * 16);
    for (std::uint32_t y = 0; y < 16; ++y)
      for (std::uint32_t x = 0; x < 16; ++x)
        jpeg_samples[y * 16 + x] = (y < 8 ? x % 2 : y % 2) ? 255 : 0;
    quarn_filters::codec::jpeg::EncodeOptions jo;
    jo.quality = 95;
    jo.subsample_chroma = false;
    auto jpeg = quarn_filters::codec::jpeg::encode(16, 16, 1, jpeg_samples, jo);
    EXPECT_TRUE(jpeg);
    const auto dct = b.add_stream(image("/Filter /DCTDecode", 16, 16), jpeg ? std::string(jpeg->begin(), jpeg->end()) : "");
    const auto alpha = b.add_flate_stream(image("", 16, 2), rows({{"SECRETSMASKALPHA", 2}}));
    const auto masked = b.add_flate_stream(image("/SMask " + r(alpha), 16, 2), rows({{"SECRETSMASKBASE1", 2}}));
    const auto alpha_keep = b.add_flate_stream(image("", 16, 2), rows({{"CONTROLSMASKALPH", 2}}));
    const auto masked_keep = b.add_flate_stream(image("/SMask " + r(alpha_keep), 16, 2), rows({{"CONTROLSMASKBAS1", 2}}));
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
        jbig2[i] = b.add_stream(image("/Filter /JBIG2Decode /DecodeParms << /JBIG2Globals " + r(globals) + " >>", 128, 16, 1),
                                std::string((*shared)->pages[i]->begin(), (*shared)->pages[i]->end()));
    }
    const auto axial = [&](const char* x0, const char* x1) {
      return b.add(std::string("<< /ShadingType 2 /ColorSpace /DeviceRGB /Coords [") + x0 + " 0 " + x1 +
                   " 0] /Function << /FunctionType 2 /Domain [0 1] /C0 [1 0 0] /C1 [0 0 1] /N 1 >> /Extend [true "
                   "true] >>");
    };
    // Meshes: 32-bit coordinates whose bytes spell the tokens.
    const auto mesh = [&](const char* decode_x, const char* a, const char* b2, const char* c) {
      return b.add_stream(std::string("/ShadingType 4 /ColorSpace /DeviceGray /BitsPerCoordinate 32 "
                                      "/BitsPerComponent 8 /BitsPerFlag 8 /Decode [") +
                              decode_x + " 400 700 0 1]",
                          mesh_vertex(a, b2) + mesh_vertex(std::string(1, a[0] + 1) + (a + 1), b2) +
                              mesh_vertex(a, c));
    };
    const auto form = b.add_stream(
        "/Type /XObject /Subtype /Form /BBox [0 0 612 792] /Resources << /Font << /F1 " + r(helv) + " >> >>",
        "BT /F1 10 Tf 120 520 Td (SECRETFORM) Tj ET BT /F1 10 Tf 400 520 Td (CONTROLFORM) Tj ET");
    b.add_resources_entry("/Font << /F1 " + r(helv) + " /F0 " + r(cid) + " >> /XObject << /Fm1 " + r(form) +
                          " /Im1 " + r(flate_full) + " /Im2 " + r(flate_keep) + " /Im3 " + r(flate_part) + " /Im4 " +
                          r(fax) + " /Im5 " + r(dct) + " /Im6 " + r(masked) + " /Im7 " + r(masked_keep) +
                          (jbig2[0] ? " /Im8 " + r(jbig2[0]) + " /Im9 " + r(jbig2[1]) : std::string()) +
                          " >> /Shading << /Sh1 " + r(axial("111.777", "151.777")) + " /Sh2 " + r(axial("444.888", "484.888")) + " /Sh3 " +
                          r(mesh("0 612", "QMES", "HSEC", "ISEC")) + " /Sh4 " + r(mesh("350 612", "CMES", "HCTL", "ICTL")) +
                          " >>");

    // Annotations and fields.
    const auto mark = b.add("<< /Type /Annot /Subtype /Redact /Rect [100 400 300 700] /IC [0 0 0] >>");
    const auto note = b.add("<< /Type /Annot /Subtype /Text /Rect [110 580 130 600] /Contents (SECRETNOTE) >>");
    // Replies show in their parent's popup, not on the page.
    const auto reply = b.add("<< /Type /Annot /Subtype /Text /F 2 /Rect [500 700 520 720] /IRT " + r(note) +
                             " /Contents (SECRETREPLY) >>");
    const auto keep_note = b.add("<< /Type /Annot /Subtype /Text /Rect [550 700 570 720] /Contents (CONTROLNOTE) >>");
    const auto widget = [&](const char* name, const char* value, const char* rect) {
      const auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 90 15] /Resources << /Font << /F1 " +
                                       r(helv) + " >> >>",
                                   std::string("/Tx BMC BT /F1 9 Tf 2 4 Td (") + value + ") Tj ET EMC");
      return b.add(std::string("<< /Type /Annot /Subtype /Widget /FT /Tx /F 4 /T (") + name + ") /V (" + value +
                   ") /Rect [" + rect + "] /AP << /N " + r(ap) + " >> >>");
    };
    const auto field = widget("under", "SECRETFIELD", "200 540 290 555");
    const auto keep_field = widget("beside", "CONTROLFIELD", "480 540 570 555");
    b.add_catalog_entry("/AcroForm << /Fields [" + r(field) + " " + r(keep_field) + "] /DA (/Helv 0 Tf 0 g) >>");

    const auto thumb = b.add_flate_stream("/Width 16 /Height 2 /ColorSpace /DeviceGray /BitsPerComponent 8",
                                          rows({{"SECRETTHUMBIMG01", 2}}));

    std::string c =
        "BT /F1 12 Tf 110 680 Td (SECRETTJ) Tj ET BT /F1 12 Tf 400 680 Td (CONTROLTJ) Tj ET\n"
        "BT /F1 12 Tf 110 665 Td [(SECRETAR) -40 (RAY)] TJ ET BT /F1 12 Tf 400 665 Td [(CONTROLAR) -40 (RAY)] TJ ET\n"
        "BT /F1 12 Tf 14 TL 110 650 Td (SECRETQUOTE) ' 1 0 (SECRETDQUOTE) \" ET\n"
        "BT /F1 12 Tf 14 TL 400 650 Td (CONTROLQUOTE) ' 1 0 (CONTROLDQUOTE) \" ET\n"
        "BT /F0 12 Tf 110 605 Td <" + cid_hex("SECRETCID") + "> Tj ET BT /F0 12 Tf 400 605 Td <" +
        cid_hex("CONTROLCID") + "> Tj ET\n"
        "0 0 1 rg 250.123 590.456 20 10 re f 0 1 0 rg 400.789 590.5 20 10 re f\n"
        "q 110 560 40 15 re W n /Sh1 sh Q q 400 560 40 15 re W n /Sh2 sh Q\n"
        "q 180 470 30 30 re W n /Sh3 sh Q q 410 470 30 30 re W n /Sh4 sh Q\n"
        "/Span << /ActualText (SECRETACTUAL) >> BDC BT /F1 12 Tf 110 540 Td (hidden) Tj ET EMC\n"
        "/Span << /ActualText (CONTROLACTUAL) >> BDC BT /F1 12 Tf 400 540 Td (shown) Tj ET EMC\n"
        "/Figure << /MCID 0 >> BDC 0 0 1 rg 260 520 10 10 re f EMC\n"
        "/Figure << /MCID 1 >> BDC 0 1 0 rg 500 520 10 10 re f EMC\n"
        "q 20 0 0 20 110 450 cm /Im1 Do Q q 20 0 0 20 350 450 cm /Im2 Do Q\n"
        "q 20 0 0 20 135 450 cm /Im6 Do Q q 20 0 0 20 375 450 cm /Im7 Do Q\n"
        "q 20 0 0 20 160 450 cm BI /W 16 /H 2 /BPC 8 /CS /G ID " + rows({{"SECRETINLINEIMG1", 2}}) + " EI Q\n"
        "q 20 0 0 20 400 450 cm BI /W 16 /H 2 /BPC 8 /CS /G ID " + rows({{"CONTROLINLINEIM1", 2}}) + " EI Q\n"
        "q 60 0 0 8 185 450 cm /Im8 Do Q q 60 0 0 8 440 450 cm /Im9 Do Q\n"
        "q 40 0 0 80 110 360 cm /Im3 Do Q q 60 0 0 80 160 360 cm /Im4 Do Q q 60 0 0 160 230 320 cm /Im5 Do Q\n"
        "/Fm1 Do\n";
    if (!jbig2[0]) c.erase(c.find("q 60 0 0 8 185"), std::string("q 60 0 0 8 185 450 cm /Im8 Do Q q 60 0 0 8 440 450 cm /Im9 Do Q\n").size());
    const auto tree = b.reserve(), hidden_figure = b.reserve(), shown_figure = b.reserve();
    const auto page_one = b.add_page(c, 612, kPageHeight,
                                     "/Annots [" + r(mark) + " " + r(note) + " " + r(reply) + " " + r(keep_note) + " " +
                                         r(field) + " " + r(keep_field) + "] /StructParents 0 /Thumb " + r(thumb));
    // Structure: a figure under the mark with its Alt, one beside it.
    b.set(hidden_figure, "<< /Type /StructElem /S /Figure /P " + r(tree) + " /Pg " + r(page_one) +
                             " /K 0 /Alt (SECRETALT) >>");
    b.set(shown_figure, "<< /Type /StructElem /S /Figure /P " + r(tree) + " /Pg " + r(page_one) +
                            " /K 1 /Alt (CONTROLALT) >>");
    b.set(tree, "<< /Type /StructTreeRoot /K [" + r(hidden_figure) + " " + r(shown_figure) + "] /ParentTree << /Nums [0 [" +
                    r(hidden_figure) + " " + r(shown_figure) + "]] >> /ParentTreeNextKey 1 >>");
    b.add_catalog_entry("/StructTreeRoot " + r(tree) + " /MarkInfo << /Marked true >>");

    b.add_page("BT /F1 12 Tf 110 660 Td (CONTROLPAGETWO) Tj ET /Fm1 Do");
    f.original = b.build();
    return f;
  }();
  return f;
}

}  // namespace
