/*
 * Compares quarn_xml::name_start_char and quarn_xml::name_char with a table of code points and the
 * answers expected for each. Both predicates run on each row, so a row also pins how the two sets
 * relate: a character that may start a name may also follow, while a digit may only follow.
 */
#include "quarn_xml/names.hpp"

#include <gtest/gtest.h>

#include <cstdint>

namespace QUARN_TEST_FILE {

namespace {

// Each range of name characters at both of its ends and just past them, so
// that a bound moved by one shows.
TEST(XmlNames, StartAndNameCharacters) {
  struct Case {
    char32_t c;
    bool start;  // may begin a name
    bool name;   // may follow the first character
  };
  // The colon is refused by both predicates, although XML itself allows it in names; here a name
  // is one part without its prefix. A bound shows as neighbouring rows: 0x37D passes, 0x37E fails
  // and 0x37F passes again. The surrogates 0xD800 and 0xDFFF and the value 0x110000, past the last
  // code point, must be answered with false too.
  const Case cases[] = {
      {0, false, false},        {' ', false, false},      {'/', false, false},      {':', false, false},
      {';', false, false},      {'@', false, false},      {'A', true, true},        {'Z', true, true},
      {'[', false, false},      {'_', true, true},        {'`', false, false},      {'a', true, true},
      {'z', true, true},        {'{', false, false},      {'-', false, true},       {'.', false, true},
      {'0', false, true},       {'9', false, true},       {0x7F, false, false},     {0xB6, false, false},
      {0xB7, false, true},      {0xB8, false, false},     {0xBF, false, false},     {0xC0, true, true},
      {0xD6, true, true},       {0xD7, false, false},     {0xD8, true, true},       {0xF6, true, true},
      {0xF7, false, false},     {0xF8, true, true},       {0x2FF, true, true},      {0x300, false, true},
      {0x36F, false, true},     {0x370, true, true},      {0x37D, true, true},      {0x37E, false, false},
      {0x37F, true, true},      {0x1FFF, true, true},     {0x2000, false, false},   {0x200B, false, false},
      {0x200C, true, true},     {0x200D, true, true},     {0x200E, false, false},   {0x203E, false, false},
      {0x203F, false, true},    {0x2040, false, true},    {0x2041, false, false},   {0x206F, false, false},
      {0x2070, true, true},     {0x218F, true, true},     {0x2190, false, false},   {0x2BFF, false, false},
      {0x2C00, true, true},     {0x2FEF, true, true},     {0x2FF0, false, false},   {0x3000, false, false},
      {0x3001, true, true},     {0xD7FF, true, true},     {0xD800, false, false},   {0xDFFF, false, false},
      {0xE000, false, false},   {0xF8FF, false, false},   {0xF900, true, true},     {0xFDCF, true, true},
      {0xFDD0, false, false},   {0xFDEF, false, false},   {0xFDF0, true, true},     {0xFFFD, true, true},
      {0xFFFE, false, false},   {0xFFFF, false, false},   {0x10000, true, true},    {0xEFFFF, true, true},
      {0xF0000, false, false},  {0x10FFFF, false, false}, {0x110000, false, false},
  };
  for (const Case& c : cases) {
    // The cast makes the trace a plain number, since a char32_t can't be streamed to a narrow
    // stream in C++20. It prints in decimal, so a failure at 0x37E is reported as 894.
    SCOPED_TRACE(static_cast<std::uint32_t>(c.c));
    EXPECT_EQ(quarn_xml::name_start_char(c.c), c.start);
    EXPECT_EQ(quarn_xml::name_char(c.c), c.name);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
