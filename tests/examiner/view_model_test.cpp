// The reader's model in memory, where a terminal would be clumsy: no cell
// ever holds a control character, whatever the file and the keys; going
// back gives the very screen one left; the hits of a whole-guide search
// are bounded; every size down to nothing renders.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dbkd_runner.h"
#include "export_support.h"
#include "view_model.h"

namespace dbk::testing {
namespace {

std::shared_ptr<const GuideBytes> bytes_of(const std::string& text) {
  // The model holds the source, so the bytes live with it.
  struct Owned final : GuideBytes {
    explicit Owned(std::string text) : text_(std::move(text)) {}
    std::size_t size() const override { return text_.size(); }
    std::size_t read(std::size_t offset, Bytes out) const override {
      return MemoryBytes(ConstBytes(reinterpret_cast<const Byte*>(text_.data()), text_.size())).read(offset, out);
    }
    std::string text_;
  };
  return std::make_shared<Owned>(text);
}

ViewKey key(ViewKeyKind kind) { return {kind, 0}; }

void type(ViewModel& model, const std::u32string& text) {
  for (const char32_t c : text) model.handle(key_of_character(c));
}

bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// Every byte from 00h to 1Fh, 7Fh and 9Bh in the title, a menu, a prompt,
// short texts, entry text and see-also names, and in the file's name.
std::string hostile_database(const TempDir& dir) {
  std::string controls;
  for (int c = 1; c < 0x20; ++c)
    if (c != '\r' && c != '\n' && c != 0x1A) controls += static_cast<char>(c);
  controls += "\x7f\x9b";
  const std::string bytes = build_database(
      dir,
      {{"h.txt", "!short: A" + controls + "\r\nText " + controls + " ^a4Fred^n\r\n!seealso: B" + controls +
                     " Nowhere\r\n!short: B" + controls + "\r\nMore \x1b[2J\r\n"}},
      "!name: T\x1b]2;x\x07\r\n!menu: M\x1b[1m\r\n  P\x07  h.ngo\r\n");
  return bytes;
}

TEST(ViewModel, NoCellHoldsAControlCharacterWhateverTheKeys) {
  TempDir dir;
  const std::string bytes = hostile_database(dir);
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"a\x1b[2Jname.ng", bytes_of(bytes)}, {"second.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), true);
  const std::vector<ViewKey> walk = {
      key(ViewKeyKind::down),  key(ViewKeyKind::enter), key(ViewKeyKind::enter), key(ViewKeyKind::right),
      key(ViewKeyKind::enter), key(ViewKeyKind::right), key(ViewKeyKind::enter), key(ViewKeyKind::menu),
      key(ViewKeyKind::down),  key(ViewKeyKind::escape), key(ViewKeyKind::next), key(ViewKeyKind::parent),
      key(ViewKeyKind::search_all), key_of_character(U'e'), key(ViewKeyKind::enter), key(ViewKeyKind::enter),
      key(ViewKeyKind::search), key_of_character(U'x'), key(ViewKeyKind::enter), key(ViewKeyKind::search_next)};
  std::size_t checked = 0;
  for (const ViewKey& step : walk) {
    model.handle(step);
    for (const auto& [rows, columns] : {std::pair<std::size_t, std::size_t>{25, 80}, {43, 132}, {24, 20}}) {
      const ViewGrid grid = model.render(rows, columns);
      ASSERT_EQ(rows * columns, grid.cells.size());
      for (const ViewCell& cell : grid.cells) {
        ASSERT_FALSE(is_control(cell.character)) << "U+" << std::hex << static_cast<unsigned>(cell.character);
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0u);
  EXPECT_FALSE(model.finished());
}

TEST(ViewModel, GoingBackGivesTheScreenOneLeft) {
  TempDir dir;
  std::string source = "!short: Long\r\n";
  for (int line = 1; line <= 60; ++line) source += "Line " + std::to_string(line) + "\r\n";
  source += "!seealso: Other\r\n!short: Other\r\nThe other entry.\r\n";
  const std::string bytes =
      build_database(dir, {{"l.txt", source}}, "!name: Long\r\n!menu: M\r\n  Long  l.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"long.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  const ViewGrid list = model.render(25, 80);
  model.handle(key(ViewKeyKind::enter));
  model.handle(key(ViewKeyKind::page_down));
  model.handle(key(ViewKeyKind::down));
  const ViewGrid scrolled = model.render(25, 80);
  // A page of 22 lines (the see-also bar takes one) and one more.
  EXPECT_NE(std::string::npos, scrolled.row_text(24).find(" Long | Long | line 24 of 60")) << scrolled.row_text(24);
  model.handle(key(ViewKeyKind::enter));  // the see-also name "Other"
  const ViewGrid other = model.render(25, 80);
  EXPECT_EQ("The other entry.", other.row_text(1).substr(0, 16));
  model.handle(key(ViewKeyKind::backspace));
  EXPECT_EQ(scrolled.cells, model.render(25, 80).cells);
  model.handle(key(ViewKeyKind::escape));
  EXPECT_EQ(list.cells, model.render(25, 80).cells);
  // Nowhere further: the screen stays, with a word on the status line.
  model.handle(key(ViewKeyKind::escape));
  const ViewGrid first = model.render(25, 80);
  EXPECT_NE(std::string::npos, first.row_text(24).find("nowhere further back"));
  model.handle(key_of_character(U'q'));
  EXPECT_TRUE(model.finished());
}

TEST(ViewModel, AWholeGuideSearchListsAtMostFiveHundredHits) {
  TempDir dir;
  std::string source = "!short: Many\r\n";
  for (int line = 1; line <= 700; ++line) source += "word " + std::to_string(line) + "\r\n";
  const std::string bytes =
      build_database(dir, {{"w.txt", source}}, "!name: Words\r\n!menu: M\r\n  All  w.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"words.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  model.handle(key(ViewKeyKind::search_all));
  type(model, U"WORD");
  model.handle(key(ViewKeyKind::enter));
  model.handle(key(ViewKeyKind::end));
  const ViewGrid hits = model.render(25, 80);
  EXPECT_NE(std::string::npos, hits.row_text(24).find("500 of 500")) << hits.row_text(24);
  EXPECT_NE(std::string::npos, hits.row_text(23).find("Many: word 500")) << hits.row_text(23);
  model.handle(key(ViewKeyKind::enter));
  const ViewGrid entry = model.render(25, 80);
  EXPECT_NE(std::string::npos, entry.row_text(24).find("line 500 of 700")) << entry.row_text(24);
}

// Menus that dbkl would have cut are shown as it stores them: the bar, a
// pull-down and the status line hold the first 41 characters of each text,
// and the status line says so.
TEST(ViewModel, OversizedMenusAreShownAsDbklStoresThem) {
  std::vector<ShelfGuide> shelf = {{"fat.ng", bytes_of(database_of_oversized_menus(2, 8, 7000, 4))}};
  ViewModel model(std::move(shelf), false);
  const std::string prompt = std::string("Prompt 1-1").append(31, '.');
  const ViewGrid entry = model.render(25, 200);
  EXPECT_NE(std::string::npos, entry.row_text(24).find(" | " + prompt + " | ")) << entry.row_text(24);
  EXPECT_NE(std::string::npos,
            entry.row_text(24).find("menus are shown as dbkl stores them: titles and prompts cut to 41 characters"))
      << entry.row_text(24);
  model.handle(key(ViewKeyKind::menu));
  const ViewGrid menu = model.render(25, 200);
  EXPECT_NE(std::string::npos, menu.row_text(0).find(" Menu 1" + std::string(35, '.') + "  Menu 2")) << menu.row_text(0);
  bool found = false;
  for (std::size_t row = 1; row < 24; ++row) {
    const std::string text = menu.row_text(row);
    EXPECT_EQ(std::string::npos, text.find(prompt + ".")) << text;
    found = found || text.find(prompt) != std::string::npos;
  }
  EXPECT_TRUE(found);
}

TEST(ViewModel, RendersAtEverySizeDownToNothing) {
  TempDir dir;
  const std::string bytes = build_small_database(dir);
  std::vector<ShelfGuide> shelf = {{"small.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  for (const ViewKeyKind kind : {ViewKeyKind::enter, ViewKeyKind::menu}) {
    model.handle(key(kind));
    for (std::size_t rows = 0; rows <= 4; ++rows) {
      for (std::size_t columns = 0; columns <= 12; ++columns) {
        const ViewGrid grid = model.render(rows, columns);
        EXPECT_EQ(rows * columns, grid.cells.size());
      }
    }
  }
}

std::string screens_of(const std::string& bytes) {
  std::vector<ShelfGuide> shelf = {{"guide.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  std::string screens;
  for (const ViewKeyKind kind : {ViewKeyKind::menu, ViewKeyKind::enter, ViewKeyKind::enter}) {
    model.handle(key(kind));
    const ViewGrid grid = model.render(12, 60);
    for (std::size_t row = 0; row < 12; ++row) screens += grid.row_text(row) + "\n";
  }
  return screens;
}

// An EH database is a guide to the viewer as its NG original is, and a
// menu text's space run shows as one space, as readers show it.
TEST(ViewModel, ShowsBothFamiliesAndMenuTextsAsReadersDo) {
  TempDir dir;
  StoredFile file = StoredFile::database(build_small_database(dir));
  const std::string ng = file.bytes();
  file.set_byte(0, 'E');
  file.set_byte(1, 'H');
  EXPECT_TRUE(is_shelf_database(*bytes_of(file.bytes())));
  EXPECT_EQ(screens_of(ng), screens_of(file.bytes()));
  file.set_byte(430, 0xFF);  // "First" made "F", a run of 3, "st"
  file.set_byte(431, 3);
  const std::string screens = screens_of(file.bytes());
  EXPECT_NE(std::string::npos, screens.find("F st")) << screens;
  EXPECT_EQ(std::string::npos, screens.find("F   st")) << screens;
}

}  // namespace
}  // namespace dbk::testing
