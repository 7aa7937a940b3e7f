// Fingerprint settings documents as the generators' from_json and the
// parameter classes' JSON update read them: standard JSON nested at most 128
// levels, then the settings of a Morgan or topological-torsion generator, or
// Morgan, torsion or atom-pair parameters: the first byte modulo 5 picks the
// reader in that order (the seeds lead with a digit: "2" is 0, "0" is 3).
// Settings read must write JSON that reads back to the same JSON.
#include "fingerprints/settings_json.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::fingerprint_settings_target {

using namespace tarvex;

// Reads `text` with `read`, writes with `write`: the written JSON must read
// back and write the same text.
template <class Read, class Write>
void check_settings(std::string_view text, Read read, Write write) {
  auto settings = read(text);
  if (!settings) {
    fuzz::check_refusal(settings.error());
    return;
  }
  auto json = write(*settings);
  // A pattern whose tree holds an OR under an AND under an OR has no SMARTS
  // text: the writer refuses it, as the SMARTS writer does.
  if (!fuzz::require_ok_unless(json, {"non-smartable query"}, "settings read write JSON")) return;
  auto again = read(*json);
  fuzz::require_ok(again, "written settings JSON reads again");
  auto json_again = write(*again);
  fuzz::require_ok(json_again, "settings read back write JSON again");
  fuzz::require(*json_again == *json, "settings JSON read back writes the same text", *json);
}

// The parameter writers cannot fail; the checks above take expected values.
template <class Params>
std::expected<std::string, fingerprints::GeneratorJsonError> params_json(
    std::string (*write)(const Params&), const Params& params) {
  return write(params);
}

TARVEX_FUZZ_TARGET(fingerprint_settings) {
  namespace fp = fingerprints;
  if (size == 0) return 0;
  const std::string_view text = fuzz::input_text(data + 1, size - 1);
  switch (data[0] % 5) {
    case 0:
      check_settings(text, &fp::morgan_generator_from_json, &fp::morgan_generator_to_json);
      break;
    case 1:
      check_settings(text, &fp::tt_generator_from_json, &fp::tt_generator_to_json);
      break;
    case 2:
      check_settings(
          text, [](std::string_view t) { return fp::morgan_params_with_json(fp::MorganParams{}, t); },
          [](const fp::MorganParams& p) { return params_json(&fp::morgan_params_to_json, p); });
      break;
    case 3:
      check_settings(
          text,
          [](std::string_view t) {
            return fp::torsion_params_with_json(fp::TopologicalTorsionParams{}, t);
          },
          [](const fp::TopologicalTorsionParams& p) {
            return params_json(&fp::torsion_params_to_json, p);
          });
      break;
    default:
      check_settings(
          text, [](std::string_view t) { return fp::atom_pair_params_with_json(fp::AtomPairParams{}, t); },
          [](const fp::AtomPairParams& p) { return params_json(&fp::atom_pair_params_to_json, p); });
      break;
  }
  return 0;
}

}  // namespace tarvex::fuzz::fingerprint_settings_target
