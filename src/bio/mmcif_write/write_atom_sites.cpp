// The coordinate categories: atom sites with their anisotropic
// displacements, numbered afresh from 1 across all models; the fractional
// transformation; the element types present; and the complete polymer
// sequences. The atom-site values go into one flat token list handed to
// the loop at once.
#include <array>
#include <charconv>
#include <cmath>

#include "bio/mmcif_write/category_writers.hpp"
#include "bio/number_format.hpp"
#include "model/element.hpp"

namespace tarvex::bio::mmcif_write {
namespace {

// Upper-case element symbols by atomic number, "*" for 0; `deuterium`
// adds "D" at 119 and names 0 "X" (the atom-type table).
std::array<std::string, 120> upper_element_symbols(std::string_view unknown) {
  std::array<std::string, 120> symbols;
  symbols[0] = unknown;
  // The loop fills slots 1 to max_atomic_number, so that constant has to stay below 119 for the
  // deuterium slot to remain separate.
  for (std::uint8_t z = 1; z <= model::Element::max_atomic_number; ++z) {
    std::string symbol(model::Element::from_atomic_number(z)->symbol());
    for (char& c : symbol) {
      // Subtracting 32 maps ASCII lower case to upper case independently of the locale: "Fe"
      // becomes "FE".
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    }
    symbols[z] = std::move(symbol);
  }
  symbols[119] = "D";
  return symbols;
}

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. An element number beyond the known range falls back to slot 0, which keeps the
// index inside the array.
const std::string& site_element_symbol(std::uint8_t element) {
  static const std::array<std::string, 120> symbols = upper_element_symbols("*");
  return symbols[element <= model::Element::max_atomic_number ? element : 0];
}

// The sources are asked in order of authority: the stored flag first, then the entity kind, then
// the residue table. A water flagged 'A' is therefore still written as ATOM.
std::string_view group_text(const BioResidueRow& residue) {
  if (residue.het_flag == 'A') return "ATOM";
  if (residue.het_flag == 'H') return "HETATM";
  if (residue.entity_kind == EntityKind::NonPolymer || residue.entity_kind == EntityKind::Branched ||
      residue.entity_kind == EntityKind::Water) {
    return "HETATM";
  }
  // Reached for polymers and residues of unknown kind that have no flag. An upper-case one-letter
  // code gives ATOM; a lower-case code or any other character gives HETATM.
  const char code = residue_info(lookup_residue_info(residue.name.text())).one_letter_code;
  return code >= 'A' && code <= 'Z' ? "ATOM" : "HETATM";
}

// Finds the entity by scanning the subchain lists, and the first entity that lists the subchain
// wins. The entity id recorded with the residue is a fallback for subchains no entity claims, and
// "." is the last resort. The scan is linear, which is why the caller runs it once per residue and
// not per atom.
std::string residue_entity_text(const BioStructure& s, const BioResidueRow& residue) {
  const std::string_view subchain = subchain_text(residue);
  if (!subchain.empty()) {
    for (const BioEntityRow& entity : s.entities()) {
      for (const std::string& listed : entity.subchains) {
        if (listed == subchain) return cif_text_value(entity.source.source_entity_id);
      }
    }
  }
  if (residue.source.label_entity_id && !residue.source.label_entity_id->empty()) {
    return cif_text_value(*residue.source.label_entity_id);
  }
  return ".";
}

// The two values that end in "." are also the ones that do not switch on the calc_flag column in
// write_atom_sites.
std::string_view calc_flag_text(BioCalcFlag flag) {
  switch (flag) {
    case BioCalcFlag::Determined: return "d";
    case BioCalcFlag::Calculated: return "c";
    case BioCalcFlag::Dummy: return "dum";
    case BioCalcFlag::NotSet:
    case BioCalcFlag::NoHydrogen: break;
  }
  return ".";
}

// Coordinates, occupancies and B factors are nearly always decimals of at
// most three places. When the value is the one nearest such a decimal d
// (which then has fewer significant digits than asked for), the general
// form is d itself, written here without the digit decomposition.
// `limit` keeps d within the significant digits; zero, with its sign, and
// every other value take the general path.
bool push_short_decimal(CifTokens& tokens, double value, double limit, bool single) {
  // The comparison is negated so that NaN, which compares false with everything, is turned away
  // together with values at or beyond the limit. The limit also keeps the product below well
  // inside the range of long long.
  if (!(std::fabs(value) < limit) || value == 0.0) return false;
  // The value is rounded to thousandths and converted back, and only an exact match is accepted.
  // 12.345 gives 12345 and returns to the same double, so it passes; one third gives 333, returns
  // as 0.333 and is refused. With `single` the match is made in float, so a float 0.1 widened to
  // double still counts as 0.1.
  const long long thousandths = std::llround(value * 1000.0);
  const double nearest = static_cast<double>(thousandths) / 1000.0;
  if (single ? static_cast<float>(nearest) != static_cast<float>(value) : nearest != value) return false;
  // The token is opened after all the tests, so a false return leaves the list untouched and the
  // caller can push the value another way.
  std::string& out = tokens.open();
  // The sign is written on its own because the whole part may be zero: -0.5 gives -500
  // thousandths, whose quotient by 1000 would print as a plain 0.
  if (thousandths < 0) out.push_back('-');
  const unsigned long long magnitude = static_cast<unsigned long long>(thousandths < 0 ? -thousandths : thousandths);
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, magnitude / 1000).ptr;
  out.append(buffer, end);
  // The three digits are padded with zeros and then trimmed from the right: for 12.050 the
  // fraction is 50, the digits are "050", and ".05" is written.
  unsigned fraction = static_cast<unsigned>(magnitude % 1000);
  if (fraction != 0) {
    char digits[3] = {static_cast<char>('0' + fraction / 100), static_cast<char>('0' + fraction / 10 % 10),
                      static_cast<char>('0' + fraction % 10)};
    // The trimming needs no lower bound, since a non-zero fraction has at least one digit other
    // than '0'.
    std::size_t count = 3;
    while (digits[count - 1] == '0') --count;
    out.push_back('.');
    out.append(digits, count);
  }
  tokens.close();
  return true;
}

// The limit of 1e6 allows six digits before the point and three after it, which together are the 9
// significant digits of the general path.
void push_coordinate(CifTokens& tokens, double value) {
  if (!push_short_decimal(tokens, value, 1e6, false)) tokens.push(format_cif_general_number(value, 9));
}

// A value stored at single precision, written with 6 significant digits.
void push_single(CifTokens& tokens, double value) {
  // Below 1e3 there are at most three digits on each side of the point, matching the 6 significant
  // digits used below.
  if (push_short_decimal(tokens, value, 1e3, true)) return;
  // Narrowing to float first makes the digits come from the single-precision value even when the
  // caller holds a double.
  tokens.push(format_cif_general_number(static_cast<double>(static_cast<float>(value)), 6));
}

// The longest 64-bit value takes 20 characters with its sign, so the buffer is large enough and
// the conversion has no failure to handle.
void push_decimal(CifTokens& tokens, std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  tokens.push(std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
}

// Carries what the second table needs from the walk over the atoms. `atom` is the row index in the
// structure; the serial and model number are kept because they cannot be read back from the atom
// row alone.
struct AnisoRecord {
  BioAtomId atom = 0;
  std::int32_t serial = 0;
  std::int32_t model_number = 0;
};

// What every atom of one residue repeats.
struct ResidueValues {
  // A view is enough here because group_text returns string literals.
  std::string_view group;
  std::string comp;
  std::string asym;
  std::string entity;
  std::string label_seq;
  std::string ins_code;
  std::string auth_seq;
};

}  // namespace

// Works in three stages: a scan that decides the optional columns, a walk through models, chains,
// residues and atoms that pushes one token per tag, and a second table for the atoms noted as
// anisotropic. A bad row range ends the walk before either loop is created.
WriteResult write_atom_sites(const WriteContext& context) {
  const BioStructure& s = context.structure;
  const bool group_pdb = context.params.group_pdb, auth_all = context.params.auth_all;
  bool calc = false, tls = false;
  // The optional columns must be settled before the walk, because a column needed by one atom has
  // to be filled for all the others too.
  for (const BioAtomRow& atom : s.atoms()) {
    calc |= atom.calc_flag == BioCalcFlag::Determined || atom.calc_flag == BioCalcFlag::Calculated ||
            atom.calc_flag == BioCalcFlag::Dummy;
    tls |= atom.tls_group_id >= 0;
  }
  const bool fraction = s.source_state().has_d_fraction;
  std::vector<std::string_view> tags;
  if (group_pdb) tags.push_back("group_PDB");
  // The values are a flat list without names, so this order and the order of the pushes in the
  // atom loop must be changed together, including the conditional columns.
  tags.insert(tags.end(), {"id", "type_symbol", "label_atom_id", "label_alt_id", "label_comp_id", "label_asym_id",
                           "label_entity_id", "label_seq_id", "pdbx_PDB_ins_code", "Cartn_x", "Cartn_y", "Cartn_z",
                           "occupancy", "B_iso_or_equiv", "pdbx_formal_charge"});
  if (auth_all) tags.insert(tags.end(), {"auth_atom_id", "auth_comp_id"});
  tags.insert(tags.end(), {"auth_seq_id", "auth_asym_id", "pdbx_PDB_model_num"});
  if (calc) tags.push_back("calc_flag");
  if (tls) tags.push_back("pdbx_tls_group_id");
  if (fraction) tags.push_back("ccp4_deuterium_fraction");

  CifTokens values;
  values.reserve(s.num_atoms() * tags.size(), s.num_atoms() * 96);
  std::vector<AnisoRecord> anisotropic;
  std::int32_t serial = 0;
  const BioCoordinateFormat format = s.input_format();
  const auto& positions = s.coordinates().positions;
  for (const BioModelRow& model : s.models()) {
    // A model without a source number is written as model 0.
    const std::int32_t model_number = model.source_model_number.value_or(0);
    const std::string model_text = cif_decimal(model_number);
    auto chains = checked_span(model.chain_span, s.num_chains());
    if (!chains) return std::unexpected(chains.error());
    for (std::uint64_t c = chains->start; c < chains->end(); ++c) {
      const BioChainRow& chain = s.chains()[c];
      const std::string auth_asym = cif_text_value(author_chain_text(chain));
      auto residues = checked_span(chain.residue_span, s.num_residues());
      if (!residues) return std::unexpected(residues.error());
      for (std::uint64_t r = residues->start; r < residues->end(); ++r) {
        const BioResidueRow& residue = s.residues()[r];
        const std::string_view subchain = subchain_text(residue);
        const auto code = author_insertion_code(residue);
        // Computed once per residue because it involves the entity scan and the residue table
        // lookup. A blank insertion code is treated like a missing one and gives "?".
        const ResidueValues shared{
            group_text(residue),
            cif_text_value(residue_name_text(residue.name, format)),
            subchain.empty() ? std::string(".") : cif_text_value(subchain),
            residue_entity_text(s, residue),
            optional_decimal(residue.source.label_seq_id, "."),
            code && *code != ' ' ? insertion_code_text(code) : std::string("?"),
            optional_decimal(author_number(residue)),
        };
        auto atoms = checked_span(residue.atom_span, s.num_atoms());
        if (!atoms) return std::unexpected(atoms.error());
        for (std::uint64_t a = atoms->start; a < atoms->end(); ++a) {
          const BioAtomRow& atom = s.atoms()[a];
          // Tested before the increment, since overflowing a signed integer is undefined.
          if (serial == INT32_MAX) {
            return std::unexpected(structure_error(errors::BioStructureError::RowIndexTooLarge{UINT64_MAX}));
          }
          ++serial;
          if (group_pdb) values.push(shared.group);
          push_decimal(values, serial);
          values.push(site_element_symbol(atom.element));
          const std::string atom_name = cif_text_value(atom_name_text(atom.name, format));
          values.push(atom_name);
          if (atom.altloc) {
            values.push(insertion_code_text(atom.altloc));
          } else {
            values.push(".");
          }
          values.push(shared.comp);
          values.push(shared.asym);
          values.push(shared.entity);
          values.push(shared.label_seq);
          values.push(shared.ins_code);
          // An atom without a stored position gets NaN coordinates, so its row still has three
          // values. NaN fails the limit test in push_short_decimal and takes the general path.
          const Vector3 position = a < positions.size() ? positions[a] : Vector3{NAN, NAN, NAN};
          for (const double coordinate : position) push_coordinate(values, coordinate);
          push_single(values, atom.occupancy);
          push_single(values, atom.b_iso);
          if (atom.formal_charge == 0) {
            values.push("?");
          } else {
            push_decimal(values, atom.formal_charge);
          }
          if (auth_all) {
            // The author atom and residue names repeat the label values.
            values.push(atom_name);
            values.push(shared.comp);
          }
          values.push(shared.auth_seq);
          values.push(auth_asym);
          values.push(model_text);
          if (calc) values.push(calc_flag_text(atom.calc_flag));
          if (tls) {
            if (atom.tls_group_id < 0) {
              values.push("?");
            } else {
              push_decimal(values, atom.tls_group_id);
            }
          }
          if (fraction) push_single(values, atom.fraction);
          // One non-zero component is enough, and six zeros mean the atom has no displacement
          // record.
          const bool aniso = std::any_of(atom.anisou.begin(), atom.anisou.end(), [](double u) { return u != 0.0; });
          if (aniso) anisotropic.push_back({static_cast<BioAtomId>(a), serial, model_number});
        }
      }
    }
  }
  CifBuilder& builder = context.builder;
  auto loop = builder.init_loop("_atom_site.", tags);
  if (!loop) return std::unexpected(cif_error(loop.error()));
  if (auto set = builder.set_string_values(*loop, values); !set) return std::unexpected(cif_error(set.error()));

  if (anisotropic.empty()) {
    // Removes any anisotropic table already held by the builder, so it cannot remain beside atoms
    // that have no such data.
    builder.remove_category("_atom_site_anisotrop.");
    return {};
  }
  const bool models = s.num_models() >= 2;
  std::vector<std::string_view> aniso_tags{"id",      "type_symbol", "U[1][1]", "U[2][2]",
                                           "U[3][3]", "U[1][2]",     "U[1][3]", "U[2][3]"};
  if (models) aniso_tags.push_back("pdbx_PDB_model_num");
  CifTokens aniso_values;
  aniso_values.reserve(anisotropic.size() * aniso_tags.size(), anisotropic.size() * 64);
  for (const AnisoRecord& record : anisotropic) {
    const BioAtomRow& atom = s.atoms()[record.atom];
    // Writing the new serial keeps this id equal to the id of the same atom in the atom-site
    // table.
    push_decimal(aniso_values, record.serial);
    aniso_values.push(site_element_symbol(atom.element));
    // The components are written in stored order, which must be 11, 22, 33, 12, 13, 23 to agree
    // with the tags.
    for (const double u : atom.anisou) push_single(aniso_values, u);
    if (models) push_decimal(aniso_values, record.model_number);
  }
  auto aniso_loop = builder.init_loop("_atom_site_anisotrop.", aniso_tags);
  if (!aniso_loop) return std::unexpected(cif_error(aniso_loop.error()));
  if (auto set = builder.set_string_values(*aniso_loop, aniso_values); !set) {
    return std::unexpected(cif_error(set.error()));
  }
  return {};
}

// Writes nothing unless the caller reports a non-identity origin transform or the crystal carries
// explicit matrices. In the first case there may be no crystal, and a default transform is
// written.
void write_fractional_transform(const WriteContext& context, bool origx_not_identity) {
  const std::optional<BioCrystalInfo>& crystal = context.structure.crystal();
  if (!origx_not_identity && !(crystal && crystal->explicit_matrices)) return;
  const BioTransform t = crystal ? crystal->fractional : BioTransform{};
  CifBuilder& builder = context.builder;
  builder.set_pair("_atom_sites.", "_atom_sites.entry_id", context.entry);
  for (int i = 0; i < 3; ++i) {
    // Tags count from 1 while the arrays count from 0, so matrix[0][2] goes to
    // fract_transf_matrix[1][3].
    const std::string row = std::to_string(i + 1);
    for (int j = 0; j < 3; ++j) {
      builder.set_pair("_atom_sites.", "_atom_sites.fract_transf_matrix[" + row + "][" + std::to_string(j + 1) + "]",
                       format_cif_general_number(t.matrix[i][j], 9));
    }
    builder.set_pair("_atom_sites.", "_atom_sites.fract_transf_vector[" + row + "]",
                     format_cif_general_number(t.translation[i], 9));
  }
}

WriteResult write_atom_types(const WriteContext& context) {
  static const std::array<std::string, 120> symbols = upper_element_symbols("X");
  // Marking slots instead of collecting names removes duplicates and yields atomic-number order,
  // with "X" first and "D" last.
  std::array<bool, 120> present{};
  for (const BioAtomRow& atom : context.structure.atoms()) {
    const bool deuterium = atom.element == 1 && atom.isotope_mass_number == 2;
    // Deuterium marks slot 119 instead of slot 1, so "H" is listed only if some hydrogen atom is
    // not mass 2. Element numbers outside the table are counted under slot 0.
    present[deuterium ? 119 : atom.element <= model::Element::max_atomic_number ? atom.element : 0] = true;
  }
  CifRows rows;
  for (std::size_t k = 0; k < present.size(); ++k) {
    if (present[k]) rows.push_back({symbols[k]});
  }
  return write_rows(context.builder, "_atom_type.", {"symbol"}, rows);
}

// A position with alternatives becomes several rows sharing one number: "MSE,MET" at index 4 gives
// two rows numbered 5, both with hetero "y". A position without a comma gets "n" if the entity is
// known to reflect microheterogeneity, otherwise "?".
WriteResult write_entity_poly_seq(const WriteContext& context) {
  CifRows rows;
  for (const BioEntityRow& entity : context.structure.entities()) {
    if (entity.kind != EntityKind::Polymer || entity.full_sequence.empty()) continue;
    const std::string id = cif_text_value(entity.source.source_entity_id);
    const std::string plain = entity.reflects_microhetero ? "n" : "?";
    for (std::size_t p = 0; p < entity.full_sequence.size(); ++p) {
      const std::string_view text = entity.full_sequence[p];
      const bool hetero = text.find(',') != std::string_view::npos;
      std::size_t from = 0;
      // The body runs before the end test, so an empty position still produces a row and the
      // numbering has no gap. For "MSE,MET" the first cut is 3, the next search starts at 4, finds
      // no comma, and the rest of the text is taken.
      for (;;) {
        const std::size_t cut = text.find(',', from);
        // An empty alternative (",," or a trailing ",") is written as
        // unknown so the row keeps its four values.
        rows.push_back({id, cif_decimal(static_cast<std::int64_t>(p) + 1),
                        stored_text_value(text.substr(from, cut == std::string_view::npos ? cut : cut - from)),
                        hetero ? "y" : plain});
        if (cut == std::string_view::npos) break;
        from = cut + 1;
      }
    }
  }
  return write_rows(context.builder, "_entity_poly_seq.", {"entity_id", "num", "mon_id", "hetero"}, rows);
}

}  // namespace tarvex::bio::mmcif_write
