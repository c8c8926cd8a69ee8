#pragma once
// The program's entry: assembles the shell's handlers, has the application context built and hands the main
// thread to the shell's event loop. Never returns: the process ends with the shell's exit code, or 101
// after a fatal stop.
namespace sorivane {

[[noreturn]] void app_main();

}  // namespace sorivane
