/*
 * Keeps the user's position and the nearby records. Sorting stamps each usable record with its
 * distance and drops records that have no valid distance. rowAt turns a record into what a row
 * displays. beginRefresh lets only one refresh run at a time.
 */
#include "app/NearbyWifiList.h"

#include "location/LDWifiLocationManager.h"
#include "service/SafeAddition.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

// A decimal text read as the platform reads it: leading number, 0 when there is none.
double doubleValue(const LDWiFiRecord::Text& text) { return text ? SafeAddition::leadingDouble(*text) : 0.0; }

// Rejects NaN, infinities and out-of-range values; for example a latitude of 91 or a longitude of
// −181 fails.
bool onTheGlobe(double latitude, double longitude)
{
    return std::isfinite(latitude) && std::isfinite(longitude) && std::fabs(latitude) <= 90 &&
        std::fabs(longitude) <= 180;
}

} // namespace

void NearbyWifiList::setUserPosition(Coordinate position) { m_position = position; }

// A missing or non-numeric coordinate reads as 0 and still passes this check, so such a record is
// measured as if it lay at 0.
std::optional<std::int64_t> NearbyWifiList::distanceInMetres(const LDWiFiRecord& record, Coordinate from)
{
    const double latitude = doubleValue(record.m_lat());
    const double longitude = doubleValue(record.m_lng());
    if (!onTheGlobe(latitude, longitude) || !onTheGlobe(from.latitude, from.longitude))
        return std::nullopt;
    const double metres =
        LDWifiLocationManager::distanceBetweenTwoLocationOtherLat(latitude, longitude, from.latitude, from.longitude);
    // Half the globe's circumference at most; anything else is no distance at all.
    if (!std::isfinite(metres) || metres < 0 || metres > 1e9)
        return std::nullopt;
    return static_cast<std::int64_t>(metres);
}

std::string NearbyWifiList::distanceText(std::int64_t metres)
{
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%llum", static_cast<unsigned long long>(metres));
    return buffer;
}

// Null records and records without a valid distance are dropped, not sorted last. The stable sort
// keeps the incoming order among records that compare equal.
void NearbyWifiList::sortData()
{
    const Coordinate from = userPosition();
    std::vector<Record> placed;
    placed.reserve(m_records.size());
    for (auto& record : m_records) {
        if (!record)
            continue;
        if (auto metres = distanceInMetres(*record, from)) {
            record->setM_distance(*metres);
            placed.push_back(record);
        }
    }
    std::stable_sort(placed.begin(), placed.end(),
                     [](const Record& a, const Record& b) { return a->compareWithDisAs(*b) < 0; });
    m_records = std::move(placed);
}

// A negative row or one at or past count() gives nullptr.
NearbyWifiList::Record NearbyWifiList::recordAt(long row) const
{
    if (row < 0 || row >= count())
        return nullptr;
    return m_records[std::size_t(row)];
}

std::optional<NearbyWifiList::Row> NearbyWifiList::rowAt(long row) const
{
    auto record = recordAt(row);
    if (!record)
        return std::nullopt;
    // The last flag is true only for the final row; for example, with 3 records, row 2.
    return Row{record, record->m_ssid().value_or(""), distanceText(record->m_distance()), row + 1 == count()};
}

// The first call sets the flag and returns true; every later call returns false until the flag is
// cleared.
bool NearbyWifiList::beginRefresh()
{
    if (m_refreshing)
        return false;
    m_refreshing = true;
    return true;
}
