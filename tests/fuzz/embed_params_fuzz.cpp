// Embedding settings as EmbedParams.with_json reads them: any JSON object
// applied to one of the presets (the first byte modulo 8 picks it: dg, kdg,
// etdg, etdg_v2, etkdg, etkdg_v2, etkdg_v3, sr_etkdg_v3; the seeds lead with
// a digit). Settings read must write JSON that reads back to the same JSON.
#include "conformers/embed_params.hpp"
#include "fuzz_support.hpp"

namespace tarvex::fuzz::embed_params_target {

using namespace tarvex;

conformers::EmbedParams preset(std::uint8_t pick) {
  switch (pick % 8) {
    case 0: return conformers::dg_params();
    case 1: return conformers::kdg_params();
    case 2: return conformers::etdg_params();
    case 3: return conformers::etdg_v2_params();
    case 4: return conformers::etkdg_params();
    case 5: return conformers::etkdg_v2_params();
    case 6: return conformers::etkdg_v3_params();
    default: return conformers::sr_etkdg_v3_params();
  }
}

TARVEX_FUZZ_TARGET(embed_params) {
  if (size == 0) return 0;
  const conformers::EmbedParams base = preset(data[0]);
  auto params = conformers::with_json(base, fuzz::input_text(data + 1, size - 1));
  if (!params) {
    fuzz::check_refusal(params.error());
    return 0;
  }
  const std::string json = conformers::to_json(*params);
  auto again = conformers::with_json(base, json);
  fuzz::require_ok(again, "written embed parameters JSON reads again");
  fuzz::require(conformers::to_json(*again) == json,
                "embed parameters JSON read back writes the same text", json);
  return 0;
}

}  // namespace tarvex::fuzz::embed_params_target
