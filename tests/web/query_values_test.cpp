#include "web/query_values.h"

#include <gtest/gtest.h>

#include <optional>

using namespace varne4::web;

TEST(parseTimeValue, TakesUtcTimesAndUnixMillisOnly) {
    const struct {
        const char* text;
        std::optional<std::int64_t> ms;
    } cases[] = {
        {"2026-12-05T03:36", 1796441760000},
        {"2026-12-05T03:36:34", 1796441794000},
        {"2026-12-05T03:36:34Z", 1796441794000},
        {"1970-01-01T00:00", 0},
        {"2024-02-29T12:00", 1709208000000},
        {"1796441794000", 1796441794000},
        {"0", 0},
        {"253402300799999", 253402300799999},
        {"253402300800000", std::nullopt},
        {"2023-02-29T12:00", std::nullopt}, // no leap day
        {"2026-13-01T00:00", std::nullopt},
        {"2026-12-32T00:00", std::nullopt},
        {"2026-12-05T24:00", std::nullopt},
        {"2026-12-05T03:60", std::nullopt},
        {"2026-12-05T03:36:60", std::nullopt},
        {"1969-12-31T23:59", std::nullopt},
        {"2026-12-05 03:36", std::nullopt},
        {"2026-12-05T03:36:34.5", std::nullopt},
        {"2026-12-05T03:36+01:00", std::nullopt},
        {"2026-12-05", std::nullopt},
        {"-1", std::nullopt},
        {"1e12", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"", std::nullopt},
        {"2026-1a-05T03:36", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(parseTimeValue(c.text), c.ms) << c.text;
}

TEST(parseWhole, KeepsToItsRange) {
    EXPECT_EQ(parseWhole("20", 0, 20), 20);
    EXPECT_EQ(parseWhole("0", 0, 20), 0);
    for (const char* bad : {"21", "-1", "", " 1", "1 ", "+1", "0x1", "1.0", "１"})
        EXPECT_EQ(parseWhole(bad, 0, 20), std::nullopt) << bad;
}

TEST(stampMillis, ReadsTheHistoryStamp) {
    EXPECT_EQ(stampMillis("2026-12-05 03:36:34.678"), 1796441794678);
    EXPECT_EQ(stampMillis("2026-12-05 03:36:34"), std::nullopt);
    EXPECT_EQ(stampMillis("2026-12-05T03:36:34.678"), std::nullopt);
}

TEST(logKind, SortsStatusLinesForTheFilter) {
    const std::pair<const char*, LogKind> cases[] = {
        {"2026-12-05 03:36:34.678: AGW winsock connection made", LogKind::Link},
        {"2026-12-05 03:36:34.678: Winsock RemoteHost: 127.0.0.1", LogKind::Link},
        {"2026-12-05 03:36:34.678: KISS reconnecting to 127.0.0.1:8001", LogKind::Link},
        {"2026-12-05 03:36:34.678: Winsock Error \"1\" occured: Connection refused", LogKind::Error},
        {"2026-12-05 03:36:34.678: HTTP/1.1 201 Created Content-Length: 0 ", LogKind::Upload},
        {"2026-12-05 03:36:34.678: HTTP/1.1 500 Internal Server Error ", LogKind::Error},
        {"2026-12-05 03:36:34.678: upload of frame 7 to the backup given up: 404", LogKind::Error},
        {"2026-12-05 03:36:34.678: resuming 3 uploads", LogKind::Upload},
        {"2026-12-05 03:36:34.678: noradID=99931&source=ERROR&frame=A2", LogKind::Upload},
        {"2026-12-05 03:36:34.678: housekeeping beacon", LogKind::Other},
        {"2026-12-05 03:36:34.678: KISS log write failed (disk full?)", LogKind::Error},
    };
    for (const auto& [line, kind] : cases)
        EXPECT_EQ(logKind(line), kind) << line;
    for (LogKind k : {LogKind::Error, LogKind::Link, LogKind::Upload, LogKind::Other})
        EXPECT_EQ(logKindNamed(logKindName(k)), k);
    EXPECT_EQ(logKindNamed("all"), std::nullopt);
    EXPECT_EQ(logKindNamed("ERROR"), std::nullopt);
}

TEST(redactUrlsIn, HidesEveryPasswordInALine) {
    const std::pair<const char*, const char*> cases[] = {
        {"invalid server address: http://op:secret@host/x", "invalid server address: http://op:***@host/x"},
        {"a http://u:p1@a/ and https://v:p2@b:8080/y end", "a http://u:***@a/ and https://v:***@b:8080/y end"},
        {"\"http://u:p@h/\" quoted", "\"http://u:***@h/\" quoted"},
        {"http://user@host/ a name alone stays", "http://user@host/ a name alone stays"},
        {"no address here", "no address here"},
        {"://:@ odd", "://:***@ odd"}, // an empty password is hidden as well
        {"ends in http://u:p@", "ends in http://u:***@"},
    };
    for (const auto& [text, shown] : cases)
        EXPECT_EQ(redactUrlsIn(text), shown) << text;
}
