// BioStructure built from and taken apart into BioStructureParts, validated,
// its coordinates read as a BioCoordinateBlock, and read from PDB text.
//
// from_parts copies the parts record and leaves the parts object as it was,
// so one parts object builds any number of independent structures;
// validate_parts runs the same checks on the record in place and fails
// exactly when from_parts would. Nothing here releases the interpreter lock.
#include <cstdio>
#include <string>
#include <string_view>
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

const ClassDescription& structure_description() { return bio_structure_cell().description(); }

// ---- the parts argument ----------------------------------------------------

const char* const kPartsNames[] = {"parts"};

// The parts record of the `parts` argument, or null with the error set.
const bio::BioStructureParts* parts_argument(const char* function, PyObject* const* args, Py_ssize_t nargs,
                                             PyObject* kwnames) {
  PyObject* given[1] = {};
  if (!bind_arguments({function, kPartsNames, 1, 1}, args, nargs, kwnames, given)) return nullptr;
  PyObject* parts = downcast_argument(given[0], bio_structure_parts_cell(), "parts");
  if (parts == nullptr) return nullptr;
  return &instance_value<bio::BioStructureParts>(parts);
}

PyObject* structure_from_parts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto* parts = parts_argument("BioStructure.from_parts", args, nargs, kwnames);
  if (parts == nullptr) return nullptr;
  auto built = bio::BioStructure::from_parts(*parts);
  if (!built) {
    raise_library_error(built.error());
    return nullptr;
  }
  return bio_structure_object(std::move(*built)).release();
}

PyObject* structure_validate_parts(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
  const auto* parts = parts_argument("BioStructure.validate_parts", args, nargs, kwnames);
  if (parts == nullptr) return nullptr;
  if (auto checked = bio::validate_parts(*parts); !checked) {
    raise_library_error(checked.error());
    return nullptr;
  }
  Py_RETURN_NONE;
}

// ---- methods taking shared access --------------------------------------------

template <PyObject* (*Body)(const StructureHandle&)>
PyObject* with_shared(PyObject* self, PyObject*) {
  SharedBorrow borrow(self, structure_description());
  if (!borrow.ok()) return nullptr;
  return Body(instance_value<StructureHandle>(self));
}

PyObject* into_parts_body(const StructureHandle& handle) {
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
  return create_object(bio_coordinate_block_cell(), std::shared_ptr<const bio::BioStructure>(handle)).release();
}

