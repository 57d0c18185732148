/*
 * Turns the service's argument list into a CommandLine: serving settings, seeding and import
 * plans, store actions, test faults, and the text of the version file that clients download. parse
 * walks the arguments once, each option consuming its value through a shared helper, and stops at
 * the first bad one with a message in error. Checks that span options, the seed plan and the
 * version text are settled after the loop. The configuration secret is taken from the environment
 * last.
 */
#include "server/CommandLine.h"

#include "platform/foundation/DecimalNumber.h"
#include "server/RegularFile.h"
#include "server/ShareListing.h"

#include <ext/stdio_filebuf.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <sstream>
#include <tuple>

namespace server {

namespace {

// Accepts whatever the platform's decimal parser accepts; out is left alone when parsing fails.
bool toNumber(const std::string& text, double& out)
{
    auto v = platform::decimalNumber(text);
    if (v)
        out = *v;
    return v.has_value();
}

bool toCount(const std::string& text, unsigned long long& out)
{
    // Accepts only plain digits, at most 18 of them, so the value stays below 10^18 and strtoull
    // cannot overflow. "0123" gives 123, while "+5" and "" fail.
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 18)
        return false;
    out = std::strtoull(text.c_str(), nullptr, 10);
    return true;
}

// ADDRESS:PORT, the address of IPv6 in brackets.
bool adminAddress(const std::string& text, std::string& address, int& port)
{
    // Splits at the last colon, so the colons of an IPv6 address stay in the address: "[::1]:9090"
    // gives ::1 and 9090.
    auto colon = text.rfind(':');
    unsigned long long n = 0;
    // A leading colon means an empty address and is refused, which also keeps front() below on a
    // non-empty string.
    if (colon == std::string::npos || colon == 0 || !toCount(text.substr(colon + 1), n) || n > 65535)
        return false;
    address = text.substr(0, colon);
    if (address.front() == '[') {
        // "[]" and an unclosed bracket are refused; an address without brackets is taken as
        // written.
        if (address.size() < 3 || address.back() != ']')
            return false;
        address = address.substr(1, address.size() - 2);
    }
    port = static_cast<int>(n);
    return true;
}

} // namespace

