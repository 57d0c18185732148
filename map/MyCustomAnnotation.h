/*
 * A map annotation for one hotspot. Its coordinate is fixed at construction and returned to the
 * map, while the title, subtitle and record are optional and set afterwards. showNearByWifi
 * creates one per marker, and viewForAnnotation reads its record to pick the image.
 */
#pragma once
// A hotspot's marker: a fixed map position and the record it stands for (none for a
// marker without a hotspot).
#include "platform/mapkit/MAAnnotation.h"
#include "service/LDWiFiRecord.h"

#include <memory>
#include <optional>
#include <string>

class MyCustomAnnotation : public mapkit::MAAnnotation {
public:
    explicit MyCustomAnnotation(mapkit::CLLocationCoordinate2D coordinate)
        : m_coordinate(coordinate)
    {
    }
    static std::shared_ptr<MyCustomAnnotation> initWithLocation(mapkit::CLLocationCoordinate2D coordinate)
    {
        return std::make_shared<MyCustomAnnotation>(coordinate);
    }

    mapkit::CLLocationCoordinate2D coordinate() const override { return m_coordinate; }
    std::optional<std::string> title() const override { return m_title; }
    void setTitle(std::optional<std::string> title) { m_title = std::move(title); }
    std::optional<std::string> subtitle() const override { return m_subtitle; }
    void setSubtitle(std::optional<std::string> subtitle) { m_subtitle = std::move(subtitle); }
    const std::shared_ptr<LDWiFiRecord>& record() const { return m_record; }
    void setRecord(std::shared_ptr<LDWiFiRecord> record) { m_record = std::move(record); }

private:
    // Const: a marker never moves, so a new position needs a new annotation.
    const mapkit::CLLocationCoordinate2D m_coordinate;
    std::optional<std::string> m_title;
    std::optional<std::string> m_subtitle;
    // An empty pointer means no hotspot, and the image lookup then falls back to the user-position
    // image.
    std::shared_ptr<LDWiFiRecord> m_record;
};
