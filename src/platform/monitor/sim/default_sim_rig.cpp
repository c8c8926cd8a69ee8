/*
 * Holds the built-in rig as JSON text and builds it with the same parser that reads rig text
 * elsewhere, so the example and the format cannot drift apart unnoticed.
 */
#include "platform/monitor/sim/default_sim_rig.hpp"

#include "platform/monitor/sim/sim_rig_json.hpp"

namespace sorivane {

// The text is a literal, so the returned view stays valid for the whole run. Its parts must agree
// when edited: each mode_index is a position in "modes", each desktop "device" repeats a path's
// "gdi_name", and each rect has its mode's size, as 4480 - 2560 = 1920 wide for the second
// monitor. The raw literal leaves backslashes alone, so their doubling is JSON's own escaping.
std::string_view default_sim_rig_json() {
  return R"json({
  "display_config": {
    "paths": [
      {"source": {"adapter": [1, 0], "id": 0, "mode_index": 0, "gdi_name": "\\\\.\\DISPLAY1"},
       "target": {"adapter": [1, 0], "id": 4352, "friendly_name": "SimView 27",
                  "device_path": "\\\\?\\DISPLAY#SMV2701#5&1a2b3c&0&UID4352#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                  "output_technology": 10, "refresh": [60000, 1001]}},
      {"source": {"adapter": [1, 0], "id": 1, "mode_index": 1, "gdi_name": "\\\\.\\DISPLAY2"},
       "target": {"adapter": [1, 0], "id": 4353, "friendly_name": "SimView 24",
                  "device_path": "\\\\?\\DISPLAY#SMV2402#5&1a2b3c&0&UID4353#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                  "output_technology": 5, "refresh": [60, 1]}},
      {"source": {"adapter": [1, 0], "id": 2, "mode_index": 2, "gdi_name": "\\\\.\\DISPLAY3"},
       "target": {"adapter": [1, 0], "id": 4354, "friendly_name": "",
                  "device_path": "\\\\?\\DISPLAY#SPN1403#4&2c3d4e&0&UID265988#{e6f07b5f-ee97-4a90-b076-33f57bf4eaa7}",
                  "output_technology": 2147483648, "refresh": [120000, 1000]}}
    ],
    "modes": [
      {"type": 1, "width": 2560, "height": 1440},
      {"type": 1, "width": 1920, "height": 1080},
      {"type": 1, "width": 1920, "height": 1200}
    ]
  },
  "desktop_monitors": [
    {"device": "\\\\.\\DISPLAY1", "rect": [0, 0, 2560, 1440], "primary": true,
     "physical": [{"description": "Generic PnP Monitor",
                   "brightness": {"min": 0, "current": 70, "max": 100}, "input_source": 15,
                   "capabilities": {"flags": 8, "temperatures": 7}, "color_temperature": 3}]},
    {"device": "\\\\.\\DISPLAY2", "rect": [2560, 0, 4480, 1080],
     "physical": [{"description": "Generic PnP Monitor",
                   "brightness": {"min": 0, "current": 7, "max": 10}, "input_source": 17,
                   "capabilities": {"flags": 0, "temperatures": 0}}]},
    {"device": "\\\\.\\DISPLAY3", "rect": [-1920, 240, 0, 1440],
     "physical": [{"description": "Built-in Display"}]}
  ]
})json";
}

// Takes the parsed value unconditionally, as the return type has no room for an error; an edit to
// the text must therefore keep it parseable.
SimRig default_sim_rig() { return parse_sim_rig(default_sim_rig_json()).value(); }

}  // namespace sorivane
