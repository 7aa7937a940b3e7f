// The annotation and experiment records a biomolecular structure carries
// besides its hierarchy tables: connections between atoms, cis peptides,
// modified residues, helices and sheets, non-crystallographic symmetry
// operators, biological assemblies, bibliographic and experimental metadata,
// refinement statistics with TLS groups, and the source-format state a
// faithful rewrite needs. Plain values with public fields; enumeration codes
// are their declared positions.
//
// The PDB reader marks a number the file did not give with NaN in a double
// field and -1 in an i32 field of the experiment and refinement records.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "bio/source_ids.hpp"

namespace tarvex::bio {

using Matrix3 = std::array<std::array<double, 3>, 3>;
using Vector3 = std::array<double, 3>;

// matrix x p + translation.
struct BioTransform {
  Matrix3 matrix{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
  Vector3 translation{0, 0, 0};

  [[nodiscard]] Vector3 apply(const Vector3& p) const;
  // Every one of the twelve components within `epsilon` of the other's.
  [[nodiscard]] bool approx(const BioTransform& other, double epsilon) const;
  [[nodiscard]] bool is_identity() const;
  friend bool operator==(const BioTransform&, const BioTransform&) = default;
};

// A applied after B.
BioTransform combine_transforms(const BioTransform& a, const BioTransform& b);

struct BioNcsOperator {
  std::string id;
  bool given = false;  // the copies it generates are already in the coordinates
  BioTransform transform;
  friend bool operator==(const BioNcsOperator&, const BioNcsOperator&) = default;
};

enum class BioConnectionKind : std::uint8_t { Covale, Disulf, Hydrog, MetalC, Unknown };
// Whether the second partner lies in the same asymmetric unit.
enum class BioAsu : std::uint8_t { Same, Different, Any };

struct BioConnection {
  std::string name;
  std::string link_id;
  BioConnectionKind kind = BioConnectionKind::Unknown;
  BioAsu asu = BioAsu::Any;
  AtomAddress partner1;
  AtomAddress partner2;
  double reported_distance = 0.0;
  std::array<std::int16_t, 4> reported_sym{};
  friend bool operator==(const BioConnection&, const BioConnection&) = default;
};

struct BioCisPep {
  AtomAddress partner_c;
  AtomAddress partner_n;
  std::int32_t model_num = 0;
  std::uint8_t only_altloc = 0;
  double reported_angle = 0.0;
  friend bool operator==(const BioCisPep&, const BioCisPep&) = default;
};

struct BioModRes {
  std::string chain_name;
  ResidueAddress res_id;
  std::string parent_comp_id;
  std::string mod_id;
  std::string details;
  friend bool operator==(const BioModRes&, const BioModRes&) = default;
};

// Codes 1 to 10 are the helix classes of a PDB HELIX record.
enum class BioHelixClass : std::uint8_t {
  UnknownHelix,
  RAlpha,
  ROmega,
  RPi,
  RGamma,
  R310,
  LAlpha,
  LOmega,
  LGamma,
  Helix27,
  HelixPolyProlineNone,
};

struct BioHelix {
  AtomAddress start;
  AtomAddress end;
  BioHelixClass pdb_helix_class = BioHelixClass::UnknownHelix;
  std::int32_t length = -1;
  friend bool operator==(const BioHelix&, const BioHelix&) = default;
};

struct BioStrand {
  AtomAddress start;
  AtomAddress end;
  AtomAddress hbond_atom2;  // registration atom of this strand
  AtomAddress hbond_atom1;  // registration atom of the previous strand
  std::int32_t sense = 0;   // 0 first strand, 1 parallel, -1 antiparallel
  std::string name;
  friend bool operator==(const BioStrand&, const BioStrand&) = default;
};

struct BioSheet {
  std::string name;
  std::vector<BioStrand> strands;
  friend bool operator==(const BioSheet&, const BioSheet&) = default;
};

struct BioAssemblyOperator {
  std::optional<std::string> name;
  std::optional<std::string> operator_type;
  BioTransform transform;
  friend bool operator==(const BioAssemblyOperator&, const BioAssemblyOperator&) = default;
};

struct BioAssemblyGenerator {
  std::vector<std::string> chains;
  std::vector<std::string> subchains;
  std::vector<BioAssemblyOperator> operators;
  friend bool operator==(const BioAssemblyGenerator&, const BioAssemblyGenerator&) = default;
};

enum class BioAssemblySpecialKind : std::uint8_t {
  NotApplicable,
  CompleteIcosahedral,
  RepresentativeHelical,
  CompletePoint,
};

struct BioAssembly {
  std::string name;
  bool author_determined = false;
  bool software_determined = false;
  BioAssemblySpecialKind special_kind = BioAssemblySpecialKind::NotApplicable;
  std::int32_t oligomeric_count = 0;
  std::string oligomeric_details;
  std::string software_name;
  double buried_surface_area = 0.0;
  double surface_area = 0.0;
  double solvent_free_energy_change = 0.0;
  std::vector<BioAssemblyGenerator> generators;
  friend bool operator==(const BioAssembly&, const BioAssembly&) = default;
};

struct BioEntityDbRef {
  std::string db_name;
  std::string accession_code;
  std::string id_code;
  std::string isoform;
  PdbSeqId seq_begin;
  PdbSeqId seq_end;
  PdbSeqId db_begin;
  PdbSeqId db_end;
  std::optional<std::int32_t> label_seq_begin;
  std::optional<std::int32_t> label_seq_end;
  friend bool operator==(const BioEntityDbRef&, const BioEntityDbRef&) = default;
};

// The UniProt residue a structure residue maps to.
struct BioSiftsUnpResidue {
  std::optional<std::uint8_t> residue;
  std::uint8_t accession_index = 0;
  std::uint16_t number = 0;
  friend bool operator==(const BioSiftsUnpResidue&, const BioSiftsUnpResidue&) = default;
};

struct BioReflectionsInfo {
  double resolution_high = 0.0;
  double resolution_low = 0.0;
  double completeness = 0.0;
  double redundancy = 0.0;
  double r_merge = 0.0;
  double r_sym = 0.0;
  double mean_i_over_sigma = 0.0;
};

struct BioExperimentInfo {
  std::string method;
  std::int32_t number_of_crystals = 0;
  std::int32_t unique_reflections = 0;
  BioReflectionsInfo reflections;
  double b_wilson = 0.0;
  std::vector<BioReflectionsInfo> shells;
  std::vector<std::string> diffraction_ids;
};

struct BioDiffractionInfo {
  std::string id;
  double temperature = 0.0;
  std::string source;
  std::string source_type;
  std::string synchrotron;
  std::string beamline;
  std::string wavelengths;
  std::string scattering_type;
  std::uint8_t mono_or_laue = 0;
  std::string monochromator;
  std::string collection_date;
  std::string optics;
  std::string detector;
  std::string detector_make;
};

struct BioExperimentalCrystalInfo {
  std::string id;
  std::string description;
  double ph = 0.0;
  std::string ph_range;
  std::vector<BioDiffractionInfo> diffractions;
};

struct BioBasicRefinementInfo {
  double resolution_high = 0.0;
  double resolution_low = 0.0;
  double completeness = 0.0;
  std::int32_t reflection_count = 0;
  std::int32_t work_set_count = 0;
  std::int32_t rfree_set_count = 0;
  double r_all = 0.0;
  double r_work = 0.0;
  double r_free = 0.0;
  double cc_fo_fc_work = 0.0;
  double cc_fo_fc_free = 0.0;
  double fsc_work = 0.0;
  double fsc_free = 0.0;
  double cc_intensity_work = 0.0;
  double cc_intensity_free = 0.0;
};

struct BioRefinementRestraint {
  std::string name;
  std::int32_t count = 0;
  double weight = 0.0;
  std::string function;
  double dev_ideal = 0.0;
};

struct BioTlsSelection {
  std::string chain;
  PdbSeqId res_begin;
  PdbSeqId res_end;
  std::string details;
};

struct BioTlsGroup {
  std::int16_t num_id = 0;
  std::string id;
  std::vector<BioTlsSelection> selections;
  Vector3 origin{};
  std::array<double, 6> t{};
  std::array<double, 6> l{};
  Matrix3 s{};
};

struct BioRefinementInfo {
  BioBasicRefinementInfo basic;
  std::string id;
  std::string cross_validation_method;
  std::string rfree_selection_method;
  std::int32_t bin_count = 0;
  std::vector<BioBasicRefinementInfo> bins;
  double mean_b = 0.0;
  std::array<double, 6> aniso_b{};
  double luzzati_error = 0.0;
  double dpi_blow_r = 0.0;
  double dpi_blow_rfree = 0.0;
  double dpi_cruickshank_r = 0.0;
  double dpi_cruickshank_rfree = 0.0;
  std::vector<BioRefinementRestraint> restr_stats;
  std::vector<BioTlsGroup> tls_groups;
  std::string remarks;
};

// Refinement records that give no number: NaN in every double, -1 in every
// count.
inline BioBasicRefinementInfo unset_basic_refinement() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  BioBasicRefinementInfo basic;
  for (double* field : {&basic.resolution_high, &basic.resolution_low, &basic.completeness, &basic.r_all, &basic.r_work,
                        &basic.r_free, &basic.cc_fo_fc_work, &basic.cc_fo_fc_free, &basic.fsc_work, &basic.fsc_free,
                        &basic.cc_intensity_work, &basic.cc_intensity_free}) {
    *field = nan;
  }
  basic.reflection_count = basic.work_set_count = basic.rfree_set_count = -1;
  return basic;
}

inline BioRefinementInfo unset_refinement() {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  BioRefinementInfo refinement;
  refinement.basic = unset_basic_refinement();
  refinement.bin_count = -1;
  for (double* field : {&refinement.mean_b, &refinement.luzzati_error, &refinement.dpi_blow_r, &refinement.dpi_blow_rfree,
                        &refinement.dpi_cruickshank_r, &refinement.dpi_cruickshank_rfree}) {
    *field = nan;
  }
  refinement.aniso_b.fill(nan);
  return refinement;
}

enum class BioSoftwareClassification : std::uint8_t {
  DataCollection,
  DataExtraction,
  DataProcessing,
  DataReduction,
  DataScaling,
  ModelBuilding,
  Phasing,
  Refinement,
  Unspecified,
};

struct BioSoftwareItem {
  std::string name;
  std::string version;
  std::string date;
  std::string description;
  std::string contact_author;
  std::string contact_author_email;
  BioSoftwareClassification classification = BioSoftwareClassification::Unspecified;
};

struct BioMetadata {
  std::vector<std::string> authors;
  std::vector<BioExperimentInfo> experiments;
  std::vector<BioExperimentalCrystalInfo> crystals;
  std::vector<BioRefinementInfo> refinement;
  std::vector<BioSoftwareItem> software;
  std::string solved_by;
  std::string starting_model;
  std::string remark_300_detail;
};

// What a rewrite in the source format needs.
struct BioStructureSourceState {
  std::string name;
  double resolution = 0.0;
  // Atom serial to the serials bonded to it, from PDB CONECT records.
  std::map<std::int32_t, std::vector<std::int32_t>> conect_map;
  bool has_d_fraction = false;
  std::int32_t non_ascii_line = 0;  // first line with a non-ASCII byte; 0 for none
  std::uint8_t ter_status = 0;      // 'e' marks erroneous TER records
  bool has_origx = false;
  BioTransform origx;
  // Header values under mmCIF item names ("_struct_keywords.text").
  std::map<std::string, std::string> info;
  std::vector<std::string> raw_remarks;
};

}  // namespace tarvex::bio
