/*
 * Reduces a molecule to eight numbers and folds them into one score by a weighted mean of
 * logarithms. compute_qed_properties strips hydrogens first and then works on that copy, with one
 * match subject, one valence view and one ring table shared by the steps. After the two input
 * checks, a failing step is wrapped as an Algorithm error and ends the run. The sigmoid table, the
 * weight table and the values array share one index order, so they must change together.
 */
#include "descriptors/qed.hpp"

#include <algorithm>
#include <cmath>
#include <set>
#include <string_view>
#include <vector>

#include "core/hydrogens/hydrogens.hpp"
#include "core/rings/ring_finding.hpp"
#include "core/rings/ring_info.hpp"
#include "descriptors/crippen.hpp"
#include "descriptors/entry.hpp"
#include "descriptors/rotatable.hpp"
#include "descriptors/tpsa.hpp"
#include "descriptors/weight_formula.hpp"
#include "model/commit.hpp"
#include "model/edit.hpp"

namespace tarvex::embedded {
extern const std::string_view qed_acceptors_txt;
extern const std::string_view qed_alerts_txt;
}  // namespace tarvex::embedded

namespace tarvex::descriptors {
namespace {

constexpr std::string_view kQedFunction = "qed";
// A ring atom that is not aromatic and has at least one neighbour that is not aromatic either. In
// fluorene the CH2 has two aromatic neighbours and is not matched, so its five-membered ring
// survives the deletion.
constexpr std::string_view kAliphaticRingAtom = "[$([A;R][!a])]";

// Bickerton et al. 2012: a, b, c, half-width, e, f, dmax of each property.
struct Sigmoid {
  // The rising flank is centred on c - h and the falling one on c + h, with e and f as their
  // widths; a is the floor, b the height before scaling, and dmax brings the peak to about 1.
  double a, b, c, h, e, f, dmax;
};

// For HBD, AROM and ALERTS h is 5e-10, so both flanks are centred practically on c. a and b are
// positive in every row, which keeps the desirability above zero and its logarithm finite.
constexpr Sigmoid kSigmoids[8] = {
    {2.817065973, 392.5754953, 290.7489764, 1.2098821765, 49.22325677, 65.37051707, 104.9805561},
    {3.172690585, 137.8624751, 2.534937431, 2.2907489485, 0.822739154, 0.576295591, 131.3186604},
    {2.948620388, 160.4605972, 3.615294657, 2.217993101, 0.290141953, 1.300669958, 148.7763046},
    {1.618662227, 1010.051101, 0.985094388, 5e-10, 0.713820843, 0.920922555, 258.1632616},
    {1.876861559, 125.2232657, 62.90773554, 43.91683307, 12.01999824, 28.51324732, 104.5686167},
    {0.01, 272.4121427, 2.55837997, 0.782773842, 1.271567166, 2.758063707, 105.4420403},
    {3.21778897, 957.7374108, 2.274627939, 5e-10, 1.317690384, 0.375760881, 312.337261},
    {0.01, 1199.094025, -0.09002883, 5e-10, 0.185904477, 0.875193782, 417.725314},
};

constexpr double kWeights[8] = {0.66, 0.46, 0.05, 0.61, 0.06, 0.65, 0.48, 0.95};
// Has to equal the sum of kWeights: 0.66 + 0.46 + 0.05 + 0.61 + 0.06 + 0.65 + 0.48 + 0.95 = 3.92.
constexpr double kWeightSum = 3.92;

// The pattern lines of an embedded list (comments and blank lines skipped).
std::vector<std::string_view> pattern_lines(std::string_view text) {
  std::vector<std::string_view> out;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
    // Removed before the blank test, so that a line holding just a carriage return counts as
    // blank.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.empty() || line.starts_with('#')) continue;
    out.push_back(line);
  }
  return out;
}

const std::vector<std::string_view>& acceptor_patterns() {
  // Parsed once, at the first call, and never freed, so the returned reference stays valid until
  // the program ends; initialisation of a local static is thread-safe.
  static const auto* lines = new std::vector<std::string_view>(pattern_lines(embedded::qed_acceptors_txt));
  return *lines;
}

const std::vector<std::string_view>& alert_patterns() {
  static const auto* lines = new std::vector<std::string_view>(pattern_lines(embedded::qed_alerts_txt));
  return *lines;
}

template <class T>
std::expected<T, DescriptorReadError> algorithm(DescriptorError error) {
  return std::unexpected(DescriptorReadError::Algorithm{std::move(error)});
}

}  // namespace

