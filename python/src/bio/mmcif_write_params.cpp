// BioMmcifWriteParams: which categories the mmCIF writer writes (32 group
// flags, all on by default) and how it lays the text out (five style
// fields). `all_groups` reads whether every group flag is set; given to the
// constructor it is the value of every group flag not given, assigned it
// sets all 32 and nothing else.
#include <iterator>

#include "bio/bio.hpp"
#include "python/src/bio/bio_registration.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

using bio::BioMmcifWriteParams;
using R = BioMmcifWriteParams;

// The value is converted before the record is touched, so a failed conversion leaves the 32 flags
// as they were. None has no special meaning here, unlike in store_group; it goes to to_flag like
// other values.
bool store_all_groups(PyObject* value, R& record) {
  auto flag = to_flag(value);
  if (!flag) return false;
  record.set_all_groups(*flag);
  return true;
}

// False means that at least one group is off, not that all are. With 31 flags set and one cleared
// this reads False, and assigning that False back would clear the other 31 too.
Ref load_all_groups(const R& record) { return Ref::borrow(record.all_groups() ? Py_True : Py_False); }

// Converts through a 32-bit integer so that values outside the 16-bit field can still be seen and
// refused. The member is written last, after both checks, so a refused value leaves the old one in
// place.
template <std::uint16_t R::*Member>
bool store_u16(PyObject* value, R& record) {
  auto converted = to_i32(value);
  if (!converted) return false;
  // 0 and 65535 are accepted, while -1 and 65536 raise OverflowError. Without this test the cast
  // below would wrap silently, turning 65536 into 0 and -1 into 65535.
  if (*converted < 0 || *converted > 0xFFFF) {
    PyErr_SetString(PyExc_OverflowError, "out of range integral type conversion attempted");
    return false;
  }
  record.*Member = static_cast<std::uint16_t>(*converted);
  return true;
}

// The widest value, 65535, fits an unsigned long on any platform, so the conversion loses nothing.
// A failed allocation comes back as an empty Ref.
template <std::uint16_t R::*Member>
Ref load_u16(const R& record) {
  return Ref::steal(PyLong_FromUnsignedLong(record.*Member));
}

// A group flag given as None keeps the value it has: the constructor's
// `all_groups`, or, for an assignment, the default true.
template <bool R::*Member>
bool store_group(PyObject* value, R& record) {
  // Returns success without writing, which lets an earlier all_groups show through. With
  // all_groups=False, atoms=True and cell=None, all flags are first cleared, then atoms is set and
  // cell stays false. Passing None on to to_flag would lose that distinction between not given and
  // given.
  if (value == Py_None) return true;
  auto flag = to_flag(value);
  if (!flag) return false;
  record.*Member = *flag;
  return true;
}

// Ties one member to its name, its text and its two conversion functions. Reading uses the shared
// load_flag; the store function is separate because of its rule for None. The member is a template
// argument, so a wrong one still compiles as long as it is a bool: name and member must be kept in
// step by hand.
template <bool R::*Member>
constexpr ParameterField<R> group(const char* name, const char* doc) {
  return {name, doc, &store_group<Member>, &load_flag<R, Member>};
}

// None is false; `all_groups` has no say.
bool store_auth_all(PyObject* value, R& record) {
  // None writes a definite false here where store_group would leave the member alone, so the
  // outcome does not depend on what the record held before. Other values take the ordinary flag
  // path, and its result reports whether the conversion worked.
  if (value == Py_None) {
    record.auth_all = false;
    return true;
  }
  return store_flag<R, &R::auth_all>(value, record);
}

