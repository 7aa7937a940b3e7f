// BioMmcifWriteParams: which categories the mmCIF writer writes (32 group
// flags, all on by default) and how it lays the text out (five style
// fields). `all_groups` reads whether every group flag is set; given to the
// constructor it is the value of every group flag not given, assigned it
// sets all 32 and nothing else.
#include <string>

#include "bio/bio.hpp"
#include "python/src/bio/bio_registration.hpp"
#include "python/src/machinery/parameter_class.hpp"
#include "python/src/machinery/python_helpers.hpp"

namespace tarvex::py {
namespace {

using bio::BioMmcifWriteParams;
using R = BioMmcifWriteParams;

bool store_all_groups(PyObject* value, R& record) {
  auto flag = to_flag(value);
  if (!flag) return false;
  record.set_all_groups(*flag);
  return true;
}

Ref load_all_groups(const R& record) { return Ref::borrow(record.all_groups() ? Py_True : Py_False); }

template <std::uint16_t R::*Member>
bool store_u16(PyObject* value, R& record) {
  auto converted = to_u32(value);
  if (!converted) return false;
  if (*converted > 0xFFFF) {
    PyErr_SetString(PyExc_OverflowError, "value does not fit an unsigned 16-bit integer");
    return false;
  }
  record.*Member = static_cast<std::uint16_t>(*converted);
  return true;
}

template <std::uint16_t R::*Member>
Ref load_u16(const R& record) {
  return Ref::steal(PyLong_FromUnsignedLong(record.*Member));
}

template <bool R::*Member>
constexpr ParameterField<R> group(const char* name, const char* doc) {
  return flag_field<R, Member>(name, doc);
}

std::string write_params_debug_form(const R& p) {
  std::string text = "all_groups=" + std::string(p.all_groups() ? "True" : "False");
  const auto flag = [&](const char* name, bool value) {
    text += ", ";
    text += name;
    text += value ? "=True" : "=False";
  };
  flag("auth_all", p.auth_all);
  flag("prefer_pairs", p.prefer_pairs);
  flag("compact", p.compact);
  flag("misuse_hash", p.misuse_hash);
  text += ", align_pairs=" + std::to_string(p.align_pairs) + ", align_loops=" + std::to_string(p.align_loops);
  return text;
}

struct MmcifWriteParamsSpec {
  using Record = BioMmcifWriteParams;
  static const ParameterClass<Record>& declaration() {
    // `all_groups` comes first: the constructor stores the fields in this
    // order, so the group flags given after it override it one by one.
    static const ParameterField<R> fields[] = {
        {"all_groups", "Whether every group flag is set; assigning it sets all 32 group flags.", &store_all_groups,
         &load_all_groups},
        group<&R::atoms>("atoms", "Atom-site coordinate rows."),
        group<&R::block_name>("block_name", "Naming the data block after the structure."),
        group<&R::entry>("entry", "Entry identification."),
        group<&R::database_status>("database_status", "Database-status metadata."),
        group<&R::author>("author", "Audit authors."),
        group<&R::cell>("cell", "Crystallographic cell."),
        group<&R::symmetry>("symmetry", "Crystallographic symmetry."),
        group<&R::entity>("entity", "Entity definitions."),
        group<&R::entity_poly>("entity_poly", "Polymer entity descriptions."),
        group<&R::struct_ref>("struct_ref", "External sequence and database references."),
        group<&R::chem_comp>("chem_comp", "Chemical components."),
        group<&R::exptl>("exptl", "Experimental method and crystals."),
        group<&R::diffrn>("diffrn", "Diffraction experiment."),
        group<&R::reflns>("reflns", "Reflection statistics."),
        group<&R::refine>("refine", "Refinement statistics."),
        group<&R::title_keywords>("title_keywords", "Structure title and keywords."),
        group<&R::ncs>("ncs", "Non-crystallographic symmetry operators."),
        group<&R::struct_asym>("struct_asym", "Asymmetric-unit chain to entity associations."),
        group<&R::origx>("origx", "Original-coordinate transformation."),
        group<&R::struct_conf>("struct_conf", "Helices."),
        group<&R::struct_sheet>("struct_sheet", "Sheets."),
        group<&R::struct_biol>("struct_biol", "Biological-structure descriptions."),
        group<&R::assembly>("assembly", "Biological assemblies."),
        group<&R::conn>("conn", "Inter-atom connections."),
        group<&R::cis>("cis", "Cis peptides."),
        group<&R::modres>("modres", "Modified residues."),
        group<&R::scale>("scale", "Fractional-coordinate transformation."),
        group<&R::atom_type>("atom_type", "Atom types."),
        group<&R::entity_poly_seq>("entity_poly_seq", "Complete polymer entity sequences."),
        group<&R::tls>("tls", "TLS refinement groups."),
        group<&R::software>("software", "Software."),
        group<&R::group_pdb>("group_pdb", "The PDB ATOM/HETATM group column of the atom sites."),
        flag_field<R, &R::auth_all>("auth_all", "All author identifiers in the atom sites."),
        flag_field<R, &R::prefer_pairs>("prefer_pairs", "One-row loops written as tag-value pairs."),
        flag_field<R, &R::compact>("compact", "No separator lines between categories."),
        flag_field<R, &R::misuse_hash>("misuse_hash", "'#' separator lines."),
        {"align_pairs", "Pad width for tag-value pairs.", &store_u16<&R::align_pairs>, &load_u16<&R::align_pairs>},
        {"align_loops", "Maximum loop column width for padding.", &store_u16<&R::align_loops>,
         &load_u16<&R::align_loops>},
    };
    static const ParameterClass<R> declaration{
        .name = "BioMmcifWriteParams",
        .doc = "BioMmcifWriteParams(all_groups=True, *, "
               "atoms=True, block_name=True, entry=True, database_status=True, author=True, "
               "cell=True, symmetry=True, entity=True, entity_poly=True, struct_ref=True, "
               "chem_comp=True, exptl=True, diffrn=True, reflns=True, refine=True, "
               "title_keywords=True, ncs=True, struct_asym=True, origx=True, struct_conf=True, "
               "struct_sheet=True, struct_biol=True, assembly=True, conn=True, cis=True, "
               "modres=True, scale=True, atom_type=True, entity_poly_seq=True, tls=True, "
               "software=True, group_pdb=True, auth_all=False, prefer_pairs=False, "
               "compact=False, misuse_hash=False, align_pairs=0, align_loops=0)\n--\n\n"
               "Options of mmCIF writing: 32 group flags choosing the categories written (each omitted one "
               "takes all_groups) and five fields of the text layout.\n\nInvalid assignments leave the "
               "previous value unchanged.",
        .fields = fields,
        .positional = 1,
        .debug_form = &write_params_debug_form,
        .assign_directly = true,
    };
    return declaration;
  }
};

using MmcifWriteParamsBinding = ParameterClassBinding<MmcifWriteParamsSpec>;

}  // namespace

ClassTypeCell& bio_mmcif_write_params_cell() { return MmcifWriteParamsBinding::cell(); }

}  // namespace tarvex::py
