/*
 * Keeps the map of emulated descriptors in step with the atomic count behind empty(), which
 * changes only when an entry is gained or lost.
 */
#include "fd_table.hpp"

#include <sys/stat.h>

namespace sorivane::emulation {

void FdTable::add(int fd, EmulatedFd entry) {
  // Overwriting an entry under a reused number must not count twice, or empty() could never become
  // true again.
  if (entries_.insert_or_assign(fd, entry).second) count_.fetch_add(1, std::memory_order_release);
}

EmulatedFd* FdTable::find(int fd) {
  const auto entry = entries_.find(fd);
  if (entry == entries_.end()) return nullptr;
  struct stat now {};
  if (fstat(fd, &now) == 0 && now.st_dev == entry->second.device && now.st_ino == entry->second.inode) {
    return &entry->second;
  }
  // The number is closed or names another file now, so its stale entry goes.
  entries_.erase(entry);
  count_.fetch_sub(1, std::memory_order_release);
  return nullptr;
}

std::optional<EmulatedFd> FdTable::remove(int fd) {
  const auto entry = entries_.find(fd);
  if (entry == entries_.end()) return std::nullopt;
  EmulatedFd removed = entry->second;
  entries_.erase(entry);
  count_.fetch_sub(1, std::memory_order_release);
  return removed;
}

}  // namespace sorivane::emulation
