#pragma once
// The order in which the views that share one page process load their pages. A fresh page process is told
// only along with its first page's load which site it may use cookies for; a page of a related view that
// asks before that has been told is taken for a rogue one, and the whole process is ended. So one page loads
// first and leads, and the others wait until it has committed its document.
#include <optional>
#include <string>
#include <vector>

namespace sorivane {

class PageLoadOrder {
 public:
  // The page asks to load: true when it loads now (it leads, or nothing leads and it goes along), false when it
  // waits for the leading page.
  bool request(const std::string& label);
  // The page has committed its document: when it led, every waiting page loads now.
  std::vector<std::string> committed(const std::string& label);
  // The page's process ended: it neither leads nor waits any more; the pages that wait go on waiting for the
  // next page that leads.
  void ended(const std::string& label);
  // The page's window went: when it led, the first waiting page leads now and is given back to load.
  std::optional<std::string> removed(const std::string& label);

 private:
  bool forget(const std::string& label);

  std::optional<std::string> leader_;
  std::vector<std::string> waiting_;
};

}  // namespace sorivane
