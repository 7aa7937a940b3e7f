/*
 * Builds the embedding parameter presets and converts parameter sets to and from JSON. Reading
 * overlays the members found in the text on a copy of the given parameters, so absent keys keep
 * the caller's values, and the first value that cannot be read turns the whole call into an error
 * naming its key. The per-type readers accept both plain JSON values and quoted text, which
 * matters because the writer puts every scalar in quotes. The legacy switch follows a path of its
 * own: it is taken from the raw text, and an unreadable value is ignored.
 */
#include "conformers/embed_params.hpp"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace tarvex::conformers {

namespace {

using Json = nlohmann::json;

// Fields not named here keep the defaults of EmbedParams. Five of the arguments are adjacent
// bools, so a swapped pair at a call compiles silently; check their order when adding a preset.
EmbedParams preset(std::uint32_t et_version, bool exp_torsions, bool basic_knowledge,
                   bool small_rings, bool macrocycles, bool macrocycle14) {
  EmbedParams params;
  params.et_version = et_version;
  params.use_exp_torsion_angle_prefs = exp_torsions;
  params.use_basic_knowledge = basic_knowledge;
  params.use_small_ring_torsions = small_rings;
  params.use_macrocycle_torsions = macrocycles;
  params.use_macrocycle14config = macrocycle14;
  return params;
}

// ---- reading ------------------------------------------------------------

// The text of a string that must hold a whole decimal integer with an
// optional sign (`allow_minus` for the signed fields): the magnitude, or
// none when the text has anything else or does not fit in 64 bits.
struct SignedDigits {
  bool negative = false;
  std::uint64_t magnitude = 0;
};
std::optional<SignedDigits> parse_digits(std::string_view text, bool allow_minus) {
  SignedDigits out;
  // One sign is removed by hand because from_chars takes no plus, and no minus for an unsigned
  // target. A second sign, as in "+-5", therefore fails below.
  if (!text.empty() && (text.front() == '+' || (allow_minus && text.front() == '-'))) {
    out.negative = text.front() == '-';
    text.remove_prefix(1);
  }
  // Tested after the sign is gone, so a lone "+" or "-" is refused as well as empty text.
  if (text.empty()) return std::nullopt;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out.magnitude);
  // ec reports overflow or a missing digit, the end pointer reports leftovers: "12x" stops at the
  // x and "7 " at the space.
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return out;
}

std::optional<double> read_float(const Json& value) {
  if (value.is_number()) return value.get<double>();
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  double out = 0.0;
  // from_chars ignores the locale and accepts "1e-3", "inf" and "nan", but neither leading space
  // nor a plus sign: "+1.5" is unreadable here although the integer readers take "+1".
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return out;
}

std::optional<bool> read_bool(const Json& value) {
  if (value.is_boolean()) return value.get<bool>();
  // The parser stores non-negative integers as unsigned, so 0 and 1 arrive here, while -1 and 1.0
  // fall through and are refused.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= 1) return number == 1;
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const auto& text = value.get_ref<const std::string&>();
  if (text == "1" || text == "true") return true;
  if (text == "0" || text == "false") return false;
  return std::nullopt;
}

std::optional<std::uint32_t> read_unsigned(const Json& value) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint32_t>::max();
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= kMax) return static_cast<std::uint32_t>(number);
    return std::nullopt;
  }
  // is_number_integer is also true for unsigned values, so the unsigned test must come first; what
  // is left here is a signed value.
  if (value.is_number_integer()) {  // a signed integer: -0 reads as 0
    const auto number = value.get<std::int64_t>();
    if (number == 0) return 0u;
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  // Quoted text may not carry a minus, so "-0" in quotes is refused although the bare number -0 is
  // read as 0.
  const auto digits = parse_digits(value.get_ref<const std::string&>(), false);
  if (!digits || digits->magnitude > kMax) return std::nullopt;
  return static_cast<std::uint32_t>(digits->magnitude);
}

