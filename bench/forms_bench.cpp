// Reading the fields of generated forms:
//  - enumerate over a 1,000-field, 50-page form (goal: at most 5 ms);
//  - enumerate over a 5,000-field form, next to
//    `qpdf --json --json-key=acroform` of the same file (a child process, so
//    its time includes process start and the file's read; goal: ours no
//    slower).
//  - one value set with recalculation on a form of 200 fields where a total
//    sums 100 of them (goal: at most 50 ms);
//  - the display pass over 2,000 text widgets without appearances, cold
//    (goal: at most 300 ms, and no slower than `qpdf --generate-appearances`
//    on the same file) and with its cache warm (goal: at most 5 ms).
//   build/<dir>/bench/bench_forms

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_forms/appearances.hpp"
#include "quarn_forms/field_value.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_forms/values.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;

// `fields` text fields spread over `pages` pages, twenty to a column, each
// with a value, a default appearance and a widget on its page.
quarn_testkit::Bytes form(std::size_t fields, std::size_t pages, bool appearances_missing = false,
                          const std::string& extra_field = {}) {
  quarn_testkit::PdfBuilder pdf;
  std::vector<std::uint32_t> page_objects;
  std::vector<std::string> annots(pages);
  std::string list;
  std::vector<std::uint32_t> reserved_pages;
  // Pages and widgets name each other: a widget's /P needs the page's number, and the page's
  // /Annots needs the widgets' numbers. Reserving the page numbers first breaks the circle; the
  // pages are filled in afterwards.
  for (std::size_t p = 0; p < pages; ++p) reserved_pages.push_back(pdf.reserve());
  for (std::size_t i = 0; i < fields; ++i) {
    // Fields are dealt to the pages in turn, and i / pages is the slot on the page. A column takes
    // 40 slots, 16 points apart. With 5,000 fields on 100 pages, field 4000 is slot 40 of page 0:
    // back at y = 700, one column right at x = 220.
    const std::size_t page = i % pages;
    const double y = 700 - static_cast<double>((i / pages) % 40) * 16;
    const double x = 40 + static_cast<double>((i / pages) / 40) * 180;
    // Field and widget are one merged dictionary, so the same number goes into the page's /Annots
    // and the form's /Fields. It carries no /AP of its own; `extra_field` is added to field 0
    // alone.
    auto num = pdf.add("<< /Type /Annot /Subtype /Widget /FT /Tx /T (field" + std::to_string(i) + ") /V (value " +
                       std::to_string(i) + ") /DA (/Helv 10 Tf 0 g) /F 4 /Rect [" + std::to_string(x) + " " +
                       std::to_string(y) + " " + std::to_string(x + 160) + " " + std::to_string(y + 14) +
                       "] /P " + std::to_string(reserved_pages[page]) + " 0 R " + (i == 0 ? extra_field : std::string()) +
                       ">>");
    annots[page] += std::to_string(num) + " 0 R ";
    list += std::to_string(num) + " 0 R ";
  }
  // Reserved because each page names its parent before the tree, which lists the pages, can be
  // written.
  auto tree = pdf.reserve();
  std::string kids;
  for (std::size_t p = 0; p < pages; ++p) {
    pdf.set(reserved_pages[p], "<< /Type /Page /Parent " + std::to_string(tree) +
                                   " 0 R /MediaBox [0 0 612 792] /Annots [" + annots[p] + "] >>");
    kids += std::to_string(reserved_pages[p]) + " 0 R ";
  }
  pdf.set(tree, "<< /Type /Pages /Count " + std::to_string(pages) + " /Kids [" + kids + "] >>");
  auto font = pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
  // /DR ties the name /Helv, used by each field's /DA, to the font object. `appearances_missing`
  // adds only the /NeedAppearances key; the widgets are the same either way.
  auto acro = pdf.add("<< /Fields [" + list + "] /DA (/Helv 0 Tf 0 g) /DR << /Font << /Helv " +
                      std::to_string(font) + " 0 R >> >>" +
                      (appearances_missing ? std::string(" /NeedAppearances true") : std::string()) + " >>");
  auto catalog = pdf.add("<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R /AcroForm " +
                         std::to_string(acro) + " 0 R >>");
  pdf.set_root(catalog);
  return pdf.build();
}

std::shared_ptr<const quarn_cos::Contents> buffer(const quarn_testkit::Bytes& bytes) {
  return std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
}

