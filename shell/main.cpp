// lingdu-wifi: the application in an SDL2 window, or headless with --headless.
#include "app/AppDelegate.h"
#include "app/AppLaunchOptions.h"
#include "shell/DemoScreen.h"
#include "shell/ShellApplication.h"

#include <string>

int main(int argc, char** argv)
{
    bool demo = false;
    for (int i = 1; i < argc; ++i)
        demo = demo || std::string(argv[i]) == "--demo";
    shell::AppSpec spec;
    if (demo) {
        spec.makeDelegate = [] { return std::make_shared<shell::DemoAppDelegate>(); };
    } else {
        spec.makeDelegate = [] { return std::make_shared<AppDelegate>(); };
        spec.configure = [](platform::Environment& e, const shell::ShellOptions& o) {
            return AppLaunchOptions::configure(e, o.extra);
        };
        spec.usage = AppLaunchOptions::usage();
    }
    return shell::runApplication(argc, argv, spec);
}
