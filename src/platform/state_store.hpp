#pragma once

#include <any>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

namespace pirsel::platform {

// Shared state of the application's facilities, looked up by type. Asking
// for a state that was never registered is a programming error: it stops the
// process with a message that names the type.
class StateStore {
 public:
  template <class T>
  void manage(std::shared_ptr<T> state) {
    std::lock_guard lock(mutex_);
    states_[std::type_index(typeid(T))] = std::move(state);
  }

  template <class T>
  T& state() const {
    std::lock_guard lock(mutex_);
    const auto found = states_.find(std::type_index(typeid(T)));
    if (found == states_.end()) {
      std::fprintf(stderr, "state() called for a state that was never managed: %s\n",
                   typeid(T).name());
      std::abort();
    }
    return *std::any_cast<const std::shared_ptr<T>&>(found->second);
  }

  template <class T>
  bool has() const {
    std::lock_guard lock(mutex_);
    return states_.contains(std::type_index(typeid(T)));
  }

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::type_index, std::any> states_;
};

}  // namespace pirsel::platform
