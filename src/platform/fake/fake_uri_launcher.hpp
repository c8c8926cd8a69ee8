#pragma once
// A launcher for tests: records every URI it is given and answers as told.
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/uri_launcher.hpp"

namespace sorivane {

class FakeUriLauncher final : public UriLauncher {
 public:
  explicit FakeUriLauncher(bool succeeds = true) : succeeds_(succeeds) {}

  bool open(std::string_view uri) override {
    std::lock_guard lock(mutex_);
    opened_.emplace_back(uri);
    return succeeds_;
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
  }

 private:
  mutable std::mutex mutex_;
  const bool succeeds_;
  std::vector<std::string> opened_;
};

}  // namespace sorivane
