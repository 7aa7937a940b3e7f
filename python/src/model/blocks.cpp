// TopologyBlock, CoordinateBlock, Conformer2D, Conformer3D and StereoGroup.
#include "python/src/model/blocks.hpp"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/numpy_arrays.hpp"
#include "python/src/machinery/object_lists.hpp"
#include "python/src/machinery/python_helpers.hpp"
#include "python/src/machinery/type_checks.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/model/property_values.hpp"
#include "python/src/model/substance_groups.hpp"
#include "python/src/model/value_lists.hpp"
#include "python/src/registry/enum_like.hpp"

namespace tarvex::py {
namespace {

// Code 0 stands for 2D and 1 for 3D, as coordinates_source_order below shows; the registered
// CoordinateDimension members must use the same numbers.
Ref dimension_member(std::uint8_t code) {
  return enum_member_object(EnumLike::CoordinateDimension, code);
}

// The text properties of a conformer as a dict in key order.
Ref text_map(const model::ConformerProps& props) {
  // PyDict_SetItem adds its own references to key and value, so name and text stay owned by their
  // Refs and are dropped at the end of each round. This differs from filling a list with
  // PyList_SET_ITEM. On any failure the partly filled dict is freed and an empty Ref reports the
  // error.
  Ref dict = Ref::steal(PyDict_New());
  if (!dict) return {};
  for (const auto& [key, value] : props) {
    Ref name = to_python(key.view());
    if (!name) return {};
    Ref text = to_python(value.view());
    if (!text) return {};
    if (PyDict_SetItem(dict.get(), name.get(), text.get()) < 0) return {};
  }
  return dict;
}

// ---- TopologyBlock ----------------------------------------------------------------------

const model::TopologyBlock& topology_of(PyObject* self) {
  return instance_value<model::TopologyBlock>(self);
}

PyObject* topology_atoms(PyObject* self, void*) {
  // Passing neither facts nor an error means a detached block offers no valence data: the atoms
  // can be listed and read, but their valence getters raise. Each access builds a new list of
  // copies, so callers that loop should keep the list instead of reading the attribute again.
  return atom_list(topology_of(self), nullptr, nullptr).release();
}
PyObject* topology_bonds(PyObject* self, void*) {
  return bond_list(topology_of(self).bonds).release();
}
PyObject* topology_substance_groups(PyObject* self, void*) {
  return substance_group_list(topology_of(self).substance_groups).release();
}
PyObject* topology_stereo_groups(PyObject* self, void*) {
  return stereo_group_list(topology_of(self).stereo_groups).release();
}

// These are attributes, read without parentheses, whereas conformers and stereo groups expose
// methods. The null setter makes Python refuse assignment. The final null entry ends the table.
PyGetSetDef kTopologyGetSets[] = {
    {"atoms", TARVEX_GETTER(topology_atoms), nullptr,
     "Return atom rows in stored graph/hierarchy order.",
     nullptr},
    {"bonds", TARVEX_GETTER(topology_bonds), nullptr, "Return bond rows in graph order.", nullptr},
    {"substance_groups", TARVEX_GETTER(topology_substance_groups), nullptr,
     "Substance-group annotations referencing graph atoms and bonds.", nullptr},
    {"stereo_groups", TARVEX_GETTER(topology_stereo_groups), nullptr,
     "Enhanced stereochemistry groups referencing graph atoms.", nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

// The instance holds the whole TopologyBlock, which topology_of reads back. The adjacency has no
// getter of its own; Python sees it only through the degree of each atom.
const ClassDescription kTopologyBlock = [] {
  ClassItems declared;
  declared.getsets = kTopologyGetSets;
  return ClassDescription{"TopologyBlock",
                          "tarvex",
                          "Detached atoms, bonds, adjacency and group annotations for explicit "
                          "molecule construction.",
                          instance_layout<model::TopologyBlock, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- CoordinateBlock --------------------------------------------------------------------

const model::CoordinateBlock& coordinates_of(PyObject* self) {
  return instance_value<model::CoordinateBlock>(self);
}

// The block is immutable and into_list consumes what it gets, so the conformers are copied,
// coordinates included. The cost grows with conformers times atoms on every access.
PyObject* coordinates_2d(PyObject* self, void*) {
  return into_list(std::vector<model::Conformer2D>(coordinates_of(self).conformers_2d),
                   instances_of<model::Conformer2D>(conformer_2d_cell()))
      .release();
}
PyObject* coordinates_3d(PyObject* self, void*) {
  return into_list(std::vector<model::Conformer3D>(coordinates_of(self).conformers_3d),
                   instances_of<model::Conformer3D>(conformer_3d_cell()))
      .release();
}
PyObject* coordinates_source_dim(PyObject* self, void*) {
  // None means the source recorded no dimension, which is a different answer from either member.
  // The cast hands over the enum's numeric value, so its numbering must match the codes used by
  // dimension_member.
  const auto& dimension = coordinates_of(self).source_coordinate_dim;
  if (!dimension) Py_RETURN_NONE;
  return dimension_member(static_cast<std::uint8_t>(*dimension)).release();
}
PyObject* coordinates_source_order(PyObject* self, void*) {
  // An absent order gives None, while a recorded but empty one gives an empty list. An order of
  // 2D, 3D, 2D becomes the members for codes 0, 1, 0, and its third entry then refers to the
  // second item of conformers_2d.
  const auto& order = coordinates_of(self).source_conformer_order;
  if (!order) Py_RETURN_NONE;
  return list_of(*order,
                 [](const auto& entry) {
                   // Only the 2D marker is tested; every other entry counts as 3D.
                   return dimension_member(entry == model::kConformerOrder2D ? 0 : 1);
                 })
      .release();
}

// All four attributes are read-only, since no entry has a setter.
PyGetSetDef kCoordinateGetSets[] = {
    {"conformers_2d", TARVEX_GETTER(coordinates_2d), nullptr,
     "Zero or more 2D conformers.\n\nCoordinates are stored in the same atom-index order as "
     "``TopologyBlock``.\nAny operation changing atom indices must remap or drop this block "
     "through\na topology report. Do not mutate this block directly from operation code.",
     nullptr},
    {"conformers_3d", TARVEX_GETTER(coordinates_3d), nullptr,
     "Return stored 3D conformer values in storage order, preserving each conformer ID.",
     nullptr},
    {"source_coordinate_dim", TARVEX_GETTER(coordinates_source_dim), nullptr,
     "Coordinate dimensionality recorded by the source format, when present.", nullptr},
    {"source_conformer_order", TARVEX_GETTER(coordinates_source_order), nullptr,
     "The actual interleaving of source conformer appends. Occurrences index\neach dimension's "
     "collection; IDs and is_3d do not encode this fact.\nNone is sufficient only when at most "
     "one dimension has stored rows.",
     nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

const ClassDescription kCoordinateBlock = [] {
  ClassItems declared;
  declared.getsets = kCoordinateGetSets;
  return ClassDescription{"CoordinateBlock",
                          "tarvex",
                          "Detached coordinate storage with separate 2D and 3D conformer "
                          "collections.",
                          instance_layout<model::CoordinateBlock, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- Conformer2D and Conformer3D ---------------------------------------------------------

template <class Conformer>
PyObject* conformer_id(PyObject* self, PyObject*) {
  return to_python(instance_value<Conformer>(self).id).release();
}

// One template serves both conformer classes because each has a props field that text_map accepts.
// A new dict is built per call, so editing it leaves the conformer unchanged.
template <class Conformer>
PyObject* conformer_props(PyObject* self, PyObject*) {
  return text_map(instance_value<Conformer>(self).props).release();
}

PyObject* conformer_2d_coordinates(PyObject* self, PyObject*) {
  // Returns nested Python lists, one inner list for each atom, unlike the 3D version, which
  // returns a NumPy array. Code that handles both kinds cannot rely on array operations here.
  const auto& rows = instance_value<model::Conformer2D>(self).coordinates;
  const auto number = [](double value) { return to_python(value); };
  return list_of(rows, [&](const auto& row) { return list_of(row, number); }).release();
}

// One copy, straight from the rows: (x, y, z) triples lie contiguous.
static_assert(sizeof(std::array<double, 3>) == 3 * sizeof(double));
PyObject* conformer_3d_coordinates(PyObject* self, PyObject*) {
  const auto& rows = instance_value<model::Conformer3D>(self).coordinates;
  // Treats the rows as one flat run of doubles, which the size check above makes possible. With 5
  // atoms the span covers 15 values and the array has shape (5, 3). Calling front() on an empty
  // vector is undefined, so no atoms gives a null pointer with length 0 and shape (0, 3).
  const std::span<const double> values(rows.empty() ? nullptr : rows.front().data(),
                                       rows.size() * 3);
  return new_float64_array(rows.size(), 3, values).release();
}

PyObject* conformer_3d_is_3d(PyObject* self, PyObject*) {
  // Reports the stored flag and not the class: a Conformer3D can answer False.
  return to_python(instance_value<model::Conformer3D>(self).is_3d).release();
}

constexpr const char* kPropsDoc =
    "props($self)\n--\n\nStored typed properties; returned values do not provide mutable access "
    "to the owning molecule.";

PyMethodDef kConformer2DMethods[] = {
    {"id", TARVEX_NOARGS(conformer_id<model::Conformer2D>),
     "id($self)\n--\n\nReturn the stored conformer identifier, which need not equal its list "
     "position."},
    {"coordinates", TARVEX_NOARGS(conformer_2d_coordinates),
     "coordinates($self)\n--\n\nReturn atom-ordered XY coordinate rows from this stored 2D "
     "conformer."},
    {"props", TARVEX_NOARGS(conformer_props<model::Conformer2D>), kPropsDoc},
    {nullptr, nullptr, 0, nullptr},
};

// Differs from the 2D table by is_3d and by the coordinates getter; the id and props entries are
// the same templates instantiated for the other type.
PyMethodDef kConformer3DMethods[] = {
    {"id", TARVEX_NOARGS(conformer_id<model::Conformer3D>),
     "id($self)\n--\n\nReturn the stored conformer identifier, which need not equal its list "
     "position."},
    {"coordinates", TARVEX_NOARGS(conformer_3d_coordinates),
     "coordinates($self)\n--\n\nReturn an independent float64 NumPy array of shape (num_atoms, "
     "3), in angstroms and molecule atom order."},
    {"props", TARVEX_NOARGS(conformer_props<model::Conformer3D>), kPropsDoc},
    {"is_3d", TARVEX_NOARGS(conformer_3d_is_3d),
     "is_3d($self)\n--\n\nWhether the conformer/input is designated three-dimensional."},
    {nullptr, nullptr, 0, nullptr},
};

const ClassDescription kConformer2D = [] {
  ClassItems declared;
  declared.methods = kConformer2DMethods;
  return ClassDescription{"Conformer2D",
                          "tarvex",
                          "Stored 2D conformer with atom-ordered XY coordinates, distinct from 3D "
                          "conformers.",
                          instance_layout<model::Conformer2D, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// The layout type must agree with the one in the getters and in the template arguments of the
// method table. Mixing up Conformer2D and Conformer3D would compile but read the instance as the
// wrong type.
const ClassDescription kConformer3D = [] {
  ClassItems declared;
  declared.methods = kConformer3DMethods;
  return ClassDescription{"Conformer3D",
                          "tarvex",
                          "Read-only stored 3D conformer with an explicit ID and atom-ordered "
                          "positions. coordinates() returns an independent float64 NumPy array of "
                          "shape (N, 3).",
                          instance_layout<model::Conformer3D, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

// ---- StereoGroup -----------------------------------------------------------------------

const model::StereoGroup& stereo_group_of(PyObject* self) {
  return instance_value<model::StereoGroup>(self);
}

// Atoms and bonds use different id types, so the helper is a template that needs only a value
// member. It returns plain integers; an empty membership gives an empty list.
template <class Id>
Ref stereo_group_members(const std::vector<Id>& members) {
  return list_of(members, [](const Id& id) { return to_python(id.value); });
}

PyObject* stereo_group_atoms(PyObject* self, PyObject*) {
  return stereo_group_members(stereo_group_of(self).atoms).release();
}
PyObject* stereo_group_bonds(PyObject* self, PyObject*) {
  return stereo_group_members(stereo_group_of(self).bonds).release();
}
PyObject* stereo_group_id(PyObject* self, PyObject*) {
  // An id of 0 is a real identifier and is returned as 0; only a missing one becomes None.
  const std::optional<std::uint32_t>& id = stereo_group_of(self).id;
  if (!id) Py_RETURN_NONE;
  return to_python(*id).release();
}

PyMethodDef kStereoGroupMethods[] = {
    {"atoms", TARVEX_NOARGS(stereo_group_atoms),
     "atoms($self)\n--\n\nReturn zero-based atom indices belonging to this "
     "enhanced-stereochemistry group."},
    {"bonds", TARVEX_NOARGS(stereo_group_bonds),
     "bonds($self)\n--\n\nReturn zero-based bond indices belonging to this "
     "enhanced-stereochemistry group."},
    {"id", TARVEX_NOARGS(stereo_group_id),
     "id($self)\n--\n\nStored enhanced-stereochemistry group identifier, or None when no "
     "explicit identifier is present."},
    {nullptr, nullptr, 0, nullptr},
};

// The type lists atoms, bonds and one id. Instances are made by stereo_group_list and accepted
// back through stereo_group_argument.
const ClassDescription kStereoGroup = [] {
  ClassItems declared;
  declared.methods = kStereoGroupMethods;
  return ClassDescription{"StereoGroup",
                          "tarvex",
                          "Detached enhanced-stereo membership with independent read and write "
                          "IDs.",
                          instance_layout<model::StereoGroup, InstanceKind::immutable>(),
                          false,
                          declared,
                          ClassItems{}};
}();

}  // namespace

// Each cell is created on first use and then shared, so the objects made here and the argument
// checks below refer to the same Python type.
ClassTypeCell& topology_block_cell() {
  static ClassTypeCell cell(kTopologyBlock);
  return cell;
}
ClassTypeCell& coordinate_block_cell() {
  static ClassTypeCell cell(kCoordinateBlock);
  return cell;
}
ClassTypeCell& conformer_2d_cell() {
  static ClassTypeCell cell(kConformer2D);
  return cell;
}
ClassTypeCell& conformer_3d_cell() {
  static ClassTypeCell cell(kConformer3D);
  return cell;
}
ClassTypeCell& stereo_group_cell() {
  static ClassTypeCell cell(kStereoGroup);
  return cell;
}

// Takes the topology by value and moves it on: a caller that passes a temporary or uses std::move
// avoids copying the whole graph.
Ref topology_block_object(model::TopologyBlock topology) {
  return create_object(topology_block_cell(), std::move(topology));
}

Ref coordinate_block_object(model::CoordinateBlock coordinates) {
  return create_object(coordinate_block_cell(), std::move(coordinates));
}

// Copies the groups because the caller keeps its vector and into_list consumes its input.
Ref stereo_group_list(const std::vector<model::StereoGroup>& groups) {
  return into_list(std::vector<model::StereoGroup>(groups),
                   instances_of<model::StereoGroup>(stereo_group_cell()));
}

const model::TopologyBlock* topology_argument(PyObject* value, const char* argument) {
  // The type check must come before topology_of, which reads the instance without testing its
  // class. The returned pointer is borrowed from the Python object, so the caller must keep value
  // alive while using it; null means the argument was refused.
  if (downcast_argument(value, topology_block_cell(), argument) == nullptr) return nullptr;
  return &topology_of(value);
}

const model::CoordinateBlock* coordinates_argument(PyObject* value, const char* argument) {
  if (downcast_argument(value, coordinate_block_cell(), argument) == nullptr) return nullptr;
  return &coordinates_of(value);
}

std::optional<DetachedParts> parts_arguments(const char* function, PyObject* const* args,
                                             Py_ssize_t nargs, PyObject* kwnames) {
  static const char* const kNames[] = {"topology", "coordinates", "properties"};
  // The bound arguments land in the order of kNames, so index 0 is the topology, 1 the coordinates
  // and 2 the properties. Adding or reordering a name means changing the array size, the bind
  // counts and the indices below together.
  PyObject* given[3] = {};
  if (!bind_arguments({function, kNames, 3, 3}, args, nargs, kwnames, given)) return std::nullopt;
  // The arguments are checked from left to right and the first bad one ends the call, so a caller
  // with several wrong arguments hears about the leftmost. Each step returns nullopt, which the
  // calling function has to pass on as a failure.
  const model::TopologyBlock* topology = topology_argument(given[0], "topology");
  if (topology == nullptr) return std::nullopt;
  const model::CoordinateBlock* coordinates = coordinates_argument(given[1], "coordinates");
  if (coordinates == nullptr) return std::nullopt;
  const model::MoleculeProperties* properties =
      molecule_properties_argument(given[2], "properties");
  if (properties == nullptr) return std::nullopt;
  // Reached only when all three pointers are non-null, so the dereferences here need no further
  // test.
  return DetachedParts{*topology, *coordinates, *properties};
}

const model::StereoGroup* stereo_group_argument(PyObject* value, const char* argument) {
  // Same contract as topology_argument: check first, then lend a pointer into the object.
  if (downcast_argument(value, stereo_group_cell(), argument) == nullptr) return nullptr;
  return &instance_value<model::StereoGroup>(value);
}

}  // namespace tarvex::py
