// Cached ring information: the writer refuses exactly the ring records the
// reader refuses, with the same text, and the reader restores an accepted one
// exactly as it was stored (membership rows in their stored order).
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "archive/derived_encoder.hpp"
#include "archive_support.hpp"
#include "wire_fixtures.hpp"

namespace tarvex::archive {
namespace {

using namespace testing;

// The state section of an archive as the writer lays it out: metadata, then
// state, each behind a ten-byte section header.
Bytes state_section(const Bytes& archive) {
  std::size_t pos = 14;
  Bytes state;
  for (int section = 0; section < 2; ++section) {
    const std::uint32_t length = archive[pos + 6] | (archive[pos + 7] << 8) |
                                 (archive[pos + 8] << 16) | (archive[pos + 9] << 24);
    const auto payload = archive.begin() + static_cast<std::ptrdiff_t>(pos + 10);
    if (section == 1) state.assign(payload, payload + length);
    pos += 10 + length;
  }
  return state;
}

// Naphthalene fused to nothing, a separate cyclopropane: atoms in two rings,
// bonds in two rings, and a ring of its own. The ring record as read, with a
// fused-ring matrix and fused-bond counts filled in consistently.
struct Fixture {
  ops::Molecule molecule = from_smiles("c1ccc2ccccc2c1.C1CC1");
  core::RingInfo rings;
  Bytes state;

  Fixture() {
    rings = *molecule.derived().ring_info;
    const std::size_t n = rings.ring_count();
    rings.fused_rings.assign(n, std::vector<bool>(n, false));
    rings.num_fused_bonds.assign(n, 0);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        if (i == j) continue;
        std::size_t shared = 0;
        for (const auto bond : rings.bond_rings[i]) {
          shared += static_cast<std::size_t>(std::ranges::count(rings.bond_rings[j], bond));
        }
        if (shared > 0) {
          rings.fused_rings[i][j] = true;
          rings.num_fused_bonds[i] += shared;
        }
      }
    }
    state = state_section(archive_of(molecule));
  }
};

std::string written(const ops::Molecule& m, const core::RingInfo& rings) {
  MoleculeArchiveView view = archive_view(m);
  view.primary_rings = &rings;
  auto bytes = encode_molecule_archive(view);
  return bytes ? "accepted" : bytes.error().message();
}

std::expected<ops::Molecule, PickleError> read_with(const Fixture& f, const core::RingInfo& rings) {
  Bytes derived;
  encode_derived_state(derived, ops::derived::ring_info, &rings, nullptr, nullptr);
  return molecule_from_archive(archive2(f.state, derived));
}

// Edits a flat ring table through its nested form, as a hostile archive
// would hand it over.
template <class Edit>
void edit_rows(core::RingRows& table, Edit edit) {
  core::IndexRows nested = table.to_nested();
  edit(nested);
  table = core::RingRows(nested);
}

