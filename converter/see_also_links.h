// Links from the list's "SeeAlso:" lines. A first pass converts the input
// without writing anything and notes the place of every short text (its
// numbered file and its record there) together with what the entries are:
// interrupt functions, tables of the list, side-list entries. The writing
// pass then reads each entry's "SeeAlso:" lines and ends the entry with one
// "!seealso:" line of names that the linker resolves to the entries meant.
// Memory holds the titles and keys of the index, never the text.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "bytes.h"

namespace dbk {

// What a separator line of an interrupt entry names: the interrupt, AH and
// AL as written (fillers where none), and a further register with its
// value where the line gives one ("BX0021").
struct FunctionKey {
  std::string interrupt;
  std::string ah;
  std::string al;
  std::string extra;
};

FunctionKey function_key(std::string_view separator, std::size_t mark_position, char filler);

// A few characters held in place, such as a register's value: a
// reference is read without an allocation.
template <std::size_t capacity>
class FixedText {
 public:
  // Characters that would not fit leave the text as it was.
  void append(std::string_view text) {
    if (text.size() > capacity - size_) return;
    for (char c : text) chars_[size_++] = c;
  }
  void append_upper(std::string_view text) {
    if (text.size() > capacity - size_) return;
    for (char c : text) chars_[size_++] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c;
  }
  void assign_upper(std::string_view text) {
    if (text.size() > capacity) return;
    size_ = 0;
    append_upper(text);
  }
  std::string_view view() const { return std::string_view(chars_.data(), size_); }
  bool empty() const { return size_ == 0; }

 private:
  std::array<char, capacity> chars_{};
  std::uint8_t size_ = 0;
};

// One reference of a "SeeAlso:" line, as far as it can be read.
struct Reference {
  enum class Form { function, table, port, side_list, unknown };
  Form form = Form::unknown;
  FixedText<2> interrupt;  // empty: the interrupt of the entry that refers
  FixedText<2> ah, al;     // empty where the reference gives none
  bool al_only = false;    // AL= without AH= or AX=: AH of the entry that refers
  FixedText<10> extra;     // a further register and up to eight digits, as in FunctionKey
  std::string qualifier;   // the quoted vendor or product, if any, upper case
  std::uint32_t table = 0;
  std::uint32_t port = 0;
  std::string side_key;  // "MEM 0040H:0017H", "CMOS 33H", "MSR 00000010H", "OPCODE AAD"
};

// Splits the texts of an entry's "SeeAlso:" lines (behind the colon) into
// references: the parts between commas outside double quotes. A line's
// end ends a part as a comma does, but inside quotes, where the part goes
// on in the next line's text behind a comma.
class ReferenceSplitter {
 public:
  // Gives `found` each part that ends in the line's text from `start`, as
  // written (blanks around it kept, empty ones too); returns where the
  // line ends, its CR or LF or the end of the text.
  template <typename Found>
  std::size_t line(std::string_view text, std::size_t start, Found found);
  // Gives `found` the part left open, if any, and starts afresh.
  template <typename Found>
  void finish(Found found);
  bool part_open() const { return !open_.empty(); }
  void clear() {
    open_.clear();
    quoted_ = false;
  }

 private:
  std::string open_;  // a part that goes on in the next line: its text so far, with a comma
  bool quoted_ = false;
};

template <typename Found>
std::size_t ReferenceSplitter::line(std::string_view text, std::size_t start, Found found) {
  std::size_t part = start;
  for (std::size_t at = start;; ++at) {
    // Every byte that matters (CR, LF, '"' and ',') stands at or below
    // the comma, below the letters and digits of a reference.
    while (at < text.size() && text[at] > ',') ++at;
    const bool line_end = at == text.size() || text[at] == '\r' || text[at] == '\n';
    if (!line_end) {
      if (text[at] == '"') quoted_ = !quoted_;
      if (text[at] != ',' || quoted_) continue;
    }
    const std::string_view piece = text.substr(part, at - part);
    if (line_end && quoted_) {
      open_.append(piece).push_back(',');
      return at;
    }
    if (open_.empty()) {
      found(piece);
    } else {
      open_.append(piece);
      found(std::string_view(open_));
      open_.clear();
    }
    if (line_end) return at;
    part = at + 1;
  }
}

template <typename Found>
void ReferenceSplitter::finish(Found found) {
  if (!open_.empty()) found(std::string_view(open_));
  clear();
}

// The references of a "SeeAlso:" line's text, trimmed, the empty ones left out.
std::vector<std::string> split_references(std::string_view text);
Reference parse_reference(std::string_view text);

// Limits of one guide source that every name the converter writes counts
// against, and of one line.
constexpr std::size_t max_names_per_entry = 20;
constexpr std::size_t max_see_also_line = 1023;

// The forms of one short text that names are made from and matched
// against, and the buffers they are worked out in.
struct ShortTextForms {
  std::string shown, match, internal;
  std::string expanded;
  std::vector<Byte> stored, normalised;
};
// A short text (behind the colon) as the compiler stores it and as the
// linker (`match`) and the compiler (`internal`) match it, lowered; `shown`
// keeps its letters' case, and is empty where the matched forms differ
// from it, so that no name is made of it.
void stored_forms(std::string_view text_after_colon, ShortTextForms& forms);

class SeeAlsoLinks {
 public:
  explicit SeeAlsoLinks(char filler) : filler_(filler) {}

