// dbkd html's search index: the words of every page, in parts by their
// first two characters, and the pages' titles and lines for the snippets.
#include "search_index.h"

#include <algorithm>
#include <charconv>

#include "code_page.h"

namespace dbk {

namespace {

// A part of words is written once it holds about this much, a part of
// pages once it holds this many: both small enough that a query loads
// little more than it shows. The parts not yet written hold at most about
// words_held in all (the largest goes first), so that memory stays flat
// however many words a database has.
constexpr std::size_t word_part_size = 16 * 1024;
constexpr std::size_t words_held = 1024 * 1024;
constexpr std::uint32_t pages_per_part = 64;
// Title places above this are told as this: late in a long title.
constexpr std::uint32_t last_title_place = 15;

bool is_word_character(char32_t c) {
  if ((c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9')) return true;
  if (c == 0xAA || c == 0xB5 || c == 0xBA) return true;
  if (c >= 0xC0 && c <= 0x24F) return c != 0xD7 && c != 0xF7;
  return c >= 0x370 && c <= 0x3FF;
}

char ascii_lower(char32_t c) { return static_cast<char>(c >= U'A' && c <= U'Z' ? c - U'A' + U'a' : c); }

bool is_hex_digit(char32_t c) { return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'F'); }

// A word as the index holds it. A number as the interrupt list writes one,
// upper-case hexadecimal digits and a lower-case h, loses the h; at least
// a digit or two characters before it, so that "Ah" stays a word.
void index_word(std::u32string_view word, std::string& out) {
  std::u32string_view kept = word;
  if (word.size() >= 2 && word.back() == U'h') {
    const std::u32string_view head = word.substr(0, word.size() - 1);
    bool hex = true, digit = false;
    for (const char32_t c : head) {
      hex = hex && is_hex_digit(c);
      digit = digit || (c >= U'0' && c <= U'9');
    }
    if (hex && (digit || head.size() >= 2)) kept = head;
  }
  // Room for one byte a character, ASCII being most words; only the
  // others grow it.
  out.resize(kept.size());
  std::size_t length = 0;
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const char32_t c = kept[i];
    if (c >= 0x80) break;
    out[length++] = ascii_lower(c);
  }
  if (length == kept.size()) return;
  out.resize(length);
  for (const char32_t c : kept.substr(length)) {
    if (c < 0x80)
      out += ascii_lower(c);
    else
      append_utf8(out, c);
  }
}

// Calls `visit` with each word of `text` as the index holds it, made in
// `word`, which is reused from word to word.
template <typename Visit>
void for_each_search_word(std::u32string_view text, std::string& word, Visit&& visit) {
  std::size_t start = 0;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i < text.size() && is_word_character(text[i])) continue;
    if (i > start) {
      index_word(text.substr(start, i - start), word);
      visit(static_cast<const std::string&>(word));
    }
    start = i + 1;
  }
}

void append_number(std::string& out, std::uint32_t number) {
  char digits[10];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  out.append(digits, end);
}

bool is_ascii_word_byte(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

// The part a word is in: its first two characters where both are ASCII,
// the first and "_" where only that one is, and "_" and the hexadecimal
// of the first character's first two bytes of UTF-8 otherwise. File names
// of lower-case ASCII alone, which no file system folds together.
void part_key(const std::string& word, std::string& key) {
  static constexpr char hex[] = "0123456789abcdef";
  key.clear();
  if (is_ascii_word_byte(word[0])) {
    key += word[0];
    if (word.size() > 1) key += is_ascii_word_byte(word[1]) ? word[1] : '_';
    return;
  }
  key += '_';
  for (std::size_t i = 0; i < 2 && i < word.size(); ++i) {
    const auto byte = static_cast<unsigned char>(word[i]);
    key += hex[byte >> 4];
    key += hex[byte & 0x0F];
  }
}

// Characters as a snippet shows them: runs of blanks as one, none at the
// ends.
void append_collapsed(std::u32string& line, bool& blank, std::u32string_view text) {
  for (const char32_t c : text) {
    if (c == U' ' || c == U'\t') {
      blank = !line.empty();
      continue;
    }
    if (blank) line += U' ';
    blank = false;
    line += c;
  }
}

void snippet_line(const std::vector<TextRun>& runs, std::u32string& line) {
  line.clear();
  bool blank = false;
  for (const TextRun& run : runs) append_collapsed(line, blank, run.text);
}

}  // namespace

std::vector<std::string> search_words(std::u32string_view text) {
  std::vector<std::string> words;
  std::string word;
  for_each_search_word(text, word, [&](const std::string& made) { words.push_back(made); });
  return words;
}

void SearchIndex::begin_page(const std::string& name, std::u32string_view title) {
  name_ = name;
  title_ = title;
  shown_title_.clear();
  bool blank = false;
  append_collapsed(shown_title_, blank, title);
  std::uint32_t place = 0;
  for_each_search_word(title, word_, [&](const std::string& word) {
    place = std::min(place + 1, last_title_place);
    if (places_.find(word) != places_.end()) return;
    const auto at = places_.try_emplace(word).first;
    at->second.title_place = place;
    order_.push_back(&*at);
  });
}