// The form is built and opened before the loop, so only the reading of the fields is timed.
void enumerate(benchmark::State& state, std::size_t fields, std::size_t pages) {
  auto doc = Document::open(buffer(form(fields, pages)));
  if (!doc) return state.SkipWithError(doc.error().message().c_str());
  std::size_t count = 0;
  for (auto _ : state) {
    auto read = quarn_forms::read::enumerate(*doc);
    count = read->fields.size();
    benchmark::DoNotOptimize(count);
  }
  // Without this check, a read that lost fields would show up as a fast result.
  if (count != fields) state.SkipWithError("the form did not read back whole");
}

void BM_EnumerateThousandFields(benchmark::State& state) { enumerate(state, 1000, 50); }
void BM_EnumerateFiveThousandFields(benchmark::State& state) { enumerate(state, 5000, 100); }

void BM_QpdfAcroformFiveThousandFields(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quarn-bench-" + std::to_string(::getpid()) + "-form.pdf");
  {
    // The inner block ends the stream's life, which flushes and closes the file before qpdf reads
    // it.
    const auto bytes = form(5000, 100);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  const std::string command = "qpdf --json --json-key=acroform '" + path.string() + "' > /dev/null";
  for (auto _ : state) {
    // Any status but 0 counts as failure, so a qpdf run that ends with warnings fails the row too.
    // The break, unlike a return, still reaches the removal of the file.
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("qpdf failed");
      break;
    }
  }
  std::filesystem::remove(path);
}

// field0 is the total of fields 1 to 100.
void BM_SetValueWithRecalculation(benchmark::State& state) {
  std::string names;
  for (int i = 1; i <= 100; ++i) names += (i > 1 ? ", " : "") + std::string("field") + std::to_string(i);
  // The script sits in a PDF literal string, where \( and \) stand for plain parentheses. The /C
  // entry under /AA makes it field 0's calculation, over the list "field1, field2, ..., field100".
  const auto bytes = form(200, 10, false, "/AA << /C << /S /JavaScript /JS (AFSimple_Calculate\\(\"SUM\", \"" +
                                                 names + "\"\\);) >> >> /AP << >>");
  auto doc = Document::open(buffer(bytes));
  if (!doc) return state.SkipWithError(doc.error().message().c_str());
  int n = 0;
  for (auto _ : state) {
    // Each round edits a fresh copy, so changes do not pile up in the opened document. Making the
    // copy is part of the measured time.
    auto copy = *doc;
    // field7 is one of the hundred summed fields, so the total depends on it. The counter gives a
    // new number each round, so no round sets the value of the one before.
    auto set = quarn_forms::values::set_value(copy, "field7", quarn_forms::FieldValue::text(std::to_string(++n)));
    if (!set) return state.SkipWithError(set.error().message().c_str());
  }
}

void BM_AppearancePassCold(benchmark::State& state) {
  auto doc = Document::open(buffer(form(2000, 40, true)));
  if (!doc) return state.SkipWithError(doc.error().message().c_str());
  for (auto _ : state) {
    // Created inside the loop so that each pass starts with an empty cache; moved outside, all
    // passes after the first would measure the cached case.
    quarn_forms::appearances::FieldAppearanceCache cache;
    auto drawn = quarn_forms::appearances::with_field_appearances_cached(*doc, cache);
    if (!drawn) return state.SkipWithError("nothing was drawn");
  }
}

void BM_AppearancePassCached(benchmark::State& state) {
  auto doc = Document::open(buffer(form(2000, 40, true)));
  if (!doc) return state.SkipWithError(doc.error().message().c_str());
  // Filled by one pass before the timing starts and then shared by all rounds, so the loop sees
  // only warm passes.
  quarn_forms::appearances::FieldAppearanceCache cache;
  (void)quarn_forms::appearances::with_field_appearances_cached(*doc, cache);
  for (auto _ : state) {
    auto drawn = quarn_forms::appearances::with_field_appearances_cached(*doc, cache);
    benchmark::DoNotOptimize(drawn);
  }
}

void BM_QpdfGenerateAppearances(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("quarn-bench-" + std::to_string(::getpid()) + "-appearances.pdf");
  {
    // The same arguments as in the two appearance passes above, so all three work on the same
    // form.
    const auto bytes = form(2000, 40, true);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  // The result goes to a second file, which leaves the input without appearances for the next
  // round. Later rounds overwrite that file, and both are removed at the end.
  const std::string command = "qpdf --generate-appearances '" + path.string() + "' '" + path.string() + ".out'";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("qpdf failed");
      break;
    }
  }
  std::filesystem::remove(path);
  std::filesystem::remove(path.string() + ".out");
}

BENCHMARK(BM_SetValueWithRecalculation)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppearancePassCold)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppearancePassCached)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfGenerateAppearances)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateThousandFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnumerateFiveThousandFields)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfAcroformFiveThousandFields)->Unit(benchmark::kMillisecond);

}  // namespace
