// Redaction places its marks from page text (the renderer's reading of the
// page) and applies them through the content walk (the editor's reading).
// For every file of the shared collection with text, a word text_find
// finds is marked and applied: the audit then finds nothing under the mark,
// the word is gone from its page and its neighbours are not; and before the
// mark, text_find's box of the word holds the glyphs the paragraph editor's
// text lines give the same word.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cctype>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "quarn_automation/automation.hpp"
#include "quarn_automation/report.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_platform/ascii.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_automation::Automation;
using Json = nlohmann::json;
using Box = std::array<float, 4>;

bool letters(const std::string& s, std::size_t least) {
  return s.size() >= least &&
         std::all_of(s.begin(), s.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; });
}

// No ASCII punctuation or digit: a word of any script.
bool wordlike(const std::string& s) {
  return s.size() >= 2 && std::none_of(s.begin(), s.end(), [](char c) {
           return std::ispunct(static_cast<unsigned char>(c)) != 0 || std::isdigit(static_cast<unsigned char>(c)) != 0;
         });
}

// Without the ASCII punctuation around it ("World!" is "World").
std::string trimmed(std::string s) {
  auto punct = [](char c) { return std::ispunct(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && punct(s.back())) s.pop_back();
  while (!s.empty() && punct(s.front())) s.erase(s.begin());
  return s;
}

bool apart(const std::string& a, const std::string& b) {
  return a.empty() || b.empty() || (a.find(b) == std::string::npos && b.find(a) == std::string::npos);
}

struct Chosen {
  std::size_t page = 0;
  std::string before, word, after;  // a missing neighbour is empty
  Json match;                       // text_find's match of the word between them
};

using quarn_platform::ascii::lower;

// How often `word` occurs in `text`, letter case aside, as text_find counts.
std::size_t occurrences(const std::string& text, const std::string& word) {
  const std::string t = lower(text), w = lower(word);
  std::size_t n = 0;
  for (auto at = t.find(w); at != std::string::npos; at = t.find(w, at + 1)) ++n;
  return n;
}

// A word on glyphs of its own (a glyph that also carries a neighbour's text
// would take the neighbour with it), inside neither neighbour, on the first
// page from `from` that has one: where there is one, a word of four letters
// or more between two words of a line, else any word. text_find's match of
// it is the one at its place in the page's text.
std::optional<Chosen> choose(Automation& a, std::uint64_t id, std::size_t from, std::size_t pages,
                             const std::function<std::vector<Json>(std::size_t, const std::string&)>& hits) {
  for (std::size_t p = from; p < pages; ++p) {
    auto texts = a.page_text_results(id, {p});
    if (!texts || !texts->front()) continue;
    const std::string page_text = texts->front().value()->plain_text();
    for (const bool strict : {true, false}) {
      std::istringstream lines(page_text);
      std::string earlier;  // the page's text before the word, lines joined by spaces
      for (std::string line; std::getline(lines, line); earlier += line + " ") {
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string w; in >> w;) words.push_back(strict ? w : trimmed(w));
        std::string head = earlier;
        for (std::size_t i = 0; i < words.size(); head += words[i] + " ", ++i) {
          const std::string b = i > 0 ? words[i - 1] : "", &w = words[i], n = i + 1 < words.size() ? words[i + 1] : "";
          if (strict ? !letters(w, 4) || !letters(b, 2) || !letters(n, 2) : !wordlike(w)) continue;
          if (!apart(w, b) || !apart(w, n)) continue;
          const auto found = hits(p, w);
          const std::size_t k = occurrences(head, w);
          if (k < found.size() && found[k]["text"] == w && found[k]["rects"].size() == 1)
            return Chosen{p, wordlike(b) ? b : "", w, wordlike(n) ? n : "", found[k]};
        }
      }
    }
  }
  return std::nullopt;
}

bool inside(const Box& inner, const Box& outer, float across, float along) {
  return inner[0] >= outer[0] - along && inner[2] <= outer[2] + along && inner[1] >= outer[1] - across &&
         inner[3] <= outer[3] + across;
}

// One word of the file through the seam, on the first page from `from` with
// a word to choose: none when there is none, else the page it was on and
// whether redaction refused the page as unreadable (it fails closed).
struct Outcome {
  std::size_t page = 0;
  bool refused = false;
};

