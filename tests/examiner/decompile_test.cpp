// dbkd decompile: the source it writes compiles back, with the real dbkc,
// into the same object file byte for byte.
#include <gtest/gtest.h>

#include <filesystem>

#include "dbkd_runner.h"

namespace dbk::testing {
namespace {

// Compiles `object`'s source again as again.txt; the bytes of again.ngo.
std::string compiled_again(const TempDir& dir, const std::string& object) {
  const DbkdRun decompiled = run_dbkd(dir, {"decompile", object});
  EXPECT_EQ(0, decompiled.exit_code) << decompiled.err;
  EXPECT_EQ("", decompiled.err);
  dir.write("again.txt", decompiled.out);
  // The third test below calls this repeatedly with one directory, so an again.ngo from the object
  // before may still be there. Without the removal a compile that wrote nothing would hand back
  // those old bytes.
  std::filesystem::remove(dir / "again.ngo");
  const RunResult compiled = run_tool(tool_path("dbkc"), {"again.txt"}, dir.path());
  // Exit codes 0 and 2 both pass, as for the first compile of a round trip. What decides is the
  // byte comparison that the caller makes with the returned object.
  EXPECT_TRUE(compiled.exit_code == 0 || compiled.exit_code == 2) << compiled.output;
  return dir.read("again.ngo");
}

const struct {
  const char* name;
  std::string source;
} round_trips[] = {
    {"single entry", "Just one entry\r\nof two lines\r\n"},
    {"single entry with see-also names", "Text\r\n!seealso: Name \"Two words\" other.ngo:Topic\r\n"},
    {"empty see-also list", "!short: A\r\nText\r\n!seealso:   \r\n!short: B\r\n"},
    {"names that need quotes",
     "!short: Two words\r\nA\r\n!seealso: \"Two words\" 'Say \"hi\"' '\"quoted' \"x.ngo:y\" Two\r\n"
     "!short: Say \"hi\"\r\nB\r\n"},
    {"external names", "!short: A\r\nText\r\n!seealso: b.ngo:Topic c.ngo:\"Two words\" B.NGO:x d.ngo:\r\n"},
    {"file references", "!short: Here\r\n!file: B.NGO\r\n!short: There\r\n!file: c.ngo rest\r\n!short: Own\r\nText\r\n"},
    {"short entries without text", "!short: A\r\n!short: B\r\n\r\n!short:\r\nC\r\n!short: Last\r\n"},
    {"text before the first short entry", "Lead\r\n\r\n!short: One\r\nText\r\n!seealso: One\r\n"},
    {"empty lines first, behind a comment", "'comment\r\n\r\n\r\nLead\r\n!short: One\r\nText\r\n"},
    {"a single entry of empty lines first", "'comment\r\n\r\nText\r\n"},
    {"quotes at line starts", "!short: A\r\n''one quote\r\n'''two quotes\r\n'a comment\r\nplain\r\n"},
    {"tabs and space runs",
     "!short:\tTabbed\r\nA\tB\t\tC\r\n" + std::string(3, ' ') + "x" + std::string(254, ' ') + "y" +
         std::string(255, ' ') + "z" + std::string(300, ' ') + "end\r\n"},
    {"display codes and code page 437", "!short: ^bBold^b \x82t\xE9\r\n^a1Fcolour ^^ \xB3\xC4\xDB\r\n"},
    {"LF line ends", "!short: A\nText\n!seealso: A\n"},
    // See-also lines the compiler does not store still give references.
    {"external names on lines not stored",
     "!short: A\r\nText\r\n!seealso: A\r\n\r\n!seealso: b.ngo:x\r\n!short: B\r\n!file: q.ngo\r\n\r\n"
     "!seealso: e.ngo:z f.ngo:w\r\n!short: C\r\nText\r\n!seealso: c.ngo:A\r\n\r\n!seealso: d.ngo:y\r\n"},
};

TEST(Decompile, CompilesBackIntoTheSameBytes) {
  for (const auto& test : round_trips) {
    SCOPED_TRACE(test.name);
    TempDir dir;
    dir.write("first.txt", test.source);
    const RunResult compiled = run_tool(tool_path("dbkc"), {"first.txt"}, dir.path());
    ASSERT_TRUE(compiled.exit_code == 0 || compiled.exit_code == 2) << compiled.output;
    // Two empty strings would compare equal, so an object that was not written has to stop the
    // case before the comparison.
    const std::string original = dir.read("first.ngo");
    ASSERT_FALSE(original.empty());
    EXPECT_EQ(hex_dump(original), hex_dump(compiled_again(dir, "first.ngo")));
  }
}

// Round trips cannot show how the source is spelled, since different spellings may give the same
// object. This test pins the text itself.
TEST(Decompile, WritesTheSourceAsTheCompilerReadsIt) {
  TempDir dir;
  // The first tab fills columns 0 to 7 with 8 spaces. "Text  of" then ends at column 16, and the
  // two tabs reach 24 and 32, which gives the 16 spaces before "one". The output also has LF for
  // CR LF and c.ngo for C.NGO, while the doubled quote stays doubled.
  dir.write("a.txt", "!short: One\r\n\tText  of\t\tone\r\n''Quoted\r\n!seealso: \"Two words\" b.ngo:Topic\r\n"
                     "!short: Two words\r\n!file: C.NGO\r\n");
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"a.txt"}, dir.path()).exit_code);
  const DbkdRun run = run_dbkd(dir, {"decompile", "a.ngo"});
  EXPECT_EQ(0, run.exit_code);
  EXPECT_EQ(
      "!short: One\n"
      "        Text  of                one\n"
      "''Quoted\n"
      "!seealso: \"Two words\" b.ngo:Topic\n"
      "!short: Two words\n"
      "!file: c.ngo\n",
      run.out);
}

