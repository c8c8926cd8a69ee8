#pragma once
// The shell's setup callback: creates the one Controller, registers the shared state, gives the settings
// window its theme and puts the tray icon with its menu in place. Runs once, on the UI thread, after the
// settings window exists.
#include "base/result.hpp"
#include "controller/controller.hpp"
#include "desktop/background_ticker_start.hpp"
#include "shell/shell.hpp"

namespace sorivane {

inline constexpr const char* kSettingsFileName = "profiles.json";
inline constexpr const char* kMainWindowLabel = "main";

// Where the settings live: the application-data folder joined with "profiles.json", or the text of why
// the folder is unknown.
SettingsLocation settings_location(Shell& shell);

// A failure ends the start; nothing done before it is undone.
Status setup_app(Shell& shell, const ControllerServices& services,
                 const TickerStart& start_ticker = start_background_ticker);

}  // namespace sorivane