double qed_desirability(std::size_t index, double x) {
  // Not range-checked: index has to be below 8.
  const Sigmoid& s = kSigmoids[index];
  // 1 / rise climbs from 0 to 1 and fall drops from 1 to 0 as x grows. For MW at x = c = 290.75, 1
  // / rise is 0.506 and fall 0.505, so the result is (2.82 + 392.58 * 0.255) / 104.98, about 0.98.
  const double rise = 1.0 + std::exp(-(x - s.c + s.h) / s.e);
  const double fall = 1.0 - 1.0 / (1.0 + std::exp(-(x - s.c - s.h) / s.f));
  return (s.a + s.b / rise * fall) / s.dmax;
}

// The weights act as exponents through the logarithms: if every desirability were 0.5, the sum
// would be 3.92 * ln 0.5 and the result 0.5 again.
double qed_from_properties(const QedProperties& p) {
  const double values[8] = {p.mw,
                            p.alogp,
                            static_cast<double>(p.hba),
                            static_cast<double>(p.hbd),
                            p.psa,
                            static_cast<double>(p.rotb),
                            static_cast<double>(p.arom),
                            static_cast<double>(p.alerts)};
  // Neumaier's compensated sum of the weighted logarithms.
  double sum = 0.0;
  double compensation = 0.0;
  for (std::size_t i = 0; i < 8; ++i) {
    const double term = kWeights[i] * std::log(qed_desirability(i, values[i]));
    const double next = sum + term;
    // The larger operand is the one that keeps its digits in next, so it is subtracted first and
    // the remainder is what rounding took from the smaller one.
    if (std::abs(sum) >= std::abs(term)) {
      compensation += (sum - next) + term;
    } else {
      compensation += (term - next) + sum;
    }
    sum = next;
  }
  const double total =
      std::isfinite(compensation) && compensation != 0.0 ? sum + compensation : sum;
  return std::exp(total / kWeightSum);
}

std::expected<std::uint32_t, DescriptorError> count_qed_aromatic_rings(
    const model::TopologyBlock& topology, const MatchSubject& subject) {
  // The ids found through subject are deleted from topology, so both have to describe the same
  // atoms.
  auto matches = find_smarts_pattern_matches(subject, kQedFunction, kAliphaticRingAtom);
  if (!matches) return std::unexpected(std::move(matches.error()));
  // A set, so that an atom named by several matches is removed once.
  std::set<std::uint64_t> doomed;
  for (const search::AtomMap& match : *matches) doomed.insert(match.begin(), match.end());
  std::optional<model::TopologyBlock> edited;
  if (!doomed.empty()) {
    model::TopologyEditState state = model::clone_topology_for_edit(topology);
    for (std::uint64_t atom : doomed) {
      if (auto removed = model::remove_atom_with_bonds(state, model::AtomId(atom)); !removed) {
        return std::unexpected(DescriptorError::TopologyEdit{kQedFunction, std::move(removed.error())});
      }
    }
    auto committed = model::apply_bond_edit(std::move(state));
    if (!committed) {
      return std::unexpected(DescriptorError::TopologyEdit{kQedFunction, std::move(committed.error())});
    }
    edited = std::move(committed->first);
  }
  const model::TopologyBlock& remaining = edited ? *edited : topology;
  // The ring table in subject describes the uncut graph, so the rings are searched anew. Tetralin
  // loses its four CH2 atoms and gives 1; naphthalene loses none and gives 2.
  auto rings = core::new_sssr_ring_info(core::ring_graph_view(remaining));
  if (!rings) return std::unexpected(ring_failure(kQedFunction, std::move(rings.error())));
  if (rings->ring_count() > UINT32_MAX) return std::unexpected(count_overflow(kQedFunction, "AROM"));
  return static_cast<std::uint32_t>(rings->ring_count());
}

