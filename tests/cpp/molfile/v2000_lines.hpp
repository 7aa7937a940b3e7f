// V2000 lines for tests, written column by column as the CTfile format lays
// them out.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include "molfile/molblock.hpp"
#include "molfile/records.hpp"

namespace tarvex::molfile::testing {

// An atom line: coordinates, symbol, mass difference and charge code, then
// the ten three-column fields (hydrogen count is the third of them).
inline std::string atom_line(const std::string& symbol, double x = 0, double y = 0, double z = 0,
                             int mass = 0, int charge = 0, std::vector<int> rest = {}) {
  rest.resize(10, 0);
  char buffer[160];
  std::snprintf(buffer, sizeof buffer, "%10.4f%10.4f%10.4f %-3s%2d%3d", x, y, z, symbol.c_str(),
                mass, charge);
  std::string line = buffer;
  for (int value : rest) {
    std::snprintf(buffer, sizeof buffer, "%3d", value);
    line += buffer;
  }
  return line;
}

inline std::string bond_line(int a, int b, int type, int stereo = 0, int topology = 0,
                             int reacting = 0) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%3d%3d%3d%3d  0%3d%3d", a, b, type, stereo, topology,
                reacting);
  return buffer;
}

// A whole V2000 molblock from its atom, bond and property lines.
inline std::string v2000_block(const std::vector<std::string>& atoms,
                               const std::vector<std::string>& bonds,
                               const std::vector<std::string>& properties = {},
                               const std::string& program = "  tarvex  01012500002D") {
  char counts[64];
  std::snprintf(counts, sizeof counts, "%3zu%3zu  0  0  0  0  0  0  0  0999 V2000", atoms.size(),
                bonds.size());
  std::string text = "name\n" + program + "\ncomment\n" + counts + "\n";
  for (const auto& line : atoms) text += line + "\n";
  for (const auto& line : bonds) text += line + "\n";
  for (const auto& line : properties) text += line + "\n";
  return text + "M  END\n";
}

// Reads a molblock without finishing it.
inline ReadResult<MolBlockParse> read_block(const std::string& text, bool strict = true) {
  bool hint = false;
  LineCursor cursor;
  return parse_mol_block(text, strict, hint, cursor);
}

inline const MolGraph& molecule_of(const MolBlockParse& parsed) {
  return std::get<MolGraph>(parsed.graph);
}

inline const model::QueryGraph& query_of(const MolBlockParse& parsed) {
  return std::get<model::QueryGraph>(parsed.graph);
}

inline std::string text_prop(const model::PropertyStore& store, std::string_view key) {
  const model::PropertyValue* value = store.get(key);
  if (value == nullptr || value->if_string() == nullptr) return "<absent>";
  return value->if_string()->str();
}

// The message of a failed read, or "ok".
template <class T>
std::string message_of(const ReadResult<T>& result) {
  return result ? "ok" : result.error().message();
}

}  // namespace tarvex::molfile::testing
