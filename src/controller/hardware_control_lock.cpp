#include "controller/hardware_control_lock.hpp"

namespace sorivane {

PoisonMutex& hardware_control_lock() {
  static auto* lock = new PoisonMutex();  // never destroyed: detached threads may still hold it at exit
  return *lock;
}

}  // namespace sorivane
