#include "desktop/linux/app_main.hpp"

// The program takes no command-line options: the settings file is its only configuration.
int main() { sorivane::app_main(); }
