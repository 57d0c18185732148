/*
 * Turns a text script of timed fixes and failures into a position source that plays them back.
 * parse reads the script into entries, and fromFile reads it from disk first. The first subscriber
 * schedules one main-loop timer per entry, all tied to one owner token. cancelTimers drops that
 * token when the last subscriber leaves or the source is destroyed, so the next subscriber starts
 * from the beginning.
 */
#include "platform/positioning/ReplayPositionSource.h"

#include "platform/foundation/AtomicFile.h"
#include "platform/foundation/DecimalNumber.h"
#include "platform/foundation/Environment.h"
#include "platform/foundation/MainLoop.h"

#include <cmath>
#include <sstream>

namespace platform {
ReplayPositionSource::ReplayPositionSource(std::vector<Entry> entries, CLAuthorizationStatus status)
    : PositionSource(status)
    , m_entries(std::move(entries))
{
}

ReplayPositionSource::~ReplayPositionSource() { cancelTimers(); }

std::optional<std::vector<ReplayPositionSource::Entry>> ReplayPositionSource::parse(const std::string& text)
{
    std::vector<Entry> entries;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream words(line);
        std::string first;
        // A line with no word (blank or only whitespace) is skipped, and so is a line whose first
        // word starts with '#', even after leading spaces.
        if (!(words >> first) || first[0] == '#')
            continue;
        Entry e;
        auto seconds = decimalNumber(first);
        std::string second, third, fourth, extra;
        words >> second >> third >> fourth >> extra;
        // Any one of these rejects the whole text: an unreadable or negative time, a missing
        // second word, or a fifth word. Example: "1.5 51.5 -0.12" gives a fix at 1.5 s with
        // altitude 0.
        if (!seconds || *seconds < 0 || second.empty() || !extra.empty())
            return std::nullopt;
        e.seconds = *seconds;
        if (second != "fail") {
            auto lat = decimalNumber(second);
            auto lon = decimalNumber(third);
            auto alt = fourth.empty() ? std::optional<double>(0.0) : decimalNumber(fourth);
            if (!lat || !lon || !alt || std::fabs(*lat) > 90 || std::fabs(*lon) > 180)
                return std::nullopt;
            e.fix = CLLocation(*lat, *lon, *alt);
        } else if (!third.empty()) {
            return std::nullopt;
        }
        entries.push_back(e);
    }
    return entries;
}

std::shared_ptr<ReplayPositionSource> ReplayPositionSource::fromFile(const std::filesystem::path& file,
                                                                     CLAuthorizationStatus status)
{
    auto text = readWholeFile(file);
    if (!text)
        return nullptr;
    auto entries = parse(*text);
    if (!entries)
        return nullptr;
    return std::make_shared<ReplayPositionSource>(std::move(*entries), status);
}

void ReplayPositionSource::subscriberAdded(Token)
{
    std::shared_ptr<int> owner;
    {
        std::lock_guard lock(m_timerMutex);
        if (m_timerOwner)
            return; // already replaying: the newcomer joins in
        m_timerOwner = owner = std::make_shared<int>(0);
    }
    // Timer callbacks hold only a weak reference, so they do nothing once the source is gone.
    // shared_from_this needs the source to be owned by a shared_ptr, as fromFile arranges.
    auto weakSelf = std::weak_ptr<PositionSource>(shared_from_this());
    for (const auto& e : m_entries) {
        env().mainLoop->after(e.seconds, owner, [this, weakSelf, e] {
            auto self = weakSelf.lock();
            if (!self)
                return;
            if (e.fix)
                deliver(*e.fix);
            else
                fail(CLError{kCLErrorLocationUnknown});
        });
    }
}

void ReplayPositionSource::lastSubscriberRemoved() { cancelTimers(); }

void ReplayPositionSource::cancelTimers()
{
    std::shared_ptr<int> owner;
    {
        std::lock_guard lock(m_timerMutex);
        owner = std::move(m_timerOwner);
    }
    // Dropping the owner drops its pending calls; cancel frees them at once.
    if (owner)
        env().mainLoop->cancel(owner);
}

} // namespace platform