void SearchIndex::add_line(const std::vector<TextRun>& runs) {
  std::u32string& line = line_;
  snippet_line(runs, line);
  // A line that the title begins with (the converted interrupt list heads
  // each entry with "Int 21 4C-- [U-]") would show the title again: the
  // words' first lines are looked for after it.
  const bool title_again = !line.empty() && shown_title_.starts_with(line);
  bool stored = false;
  for_each_search_word(line, word_, [&](const std::string& word) {
    // Looked up before it is copied: most words of a page come again.
    auto at = places_.find(word);
    if (at == places_.end()) {
      at = places_.try_emplace(word).first;
      order_.push_back(&*at);
    }
    if (title_again || at->second.line != 0) return;
    if (!stored) {
      // Only a line that holds a word first is kept: the snippet shows the
      // line of the first match.
      stored = true;
      ++stored_lines_;
      if (!lines_.empty()) lines_ += ',';
      lines_ += json_string(utf8_text(line));
    }
    at->second.line = stored_lines_;
  });
}

bool SearchIndex::end_page() {
  const std::uint32_t page = pages_++;
  page_records_ += '[';
  page_records_ += json_string(name_);
  page_records_ += ',';
  page_records_ += json_string(utf8_text(title_));
  page_records_ += ",[";
  page_records_ += lines_;
  page_records_ += "]],\n";
  std::string& key = key_;
  for (const auto* entry : order_) {
    const std::string& word = entry->first;
    const Place& place = entry->second;
    part_key(word, key);
    auto part_at = parts_.find(key);
    if (part_at == parts_.end()) part_at = parts_.try_emplace(key).first;
    Part& part = part_at->second;
    auto word_at = part.words.find(word);
    if (word_at == part.words.end()) word_at = part.words.try_emplace(word).first;
    Postings& postings = word_at->second;
    const std::size_t before = postings.numbers.size();
    if (before != 0) postings.numbers += ',';
    append_number(postings.numbers, page - postings.last_page);
    postings.numbers += ',';
    append_number(postings.numbers, place.line * 16 + place.title_place);
    postings.last_page = page;
    const std::size_t added = postings.numbers.size() - before + (before == 0 ? word.size() + 6 : 0);
    part.size += added;
    held_ += added;
    if (part.size >= word_part_size && !flush_part(part_at->first, part)) return false;
  }
  while (held_ > words_held) {
    auto largest = parts_.begin();
    for (auto at = parts_.begin(); at != parts_.end(); ++at)
      if (at->second.size > largest->second.size) largest = at;
    if (!flush_part(largest->first, largest->second)) return false;
  }
  places_.clear();
  order_.clear();
  lines_.clear();
  stored_lines_ = 0;
  if (pages_ % pages_per_part == 0) return flush_pages();
  return true;
}

bool SearchIndex::flush_part(const std::string& key, Part& part) {
  if (part.words.empty()) return true;
  const std::string chunk = std::to_string(++part.chunks);
  // The words go out in order, which the hash table does not keep.
  std::vector<const std::pair<const std::string, Postings>*> sorted;
  sorted.reserve(part.words.size());
  for (const auto& entry : part.words) sorted.push_back(&entry);
  std::sort(sorted.begin(), sorted.end(), [](const auto* a, const auto* b) { return a->first < b->first; });
  std::string text;
  text.reserve(part.size + key.size() + 32);
  text += "dbkSearch.part(\"";
  text += key;
  text += "\",";
  text += chunk;
  text += ",{\n";
  for (const auto* entry : sorted) {
    text += json_string(entry->first);
    text += ":[";
    text += entry->second.numbers;
    text += "],\n";
  }
  text += "});\n";
  part.words.clear();
  held_ -= part.size;
  part.size = 0;
  return target_.write("search-" + key + "-" + chunk + ".js", text);
}

bool SearchIndex::flush_pages() {
  if (page_records_.empty()) return true;
  const std::uint32_t number = (pages_ - 1) / pages_per_part;
  const std::string text = "dbkSearch.pages(" + std::to_string(number) + ",[\n" + page_records_ + "]);\n";
  page_records_.clear();
  return target_.write("search-pages-" + std::to_string(number) + ".js", text);
}

bool SearchIndex::finish() {
  if (!flush_pages()) return false;
  std::string table;
  for (auto& [key, part] : parts_) {
    if (!flush_part(key, part)) return false;
    table += "\"" + key + "\":" + std::to_string(part.chunks) + ",";
  }
  if (!table.empty()) table.pop_back();
  return target_.write("search-index.js", "dbkSearch.index({pages:" + std::to_string(pages_) +
                                              ",pagesPerPart:" + std::to_string(pages_per_part) + ",parts:{" +
                                              table + "}});\n");
}

}  // namespace dbk
