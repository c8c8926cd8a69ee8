#pragma once
// Shared objects of the program, found by their type. Safe to use from any thread.
#include <memory>
#include <mutex>
#include <typeindex>
#include <unordered_map>

namespace sorivane {

class StateRegistry {
 public:
  // False, and the registered object kept, when one of this type is already there.
  template <class T>
  bool manage(std::shared_ptr<T> object) {
    std::lock_guard lock(mutex_);
    return objects_.try_emplace(std::type_index(typeid(T)), std::move(object)).second;
  }

  // Null when none of this type is registered.
  template <class T>
  std::shared_ptr<T> get() const {
    std::lock_guard lock(mutex_);
    const auto found = objects_.find(std::type_index(typeid(T)));
    if (found == objects_.end()) return nullptr;
    return std::static_pointer_cast<T>(found->second);
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> objects_;
};

}  // namespace sorivane
