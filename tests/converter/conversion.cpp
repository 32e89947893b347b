#include "conversion.h"

#include "converter.h"
#include "setup_file.h"

namespace dbk::testing {

std::map<std::string, std::string> Conversion::outputs() const {
  std::map<std::string, std::string> result;
  // Inputs share this map, so an input named "rb..." would count as output.
  for (const auto& [name, bytes] : platform.files)
    if (name.starts_with("rb") || name == "zovo.lcf") result[name] = std::string(bytes.begin(), bytes.end());
  return result;
}

namespace {

void convert_with(Conversion& run, const std::string& setup, const std::vector<InputFile>& inputs,
                  std::size_t window_size, SeeAlsoLinks* links) {
  for (const InputFile& input : inputs) run.platform.add_file(input.name, input.text);
  Setup parsed;
  run.parsed = succeeded(parse_setup(ConstBytes(reinterpret_cast<const Byte*>(setup.data()), setup.size()), parsed));
  if (!run.parsed) return;
  prepare_setup(parsed);
  RunContext context(run.platform, window_size);
  run.succeeded = dbk::succeeded(links != nullptr ? run_conversion(context, parsed, links)
                                                  : run_conversion(context, parsed));
}

}  // namespace

void convert(Conversion& run, const std::string& setup, const std::vector<InputFile>& inputs,
             std::size_t window_size) {
  convert_with(run, setup, inputs, window_size, nullptr);
}

void convert(Conversion& run, const std::string& setup, const std::vector<InputFile>& inputs,
             SeeAlsoLinks& links) {
  convert_with(run, setup, inputs, converter_work_area_size, &links);
}

}  // namespace dbk::testing