std::optional<Outcome> through_the_seam(const quarn_testkit::CorpusFile& file, std::size_t from) {
  Automation a;
  a.root = std::filesystem::canonical(file.path.parent_path());
  auto opened = a.call("doc_open", {{"path", file.path.filename().string()}});
  EXPECT_TRUE(opened) << opened.error().message();
  if (!opened) return std::nullopt;
  const int doc = (*opened->front().as_json())["doc"].get<int>();
  const auto id = static_cast<std::uint64_t>(doc);
  auto matches = [&](std::size_t page, const std::string& query) {
    auto found = a.call("text_find", {{"doc", doc}, {"query", query}, {"start_page", page + 1}, {"limit", 10000}});
    std::vector<Json> out;
    if (!found) {
      ADD_FAILURE() << "text_find " << query << ": " << found.error().message();
      return out;
    }
    for (const auto& m : (*found->front().as_json())["matches"])
      if (m["page"].get<std::size_t>() == page + 1) out.push_back(m);
    return out;
  };
  const std::size_t pages = a.session.documents.front().info().pages.size();
  auto chosen = choose(a, id, from, pages, matches);
  if (!chosen) return std::nullopt;
  SCOPED_TRACE("page " + std::to_string(chosen->page + 1) + ": " + chosen->before + " [" + chosen->word + "] " +
               chosen->after);
  Outcome outcome{chosen->page, false};
  const Json& rects = chosen->match["rects"];
  const Box mark{rects[0][0].get<float>(), rects[0][1].get<float>(), rects[0][2].get<float>(),
                 rects[0][3].get<float>()};
  const float height = mark[3] - mark[1];

  // The editor's glyphs of the word, on the displayed page as text_find
  // gives its boxes: there are some, and each one whose centre is in the
  // find box lies inside it.
  const auto& document = a.session.documents.front();
  auto lines = document.text_line_glyphs(chosen->page);
  EXPECT_TRUE(lines) << lines.error().message();
  if (!lines) return outcome;
  std::optional<Box> spanned;  // the editor's glyphs found, together
  for (const auto& line : *lines)
    for (const auto& run : line.runs)
      for (const auto& glyph : run.glyphs) {
        const auto& g = glyph.box;
        const Box view = quarn_automation::json::rect_to_view(
            document.info().pages[chosen->page],
            {static_cast<float>(g[0]), static_cast<float>(g[1]), static_cast<float>(g[2]), static_cast<float>(g[3])});
        const float cx = (view[0] + view[2]) / 2, cy = (view[1] + view[3]) / 2;
        if (cx < mark[0] || cx > mark[2] || cy < mark[1] || cy > mark[3]) continue;
        EXPECT_TRUE(inside(view, mark, 0.35f * height, 1.0f))
            << "editor glyph " << Json(view).dump() << " outside the find box " << Json(mark).dump();
        spanned = spanned ? Box{std::min((*spanned)[0], view[0]), std::min((*spanned)[1], view[1]),
                                std::max((*spanned)[2], view[2]), std::max((*spanned)[3], view[3])}
                          : view;
      }
  EXPECT_TRUE(spanned) << "the editor gives no glyph inside the find box " << Json(mark).dump();
  if (!spanned) return outcome;

  auto count = [&](const std::string& word) { return word.empty() ? 0 : matches(chosen->page, word).size(); };
  const auto word_count = count(chosen->word), before_count = count(chosen->before),
             after_count = count(chosen->after);
  auto marked = a.call("redact_mark", {{"doc", doc}, {"page", chosen->page + 1}, {"rect", Json(mark)}});
  EXPECT_TRUE(marked) << marked.error().message();
  if (!marked) return outcome;
  auto applied = a.call("redact_apply", {{"doc", doc}, {"pages", {chosen->page + 1}}});
  if (!applied && applied.error().message().find("redacted safely") != std::string::npos) {
    outcome.refused = true;
    return outcome;
  }
  EXPECT_TRUE(applied) << applied.error().message();
  if (!applied) return outcome;

  auto audit = a.call("doc_audit_redactions", {{"doc", doc}});
  EXPECT_TRUE(audit) << audit.error().message();
  if (!audit) return outcome;
  for (const auto& f : (*audit->front().as_json())["findings"]) {
    if (f["page"].get<std::size_t>() != chosen->page + 1) continue;
    const Box r{f["rect"][0].get<float>(), f["rect"][1].get<float>(), f["rect"][2].get<float>(),
                f["rect"][3].get<float>()};
    const bool overlaps =
        std::max(r[0], mark[0]) < std::min(r[2], mark[2]) && std::max(r[1], mark[1]) < std::min(r[3], mark[3]);
    EXPECT_FALSE(overlaps) << "the audit finds " << f.dump() << " under the mark";
  }
  EXPECT_EQ(count(chosen->word), word_count - 1);
  EXPECT_EQ(count(chosen->before), before_count);
  EXPECT_EQ(count(chosen->after), after_count);
  return outcome;
}

bool has_text(const quarn_testkit::CorpusFile& file) {
  Automation a;
  a.root = std::filesystem::canonical(file.path.parent_path());
  auto opened = a.call("doc_open", {{"path", file.path.filename().string()}});
  if (!opened) return false;
  const auto& document = a.session.documents.front();
  for (std::size_t p = 0; p < document.info().pages.size(); ++p) {
    auto texts = a.page_text_results(document.id().value, {p});
    if (!texts || !texts->front()) continue;
    const std::string text = texts->front().value()->plain_text();
    if (std::any_of(text.begin(), text.end(), [](char c) { return std::isspace(static_cast<unsigned char>(c)) == 0; }))
      return true;
  }
  return false;
}

TEST(RedactionSeam, AWordFoundIsRemovedAndItsNeighboursStay) {
  std::size_t with_text = 0, through_count = 0;
  std::vector<std::string> passed_over;
  for (const auto& file : quarn_testkit::corpus_files()) {
    if (file.encrypted || !has_text(file)) continue;
    ++with_text;
    SCOPED_TRACE(file.name);
    // A page redaction refuses as unreadable is passed over for the next.
    std::size_t from = 0;
    bool through = false;
    bool refused = false;
    for (int attempt = 0; attempt < 8 && !through; ++attempt) {
      auto outcome = through_the_seam(file, from);
      if (!outcome) break;
      through = !outcome->refused;
      refused = refused || outcome->refused;
      from = outcome->page + 1;
    }
    if (through) ++through_count;
    else
      passed_over.push_back(file.name + (refused ? " (redaction refused the pages it was tried on as unreadable)"
                                                 : " (no word on glyphs of its own)"));
  }
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "the shared collection is not present";
  std::string list;
  for (const auto& name : passed_over) list += "\n  " + name;
  std::printf("%zu of %zu files with text went through the seam; passed over:%s\n", through_count, with_text,
              list.c_str());
  // Redaction fails closed on content it cannot read, and some pages have
  // no word on glyphs of its own: most files still go through.
  EXPECT_GE(through_count + 4, with_text) << list;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
