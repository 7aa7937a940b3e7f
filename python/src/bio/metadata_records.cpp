// The metadata and annotation records of a structure from Python:
// BioStructure.metadata gives a BioMetadata, whose attributes reach the
// experiment, reflection, crystal, diffraction, refinement, restraint, TLS and
// software records; connections, helices, sheets (with their strands), cis
// peptides, modified residues, NCS operators and assemblies (with their
// generators and operators) come as lists, their partners as AtomAddress and
// ResidueAddress. Every object owns a copy of its record; every attribute
// is read-only and builds a new Python value on each read (a nested record a
// new object with its own copy), so nothing read is linked to the structure.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

// The cell of the class that shows records of type T.
template <class T>
ClassTypeCell& record_cell();

using bio::BioBasicRefinementInfo;
using bio::BioDiffractionInfo;
using bio::BioExperimentalCrystalInfo;
using bio::BioExperimentInfo;
using bio::BioMetadata;
using bio::BioReflectionsInfo;
using bio::BioRefinementInfo;
using bio::BioRefinementRestraint;
using bio::BioSoftwareItem;
using bio::BioTlsGroup;
using bio::BioTlsSelection;
using bio::BioConnection;
using bio::BioHelix;
using bio::BioSheet;
using bio::BioStrand;
using bio::BioCisPep;
using bio::BioModRes;
using bio::BioAssembly;
using bio::BioAssemblyGenerator;
using bio::BioAssemblyOperator;
using bio::BioNcsOperator;
using bio::AtomAddress;
using bio::ResidueAddress;

// These specializations are declared ahead of their definitions because the field tables below
// already use them through field_value, and C++ requires a specialization to be declared before
// the first use that would instantiate it. TARVEX_RECORD_CLASS supplies the bodies further down. A
// new record type needs a declaration here, a field table, a TARVEX_RECORD_CLASS line, a cell
// function at the end of the file and a row in kBioRows.
template <>
ClassTypeCell& record_cell<BioMetadata>();
template <>
ClassTypeCell& record_cell<BioExperimentInfo>();
template <>
ClassTypeCell& record_cell<BioReflectionsInfo>();
template <>
ClassTypeCell& record_cell<BioExperimentalCrystalInfo>();
template <>
ClassTypeCell& record_cell<BioDiffractionInfo>();
template <>
ClassTypeCell& record_cell<BioRefinementInfo>();
template <>
ClassTypeCell& record_cell<BioBasicRefinementInfo>();
template <>
ClassTypeCell& record_cell<BioRefinementRestraint>();
template <>
ClassTypeCell& record_cell<BioTlsGroup>();
template <>
ClassTypeCell& record_cell<BioTlsSelection>();
template <>
ClassTypeCell& record_cell<BioSoftwareItem>();
// From here on come the annotation records that a structure hands out as lists, along with the
// strands, generators and operators nested in them.
template <>
ClassTypeCell& record_cell<BioConnection>();
template <>
ClassTypeCell& record_cell<BioHelix>();
template <>
ClassTypeCell& record_cell<BioSheet>();
template <>
ClassTypeCell& record_cell<BioStrand>();
template <>
ClassTypeCell& record_cell<BioCisPep>();
template <>
ClassTypeCell& record_cell<BioModRes>();
template <>
ClassTypeCell& record_cell<BioAssembly>();
template <>
ClassTypeCell& record_cell<BioAssemblyGenerator>();
template <>
ClassTypeCell& record_cell<BioAssemblyOperator>();
template <>
ClassTypeCell& record_cell<BioNcsOperator>();
// The two address types are not listed by any function of this file; they reach Python as fields
// of other records.
template <>
ClassTypeCell& record_cell<AtomAddress>();
template <>
ClassTypeCell& record_cell<ResidueAddress>();


// ---- field conversions ---------------------------------------------------------------

