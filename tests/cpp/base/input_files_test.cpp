// Reads of a FIFO whose writer sends part of its bytes and then nothing:
// an interrupt ends the wait, and nothing the read had taken is lost.
#include "base/input_files.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "base/interrupt.hpp"

namespace tarvex {
namespace {

class SilentWriterFifo : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("tarvex_input_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
    path_ = folder_ / "records.fifo";
    ASSERT_EQ(::mkfifo(path_.c_str(), 0600), 0);
    // Opened for reading and writing, the FIFO has a writer before the
    // reader opens it and never reaches its end while this is held.
    writer_ = ::open(path_.c_str(), O_RDWR);
    ASSERT_GE(writer_, 0);
  }
  void TearDown() override {
    if (writer_ >= 0) ::close(writer_);
    std::filesystem::remove_all(folder_);
  }
  void write(const std::string& bytes) {
    ASSERT_EQ(::write(writer_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  void close_writer() {
    ::close(writer_);
    writer_ = -1;
  }

  std::filesystem::path folder_;
  std::filesystem::path path_;
  int writer_ = -1;
};

TEST_F(SilentWriterFifo, InterruptEndsTheWaitAndTheNextReadGivesEveryByte) {
  auto file = InputFile::open(path_);
  ASSERT_TRUE(file.has_value());
  EXPECT_TRUE(file->waits_for_writer());
  write("first ten.");
  std::string out(25, '\0');
  {
    const InterruptScope scope;
    std::jthread interrupter([] {
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
      request_interrupt();
    });
    const auto started = std::chrono::steady_clock::now();
    auto read = file->read(std::span<char>(out), InputWait::until_interrupt);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), EINTR);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  }
  // The ten bytes taken before the interrupt come first; a wait that no
  // interrupt ends takes the rest up to the writer's close.
  write("then fifteen more");
  close_writer();
  auto read = file->read(std::span<char>(out));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(out.substr(0, *read), "first ten.then fifteen mo");
  auto rest = file->read(std::span<char>(out));
  ASSERT_TRUE(rest.has_value());
  EXPECT_EQ(out.substr(0, *rest), "re");
}

TEST_F(SilentWriterFifo, ThreadThatLeavesInterruptsWaitsForTheWriter) {
  auto file = InputFile::open(path_);
  ASSERT_TRUE(file.has_value());
  write("ab");
  const ThreadInterruptUse leave(InterruptUse::Leave);
  const InterruptScope scope;
  std::jthread writer([this] {
    request_interrupt();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    write("cd");
    close_writer();
  });
  std::string out(8, '\0');
  auto read = file->read(std::span<char>(out), InputWait::until_interrupt);
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(out.substr(0, *read), "abcd");
}

// A FIFO that no writer has open reads as its end at once, whichever wait
// the read takes: there is nobody to wait for.
TEST(InputFileFifo, NoWriterReadsAsTheEndAtOnce) {
  const auto folder = std::filesystem::temp_directory_path() /
                      ("tarvex_input_files_alone_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = folder / "alone.fifo";
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  for (const InputWait wait : {InputWait::whole, InputWait::until_interrupt}) {
    auto file = InputFile::open(path);
    ASSERT_TRUE(file.has_value());
    std::string out(16, '\0');
    auto read = file->read(std::span<char>(out), wait);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, 0U);
  }
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace tarvex
