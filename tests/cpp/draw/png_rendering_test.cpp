// PNG images of molecules: the bytes depend on the molecule and the size
// alone, not on the thread that draws them nor on what it drew before.
#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "ops/draw_op.hpp"
#include "ops/smiles_op.hpp"
#include "test_paths.hpp"

namespace tarvex::draw {
namespace {

struct PngCanvas {
  std::uint32_t width;
  std::uint32_t height;
};

// Sizes in an order that makes every image follow one of another size.
constexpr PngCanvas kPngCanvases[] = {{300, 300}, {97, 61}, {300, 300}, {2100, 2100}, {300, 300}};

std::uint32_t big_endian_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return std::uint32_t{bytes[at]} << 24 | std::uint32_t{bytes[at + 1]} << 16 |
         std::uint32_t{bytes[at + 2]} << 8 | std::uint32_t{bytes[at + 3]};
}

TEST(PngRendering, DrugImagesAreTheSameBytesOnEveryThreadAfterAnySize) {
  std::ifstream in(tarvex::testing::shared_data_file("drugbank_7236.smi"));
  if (!in) GTEST_SKIP() << "the drug set is not available";
  std::vector<ops::Molecule> molecules;
  std::string line;
  for (std::size_t row = 0; std::getline(in, line) && molecules.size() < 4; ++row) {
    if (row % 509 != 0) continue;
    auto molecule = ops::molecule_from_smiles(line.substr(0, line.find_first_of(" \t")), {});
    if (molecule) molecules.push_back(std::move(*molecule));
  }
  auto probe = ops::molecule_png(molecules.front(), 10, 10);
  if (!probe && probe.error().message().find("not part of this build") != std::string::npos) {
    GTEST_SKIP() << probe.error().message();
  }

  // One thread draws each molecule at every size in turn.
  std::vector<std::vector<std::uint8_t>> serial;
  for (const ops::Molecule& molecule : molecules) {
    for (const PngCanvas& canvas : kPngCanvases) {
      auto png = ops::molecule_png(molecule, canvas.width, canvas.height);
      ASSERT_TRUE(png.has_value()) << png.error().message();
      ASSERT_GT(png->size(), 45u);
      EXPECT_EQ(big_endian_at(*png, 16), canvas.width);
      EXPECT_EQ(big_endian_at(*png, 20), canvas.height);
      EXPECT_EQ(std::string(png->end() - 8, png->end() - 4), "IEND");
      serial.push_back(std::move(*png));
    }
  }
  for (std::size_t k = 0; k < molecules.size(); ++k) {
    EXPECT_EQ(serial[5 * k], serial[5 * k + 2]) << "molecule " << k;
    EXPECT_EQ(serial[5 * k], serial[5 * k + 4]) << "molecule " << k;
  }

  // Three threads draw the same images at once, each starting elsewhere.
  std::vector<std::vector<std::vector<std::uint8_t>>> drawn(3);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < drawn.size(); ++t) {
    threads.emplace_back([&, t] {
      drawn[t].resize(serial.size());
      for (std::size_t step = 0; step < serial.size(); ++step) {
        const std::size_t image = (step + 7 * t) % serial.size();
        const PngCanvas& canvas = kPngCanvases[image % 5];
        auto png = ops::molecule_png(molecules[image / 5], canvas.width, canvas.height);
        if (png) drawn[t][image] = std::move(*png);
      }
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (std::size_t t = 0; t < drawn.size(); ++t) {
    for (std::size_t image = 0; image < serial.size(); ++image) {
      EXPECT_EQ(drawn[t][image], serial[image]) << "thread " << t << ", image " << image;
    }
  }
}

}  // namespace
}  // namespace tarvex::draw