Ref field_value(double value) { return to_python(value); }
// Each numeric width has an overload of its own on purpose. Without an exact match a number would
// not widen to a larger type: the record template below would match it better, and record_cell has
// no definition for a plain number.
Ref field_value(std::int32_t value) { return to_python(value); }
// The cast selects the 64-bit conversion and keeps the sign, so -1 stays -1.
Ref field_value(std::int16_t value) { return to_python(static_cast<std::int64_t>(value)); }
// A byte becomes a Python int, not a character: a stored 'A' is read as 65.
Ref field_value(std::uint8_t value) { return to_python(static_cast<std::uint64_t>(value)); }
// The view borrows the characters without copying. That holds because the object being read owns
// the record, and so the string, for the whole call.
Ref field_value(const std::string& value) { return to_python(std::string_view(value)); }
// PdbSeqId has its own cell function outside this file and no record_cell specialization, so it
// needs this overload to keep it away from the record template.
Ref field_value(const bio::PdbSeqId& value) { return create_object(pdb_seq_id_cell(), value); }
// The enumerator's number selects the Python member, so the library enum and its EnumLike
// counterpart must number their members alike. The cast to an unsigned type also means that a
// negative enumerator would turn into a huge position.
Ref field_value(bio::BioSoftwareClassification value) {
  return enum_member_object(EnumLike::BioSoftwareClassification, static_cast<std::size_t>(value));
}
// Gives True or False. As with the numbers, the exact overload is what keeps a bool from going to
// the record template.
Ref field_value(bool value) { return to_python(value); }
// None stands for an absent value only. A present but empty string still gives a str, so callers
// can tell the two apart.
Ref field_value(const std::optional<std::string>& value) {
  return value ? to_python(std::string_view(*value)) : Ref::borrow(Py_None);
}
// The optional is passed on whole, since to_python has a conversion for it; the byte version below
// has to widen its value first and so tests for absence itself.
Ref field_value(const std::optional<std::int32_t>& value) { return to_python(value); }
// The test is on presence, not on the number: a stored 0 gives the int 0, and only an absent value
// gives None.
Ref field_value(const std::optional<std::uint8_t>& value) {
  return value ? to_python(static_cast<std::uint64_t>(*value)) : Ref::borrow(Py_None);
}
// Latin-1 maps each byte to the code point of the same number, so no byte in a name can make the
// decoding fail. Byte 0xE9 becomes U+00E9, whereas UTF-8 decoding would reject it when it stands
// alone.
Ref field_value(const bio::ShortName& value) {
  return Ref::steal(PyUnicode_DecodeLatin1(value.text().data(), static_cast<Py_ssize_t>(value.text().size()), nullptr));
}
// Decoded as Latin-1 for the same reason as ShortName. An empty segment gives an empty str, not
// None.
Ref field_value(const bio::SegmentId& value) {
  // The local keeps the result of text() alive while both its pointer and its size are used.
  const auto text = value.text();
  return Ref::steal(PyUnicode_DecodeLatin1(text.data(), static_cast<Py_ssize_t>(text.size()), nullptr));
}
// Like PdbSeqId, a transform is shown by a class whose cell is defined elsewhere, so it bypasses
// record_cell.
Ref field_value(const bio::BioTransform& value) { return create_object(bio_transform_cell(), value); }
// The enum overloads from here on follow the rule given for the software classification. Each
// passes its own EnumLike key, and a mismatched key would compile and yield members of the wrong
// class.
Ref field_value(bio::BioConnectionKind value) {
  return enum_member_object(EnumLike::BioConnectionKind, static_cast<std::size_t>(value));
}
Ref field_value(bio::BioAsu value) { return enum_member_object(EnumLike::BioAsu, static_cast<std::size_t>(value)); }
Ref field_value(bio::BioHelixClass value) {
  return enum_member_object(EnumLike::BioHelixClass, static_cast<std::size_t>(value));
}
Ref field_value(bio::BioAssemblySpecialKind value) {
  return enum_member_object(EnumLike::BioAssemblySpecialKind, static_cast<std::size_t>(value));
}
// Handles four 16-bit integers. The array template below accepts only double elements, so this
// type needs its own loop.
Ref field_value(const std::array<std::int16_t, 4>& values) {
  // PyList_New leaves the slots null, so the list must not reach Python code until each of them
  // has been filled.
  Ref list = Ref::steal(PyList_New(4));
  if (!list) return {};
  for (std::size_t i = 0; i < 4; ++i) {
    Ref item = to_python(static_cast<std::int64_t>(values[i]));
    // Returning here drops the unfinished list. Its destructor accepts the null slots that remain,
    // and the empty Ref tells the caller that a Python error is set.
    if (!item) return {};
    // PyList_SET_ITEM takes over the reference, hence release(). With get() both the list and the
    // Ref would later drop the same reference.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}
// Covers double arrays of any fixed length, so vectors and packed tensors share one path. It is
// preferred to the record template because its parameter type is the more specialized one.
template <std::size_t N>
Ref field_value(const std::array<double, N>& values) {
  // The span only views the array inside the record; the values are copied once, into the new
  // list.
  return list_object(std::span<const double>(values));
}
// Gives a list of three rows, each converted by a further field_value call. An element is
// therefore read as m[row][column], and changing the result does not change the record.
Ref field_value(const bio::Matrix3& rows) {
  Ref list = Ref::steal(PyList_New(3));
  if (!list) return {};
  for (std::size_t r = 0; r < 3; ++r) {
    Ref row = field_value(rows[r]);
    if (!row) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(r), row.release());
  }
  return list;
}
// Conversion of a nested record. The types with overloads above do not come here, since a plain
// function wins over a template when both match equally well.
template <class T>
  requires requires { record_cell<T>(); }
Ref field_value(const T& record) {
  // Conversion goes one level at a time. The new object holds a C++ copy of the whole record,
  // including the vectors inside it, but Python objects for those inner fields are made only when
  // they are read.
  return create_object(record_cell<T>(), record);
}
// The element type picks the conversion, so a vector of strings gives a list of str and a vector
// of records a list of record objects. The call inside finds only the overloads declared above
// this point, because the argument types belong to other namespaces or to none. A new field_value
// overload must therefore go before this template and before field_getter.
template <class T>
Ref field_value(const std::vector<T>& items) {
  // An empty vector gives an empty list, never None.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < items.size(); ++i) {
    Ref item = field_value(items[i]);
    // One failed element abandons the whole list, so a caller gets either all items or an error,
    // not a shortened list.
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// Same loop as for vectors, but for a span of records owned by a structure. T is deduced from the
// span, so the argument must itself be a std::span<const T>; a vector would not be converted
// during deduction.
template <class T>
Ref record_list(std::span<const T> items) {
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(items.size())));
  if (!list) return {};
  for (std::size_t i = 0; i < items.size(); ++i) {
    // Each object takes its own copy of the item, so the list stays usable after the span and the
    // structure behind it are gone.
    Ref item = create_object(record_cell<T>(), items[i]);
    if (!item) return {};
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), item.release());
  }
  return list;
}

