// Stand-ins until the scene and warm colour operations are part of the program: no scene is ever found and
// no colour original is ever pending. Delete this file when they arrive.
#include "controller/controller.hpp"

namespace sorivane {

Status Controller::apply_scene(std::string_view) { return fail("情境不存在"); }

Result<RestoreReport> Controller::restore_color_originals() { return RestoreReport{}; }

}  // namespace sorivane
