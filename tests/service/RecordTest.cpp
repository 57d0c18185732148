/*
 * Checks LDWiFiRecord as a hotspot record: its empty default state, filling its text fields and
 * 32-bit distance from a service JSON object or from a nearby-list entry, archiving through a JSON
 * coder, and ordering by distance. fullHotspot and textFields work as a pair. The first builds an
 * object whose every text key holds "v_" plus the key name. The second reads the same fields back
 * in the same order, so a test can match field i to kTextKeys[i]. Text fields are optionals, and
 * EXPECT_FALSE on a field means it is absent.
 */
#include "service/LDWiFiRecord.h"

#include <gtest/gtest.h>

#include <algorithm>

using nlohmann::json;

namespace {

// The 23 keys must stay in the same order as the getters in textFields, because
// ReadsEveryFieldOfTheHotspotObject pairs them by index. Adding a key in only one of the two
// places shifts every later pair.
const char* const kTextKeys[] = {
    "id",         "mac",     "ssid",      "pwd",           "salt",          "lat",        "lng",         "alt",
    "geohash",    "address", "belongto",  "contactinfo",   "lastheartbeat", "avgspeed",   "lastspeed",   "ispublic",
    "isphishing", "isfake",  "isdnswell", "connectedrate", "shareable",     "sharetimes", "connecttimes"};

// Each value is distinct, for example "ssid" maps to "v_ssid", so a getter that reads the wrong
// key shows up as a mismatch. The distance is a number because it is read as an integer, not as
// text.
json fullHotspot()
{
    json object;
    for (const char* key : kTextKeys)
        object[key] = std::string("v_") + key;
    object["distance"] = 88;
    return object;
}

// Reads every text field back out through the getters, in table order.
std::vector<LDWiFiRecord::Text> textFields(const LDWiFiRecord& r)
{
    return {r.m_id(),        r.m_mac(),         r.m_ssid(),          r.m_pwd(),       r.m_salt(),
            r.m_lat(),       r.m_lng(),         r.m_alt(),           r.m_geohash(),   r.m_address(),
            r.m_belongto(),  r.m_contactinfo(), r.m_lastheartbeat(), r.m_avgspeed(),  r.m_lastspeed(),
            r.m_ispublic(),  r.m_isphishing(),  r.m_isfake(),        r.m_isdnswell(), r.m_connectedrate(),
            r.m_shareable(), r.m_sharetimes(),  r.m_connecttimes()};
}

TEST(LDWiFiRecord, NewRecordIsEmpty)
{
    // A default-constructed record has all 23 text fields absent, a distance of 0 and both flags
    // false.
    LDWiFiRecord record;
    for (const auto& field : textFields(record))
        EXPECT_FALSE(field);
    EXPECT_EQ(record.m_distance(), 0);
    EXPECT_FALSE(record.isConnectToWeb());
    EXPECT_FALSE(record.isNotNeedPwd());
}

TEST(LDWiFiRecord, ReadsEveryFieldOfTheHotspotObject)
{
    LDWiFiRecord record;
    ASSERT_TRUE(record.readFromJosnDictionary(fullHotspot()));
    auto fields = textFields(record);
    for (std::size_t i = 0; i < fields.size(); ++i)
        EXPECT_EQ(fields[i], std::string("v_") + kTextKeys[i]);
    EXPECT_EQ(record.m_distance(), 88);
}

TEST(LDWiFiRecord, WrongKindsBecomeAbsentAndOverwriteEarlierValues)
{
    LDWiFiRecord record;
    ASSERT_TRUE(record.readFromJosnDictionary(fullHotspot()));
    // The second read replaces the record instead of merging into it. The number 123 becomes the
    // text "123". Null, array and object values become absent. Keys the object lacks, such as id,
    // are cleared too. The text "x" reads as distance 0.
    json odd = {{"ssid", 123}, {"pwd", nullptr}, {"lat", json::array({1})}, {"lng", {{"x", 1}}}, {"distance", "x"}};
    EXPECT_TRUE(record.readFromJosnDictionary(odd));
    EXPECT_EQ(record.m_ssid(), "123");
    EXPECT_FALSE(record.m_pwd());
    EXPECT_FALSE(record.m_lat());
    EXPECT_FALSE(record.m_lng());
    EXPECT_FALSE(record.m_id());
    EXPECT_EQ(record.m_distance(), 0);

    // A non-object input makes the read return false, and it still leaves every field cleared.
    EXPECT_FALSE(record.readFromJosnDictionary(json::array({fullHotspot()})));
    for (const auto& field : textFields(record))
        EXPECT_FALSE(field);
}

TEST(LDWiFiRecord, UsableWhenIdMacOrSsidIsNonEmpty)
{
    // A record is usable when id, mac or ssid comes out as non-empty text. An empty string does
    // not count. The number 7 does count, since it becomes "7". A pwd on its own does not count.
    // initFromJosnDictionary must return null in exactly the cases where the read returns false.
    const std::pair<json, bool> cases[] = {
        {{{"id", ""}, {"mac", ""}, {"ssid", "a"}}, true},
        {{{"id", ""}, {"mac", ""}}, false},
        {{{"mac", "00:11"}}, true},
        {{{"id", 7}}, true},
        {{{"ssid", nullptr}, {"pwd", "secret"}}, false},
        {json("text"), false},
    };
    for (const auto& [object, usable] : cases) {
        SCOPED_TRACE(object.dump());
        LDWiFiRecord record;
        EXPECT_EQ(record.readFromJosnDictionary(object), usable);
        EXPECT_EQ(LDWiFiRecord::initFromJosnDictionary(object) != nullptr, usable);
    }
}

TEST(LDWiFiRecord, DistanceIsThe32BitIntegerValue)
{
    // Text gives its leading integer: "12.9m" becomes 12, and "  -40" skips its leading blanks to
    // give -40. The double -3.7 truncates toward zero to -3. Null gives 0, true gives 1, and 1e12
    // clamps to 2147483647.
    const std::pair<json, std::int64_t> cases[] = {
        {"12.9m", 12}, {-3.7, -3}, {nullptr, 0}, {"  -40", -40}, {1e12, 2147483647}, {true, 1},
    };
    for (const auto& [distance, expected] : cases) {
        LDWiFiRecord record;
        record.readFromJosnDictionary({{"ssid", "s"}, {"distance", distance}});
        EXPECT_EQ(record.m_distance(), expected) << distance.dump();
    }
    LDWiFiRecord missing;
    missing.readFromJosnDictionary({{"ssid", "s"}});
    EXPECT_EQ(missing.m_distance(), 0);
}

json nearbyEntry()
{
    // The nearby list uses its own keys. "alt" goes to salt, "ishot" to ispublic, "qid" to
    // belongto and "display_name" to contactinfo. "id" and "extra" are ignored.
    return {{"mac", "00:11:22:33:44:55"},
            {"ssid", "Cafe"},
            {"pwd", "12345678"},
            {"lat", "31.2304"},
            {"lng", 121.4737},
            {"alt", "s4lt"},
            {"ishot", 1},
            {"qid", "q9"},
            {"display_name", "人民广场"},
            {"id", "ignored"},
            {"extra", true}};
}

TEST(LDWiFiRecord, BuildsFromANearbyListEntry)
{
    auto record = LDWiFiRecord::initFromNearbyListEntry(nearbyEntry());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->m_mac(), "00:11:22:33:44:55");
    EXPECT_EQ(record->m_ssid(), "Cafe");
    EXPECT_EQ(record->m_pwd(), "12345678");
    EXPECT_EQ(record->m_lat(), "31.2304");
    // The numeric lng comes back as the text "121.4737". alt stays absent because the entry's
    // "alt" went to salt, and distance stays 0.
    EXPECT_EQ(record->m_lng(), "121.4737");
    EXPECT_EQ(record->m_salt(), "s4lt");
    EXPECT_FALSE(record->m_alt());
    EXPECT_EQ(record->m_ispublic(), "1");
    EXPECT_EQ(record->m_belongto(), "q9");
    EXPECT_EQ(record->m_contactinfo(), "人民广场");
    EXPECT_FALSE(record->m_id());
    EXPECT_EQ(record->m_distance(), 0);
}