// One function is instantiated for each field, with the member pointer fixed at compile time. That
// is why the closure argument of the CPython getter signature is ignored, and why the tables pass
// nullptr for it.
template <class T, class F, F T::*Member>
PyObject* field_getter(PyObject* self, void*) {
  // Python checks that self is of the right class before a getset getter runs, so the record can
  // be fetched without a test here. release() hands over the new reference a getter must return;
  // an empty Ref releases null, which Python takes as a raised exception.
  return field_value(instance_value<T>(self).*Member).release();
}

// Turns a bare member pointer into a getter, so that a table entry need not spell out the field's
// type. The primary template has no body, so anything but a pointer to a data member fails to
// compile.
template <auto Member>
struct FieldOf;
// Splits the pointer's type into class and field type: &BioHelix::length gives T = BioHelix and F
// = the type of `length`. T is the class that declares the member, so an inherited member would
// yield the base class rather than the record named in the table.
template <class T, class F, F T::*Member>
struct FieldOf<Member> {
  // The commas in the template argument list split this into several macro arguments, so
  // TARVEX_GETTER has to accept a variable number of them.
  static getter get() { return TARVEX_GETTER(field_getter<T, F, Member>); }
};

// The member's C++ name becomes the Python attribute name through #name, so renaming a member in
// the library also renames the public attribute. TARVEX_FIELD(BioHelix, length, "...") yields the
// name "length", its getter, no setter, the doc text and no closure. The missing setter makes
// assignment raise AttributeError.
#define TARVEX_FIELD(record, name, doc) {#name, FieldOf<&record::name>::get(), nullptr, doc, nullptr}
// Python walks a getset table until it meets a null name, so each table has to end with this
// entry; without it the walk would run past the array.
#define TARVEX_FIELDS_END {nullptr, nullptr, nullptr, nullptr, nullptr}

// ---- the record classes -------------------------------------------------------------------

PyGetSetDef kMetadataFields[] = {
    TARVEX_FIELD(BioMetadata, authors, "Structure authors in stored order."),
    TARVEX_FIELD(BioMetadata, experiments, "Experimental method and reflection statistics records."),
    TARVEX_FIELD(BioMetadata, crystals, "Experimental crystal records with their diffraction records."),
    TARVEX_FIELD(BioMetadata, refinement, "Refinement records."),
    TARVEX_FIELD(BioMetadata, software, "Software records."),
    TARVEX_FIELD(BioMetadata, solved_by, "Method or software reported for solving the structure."),
    TARVEX_FIELD(BioMetadata, starting_model, "Starting model description."),
    TARVEX_FIELD(BioMetadata, remark_300_detail, "Biological assembly detail kept from PDB REMARK 300."),
    TARVEX_FIELDS_END,
};

// `reflections` holds the overall figures and `shells` those of each resolution shell.
// `diffraction_ids` gives identifiers, not records, so a caller has to match them against the
// diffraction records found under the crystals.
PyGetSetDef kExperimentFields[] = {
    TARVEX_FIELD(BioExperimentInfo, method, "Experimental method."),
    TARVEX_FIELD(BioExperimentInfo, number_of_crystals, "Number of crystals contributing to the experiment."),
    TARVEX_FIELD(BioExperimentInfo, unique_reflections, "Reported number of unique reflections."),
    TARVEX_FIELD(BioExperimentInfo, reflections, "Overall reflection statistics of the experiment."),
    TARVEX_FIELD(BioExperimentInfo, b_wilson, "Reported Wilson B factor."),
    TARVEX_FIELD(BioExperimentInfo, shells, "Resolution-shell statistics in stored order."),
    TARVEX_FIELD(BioExperimentInfo, diffraction_ids, "Source identifiers of the diffraction datasets."),
    TARVEX_FIELDS_END,
};

// The getters convert types but never units or scale, so completeness may be a fraction or a
// percentage depending on the source.
PyGetSetDef kReflectionsFields[] = {
    TARVEX_FIELD(BioReflectionsInfo, resolution_high, "High-resolution limit, angstroms."),
    TARVEX_FIELD(BioReflectionsInfo, resolution_low, "Low-resolution limit, angstroms."),
    TARVEX_FIELD(BioReflectionsInfo, completeness, "Completeness as reported, in the source's own units."),
    TARVEX_FIELD(BioReflectionsInfo, redundancy, "Average reflection multiplicity."),
    TARVEX_FIELD(BioReflectionsInfo, r_merge, "Merging R statistic."),
    TARVEX_FIELD(BioReflectionsInfo, r_sym, "Symmetry-related R statistic."),
    TARVEX_FIELD(BioReflectionsInfo, mean_i_over_sigma, "Mean intensity divided by its uncertainty."),
    TARVEX_FIELDS_END,
};

