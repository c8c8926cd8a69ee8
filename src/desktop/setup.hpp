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

// How setup starts the OSD worker; tests that drive the worker themselves put their own in its place.
using OsdStarter = std::function<void(Shell&, std::shared_ptr<Controller>)>;

// A failure ends the start; nothing done before it is undone.
// The background threads setup starts; tests put recorders in their place.
struct SetupStarters {
  TickerStart ticker = start_background_ticker;
  OsdStarter osd = start_osd;
};

Status setup_app(Shell& shell, const ControllerServices& services, const SetupStarters& starters = {});

}  // namespace sorivane
