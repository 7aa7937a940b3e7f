// A parse that records only completion events (what the SMILES reader asks
// for) reads the same records, errors and positions as a full parse, and
// its events are the full parse's completion events.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "smiles/cx_read.hpp"

namespace tarvex::smiles {
namespace {

std::vector<CxProgressEvent> completions(const std::vector<CxProgressEvent>& events) {
  std::vector<CxProgressEvent> kept;
  for (const CxProgressEvent& event : events) {
    if (event.status == CxProgressStatus::Complete) kept.push_back(event);
  }
  return kept;
}

TEST(ReadCxProgressTest, CompletionsOnlyAgreesWithTheFullParse) {
  const std::vector<std::string> seeds = {
      "|(0,0,;1.5,0,;2.25,1.3,),$A;;B$,$_AV:x;;y$|",
      "|(0,0,0.1;1.5,0,0.2;2.25,1.3,-0.4),atomProp:0.p.v:2.q.w&#44;x|",
      "|^1:1,^1:3,a:1,&1:4,o2:4,LN:3:1.3,LN:2:1.2.1.3|",
      "|C:0.0,Z:1,H:2.1,wU:1.0,wD:1.1,w:1.2,c:0,t:0,ctu:0,m:0:1.2.3|",
      "|SgD:0:a:1::::(1,2,3),Sg:n:1,2::ht,f:::,SgH:1:0,SgD:1,2:name:val:=:u:t:|",
      "|Sg:n:1,2:n:hh:0:1,rb:0:2,u:1,s:1:*,&1:1,1|"};
  std::mt19937_64 rng(0x9e3779b9ULL);
  for (int round = 0; round < 4000; ++round) {
    std::string text = seeds[rng() % seeds.size()];
    // Cut, drop or repeat a few bytes, so that parses also fail midway.
    for (int edit = static_cast<int>(rng() % 3); edit > 0 && !text.empty(); --edit) {
      const std::size_t at = rng() % text.size();
      switch (rng() % 3) {
        case 0: text.resize(at); break;
        case 1: text.erase(at, 1); break;
        default: text.insert(at, text.substr(at, 1 + rng() % 4)); break;
      }
    }
    const std::optional<CxAtomWindow> window =
        round % 2 ? std::optional<CxAtomWindow>(CxAtomWindow{0, 3}) : std::nullopt;
    const CxExtensions full = parse_cx_extensions(text, window);
    const CxExtensions lean = parse_cx_extensions(text, window, CxProgressDetail::Completions);
    EXPECT_EQ(lean.records, full.records) << text;
    EXPECT_EQ(lean.progress, completions(full.progress)) << text;
    EXPECT_EQ(lean.error, full.error) << text;
    EXPECT_EQ(lean.diagnostic, full.diagnostic) << text;
    EXPECT_EQ(lean.duplicate_stereo_atom, full.duplicate_stereo_atom) << text;
    EXPECT_EQ(lean.stop_position, full.stop_position) << text;
    EXPECT_EQ(lean.complete, full.complete) << text;
  }
}

}  // namespace
}  // namespace tarvex::smiles