// Diffraction records hang below their crystal, so the path from Python is
// metadata.crystals[i].diffractions[j], with a new list built at each of the two steps.
PyGetSetDef kCrystalRecordFields[] = {
    TARVEX_FIELD(BioExperimentalCrystalInfo, id, "Identifier of the crystal in the metadata."),
    TARVEX_FIELD(BioExperimentalCrystalInfo, description, "Source description of the crystal."),
    TARVEX_FIELD(BioExperimentalCrystalInfo, ph, "Crystallization pH."),
    TARVEX_FIELD(BioExperimentalCrystalInfo, ph_range, "Reported crystallization pH range."),
    TARVEX_FIELD(BioExperimentalCrystalInfo, diffractions, "Diffraction datasets of this crystal in stored order."),
    TARVEX_FIELDS_END,
};

// Wavelengths are passed on as recorded and not parsed here. `mono_or_laue` is a single byte and
// so arrives as an int: 0 when unset, 77 for the letter M.
PyGetSetDef kDiffractionFields[] = {
    TARVEX_FIELD(BioDiffractionInfo, id, "Identifier of the diffraction dataset."),
    TARVEX_FIELD(BioDiffractionInfo, temperature, "Collection temperature in kelvin, as recorded."),
    TARVEX_FIELD(BioDiffractionInfo, source, "Radiation source."),
    TARVEX_FIELD(BioDiffractionInfo, source_type, "Classification of the radiation source."),
    TARVEX_FIELD(BioDiffractionInfo, synchrotron, "Synchrotron facility name."),
    TARVEX_FIELD(BioDiffractionInfo, beamline, "Beamline."),
    TARVEX_FIELD(BioDiffractionInfo, wavelengths, "Reported wavelengths in angstroms, as the source text gives them."),
    TARVEX_FIELD(BioDiffractionInfo, scattering_type, "Scattering or radiation type."),
    TARVEX_FIELD(BioDiffractionInfo, mono_or_laue, "The source's single-byte monochromatic/Laue code; NUL means unset."),
    TARVEX_FIELD(BioDiffractionInfo, monochromator, "Monochromator description."),
    TARVEX_FIELD(BioDiffractionInfo, collection_date, "Date of data collection."),
    TARVEX_FIELD(BioDiffractionInfo, optics, "Beam optics description."),
    TARVEX_FIELD(BioDiffractionInfo, detector, "Detector type."),
    TARVEX_FIELD(BioDiffractionInfo, detector_make, "Detector manufacturer or model."),
    TARVEX_FIELDS_END,
};

// `bin_count` is the reported number and is not computed from `bins`, so the two may differ and
// loops should use len(bins). In `aniso_b` the diagonal comes first, so index 3 is u12 and index 5
// is u23.
PyGetSetDef kRefinementFields[] = {
    TARVEX_FIELD(BioRefinementInfo, basic, "The overall refinement statistics of this record."),
    TARVEX_FIELD(BioRefinementInfo, id, "Identifier of the refinement record."),
    TARVEX_FIELD(BioRefinementInfo, cross_validation_method, "Cross-validation method."),
    TARVEX_FIELD(BioRefinementInfo, rfree_selection_method, "Method used to choose the R-free reflection set."),
    TARVEX_FIELD(BioRefinementInfo, bin_count, "Number of resolution bins reported."),
    TARVEX_FIELD(BioRefinementInfo, bins, "Per-bin statistics in stored order."),
    TARVEX_FIELD(BioRefinementInfo, mean_b, "Mean atomic B factor, square angstroms."),
    TARVEX_FIELD(BioRefinementInfo, aniso_b, "Anisotropic B tensor as u11, u22, u33, u12, u13, u23."),
    TARVEX_FIELD(BioRefinementInfo, luzzati_error, "Luzzati coordinate error estimate."),
    TARVEX_FIELD(BioRefinementInfo, dpi_blow_r, "Blow diffraction precision index from the R factor."),
    TARVEX_FIELD(BioRefinementInfo, dpi_blow_rfree, "Blow diffraction precision index from R-free."),
    TARVEX_FIELD(BioRefinementInfo, dpi_cruickshank_r, "Cruickshank diffraction precision index from the R factor."),
    TARVEX_FIELD(BioRefinementInfo, dpi_cruickshank_rfree, "Cruickshank diffraction precision index from R-free."),
    TARVEX_FIELD(BioRefinementInfo, restr_stats, "Restraint statistics in stored order."),
    TARVEX_FIELD(BioRefinementInfo, tls_groups, "TLS groups in stored order."),
    TARVEX_FIELD(BioRefinementInfo, remarks, "Source refinement remarks."),
    TARVEX_FIELDS_END,
};

