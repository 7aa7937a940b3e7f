/*
 * Undoes '~' placeholders in two stages: pairs of code and placeholder are gathered from the
 * block, then applied to records that are already staged. Each pair makes one full pass over the
 * targets, going through annotation addresses, then entity sequences, then atom-site residues.
 * Addresses are compared by whole name, sequence entries item by item between commas. The first
 * failure ends the work, and edits made before it stay in the targets.
 */
#include "bio/mmcif_read/ccd_restoration.hpp"

#include <utility>

#include "errors/utf8_check.hpp"

namespace tarvex::bio {

using errors::MmcifCcdRestorationError;
using errors::ResidueSourceIdError;

std::expected<std::vector<CcdPlaceholder>, errors::CifReadError> read_ccd_placeholders(const CifBlock& block) {
  auto table = find_cif_table(block, "_chem_comp.", {"id", "three_letter_code"});
  if (!table) return std::unexpected(std::move(table.error()));
  std::vector<CcdPlaceholder> placeholders;
  for (std::size_t row = 0; row < table->row_count(); ++row) {
    const std::string_view id = cif_cell_text(*table, row, 0).value_or(std::string_view{});
    const std::string_view code = cif_cell_text(*table, row, 1).value_or(std::string_view{});
    // Codes that themselves begin with '~' are passed over, so no collected code can equal a
    // collected placeholder and be renamed a second time. Width is not judged here: id "~A1" with
    // code "A1ABC" is kept, and fails only when an address has to take that name.
    if (id.empty() || id[0] != '~' || code.empty() || code[0] == '~' || code[0] == '\0') continue;
    placeholders.push_back(CcdPlaceholder{std::string(code), std::string(id)});
  }
  return placeholders;
}

std::expected<ResidueAddress, ResidueSourceIdError> restore_residue_name(const ResidueAddress& address,
                                                                         const std::vector<CcdPlaceholder>& placeholders) {
  std::string_view name = address.name.text();
  for (const CcdPlaceholder& pair : placeholders) {
    // `name` is a view into the address or into a pair, so both must stay alive until it is packed
    // below.
    if (name == pair.placeholder) name = pair.code;
  }
  // An unchanged address returns before the checks, so only a replaced name can fail.
  if (name == address.name.text()) return address;
  for (const char c : name) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      return std::unexpected(ResidueSourceIdError(ResidueSourceIdError::ResidueNameNotAscii{static_cast<std::uint8_t>(c)}));
    }
  }
  // Non-ASCII bytes are already ruled out, so a failure here is reported as width: "A1ABC" gives
  // 5.
  const auto packed = pack_ascii4(name);
  if (!packed) return std::unexpected(ResidueSourceIdError(ResidueSourceIdError::ResidueNameTooWide{name.size()}));
  ResidueAddress restored = address;
  restored.name = *packed;
  return restored;
}

void replace_comma_item(std::string& text, std::string_view search, std::string_view replacement) {
  std::string out;
  bool changed = false;
  // In "A,~B," the last item is empty: `start` then equals the text size, which both `find` and
  // `substr` accept.
  for (std::size_t start = 0;;) {
    const std::size_t comma = text.find(',', start);
    const std::string_view item =
        std::string_view(text).substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item == search) {
      out += replacement;
      changed = true;
    } else {
      out += item;
    }
    if (comma == std::string::npos) break;
    out += ',';
    start = comma + 1;
  }
  // `item` is a view into `text`, so the result is built apart and moved in only once the scan is
  // over.
  if (changed) text = std::move(out);
}

std::expected<void, MmcifCcdRestorationError> restore_ccd_codes(const std::vector<CcdPlaceholder>& placeholders,
                                                                CcdRestorationTargets targets) {
  for (const CcdPlaceholder& pair : placeholders) {
    const std::vector<CcdPlaceholder> one{pair};
    const auto restore = [&](ResidueAddress& address) -> std::expected<void, MmcifCcdRestorationError> {
      if (address.name.text() != pair.placeholder) return {};
      auto restored = restore_residue_name(address, one);
      if (!restored) return std::unexpected(MmcifCcdRestorationError(MmcifCcdRestorationError::Residue{std::move(restored.error())}));
      address = std::move(*restored);
      return {};
    };
    // These pointers stay valid because the pass edits elements in place and never resizes a
    // target vector.
    std::vector<ResidueAddress*> addresses;
    for (BioConnection& c : targets.connections) {
      addresses.push_back(&c.partner1.residue);
      addresses.push_back(&c.partner2.residue);
    }
    for (BioCisPep& c : targets.cispeps) {
      addresses.push_back(&c.partner_c.residue);
      addresses.push_back(&c.partner_n.residue);
    }
    for (BioHelix& h : targets.helices) {
      addresses.push_back(&h.start.residue);
      addresses.push_back(&h.end.residue);
    }
    for (BioSheet& sheet : targets.sheets) {
      for (BioStrand& s : sheet.strands) {
        for (AtomAddress* end : {&s.start, &s.end, &s.hbond_atom2, &s.hbond_atom1}) addresses.push_back(&end->residue);
      }
    }
    for (BioModRes& m : targets.mod_residues) addresses.push_back(&m.res_id);
    for (ResidueAddress* address : addresses) {
      if (auto done = restore(*address); !done) return done;
    }
    for (StagedEntity& entity : targets.entities) {
      for (std::string& entry : entity.full_sequence) {
        // The substring test only skips entries cheaply. "~A1" is also found inside "~A12", but
        // the whole-item comparison then leaves that item alone.
        if (entry.find(pair.placeholder) == std::string::npos) continue;
        replace_comma_item(entry, pair.placeholder, pair.code);
        // A sequence item has no four-byte or ASCII limit, so a long code is accepted here as long
        // as the entry is valid UTF-8.
        if (auto problem = errors::first_utf8_problem(entry)) {
          return std::unexpected(MmcifCcdRestorationError(MmcifCcdRestorationError::SequenceUtf8{std::move(*problem)}));
        }
      }
    }
    for (StagedModel& model : targets.models) {
      for (StagedChain& chain : model.chains) {
        for (StagedResidue& residue : chain.residues) {
          if (auto done = restore(residue.address); !done) return done;
        }
      }
    }
  }
  return {};
}

}  // namespace tarvex::bio
