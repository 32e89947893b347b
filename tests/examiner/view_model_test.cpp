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

// Copies the text into an object of its own, so the guide stays readable after the caller's string
// is gone, and two calls with the same bytes share nothing.
std::shared_ptr<const GuideBytes> bytes_of(const std::string& text) {
  // The model holds the source, so the bytes live with it.
  struct Owned final : GuideBytes {
    explicit Owned(std::string text) : text_(std::move(text)) {}
    std::size_t size() const override { return text_.size(); }
    std::size_t read(std::size_t offset, Bytes out) const override {
      // The view is built anew for each call and leaves the range handling of offset and out to
      // MemoryBytes.
      return MemoryBytes(ConstBytes(reinterpret_cast<const Byte*>(text_.data()), text_.size())).read(offset, out);
    }
    std::string text_;
  };
  return std::make_shared<Owned>(text);
}

ViewKey key(ViewKeyKind kind) { return {kind, 0}; }

// Sends one key per character and no enter, so a prompt must already be open and the caller still
// has to confirm it.
void type(ViewModel& model, const std::u32string& text) {
  for (const char32_t c : text) model.handle(key_of_character(c));
}

// Covers C0, DEL and C1; U+00A0 is the first character allowed again above 7Fh. A byte 9Bh passed
// on undecoded would land in the C1 range and be caught.
bool is_control(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0); }