  // Both passes: the numbered file that short lines now go to.
  void file_opened(std::uint32_t number);

  // The index pass.
  void file_linked(std::uint32_t number);
  // A short line of the current file; `begins_entry` is false for the
  // short line of a continuation.
  void short_line(std::string_view text_after_colon, bool begins_entry = true);
  // The same, where the caller knows what the short entry takes in the
  // compiler's short-list block.
  void short_line(std::string_view text_after_colon, std::size_t short_entry_size);
  // The entry whose short line came last: an interrupt entry, a section, a
  // side-list entry (its title the short text).
  void interrupt_entry(const FunctionKey& key, std::string_view first_line);
  void list_entry(std::string_view title);
  // Text of the entry whose short line came last; it is read for the
  // "(Table nnnnn)" marks of the list's tables.
  void index_text(ConstBytes text);
  // The index is complete: sorted as the compiler and the linker sort each
  // file's texts. `reserved` bytes of the linker's reference area go to
  // references that are not see-also names (the index's "!file:" lines).
  void finish_index(std::size_t reserved);

  // What the index holds of a numbered file: its short texts in record
  // order, as the linker matches them.
  std::size_t indexed_count(std::uint32_t number) const;
  std::string_view indexed_text(std::uint32_t number, std::size_t record) const;

  // The writing pass.
  void begin_entry(const FunctionKey* key);
  // Text of the entry in hand, at a line start: its "SeeAlso:" lines.
  void entry_text(ConstBytes text);
  // Whether the entry's "SeeAlso:" lines hold a reference that may lead
  // to an entry: one that did, or one still open at its line's end.
  bool has_references() const { return !targets_.empty() || splitter_.part_open(); }
  // The "!seealso:" line (with its CR LF) of the entry in hand, of at most
  // `room` bytes and storing at most `stored_room` bytes in the object;
  // empty when no name fits or none resolves. Counts what it writes
  // against the file's limits. The line stands until the next call.
  std::string_view see_also_line(std::size_t room, std::size_t stored_room);

 private:
  struct Place {
    std::uint32_t file = 0;
    std::uint32_t record = 0;
    bool operator==(const Place&) const = default;
  };
  // A file's short texts of one form, one after another in one block: an
  // index of some 100,000 titles takes no allocation per title.
  class Texts {
   public:
    void add(std::string_view text);
    void add_lowered(std::string_view text);  // its ASCII letters lowered
    void add_upper(std::string_view text);    // its ASCII letters in upper case
    std::string_view operator[](std::size_t record) const {
      return std::string_view(bytes_).substr(starts_[record], starts_[record + 1] - starts_[record]);
    }
    std::size_t size() const { return starts_.size() - 1; }

