// The rows of a parameterised table shown by their `name` field: in the
// test's own name, in the test list and in a failure ("where GetParam() =
// ..."), where gtest would otherwise dump a struct as raw bytes.
//
// gtest finds a printer by argument-dependent lookup, so a test file brings
// this one into the namespace of its case type:
//
//   using dbk::testing::PrintTo;
//   INSTANTIATE_TEST_SUITE_P(Table, SomeTest, ::testing::ValuesIn(cases), dbk::testing::case_name);
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <string_view>

namespace dbk::testing {

template <typename Case>
concept NamedCase = requires(const Case& c) { std::string_view(c.name); };

// Chosen over gtest's own byte dump, which takes any type.
template <NamedCase Case>
void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

// The case's name with every character but letters and digits made '_',
// as a test name must be.
inline constexpr auto case_name = []<NamedCase Case>(const ::testing::TestParamInfo<Case>& info) {
  std::string name;
  for (const char c : std::string_view(info.param.name))
    name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  return name;
};

}  // namespace dbk::testing
