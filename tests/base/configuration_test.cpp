#include "base/configuration.h"

#include <gtest/gtest.h>

#include <tuple>

#include "support/test_support.h"

using namespace varne4;

namespace {

// The settings a case expects; the others must stay empty.
struct Expected {
    std::string server{}, serverBackup{}, port{}, kissTcp{}, myCall{}, qthLat{}, qthLong{};
    std::optional<std::string> imagePath{};
    std::optional<bool> screenshotOffered{};
    int reconnectSeconds = 0, uploadTimeoutSeconds = 60;
    bool compactFrame = false;
};

// Every setting at once, so that a case also shows which ones stay empty.
auto settings(const auto& c) {
    return std::tie(c.server, c.serverBackup, c.port, c.kissTcp, c.myCall, c.qthLat, c.qthLong, c.imagePath,
                    c.screenshotOffered, c.reconnectSeconds, c.uploadTimeoutSeconds, c.compactFrame);
}

} // namespace

TEST(parseConfiguration, FollowsTheFileRules) {
    const struct {
        const char* behaviour;
        std::string content;
        Expected expected;
        bool error = false;
    } cases[] = {
        {"every key",
         "SERVER=http://a.example/t\r\nSERVER_BACKUP=http://b.example/t\r\nPORT=localhost:8000\r\n"
         "MYCALL=OK1ABC\r\nQTH_LAT=50.1\r\nQTH_LONG=14.4\r\nIMAGE_PATH=/data/shots/\r\nSCREENSHOT=YES\r\n"
         "RECONNECT=30\r\nUPLOAD_TIMEOUT=5\r\nFRAME_FORMAT=COMPACT\r\nKISS_TCP = tnc.local:8001 \r\n",
         {.server = "http://a.example/t",
          .serverBackup = "http://b.example/t",
          .port = "localhost:8000",
          .kissTcp = "tnc.local:8001",
          .myCall = "OK1ABC",
          .qthLat = "50.1",
          .qthLong = "14.4",
          .imagePath = "/data/shots/",
          .screenshotOffered = true,
          .reconnectSeconds = 30,
          .uploadTimeoutSeconds = 5,
          .compactFrame = true}},
        {"a byte-order mark (Windows editors) does not hide the first key",
         "\xEF\xBB\xBFPORT=a:1\r\n",
         {.port = "a:1"}},
        {"a mark alone is an empty file", "\xEF\xBB\xBF", {}, true},
        {"comments and empty lines are skipped", "# station\r\n\r\nMYCALL=X\r\n#PORT=a:1\r\n\r\n", {.myCall = "X"}},
        {"blanks around key and value are dropped", "  SERVER  =  http://a  \r\n", {.server = "http://a"}},
        {"tabs stay in the value", "SERVER=\thttp://a\t\r\n", {.server = "\thttp://a\t"}},
        {"tabs stay in the key", "\tMYCALL=X\r\nMYCALL\t=Y\r\n", {}},
        {"keys match in their case only", "server=x\r\nMycall=Y\r\nmycall=Z\r\n", {}},
        {"the value keeps further '='", "SERVER=a=b\r\n", {.server = "a=b"}},
        {"every decimal comma becomes a point, inner blanks stay",
         "QTH_LAT=48,1234\r\nQTH_LONG=-7,5 ,3\r\n",
         {.qthLat = "48.1234", .qthLong = "-7.5 .3"}},
        {"the last line wins", "SERVER=a\r\nSERVER=b\r\n", {.server = "b"}},
        {"SCREENSHOT needs YES in capitals", "SCREENSHOT=yes\r\n", {.screenshotOffered = false}},
        {"the last SCREENSHOT decides, trimmed", "SCREENSHOT=NO\r\nSCREENSHOT= YES \r\n", {.screenshotOffered = true}},
        {"FRAME_FORMAT needs COMPACT in capitals", "FRAME_FORMAT=compact\r\n", {}},
        {"an empty IMAGE_PATH is still given", "IMAGE_PATH=\r\n", {.imagePath = ""}},
        {"unknown keys and empty values are no error", "FOO=bar\r\nMYCALL=\r\n=value\r\n", {}},
        {"a blank before '#' makes a key, not a comment", " #SERVER=x\r\n", {}},
        {"a last line without line end", "MYCALL=X", {.myCall = "X"}},
        {"lone LF also ends a line", "MYCALL=X\nPORT=h:1\n", {.port = "h:1", .myCall = "X"}},
        {"a line without '=' stops reading", "SERVER=a\r\nno equals here\r\nMYCALL=X\r\n", {.server = "a"}, true},
        {"a blank before '#' without '=' is an error", " # just a note\r\n", {}, true},
    };
    for (const auto& c : cases) {
        const auto r = parseConfiguration(c.content);
        EXPECT_EQ(settings(r.config), settings(c.expected)) << c.behaviour;
        EXPECT_EQ(r.error.has_value(), c.error) << c.behaviour;
        EXPECT_FALSE(r.error && r.error->description.empty()) << c.behaviour;
    }
}