// This class serves both the `basic` part of a refinement record and its per-bin values, so a
// field added here appears in both places.
PyGetSetDef kBasicRefinementFields[] = {
    TARVEX_FIELD(BioBasicRefinementInfo, resolution_high, "High-resolution limit, angstroms."),
    TARVEX_FIELD(BioBasicRefinementInfo, resolution_low, "Low-resolution limit, angstroms."),
    TARVEX_FIELD(BioBasicRefinementInfo, completeness, "Completeness as reported, in the source's own units."),
    TARVEX_FIELD(BioBasicRefinementInfo, reflection_count, "Reflections used."),
    TARVEX_FIELD(BioBasicRefinementInfo, work_set_count, "Reflections in the working set."),
    TARVEX_FIELD(BioBasicRefinementInfo, rfree_set_count, "Reflections in the R-free set."),
    TARVEX_FIELD(BioBasicRefinementInfo, r_all, "R factor over all reflections."),
    TARVEX_FIELD(BioBasicRefinementInfo, r_work, "Working-set R factor."),
    TARVEX_FIELD(BioBasicRefinementInfo, r_free, "Free-set R factor."),
    TARVEX_FIELD(BioBasicRefinementInfo, cc_fo_fc_work, "Observed/calculated structure-factor correlation, working set."),
    TARVEX_FIELD(BioBasicRefinementInfo, cc_fo_fc_free, "Observed/calculated structure-factor correlation, free set."),
    TARVEX_FIELD(BioBasicRefinementInfo, fsc_work, "Fourier-shell correlation, working set."),
    TARVEX_FIELD(BioBasicRefinementInfo, fsc_free, "Fourier-shell correlation, free set."),
    TARVEX_FIELD(BioBasicRefinementInfo, cc_intensity_work, "Intensity correlation, working set."),
    TARVEX_FIELD(BioBasicRefinementInfo, cc_intensity_free, "Intensity correlation, free set."),
    TARVEX_FIELDS_END,
};

// Entries of this class come from `restr_stats` of a refinement record. The figures are the
// source's own; none is recalculated here from coordinates.
PyGetSetDef kRestraintFields[] = {
    TARVEX_FIELD(BioRefinementRestraint, name, "Name of the restraint statistic."),
    TARVEX_FIELD(BioRefinementRestraint, count, "Number of restraints the statistic covers."),
    TARVEX_FIELD(BioRefinementRestraint, weight, "Weight of the statistic."),
    TARVEX_FIELD(BioRefinementRestraint, function, "Restraint function name."),
    TARVEX_FIELD(BioRefinementRestraint, dev_ideal, "Deviation from ideal geometry."),
    TARVEX_FIELDS_END,
};

// The -1 of `num_id` is not mapped to None, so Python code has to compare with -1 to detect a
// group without a numeric id.
PyGetSetDef kTlsGroupFields[] = {
    TARVEX_FIELD(BioTlsGroup, num_id, "The source's small numeric id; -1 means no numeric id was assigned."),
    TARVEX_FIELD(BioTlsGroup, id, "Identifier of the TLS group."),
    TARVEX_FIELD(BioTlsGroup, selections, "Residue ranges of the group in stored order."),
    TARVEX_FIELD(BioTlsGroup, origin, "Cartesian origin, angstroms."),
    TARVEX_FIELD(BioTlsGroup, t, "T tensor as u11, u22, u33, u12, u13, u23."),
    TARVEX_FIELD(BioTlsGroup, l, "L tensor as u11, u22, u33, u12, u13, u23."),
    TARVEX_FIELD(BioTlsGroup, s, "Full S matrix, row by row."),
    TARVEX_FIELDS_END,
};

// A selection has one chain name for both endpoints, so a range that spans two chains takes two
// selections.
PyGetSetDef kTlsSelectionFields[] = {
    TARVEX_FIELD(BioTlsSelection, chain, "Chain name of the range."),
    TARVEX_FIELD(BioTlsSelection, res_begin, "First residue of the range."),
    TARVEX_FIELD(BioTlsSelection, res_end, "Last residue of the range."),
    TARVEX_FIELD(BioTlsSelection, details, "Source annotation text."),
    TARVEX_FIELDS_END,
};

// `classification` is converted to an enum member, so callers compare it with members and not with
// text as for the name or version.
PyGetSetDef kSoftwareFields[] = {
    TARVEX_FIELD(BioSoftwareItem, name, "Software name."),
    TARVEX_FIELD(BioSoftwareItem, version, "Version text."),
    TARVEX_FIELD(BioSoftwareItem, date, "Date recorded for the entry."),
    TARVEX_FIELD(BioSoftwareItem, description, "Description."),
    TARVEX_FIELD(BioSoftwareItem, contact_author, "Contact author."),
    TARVEX_FIELD(BioSoftwareItem, contact_author_email, "Contact author's e-mail text as recorded."),
    TARVEX_FIELD(BioSoftwareItem, classification, "Role of the software as a BioSoftwareClassification member."),
    TARVEX_FIELDS_END,
};

// The partners are addresses made of names and numbers, and nothing here looks them up among the
// atoms. `reported_distance` is likewise the source's figure, not a measurement on the current
// coordinates, and does not follow later edits of the structure.
PyGetSetDef kConnectionFields[] = {
    TARVEX_FIELD(BioConnection, name, "Connection name."),
    TARVEX_FIELD(BioConnection, link_id, "Link identifier from the metadata."),
    TARVEX_FIELD(BioConnection, kind, "Connection type as a BioConnectionKind member."),
    TARVEX_FIELD(BioConnection, asu, "Whether the partners lie in one asymmetric unit, as a BioAsu member."),
    TARVEX_FIELD(BioConnection, partner1, "First partner."),
    TARVEX_FIELD(BioConnection, partner2, "Second partner."),
    TARVEX_FIELD(BioConnection, reported_distance, "Distance in angstroms as reported by the source."),
    TARVEX_FIELD(BioConnection, reported_sym, "The source's symmetry annotation: four values in stored order."),
    TARVEX_FIELDS_END,
};