std::optional<std::int32_t> read_signed(const Json& value) {
  constexpr std::int64_t kMin = std::numeric_limits<std::int32_t>::min();
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  // Handled before the signed case, since a value above the signed 64-bit range would change when
  // fetched as int64.
  if (value.is_number_unsigned()) {
    const auto number = value.get<std::uint64_t>();
    if (number <= static_cast<std::uint64_t>(kMax)) return static_cast<std::int32_t>(number);
    return std::nullopt;
  }
  if (value.is_number_integer()) {
    const auto number = value.get<std::int64_t>();
    if (number >= kMin && number <= kMax) return static_cast<std::int32_t>(number);
    return std::nullopt;
  }
  if (!value.is_string()) return std::nullopt;
  const auto digits = parse_digits(value.get_ref<const std::string&>(), true);
  if (!digits) return std::nullopt;
  if (digits->negative) {
    // The negative side reaches one further than the positive: "-2147483648" is read and
    // "2147483648" is not. kMin is held in 64 bits, so negating it cannot overflow.
    if (digits->magnitude > static_cast<std::uint64_t>(-kMin)) return std::nullopt;
    return static_cast<std::int32_t>(-static_cast<std::int64_t>(digits->magnitude));
  }
  if (digits->magnitude > static_cast<std::uint64_t>(kMax)) return std::nullopt;
  return static_cast<std::int32_t>(digits->magnitude);
}

std::string must_be(std::string_view key, std::string_view expected) {
  return std::string(key) + " must be " + std::string(expected);
}

// One member of a parsed object: absent leaves `field`, unreadable is the
// reason of the failure.
template <class T, class Read>
std::optional<std::string> apply(const Json& object, std::string_view key, T& field, Read read,
                                 std::string_view expected) {
  const auto found = object.find(key);
  if (found == object.end()) return std::nullopt;
  const auto value = read(*found);
  // A member that is present but null is unreadable, not absent. The field is written only after a
  // successful read.
  if (!value) return must_be(key, expected);
  field = *value;
  return std::nullopt;
}

constexpr std::string_view kFloat = "a floating-point number";
constexpr std::string_view kBool = "a boolean";
constexpr std::string_view kUnsigned = "an unsigned 32-bit integer";
constexpr std::string_view kSigned = "a 32-bit integer";

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Skips one JSON value of text known to be valid, from `at`; returns the
// position just past it.
std::size_t skip_value(std::string_view text, std::size_t at) {
  // Curly and square brackets share one counter, which is enough because the text is already known
  // to be well formed.
  int depth = 0;
  bool in_string = false;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (in_string) {
      if (c == '\\') {
        ++at;
      } else if (c == '"') {
        in_string = false;
        if (depth == 0) return at + 1;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // At depth 0 this bracket closes the container around the value and is not part of it. A
      // bare number or word ends here or at a comma, so spaces after it are still included and the
      // caller trims them.
      if (depth == 0) return at;
      if (--depth == 0) return at + 1;
    } else if (c == ',' && depth == 0) {
      return at;
    }
  }
  return at;
}

// The raw text of the first top-level member named `key` of a valid JSON
// object text, or none.
std::optional<std::string_view> first_member_text(std::string_view text, std::string_view key) {
  // Walks the members one after another, and duplicates resolve to the first: in {"a":1,"a":2} a
  // search for a yields 1.
  std::size_t at = 0;
  const auto skip_space = [&] {
    while (at < text.size() && is_json_space(text[at])) ++at;
  };
  skip_space();
  if (at >= text.size() || text[at] != '{') return std::nullopt;
  ++at;
  while (true) {
    skip_space();
    // An empty object has its closing brace here and ends the search with none.
    if (at >= text.size() || text[at] != '"') return std::nullopt;
    const std::size_t key_end = skip_value(text, at);
    // The key may hold escapes: let the reader decode it.
    const auto name = Json::parse(text.substr(at, key_end - at)).get<std::string>();
    at = key_end;
    skip_space();
    // Valid text guarantees a colon after the key, so it is skipped without a look.
    ++at;  // the colon
    skip_space();
    const std::size_t value_start = at;
    at = skip_value(text, at);
    std::string_view value = text.substr(value_start, at - value_start);
    while (!value.empty() && is_json_space(value.back())) value.remove_suffix(1);
    if (name == key) return value;
    skip_space();
    if (at >= text.size() || text[at] != ',') return std::nullopt;
    ++at;
  }
}

