#pragma once
// The fixed description of the application that the shell needs before it starts.
#include <string>

#include "app/asset_store.hpp"
#include "app/identity.hpp"
#include "app/window_config.hpp"

namespace sorivane {

struct AppContext {
  PackageInfo package;
  WindowConfig main_window;
  std::string security_policy;
  AssetStore assets;
};

// Reads nothing from disk; the store is moved in.
AppContext build_context(AssetStore assets);

}  // namespace sorivane