std::string CommandLine::usage()
{
    // A raw string, printed unchanged; its lines are not generated from the options that parse
    // accepts.
    return R"(usage: lingdu-service [options]

Serving:
  --listen ADDR            address to listen on (default 127.0.0.1, loopback only)
  --port N                 port (default 18686; 0 picks a free one, printed on stdout as "port N")
  --admin-listen ADDR:PORT answer GET /metrics (Prometheus text) and /healthz only there, not on
                           the service's port (default: on the service's port); port 0 picks a
                           free one, printed on stdout as "admin-port N"
  --db FILE|URL            SQLite database (default lingdu-service.db), created when missing, or
                           postgresql://USER@HOST:PORT/DB for PostgreSQL with PostGIS (schema made
                           on start; give the password through PGPASSWORD or ~/.pgpass, not the URL)
  --threads N              request threads and store connections (default: with SQLite one
                           per core and at least 2, with PostgreSQL 8)
  --key-lifetime SECONDS   how long an issued sign key stays valid (default 86400)
  --key-clock-skew SEC     most the clocks of instances differ; keys count as expired that much
                           early (default 60)
  --max-keys N             sign keys kept at most, the oldest dropped first (default 1000000)
  --feedback-per-hour N    feedback messages one address may send in an hour (default 20)
  --trusted-proxy ADDR     a load balancer's address: its X-Forwarded-For names the client
                           (may be repeated)
  --body-limit BYTES       largest request body accepted (default 1048576)
  --request-timeout SEC    time a client has to send a whole request (default 10)
  --max-count N            most entries in a nearby answer (default 200)
  --max-radius METRES      widest nearby search (default 100000)
  --area-page N            most hotspots in one page of a downloaded area (default 2000)
  --area-max N             most hotspots of one downloaded area (default 50000)
  --quiet                  no access log on standard error
  The configuration secret is read from LINGDU_CONFIG_SECRET (default: the clients' built-in one).

Web host:
  --version-file FILE      serve this file as /app/ldwifi_version.ini
  --version X.Y.Z          newest version in the built-in version file (default 2.1.0)
  --version-url URL        its download address (default http://127.0.0.1:18686/app/index.html)
  --version-lf             LF line ends instead of CR LF

Map tiles:
  --tiles FILE             serve the MBTiles file FILE as /tiles/{z}/{x}/{y}.png (opened read-only)

Data:
  --seed-demo              on first start, seed 400 demo hotspots around 31.2304,121.4737
  --seed N                 seed N synthetic hotspots (same options: around, radius, seed-value)
  --around LAT,LNG         centre for --seed (default 31.2304,121.4737)
  --radius METRES          radius for --seed (default 3000)
  --seed-value S           random seed for --seed (default 1; the same seed gives the same hotspots)
  --import FILE            import hotspots from CSV (header: mac,ssid,pwd,lat,lng[,display_name,ishot,qid,alt])
                           or JSON (array of objects with those keys); may be repeated
  --no-serve               only seed and import, then exit
  --list-feedback          print the stored feedback messages, one JSON object a line, then exit
  Seeding and importing show progress on a terminal, a summary line otherwise; SIGINT or
  SIGTERM stops them between batches (stored batches stay; exit status 128 + signal).
  While serving, SIGINT or SIGTERM stops accepting, answers what was received (at most 10 s
  more) and exits 0.

Shares (each runs against the store, then exits):
  --list-shares            print the shares users sent, oldest first, one JSON object a line:
                           time (UTC), BSSID, SSID and the sharing device's digest, never the password
  --since TIME             with --list-shares, only those from TIME on: YYYY-MM-DD (midnight) or
                           YYYY-MM-DDTHH:MM:SSZ, in UTC
  --remove-hotspot MAC     remove the hotspot with its passwords, reports and shares (may be repeated)
  --ban-device DIGEST      refuse the device's shares and reports (errno 1015) and withhold the
                           passwords only banned devices shared (may be repeated)

Several instances on one database (behind a load balancer that spreads requests and
checks GET /healthz, which answers 200 {"store":"ok"} or 503 with the reason):
  lingdu-service --db postgresql://lingdu@db.example:5432/lingdu --listen 0.0.0.0 --port 18686
  lingdu-service --db postgresql://lingdu@db.example:5432/lingdu --listen 0.0.0.0 --port 18687
  Sign keys and feedback live in the database, so either instance accepts a key the other
  issued, and a restart keeps them.

Faults for tests:
  --fault-delay SECONDS    wait before every answer
  --fault-error-every N    every Nth service request fails (HTTP 500)
  --fault-error-code C     the "errno" of those failures (default 1500)
  --fault-non-json-every N every Nth service request gets an HTML page
  --fault-expire-every N   every Nth service request gets errno 1002
)";
}