// The lenient reading of the implementation switch: an integer 0 or 1
// (minus only before 0) or the words true and false, around whitespace.
std::optional<bool> read_legacy_flag(std::string_view raw) {
  // Declared outside the branch because raw becomes a view into it and is used until the end of
  // the function.
  std::string owned;
  if (!raw.empty() && raw.front() == '"') {
    owned = Json::parse(raw).get<std::string>();
    raw = owned;
  }
  // Wider than JSON's own whitespace: quoted text can decode to a vertical tab or form feed, which
  // are trimmed too.
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
  };
  while (!raw.empty() && space(raw.front())) raw.remove_prefix(1);
  while (!raw.empty() && space(raw.back())) raw.remove_suffix(1);
  if (raw == "true") return true;
  if (raw == "false") return false;
  // Reached by "+1", "-0" and "01", which give true, false and true; "-1", "2" and "1.0" give
  // none.
  const auto digits = parse_digits(raw, true);
  if (!digits) return std::nullopt;
  if (digits->magnitude == 0) return false;
  if (digits->magnitude == 1 && !digits->negative) return true;
  return std::nullopt;
}

std::expected<CoordinateMap, std::string> read_coord_map(const Json& value) {
  if (!value.is_object()) return std::unexpected(must_be("coordMap", "an object"));
  CoordinateMap map;
  for (auto it = value.begin(); it != value.end(); ++it) {
    // JSON keys are strings, so the key is wrapped as a value to reuse the integer reader and its
    // range check. "3" and "+3" both become 3, and the one visited later overwrites the other.
    const auto index = read_signed(Json(it.key()));
    if (!index) return std::unexpected(must_be("coordMap key", kSigned));
    const Json& row = it.value();
    if (!row.is_array()) return std::unexpected(must_be("coordMap value", "an array"));
    // Entries after the third are ignored; fewer than three are an error.
    if (row.size() < 3) {
      return std::unexpected(
          must_be("coordMap value", "an array with at least three coordinates"));
    }
    core::Point3D point;
    constexpr std::string_view kNames[] = {"coordMap x", "coordMap y", "coordMap z"};
    double* const slots[] = {&point.x, &point.y, &point.z};
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const auto coordinate = read_float(row[axis]);
      if (!coordinate) return std::unexpected(must_be(kNames[axis], kFloat));
      *slots[axis] = *coordinate;
    }
    // Stored only once all three coordinates have been read.
    map[*index] = point;
  }
  return map;
}

std::optional<std::string> apply_members(const Json& object, std::string_view text,
                                         EmbedParams& p) {
  // Shared by the four helpers below: once it is set they do nothing. The error reported is
  // therefore the first in the order of these calls, not in the order of the text. Fields set
  // before the failure stay changed in p, so the caller must discard it.
  std::optional<std::string> failure;
  const auto f = [&](std::string_view key, double& field) {
    if (!failure) failure = apply(object, key, field, read_float, kFloat);
  };
  const auto b = [&](std::string_view key, bool& field) {
    if (!failure) failure = apply(object, key, field, read_bool, kBool);
  };
  const auto u = [&](std::string_view key, std::uint32_t& field) {
    if (!failure) failure = apply(object, key, field, read_unsigned, kUnsigned);
  };
  const auto s = [&](std::string_view key, std::int32_t& field) {
    if (!failure) failure = apply(object, key, field, read_signed, kSigned);
  };
  f("basinThresh", p.basin_thresh);
  f("boundsMatForceScaling", p.bounds_mat_force_scaling);
  f("boxSizeMult", p.box_size_mult);
  b("clearConfs", p.clear_conformers);
  b("embedFragmentsSeparately", p.embed_fragments_separately);
  b("enableSequentialRandomSeeds", p.enable_sequential_random_seeds);
  b("enforceChirality", p.enforce_chirality);
  u("ETversion", p.et_version);
  b("forceTransAmides", p.force_trans_amides);
  b("ignoreSmoothingFailures", p.ignore_smoothing_failures);
  u("maxIterations", p.max_iterations);
  s("numThreads", p.num_threads);
  u("numZeroFail", p.num_zero_fail);
  b("onlyHeavyAtomsForRMS", p.only_heavy_atoms_for_rms);
  f("optimizerForceTol", p.optimizer_force_tol);
  f("pruneRmsThresh", p.prune_rms_thresh);
  b("randNegEig", p.rand_neg_eig);
  s("randomSeed", p.random_seed);
  b("symmetrizeConjugatedTerminalGroupsForPruning",
    p.symmetrize_conjugated_terminal_groups_for_pruning);
  u("timeout", p.timeout);
  b("trackFailures", p.track_failures);
  b("useBasicKnowledge", p.use_basic_knowledge);
  b("useExpTorsionAnglePrefs", p.use_exp_torsion_angle_prefs);
  if (failure) return failure;
  // Confirms that the key exists before the text is scanned a second time.
  if (object.contains("useLegacyImplementation")) {
    if (const auto raw = first_member_text(text, "useLegacyImplementation")) {
      // An unreadable value, such as 2 or "maybe", leaves the field as it was instead of failing
      // like the other switches.
      if (const auto flag = read_legacy_flag(*raw)) p.use_legacy_implementation = *flag;
    }
  }
  b("useMacrocycle14config", p.use_macrocycle14config);
  b("useMacrocycleTorsions", p.use_macrocycle_torsions);
  b("useRandomCoords", p.use_random_coords);
  b("useSmallRingTorsions", p.use_small_ring_torsions);
  b("useSymmetryForPruning", p.use_symmetry_for_pruning);
  b("verbose", p.verbose);
  if (failure) return failure;
  // Comes last, so a bad map is reported only when all the scalars were readable.
  if (const auto found = object.find("coordMap"); found != object.end()) {
    auto map = read_coord_map(*found);
    if (!map) return map.error();
    // Replaces a map already in p as a whole; the entries are not merged.
    p.coord_map = std::move(*map);
  }
  return std::nullopt;
}

