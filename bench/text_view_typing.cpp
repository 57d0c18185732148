// Typing into a text view holding a long text: one keystroke (a character typed at the
// end), followed by a painted frame at scale 2, as the window host
// paints after every event. The feedback screen's view and font; the text length is the
// argument. A keystroke should cost about the same whatever the text's length.
// Also the whole of a 4,000-character text typed one character at a time.
#include "bench/BenchEnvironment.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/NSNotificationCenter.h"
#include "platform/uikit/UITextView.h"
#include "platform/uikit/UIUpdateCycle.h"
#include "platform/uikit/UIWindow.h"
#include "platform/uikit/UIWindowRenderer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

using namespace platform;

namespace {

// Chinese with some Latin words, as feedback is written: `characters` characters.
std::string feedbackText(long characters)
{
    const std::string unit = "凌渡WiFi很好用，希望地图能显示更多热点 thanks ";
    std::string text;
    long count = 0;
    while (count < characters) {
        for (std::size_t i = 0; i < unit.size() && count < characters;) {
            std::size_t n = 1;
            while (i + n < unit.size() && (static_cast<unsigned char>(unit[i + n]) & 0xC0) == 0x80)
                ++n;
            text += unit.substr(i, n);
            i += n;
            ++count;
        }
    }
    return text;
}

struct Editor {
    Editor()
    {
        installBenchEnvironment([](Environment& e) {
            e.notificationCenter = std::make_shared<NSNotificationCenter>(); // the keyboard's notices
        });
        window->makeKeyAndVisible();
        text->setFont(Font::systemFontOfSize(15));
        window->addSubview(text);
        text->becomeFirstResponder();
        renderer = std::make_unique<UIWindowRenderer>(window, 2);
        frame();
    }
    void frame()
    {
        UIUpdateCycle::current().run();
        renderer->render();
    }
    std::shared_ptr<UIWindow> window = std::make_shared<UIWindow>(CGRect{{0, 0}, {320, 568}});
    std::shared_ptr<UITextView> text = std::make_shared<UITextView>(CGRect{{20, 64}, {280, 278}});
    std::unique_ptr<UIWindowRenderer> renderer;
};

void BM_KeystrokeInLongText(benchmark::State& state)
{
    Editor editor;
    editor.text->setText(feedbackText(state.range(0)));
    editor.frame();
    // A different character each time, so that no text is ever seen twice.
    char32_t c = U'\u4e00';
    for (auto _ : state) {
        const char32_t k = c++;
        const char bytes[] = {char(0xE0 | (k >> 12)), char(0x80 | ((k >> 6) & 0x3F)), char(0x80 | (k & 0x3F)), 0};
        editor.text->insertText(bytes);
        editor.frame();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KeystrokeInLongText)->Arg(250)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMicrosecond);

void BM_TypeFourThousandCharacters(benchmark::State& state)
{
    const std::string text = feedbackText(4000);
    for (auto _ : state) {
        Editor editor;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t n = 1;
            while (i + n < text.size() && (static_cast<unsigned char>(text[i + n]) & 0xC0) == 0x80)
                ++n;
            editor.text->insertText(text.substr(i, n));
            editor.frame();
            i += n;
        }
    }
}
BENCHMARK(BM_TypeFourThousandCharacters)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
