// lingdu-wifi: the application in an SDL2 window, or headless with --headless.
#include "shell/ShellApplication.h"

#include <string>
#include <vector>

int main(int argc, char** argv) { return shell::runApplication(std::vector<std::string>(argv + 1, argv + argc)); }
