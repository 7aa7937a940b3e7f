/*
 * Stores one property on one atom as an operation run under the contract named
 * "with_atom_property". The shared body refuses bad input first, then edits the topology it
 * checked out, installs it and applies the derived-data and CIP effects. Control leaves at the
 * first error, so a refused key or index never reaches `install_topology`. The two entry points
 * differ only in the runner that supplies the context: one yields a new molecule, the other works
 * on the target.
 */
#include "ops/atom_properties.hpp"

#include <algorithm>
#include <string>
#include <utility>

namespace tarvex::ops {

namespace {

const MoleculeOpSpec& atom_property_contract() {
  return require_operation_spec("with_atom_property");
}

OperationError reserved(std::string_view key) {
  return OperationError::ReservedAtomPropertyKey{std::string(key)};
}

}  // namespace

bool is_user_property_key(std::string_view key) { return !model::is_reserved_property_key(key); }

std::expected<void, OperationError> with_atom_property_impl(OperationContext& context,
                                                            std::uint64_t atom,
                                                            std::string_view key,
                                                            const model::PropertyValue& value) {
  // Refused before any block is touched, whatever the atom index.
  if (!is_user_property_key(key)) return std::unexpected(reserved(key));
  auto topology = context.checkout_topology();
  if (!topology) return std::unexpected(std::move(topology.error()));
  // Valid indices run from 0 to size - 1: with 5 atoms, index 5 is refused. The test precedes the
  // cast and the subscript below, which do no checking of their own.
  if (atom >= topology->atoms.size()) {
    return std::unexpected(OperationError::AtomPropertyIndex{atom, topology->atoms.size()});
  }
  model::PropertyStore& store = topology->atoms[static_cast<std::size_t>(atom)].body.props;
  // The computed list belongs to the atom, so a key refused here can be accepted on another atom.
  // An atom without a list skips the test, while a list of another kind is an error because its
  // names cannot be read.
  if (const model::PropertyValue* computed = store.get(model::computed_props_key)) {
    const auto* names = computed->if_string_vector();
    if (names == nullptr) {
      return std::unexpected(OperationError::AtomProperty{
          model::AtomPropertyError::ComputedListKind{model::PropertyValueError(
              model::PropertyValueKind::StringVector, computed->kind())}});
    }
    if (std::ranges::find(*names, key) != names->end()) return std::unexpected(reserved(key));
  }
  // The empty key was already refused on entry, so a caller passing one gets
  // `ReservedAtomPropertyKey`, not `EmptyKey`.
  if (auto stored = store.insert(model::PropertyText(key), value); !stored) {
    return std::unexpected(OperationError::AtomProperty{model::AtomPropertyError::EmptyKey{}});
  }
  if (auto done = context.install_topology(std::move(*topology)); !done) return done;
  // What to drop and what to keep is read from the contract, so a change to these effects belongs
  // in the registered spec.
  const DerivedEffects& effects = context.contract().derived_effects;
  if (auto done = context.invalidate_derived(effects.invalidate); !done) return done;
  if (auto done = context.record_preserved(effects.preserve); !done) return done;
  return context.apply_cip_state_effect();
}

std::expected<Molecule, OperationError> with_atom_property_op(const Molecule& source,
                                                              std::uint64_t atom,
                                                              std::string_view key,
                                                              const model::PropertyValue& value) {
  return run_operation(source, atom_property_contract(), [&](OperationContext& context) {
    return with_atom_property_impl(context, atom, key, value);
  });
}

std::expected<void, OperationError> set_atom_property_in_place_op(
    Molecule& target, std::uint64_t atom, std::string_view key, const model::PropertyValue& value) {
  return run_operation_in_place(target, atom_property_contract(), [&](OperationContext& context) {
    return with_atom_property_impl(context, atom, key, value);
  });
}

}  // namespace tarvex::ops