std::expected<QedProperties, DescriptorReadError> compute_qed_properties(
    const ops::Molecule& molecule) {
  if (!prepared_valence(molecule)) {
    return std::unexpected(DescriptorReadError::MissingPreparedValence{});
  }
  if (initialized_rings(molecule) == nullptr) {
    return std::unexpected(DescriptorReadError::MissingInitializedRings{});
  }
  auto removed = core::remove_hydrogens(molecule.topology(), molecule.coordinates(),
                                        molecule.properties(), core::RemoveHsParams{}, nullptr);
  if (!removed) {
    return algorithm<QedProperties>(DescriptorError::Hydrogens{kQedFunction, std::move(removed.error())});
  }
  const model::TopologyBlock& topology = removed->topology;
  const std::size_t atom_count = topology.atoms.size();
  if (removed->valences.explicit_valence.size() != atom_count ||
      removed->valences.implicit_hydrogens.size() != atom_count) {
    return algorithm<QedProperties>(DescriptorError::MissingFinalHydrogenState{"valence"});
  }
  // Owns the table when one has to be searched here; rings points either at it or into removed,
  // and both outlive subject and input.
  std::optional<core::RingInfo> fresh_rings;
  const core::RingInfo* rings = removed->ring_info && removed->ring_info->initialized
                                    ? removed->ring_info.get()
                                    : nullptr;
  if (rings == nullptr) {
    auto found = core::new_sssr_ring_info(core::ring_graph_view(topology));
    if (!found) return algorithm<QedProperties>(ring_failure(kQedFunction, std::move(found.error())));
    fresh_rings = std::move(*found);
    rings = &*fresh_rings;
  }
  const ValenceRowsView valence = view_of(removed->valences);
  auto subject = prepare_subject(kQedFunction, topology, rings, valence);
  if (!subject) return algorithm<QedProperties>(std::move(subject.error()));
  const DescriptorInput input{topology, removed->coordinates, removed->properties, valence, rings};
  DescriptorQueryCache scratch;

  QedProperties p;
  auto mw = compute_molecular_weight(topology, false, valence);
  if (!mw) return algorithm<QedProperties>(std::move(mw.error()));
  p.mw = *mw;
  auto crippen = crippen_totals(input, true, false, scratch);
  if (!crippen) return algorithm<QedProperties>(std::move(crippen.error()));
  p.alogp = crippen->logp;
  std::uint64_t hba = 0;
  // Counts are added across patterns without a check for overlap, so an atom covered by two
  // patterns can count twice.
  for (std::string_view pattern : acceptor_patterns()) {
    auto present = qed_has_match(*subject, pattern);
    if (!present) return algorithm<QedProperties>(std::move(present.error()));
    if (!*present) continue;
    auto count = count_smarts_matches(*subject, kQedFunction, pattern);
    if (!count) return algorithm<QedProperties>(std::move(count.error()));
    hba += *count;
    if (hba > UINT32_MAX) return algorithm<QedProperties>(count_overflow(kQedFunction, "HBA"));
  }
  p.hba = static_cast<std::uint32_t>(hba);
  auto hbd = count_hbd(topology, valence);
  if (!hbd) return algorithm<QedProperties>(std::move(hbd.error()));
  p.hbd = *hbd;
  auto psa = compute_tpsa(input, false, false, scratch);
  if (!psa) return algorithm<QedProperties>(std::move(psa.error()));
  p.psa = *psa;
  auto rotb = count_rotatable_bonds(*subject, atom_count, RotatableBondsOptions::Strict);
  if (!rotb) return algorithm<QedProperties>(std::move(rotb.error()));
  p.rotb = *rotb;
  auto arom = count_qed_aromatic_rings(topology, *subject);
  if (!arom) return algorithm<QedProperties>(std::move(arom.error()));
  p.arom = *arom;
  for (std::string_view pattern : alert_patterns()) {
    auto present = qed_has_match(*subject, pattern);
    if (!present) return algorithm<QedProperties>(std::move(present.error()));
    // Adds one per pattern however often it matches, unlike the acceptor sum.
    if (*present) ++p.alerts;
  }
  return p;
}

std::expected<double, DescriptorReadError> compute_qed(const ops::Molecule& molecule) {
  auto properties = compute_qed_properties(molecule);
  if (!properties) return std::unexpected(std::move(properties.error()));
  return qed_from_properties(*properties);
}

}  // namespace tarvex::descriptors
