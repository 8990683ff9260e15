// Real forms survive every export and read back with the same field names.

#include <algorithm>
#include <set>

#include <gtest/gtest.h>

#include "quarn_testkit/corpus.hpp"
#include "quarn_xfdf/data.hpp"
#include "quarn_xfdf/fdf.hpp"
#include "quarn_xfdf/xfdf.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_xfdf;

// Collecting into a set drops order and duplicates, so the comparisons below are about which names
// exist, not about their values.
std::set<std::string> names(const std::vector<ValuePair>& pairs) {
  std::set<std::string> out;
  for (const auto& [name, values] : pairs) out.insert(name);
  return out;
}

TEST(Corpus, FormsRoundTrip) {
  int forms = 0;
  for (const auto& file : quarn_testkit::corpus_files()) {
    const auto bytes = quarn_testkit::read_file(file.path);
    auto values = data_values(bytes);
    // An encrypted file must be refused as unreadable instead of giving an empty list, and there
    // is nothing to export from it.
    if (file.encrypted) {
      ASSERT_FALSE(values) << file.name;
      EXPECT_EQ(values.error().kind(), DataError::Kind::Unreadable) << file.name;
      continue;
    }
    ASSERT_TRUE(values) << file.name << ": " << values.error().message();
    // A form dictionary without fields counts in the expectations too, so
    // only files that do hold values are counted here.
    if (file.forms <= 0) {
      EXPECT_TRUE(values->empty()) << file.name;
    }
    if (!values->empty()) ++forms;
    auto document = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    ASSERT_TRUE(document) << file.name;

    const auto fdf = fdf::export_fdf(*document, true, true, file.name);
    ASSERT_TRUE(fdf) << file.name << ": " << fdf.error().message();
    const auto from_fdf = data_values(*fdf);
    ASSERT_TRUE(from_fdf) << file.name << ": " << from_fdf.error().message();
    // FDF must return exactly the same set of names. The XFDF check below runs one way only: each
    // original name has to come back, but extra names would not fail it.
    EXPECT_EQ(names(*from_fdf), names(*values)) << file.name;

    const std::string xfdf = xfdf::export_xfdf(*document, true, true, file.name);
    const auto from_xfdf = data_values(std::vector<std::uint8_t>(xfdf.begin(), xfdf.end()));
    ASSERT_TRUE(from_xfdf) << file.name << ": " << from_xfdf.error().message();
    for (const auto& name : names(*values)) EXPECT_TRUE(names(*from_xfdf).contains(name)) << file.name << ' ' << name;

    const std::string csv = export_data(*document, Format::Csv);
    // The names row and the values row each end in a line break, so even a form without fields
    // gives two. Quoted cells may contain more, hence at least two.
    EXPECT_EQ(std::count(csv.begin(), csv.end(), '\n') >= 2, true) << file.name;
  }
  // With an empty corpus the loop does nothing and the check below would fail, so the test is
  // skipped first. If files exist, at least one must hold values, or the round trips would have
  // proved nothing.
  if (quarn_testkit::corpus_files().empty()) GTEST_SKIP() << "no corpus";
  EXPECT_GT(forms, 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