// The values read when the line is taken, else the error's description.
TEST(parseConfiguration, SecondsKeysTakeTheirRangeOnly) {
    const std::string reconnect = "RECONNECT must be a number of seconds (0 to 86400)";
    const std::string timeout = "UPLOAD_TIMEOUT must be a number of seconds (1 to 600)";
    const std::tuple<const char*, int, int, std::string> cases[] = {
        {"RECONNECT=0\r\n", 0, 60, ""},
        {"RECONNECT=86400\r\n", 86400, 60, ""},
        {"UPLOAD_TIMEOUT=1\r\n", 0, 1, ""},
        {"UPLOAD_TIMEOUT= 600 \r\n", 0, 600, ""},
        {"RECONNECT=86401\r\n", 0, 60, "line 1: " + reconnect},
        {"MYCALL=X\r\nRECONNECT=-1\r\n", 0, 60, "line 2: " + reconnect},
        {"UPLOAD_TIMEOUT=0\r\n", 0, 60, "line 1: " + timeout},
        {"UPLOAD_TIMEOUT=601\r\n", 0, 60, "line 1: " + timeout},
        {"UPLOAD_TIMEOUT=\r\n", 0, 60, "line 1: " + timeout},
        {"UPLOAD_TIMEOUT=1.5\r\n", 0, 60, "line 1: " + timeout},
        {"UPLOAD_TIMEOUT=99999999999\r\n", 0, 60, "line 1: " + timeout}};
    for (const auto& [content, reconnectSeconds, uploadTimeout, error] : cases) {
        const auto r = parseConfiguration(content);
        EXPECT_EQ(r.config.reconnectSeconds, reconnectSeconds) << content;
        EXPECT_EQ(r.config.uploadTimeoutSeconds, uploadTimeout) << content;
        EXPECT_EQ(r.error ? r.error->description : "", error) << content;
        EXPECT_EQ(r.error ? r.error->number : 0, error.empty() ? 0 : 13) << content;
    }
}

TEST(LoadConfiguration, ReadsTheFileAndReportsWhyItCannot) {
    test::ScratchFolder folder;
    test::writeFile(folder / "online_conf.ini", "PORT=127.0.0.1:8000\r\nMYCALL=OK1ABC\r\n");
    const auto r = LoadConfiguration(folder / "online_conf.ini");
    EXPECT_FALSE(r.error.has_value());
    EXPECT_EQ(r.config.myCall, "OK1ABC");
    test::writeFile(folder / "empty.ini", "");
    for (const auto& [path, number] :
         {std::pair{folder / "empty.ini", 62}, {folder / "missing.ini", 53}, {folder.path(), 75}}) {
        const auto bad = LoadConfiguration(path);
        EXPECT_EQ(bad.error ? bad.error->number : 0, number) << path;
        EXPECT_FALSE(bad.error && bad.error->description.empty()) << path;
    }
}

// That the error names KISS_TCP, when it came from there, is checked with the station's start-up.
TEST(splitEndpoint, NeedsHostColonAndANumber) {
    const auto split = [](const char* port) {
        ConfigError error;
        const auto e = splitEndpoint(port, &error);
        EXPECT_EQ(error.description.empty(), e.has_value()) << port;
        EXPECT_EQ(splitEndpoint(port).has_value(), e.has_value()) << "no error to fill: " << port;
        return e ? e->host + " " + std::to_string(e->port) : "";
    };
    EXPECT_EQ(split("127.0.0.1:1"), "127.0.0.1 1");
    EXPECT_EQ(split("agw.example:65535"), "agw.example 65535");
    for (const char* port : {"", "localhost", "localhost:", "localhost:8000x", "localhost:-1", "localhost:65536",
                             "localhost:8000:1", "localhost:99999999999999999999"})
        EXPECT_EQ(split(port), "") << port;
}

