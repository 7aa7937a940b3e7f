// The bridge between the matcher's hooks and the Python callables of a
// SubstructMatchParams: each hook builds new Python objects for its call,
// calls the callable and reads a strict bool from it. The first exception of
// any hook of one search is kept; after it no hook enters Python again (they
// answer false) and the search is asked to stop, since its result will be
// discarded for the exception anyway.
#include <atomic>
#include <mutex>
#include <variant>

#include "python/src/machinery/call_arguments.hpp"
#include "python/src/machinery/callback_bridges.hpp"
#include "python/src/machinery/interpreter_lock.hpp"
#include "python/src/model/atom_views.hpp"
#include "python/src/ops/molecule_object.hpp"
#include "ops/ops.hpp"
#include "search/search.hpp"
#include "python/src/search/search_classes.hpp"

namespace tarvex::py {

struct MatchHooks::State {
  std::mutex lock;
  Ref error;
  std::shared_ptr<std::atomic<bool>> cancel = std::make_shared<std::atomic<bool>>(false);

  // Whether an earlier call failed: then no Python code runs.
  bool failed() {
    std::lock_guard guard(lock);
    return static_cast<bool>(error);
  }

  // Keeps the current Python exception when it is the first.
  void keep_current_exception() {
    Ref raised = Ref::steal(PyErr_GetRaisedException());
    {
      std::lock_guard guard(lock);
      if (!error) error = std::move(raised);
    }
    cancel->store(true, std::memory_order_relaxed);
    // A later exception is released here, outside the lock.
  }
};

namespace {

using State = MatchHooks::State;

// The frame of one hook call: `build` makes the argument objects (a pair of
// Refs, null with the error set), the callable is called with them and its
// answer read as a strict bool.
template <class Build>
bool call_hook(State& state, PyObject* callable, Build build) {
  if (state.failed()) return false;
  WithInterpreterLock interpreter;
  auto [first, second] = build();
  if (!first || !second) {
    state.keep_current_exception();
    return false;
  }
  Ref answer = Ref::steal(calling_python(
      [&] { return PyObject_CallFunctionObjArgs(callable, first.get(), second.get(), nullptr); }));
  if (!answer) {
    state.keep_current_exception();
    return false;
  }
  auto flag = to_flag(answer.get());
  if (!flag) {
    state.keep_current_exception();
    return false;
  }
  return *flag;
}

using ValenceFacts =
    std::variant<std::vector<core::AtomValenceFacts>, std::shared_ptr<const model::AtomValenceError>>;

ValenceFacts valence_facts_of(const ops::Molecule& molecule) {
  auto facts = ops::atom_metadata_view(molecule, false);
  if (!facts) return std::make_shared<const model::AtomValenceError>(std::move(facts.error()));
  return std::move(*facts);
}

}  // namespace

MatchHooks::MatchHooks(const SubstructMatchRecord& record, const ops::Molecule& target)
    : state_(std::make_shared<State>()), options_(record.options) {
  options_.extra_atom_check.reset();
  options_.extra_bond_check.reset();
  options_.extra_final_check.reset();
  options_.cancel = state_->cancel;
  if (record.final_match) {
    options_.extra_final_check = std::make_shared<const search::ExtraFinalCheck>(
        [state = state_, callable = record.final_match, molecule = target](
            const search::MatchTarget&, std::span<const std::uint64_t> atoms) {
          return call_hook(*state, callable.get(), [&] {
            return std::pair{molecule_object(molecule), u64_list_object(atoms)};
          });
        });
  }
  if (record.atom_match) {
    auto facts = std::make_shared<const ValenceFacts>(valence_facts_of(target));
    options_.extra_atom_check = std::make_shared<const search::ExtraAtomCheck>(
        [state = state_, callable = record.atom_match, molecule = target, facts](
            const model::QueryGraph& query, std::size_t query_atom, std::size_t query_degree,
            const search::MatchTarget&, std::size_t target_atom) {
          return call_hook(*state, callable.get(), [&] {
            QueryAtomView view{query.atoms[query_atom], query_degree};
            const model::TopologyBlock& topology = molecule.topology();
            std::variant<core::AtomValenceFacts, std::shared_ptr<const model::AtomValenceError>>
                metadata;
            if (const auto* rows = std::get_if<0>(facts.get())) {
              metadata = (*rows)[target_atom];
            } else {
              metadata = std::get<1>(*facts);
            }
            return std::pair{query_atom_object(std::move(view)),
                             atom_object(atom_view(topology, target_atom, std::move(metadata)))};
          });
        });
  }
  if (record.bond_match) {
    options_.extra_bond_check = std::make_shared<const search::ExtraBondCheck>(
        [state = state_, callable = record.bond_match](const model::QueryBond& query_bond,
                                                       const model::Bond& target_bond) {
          return call_hook(*state, callable.get(), [&] {
            return std::pair{bond_object(query_bond.bond), bond_object(target_bond)};
          });
        });
  }
}

MatchHooks::~MatchHooks() = default;

Ref MatchHooks::take_exception() {
  std::lock_guard guard(state_->lock);
  return std::move(state_->error);
}

}  // namespace tarvex::py
