// lingdu-wifi: the application in an SDL2 window, or headless with --headless.
#include "shell/DemoScreen.h"
#include "shell/ShellApplication.h"

int main(int argc, char** argv) {
    shell::AppSpec spec;
    spec.makeDelegate = [] { return std::make_shared<shell::DemoAppDelegate>(); };
    return shell::runApplication(argc, argv, spec);
}