TEST(parseWebSetting, TakesAnAddressLiteralAndAPort) {
    const struct {
        const char* value;
        int error; // 0: taken
        const char* host;
        int port;
    } cases[] = {
        {"127.0.0.1:8080", 0, "127.0.0.1", 8080},
        {"localhost:0", 0, "localhost", 0},
        {" 0.0.0.0 : 80 ", 0, "0.0.0.0", 80},
        {"[::1]:8080", 0, "::1", 8080},
        {"[::ffff:127.0.0.1]:1", 0, "::ffff:127.0.0.1", 1},
        {"8080", 5, "", 0},
        {"", 5, "", 0},
        {"127.0.0.1:", 13, "", 0},
        {"127.0.0.1:65536", 13, "", 0},
        {"127.0.0.1:8o80", 13, "", 0},
        {"127.0.0.1:-1", 13, "", 0},
        {"web.example:8080", 13, "", 0}, // a name would need a resolver at start-up
        {"::1:8080", 13, "", 0},         // IPv6 without brackets is ambiguous
        {"256.0.0.1:80", 13, "", 0},
        {"1.2.3:80", 13, "", 0},
        {"1.2.3.4.5:80", 13, "", 0},
        {"[]:80", 13, "", 0},
        {"[::1/8]:80", 13, "", 0},
        {":80", 13, "", 0},
    };
    for (const auto& c : cases) {
        ConfigError error;
        const auto web = parseWebSetting(c.value, &error);
        EXPECT_EQ(error.number, c.error) << c.value;
        EXPECT_EQ(web.has_value(), c.error == 0) << c.value;
        if (web) {
            EXPECT_EQ(web->host + " " + std::to_string(web->port), c.host + (" " + std::to_string(c.port)));
        } else {
            EXPECT_NE(error.description.find("WEB"), std::string::npos) << "names the key: " << c.value;
        }
    }
}

TEST(parseConfiguration, WebIsOptionalAndABadOneStopsStartUp) {
    EXPECT_FALSE(parseConfiguration("PORT=a:1\r\n").config.web);
    EXPECT_FALSE(parseConfiguration("WEB=\r\n").config.web) << "an empty value means no web view";
    const auto on = parseConfiguration("PORT=a:1\r\nWEB=127.0.0.1:8073\r\n");
    ASSERT_TRUE(on.config.web);
    EXPECT_EQ(on.config.web->port, 8073);
    const auto bad = parseConfiguration("PORT=a:1\r\nWEB=127.0.0.1\r\n");
    ASSERT_TRUE(bad.error);
    EXPECT_EQ(bad.error->number, 5);
    EXPECT_EQ(bad.error->description.rfind("line 2: ", 0), 0U) << bad.error->description;
}

TEST(OpenErrorText, IsThreeLinesJoinedByCrLf) {
    EXPECT_EQ(openErrorText(ConfigError{53, "File not found"}),
              "The following error occured: \r\nError # 53\r\nonline_conf.ini File not found");
}

TEST(FileNameSafe, ReplacesWhatCannotStandInAFileName) {
    const std::pair<const char*, const char*> cases[] = {
        {"OK1ABC-9", "OK1ABC-9"}, {"", ""},         {"OK1ABC/P", "OK1ABC_P"},
        {"a\\b", "a_b"},          {"../x", ".._x"}, {"a:b*c?d\"e<f>g|h", "a_b_c_d_e_f_g_h"},
        {"a\tb\nc", "a_b_c"}};
    for (const auto& [call, safe] : cases)
        EXPECT_EQ(fileNameSafe(call), safe) << call;
}

TEST(SettingsLine, ShowsNoPassword) {
    Configuration c;
    c.port = "127.0.0.1:8000";
    c.myCall = "OK1ABC";
    for (const auto& [server, shown] : std::initializer_list<std::pair<const char*, const char*>>{
             {"http://alice:s3cret@example.org/t", "http://alice:***@example.org/t"},
             {"https://:tok@example.org", "https://:***@example.org"},
             {"http://alice@example.org/t", "http://alice@example.org/t"},
             {"http://example.org/a@b:c", "http://example.org/a@b:c"},
             {"http://a:b:c@[::1]:80/?q=1@x", "http://a:***@[::1]:80/?q=1@x"},
             {"not a url", "not a url"}}) {
        c.server = server;
        EXPECT_EQ(settingsLine(c), std::string("127.0.0.1:8000 | ") + shown + " | OK1ABC |  | ") << server;
    }
}
