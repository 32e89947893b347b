// A reader of databases (.ng) and object files (.ngo) that trusts nothing
// in them. It walks the records of a file held in a span and keeps an index
// of them: offset, kind, header fields. Every size, count, offset and
// position is checked against the record that holds it and against the
// index, and what is wrong is recorded as a finding instead of being read
// past. The text of a record is decoded only when asked for, one record at
// a time, so that a caller need keep no more than the index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "bytes.h"
#include "database_format.h"
#include "object_records.h"

namespace dbk {

// Where the reader takes the bytes of a file from: memory, or a file read
// piece by piece, so that the reader's callers need not hold it whole.
class GuideBytes {
 public:
  virtual ~GuideBytes() = default;
  virtual std::size_t size() const = 0;
  // Copies the bytes from `offset` into `out`, as many as there are; the
  // number copied (fewer at the end of the file or when reading fails).
  virtual std::size_t read(std::size_t offset, Bytes out) const = 0;
};

// A file held in memory.
class MemoryBytes final : public GuideBytes {
 public:
  explicit MemoryBytes(ConstBytes bytes) : bytes_(bytes) {}
  std::size_t size() const override { return bytes_.size(); }
  std::size_t read(std::size_t offset, Bytes out) const override;

 private:
  ConstBytes bytes_;
};

// The bytes of a file from `offset`, at most `size` of them, as stored.
std::vector<Byte> stored_bytes(const GuideBytes& file, std::size_t offset, std::size_t size);

enum class GuideFileKind : std::uint8_t { unknown, database, object };

// What a file is by its first two bytes: an object file's are 'NG'
// scrambled, a database's one of its families' magic (database_family). A
// file of one byte is taken for what it begins as.
GuideFileKind guide_file_kind(const GuideBytes& file);

enum class Severity : std::uint8_t { error, warning };

// A text as stored: encoded space runs and display codes as written, no
// zero byte.
using StoredText = std::string;

// Where a record's offset field and its texts read one after another, as
// other readers read them, lead to different texts: both, so that a report
// can name them.
struct TwoReadings {
  StoredText by_offset;
  StoredText in_order;
};

// A problem found at a byte of the file. `record` is the index of the
// record that holds it, so that a report can name the record's entry.
struct Finding {
  Finding() = default;
  Finding(std::uint32_t at, Severity level, std::string what, std::size_t in_record = no_record,
          std::optional<TwoReadings> two = std::nullopt)
      : offset(at), severity(level), text(std::move(what)), record(in_record), readings(std::move(two)) {}

  std::uint32_t offset = 0;
  Severity severity = Severity::error;
  std::string text;
  std::size_t record = no_record;
  std::optional<TwoReadings> readings;

  static constexpr std::size_t no_record = static_cast<std::size_t>(-1);
};

// One record of the walk. A menu record's header is read as a BlockHeader
// too: its type, body size, text count and position table size stand in
// the first four words (kind, body_size, count, see_also_offset).
struct RecordEntry {
  std::uint32_t offset = 0;
  BlockHeader header{};
  bool whole = false;  // its body lies inside the file

  std::uint16_t kind() const { return header.kind; }
  std::size_t body_offset() const { return std::size_t{offset} + sizeof(BlockHeader); }
  std::size_t end() const { return body_offset() + header.body_size; }
};

struct GuideIndex {
  GuideFileKind kind = GuideFileKind::unknown;
  std::size_t file_size = 0;
  bool complete = false;
  DatabaseFamily family = DatabaseFamily::ng;  // a database's
  DatabaseHeader database_header{};  // a database's, as stored
  ObjectHeader object_header{};      // an object file's, unscrambled
  std::size_t menu_records = 0;      // the first records of a database
  std::vector<RecordEntry> records;  // in file order
  std::vector<Finding> findings;     // errors of structure

