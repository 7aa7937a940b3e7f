// The CX block of CX-SMARTS: "|", comma-separated items, "|", following
// the SMARTS text after one blank.
//
// Every number in the block is an output position from the SMARTS writer's
// atom and bond output orders. Items, in the order written: coordinates
// "(...)", atom labels "$...$", atom values "$_AV:...$", radicals "^n:",
// atom properties "atomProp:", wedges "wU:/wD:/w:", large-ring double-bond
// configurations "c:/t:/ctu:", coordinate, hydrogen and zero-order bonds
// "C:/H:/Z:", link nodes "LN:", enhanced stereo "a:/o<n>:/&<n>:", and the
// substance groups "SgD:", "Sg:" and "SgH:". A field mask selects items.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "model/query.hpp"
#include "smarts/smarts_errors.hpp"
#include "smarts/smarts_write_atoms.hpp"

namespace tarvex::smarts {

// The item kinds of a CX block; the same bits as the CX-SMILES writer's.
inline constexpr std::uint32_t kCxAtomLabels = 1;
inline constexpr std::uint32_t kCxMolfileValues = 2;
inline constexpr std::uint32_t kCxCoords = 4;
inline constexpr std::uint32_t kCxRadicals = 8;
inline constexpr std::uint32_t kCxAtomProps = 16;
inline constexpr std::uint32_t kCxLinkNodes = 32;
inline constexpr std::uint32_t kCxEnhancedStereo = 64;
inline constexpr std::uint32_t kCxSGroups = 128;
inline constexpr std::uint32_t kCxPolymer = 256;
inline constexpr std::uint32_t kCxBondConfiguration = 512;
inline constexpr std::uint32_t kCxBondAtropisomer = 1024;
inline constexpr std::uint32_t kCxCoordinateBonds = 2048;
inline constexpr std::uint32_t kCxHydrogenBonds = 4096;
inline constexpr std::uint32_t kCxZeroBonds = 8192;
inline constexpr std::uint32_t kCxAllFields = 2147483647;
inline constexpr std::uint32_t kCxAllButCoords = 2147483643;

// The block for a graph written with the given output orders: empty when no
// item applies, else "|...|". The graph is changed (its stored groups and
// properties are rewritten); pass a copy you own.
std::expected<std::string, SmartsWriteError> write_query_graph_cxsmarts(
    model::QueryGraph& graph, std::span<const std::uint64_t> atom_order,
    std::span<const std::uint64_t> bond_order, std::uint32_t fields);

// The SMARTS text of a query graph followed by its CX block (every item;
// dative bonds go to the block and are written "-" in the body).
std::expected<std::string, SmartsWriteError> write_cx_smarts(const model::QueryGraph& graph,
                                                             const SmartsWriteParams& params = {});

// Appends one item: nothing for an empty item, a "," before any but the
// first.
void append_cx_item(std::string item, std::string& block);

}  // namespace tarvex::smarts
