#pragma once
// The shell's setup callback: creates the one Controller, registers the shared state, gives the settings
// window its theme and puts the tray icon with its menu in place. Runs once, on the UI thread, after the
// settings window exists.
#include <functional>
#include <memory>

#include "base/result.hpp"
#include "controller/controller.hpp"
#include "desktop/background_ticker_start.hpp"
#include "desktop/windows/osd_worker.hpp"
#include "shell/shell.hpp"

namespace sorivane {

// Where the settings live: the application-data folder joined with "profiles.json", or the text of why
// the folder is unknown.
SettingsLocation settings_location(Shell& shell);

// How setup starts a background thread that works with the controller.
using WorkerStart = std::function<void(Shell&, std::shared_ptr<Controller>)>;

// The background threads setup starts; tests put recorders in their place, or their own OSD worker.
struct SetupStarters {
  WorkerStart ticker = start_background_ticker;
  WorkerStart osd = start_osd;
};

// A failure ends the start; nothing done before it is undone.
Status setup_app(Shell& shell, const ControllerServices& services, const SetupStarters& starters = {});

}  // namespace sorivane
