#pragma once
// The nearby free-WiFi list without its views: the hotspot records of the last answer,
// their distances from the user and their order, the texts of each row, and the state
// that decides whether a search may start.
//
// This is how a screen is built here. A logic class like this one holds the screen's
// data and decisions and includes no view: data in, ordered rows and their texts out,
// tested alone with tables of values. View classes draw the screen's composite pieces
// (a header, a row, a callout), each with one operation to show its value. The screen's
// controller owns the views, keeps the screen's operation names as short forwards to
// the two, and does the wiring: delegates, timers, threads. Everything here runs on the
// main thread, as the controller does.
#include "service/LDWiFiRecord.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class NearbyWifiList {
public:
    using Record = std::shared_ptr<LDWiFiRecord>;
    struct Coordinate {
        double latitude = 0;
        double longitude = 0;
    };
    struct Row {
        Record record;
        std::string name; // the network's name, empty when the record has none
        std::string distance; // whole metres, "37m"
        bool last = false; // the last row's separator spans the full width
    };

    // The user's position: each one that arrives is kept; (0, 0) until the first.
    void setUserPosition(Coordinate position);
    bool hasUserPosition() const { return m_position.has_value(); }
    Coordinate userPosition() const { return m_position.value_or(Coordinate{}); }

    // Replaces the rows with the records of an answer, in the answer's order.
    void setRecords(std::vector<Record> records) { m_records = std::move(records); }
    // Gives every record its distance from the user in whole metres (truncated) and
    // orders the rows nearest first. A record whose distance cannot be computed (its
    // coordinates are not finite or lie outside the globe) is left out, like a record
    // without a position.
    void sortData();

    const std::vector<Record>& records() const { return m_records; }
    long count() const { return long(m_records.size()); }
    // The record of a row, or nothing outside the list.
    Record recordAt(long row) const;
    std::optional<Row> rowAt(long row) const;

    // One refresh at a time: false (and nothing changes) while one is running.
    bool beginRefresh();
    void endRefresh() { m_refreshing = false; }
    bool isRefreshing() const { return m_refreshing; }
    // A search is made only from a position of this run; before the first arrives there
    // is nothing sensible to search around, and the first position starts it.
    bool canSearch() const { return hasUserPosition(); }

    // Metres from `from` to the record, or nothing when they cannot be computed.
    static std::optional<std::int64_t> distanceInMetres(const LDWiFiRecord& record, Coordinate from);
    static std::string distanceText(std::int64_t metres);

private:
    std::optional<Coordinate> m_position;
    std::vector<Record> m_records;
    bool m_refreshing = false;
};
