// One run, several sources: a source compiles the same after any other as
// it does alone, to the byte, in its object file and in its report.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compiler_test_support.h"

namespace dbk::testing {
namespace {

// Larger than the window, with many entries, internal and external names.
std::string big_list() {
  std::string source;
  for (int i = 0; i < 400; ++i) {
    source += "!short: Topic " + std::to_string(i) + "\r\n";
    source += std::string(150, 'x') + "\r\n";
    // Each quoted name leads one entry ahead, to one not yet read, until entry 399 wraps round to
    // Topic 0. The quotes keep the blank inside a single name.
    source += "!seealso: \"Topic " + std::to_string((i + 1) % 400) + "\" far.ngo:Topic" + std::to_string(i) + "\r\n";
  }
  return source;
}

// Beta leads to a "!file:" entry and Missing to none, so the report carries a warning that must
// also come out the same.
const std::string short_list =
    "!short: Alpha\r\nFirst\r\n!seealso: Beta x.ngo:Beta Missing\r\n"
    "!short: Beta\r\n!file: other.ngo\r\n!short: Gamma\r\nThird\r\n";
// Alpha is an entry of short_list too: short texts left over from that source could give this name
// a target.
const std::string single_entry = "Only text\r\n!seealso: y.ngo:Alpha Alpha\r\n";
const std::string with_errors = "!short: A\r\n!seealso: x\r\n!seealso: y\r\n";
const std::string lone_line_feeds = "!short: A\nText\n!seealso: A z.ngo:A\n";

TEST(SourceIsolation, ASourceCompilesAfterAnotherAsItDoesAlone) {
  const struct {
    const char* name;
    std::string first;
    std::string second;
  } cases[] = {
      {"a big list before a short list", big_list(), short_list},
      {"a big list before a single entry", big_list(), single_entry},
      {"a short list before a single entry", short_list, single_entry},
      {"a single entry before a short list", single_entry, short_list},
      {"a source with errors before a short list", with_errors, short_list},
      {"lone line feeds before a big list", lone_line_feeds, big_list()},
      {"a big list before a big list", big_list(), big_list()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir both;
    both.write("a.txt", c.first);
    both.write("b.txt", c.second);
    // The second source is b.txt in both directories, because the report prints the file name.
    const RunResult after = run_dbkc(both, {"a.txt", "b.txt"});
    TempDir alone;
    alone.write("b.txt", c.second);
    const RunResult by_itself = run_dbkc(alone, {"b.txt"});

    // Without this object file there is nothing to compare against.
    ASSERT_TRUE(alone.exists("b.ngo")) << by_itself.output;
    EXPECT_EQ(hex_dump(alone.read("b.ngo")), hex_dump(both.read("b.ngo")));
    // The banner comes once per run, ahead of the first source, so it is cut off before the report
    // is matched with the end of the longer output.
    const std::string report = by_itself.output.substr(dbkc_banner.size());
    // A shorter output would make the subtraction below wrap round and substr throw.
    ASSERT_GE(after.output.size(), report.size());
    EXPECT_EQ(report, after.output.substr(after.output.size() - report.size()));
  }
}

}  // namespace
}  // namespace dbk::testing
