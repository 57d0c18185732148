#include "shell/ShellApplication.h"

#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "shell/HeadlessHost.h"
#include "shell/ScriptRunner.h"
#include "shell/WindowHost.h"

#include <iostream>

namespace shell {

using namespace platform;

std::shared_ptr<UIWindow> launch(const AppSpec& spec)
{
    auto& app = UIApplication::sharedApplication();
    app.launch(spec.makeDelegate ? spec.makeDelegate() : nullptr);
    std::shared_ptr<UIWindow> window;
    if (auto d = app.delegate())
        window = d->window();
    if (!window && app.keyWindow())
        window = std::static_pointer_cast<UIWindow>(app.keyWindow()->shared_from_this());
    if (window)
        UIUpdateCycle::current().run();
    return window;
}

int runApplication(int argc, const char* const* argv, const AppSpec& spec)
{
    ShellOptions options;
    if (auto error = parseOptions(argc, argv, options)) {
        std::cerr << "lingdu-wifi: " << *error << "\n" << usage();
        return 2;
    }
    if (options.help) {
        std::cout << usage() << spec.usage;
        return 0;
    }
    // A script that cannot be read stops the run before the application starts.
    std::vector<ScriptStep> steps;
    if (options.script) {
        if (auto error = loadScript(*options.script, steps)) {
            std::cerr << "lingdu-wifi: " << *error << "\n";
            return 2;
        }
    }
    auto e = makeDefaultEnvironment(options.dataDir.value_or(defaultDataDir()),
                                    options.resourceDir.value_or(defaultResourceDir()));
    applyOptions(options, *e);
    installEnvironment(e);
    if (spec.configure) {
        if (auto error = spec.configure(*e, options)) {
            std::cerr << "lingdu-wifi: " << *error << "\n" << usage() << spec.usage;
            return 2;
        }
    }

    auto window = launch(spec);
    if (!window) {
        std::cerr << "lingdu-wifi: the application made no window\n";
        return 1;
    }
    if (options.headless) {
        HeadlessHost host(window, options.outDir);
        if (options.script)
            return playScript(host, steps, options.script->string());
        return host.run(options);
    }
    WindowHost host(window, options.windowScale);
    if (!host.open()) {
        std::cerr << "lingdu-wifi: run with --headless where there is no display\n";
        return 1;
    }
    return host.run();
}

} // namespace shell