// `length` is the stored figure and is not worked out from `start` and `end`, so it can disagree
// with them.
PyGetSetDef kHelixFields[] = {
    TARVEX_FIELD(BioHelix, start, "Helix beginning."),
    TARVEX_FIELD(BioHelix, end, "Helix end."),
    TARVEX_FIELD(BioHelix, pdb_helix_class, "PDB helix class as a BioHelixClass member."),
    TARVEX_FIELD(BioHelix, length, "Helix length as reported by the source."),
    TARVEX_FIELDS_END,
};

// The order of the strands carries meaning, because the `sense` of a strand is relative to the one
// before it. Reordering the list would make those values wrong.
PyGetSetDef kSheetFields[] = {
    TARVEX_FIELD(BioSheet, name, "Sheet name."),
    TARVEX_FIELD(BioSheet, strands, "The strands in source order."),
    TARVEX_FIELDS_END,
};

// The second hydrogen-bond atom is listed before the first, which has no effect in Python, since
// attributes are found by name and not by position in the table.
PyGetSetDef kStrandFields[] = {
    TARVEX_FIELD(BioStrand, start, "Strand beginning."),
    TARVEX_FIELD(BioStrand, end, "Strand end."),
    TARVEX_FIELD(BioStrand, hbond_atom2, "Second atom of the strand's sheet hydrogen bond."),
    TARVEX_FIELD(BioStrand, hbond_atom1, "First atom of that hydrogen bond."),
    TARVEX_FIELD(BioStrand, sense, "Orientation relative to the previous strand, as the source encodes it."),
    TARVEX_FIELD(BioStrand, name, "Strand name."),
    TARVEX_FIELDS_END,
};

// `model_num` is the number the source gives the model, so it must not be used as an index into a
// list of models.
PyGetSetDef kCisPepFields[] = {
    TARVEX_FIELD(BioCisPep, partner_c, "The carbonyl-carbon partner of the peptide bond."),
    TARVEX_FIELD(BioCisPep, partner_n, "The nitrogen partner."),
    TARVEX_FIELD(BioCisPep, model_num, "Source model number."),
    TARVEX_FIELD(BioCisPep, only_altloc, "The alternate-location byte the annotation is restricted to."),
    TARVEX_FIELD(BioCisPep, reported_angle, "Cis-peptide angle in degrees as reported."),
    TARVEX_FIELDS_END,
};

// The chain name is a separate field because a ResidueAddress carries no chain. Both `chain_name`
// and `res_id` are needed to find the residue.
PyGetSetDef kModResFields[] = {
    TARVEX_FIELD(BioModRes, chain_name, "Chain name of the modified residue."),
    TARVEX_FIELD(BioModRes, res_id, "Address of the modified residue."),
    TARVEX_FIELD(BioModRes, parent_comp_id, "Chemical component id of the parent residue before modification."),
    TARVEX_FIELD(BioModRes, mod_id, "Identifier of the modification."),
    TARVEX_FIELD(BioModRes, details, "Source annotation text."),
    TARVEX_FIELDS_END,
};

// The two "determined" flags are independent: both can be True, and neither is derived from the
// other. The subunit count and the surface areas are reported values, not computed from the
// generators.
PyGetSetDef kAssemblyFields[] = {
    TARVEX_FIELD(BioAssembly, name, "Assembly name."),
    TARVEX_FIELD(BioAssembly, author_determined, "Identified by the structure authors."),
    TARVEX_FIELD(BioAssembly, software_determined, "Predicted by software."),
    TARVEX_FIELD(BioAssembly, special_kind, "Special assembly classification as a BioAssemblySpecialKind member."),
    TARVEX_FIELD(BioAssembly, oligomeric_count, "Reported number of subunits."),
    TARVEX_FIELD(BioAssembly, oligomeric_details, "Description of the oligomeric state."),
    TARVEX_FIELD(BioAssembly, software_name, "Software that determined the assembly."),
    TARVEX_FIELD(BioAssembly, buried_surface_area, "Reported buried surface area."),
    TARVEX_FIELD(BioAssembly, surface_area, "Reported surface area."),
    TARVEX_FIELD(BioAssembly, solvent_free_energy_change, "Reported solvent free-energy change of assembly formation."),
    TARVEX_FIELD(BioAssembly, generators, "Generators in stored order."),
    TARVEX_FIELDS_END,
};

// A generator names chains and subchains in two separate lists and applies its operators to that
// choice. The lists hold names only, so the chains themselves must be looked up in the structure.
PyGetSetDef kGeneratorFields[] = {
    TARVEX_FIELD(BioAssemblyGenerator, chains, "Chain names the generator selects, in stored order."),
    TARVEX_FIELD(BioAssemblyGenerator, subchains, "Subchain identifiers it selects, in stored order."),
    TARVEX_FIELD(BioAssemblyGenerator, operators, "The spatial operators, in stored order."),
    TARVEX_FIELDS_END,
};

// `name` and `operator_type` are optional, so code that formats them has to handle None. The
// transform is shown through the BioTransform class, the same one that NCS operators use.
PyGetSetDef kOperatorFields[] = {
    TARVEX_FIELD(BioAssemblyOperator, name, "Operator name, or None when the source gave none."),
    TARVEX_FIELD(BioAssemblyOperator, operator_type, "The source's classification of the operator, or None."),
    TARVEX_FIELD(BioAssemblyOperator, transform, "The operator's transformation."),
    TARVEX_FIELDS_END,
};

