#pragma once
// The last step of rewriting a file in place: its finished temporary file put
// on the device and moved over the original, each move after its own sync.
//
// Done one file after the other, a walk through many small files spends most
// of its time waiting for the device, once per file. A FileCommitter does
// that step on threads of its own, several files at once, while the walk goes
// on writing the next ones: the device takes the syncs of many files in one
// go. Every file still reaches its name only after its own data is on the
// device, so a crash at any moment leaves either the old file or the new one.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_times.h"
#include "platform/status.h"
#include "platform/thread_sync.h"

namespace vellumo {

// A temporary file written to its end and still open, and where it goes.
struct PendingReplace {
  FileHandle temp;          // not yet synced
  std::wstring tempPath;
  std::wstring target;
  bool haveTimes = false;   // the original's times, given to the new file
  FileTimes times;
};

struct ReplaceOutcome {
  Status synced;    // not ok: the data did not reach the device (temporary removed)
  Status replaced;  // not ok: the move over the original failed (temporary removed)
};

// Syncs, closes and times `pending`'s temporary file, then puts it in the
// place of its target (FolderSync::kLater: the caller syncs the folder). On
// failure the temporary file is gone and the original untouched.
ReplaceOutcome CompleteReplace(PendingReplace& pending);

class FileCommitter {
 public:
  // One replace in flight: done once `Wait` or `IsDone` says so.
  class Ticket {
   public:
    const ReplaceOutcome& outcome() const { return outcome_; }

   private:
    friend class FileCommitter;
    PendingReplace pending_;
    ReplaceOutcome outcome_;
    bool done_ = false;
  };

  // At most `threads` replaces run at once, and at most `inFlight` wait or
  // run (each holds an open file).
  explicit FileCommitter(size_t threads = kThreads, size_t inFlight = kInFlight);
  // Finishes every replace handed over.
  ~FileCommitter();
  FileCommitter(const FileCommitter&) = delete;
  FileCommitter& operator=(const FileCommitter&) = delete;

  // Hands `pending` over; waits first while `inFlight` replaces are unfinished.
  std::shared_ptr<const Ticket> Submit(PendingReplace pending);
  bool IsDone(const Ticket& ticket);
  void Wait(const Ticket& ticket);

  // Enough syncs at once for the device to take them together; more gained
  // nothing on an SSD.
  static constexpr size_t kThreads = 32;
  static constexpr size_t kInFlight = 64;

 private:
  void Work();

  const size_t maxThreads_;
  const size_t inFlight_;
  Mutex mutex_;
  CondVar queued_;    // a replace waits to be taken
  CondVar finished_;  // a replace is done
  std::deque<std::shared_ptr<Ticket>> queue_;
  size_t unfinished_ = 0;  // queued or running
  size_t idle_ = 0;        // threads waiting for work
  bool stopping_ = false;
  std::vector<std::thread> threads_;  // started as the work needs them
};

}  // namespace vellumo
