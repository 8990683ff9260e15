#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

#include "quarn_cos/document.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/pdf/metrics.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/command.hpp"

namespace QUARN_TEST_FILE {

namespace qp = quarn_fonts::pdf;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// A literal string's bytes from its token text, parentheses included.
std::vector<std::uint8_t> unescape(std::string_view s) {
  std::vector<std::uint8_t> out;
  s = s.substr(1, s.size() >= 2 ? s.size() - 2 : 0);
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c != '\\' || i + 1 >= s.size()) {
      out.push_back(static_cast<std::uint8_t>(c));
      continue;
    }
    c = s[++i];
    switch (c) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case 'b': out.push_back('\b'); break;
      case 'f': out.push_back('\f'); break;
      case '\r': if (i + 1 < s.size() && s[i + 1] == '\n') ++i; break;
      case '\n': break;
      default:
        if (c >= '0' && c <= '7') {
          int v = 0, k = 0;
          while (k < 3 && i < s.size() && s[i] >= '0' && s[i] <= '7') {
            v = v * 8 + (s[i++] - '0');
            ++k;
          }
          --i;
          out.push_back(static_cast<std::uint8_t>(v));
        } else {
          out.push_back(static_cast<std::uint8_t>(c));
        }
    }
  }
  return out;
}

std::vector<std::uint8_t> string_bytes(const qp::Tok& t) {
  if (const auto* h = std::get_if<qp::Hex>(&t)) return h->bytes;
  if (const auto* w = std::get_if<qp::Word>(&t); w && w->bytes.starts_with("(")) return unescape(w->bytes);
  return {};
}

// The text a page's content shows, decoded through each font's metrics.
std::string page_text(const Document& doc, const Dict& page) {
  auto resources = doc.dict(page.get("Resources") ? *page.get("Resources") : Object());
  std::optional<Dict> fonts;
  if (resources && resources->get("Font")) fonts = doc.dict(*resources->get("Font"));
  std::vector<std::uint8_t> content;
  auto contents = doc.resolve(page.get("Contents") ? *page.get("Contents") : Object());
  std::vector<Object> parts;
  if (const auto* a = contents->as_array()) parts = *a;
  else parts.push_back(*contents);
  for (const auto& p : parts) {
    auto s = doc.resolve(p);
    if (!s->as_stream()) continue;
    auto data = s->as_stream()->decoded_within(1 << 26);
    if (data) {
      content.insert(content.end(), data->begin(), data->end());
      content.push_back('\n');
    }
  }
  std::string out;
  std::optional<qp::Metrics> metrics;
  std::string last_name;
  std::vector<qp::Tok> operands;
  qp::Lexer lexer(content);
  bool in_array = false;
  std::vector<std::vector<std::uint8_t>> array_strings;
  while (auto tok = lexer.next()) {
    if (std::holds_alternative<qp::Open>(*tok)) {
      in_array = true;
      array_strings.clear();
      continue;
    }
    if (std::holds_alternative<qp::Close>(*tok)) {
      in_array = false;
      continue;
    }
    if (in_array) {
      auto b = string_bytes(*tok);
      if (!b.empty()) array_strings.push_back(std::move(b));
      continue;
    }
    const auto* w = std::get_if<qp::Word>(&*tok);
    if (!w || w->bytes.starts_with("(") || w->bytes.starts_with("/") ||
        (!w->bytes.empty() && (std::isdigit(static_cast<unsigned char>(w->bytes[0])) || w->bytes[0] == '-' ||
                               w->bytes[0] == '.' || w->bytes[0] == '+'))) {
      if (w && w->bytes.starts_with("/")) last_name = std::string(w->bytes.substr(1));
      operands.push_back(*tok);
      continue;
    }
    const auto op = w->bytes;
    if (op == "Tf" && fonts && fonts->get(last_name)) {
      if (auto fd = doc.dict(*fonts->get(last_name))) metrics = qp::Metrics::from_dict(doc, *fd);
    } else if ((op == "Tj" || op == "'" || op == "\"") && metrics && !operands.empty()) {
      out += metrics->decode(string_bytes(operands.back()));
    } else if (op == "TJ" && metrics) {
      for (const auto& s : array_strings) out += metrics->decode(s);
    } else if (op == "BI") {
      return out;  // inline image data is not tokenised here
    }
    operands.clear();
    array_strings.clear();
  }
  return out;
}

std::string squeeze(std::string_view s) {
  std::string out;
  for (auto c : qp::decode_utf8(s)) {
    if (c == ' ' || c == '\n' || c == '\r' || c == '\t' || c == '\f' || c == 0xA0) continue;
    qp::append_utf8(out, c);
  }
  return out;
}

}  // namespace

// Plain-Latin pages of the sample corpus: the text their fonts give, read
// in content order, is what an independent extractor prints. (Pages whose
// fonts only carry the program's built-in encoding are left out: their text
// is not read from font programs.)
TEST(CorpusText, PlainLatinPagesMatchIndependentExtractor) {
  const char* files[] = {
      "001-trivial/minimal-document.pdf",
      "002-trivial-libre-office-writer/002-trivial-libre-office-writer.pdf",
      "004-pdflatex-4-pages/pdflatex-4-pages.pdf",
      "006-pdflatex-outline/pdflatex-outline.pdf",
      "013-reportlab-overlay/reportlab-overlay.pdf",
      "016-libre-office-link/libre-office-link.pdf",
      "022-pdfkit/pdfkit.pdf",
  };
  for (const char* rel : files) {
    const auto path = quarn_testkit::corpus_dir() / rel;
    if (!std::filesystem::exists(path)) {
      ADD_FAILURE() << "missing corpus file " << path;
      continue;
    }
    auto bytes = quarn_testkit::read_file(path);
    auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(doc.has_value()) << rel;
    auto catalog = doc->dict(*doc->get(*doc->root()));
    auto pages = doc->dict(*catalog->get("Pages"));
    auto first = doc->resolve(*pages->get("Kids"));
    auto page = doc->dict(first->as_array()->front());
    while (page && page->name("Type") == std::optional<std::string_view>("Pages")) {
      page = doc->dict(doc->resolve(*page->get("Kids"))->as_array()->front());
    }
    ASSERT_TRUE(page.has_value()) << rel;
    const auto ours = squeeze(page_text(*doc, *page));
    const auto theirs = squeeze(quarn_testkit::command_output("pdftotext -q -raw -f 1 -l 1 '" + path.string() + "' -"));
    EXPECT_FALSE(ours.empty()) << rel;
    const auto at = std::mismatch(ours.begin(), ours.end(), theirs.begin(), theirs.end());
    EXPECT_EQ(ours, theirs) << rel << " differs at byte " << (at.first - ours.begin()) << ": ours "
                            << std::string(at.first, std::min(at.first + 40, ours.end())) << " theirs "
                            << std::string(at.second, std::min(at.second + 40, theirs.end()));
  }
}

}  // namespace QUARN_TEST_FILE