  bool has_errors() const;
  std::size_t error_count() const;
  // The record that begins at `offset`, if one does.
  std::optional<std::size_t> record_at(std::uint32_t offset) const;
  // The same, looking first at record `near` and the one behind it, where
  // a list or a chain of entries mostly leads, before searching them all.
  std::optional<std::size_t> record_at(std::uint32_t offset, std::size_t near) const;
  // The record whose header or body holds the byte at `offset`.
  std::optional<std::size_t> record_holding(std::uint32_t offset) const;
  // Whether a record is an entry a reader shows: a short list or a long
  // entry, not a menu, whole in the file.
  bool is_entry(std::size_t record) const;
  // The entry that begins at `position`, if one does.
  std::optional<std::size_t> entry_at(std::uint32_t position) const;
  // The short list whose entry leads down to a record (its parent
  // position), if a short list does.
  std::optional<std::size_t> owning_list(std::size_t record) const;
};

// Walks the file and checks it; the findings say what is wrong.
GuideIndex read_guide_file(const GuideBytes& file);

// The body of a record as its values are: unscrambled, cut at the end of
// the file.
std::vector<Byte> record_body(const GuideBytes& file, const RecordEntry& record);

// The body of a record into `out`, as record_body gives it; the memory of
// `out` is used again, so that a walk over every record need not allocate
// for each.
void read_record_body(const GuideBytes& file, const RecordEntry& record, std::vector<Byte>& out);

struct MenuView {
  StoredText title;
  std::vector<StoredText> prompts;
  std::vector<std::uint32_t> item_positions;
  std::vector<std::uint32_t> item_fields;  // the file offset of each item position
};

struct ShortEntryView {
  StoredText text;
  std::uint32_t target = no_position;
  std::uint32_t text_field = 0;    // file offset of the text
  std::uint32_t target_field = 0;  // file offset of the target
};

struct SeeAlsoView {
  std::uint32_t offset = 0;  // file offset of the list
  std::vector<StoredText> names;
  std::vector<std::uint32_t> targets;
  std::vector<std::uint32_t> target_fields;
};

struct LongEntryView {
  std::vector<StoredText> lines;
  std::vector<std::uint32_t> line_fields;
  std::optional<SeeAlsoView> see_also;
};

struct ReferenceView {
  std::uint16_t kind = 0;
  StoredText name;
  std::uint32_t target = no_position;
  std::uint32_t parent = no_position;
  std::uint16_t short_index = 0;
  std::uint32_t field = 0;  // file offset of the record
};

// The decoders of one record each. They decode what lies inside the body
// and, when `problems` is given, add a finding for whatever does not.
MenuView decode_menu(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                     std::vector<Finding>* problems = nullptr);
std::vector<ShortEntryView> decode_short_list(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                              std::vector<Finding>* problems = nullptr);
// The short entries without their texts (each `text` left empty): what
// decode_short_list finds, for a caller that needs the targets alone.
std::vector<ShortEntryView> decode_short_targets(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                                 std::vector<Finding>* problems = nullptr);
LongEntryView decode_long_entry(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                std::vector<Finding>* problems = nullptr);
std::vector<ReferenceView> decode_references(const GuideBytes& file, const GuideIndex& index, std::size_t record,
                                             std::vector<Finding>* problems = nullptr);

// Where a text lies in a record's body, without its zero byte.
struct TextSpan {
  std::uint32_t at = 0;
  std::uint32_t size = 0;
};

// A long entry decoded in place: its body and where each line lies in it,
// so that no line is copied. read_long_entry fills one again for each
// record and keeps its memory; it finds what decode_long_entry finds.
struct LongEntryBody {
  std::vector<Byte> body;  // unscrambled, cut at the end of the file
  std::uint32_t base = 0;  // the file offset of the body
  std::vector<TextSpan> lines;
  std::optional<SeeAlsoView> see_also;

  std::string_view line(std::size_t k) const { return as_text(ConstBytes(body).subspan(lines[k].at, lines[k].size)); }
  std::uint32_t line_field(std::size_t k) const { return base + lines[k].at; }
};
void read_long_entry(const GuideBytes& file, const GuideIndex& index, std::size_t record, LongEntryBody& out,
                     std::vector<Finding>* problems = nullptr);

// The see-also list of a long entry alone, read without its lines: what
// decode_long_entry gives as `see_also`.
std::optional<SeeAlsoView> read_see_also(const GuideBytes& file, const GuideIndex& index, std::size_t record);

// The text of short entry `k` of a short list alone, read without
// decoding the list; empty where decode_short_list would find none.
StoredText short_text_of(const GuideBytes& file, const GuideIndex& index, std::size_t record, std::size_t k);

// A database header's title and credit lines, up to their zero bytes.
StoredText database_title(const DatabaseHeader& header);
std::vector<StoredText> database_credits(const DatabaseHeader& header);

// A stored text with every encoded space run (FFh and its count) given
// back as that many spaces. A marker without a count byte gives nothing.
std::string expand_space_runs(const StoredText& text);
// The same, appended to `out`.
void append_expanded_space_runs(std::string_view text, std::string& out);

std::string record_kind_name(std::uint16_t kind, bool menu);

}  // namespace dbk