// `given` is passed on as stored, and operators are listed whether it is True or False, so a
// caller who wants only one kind has to filter.
PyGetSetDef kNcsFields[] = {
    TARVEX_FIELD(BioNcsOperator, id, "Operator identifier."),
    TARVEX_FIELD(BioNcsOperator, given, "Whether the source supplied the operator explicitly."),
    TARVEX_FIELD(BioNcsOperator, transform, "The operator's transformation."),
    TARVEX_FIELDS_END,
};

// Reading connection.partner1.residue.sequence_number builds an AtomAddress, then a
// ResidueAddress, then an int. In a loop it is cheaper to keep the partner in a variable.
PyGetSetDef kAtomAddressFields[] = {
    TARVEX_FIELD(AtomAddress, chain_name, "Chain name of the address."),
    TARVEX_FIELD(AtomAddress, residue, "The residue part of the address."),
    TARVEX_FIELD(AtomAddress, logical_atom_name, "Atom name used for matching, without the blanks of the fixed-width form."),
    TARVEX_FIELD(AtomAddress, altloc, "Alternate-location label as a character code."),
    TARVEX_FIELDS_END,
};

// There is no chain here; an AtomAddress adds it beside the residue part. `insertion_code` is a
// number, so chr() is needed to get its letter.
PyGetSetDef kResidueAddressFields[] = {
    TARVEX_FIELD(ResidueAddress, sequence_number, "Source residue sequence number, not a local row id."),
    TARVEX_FIELD(ResidueAddress, insertion_code, "Insertion code as a character code."),
    TARVEX_FIELD(ResidueAddress, segment, "Segment identifier; empty when absent."),
    TARVEX_FIELD(ResidueAddress, name, "Residue name."),
    TARVEX_FIELDS_END,
};

// Defines the specialization declared near the top. Both objects are function-local statics, so
// they are made once, on the first call, and that first call is thread-safe. The description comes
// first because the cell is constructed from it, and being static it lives as long as the cell
// does. The field table must be defined above the line that uses this macro.
#define TARVEX_RECORD_CLASS(T, name, doc, fields)                                         \
  template <>                                                                             \
  ClassTypeCell& record_cell<T>() {                                                       \
    static const ClassDescription description = value_class<T>(name, doc, {.getsets = fields});      \
    static ClassTypeCell cell(description);                                               \
    return cell;                                                                          \
  }

// Commas inside the doc strings do not split the macro arguments, and adjacent string literals
// join into one, so long texts can be broken over lines. A type declared above but left out here
// would fail at link time.
TARVEX_RECORD_CLASS(BioMetadata, "BioMetadata", "Source-ordered metadata attached to a biological structure.",
                    kMetadataFields)
TARVEX_RECORD_CLASS(BioExperimentInfo, "BioExperimentInfo",
                    "Experimental method and its associated reflection statistics.", kExperimentFields)
TARVEX_RECORD_CLASS(BioReflectionsInfo, "BioReflectionsInfo",
                    "Reflection statistics retained from diffraction metadata.", kReflectionsFields)
TARVEX_RECORD_CLASS(BioExperimentalCrystalInfo, "BioExperimentalCrystalInfo",
                    "Experimental crystal metadata, distinct from lattice/coordinate crystal state.",
                    kCrystalRecordFields)
TARVEX_RECORD_CLASS(BioDiffractionInfo, "BioDiffractionInfo",
                    "Source-ordered diffraction metadata for an experiment.", kDiffractionFields)
TARVEX_RECORD_CLASS(BioRefinementInfo, "BioRefinementInfo",
                    "Overall refinement metadata, including the source-defined per-bin and\nrestraint records.",
                    kRefinementFields)
TARVEX_RECORD_CLASS(BioBasicRefinementInfo, "BioBasicRefinementInfo",
                    "Refinement statistics shared by overall refinement and per-bin values.", kBasicRefinementFields)
TARVEX_RECORD_CLASS(BioRefinementRestraint, "BioRefinementRestraint",
                    "One named restraint statistic in refinement metadata.", kRestraintFields)
TARVEX_RECORD_CLASS(BioTlsGroup, "BioTlsGroup", "Tensor, origin, and ordered selections for one TLS group.",
                    kTlsGroupFields)
TARVEX_RECORD_CLASS(BioTlsSelection, "BioTlsSelection",
                    "Residue range selected for TLS refinement, with chain name, sequence endpoints and insertion "
                    "codes.",
                    kTlsSelectionFields)
TARVEX_RECORD_CLASS(BioSoftwareItem, "BioSoftwareItem", "One source-ordered software record from structural metadata.",
                    kSoftwareFields)

TARVEX_RECORD_CLASS(BioConnection, "BioConnection", "Typed ``_struct_conn`` relationship with source atom addresses.",
                    kConnectionFields)
TARVEX_RECORD_CLASS(BioHelix, "BioHelix", "Helix endpoints and reported classification from PDB/mmCIF metadata.",
                    kHelixFields)
TARVEX_RECORD_CLASS(BioSheet, "BioSheet", "A sheet containing strands in source order.", kSheetFields)
TARVEX_RECORD_CLASS(BioStrand, "BioStrand", "One ordered strand and its source endpoint/hydrogen-bond addresses.",
                    kStrandFields)
TARVEX_RECORD_CLASS(BioCisPep, "BioCisPep",
                    "Cis-peptide bond between two residues, as the source's PDBx/mmCIF metadata records it.",
                    kCisPepFields)
