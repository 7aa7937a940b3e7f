// The read-only views of atoms and bonds: Atom (a copy of one atom row, its
// degree and its valence facts or the valence error met computing them),
// Bond (a copy of one bond row), AtomMetadata (the valence facts alone), and
// the template-attachment classes an atom hands out. Views own their copies:
// they never refer back to the molecule, builder or block they came from.
#pragma once

#include <cstdint>
#include <memory>
#include <variant>
#include <vector>

#include "core/elements/elements.hpp"
#include "python/src/machinery/class_machinery.hpp"
#include "model/model.hpp"

namespace tarvex::py {

// The value inside an Atom object.
struct AtomView {
  model::Atom row;
  // The facts, or the error shared by every atom of the call that made them.
  std::variant<core::AtomValenceFacts, std::shared_ptr<const model::AtomValenceError>> metadata;
  std::uint64_t degree = 0;
};

ClassTypeCell& atom_cell();
ClassTypeCell& bond_cell();
ClassTypeCell& atom_metadata_cell();
ClassTypeCell& template_attachment_cell();
ClassTypeCell& template_attachment_order_cell();

// A new Atom around the view (consumed).
Ref atom_object(AtomView view);

// The view of atom `index` of a topology with the facts or error given.
AtomView atom_view(const model::TopologyBlock& topology, std::size_t index,
                   std::variant<core::AtomValenceFacts,
                                std::shared_ptr<const model::AtomValenceError>> metadata);

// The atoms of a topology as a list of Atom objects. With facts (one per
// atom) each atom gets its own; with an error every atom carries it; with
// neither, each atom carries "explicit valence is not available for atom
// <id>", as atoms of builders and topology blocks do.
Ref atom_list(const model::TopologyBlock& topology,
              const std::vector<core::AtomValenceFacts>* facts,
              std::shared_ptr<const model::AtomValenceError> error);

Ref bond_object(model::Bond bond);
Ref bond_list(const std::vector<model::Bond>& bonds);

Ref atom_metadata_list(std::vector<core::AtomValenceFacts> facts);

}  // namespace tarvex::py
