// FileCommitter: finished temporary files put in the place of their originals
// on other threads, several at once, each with its own outcome.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fileenc/file_committer.h"
#include "platform/file_system.h"
#include "file_test_paths.h"
#include "test_support.h"

namespace vellumo {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;
using testing::P;
using testing::RandomBytes;
using testing::ReadFileBytes;
using testing::TempDir;
using testing::W;
using testing::WriteFileBytes;

// A temporary file beside `target` holding `bytes`, written and still open.
PendingReplace Written(const fs::path& target, const Bytes& bytes) {
  PendingReplace pending;
  pending.target = W(target);
  pending.tempPath = TemporaryPathFor(pending.target);
  EXPECT_TRUE(CreateTemporary(pending.temp, pending.tempPath).ok());
  EXPECT_TRUE(pending.temp.Write(bytes.data(), bytes.size()).ok());
  return pending;
}

// More files than the committer has threads and room for, some of whose
// replaces cannot succeed: every one gets its own outcome, the others land,
// and a failed one leaves its original as it was and no temporary file.
TEST(FileCommitterTest, EveryFileGetsItsOwnOutcome) {
  TempDir dir;
  struct File {
    fs::path target;
    Bytes before, after;
    bool replaceable;
  };
  std::vector<File> files;
  for (int i = 0; i < 40; ++i) {
    File file{dir / ("f" + std::to_string(i)), RandomBytes(100 + i, i), RandomBytes(4096, 100 + i), i % 7 != 3};
    WriteFileBytes(file.target, file.before);
    files.push_back(std::move(file));
  }
  std::vector<std::shared_ptr<const FileCommitter::Ticket>> tickets;
  {
    FileCommitter committer(4, 8);
    for (File& file : files) {
      PendingReplace pending = Written(file.target, file.after);
      // A folder in the original's place cannot be replaced by a file.
      if (!file.replaceable) {
        fs::remove(file.target);
        fs::create_directory(file.target);
      }
      tickets.push_back(committer.Submit(std::move(pending)));
    }
    for (const auto& ticket : tickets) committer.Wait(*ticket);
  }
  for (size_t i = 0; i < files.size(); ++i) {
    const File& file = files[i];
    SCOPED_TRACE(file.target.string());
    const ReplaceOutcome& outcome = tickets[i]->outcome();
    EXPECT_TRUE(outcome.synced.ok());
    EXPECT_EQ(outcome.replaced.ok(), file.replaceable);
    if (file.replaceable) {
      EXPECT_EQ(ReadFileBytes(file.target), file.after);
    } else {
      EXPECT_TRUE(fs::is_directory(file.target));
    }
    EXPECT_FALSE(fs::exists(P(W(file.target) + kTemporarySuffix)));
  }
}

// The times handed over are the replaced file's; a file whose replace is done
// is on its own name when the committer goes, waited for or not.
TEST(FileCommitterTest, TimesAreKeptAndNothingIsLeftInFlight) {
  TempDir dir;
  const fs::path target = dir / "dated.bin";
  WriteFileBytes(target, RandomBytes(10, 1));
  fs::last_write_time(target, fs::last_write_time(target) - std::chrono::hours(24 * 400));
  const fs::file_time_type when = fs::last_write_time(target);  // as the file system keeps it
  const Bytes after = RandomBytes(5000, 2);
  {
    FileCommitter committer;
    PendingReplace pending = Written(target, after);
    pending.haveTimes = ReadFileTimes(pending.target, pending.times);
    ASSERT_TRUE(pending.haveTimes);
    committer.Submit(std::move(pending));
  }
  EXPECT_EQ(ReadFileBytes(target), after);
  EXPECT_EQ(fs::last_write_time(target), when);
}

}  // namespace
}  // namespace vellumo
