// A file size limit for a scope, as a full disk is to a writer: a write past it
// fails with EFBIG (the signal that would end the process is ignored meanwhile).
// Root is bound by it too, unlike file permissions.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace halvorn::test {

class TFileSizeLimit {
 public:
  explicit TFileSizeLimit(rlim_t ParaBytes) {
    mSet = getrlimit(RLIMIT_FSIZE, &mSaved) == 0;
    mSavedHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = mSaved;
    small.rlim_cur = ParaBytes;
    mSet = mSet && setrlimit(RLIMIT_FSIZE, &small) == 0;
  }
  ~TFileSizeLimit() {
    if (mSet) setrlimit(RLIMIT_FSIZE, &mSaved);
    std::signal(SIGXFSZ, mSavedHandler);
  }
  TFileSizeLimit(const TFileSizeLimit&) = delete;
  TFileSizeLimit& operator=(const TFileSizeLimit&) = delete;
  bool Set() const { return mSet; }

 private:
  rlimit mSaved{};
  void (*mSavedHandler)(int) = nullptr;
  bool mSet = false;
};

}  // namespace halvorn::test