// Lines count from 1 and columns from 0, in bytes rather than characters. The limit on the loop
// keeps an offset past the end of the text harmless.
std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t byte) {
  std::size_t line = 1;
  std::size_t column = 0;
  for (std::size_t at = 0; at < std::min(byte, text.size()); ++at) {
    if (text[at] == '\n') {
      ++line;
      column = 0;
    } else {
      ++column;
    }
  }
  return {line, column};
}

// The reader's own words without its exception prefix and position.
std::string reader_reason(const Json::parse_error& error) {
  std::string_view what = error.what();
  // The message opens with the exception's tag and position, which end at the first colon followed
  // by a space. Without one, the text is kept whole.
  if (const auto colon = what.find(": "); colon != std::string_view::npos) {
    what.remove_prefix(colon + 2);
  }
  return std::string(what);
}

// ---- writing ------------------------------------------------------------

std::string shortest(double value) {
  // Gives NaN one fixed spelling, where to_chars may add a sign. from_chars ignores case there, so
  // read_float accepts it.
  if (std::isnan(value)) return "NaN";
  // Fixed notation writes out every zero: the largest doubles need 309 digits and the smallest
  // about 325 characters, so 400 is enough. The text has no exponent, as in 0.001, and reads back
  // to the same double.
  char buffer[400];
  const auto [end, ec] =
      std::to_chars(buffer, buffer + sizeof(buffer), value, std::chars_format::fixed);
  if (ec != std::errc()) return std::to_string(value);
  return std::string(buffer, end);
}

void member(std::string& out, std::string_view key, std::string_view value) {
  // Looks at the last character, so out must not be empty; a trailing opening brace marks the
  // first member, which takes no comma.
  if (out.back() != '{') out += ',';
  out += '"';
  out += key;
  out += "\":\"";
  // Nothing is escaped: keys and values must be free of quotes and backslashes, which holds for
  // the fixed keys, numbers and true or false passed by to_json.
  out += value;
  out += '"';
}

}  // namespace

EmbedParams dg_params() { return preset(2, false, false, false, false, false); }
EmbedParams kdg_params() { return preset(1, false, true, false, false, false); }
EmbedParams etdg_params() { return preset(1, true, false, false, false, false); }
EmbedParams etdg_v2_params() { return preset(2, true, false, false, false, false); }
EmbedParams etkdg_params() { return preset(1, true, true, false, false, false); }
EmbedParams etkdg_v2_params() { return preset(2, true, true, false, false, false); }
// The v2 row plus both macrocycle switches; the preset after it leaves those off and turns on the
// small-ring torsions instead.
EmbedParams etkdg_v3_params() { return preset(2, true, true, false, true, true); }
EmbedParams sr_etkdg_v3_params() { return preset(2, true, true, true, false, false); }

std::expected<EmbedParams, errors::EmbeddingError> with_json(const EmbedParams& params,
                                                             std::string_view json) {
  const auto fail = [](std::string reason) {
    return std::unexpected(errors::EmbeddingError::Numeric{
        errors::EmbeddingNumericError::InvalidEmbedParametersJson{std::move(reason)}});
  };
  Json parsed;
  try {
    parsed = Json::parse(json);
  } catch (const Json::parse_error& error) {
    const auto [line, column] = line_and_column(json, error.byte == 0 ? 0 : error.byte - 1);
    return fail(reader_reason(error) + " at line " + std::to_string(line) + " column " +
                std::to_string(column + 1));
  } catch (const Json::exception& error) {
    // Covers reader errors that carry no position, such as a number too large for a double. The
    // handler for parse_error has to stay first, as that type derives from this one.
    return fail(error.what());
  }
  // Works on a copy, so a failure halfway leaves the caller's parameters untouched.
  EmbedParams out = params;
  // Valid JSON of another kind, such as null or an array, is no error and returns the parameters
  // unchanged.
  if (!parsed.is_object()) return out;
  if (auto failure = apply_members(parsed, json, out)) return fail(std::move(*failure));
  return out;
}

