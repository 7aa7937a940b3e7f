// BioStructure built from and taken apart into BioStructureParts, validated,
// its coordinates read as a BioCoordinateBlock, and read from PDB text.
//
// from_parts copies the parts record and leaves the parts object as it was,
// so one parts object builds any number of independent structures;
// validate_parts runs the same checks on the record in place and fails
// exactly when from_parts would. Nothing here releases the interpreter lock.
#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "python/src/bio/bio_binding.hpp"
#include "python/src/bio/bio_registration.hpp"
#include "python/src/exceptions/exceptions.hpp"
#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "python/src/machinery/method_table.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"

namespace tarvex::py {
namespace {

// The description is reached through the type's cell because structure_class() is only defined
// further down; the cell accessor at the end of the file leads back to it.
const ClassDescription& structure_description() { return bio_structure_cell().description(); }

// ---- the parts argument ----------------------------------------------------

const char* const kPartsNames[] = {"parts"};

// The parts record of the `parts` argument, or null with the error set.
const bio::BioStructureParts* parts_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  // The slot starts out null and is filled by bind_arguments. The checks run in order: first the
  // call's shape, then the type of the one argument, and each failure returns null at once.
  PyObject* given[1] = {};
  if (!bind_arguments({function, kPartsNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  PyObject* parts = downcast_argument(given[0], bio_structure_parts_cell(), "parts");
  if (parts == nullptr) return nullptr;
  // The result points into the Python parts object rather than at a copy, so it is valid only
  // while the caller's argument keeps that object alive, which covers the duration of the call.
  // Don't store it.
  return &instance_value<bio::BioStructureParts>(parts);
}

PyObject* structure_from_parts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto* parts = parts_argument("BioStructure.from_parts", args, nargs, kwnames);
  if (parts == nullptr) return nullptr;
  // A broken table relation comes back as an error value, not a C++ exception, so it has to be
  // tested here and turned into a Python one before the null return.
  auto built = bio::BioStructure::from_parts(*parts);
  if (!built) {
    raise_library_error(built.error());
    return nullptr;
  }
  // The finished structure is moved, not copied, into its shared handle. release() gives the new
  // reference to the interpreter; without it the Ref would drop the object on return.
  return bio_structure_object(std::move(*built)).release();
}

PyObject* structure_validate_parts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto* parts = parts_argument("BioStructure.validate_parts", args, nargs, kwnames);
  if (parts == nullptr) return nullptr;
  // The success value carries nothing to return, so a passing check ends in None and a failing one
  // in the exception raised from the library's error.
  if (auto checked = bio::validate_parts(*parts); !checked) {
    raise_library_error(checked.error());
    return nullptr;
  }
  Py_RETURN_NONE;
}

// ---- methods taking shared access --------------------------------------------

template <PyObject* (*Body)(const StructureHandle&)>
PyObject* with_shared(PyObject* self, PyObject*) {
  // The borrow is a local, so it is held until after Body has returned and its result object has
  // been built. Body is a template parameter, which makes each instantiation a plain two-argument
  // function that fits a no-argument method entry; a body must not take the borrow again or touch
  // the handle without it.
  SharedBorrow borrow(self, structure_description());
  if (!borrow.ok()) return nullptr;
  return Body(instance_value<StructureHandle>(self));
}

PyObject* into_parts_body(const StructureHandle& handle) {
  // The parts are built as a fresh value and moved into a new Python object, so editing the
  // structure later does not reach parts handed out earlier.
  return create_object(bio_structure_parts_cell(), handle->into_parts()).release();
}

PyObject* validate_body(const StructureHandle& handle) {
  if (auto checked = handle->validate(); !checked) {
    raise_library_error(checked.error());
    return nullptr;
  }
  Py_RETURN_NONE;
}

PyObject* coordinates_body(const StructureHandle& handle) {
  // No coordinates are copied. The block takes a share of the whole structure, which keeps the
  // structure's data alive even after its Python object is gone. The explicit conversion to a
  // pointer to const matters, because the block's accessors read the instance as exactly that
  // type. Editors must go through unique_structure(), or a change would show up in blocks already
  // handed out.
  return create_object(bio_coordinate_block_cell(), std::shared_ptr<const bio::BioStructure>(handle)).release();
}

PyObject* structure_repr(PyObject* self) {
  // The repr slot takes one argument, so it cannot use with_shared and does its own borrow. The
  // counts are read and formatted while the borrow is held.
  SharedBorrow borrow(self, structure_description());
  if (!borrow.ok()) return nullptr;
  const auto& s = *instance_value<StructureHandle>(self);
  const std::string text = "BioStructure(models=" + std::to_string(s.num_models()) +
                           ", chains=" + std::to_string(s.num_chains()) +
                           ", residues=" + std::to_string(s.num_residues()) +
                           ", atoms=" + std::to_string(s.num_atoms()) +
                           ", entities=" + std::to_string(s.num_entities()) + ")";
  return to_python(std::string_view(text)).release();
}

// In each docstring the part before the "--" line is read by CPython as the text signature and
// left out of __doc__, so the name there must match the method name. METH_STATIC entries receive
// no instance, which is why their signatures lack $self. The null entry at the end is what the
// gathering loop in structure_class() stops on.
PyMethodDef kStructureMethods[] = {
    {"from_parts", TARVEX_FASTCALL(structure_from_parts) | METH_STATIC,
     "from_parts(parts)\n--\n\nBuild a structure from detached parts after checking every table relation; "
     "the parts are copied and left unchanged."},
    {"validate_parts", TARVEX_FASTCALL(structure_validate_parts) | METH_STATIC,
     "validate_parts(parts)\n--\n\nCheck detached parts as from_parts would, without building a structure."},
    {"into_parts", TARVEX_NOARGS(with_shared<&into_parts_body>),
     "into_parts($self)\n--\n\nReturn detached copies of every table, the coordinates and the metadata."},
    {"validate", TARVEX_NOARGS(with_shared<&validate_body>),
     "validate($self)\n--\n\nCheck the structure's table relations; repairs nothing."},
    {"coordinates", TARVEX_NOARGS(with_shared<&coordinates_body>),
     "coordinates($self)\n--\n\nReturn the atom-ordered coordinate block of this structure."},
    {nullptr, nullptr, 0, nullptr},
};

// Indexing such as s[0] goes through the mapping subscript. The length function fills both the
// sequence and the mapping slot, so either C-level length protocol finds it.
PyType_Slot kStructureSlots[] = {
    {Py_tp_repr, TARVEX_SLOT(structure_repr)},
    {Py_mp_subscript, TARVEX_SLOT(bio_structure_model_at)},
    {Py_mp_length, TARVEX_SLOT(bio_structure_length)},
    {Py_sq_length, TARVEX_SLOT(bio_structure_length)},
    {0, nullptr},
};

// The class's methods: the ones above, then the hierarchy and metadata
// accessors, the readers, writers and molecule conversion of the other
// files, gathered when the type is first made.
const ClassDescription& structure_class() {
  // CPython's method descriptors keep pointers to these entries instead of copying them, so the
  // vector is static and must not grow once its data() has been handed out; a reallocation would
  // leave the type with dangling pointers.
  static std::vector<PyMethodDef> methods = [] {
    std::vector<PyMethodDef> all;
    for (PyMethodDef* table : {kStructureMethods, bio_structure_hierarchy_methods(), bio_structure_metadata_methods(),
                               bio_structure_reading_methods(), bio_structure_writing_methods(),
                               bio_structure_molecule_methods(), bio_structure_selection_methods()}) {
      // Each table is walked up to its null-named terminator, which is not copied.
      // kStructureMethods therefore adds five entries, and the next table follows directly. A
      // terminator copied from the middle would hide the methods of later tables.
      for (; table->ml_name != nullptr; ++table) all.push_back(*table);
    }
    // One terminator closes the joined table, since the type setup also finds the end by a null
    // name.
    all.push_back({nullptr, nullptr, 0, nullptr});
    return all;
  }();
  // This static comes after the vector because its initializer takes methods.data(). Both
  // initializers run once, on the first call, and later calls return the same description.
  static const ClassDescription description = [] {
    ClassItems declared;
    declared.methods = methods.data();
    declared.slots = kStructureSlots;
    return ClassDescription{
        "BioStructure",
        "tarvex",
        "Owned PDB/mmCIF structural hierarchy with models, chains, residues, atoms, coordinates and metadata.\n\n"
        "from_pdb()/from_mmcif() take text; read() takes a path. Local row IDs are distinct\n"
        "from retained source serials and author/label sequence identifiers.",
        instance_layout<StructureHandle, InstanceKind::mutable_value>(),
        false,
        declared,
        ClassItems{}};
  }();
  return description;
}

// ---- BioStructureParts ------------------------------------------------------------

// The fields of a record in declared order, for the parts dump: one
// overload of `put` per record, each writing "Type { field: value, ... }".
#define TARVEX_DUMP_FIELD(name) field(#name, value.name);
#define TARVEX_DUMP_1(f) TARVEX_DUMP_FIELD(f)
// Each macro in the chain writes one field and passes the rest to the macro numbered one lower,
// down to TARVEX_DUMP_1. Fields therefore come out in the order they are listed.
#define TARVEX_DUMP_2(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_1(__VA_ARGS__)
#define TARVEX_DUMP_3(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_2(__VA_ARGS__)
#define TARVEX_DUMP_4(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_3(__VA_ARGS__)
#define TARVEX_DUMP_5(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_4(__VA_ARGS__)
#define TARVEX_DUMP_6(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_5(__VA_ARGS__)
#define TARVEX_DUMP_7(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_6(__VA_ARGS__)
#define TARVEX_DUMP_8(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_7(__VA_ARGS__)
#define TARVEX_DUMP_9(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_8(__VA_ARGS__)
#define TARVEX_DUMP_10(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_9(__VA_ARGS__)
#define TARVEX_DUMP_11(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_10(__VA_ARGS__)
#define TARVEX_DUMP_12(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_11(__VA_ARGS__)
#define TARVEX_DUMP_13(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_12(__VA_ARGS__)
#define TARVEX_DUMP_14(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_13(__VA_ARGS__)
#define TARVEX_DUMP_15(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_14(__VA_ARGS__)
#define TARVEX_DUMP_16(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_15(__VA_ARGS__)
#define TARVEX_DUMP_17(f, ...) TARVEX_DUMP_FIELD(f) TARVEX_DUMP_16(__VA_ARGS__)
// Selects the chain macro by argument count. The fields push the macro list to the right, so the
// one landing on `name` matches their number: with start and len in _1 and _2, the macros 17 down
// to 3 fill _3 to _17 and TARVEX_DUMP_2 is picked. The limit is 17 fields, which BioStructureParts
// already uses; an 18th needs a new TARVEX_DUMP_18, one more placeholder here and one more entry
// in the list below.
#define TARVEX_DUMP_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, name, ...) name
// Expands to a put overload for one record type: the type name and brace, the fields through the
// picked macro, then the closing brace. Field names serve both as text and as member access, so a
// misspelt name fails to compile, but a record member left off the list is silently missing from
// the dump.
#define TARVEX_DUMP_RECORD(Type, ...)                                                                         \
  void put(const bio::Type& value) {                                                                          \
    open(#Type);                                                                                              \
    TARVEX_DUMP_PICK(__VA_ARGS__, TARVEX_DUMP_17, TARVEX_DUMP_16, TARVEX_DUMP_15, TARVEX_DUMP_14, TARVEX_DUMP_13, \
                     TARVEX_DUMP_12, TARVEX_DUMP_11, TARVEX_DUMP_10, TARVEX_DUMP_9, TARVEX_DUMP_8, TARVEX_DUMP_7,   \
                     TARVEX_DUMP_6, TARVEX_DUMP_5, TARVEX_DUMP_4, TARVEX_DUMP_3, TARVEX_DUMP_2, TARVEX_DUMP_1)      \
    (__VA_ARGS__) close();                                                                                    \
  }

// Indexed by the numeric value of BioCoordinateFormat, so the order must follow the enumerators:
// code 2 prints Pdb. A new format needs its name added at the matching position, otherwise it
// prints as Unknown.
constexpr const char* kFormatNames[] = {"Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};

// The text form of the parts record: every record with every field, lists
// in full, absent optionals as None; enumeration codes as numbers (the input
// format by name), bytes as numbers, texts quoted with \xNN escapes.
class PartsDump {
 public:
  // Moves the text out, so a PartsDump is meant for one dump and should not be written to
  // afterwards.
  std::string take() { return std::move(out_); }

  // A plain overload for bool, which the integer template below excludes, so flags print as words
  // and not as 0 or 1.
  void put(bool v) { out_ += v ? "true" : "false"; }
  template <class T>
    requires(std::is_integral_v<T> && !std::is_same_v<T, bool>)
  void put(T v) {
    // Widening first makes character-sized integers print as numbers; an 8-bit value of 65 gives
    // 65, not A.
    out_ += std::to_string(static_cast<std::int64_t>(v));
  }
  template <class T>
    requires std::is_enum_v<T>
  void put(T v) {
    out_ += std::to_string(static_cast<std::int64_t>(v));
  }
  // As a non-template this wins over the enum template for this one type. The cast to unsigned
  // turns a negative code into a large number, so a single comparison rejects codes off either end
  // of the name table.
  void put(bio::BioCoordinateFormat format) {
    const auto code = static_cast<unsigned>(format);
    out_ += code < std::size(kFormatNames) ? kFormatNames[code] : "Unknown";
  }
  void put(double v) {
    char buffer[40];
    // Seventeen significant digits are enough to tell any two doubles apart, so values that differ
    // in the last bit dump differently. The longest result, with sign, point and a three-digit
    // exponent, is 24 characters and fits the buffer.
    std::snprintf(buffer, sizeof buffer, "%.17g", v);
    out_ += buffer;
  }
  // The widening is exact, so the dump shows the value really stored: a float set to 0.1 prints as
  // 0.10000000149011612.
  void put(float v) { put(static_cast<double>(v)); }
  void put(const std::string& v) { text(v); }
  void put(const bio::ShortName& v) { text(v.text()); }
  // Being a non-template, this is preferred over the general array overload, so 24 characters
  // print as one quoted text and not as a list of numbers. All 24 bytes are written, with zero
  // bytes shown as \x00.
  void put(const std::array<char, 24>& v) { text(std::string_view(v.data(), v.size())); }
  template <class T>
  void put(const std::optional<T>& value) {
    // The wrapper keeps an absent value apart from a present but empty one: an empty optional text
    // prints None, while one holding an empty string prints Some("").
    if (!value) {
      out_ += "None";
      return;
    }
    out_ += "Some(";
    put(*value);
    out_ += ')';
  }
  template <class T>
  void put(const std::vector<T>& rows) {
    sequence(rows);
  }
  template <class T, std::size_t N>
  void put(const std::array<T, N>& items) {
    sequence(items);
  }
  template <class K, class V>
  void put(const std::map<K, V>& entries) {
    out_ += '{';
    bool first = true;
    // std::map iterates in key order, so equal maps give equal text whatever order their entries
    // were inserted in. An empty map prints as {}.
    for (const auto& [key, value] : entries) {
      if (!first) out_ += ", ";
      first = false;
      put(key);
      out_ += ": ";
      put(value);
    }
    out_ += '}';
  }

  // The container templates above can call these overloads although they come later, because
  // member function bodies see the whole class. A record used as a field of another record, or as
  // a list element, needs its own line here.
  TARVEX_DUMP_RECORD(BioRowSpan, start, len)
  TARVEX_DUMP_RECORD(PdbSeqId, seq_num, ins_code)
  TARVEX_DUMP_RECORD(SegmentId, bytes)
  TARVEX_DUMP_RECORD(AtomSourceIds, serial)
  TARVEX_DUMP_RECORD(ResidueSourceIds, seq_id, label_seq_id, subchain_id, segment_id, label_entity_id)
  TARVEX_DUMP_RECORD(ChainSourceIds, auth_chain_id, label_asym_id)
  TARVEX_DUMP_RECORD(EntitySourceIds, source_entity_id)
  TARVEX_DUMP_RECORD(ResidueAddress, sequence_number, insertion_code, segment, name)
  TARVEX_DUMP_RECORD(AtomAddress, chain_name, residue, logical_atom_name, altloc)
  TARVEX_DUMP_RECORD(BioModelRow, chain_span, source_model_number)
  TARVEX_DUMP_RECORD(BioChainRow, model_id, residue_span, entity_id, kind, source)
  TARVEX_DUMP_RECORD(BioSiftsUnpResidue, residue, accession_index, number)
  TARVEX_DUMP_RECORD(BioResidueRow, chain_id, atom_span, name, residue_info_kind, kind, entity_kind, entity_id,
                     het_flag, source, sifts_unp)
  TARVEX_DUMP_RECORD(BioAtomRow, pdb_coordinate_text, residue_id, name, element, isotope_mass_number, altloc,
                     formal_charge, calc_flag, occupancy, b_iso, anisou, tls_group_id, fraction, source)
  TARVEX_DUMP_RECORD(BioEntityDbRef, db_name, accession_code, id_code, isoform, seq_begin, seq_end, db_begin,
                     db_end, label_seq_begin, label_seq_end)
  TARVEX_DUMP_RECORD(BioEntityRow, kind, polymer_kind, reflects_microhetero, full_sequence, dbrefs,
                     sifts_unp_accessions, subchains, source)
  TARVEX_DUMP_RECORD(BioTransform, matrix, translation)
  TARVEX_DUMP_RECORD(BioNcsOperator, id, given, transform)
  TARVEX_DUMP_RECORD(BioConnection, name, link_id, kind, asu, partner1, partner2, reported_distance, reported_sym)
  TARVEX_DUMP_RECORD(BioCisPep, partner_c, partner_n, model_num, only_altloc, reported_angle)
  TARVEX_DUMP_RECORD(BioModRes, chain_name, res_id, parent_comp_id, mod_id, details)
  TARVEX_DUMP_RECORD(BioHelix, start, end, pdb_helix_class, length)
  TARVEX_DUMP_RECORD(BioStrand, start, end, hbond_atom2, hbond_atom1, sense, name)
  TARVEX_DUMP_RECORD(BioSheet, name, strands)
  TARVEX_DUMP_RECORD(BioAssemblyOperator, name, operator_type, transform)
  TARVEX_DUMP_RECORD(BioAssemblyGenerator, chains, subchains, operators)
  TARVEX_DUMP_RECORD(BioAssembly, name, author_determined, software_determined, special_kind, oligomeric_count,
                     oligomeric_details, software_name, buried_surface_area, surface_area,
                     solvent_free_energy_change, generators)
  TARVEX_DUMP_RECORD(BioReflectionsInfo, resolution_high, resolution_low, completeness, redundancy, r_merge, r_sym,
                     mean_i_over_sigma)
  TARVEX_DUMP_RECORD(BioExperimentInfo, method, number_of_crystals, unique_reflections, reflections, b_wilson,
                     shells, diffraction_ids)
  TARVEX_DUMP_RECORD(BioDiffractionInfo, id, temperature, source, source_type, synchrotron, beamline, wavelengths,
                     scattering_type, mono_or_laue, monochromator, collection_date, optics, detector,
                     detector_make)
  TARVEX_DUMP_RECORD(BioExperimentalCrystalInfo, id, description, ph, ph_range, diffractions)
  TARVEX_DUMP_RECORD(BioBasicRefinementInfo, resolution_high, resolution_low, completeness, reflection_count,
                     work_set_count, rfree_set_count, r_all, r_work, r_free, cc_fo_fc_work, cc_fo_fc_free,
                     fsc_work, fsc_free, cc_intensity_work, cc_intensity_free)
  TARVEX_DUMP_RECORD(BioRefinementRestraint, name, count, weight, function, dev_ideal)
  TARVEX_DUMP_RECORD(BioTlsSelection, chain, res_begin, res_end, details)
  TARVEX_DUMP_RECORD(BioTlsGroup, num_id, id, selections, origin, t, l, s)
  TARVEX_DUMP_RECORD(BioRefinementInfo, basic, id, cross_validation_method, rfree_selection_method, bin_count, bins,
                     mean_b, aniso_b, luzzati_error, dpi_blow_r, dpi_blow_rfree, dpi_cruickshank_r,
                     dpi_cruickshank_rfree, restr_stats, tls_groups, remarks)
  TARVEX_DUMP_RECORD(BioSoftwareItem, name, version, date, description, contact_author, contact_author_email,
                     classification)
  TARVEX_DUMP_RECORD(BioMetadata, authors, experiments, crystals, refinement, software, solved_by, starting_model,
                     remark_300_detail)
  TARVEX_DUMP_RECORD(BioStructureSourceState, name, resolution, conect_map, has_d_fraction, non_ascii_line,
                     ter_status, has_origx, origx, info, raw_remarks)
  TARVEX_DUMP_RECORD(BioCoordinateBlock, positions)
  TARVEX_DUMP_RECORD(BioCrystalCell, a, b, c, alpha, beta, gamma)
  TARVEX_DUMP_RECORD(BioCrystalInfo, cell, space_group_hm, z_pdb, orthogonal, fractional, volume,
                     reciprocal_lengths, reciprocal_cosines, explicit_matrices, cs_count, symmetry_images)
  TARVEX_DUMP_RECORD(BioStructureParts, input_format, models, chains, residues, atoms, entities, connections,
                     cispeps, mod_residues, helices, sheets, metadata, source_state, coordinates, crystal,
                     ncs_operators, assemblies)

 private:
  void text(std::string_view value) {
    out_ += '"';
    for (const char c : value) {
      // char may be signed, so the range test works on the unsigned value; otherwise bytes from
      // 0x80 up could compare as negative. A tab becomes \x09 and a UTF-8 é becomes \xc3\xa9,
      // which keeps the quoted text pure ASCII even when the source bytes are not valid UTF-8.
      const auto byte = static_cast<unsigned char>(c);
      // Backslash is escaped along with the quote, so a literal backslash in the data can't be
      // mistaken for the start of a \xNN escape.
      if (c == '"' || c == '\\') {
        out_ += '\\';
        out_ += c;
      } else if (byte < 0x20 || byte >= 0x7F) {
        char escaped[8];
        std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
        out_ += escaped;
      } else {
        out_ += c;
      }
    }
    out_ += '"';
  }
  template <class Items>
  void sequence(const Items& items) {
    out_ += '[';
    bool first = true;
    for (const auto& item : items) {
      // The separator is written before every item but the first, so there is no trailing comma
      // and an empty list prints as [].
      if (!first) out_ += ", ";
      first = false;
      put(item);
    }
    out_ += ']';
  }
  void open(const char* type) {
    out_ += type;
    out_ += " {";
    // Marks that no field has been written yet, so the first one follows the brace with a space
    // instead of a comma. A BioRowSpan with start 0 and len 3 comes out as BioRowSpan { start: 0,
    // len: 3 }.
    first_field_ = true;
  }
  template <class T>
  void field(const char* name, const T& value) {
    out_ += first_field_ ? " " : ", ";
    first_field_ = false;
    out_ += name;
    out_ += ": ";
    // For a nested record this call runs a complete open and close of its own on the same flag,
    // which is why the flag must be false again afterwards: the outer record's next field needs
    // its comma.
    put(value);
    first_field_ = false;
  }
  void close() {
    // The flag is still set only if no field was written, in which case the braces close up as {}.
    out_ += first_field_ ? "}" : " }";
    first_field_ = false;
  }

  std::string out_;
  // One flag serves every nesting depth, with no stack. That works because a nested record is
  // written from within a field of the outer one, and both close() and field() leave the flag
  // false.
  bool first_field_ = false;
};

#undef TARVEX_DUMP_RECORD
#undef TARVEX_DUMP_PICK

std::string parts_dump(const bio::BioStructureParts& p) {
  PartsDump d;
  d.put(p);
  return d.take();
}

PyObject* parts_repr(PyObject* self) {
  // The dump itself opens with the type name, so the name appears twice, once before the
  // parenthesis and once inside it. Every row is written in full, so the text grows with the size
  // of the structure. No borrow is taken, as instances of this class are declared immutable.
  const std::string text = "BioStructureParts(" + parts_dump(instance_value<bio::BioStructureParts>(self)) + ")";
  return to_python(std::string_view(text)).release();
}

PyObject* parts_input_format(PyObject* self, void*) {
  // The stored code is passed to the Python-level BioCoordinateFormat on each access, so its
  // member values must agree with the numeric values of the C++ enumeration.
  const auto code = static_cast<std::int64_t>(instance_value<bio::BioStructureParts>(self).input_format);
  return call_module_attribute_with_int("BioCoordinateFormat", code).release();
}

// The null after the getter is the setter, which makes the attribute read-only: assigning to it
// raises AttributeError.
PyGetSetDef kPartsGetSets[] = {
    {"input_format", TARVEX_GETTER(parts_input_format), nullptr,
     "Structural input format the parts were read from, as a BioCoordinateFormat member.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kPartsSlots[] = {{Py_tp_repr, TARVEX_SLOT(parts_repr)}, {0, nullptr}};

// The description refers to the getset and slot tables above, so they have static storage and must
// outlive the type built from it.
const ClassDescription kPartsClass = [] {
  ClassItems declared;
  declared.getsets = kPartsGetSets;
  declared.slots = kPartsSlots;
  return ClassDescription{
      "BioStructureParts", "tarvex",
      "Detached structural hierarchy, coordinates and metadata used for checked BioStructure construction.",
      instance_layout<bio::BioStructureParts, InstanceKind::immutable>(), false, declared, ClassItems{}};
}();

// ---- BioCoordinateBlock --------------------------------------------------------------

using CoordinateShare = std::shared_ptr<const bio::BioStructure>;

PyObject* block_positions(PyObject* self, void*) {
  // This is a reference into the shared structure, not a copy; the share held by self keeps it
  // valid for the whole loop.
  const auto& positions = instance_value<CoordinateShare>(self)->coordinates().positions;
  // A new list is built on every access, so changing the returned list does not alter the block.
  // Code that reads many atoms should fetch positions once and not inside a loop.
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(positions.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    Ref row = list_object(std::span<const double>(positions[i]));
    // Returning here drops the partly filled list through its Ref. Slots not yet set are null,
    // which list deallocation accepts.
    if (!row) return nullptr;
    // PyList_SET_ITEM takes over the reference, hence release(). It does not free an old item,
    // which is fine here because each slot of the new list is written just once.
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), row.release());
  }
  return list.release();
}

Py_ssize_t block_length(PyObject* self) {
  // Counts positions, so it agrees with len(block.positions) without building that list.
  return static_cast<Py_ssize_t>(instance_value<CoordinateShare>(self)->coordinates().positions.size());
}

PyGetSetDef kBlockGetSets[] = {
    {"positions", TARVEX_GETTER(block_positions), nullptr,
     "Atom-ordered Cartesian positions as [x, y, z] lists in angstroms.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kBlockSlots[] = {
    {Py_sq_length, TARVEX_SLOT(block_length)},
    {Py_mp_length, TARVEX_SLOT(block_length)},
    {0, nullptr},
};

const ClassDescription kBlockClass = [] {
  ClassItems declared;
  declared.getsets = kBlockGetSets;
  declared.slots = kBlockSlots;
  return ClassDescription{"BioCoordinateBlock", "tarvex",
                          "Detached atom-ordered Cartesian coordinates for a BIO hierarchy.",
                          instance_layout<CoordinateShare, InstanceKind::immutable>(), false, declared,
                          ClassItems{}};
}();

}  // namespace

Ref bio_structure_object(bio::BioStructure value) {
  // The new handle starts with a single owner, so a first edit through unique_structure() needs no
  // copy unless something else, such as a coordinate block, has taken a share by then.
  return create_object(bio_structure_cell(), std::make_shared<bio::BioStructure>(std::move(value)));
}

bio::BioStructure& unique_structure(StructureHandle& handle) {
  // This is copy on write. After coordinates() has been called the count is 2, so the handle is
  // switched to its own copy and the block keeps the old values; with a count of 1 the structure
  // is edited in place. The copy is complete before the handle is reassigned, so a failed
  // allocation leaves the handle as it was. References taken from the handle earlier may point at
  // the old structure afterwards.
  if (handle.use_count() > 1) handle = std::make_shared<bio::BioStructure>(*handle);
  return *handle;
}

ClassTypeCell& bio_structure_cell() {
  // The cell is created on the first call, which is also when structure_class() collects the
  // method tables. Later calls return the same cell, so all users share one type.
  static ClassTypeCell cell(structure_class());
  return cell;
}
ClassTypeCell& bio_structure_parts_cell() {
  static ClassTypeCell cell(kPartsClass);
  return cell;
}
ClassTypeCell& bio_coordinate_block_cell() {
  static ClassTypeCell cell(kBlockClass);
  return cell;
}

}  // namespace tarvex::py
