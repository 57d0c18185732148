/*
 * Holds the jailbreak-edition download page as one static string, built on the first call and
 * returned by reference, so every caller shares the same copy for the program's life.
 */
#include "server/WebPages.h"

namespace server::WebPages {

const std::string& jailbreakEditionPage()
{
    // The function-local static is initialised only once, even when the first calls come at the
    // same time.
    static const std::string page = R"(<!DOCTYPE html>
<html lang="zh-CN">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>凌渡WiFi 越狱专享版</title>
<style>
body { margin: 0; font-family: sans-serif; background: #2e323e; color: #fff; }
main { max-width: 32em; margin: 0 auto; padding: 2em 1.5em; }
h1 { font-size: 1.5em; }
p, li { color: #ccc; line-height: 1.6; }
</style>
</head>
<body>
<main>
<h1>凌渡WiFi 越狱专享版</h1>
<p>越狱设备专享：扫描附近的WiFi，一键连接网友共享的免费热点，无需手动复制粘贴密码。</p>
<ul>
<li>自动扫描周边WiFi，共享热点优先显示</li>
<li>一键连接，联网更方便</li>
<li>免费WiFi地图，随时随地查看周边热点</li>
</ul>
<p>请在越狱设备的软件源中搜索“凌渡WiFi”进行安装。</p>
</main>
</body>
</html>
)";
    return page;
}

} // namespace server::WebPages