// Supplies what ParameterClassBinding needs to make the Python class: the record type and the
// declaration with its fields. The storing and loading rules live in the functions that the fields
// point to.
struct MmcifWriteParamsSpec {
  using Record = BioMmcifWriteParams;
  // Both tables are local statics, built on the first call and then reused. The declaration is
  // returned by reference and is set up from the fields array, so neither may be an ordinary
  // local.
  static const ParameterClass<Record>& declaration() {
    // `all_groups` comes first: the constructor stores the fields in this
    // order, so the group flags given after it override it one by one.
    // `all_groups` comes first: the constructor stores the fields in this
    // order, so the group flags given after it override it one by one.
    static const ParameterField<R> fields[] = {
        {"all_groups",
         "Read/write the collective group switch without changing formatting.\n"
         "A mixed selection reads false; assignment sets all 32 group flags.",
         &store_all_groups, &load_all_groups},
        group<&R::atoms>("atoms", "Whether the atom_site coordinate rows are included in mmCIF output."),
        group<&R::block_name>("block_name", "Name used for the mmCIF data block."),
        group<&R::entry>("entry", "Whether mmCIF entry identification is written."),
        group<&R::database_status>("database_status", "Whether mmCIF database-status metadata is written."),
        group<&R::author>("author", "Whether mmCIF audit-author metadata is written."),
        group<&R::cell>("cell", "Whether the crystallographic cell category is included in mmCIF output."),
        group<&R::symmetry>("symmetry", "Whether mmCIF crystallographic symmetry information is written."),
        group<&R::entity>("entity", "Whether mmCIF entity definitions are written."),
        group<&R::entity_poly>("entity_poly", "Whether mmCIF polymer entity descriptions are written."),
        group<&R::struct_ref>("struct_ref", "Whether mmCIF external sequence/database references are written."),
        group<&R::chem_comp>("chem_comp", "Whether mmCIF chemical component descriptions are written."),
        group<&R::exptl>("exptl", "Whether mmCIF experimental-method metadata is written."),
        group<&R::diffrn>("diffrn", "Whether mmCIF diffraction experiment metadata is written."),
        group<&R::reflns>("reflns", "Whether mmCIF reflection statistics are written."),
        group<&R::refine>("refine", "Whether mmCIF refinement statistics are written."),
        group<&R::title_keywords>("title_keywords", "Whether mmCIF structure title and keywords are written."),
        group<&R::ncs>("ncs", "Whether mmCIF noncrystallographic symmetry operators are written."),
        group<&R::struct_asym>("struct_asym", "Whether mmCIF asymmetric-unit chain/entity associations are written."),
        group<&R::origx>("origx", "Whether original-coordinate transformation metadata is written."),
        group<&R::struct_conf>("struct_conf", "Whether mmCIF secondary-structure helix annotations are written."),
        group<&R::struct_sheet>("struct_sheet", "Whether mmCIF secondary-structure sheet annotations are written."),
        group<&R::struct_biol>("struct_biol", "Whether mmCIF biological-structure descriptions are written."),
        group<&R::assembly>("assembly", "Whether mmCIF biological assembly definitions are written."),
        group<&R::conn>("conn", "Whether mmCIF inter-atom connection annotations are written."),
        group<&R::cis>("cis", "Whether mmCIF cis-peptide annotations are written."),
        group<&R::modres>("modres", "Whether mmCIF modified-residue annotations are written."),
        group<&R::scale>("scale", "Whether mmCIF fractional-coordinate transformations are written."),
        group<&R::atom_type>("atom_type", "Whether the atom_type category is included in mmCIF output."),
        group<&R::entity_poly_seq>("entity_poly_seq", "Whether mmCIF complete polymer entity sequences are written."),
        group<&R::tls>("tls", "Whether mmCIF translation/libration/screw refinement metadata is written."),
        group<&R::software>("software", "Whether structural software metadata is written."),
        group<&R::group_pdb>("group_pdb", "Whether atom-site mmCIF output includes the PDB ATOM/HETATM group field."),
        {"auth_all", "Whether all author identifiers are included in mmCIF output.", &store_auth_all,
         &load_flag<R, &R::auth_all>},
        flag_field<R, &R::prefer_pairs>("prefer_pairs",
                                        "Whether single-row mmCIF categories use key/value pairs instead of loops."),
        flag_field<R, &R::compact>("compact", "Whether compact mmCIF formatting is enabled."),
        flag_field<R, &R::misuse_hash>("misuse_hash",
                                       "Whether compact hash-line formatting is used for mmCIF output."),
        {"align_pairs", "Whether mmCIF key/value pairs are column-aligned.", &store_u16<&R::align_pairs>,
         &load_u16<&R::align_pairs>},
        {"align_loops", "Whether mmCIF loop columns are aligned.", &store_u16<&R::align_loops>,
         &load_u16<&R::align_loops>},
    };
    // The positional count is the size of the table: 39 fields, namely all_groups, 32 groups,
    // auth_all, three layout flags and two alignment numbers. Field order is thus part of the
    // Python interface: BioMmcifWriteParams(False, True) clears all groups and then turns atoms
    // on. The signature in the doc text repeats names, order and defaults by hand, so a new or
    // moved field must be changed in both places.
    static const ParameterClass<R> declaration{
        .name = "BioMmcifWriteParams",
        .doc =
        "BioMmcifWriteParams(all_groups=True, atoms=None, block_name=None, entry=None, "
        "database_status=None, author=None, cell=None, symmetry=None, entity=None, "
        "entity_poly=None, struct_ref=None, chem_comp=None, exptl=None, diffrn=None, "
        "reflns=None, refine=None, title_keywords=None, ncs=None, struct_asym=None, "
        "origx=None, struct_conf=None, struct_sheet=None, struct_biol=None, "
        "assembly=None, conn=None, cis=None, modres=None, scale=None, atom_type=None, "
        "entity_poly_seq=None, tls=None, software=None, group_pdb=None, auth_all=None, "
        "prefer_pairs=False, compact=False, misuse_hash=False, align_pairs=0, "
        "align_loops=0)"
        "\n--\n\n"
        "Writable configuration for mmCIF output category and formatting selection.\n\n"
        "Set fields in the constructor or assign them afterward. Omitted values use the\n"
        "documented constructor defaults; invalid assignments leave the previous value unchanged.",
        .fields = fields,
        .positional = std::size(fields),
        .assign_directly = true,
        .note_assigned_as_value = true,
    };
    return declaration;
  }
};

using MmcifWriteParamsBinding = ParameterClassBinding<MmcifWriteParamsSpec>;

}  // namespace

// Gives other units access to the class cell while the spec and the binding stay private to this
// one. The cell belongs to the binding, so callers get a reference and must not free it.
ClassTypeCell& bio_mmcif_write_params_cell() { return MmcifWriteParamsBinding::cell(); }

}  // namespace tarvex::py
