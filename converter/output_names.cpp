// The names the converter writes to, and the check made before anything
// is written that none of them is one of the run's input files: a list
// named "rb001.asc", or a link to "zovo.lcf", would be overwritten while
// it is still to be read.
#include <algorithm>
#include <optional>
#include <vector>

#include "converter.h"
#include "messages.h"
#include "text.h"

namespace dbk {
namespace {

constexpr std::string_view link_file_name = "zovo.lcf";

// "rb" and the number as three_digits writes it, then ".asc"; or the link file.
bool is_output_name(std::string_view name) {
  const std::string low = lowered(name);
  if (low == link_file_name) return true;
  if (!low.starts_with("rb") || !low.ends_with(".asc")) return false;
  const std::string_view digits = std::string_view(low).substr(2, low.size() - 6);
  if (digits.size() < 3 || digits.size() > 10) return false;
  if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return false;
  return digits.size() == 3 || digits.front() != '0';
}

// A directory as compared: lower case, '\' between its parts, no "." parts,
// a '\' behind every part.
std::string directory_key(std::string_view directory) {
  std::string key, part;
  const auto end_part = [&] {
    if (!part.empty() && part != ".") key += part + '\\';
    part.clear();
  };
  if (!directory.empty() && (directory.front() == '\\' || directory.front() == '/')) key = "\\";
  for (const char c : lowered(directory)) {
    if (c == '\\' || c == '/')
      end_part();
    else
      part += c;
  }
  end_part();
  return key;
}

struct Output {
  std::string path;
  NameIdentity identity;
};

// The files of output names that stand in the output directory now.
std::vector<Output> existing_outputs(ConverterContext& ctx) {
  std::vector<Output> outputs;
  for (const char* pattern : {"rb*.asc", "zovo.lcf"}) {
    FindRecord found;
    for (Status status = ctx.run.platform.find_first(ctx.setup.output_directory + pattern, found);
         succeeded(status); status = ctx.run.platform.find_next(found)) {
      if (!is_output_name(found.file_name)) continue;
      const std::string path = ctx.setup.output_directory + lowered(found.file_name);
      const auto identity = ctx.run.platform.identify_name(ctx.setup.output_directory + found.file_name);
      if (identity && identity->kind != NameIdentity::Kind::absent) outputs.push_back({path, *identity});
    }
  }
  return outputs;
}

// The output that is the input at `path`, by name or as the same file.
std::optional<std::string> output_that_is(ConverterContext& ctx, const std::string& name,
                                          const std::vector<Output>& outputs) {
  const std::size_t cut = name.find_last_of("\\/") + 1;  // 0 when there is none
  const std::string directory = ctx.setup.source_directory + name.substr(0, cut);
  const std::string file = name.substr(cut);
  if (is_output_name(file) && directory_key(directory) == directory_key(ctx.setup.output_directory))
    return ctx.setup.output_directory + lowered(file);
  const auto identity = ctx.run.platform.identify_name(ctx.setup.source_directory + name);
  if (!identity || identity->kind == NameIdentity::Kind::absent) return std::nullopt;
  for (const Output& output : outputs)
    if (output.identity.same_file(*identity)) return output.path;
  return std::nullopt;
}

}  // namespace

Status refuse_inputs_among_outputs(ConverterContext& ctx) {
  const std::vector<Output> outputs = existing_outputs(ctx);
  for (const std::string& name : ctx.setup.name_area) {
    if (const std::optional<std::string> output = output_that_is(ctx, name, outputs)) {
      write_console(ctx.run, "Cannot open file: ");
      message_line(ctx.run, *output);
      return Status::failed;
    }
  }
  return Status::ok;
}

}  // namespace dbk