TEST(Decompile, EveryObjectOfTheExampleAndTheManualCompilesBack) {
  TempDir dir;
  std::filesystem::copy(DBK_EXAMPLE_GUIDE_DIR, dir.path(), std::filesystem::copy_options::recursive);
  ASSERT_EQ(0, run_tool(tool_path("dbkc"), {"*.txt"}, dir.path()).exit_code);
  const std::filesystem::path manual = std::filesystem::path(DBK_MANUAL_DATABASE).parent_path();
  // The paths are gathered before the loop below, which writes object.ngo and again.ngo into one
  // of the folders being listed.
  std::vector<std::filesystem::path> objects;
  for (const std::filesystem::path& folder : {dir.path(), manual}) {
    // The manual's folder may be absent, and directory_iterator would throw on it.
    if (!std::filesystem::exists(folder)) continue;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().extension() == ".ngo") objects.push_back(entry.path());
  }
  // Guards against a loop that passes because it found nothing to compare.
  ASSERT_GE(objects.size(), 3u);
  for (const std::filesystem::path& object : objects) {
    SCOPED_TRACE(object.string());
    // The objects take turns under the one name object.ngo, so the copy has to replace the one
    // before it.
    std::filesystem::copy_file(object, dir / "object.ngo", std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ(dir.read("object.ngo"), compiled_again(dir, "object.ngo"));
  }
}

// The two refusals differ in their exit code: 2 when the command lacks its -o, 1 when the file
// itself is damaged. Standard output stays empty in both, so no partial source reaches a reader.
TEST(Decompile, TakesOnlyASoundObjectFileToStandardOutput) {
  TempDir dir;
  build_small_database(dir);
  const DbkdRun database = run_dbkd(dir, {"decompile", "small.ng"});
  EXPECT_EQ(2, database.exit_code);
  EXPECT_EQ("", database.out);
  EXPECT_EQ("small.ng: error: a database decompiles into a folder: give -o DIR\n", database.err);

  StoredFile object = StoredFile::object(dir.read("a.ngo"));
  // Puts 200 into the count at offset 6 + 4 = 10, the @10 of the message. At 6 bytes a record that
  // asks for 200 * 6 = 1200 bytes, far more than the 22 of the body.
  object.set_word(6 + 4, 200);
  dir.write("hostile.ngo", object.bytes());
  const DbkdRun hostile = run_dbkd(dir, {"decompile", "hostile.ngo"});
  EXPECT_EQ(1, hostile.exit_code);
  EXPECT_EQ("", hostile.out);
  EXPECT_EQ("hostile.ngo: @10: error: count 200 short records need 1200 bytes, the body has 22\n", hostile.err);
}

}  // namespace
}  // namespace dbk::testing
