/*
 * Gathers the package facts, the main window, the page policy and the asset store into one value.
 */
#include "app/app_context.hpp"

#include "app/security_policy.hpp"

namespace sorivane {

AppContext build_context(AssetStore assets) {
  return AppContext{
      .package = package_info(),
      .main_window = kMainWindow,
      .security_policy = content_security_policy(),
      .assets = std::move(assets),
  };
}

}  // namespace sorivane