std::string to_json(const EmbedParams& p) {
  std::string out = "{";
  // The keys written through these helpers must match those in apply_members letter by letter,
  // since an unknown key is skipped there without an error.
  const auto f = [&](std::string_view key, double value) { member(out, key, shortest(value)); };
  const auto b = [&](std::string_view key, bool value) {
    member(out, key, value ? "true" : "false");
  };
  const auto i = [&](std::string_view key, auto value) {
    member(out, key, std::to_string(value));
  };
  f("basinThresh", p.basin_thresh);
  f("boundsMatForceScaling", p.bounds_mat_force_scaling);
  f("boxSizeMult", p.box_size_mult);
  b("clearConfs", p.clear_conformers);
  b("embedFragmentsSeparately", p.embed_fragments_separately);
  b("enableSequentialRandomSeeds", p.enable_sequential_random_seeds);
  b("enforceChirality", p.enforce_chirality);
  i("ETversion", p.et_version);
  b("forceTransAmides", p.force_trans_amides);
  b("ignoreSmoothingFailures", p.ignore_smoothing_failures);
  i("maxIterations", p.max_iterations);
  i("numThreads", p.num_threads);
  i("numZeroFail", p.num_zero_fail);
  b("onlyHeavyAtomsForRMS", p.only_heavy_atoms_for_rms);
  f("optimizerForceTol", p.optimizer_force_tol);
  f("pruneRmsThresh", p.prune_rms_thresh);
  b("randNegEig", p.rand_neg_eig);
  i("randomSeed", p.random_seed);
  b("symmetrizeConjugatedTerminalGroupsForPruning",
    p.symmetrize_conjugated_terminal_groups_for_pruning);
  i("timeout", p.timeout);
  b("trackFailures", p.track_failures);
  b("useBasicKnowledge", p.use_basic_knowledge);
  b("useExpTorsionAnglePrefs", p.use_exp_torsion_angle_prefs);
  b("useLegacyImplementation", p.use_legacy_implementation);
  b("useMacrocycle14config", p.use_macrocycle14config);
  b("useMacrocycleTorsions", p.use_macrocycle_torsions);
  b("useRandomCoords", p.use_random_coords);
  b("useSmallRingTorsions", p.use_small_ring_torsions);
  b("useSymmetryForPruning", p.use_symmetry_for_pruning);
  b("verbose", p.verbose);
  if (p.coord_map) {
    out += ",\"coordMap\":{";
    // The rows are not written through member, so the comma between them needs its own flag.
    bool first = true;
    for (const auto& [index, point] : *p.coord_map) {
      if (!first) out += ',';
      first = false;
      // Room for the worst case: three coordinates of up to 317 characters each, an 11-character
      // index, the punctuation and the terminator come to under 1000 bytes.
      char row[1100];
      // Coordinates are rounded to six decimals, unlike the other floating-point values: 0.1234567
      // is written as 0.123457 and does not read back exactly.
      std::snprintf(row, sizeof row, "\"%d\":[\"%.6f\",\"%.6f\",\"%.6f\"]", index, point.x,
                    point.y, point.z);
      out += row;
    }
    out += '}';
  }
  if (p.bounds_matrix) {
    out += ",\"boundsMatrix\":[";
    const auto& matrix = *p.bounds_matrix;
    for (std::uint64_t r = 0; r < matrix.n; ++r) {
      if (r > 0) out += ',';
      out += '[';
      for (std::uint64_t c = 0; c < matrix.n; ++c) {
        if (c > 0) out += ',';
        out += '"';
        // The matrix is stored flat, row by row, so values must hold n * n numbers; with n = 3,
        // row 1 column 2 is element 5.
        out += shortest(matrix.values[r * matrix.n + c]);
        out += '"';
      }
      out += ']';
    }
    out += ']';
  }
  return out + "}";
}

}  // namespace tarvex::conformers