TEST(LDWiFiRecord, NearbyEntryEdgeCases)
{
    json nullLat = nearbyEntry();
    nullLat["lat"] = nullptr;
    // A lat or lng that is present but null makes the factory return null, and so does a
    // non-object entry. A missing lat is accepted and leaves the field absent.
    EXPECT_FALSE(LDWiFiRecord::initFromNearbyListEntry(nullLat));
    json nullLng = nearbyEntry();
    nullLng["lng"] = nullptr;
    EXPECT_FALSE(LDWiFiRecord::initFromNearbyListEntry(nullLng));
    EXPECT_FALSE(LDWiFiRecord::initFromNearbyListEntry(json("entry")));

    json noLat = nearbyEntry();
    noLat.erase("lat");
    auto record = LDWiFiRecord::initFromNearbyListEntry(noLat);
    ASSERT_TRUE(record);
    EXPECT_FALSE(record->m_lat());

    // An empty, null or numeric display_name gives the fixed placeholder text, and so does a
    // missing one.
    for (const json& name : {json(""), json(nullptr), json(12)}) {
        json entry = nearbyEntry();
        entry["display_name"] = name;
        EXPECT_EQ(LDWiFiRecord::initFromNearbyListEntry(entry)->m_contactinfo(), "暂无地址信息") << name.dump();
    }
    json noName = nearbyEntry();
    noName.erase("display_name");
    EXPECT_EQ(LDWiFiRecord::initFromNearbyListEntry(noName)->m_contactinfo(), "暂无地址信息");
}