std::optional<CommandLine> CommandLine::parse(const std::vector<std::string>& args, std::string& error)
{
    CommandLine line;
    // Defaults for the built-in version file, used only when no --version-file is given.
    std::string version = "2.1.0";
    std::string versionUrl = "http://127.0.0.1:18686/app/index.html";
    std::string lineEnd = "\r\n";
    std::optional<std::string> versionFile;
    SeedPlan plan;
    // Zero until --seed sets it. The plan is kept only when --seed appears, so --around, --radius
    // and --seed-value on their own change nothing, in any order.
    plan.count = 0;
    bool seedAsked = false;

    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Consumes the next argument as this option's value, so it is never read as an option
        // itself. At the end of the list it records the error and yields nothing.
        auto value = [&]() -> std::optional<std::string> {
            if (i + 1 >= args.size()) {
                error = a + " needs a value";
                return std::nullopt;
            }
            return args[++i];
        };
        // Fails with its own message when the text is not a number or is below min; there is no
        // upper bound.
        auto number = [&](double& out, double min) -> bool {
            auto v = value();
            if (!v)
                return false;
            if (!toNumber(*v, out) || out < min) {
                error = a + ": not a valid number: " + *v;
                return false;
            }
            return true;
        };
        // Generic over the target field's type. The bounds are checked on the 64-bit value before
        // the cast, so each option's range decides what reaches the field.
        auto count = [&](auto& out, unsigned long long min, unsigned long long max) -> bool {
            auto v = value();
            unsigned long long n = 0;
            if (!v)
                return false;
            if (!toCount(*v, n) || n < min || n > max) {
                error = a + ": not a valid count: " + *v;
                return false;
            }
            out = static_cast<std::remove_reference_t<decltype(out)>>(n);
            return true;
        };
        // Scratch value for options whose field is filled by a later assignment. On failure it is
        // still assigned, but the whole result is then dropped.
        double d = 0;
        bool ok = true;
        if (a == "--help" || a == "-h") {
            line.help = true;
        } else if (a == "--listen") {
            auto v = value();
            ok = v.has_value();
            if (ok)
                line.config.listen = *v;
        } else if (a == "--admin-listen") {
            auto v = value();
            // A missing value keeps value()'s message; only a present but malformed value gets
            // this one.
            ok = v.has_value() && adminAddress(*v, line.config.adminListen, line.config.adminPort);
            if (v && !ok)
                error = "--admin-listen: expected ADDRESS:PORT, got " + *v;
        } else if (a == "--port") {
            // 0 is accepted, which the usage text describes as picking a free port.
            ok = count(line.config.port, 0, 65535);
        } else if (a == "--db") {
            auto v = value();
            ok = v.has_value();
            if (ok)
                line.config.databasePath = *v;
        } else if (a == "--threads") {
            ok = count(line.config.threads, 1, 256);
        } else if (a == "--key-lifetime") {
            ok = number(d, 1);
            line.config.keyLifetimeSeconds = d;
        } else if (a == "--key-clock-skew") {
            // Written straight into the field; a negative value fails.
            ok = number(line.config.keyClockSkewSeconds, 0);
        } else if (a == "--max-keys") {
            ok = count(line.config.maxKeys, 1, 1ULL << 40);
        } else if (a == "--feedback-per-hour") {
            // 0 is accepted here.
            ok = count(line.config.feedback.perClient, 0, 1000000);
        } else if (a == "--trusted-proxy") {
            auto v = value();
            ok = v.has_value();
            // Repeats add further proxies, in the order given.
            if (ok)
                line.config.trustedProxies.push_back(*v);
        } else if (a == "--body-limit") {
            ok = count(line.config.bodyLimit, 1024, 1ULL << 32);
        } else if (a == "--request-timeout") {
            // At least 0.1 seconds, with no upper bound.
            ok = number(line.config.requestSeconds, 0.1);
        } else if (a == "--max-count") {
            ok = count(line.config.maxCount, 1, 100000);
        } else if (a == "--area-page") {
            ok = count(line.config.areaPageSize, 1, 100000);
        } else if (a == "--area-max") {
            ok = count(line.config.areaMaxHotspots, 1, 10000000);
        } else if (a == "--max-radius") {
            ok = number(d, 1);
            line.config.maxRadius = d;
        } else if (a == "--quiet") {
            line.config.accessLog = false;
        } else if (a == "--version-file") {
            // A repeated --version-file keeps the last path.
            versionFile = value();
            ok = versionFile.has_value();
        } else if (a == "--version") {
            auto v = value();
            ok = v.has_value();
            if (ok)
                version = *v;
        } else if (a == "--version-url") {
            auto v = value();
            ok = v.has_value();
            if (ok)
                versionUrl = *v;
        } else if (a == "--version-lf") {
            // Affects only the built-in version text, not a file given with --version-file.
            lineEnd = "\n";
        } else if (a == "--tiles") {
            auto v = value();
            // An empty path is refused, unlike --listen or --db.
            ok = v.has_value() && !v->empty();
            if (ok)
                line.config.tilesPath = *v;
        } else if (a == "--seed-demo") {
            line.seedDemo = true;
        } else if (a == "--seed") {
            // Sets the count and marks the plan for use; giving --seed twice keeps the last count.
            ok = count(plan.count, 1, 100000000);
            seedAsked = true;
        } else if (a == "--around") {
            auto v = value();
            ok = v.has_value();
            if (ok) {
                auto position = platform::latitudeLongitude(*v);
                // A text the platform parser rejects gets its own message, so the generic one is
                // not used.
                ok = position.has_value();
                if (ok)
                    std::tie(plan.lat, plan.lng) = *position;
                else
                    error = "--around: expected LAT,LNG, got " + *v;
            }
        } else if (a == "--radius") {
            ok = number(plan.radius, 1);
        } else if (a == "--seed-value") {
            // Capped at 2^56 - 1, a 17-digit number, within toCount's 18-digit limit.
            ok = count(plan.seed, 0, ~0ULL >> 8);
        } else if (a == "--import") {
            auto v = value();
            ok = v.has_value();
            if (ok)
                line.imports.push_back(*v);
        } else if (a == "--no-serve") {
            line.serve = false;
        } else if (a == "--list-feedback") {
            line.listFeedback = true;
            // Like --list-shares, --remove-hotspot and --ban-device, this runs against the store
            // and turns serving off.
            line.serve = false;
        } else if (a == "--list-shares") {
            line.listShares = true;
            line.serve = false;
        } else if (a == "--since") {
            auto v = value();
            ok = v.has_value();
            if (ok) {
                line.sharesSince = ShareListing::parseTime(*v);
                // An unparsable time gets its own message; the accepted forms are those of
                // ShareListing::parseTime.
                ok = line.sharesSince.has_value();
                if (!ok)
                    error = "--since: expected YYYY-MM-DD or YYYY-MM-DDTHH:MM:SSZ (UTC), got " + *v;
            }
        } else if (a == "--remove-hotspot") {
            auto v = value();
            ok = v.has_value();
            if (ok) {
                // Stored in normalised form; an empty result means the text was not a MAC address.
                std::string mac = Hotspot::normaliseMac(*v);
                ok = !mac.empty();
                if (ok)
                    line.removeHotspots.push_back(mac);
                else
                    error = "--remove-hotspot: not a MAC address: " + *v;
            }
            // Set even when the value was bad; the parse then fails anyway.
            line.serve = false;
        } else if (a == "--ban-device") {
            auto v = value();
            ok = v.has_value();
            if (ok) {
                std::string digest = *v;
                // Lower-cased first, so upper-case digests are accepted and stored in lower case.
                for (char& c : digest)
                    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                ok = digest.size() == 32 && digest.find_first_not_of("0123456789abcdef") == std::string::npos;
                if (ok)
                    line.banDevices.push_back(digest);
                else
                    error = "--ban-device: expected the 32 hex digits of a device digest, got " + *v;
            }
            line.serve = false;
        } else if (a == "--fault-delay") {
            ok = number(line.config.faults.delaySeconds, 0);
        } else if (a == "--fault-error-every") {
            ok = count(line.config.faults.errorEvery, 1, 1000000);
        } else if (a == "--fault-error-code") {
            ok = count(line.config.faults.errorCode, 1, 1000000);
            // 1002 is refused here because --fault-expire-every produces that code.
            if (ok && line.config.faults.errorCode == 1002) {
                error = "--fault-error-code: use --fault-expire-every for 1002";
                ok = false;
            }
        } else if (a == "--fault-non-json-every") {
            ok = count(line.config.faults.nonJsonEvery, 1, 1000000);
        } else if (a == "--fault-expire-every") {
            ok = count(line.config.faults.expireEvery, 1, 1000000);
        } else {
            error = "unknown option: " + a;
            ok = false;
        }
        // Stops at the first bad option. Options that set error themselves keep their message; the
        // rest get the generic one.
        if (!ok) {
            if (error.empty())
                error = "bad value for " + a;
            return std::nullopt;
        }
    }

    // Checked after the loop, so --since may come before or after --list-shares.
    if (line.sharesSince && !line.listShares) {
        error = "--since goes with --list-shares";
        return std::nullopt;
    }
    if (seedAsked)
        line.seed = plan;
    // A version file replaces the built-in text entirely, so --version, --version-url and
    // --version-lf then have no effect.
    if (versionFile) {
        RegularFile file(*versionFile);
        if (!file.ok()) {
            error = "cannot read the version file " + *versionFile + ": " + file.error();
            return std::nullopt;
        }
        // The buffer takes the descriptor the file releases and reads the whole file in binary
        // mode, keeping its line ends as written.
        __gnu_cxx::stdio_filebuf<char> buffer(file.release(), std::ios::in | std::ios::binary);
        std::ostringstream text;
        text << &buffer;
        line.config.versionText = text.str();
    } else {
        std::istringstream parts(version);
        std::string major, minor, build;
        std::getline(parts, major, '.');
        std::getline(parts, minor, '.');
        std::getline(parts, build);
        line.config.versionText = "major=" + major + lineEnd + "minor=" + minor + lineEnd + "build=" + build + lineEnd +
            "url=" + versionUrl + lineEnd;
    }
    // An unset or empty variable leaves the configuration's default secret.
    if (const char* secret = std::getenv("LINGDU_CONFIG_SECRET"); secret && *secret)
        line.config.configSecret = secret;
    return line;
}

} // namespace server