TEST(RingCaches, WriterAndReaderRefuseTheSameRecords) {
  const Fixture f;
  ASSERT_EQ(f.rings.ring_count(), 3u);
  // The atom shared by the two naphthalene rings, and a bond they share.
  std::uint64_t shared_atom = 0;
  std::uint64_t shared_bond = 0;
  for (std::uint64_t a = 0; a < f.rings.atom_members.size(); ++a) {
    if (f.rings.atom_members[a].size() == 2) shared_atom = a;
  }
  for (std::uint64_t b = 0; b < f.rings.bond_members.size(); ++b) {
    if (f.rings.bond_members[b].size() == 2) shared_bond = b;
  }
  ASSERT_EQ(f.rings.atom_members[shared_atom].size(), 2u);
  const std::string molecule_text = "invalid molecule state after unpickling: ";
  const std::string mismatch = molecule_text + "persisted ring memberships do not match ring rows";
  using Edit = std::function<void(core::RingInfo&)>;
  const std::vector<std::pair<Edit, std::string>> cases = {
      {[](core::RingInfo&) {}, "accepted"},
      // Rows in another order than the rings give them are the same rows.
      {[&](core::RingInfo& r) { edit_rows(r.atom_members, [&](core::IndexRows& t) { std::ranges::reverse(t[shared_atom]); }); }, "accepted"},
      {[&](core::RingInfo& r) { edit_rows(r.bond_members, [&](core::IndexRows& t) { std::ranges::reverse(t[shared_bond]); }); }, "accepted"},
      {[&](core::RingInfo& r) { edit_rows(r.atom_members, [&](core::IndexRows& t) { t[shared_atom].pop_back(); }); }, mismatch},
      {[&](core::RingInfo& r) { edit_rows(r.atom_members, [&](core::IndexRows& t) { t[shared_atom].push_back(2); }); }, mismatch},
      {[&](core::RingInfo& r) { edit_rows(r.atom_members, [&](core::IndexRows& t) { t[shared_atom] = {0, 0}; }); }, mismatch},
      {[&](core::RingInfo& r) { edit_rows(r.bond_members, [&](core::IndexRows& t) { t[shared_bond][0] = 2; }); }, mismatch},
      {[](core::RingInfo& r) { edit_rows(r.bond_members, [](core::IndexRows& t) { t[0].push_back(0); t[0].push_back(0); }); },
       mismatch},
      {[](core::RingInfo& r) { const auto extent = r.atom_members.size();
                               edit_rows(r.atom_rings, [&](core::IndexRows& t) { t[2][0] = extent; }); },
       molecule_text + "ring atom index out of range"},
      {[](core::RingInfo& r) { const auto extent = r.bond_members.size();
                               edit_rows(r.bond_rings, [&](core::IndexRows& t) { t[1][0] = extent; }); },
       molecule_text + "ring bond index out of range"},
      {[](core::RingInfo& r) { edit_rows(r.bond_rings, [](core::IndexRows& t) { t[1].pop_back(); }); },
       molecule_text + "ring atom/bond size mismatch"},
      {[](core::RingInfo& r) { edit_rows(r.bond_rings, [](core::IndexRows& t) { t.pop_back(); }); },
       molecule_text + "ring atom/bond table length mismatch"},
      {[](core::RingInfo& r) { r.bond_ring_families.push_back(std::vector<std::uint64_t>{}); },
       molecule_text + "ring-family atom/bond table length mismatch"},
      {[](core::RingInfo& r) { r.atom_ring_families.push_back({r.atom_members.size()});
                               r.bond_ring_families.push_back(std::vector<std::uint64_t>{}); },
       molecule_text + "ring-family atom index out of range"},
      {[](core::RingInfo& r) { r.atom_ring_families.push_back(std::vector<std::uint64_t>{});
                               r.bond_ring_families.push_back({r.bond_members.size()}); },
       molecule_text + "ring-family bond index out of range"},
      {[](core::RingInfo& r) { r.fused_rings.pop_back(); },
       molecule_text + "fused-ring matrix dimensions do not match ring count"},
      {[](core::RingInfo& r) { r.fused_rings[1][1] = true; },
       molecule_text + "fused-ring matrix diagonal must be false"},
      {[](core::RingInfo& r) { r.fused_rings[0][2] = true; },
       molecule_text + "fused-ring matrix must be symmetric"},
      {[](core::RingInfo& r) { r.num_fused_bonds.pop_back(); },
       molecule_text + "fused-bond count length does not match ring count"},
      {[](core::RingInfo& r) { r.num_fused_bonds[2] = 4; },
       molecule_text + "fused-bond count exceeds ring size"},
      // An uninitialised record holds nothing, memberships included.
      {[](core::RingInfo& r) { r = core::RingInfo{}; }, "accepted"},
      {[](core::RingInfo& r) { r = core::RingInfo{}; r.atom_members.resize(1); }, mismatch},
      {[](core::RingInfo& r) { r.initialized = false; },
       molecule_text + "uninitialized ring state contains materialized data"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    core::RingInfo rings = f.rings;
    cases[i].first(rings);
    EXPECT_EQ(written(f.molecule, rings), cases[i].second) << "case " << i;
    auto back = read_with(f, rings);
    EXPECT_EQ(back ? "accepted" : back.error().message(), cases[i].second) << "case " << i;
    if (back) {
      EXPECT_TRUE(same_ring_info(back->derived().ring_info.get(), &rings)) << "case " << i;
    }
  }
}

// Membership tables of 63 rows and more carry their count in the long
// form (one byte after the long tag up to 127 rows, two beyond): read back
// they are the rows written, and rows the rings do not imply are refused as
// in a small molecule, on either side of each width.
TEST(RingCaches, LongMembershipTablesReadAsShortOnes) {
  const std::string mismatch =
      "invalid molecule state after unpickling: persisted ring memberships do not match ring rows";
  for (const std::size_t rings : {20u, 21u, 42u, 43u}) {
    std::string smiles;
    for (std::size_t i = 0; i < rings; ++i) smiles += "C1CC1";
    const ops::Molecule m = from_smiles(smiles);
    const core::RingInfo& info = *m.derived().ring_info;
    ASSERT_EQ(info.atom_members.size(), 3 * rings);
    const Bytes state = state_section(archive_of(m));
    const auto read = [&](const core::RingInfo& rows) {
      Bytes derived;
      encode_derived_state(derived, ops::derived::ring_info, &rows, nullptr, nullptr);
      return molecule_from_archive(archive2(state, derived));
    };
    auto back = read(info);
    ASSERT_TRUE(back.has_value()) << rings << " " << back.error().message();
    EXPECT_TRUE(same_ring_info(back->derived().ring_info.get(), &info)) << rings;
    core::RingInfo edited = info;
    edit_rows(edited.atom_members, [](core::IndexRows& t) { t.back().clear(); });
    EXPECT_EQ(written(m, edited), mismatch) << rings;
    auto refused = read(edited);
    EXPECT_EQ(refused ? "accepted" : refused.error().message(), mismatch) << rings;
  }
}

// The fields of the primary ring record in a derived section: the bytes
// before the record, each field (key and value) in stored order, and the
// bytes after it.
struct SplitRingRecord {
  Bytes before;
  std::vector<std::pair<unsigned, Bytes>> fields;
  Bytes after;

  Bytes joined(const std::vector<std::pair<unsigned, Bytes>>& order) const {
    Bytes out = before;
    WireWriter(out).record(order.size());
    for (const auto& [key, value] : order) {
      const Bytes k = number(key);
      out.insert(out.end(), k.begin(), k.end());
      out.insert(out.end(), value.begin(), value.end());
    }
    out.insert(out.end(), after.begin(), after.end());
    return out;
  }
  const Bytes& field(unsigned key) const {
    return std::ranges::find(fields, key, [](const auto& f) { return f.first; })->second;
  }
};

SplitRingRecord split_primary_ring(const Bytes& derived) {
  WireReader r(derived);
  std::uint64_t count = 0;
  std::uint32_t key = 0;
  bool present = false;
  // The derived record, its validity, then the option of the primary record.
  EXPECT_TRUE(r.record(count) && r.enter() && r.u32(key) && r.skip() && r.u32(key) &&
              key == 1 && r.option(present) && present && r.enter());
  SplitRingRecord split;
  split.before.assign(derived.data(), r.position());
  EXPECT_TRUE(r.record(count) && r.enter());
  for (std::uint64_t i = 0; i < count; ++i) {
    EXPECT_TRUE(r.u32(key));
    const std::uint8_t* value = r.position();
    EXPECT_TRUE(r.skip());
    split.fields.emplace_back(key, Bytes(value, r.position()));
  }
  split.after.assign(r.position(), derived.data() + derived.size());
  return split;
}

// Membership rows are judged against the ring rows and extents in force when
// the whole record has been read: rows that the rings read so far imply stop
// counting as such once the rings or extents are read again, and a repeated
// membership field replaces the first.
TEST(RingCaches, MembershipRowsAreJudgedAgainstTheRingsReadLast) {
  const Fixture f;
  Bytes derived;
  encode_derived_state(derived, ops::derived::ring_info, &f.rings, nullptr, nullptr);
  const SplitRingRecord split = split_primary_ring(derived);
  ASSERT_EQ(split.fields.size(), 14u);
  // One empty row per atom: what an empty ring table implies.
  Bytes empty_rows;
  WireWriter(empty_rows).some();
  WireWriter(empty_rows).sequence(f.rings.atom_members.size());
  empty_rows.insert(empty_rows.end(), f.rings.atom_members.size(), 0x80);
  const std::string mismatch =
      "invalid molecule state after unpickling: persisted ring memberships do not match ring rows";
  const auto without = [&](std::initializer_list<unsigned> keys) {
    std::vector<std::pair<unsigned, Bytes>> kept;
    for (const auto& field : split.fields) {
      if (std::ranges::find(keys, field.first) == keys.end()) kept.push_back(field);
    }
    return kept;
  };
  using Order = std::vector<std::pair<unsigned, Bytes>>;
  // The field placed just before the atom rings, after the extents.
  const auto before_rings = [](std::pair<unsigned, Bytes> field, Order rest) {
    const auto rings = std::ranges::find(rest, 4u, [](const auto& f) { return f.first; });
    rest.insert(rings, std::move(field));
    return rest;
  };
  auto appended = [](Order order, std::pair<unsigned, Bytes> last) {
    order.push_back(std::move(last));
    return order;
  };
  const std::vector<std::pair<Order, std::string>> cases = {
      {split.fields, "accepted"},
      // The true rows read before the rings: they match the rings read last.
      {before_rings({12, split.field(12)}, without({12})), "accepted"},
      // Empty rows, implied by the empty table in force when they are read,
      // but not by the rings read after them.
      {before_rings({12, empty_rows}, without({12})), mismatch},
      // A second membership field replaces the first, either way round.
      {appended(split.fields, {12, empty_rows}), mismatch},
      {appended(before_rings({12, empty_rows}, without({12})), {12, split.field(12)}),
       "accepted"},
      // The extents and the initialised flag read again change nothing.
      {appended(appended(split.fields, {2, split.field(2)}), {0, split.field(0)}), "accepted"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    auto back = molecule_from_archive(archive2(f.state, split.joined(cases[i].first)));
    EXPECT_EQ(back ? "accepted" : back.error().message(), cases[i].second) << "case " << i;
    if (back) {
      EXPECT_TRUE(same_ring_info(back->derived().ring_info.get(), &f.rings)) << "case " << i;
    }
  }
}

// Indices of 2^32 and more in any ring table or membership row are refused
// as an index of 61 there is (out of range, or not a ring through the atom
// or bond), with the same text.
// Ring rows whose indices reach past 62 hold numbers in the long form: rings
// far along a chain and a ring of 150 atoms read back as they were written,
// and a number 61 written in either long form instead of its one byte reads
// as the one byte does, wherever it stands in the derived section.
TEST(RingCaches, LargeIndicesInRingRowsReadBack) {
  for (const std::string& smiles :
       {std::string(59, 'C') + "C1CCCCC1", std::string(100, 'C') + "c1ccc2cc3ccccc3cc2c1",
        "C1" + std::string(148, 'C') + "C1"}) {
    const ops::Molecule m = from_smiles(smiles);
    ASSERT_TRUE(m.derived().ring_info != nullptr);
    auto back = molecule_from_archive(archive_of(m));
    ASSERT_TRUE(back.has_value()) << back.error().message();
    expect_same_molecule(m, *back, smiles.substr(0, 20));
  }
  const ops::Molecule m = from_smiles(std::string(59, 'C') + "C1CCCCC1");
  Bytes derived;
  encode_derived_state(derived, ops::derived::ring_info, m.derived().ring_info.get(), nullptr,
                       nullptr);
  const Bytes state = state_section(archive_of(m));
  auto plain = molecule_from_archive(archive2(state, derived));
  ASSERT_TRUE(plain.has_value()) << plain.error().message();
  const std::uint8_t marker = 0xC0 | 61;
  std::size_t edited_count = 0;
  for (std::size_t at = 0; at < derived.size(); ++at) {
    if (derived[at] != marker) continue;
    for (const Bytes& long_form : {Bytes{0xFF, 61}, Bytes{0xFF, 0x80 | 61, 0x00}}) {
      Bytes edited(derived.begin(), derived.begin() + static_cast<std::ptrdiff_t>(at));
      edited.insert(edited.end(), long_form.begin(), long_form.end());
      edited.insert(edited.end(), derived.begin() + static_cast<std::ptrdiff_t>(at) + 1,
                    derived.end());
      auto back = molecule_from_archive(archive2(state, edited));
      ASSERT_TRUE(back.has_value()) << at << ": " << back.error().message();
      expect_same_molecule(*plain, *back, std::to_string(at));
      ++edited_count;
    }
  }
  EXPECT_GE(edited_count, 4u);
}

TEST(RingCaches, IndicesBeyondThirtyTwoBitsAreRefusedAsOutOfRange) {
  const Fixture f;
  constexpr std::uint64_t kMarker = 61;
  using Edit = std::function<void(core::RingInfo&)>;
  const auto in_first_row = [&](core::RingRows core::RingInfo::*table) -> Edit {
    return [=](core::RingInfo& r) {
      edit_rows(r.*table, [&](core::IndexRows& t) { t[0].back() = kMarker; });
    };
  };
  const std::vector<Edit> edits = {
      in_first_row(&core::RingInfo::atom_rings),
      in_first_row(&core::RingInfo::bond_rings),
      in_first_row(&core::RingInfo::atom_ring_families),
      in_first_row(&core::RingInfo::bond_ring_families),
      [&](core::RingInfo& r) {
        edit_rows(r.atom_members, [&](core::IndexRows& t) { t[0].push_back(kMarker); });
      },
      [&](core::RingInfo& r) {
        edit_rows(r.bond_members, [&](core::IndexRows& t) { t[0].push_back(kMarker); });
      },
  };
  const auto outcome = [&](const Bytes& derived) {
    auto back = molecule_from_archive(archive2(f.state, derived));
    return back ? std::string("accepted") : back.error().message();
  };
  for (std::size_t i = 0; i < edits.size(); ++i) {
    core::RingInfo rings = f.rings;
    ASSERT_FALSE(rings.atom_ring_families.empty());
    edits[i](rings);
    Bytes derived;
    encode_derived_state(derived, ops::derived::ring_info, &rings, nullptr, nullptr);
    const std::string expected = outcome(derived);
    EXPECT_NE(expected, "accepted") << "edit " << i;
    // The marker is the only number 61 in the section, one byte long.
    const std::uint8_t marker = 0xC0 | kMarker;
    ASSERT_EQ(std::ranges::count(derived, marker), 1) << "edit " << i;
    const auto at = std::ranges::find(derived, marker) - derived.begin();
    for (const std::uint64_t wide : {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + kMarker,
                                     ~std::uint64_t{0}}) {
      Bytes edited(derived.begin(), derived.begin() + at);
      const Bytes value = number(wide);
      edited.insert(edited.end(), value.begin(), value.end());
      edited.insert(edited.end(), derived.begin() + at + 1, derived.end());
      EXPECT_EQ(outcome(edited), expected) << "edit " << i << " value " << wide;
    }
  }
}

// A molecule read from an archive shares its atoms' property stores with
// other reads of the same bytes; changing one molecule's atom leaves every
// other read, earlier or later, as it was.
TEST(ArchiveReading, SharedPropertyStoresStayApart) {
  const ops::Molecule m = from_smiles("C[C@H](N)C(=O)O");
  const Bytes bytes = archive_of(m);
  auto first = molecule_from_archive(bytes);
  ASSERT_TRUE(first.has_value());
  model::TopologyBlock changed = first->topology();
  ASSERT_TRUE(changed.atoms[1].body.props.insert("mark", model::PropertyValue::int32(1)));
  auto second = molecule_from_archive(bytes);
  ASSERT_TRUE(second.has_value());
  const auto original = without_source_valences(m.topology()).atoms;
  EXPECT_TRUE(first->topology().atoms == original);
  EXPECT_TRUE(second->topology().atoms == original);
  EXPECT_FALSE(changed.atoms == original);
  EXPECT_EQ(archive_of(*second), bytes);
}

}  // namespace
}  // namespace tarvex::archive