// Every byte from 00h to 1Fh, 7Fh and 9Bh in the title, a menu, a prompt,
// short texts, entry text and see-also names, and in the file's name.
std::string hostile_database(const TempDir& dir) {
  std::string controls;
  // CR and LF are left out because they would end the source line the string is put into, and 1Ah
  // because it is the DOS end-of-file character.
  for (int c = 1; c < 0x20; ++c)
    if (c != '\r' && c != '\n' && c != 0x1A) controls += static_cast<char>(c);
  controls += "\x7f\x9b";
  // The see-also name B repeats the second short entry byte for byte, control bytes included, so
  // that link has a target, while "Nowhere" matches no entry.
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
  // The characters after search_all and search are typed into the prompts, so the prompts are also
  // drawn with text in them. No key here quits, which the last check relies on.
  const std::vector<ViewKey> walk = {
      key(ViewKeyKind::down),  key(ViewKeyKind::enter), key(ViewKeyKind::enter), key(ViewKeyKind::right),
      key(ViewKeyKind::enter), key(ViewKeyKind::right), key(ViewKeyKind::enter), key(ViewKeyKind::menu),
      key(ViewKeyKind::down),  key(ViewKeyKind::escape), key(ViewKeyKind::next), key(ViewKeyKind::parent),
      key(ViewKeyKind::search_all), key_of_character(U'e'), key(ViewKeyKind::enter), key(ViewKeyKind::enter),
      key(ViewKeyKind::search), key_of_character(U'x'), key(ViewKeyKind::enter), key(ViewKeyKind::search_next)};
  std::size_t checked = 0;
  for (const ViewKey& step : walk) {
    model.handle(step);
    // The sizes make 2000 + 5676 + 480 = 8156 cells after each key, and the same model state is
    // drawn at all three.
    for (const auto& [rows, columns] : {std::pair<std::size_t, std::size_t>{25, 80}, {43, 132}, {24, 20}}) {
      const ViewGrid grid = model.render(rows, columns);
      ASSERT_EQ(rows * columns, grid.cells.size());
      for (const ViewCell& cell : grid.cells) {
        ASSERT_FALSE(is_control(cell.character)) << "U+" << std::hex << static_cast<unsigned>(cell.character);
        ++checked;
      }
    }
  }
  // Guards against a pass in which the loops looked at no cell at all.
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
  // Kept from before the first key, to be compared cell by cell once the way back has ended here.
  const ViewGrid list = model.render(25, 80);
  model.handle(key(ViewKeyKind::enter));
  model.handle(key(ViewKeyKind::page_down));
  model.handle(key(ViewKeyKind::down));
  const ViewGrid scrolled = model.render(25, 80);
  // A page of 22 lines (the see-also bar takes one) and one more.
  EXPECT_NE(std::string::npos, scrolled.row_text(24).find(" Long | Long | line 24 of 60")) << scrolled.row_text(24);
  model.handle(key(ViewKeyKind::enter));  // the see-also name "Other"
  const ViewGrid other = model.render(25, 80);
  // Row 0 is not part of the text; the entry begins on row 1.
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
  // 700 matching lines, well past the limit of 500, so the list has to be cut.
  for (int line = 1; line <= 700; ++line) source += "word " + std::to_string(line) + "\r\n";
  const std::string bytes =
      build_database(dir, {{"w.txt", source}}, "!name: Words\r\n!menu: M\r\n  All  w.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"words.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  model.handle(key(ViewKeyKind::search_all));
  // Typed in capitals while the source has "word", so the hits also depend on the search ignoring
  // case.
  type(model, U"WORD");
  model.handle(key(ViewKeyKind::enter));
  model.handle(key(ViewKeyKind::end));
  const ViewGrid hits = model.render(25, 80);
  EXPECT_NE(std::string::npos, hits.row_text(24).find("500 of 500")) << hits.row_text(24);
  EXPECT_NE(std::string::npos, hits.row_text(23).find("Many: word 500")) << hits.row_text(23);
  model.handle(key(ViewKeyKind::enter));
  const ViewGrid entry = model.render(25, 80);
  // Opening a hit must lead to its own line, not to the top of the entry.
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
  // The keys add up: the second round opens the menu from wherever enter led.
  for (const ViewKeyKind kind : {ViewKeyKind::enter, ViewKeyKind::menu}) {
    model.handle(key(kind));
    for (std::size_t rows = 0; rows <= 4; ++rows) {
      // With zero rows or columns the product is 0, so the grid must come back empty; the sizes
      // just above leave hardly any room for the frame around the text.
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

namespace dbk::testing {
namespace {

std::string row_of(const ViewGrid& grid, std::size_t row) { return grid.row_text(row); }

// Two guides of one title, each with a long line whose word stands far to
// the right: each hit names its guide's file and shows the word marked,
// within 80 columns.
TEST(ViewModel, HitsShowTheWordsInTheLineAndTellGuidesOfOneTitleApart) {
  TempDir dir;
  const std::string line = std::string(150, 'x') + " needle " + std::string(100, 'y');
  const std::string bytes = build_database(dir, {{"n.txt", "!short: Hay\r\n" + line + "\r\n"}},
                                           "!name: Same\r\n!menu: M\r\n  Hay  n.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"a.ng", bytes_of(bytes)}, {"b.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), true);
  model.handle(key(ViewKeyKind::search_all));
  type(model, U"NEEDLE");
  model.handle(key(ViewKeyKind::enter));
  const ViewGrid hits = model.render(25, 80);
  for (const auto& [row, name] : {std::pair<std::size_t, std::string>{1, "Same (a.ng): Hay: "}, {2, "Same (b.ng): Hay: "}}) {
    const std::string text = row_of(hits, row);
    EXPECT_EQ(" " + name + "\u2026", text.substr(0, name.size() + 4)) << text;
    const std::size_t column = text.find("needle");
    ASSERT_NE(std::string::npos, column) << text;
    // Columns are characters: the one "…" before the word is 3 bytes.
    const std::size_t cell = column - 2;
    for (std::size_t k = 0; k < 6; ++k) EXPECT_EQ(CellRole::hit, hits.at(row, cell + k).role) << text;
    EXPECT_NE(CellRole::hit, hits.at(row, cell - 1).role);
    EXPECT_NE(CellRole::hit, hits.at(row, cell + 6).role);
  }
}

// More see-also names than the bar holds: a mark at its end says that
// more follow, and once the chosen one has moved the bar, a mark at its
// start says that some are before.
TEST(ViewModel, TheSeeAlsoBarMarksNamesOutOfView) {
  TempDir dir;
  std::string names, entries;
  for (int k = 1; k <= 12; ++k) {
    names += " Name" + std::to_string(k);
    entries += "!short: Name" + std::to_string(k) + "\r\nText.\r\n";
  }
  const std::string bytes = build_database(dir, {{"s.txt", "!short: Top\r\nTop.\r\n!seealso:" + names + "\r\n" + entries}},
                                           "!name: Bar\r\n!menu: M\r\n  Top  s.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"bar.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  model.handle(key(ViewKeyKind::enter));
  const std::string first = row_of(model.render(25, 80), 23);
  EXPECT_EQ(" See also:[Name1]", first.substr(0, 17)) << first;
  EXPECT_EQ("\u00BB", first.substr(first.size() - 2)) << first;
  for (int k = 0; k < 11; ++k) model.handle(key(ViewKeyKind::right));
  const std::string last = row_of(model.render(25, 80), 23);
  EXPECT_EQ(" See also:\u00AB", last.substr(0, 12)) << last;
  EXPECT_NE(std::string::npos, last.find("[Name12]")) << last;
  EXPECT_EQ(std::string::npos, last.find("\u00BB")) << last;
}

struct SaveCall {
  std::string path;
  std::string text;
  bool replace = false;
};

// s asks for a name and hands the entry's lines, as shown, in UTF-8, and
// its see-also names to the saver; a name taken is asked about, and only
// y replaces. In a list, s is typed rather than a command.
TEST(ViewModel, SavesAnEntryAsShownAndAsksBeforeReplacing) {
  TempDir dir;
  const std::string bytes = hostile_database(dir);
  ASSERT_FALSE(bytes.empty());
  std::vector<SaveCall> calls;
  bool taken = false;
  const SaveText save = [&](const std::string& path, std::string_view text, bool replace, std::string&) {
    calls.push_back({path, std::string(text), replace});
    return taken && !replace ? SaveOutcome::exists : SaveOutcome::saved;
  };
  std::vector<ShelfGuide> shelf = {{"h.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false, save);
  model.handle(key_of_character(U's'));
  EXPECT_TRUE(calls.empty());
  EXPECT_NE(std::string::npos, model.render(25, 80).row_text(24).find("no line begins with s"));
  model.handle(key(ViewKeyKind::enter));
  model.handle(key_of_character(U's'));
  type(model, U"out \u00E9.txt");
  model.handle(key(ViewKeyKind::enter));
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ("out \xC3\xA9.txt", calls[0].path);
  EXPECT_FALSE(calls[0].replace);
  // The bell shows as code page 437's bullet, ESC as its arrow: text, not
  // control bytes.
  EXPECT_EQ(0u, calls[0].text.rfind("Text ", 0)) << calls[0].text;
  EXPECT_NE(std::string::npos, calls[0].text.find("\xE2\x80\xA2")) << calls[0].text;
  for (const char c : calls[0].text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << calls[0].text;
  EXPECT_NE(std::string::npos, calls[0].text.find("\nSee also: B")) << calls[0].text;
  taken = true;
  for (const char32_t answer : {U'n', U'y'}) {
    model.handle(key_of_character(U's'));
    type(model, U"x");
    model.handle(key(ViewKeyKind::enter));
    EXPECT_NE(std::string::npos, model.render(25, 80).row_text(24).find("x exists; replace it? (y/n)"));
    model.handle(key_of_character(answer));
  }
  ASSERT_EQ(4u, calls.size());
  EXPECT_FALSE(calls[1].replace);
  EXPECT_FALSE(calls[2].replace);
  EXPECT_TRUE(calls[3].replace);
  EXPECT_NE(std::string::npos, model.render(25, 80).row_text(24).find("saved as x"));
}

// A capital finds a line that begins with a command's letter, which,
// typed first, is the command.
TEST(ViewModel, CapitalsGoToLinesThatBeginWithTheLettersOfCommands) {
  TempDir dir;
  const std::string bytes = build_database(
      dir, {{"q.txt", "!short: Apples\r\nA.\r\n!short: Quinces\r\nQ.\r\n!short: Nuts\r\nN.\r\n"}},
      "!name: Fruit\r\n!menu: M\r\n  All  q.ngo\r\n");
  ASSERT_FALSE(bytes.empty());
  std::vector<ShelfGuide> shelf = {{"fruit.ng", bytes_of(bytes)}};
  ViewModel model(std::move(shelf), false);
  type(model, U"Q");
  EXPECT_NE(std::string::npos, model.render(25, 80).row_text(24).find("2 of 3 | typed: q"));
  model.handle(key(ViewKeyKind::home));
  // a goes to Apples; n, typed after it, begins no line with it and so
  // starts again, at Nuts.
  type(model, U"an");
  EXPECT_NE(std::string::npos, model.render(25, 80).row_text(24).find("3 of 3 | typed: n"));
  model.handle(key(ViewKeyKind::up));
  EXPECT_FALSE(model.finished());
  type(model, U"q");
  EXPECT_TRUE(model.finished());
}

// A click on every cell of every screen of a walk, at two sizes: it never
// reads outside what is shown, and F1 help stays on the status line at 80
// columns whatever the message.
TEST(ViewModel, EveryCellTakesAClickAndF1HelpStaysOnTheStatusLine) {
  TempDir dir;
  const std::string bytes = build_small_database(dir);
  for (const auto& [rows, columns] : {std::pair<std::size_t, std::size_t>{25, 80}, {6, 30}}) {
    for (std::size_t row = 0; row < rows; ++row) {
      for (std::size_t column = 0; column < columns; ++column) {
        std::vector<ShelfGuide> shelf = {{"small.ng", bytes_of(bytes)}};
        ViewModel model(std::move(shelf), false);
        for (const ViewKeyKind kind : {ViewKeyKind::enter, ViewKeyKind::menu, ViewKeyKind::help}) {
          model.handle(key(kind));
          (void)model.render(rows, columns);
          model.handle(ViewKey{ViewKeyKind::click, 0, row, column});
          const ViewGrid grid = model.render(rows, columns);
          const std::string status = grid.row_text(rows - 1);
          const bool prompt = status.find("_") != std::string::npos;
          if (columns == 80 && !model.finished() && !prompt) {
            EXPECT_NE(std::string::npos, status.find("F1 help")) << status;
          }
          model.handle(key(ViewKeyKind::wheel_down));
          model.handle(key(ViewKeyKind::wheel_up));
        }
      }
    }
  }
}

}  // namespace
}  // namespace dbk::testing
