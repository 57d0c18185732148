/*
 * Runs the program in a fixed order: options, script loading, environment, the delegate's launch,
 * one host until it returns, and then endApplication. Failures before the launch exit with 2, and
 * a run with no window or no display exits with 1. Otherwise the host's status is the exit status.
 */
#include "shell/ShellApplication.h"

#include "app/AppDelegate.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/Http.h"
#include "platform/foundation/MainLoop.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/foundation/NSUserDefaults.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "shell/DemoScreen.h"
#include "shell/HeadlessHost.h"
#include "shell/LaunchEnvironment.h"
#include "shell/ScriptRunner.h"
#include "shell/WindowHost.h"

#include <iostream>

namespace shell {

using namespace platform;

std::shared_ptr<UIWindow> launch(const MakeDelegate& makeDelegate)
{
    auto& app = UIApplication::sharedApplication();
    // Without a maker, the application launches with no delegate.
    app.launch(makeDelegate ? makeDelegate() : nullptr);
    std::shared_ptr<UIWindow> window;
    if (auto d = app.delegate())
        window = d->window();
    // If the delegate has no window, the application's key window is used.
    if (!window && app.keyWindow())
        window = std::static_pointer_cast<UIWindow>(app.keyWindow()->shared_from_this());
    // One update cycle lays out the first screen before a host shows it or writes a shot of it.
    if (window)
        UIUpdateCycle::current().run();
    return window;
}

void endApplication()
{
    // terminate comes before synchronize, so defaults changed during termination are written too.
    UIApplication::sharedApplication().terminate();
    NSUserDefaults::standardUserDefaults().synchronize();
    abandonAllRequests();
}

void logApplicationEvents()
{
    // The static int's address is the observer token; it is never removed.
    static int observer; // the log lasts as long as the process
    for (const auto& name : {UIApplicationDidBecomeActiveNotification, UIApplicationWillResignActiveNotification,
                             UIApplicationDidEnterBackgroundNotification, UIApplicationWillEnterForegroundNotification,
                             UIApplicationWillTerminateNotification})
        NSNotificationCenter::defaultCenter().addObserver(&observer, name, [](const NSNotification& n) {
            std::cerr << "lingdu-wifi: event " << n.name << std::endl;
        });
}

int runApplication(const std::vector<std::string>& args)
{
    ShellOptions options;
    if (auto error = parseOptions(args, options)) {
        std::cerr << "lingdu-wifi: " << *error << "\n" << usage();
        return 2;
    }
    if (options.help) {
        std::cout << usage();
        return 0;
    }
    // A script that cannot be read stops the run before the application starts.
    std::vector<ScriptStep> steps;
    if (options.script) {
        if (auto failure = loadScript(*options.script, steps)) {
            std::cerr << "lingdu-wifi: " << *failure << "\n";
            return 2;
        }
    }
    std::string error;
    auto e = assembleEnvironment(options, error);
    if (!e) {
        std::cerr << "lingdu-wifi: " << error << "\n";
        return 2;
    }
    installEnvironment(e);
    if (options.logEvents)
        logApplicationEvents();

    const auto root = options.connectScreen ? AppDelegate::RootScreen::Connect : AppDelegate::RootScreen::List;
    MakeDelegate makeDelegate = [root] { return std::make_shared<AppDelegate>(root); };
    // --demo replaces the application's delegate, so --screen has no effect then.
    if (options.demo)
        makeDelegate = [] { return std::make_shared<DemoAppDelegate>(); };
    auto window = launch(makeDelegate);
    if (!window) {
        std::cerr << "lingdu-wifi: the application made no window\n";
        return 1;
    }
    int status;
    if (options.headless) {
        HeadlessHost host(window, options.outDir);
        // With a script, the steps decide the run in place of host.run and the options it reads.
        status = options.script ? playScript(host, steps, options.script->string()) : host.run(options);
    } else {
        WindowHost host(window, options.windowScale, options.glRenderer);
        if (!host.open()) {
            std::cerr << "lingdu-wifi: run with --headless where there is no display\n";
            return 1;
        }
        // endApplication follows either host; a window that fails to open returns before it.
        status = host.run();
    }
    endApplication();
    return status;
}

} // namespace shell
