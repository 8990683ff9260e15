#include "quarn_forms/read.hpp"

#include <gtest/gtest.h>

#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace {

using namespace quarn_forms;
using Form = quarn_testkit::FormBuilder;
using quarn_testkit::hex_string;

TEST(Read, InheritedAppearanceFlagsAndLimits) {
  Form form;
  auto parent = form.pdf.reserve();
  auto kid = form.pdf.add("<< /Type /Annot /Subtype /Widget /T (k) /Parent " + Form::ref(parent) +
                          " /Rect [0 0 10 10] /MaxLen 0 /Ff 32768.5 >>");
  auto own = form.pdf.add("<< /Type /Annot /Subtype /Widget /T (o) /Parent " + Form::ref(parent) +
                          " /Rect [0 0 10 10] /DA /F#231 /Ff 4096.0 /Q 2 >>");
  form.pdf.set(parent, "<< /T (p) /FT /Tx /Ff 8192 /MaxLen 10 /Kids [" + Form::ref(kid) + " " +
                           Form::ref(own) + "] >>");
  form.fields.push_back(parent);
  form.raw("/T (top) /FT /Tx /TU (Tip)");
  auto doc = form.open("/DA (/Cour 9 Tf 0 g) /Q 1");
  auto fields = read::enumerate(doc).value().fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].full_name, "p.k");
  EXPECT_EQ(fields[0].flags, 8192u) << "a real with a fraction is no flag word";
  EXPECT_EQ(fields[0].max_len, std::nullopt) << "0 removes the inherited limit";
  EXPECT_EQ(fields[0].da, "/Cour 9 Tf 0 g");
  EXPECT_EQ(fields[0].quadding, 1);
  EXPECT_EQ(fields[1].flags, 4096u);
  EXPECT_EQ(fields[1].max_len, std::optional<std::int64_t>(10));
  EXPECT_EQ(fields[1].da, "F#231");
  EXPECT_EQ(fields[1].quadding, 2);
  EXPECT_EQ(fields[2].tooltip, std::optional<std::string>("Tip"));

  Form bare;
  bare.raw("/T (x) /FT /Tx");
  auto plain = bare.open();
  EXPECT_EQ(read::enumerate(plain).value().fields.at(0).da, "/Helv 0 Tf 0 g");
}

TEST(Read, CalculateActions) {
  Form form;
  auto script = form.pdf.add_flate_stream("", "AFSimple_Calculate(\"SUM\", \"a, b\");");
  form.raw("/T (s) /FT /Tx /AA << /C << /S /JavaScript /JS " + Form::ref(script) + " >> >>");
  form.raw("/T (c) /FT /Tx /AA << /C << /JS (event.value = 1;) >> >>");
  form.raw("/T (blank) /FT /Tx /AA << /C << /JS " + hex_string(" \n\t") + " >> >>");
  auto doc = form.open();
  auto fields = read::enumerate(doc).value().fields;
  ASSERT_EQ(fields.size(), 3u);
  EXPECT_EQ(fields[0].actions.calculate,
            (af::Calculate{af::Calculate::Simple{af::SimpleOp::Sum, {"a", "b"}}}));
  EXPECT_TRUE(fields[0].actions.custom.empty());
  EXPECT_TRUE(fields[1].actions.calculate.is_none());
  EXPECT_EQ(fields[1].actions.custom, std::vector<std::string>{"calculate"});
  EXPECT_EQ(fields[1].actions.calculate_script, std::optional<std::string>("event.value = 1;"));
  EXPECT_EQ(fields[2].actions, af::Actions{}) << "a blank script leaves no trace";
}

TEST(Read, NamesAndMessages) {
  EXPECT_EQ(name_text("A#B"), "A#23B");
  EXPECT_EQ(name_bytes("A#23B"), "A#B");
  EXPECT_EQ(name_text("A\xE9 "), "A#E9#20");
  EXPECT_EQ(name_bytes("A#E9#20"), "A\xE9 ");
  EXPECT_EQ(name_bytes("#4g"), "#4g");
  EXPECT_EQ(name_bytes("x#4"), "x#4");
  EXPECT_EQ(name_bytes("#41#42"), "AB");
  EXPECT_EQ(name_text(""), "");

  EXPECT_EQ(FormError::no_field("Total").message(), "there is no field named \"Total\"");
  EXPECT_EQ(FormError::read_only("Sum").message(), "\"Sum\" is read-only");
  EXPECT_EQ(FormError::no_field("a\"b\\c\td\x01").message(),
            "there is no field named \"a\\\"b\\\\c\\td\\u{1}\"");
  EXPECT_EQ(FormError::no_form().message(), "the document has no form fields");
  EXPECT_EQ(FormError::cos(quarn_cos::CosError::missing(4)).message(),
            quarn_cos::CosError::missing(4).message());
  EXPECT_EQ(FormError("plain sentence").kind(), FormError::Kind::Invalid);
}

}  // namespace
