#include <windows.h>

#include "platform/thread_sync.h"

namespace vellumo {
namespace {

static_assert(sizeof(SRWLOCK) == sizeof(void*) && sizeof(CONDITION_VARIABLE) == sizeof(void*));

PSRWLOCK Srw(void*& slot) { return reinterpret_cast<PSRWLOCK>(&slot); }
PCONDITION_VARIABLE Cv(void*& slot) { return reinterpret_cast<PCONDITION_VARIABLE>(&slot); }

}  // namespace

void Mutex::lock() { AcquireSRWLockExclusive(Srw(srw_)); }
void Mutex::unlock() { ReleaseSRWLockExclusive(Srw(srw_)); }

void CondVar::wait(std::unique_lock<Mutex>& lock) {
  // Without a time-out the wait ends only on a wake (or spuriously, which the
  // predicate loop allows for).
  SleepConditionVariableSRW(Cv(cv_), Srw(lock.mutex()->srw_), INFINITE, 0);
}
void CondVar::notify_one() { WakeConditionVariable(Cv(cv_)); }
void CondVar::notify_all() { WakeAllConditionVariable(Cv(cv_)); }

}  // namespace vellumo