PyObject* structure_repr(PyObject* self) {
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
  static std::vector<PyMethodDef> methods = [] {
    std::vector<PyMethodDef> all;
    for (PyMethodDef* table : {kStructureMethods, bio_structure_hierarchy_methods(), bio_structure_metadata_methods(),
                               bio_structure_reading_methods(), bio_structure_writing_methods(),
                               bio_structure_molecule_methods(), bio_structure_selection_methods()}) {
      for (; table->ml_name != nullptr; ++table) all.push_back(*table);
    }
    all.push_back({nullptr, nullptr, 0, nullptr});
    return all;
  }();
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

// The text form of the parts record: every row of the hierarchy tables and
// every coordinate in full; the annotation records by type and count.
class PartsDump {
 public:
  std::string take() { return std::move(out_); }

  void text(std::string_view value) {
    out_ += '"';
    for (const char c : value) {
      const auto byte = static_cast<unsigned char>(c);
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
  void number(double value) {
    char buffer[40];
    std::snprintf(buffer, sizeof buffer, "%.17g", value);
    out_ += buffer;
  }
  template <class T>
  void optional(const std::optional<T>& value) {
    if (!value) {
      out_ += "None";
      return;
    }
    out_ += "Some(";
    item(*value);
    out_ += ')';
  }
  void item(std::int32_t v) { out_ += std::to_string(v); }
  void item(std::uint32_t v) { out_ += std::to_string(v); }
  void item(std::uint8_t v) { out_ += std::to_string(v); }
  void item(const std::string& v) { text(v); }
  void item(const bio::ShortName& v) { text(v.text()); }
  void item(const bio::PdbSeqId& v) {
    out_ += "PdbSeqId { seq_num: " + std::to_string(v.seq_num) + ", ins_code: ";
    optional(v.ins_code);
    out_ += " }";
  }
  void span(const bio::BioRowSpan& s) {
    out_ += "BioRowSpan { start: " + std::to_string(s.start) + ", len: " + std::to_string(s.len) + " }";
  }
  void field(const char* name, bool first = false) {
    if (!first) out_ += ", ";
    out_ += name;
    out_ += ": ";
  }

  template <class T, class Each>
  void list(const std::vector<T>& rows, Each each) {
    out_ += '[';
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (i != 0) out_ += ", ";
      each(rows[i]);
    }
    out_ += ']';
  }
  template <class T>
  void counted(const char* type, const std::vector<T>& rows) {
    list(rows, [&](const T&) { out_ += std::string(type) + " { .. }"; });
  }

  void append(std::string_view raw) { out_ += raw; }

 private:
  std::string out_;
};

constexpr const char* kFormatNames[] = {"Unknown", "Detect", "Pdb", "Mmcif", "Mmjson", "ChemComp"};

std::string parts_dump(const bio::BioStructureParts& p) {
  PartsDump d;
  d.append("BioStructureParts { input_format: ");
  const auto format = static_cast<unsigned>(p.input_format);
  d.append(format < std::size(kFormatNames) ? kFormatNames[format] : "Unknown");
  d.field("models");
  d.list(p.models, [&](const bio::BioModelRow& m) {
    d.append("BioModelRow { chain_span: ");
    d.span(m.chain_span);
    d.field("source_model_number");
    d.optional(m.source_model_number);
    d.append(" }");
  });
  d.field("chains");
  d.list(p.chains, [&](const bio::BioChainRow& c) {
    d.append("BioChainRow { model_id: " + std::to_string(c.model_id) + ", residue_span: ");
    d.span(c.residue_span);
    d.field("entity_id");
    d.optional(c.entity_id);
    d.append(", kind: " + std::to_string(static_cast<unsigned>(c.kind)) + ", source: ChainSourceIds { auth_chain_id: ");
    d.optional(c.source.auth_chain_id);
    d.field("label_asym_id");
    d.optional(c.source.label_asym_id);
    d.append(" } }");
  });
  d.field("residues");
  d.list(p.residues, [&](const bio::BioResidueRow& r) {
    d.append("BioResidueRow { chain_id: " + std::to_string(r.chain_id) + ", atom_span: ");
    d.span(r.atom_span);
    d.field("name");
    d.item(r.name);
    d.field("entity_id");
    d.optional(r.entity_id);
    d.append(", kind: " + std::to_string(static_cast<unsigned>(r.kind)) +
             ", entity_kind: " + std::to_string(static_cast<unsigned>(r.entity_kind)) +
             ", source: ResidueSourceIds { seq_id: ");
    d.optional(r.source.seq_id);
    d.field("label_seq_id");
    d.optional(r.source.label_seq_id);
    d.field("subchain_id");
    d.optional(r.source.subchain_id);
    d.field("label_entity_id");
    d.optional(r.source.label_entity_id);
    d.append(" } }");
  });
  d.field("atoms");
  d.list(p.atoms, [&](const bio::BioAtomRow& a) {
    d.append("BioAtomRow { residue_id: " + std::to_string(a.residue_id) + ", name: ");
    d.item(a.name);
    d.append(", element: " + std::to_string(a.element));
    d.field("altloc");
    d.optional(a.altloc);
    d.append(", formal_charge: " + std::to_string(a.formal_charge) + ", occupancy: ");
    d.number(a.occupancy);
    d.field("b_iso");
    d.number(a.b_iso);
    d.append(", source: AtomSourceIds { serial: ");
    d.optional(a.source.serial);
    d.append(" } }");
  });
  d.field("entities");
  d.list(p.entities, [&](const bio::BioEntityRow& e) {
    d.append("BioEntityRow { kind: " + std::to_string(static_cast<unsigned>(e.kind)) +
             ", polymer_kind: " + std::to_string(static_cast<unsigned>(e.polymer_kind)) + ", full_sequence: ");
    d.list(e.full_sequence, [&](const std::string& s) { d.text(s); });
    d.field("subchains");
    d.list(e.subchains, [&](const std::string& s) { d.text(s); });
    d.append(", source: EntitySourceIds { source_entity_id: ");
    d.text(e.source.source_entity_id);
    d.append(" } }");
  });
  d.field("connections");
  d.counted("BioConnection", p.connections);
  d.field("cispeps");
  d.counted("BioCisPep", p.cispeps);
  d.field("mod_residues");
  d.counted("BioModRes", p.mod_residues);
  d.field("helices");
  d.counted("BioHelix", p.helices);
  d.field("sheets");
  d.counted("BioSheet", p.sheets);
  d.append(", metadata: BioMetadata { .. }, source_state: BioStructureSourceState { name: ");
  d.text(p.source_state.name);
  d.append(" }, coordinates: BioCoordinateBlock { positions: ");
  d.list(p.coordinates.positions, [&](const bio::Vector3& xyz) {
    d.append("[");
    d.number(xyz[0]);
    d.append(", ");
    d.number(xyz[1]);
    d.append(", ");
    d.number(xyz[2]);
    d.append("]");
  });
  d.append(" }, crystal: ");
  d.append(p.crystal ? "Some(BioCrystalInfo { .. })" : "None");
  d.field("ncs_operators");
  d.counted("BioNcsOperator", p.ncs_operators);
  d.field("assemblies");
  d.counted("BioAssembly", p.assemblies);
  d.append(" }");
  return d.take();
}

PyObject* parts_repr(PyObject* self) {
  const std::string text = "BioStructureParts(" + parts_dump(instance_value<bio::BioStructureParts>(self)) + ")";
  return to_python(std::string_view(text)).release();
}

PyObject* parts_input_format(PyObject* self, void*) {
  const auto code = static_cast<std::int64_t>(instance_value<bio::BioStructureParts>(self).input_format);
  return call_module_attribute_with_int("BioCoordinateFormat", code).release();
}

PyGetSetDef kPartsGetSets[] = {
    {"input_format", reinterpret_cast<getter>(&boundary_guard<&parts_input_format>::call), nullptr,
     "Structural input format the parts were read from, as a BioCoordinateFormat member.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};
PyType_Slot kPartsSlots[] = {{Py_tp_repr, TARVEX_SLOT(parts_repr)}, {0, nullptr}};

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
  const auto& positions = instance_value<CoordinateShare>(self)->coordinates().positions;
  Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(positions.size())));
  if (!list) return nullptr;
  for (std::size_t i = 0; i < positions.size(); ++i) {
    Ref row = list_object(std::span<const double>(positions[i]));
    if (!row) return nullptr;
    PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(i), row.release());
  }
  return list.release();
}

Py_ssize_t block_length(PyObject* self) {
  return static_cast<Py_ssize_t>(instance_value<CoordinateShare>(self)->coordinates().positions.size());
}

PyGetSetDef kBlockGetSets[] = {
    {"positions", reinterpret_cast<getter>(&boundary_guard<&block_positions>::call), nullptr,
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
  return create_object(bio_structure_cell(), std::make_shared<bio::BioStructure>(std::move(value)));
}

bio::BioStructure& unique_structure(StructureHandle& handle) {
  if (handle.use_count() > 1) handle = std::make_shared<bio::BioStructure>(*handle);
  return *handle;
}

ClassTypeCell& bio_structure_cell() {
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