TEST(LDWiFiRecord, ArchivingRoundTripKeepsTextAndDistanceButNotFlags)
{
    LDWiFiRecord original;
    original.readFromJosnDictionary(fullHotspot());
    // This distance lies beyond 32 bits, so it also tests that the coder keeps 64 bits where the
    // JSON read path clamps.
    original.setM_distance(-9000000000LL);
    original.setM_address(std::nullopt);
    original.setIsConnectToWeb(true);
    original.setIsNotNeedPwd(true);

    json coder;
    // The coder stores each field under "m_" plus its name. The two flags are not stored, so after
    // restoring they fall back to false.
    original.encodeWithCoder(coder);
    EXPECT_EQ(coder["m_ssid"], "v_ssid");
    EXPECT_EQ(coder["m_distance"], -9000000000LL);
    EXPECT_FALSE(coder.contains("isConnectToWeb"));

    // Dumping and parsing the coder between encode and decode shows that the archive survives text
    // form.
    auto restored = LDWiFiRecord::initWithCoder(json::parse(coder.dump()));
    EXPECT_EQ(textFields(*restored), textFields(original));
    EXPECT_FALSE(restored->m_address());
    EXPECT_EQ(restored->m_distance(), -9000000000LL);
    EXPECT_FALSE(restored->isConnectToWeb());
    EXPECT_FALSE(restored->isNotNeedPwd());

    // An empty coder restores to the same state as a new record.
    auto empty = LDWiFiRecord::initWithCoder(json::object());
    EXPECT_EQ(empty->m_distance(), 0);
    for (const auto& field : textFields(*empty))
        EXPECT_FALSE(field);
}

TEST(LDWiFiRecord, ComparesByDistanceOnly)
{
    LDWiFiRecord a, b;
    a.setM_distance(5);
    b.setM_distance(5);
    a.setM_ssid("a");
    // The comparison returns -1, 0 or 1 from distance alone, so the differing ssid is ignored.
    EXPECT_EQ(a.compareWithDisAs(b), 0);
    b.setM_distance(-1);
    EXPECT_EQ(b.compareWithDisAs(a), -1);
    EXPECT_EQ(a.compareWithDisAs(b), 1);
    a.setM_distance(std::numeric_limits<std::int64_t>::min());
    b.setM_distance(std::numeric_limits<std::int64_t>::max());
    // The extreme values check that the sign stays right across the full 64-bit range.
    EXPECT_EQ(a.compareWithDisAs(b), -1);

    std::vector<LDWiFiRecord> list(3);
    list[0].setM_distance(0);
    list[1].setM_distance(-1);
    list[2].setM_distance(12);
    // Sorting with "compare below 0" as the order puts the smallest distance first.
    std::sort(list.begin(), list.end(), [](const auto& x, const auto& y) { return x.compareWithDisAs(y) < 0; });
    EXPECT_EQ(list[0].m_distance(), -1);
    EXPECT_EQ(list[2].m_distance(), 12);
}

} // namespace
