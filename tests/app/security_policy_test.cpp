#include "app/security_policy.hpp"

#include <gtest/gtest.h>

namespace sorivane {
namespace {

// No script-src: the shell adds it with the page's hashes. No 'self' in connect-src: pages reach only the core.
TEST(SecurityPolicy, HasFourDirectivesInOrder) {
  EXPECT_EQ(content_security_policy(),
            "default-src 'self'; style-src 'self' 'unsafe-inline'; "
            "connect-src sorivane-ipc: http://sorivane-ipc.localhost; "
            "img-src 'self' sorivane-asset: http://sorivane-asset.localhost");
}

}  // namespace
}  // namespace sorivane