TARVEX_RECORD_CLASS(BioModRes, "BioModRes",
                    "Modified residue and its standard parent, as the source's modified-residue record gives them.",
                    kModResFields)
TARVEX_RECORD_CLASS(BioAssembly, "BioAssembly",
                    "Biological assembly definition with provenance, oligomeric classification and transformation "
                    "generators.",
                    kAssemblyFields)
TARVEX_RECORD_CLASS(BioAssemblyGenerator, "BioAssemblyGenerator",
                    "Biological assembly generator selecting chains/subchains and operator combinations.",
                    kGeneratorFields)
TARVEX_RECORD_CLASS(BioAssemblyOperator, "BioAssemblyOperator", "Named biological-assembly spatial operator.",
                    kOperatorFields)
TARVEX_RECORD_CLASS(BioNcsOperator, "BioNcsOperator",
                    "Noncrystallographic-symmetry operator with identity, supplied/generated flag and 3D transform.",
                    kNcsFields)
TARVEX_RECORD_CLASS(AtomAddress, "AtomAddress",
                    "Logical structural atom address identified by chain, residue, atom name and alternate-location "
                    "label.",
                    kAtomAddressFields)
TARVEX_RECORD_CLASS(ResidueAddress, "ResidueAddress",
                    "Structural residue address carrying sequence number, insertion code, segment and residue name; "
                    "not a local row index.",
                    kResidueAddressFields)

}  // namespace

// These functions sit outside the unnamed namespace because record_cell has internal linkage and
// cannot be named from other files. The registration rows store their addresses, and each call
// returns a reference to the same static cell.
ClassTypeCell& bio_metadata_cell() { return record_cell<bio::BioMetadata>(); }
ClassTypeCell& bio_experiment_info_cell() { return record_cell<bio::BioExperimentInfo>(); }
ClassTypeCell& bio_reflections_info_cell() { return record_cell<bio::BioReflectionsInfo>(); }
ClassTypeCell& bio_experimental_crystal_info_cell() { return record_cell<bio::BioExperimentalCrystalInfo>(); }
ClassTypeCell& bio_diffraction_info_cell() { return record_cell<bio::BioDiffractionInfo>(); }
ClassTypeCell& bio_refinement_info_cell() { return record_cell<bio::BioRefinementInfo>(); }
ClassTypeCell& bio_basic_refinement_info_cell() { return record_cell<bio::BioBasicRefinementInfo>(); }
ClassTypeCell& bio_refinement_restraint_cell() { return record_cell<bio::BioRefinementRestraint>(); }
ClassTypeCell& bio_tls_group_cell() { return record_cell<bio::BioTlsGroup>(); }
ClassTypeCell& bio_tls_selection_cell() { return record_cell<bio::BioTlsSelection>(); }
ClassTypeCell& bio_software_item_cell() { return record_cell<bio::BioSoftwareItem>(); }
// The annotation classes follow the same pattern. The lists returned further down contain objects
// of some of these classes.
ClassTypeCell& bio_connection_cell() { return record_cell<bio::BioConnection>(); }
ClassTypeCell& bio_helix_cell() { return record_cell<bio::BioHelix>(); }
ClassTypeCell& bio_sheet_cell() { return record_cell<bio::BioSheet>(); }
ClassTypeCell& bio_strand_cell() { return record_cell<bio::BioStrand>(); }
ClassTypeCell& bio_cis_pep_cell() { return record_cell<bio::BioCisPep>(); }
ClassTypeCell& bio_mod_res_cell() { return record_cell<bio::BioModRes>(); }
ClassTypeCell& bio_assembly_cell() { return record_cell<bio::BioAssembly>(); }
ClassTypeCell& bio_assembly_generator_cell() { return record_cell<bio::BioAssemblyGenerator>(); }
ClassTypeCell& bio_assembly_operator_cell() { return record_cell<bio::BioAssemblyOperator>(); }
ClassTypeCell& bio_ncs_operator_cell() { return record_cell<bio::BioNcsOperator>(); }
ClassTypeCell& atom_address_cell() { return record_cell<bio::AtomAddress>(); }
ClassTypeCell& residue_address_cell() { return record_cell<bio::ResidueAddress>(); }

// Each of these functions builds a fresh list and copies all its records, so the cost grows with
// their number and repeated calls are not cached. A failure gives an empty Ref with the Python
// error set.
Ref bio_connections_list(const bio::BioStructure& s) { return record_list(s.connections()); }
Ref bio_cispeps_list(const bio::BioStructure& s) { return record_list(s.cispeps()); }
Ref bio_mod_residues_list(const bio::BioStructure& s) { return record_list(s.mod_residues()); }
Ref bio_helices_list(const bio::BioStructure& s) { return record_list(s.helices()); }
// The strands are copied along with their sheet, so they can still be read after the structure has
// gone.
Ref bio_sheets_list(const bio::BioStructure& s) { return record_list(s.sheets()); }
Ref bio_ncs_operators_list(const bio::BioStructure& s) { return record_list(s.ncs_operators()); }
// Copying an assembly includes its generators and their operators, which makes this a deeper copy
// than that of the flat records above.
Ref bio_assemblies_list(const bio::BioStructure& s) { return record_list(s.assemblies()); }

}  // namespace tarvex::py