   private:
    std::string bytes_;
    std::vector<std::uint32_t> starts_{0};
  };
  // A file's short texts as one of the two programs matches names against
  // them, in its sorted order.
  struct MatchOrder {
    Texts match;                       // each short text as matched, lowered
    std::vector<std::uint32_t> order;  // records in sorted order
    std::vector<std::uint32_t> rank;   // where each record stands in that order
    // The length of each record's name part once worked out (the start of
    // its shown text), or one of the two marks.
    std::vector<std::uint16_t> name_lengths;
    void sort();
  };
  struct NumberedFile {
    Texts shown;                     // each short text as the linker matches it, letters kept
    MatchOrder external;             // the linker's, for names from other files
    MatchOrder internal;             // the compiler's, for names from the same file
    bool internal_differs = false;   // else the compiler's texts are the linker's, not kept twice
    std::size_t short_block = 0;     // the short-list block as the compiler counts it
    std::string link_prefix;         // "rb012.ngo:", which external names into it begin with
    bool exists = false;
    bool linked = false;
    // What the writing pass has put into this file's source.
    std::size_t references = 0;      // external names
    std::size_t name_bytes = 0;      // their texts with a zero each
    std::size_t internal_count = 0;  // internal names
    std::size_t internal_bytes = 0;  // their texts with a zero each
  };
  NumberedFile& file(std::uint32_t number);
  void note_short_line(std::string_view text_after_colon, bool begins_entry, std::optional<std::size_t> short_entry_size);
  std::optional<Place> resolve(const Reference& reference) const;
  std::optional<Place> resolve_function(const Reference& reference) const;
  static constexpr std::uint16_t name_unknown = 0xFFFF, no_name = 0;
  // A see-also name as it is written: `rb012.ngo:` for an external one,
  // then the part in its quotes. Empty where no name leads to the entry.
  struct Name {
    std::string_view prefix;  // "rb012.ngo:", or nothing
    std::string_view part;  // the start of the shown title
    char quote = '"';
    bool empty() const { return part.empty(); }
    bool external() const { return !prefix.empty(); }
    std::size_t size() const { return prefix.size() + part.size() + 2; }
  };
  // The name that leads to the place from the current file: an internal
  // one into the same file, an external one elsewhere.
  Name name_for(const Place& place);
  // Whether a name fits the limits of the current file's source and of the
  // linker's reference area.
  bool name_fits(const Name& name) const;

  char filler_;
  std::uint32_t current_file_ = 0;
  std::optional<Place> entry_place_;  // of the entry whose short line came last
  std::vector<NumberedFile> files_;
  // The interrupt entries in list order: where each is, and its first text
  // line in upper case, where the qualifier of a reference is looked for.
  std::vector<Place> interrupts_;
  Texts interrupt_titles_;
  // The interrupt entries by what they name, a table for each kind of key
  // (a function, its AH alone, its interrupt alone), the kind in the key's
  // top bits; sorted by key, and in list order within a key, once the index
  // is complete.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keys_of_kind_[3];
  const std::vector<std::pair<std::uint64_t, std::uint32_t>>& keys_of_kind(std::uint64_t key) const {
    return keys_of_kind_[(key >> 48) - 1];
  }
  std::vector<std::pair<std::string, std::uint32_t>> by_extra_;  // functions with a further register
  // Each key once, in order, with where its entries stand in its kind's
  // table: a reference's key is searched among the keys alone.
  struct KeyRange {
    std::uint64_t key = 0;
    std::uint32_t first = 0, last = 0;
  };
  std::vector<KeyRange> key_ranges_;
  // key_ranges_ by their keys' hash, made once the index is complete: each
  // slot one past a range's place there, 0 where none is; at most half of
  // the slots are taken, so a key's search meets a free one. A reference's
  // key is found in a probe or two, not by a search of all keys.
  std::vector<std::uint32_t> key_slots_;
  void index_key_ranges();
  const KeyRange* key_range(std::uint64_t key) const;
  std::unordered_map<std::uint32_t, Place> tables_;
  std::unordered_map<std::string, Place> side_entries_;
  struct PortRange {
    std::uint32_t low = 0, high = 0;
    Place place;
  };
  std::vector<PortRange> ports_;
  // The ports cut at every range's ends into stretches, each with the
  // range that a port in it leads to (the narrowest that holds it, the
  // first of equal ones), or none: a port is found by one search.
  struct PortStretch {
    std::uint64_t start = 0;
    std::optional<Place> place;
  };
  std::vector<PortStretch> port_stretches_;
  ShortTextForms forms_;  // of the short text in hand
  std::size_t reference_area_left_ = 0;  // of the linker's, for all external names

  // The entry in hand in the writing pass: what of its key a reference
  // may leave out (each two characters, as function_key gives them).
  struct EntryKey {
    FixedText<2> interrupt, ah;
  };
  std::optional<EntryKey> entry_key_;
  // Its "SeeAlso:" lines' references, each read and resolved as its line
  // goes by: the entries they lead to, in order.
  ReferenceSplitter splitter_;
  std::vector<Place> targets_;
  void take_reference(std::string_view text);
  std::string line_;  // the "!seealso:" line, its room kept from entry to entry
  bool ends_line_ = true;     // its text so far ends with a line end the compiler sees
  bool keyword_last_ = false; // its last line is a keyword line of the compiler
};

}  // namespace dbk
