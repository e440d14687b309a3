// The web view's HTTP answers and limits, through raw connections.

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTest>

#include "intake/tcp_link.h"
#include "sim/sample_recording.h"
#include "station/store_and_forward.h"
#include "support/web_support.h"

using namespace varne4;
using namespace varne4::test;

namespace {

QJsonObject json(const HttpReply& r) { return QJsonDocument::fromJson(r.body).object(); }

ByteVector housekeeping(std::uint8_t chargeA, std::int32_t uptime = 93784) {
    return withPortByte(makeHousekeepingFrame({.uptime = uptime, .chargeA = chargeA}));
}

// Limits short enough for a test to see them act.
web::WebLimits quickLimits() {
    web::WebLimits l;
    l.maxConnections = 4;
    l.requestTimeoutMs = 400;
    l.idleTimeoutMs = 400;
    l.writeTimeoutMs = 400;
    l.maxHeadBytes = 2048;
    l.maxBodyBytes = 64;
    l.maxUnsentBytes = 256 * 1024;
    return l;
}

} // namespace

class WebServerTest : public QObject {
    Q_OBJECT
private slots:
    void stateShowsTheLastFrame() {
        WebRig web;
        QVERIFY(web.server);
        web.rig.station.takeLiveFrame(housekeeping(77));
        const HttpReply r = fetch(web.port, getRequest("/api/state"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("content-type"), QByteArray("application/json"));
        QCOMPARE(r.header("cache-control"), QByteArray("no-store"));
        const QJsonObject state = json(r);
        const QJsonArray slotList = state["panel"]["slots"].toArray();
        QCOMPARE(slotList.size(), 27);
        QCOMPARE(slotList[5].toObject()["label"].toString(), QStringLiteral("charge batt A"));
        QCOMPARE(slotList[5].toObject()["unit"].toString(), QStringLiteral("%"));
        QCOMPARE(slotList[5].toObject()["text"].toString(), QStringLiteral("77"));
        QCOMPARE(slotList[2].toObject()["text"].toString(), QStringLiteral("93784"));
        QCOMPARE(state["panel"]["uptime"].toString(), QStringLiteral("1d 02:03:04"));
        QCOMPARE(state["panel"]["beacon"].toString(), QStringLiteral("housekeeping beacon"));
        QCOMPARE(state["counters"]["rx"].toInt(), 1);
        QCOMPARE(state["station"]["call"].toString(), QStringLiteral("OK1ABC"));
        QCOMPARE(state["link"]["protocol"].toString(), QStringLiteral("AGW"));
        QCOMPARE(state["link"]["connected"].toBool(), false);
        QCOMPARE(state["link"]["lastFrameMs"].toDouble(), double(unixMillis(kNow)));
        QCOMPARE(state["history"]["size"].toInt(), 1);
        QCOMPARE(state["uploads"].toArray().size(), 2);
        QCOMPARE(state["log"]["lastId"].toInt(), int(web.rig.station.statusLog().lastId()));
    }

    void stateFollowsNewFramesWithinASecond() {
        WebRig web;
        web.rig.station.takeLiveFrame(housekeeping(10));
        const QJsonObject before = json(fetch(web.port, getRequest("/api/state")));
        QCOMPARE(before["counters"]["rx"].toInt(), 1);
        web.rig.station.takeLiveFrame(housekeeping(11));
        // Built anew at most a few times a second, however many ask.
        QTest::qWait(250);
        const QJsonObject state = json(fetch(web.port, getRequest("/api/state")));
        QCOMPARE(state["counters"]["rx"].toInt(), 2);
        QCOMPARE(state["panel"]["slots"].toArray()[5].toObject()["text"].toString(), QStringLiteral("11"));
    }

    void historyFromMemoryAndSince() {
        WebRig web;
        for (std::uint8_t v : {50, 60, 70}) {
            web.rig.clock.set(dateTimeFromUnixMillis(unixMillis(kNow) + v * 1000));
            web.rig.station.takeLiveFrame(housekeeping(v));
        }
        const QJsonObject all = json(fetch(web.port, getRequest("/api/history?slot=5")));
        QCOMPARE(all["source"].toString(), QStringLiteral("memory"));
        QCOMPARE(all["label"].toString(), QStringLiteral("charge batt A"));
        QCOMPARE(all["v"].toArray(), (QJsonArray{50, 60, 70}));
        const double first = unixMillis(kNow) + 50000;
        QCOMPARE(all["t"].toArray(), (QJsonArray{first, first + 10000, first + 20000}));
        const QJsonObject newer =
            json(fetch(web.port, getRequest("/api/history?slot=5&since=" + QByteArray::number(qint64(first)))));
        QCOMPARE(newer["v"].toArray(), (QJsonArray{60, 70}));
    }

    void historyFromADatabaseRange() {
        WebRig web;
        const std::int64_t base = unixMillis(DateTime{2026, 12, 5, 3, 0, 0, 0});
        for (int minute = 0; minute < 5; ++minute) {
            web.rig.clock.set(dateTimeFromUnixMillis(base + minute * 60000));
            web.rig.station.takeLiveFrame(housekeeping(static_cast<std::uint8_t>(20 + minute)));
        }
        web.rig.station.uploads().flush();
        const QJsonObject range =
            json(fetch(web.port, getRequest("/api/history?slot=5&from=2026-12-05T03:01&to=2026-12-05T03:03:00Z")));
        QCOMPARE(range["source"].toString(), QStringLiteral("database"));
        QCOMPARE(range["v"].toArray(), (QJsonArray{21, 22}));
        QCOMPARE(range["truncated"].toBool(), false);
        const QJsonObject byMillis =
            json(fetch(web.port, getRequest("/api/history?slot=5&from=" + QByteArray::number(qint64(base + 240000)))));
        QCOMPARE(byMillis["v"].toArray(), (QJsonArray{24}));
    }

    void aLongRangeIsCutAtTheCap() {
        WebRig web;
        const int n = web::StationApi::kMaxDatabasePoints + 5;
        const std::int64_t base = unixMillis(kNow);
        for (int i = 0; i < n; ++i) {
            web.rig.clock.set(dateTimeFromUnixMillis(base + i * 1000));
            web.rig.station.takeLiveFrame(housekeeping(static_cast<std::uint8_t>(i % 100)));
        }
        web.rig.station.uploads().flush();
        const QJsonObject r = json(fetch(web.port, getRequest("/api/history?slot=5&from=0")));
        QCOMPARE(r["count"].toInt(), web::StationApi::kMaxDatabasePoints);
        QCOMPARE(r["v"].toArray().size(), web::StationApi::kMaxDatabasePoints);
        QCOMPARE(r["truncated"].toBool(), true);
        QCOMPARE(r["t"].toArray()[0].toDouble(), double(base));
    }

    void logPagesWithAfter() {
        WebRig web;
        Station& station = web.rig.station;
        const QJsonObject first = json(fetch(web.port, getRequest("/api/log")));
        const int last = first["lastId"].toInt();
        QVERIFY(last > 0);
        QCOMPARE(first["lines"].toArray()[0].toObject()["id"].toInt(), last);
        station.log("Winsock Error \"1\" occured: refused");
        station.log("housekeeping beacon");
        const QJsonObject after = json(fetch(web.port, getRequest("/api/log?after=" + QByteArray::number(last))));
        const QJsonArray lines = after["lines"].toArray();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0].toObject()["id"].toInt(), last + 2);
        QCOMPARE(lines[0].toObject()["kind"].toString(), QStringLiteral("other"));
        QCOMPARE(lines[1].toObject()["id"].toInt(), last + 1);
        QCOMPARE(lines[1].toObject()["kind"].toString(), QStringLiteral("error"));
        QVERIFY(
            lines[1].toObject()["text"].toString().endsWith(QStringLiteral(": Winsock Error \"1\" occured: refused")));
        const QJsonObject errors = json(fetch(web.port, getRequest("/api/log?kind=error&limit=1")));
        QCOMPARE(errors["lines"].toArray().size(), 1);
        QCOMPARE(errors["lines"].toArray()[0].toObject()["id"].toInt(), last + 1);
        // The link's own refusal at start-up is an error too.
        QCOMPARE(errors["more"].toBool(), true);
        const QJsonObject none = json(fetch(web.port, getRequest("/api/log?after=" + QByteArray::number(last + 2))));
        QCOMPARE(none["lines"].toArray().size(), 0);
    }

    void badRequestsGetHttpErrors() {
        WebRig web;
        const struct {
            QByteArray request;
            int status;
        } cases[] = {
            {getRequest("/api/history"), 400},
            {getRequest("/api/history?slot=21"), 400},
            {getRequest("/api/history?slot=-1"), 400},
            {getRequest("/api/history?slot=abc"), 400},
            {getRequest("/api/history?slot=1&slot=2"), 400},
            {getRequest("/api/history?slot=1&frm=0"), 400},
            {getRequest("/api/history?slot=1&from=2026-13-01T00:00"), 400},
            {getRequest("/api/history?slot=1&from=2026-12-05T03:00&to=2026-12-05T02:00"), 400},
            {getRequest("/api/history?slot=1&since=1&from=0"), 400},
            {getRequest("/api/history?slot=1&since=yesterday"), 400},
            {getRequest("/api/log?after=x"), 400},
            {getRequest("/api/log?limit=0"), 400},
            {getRequest("/api/log?limit=999999"), 400},
            {getRequest("/api/log?kind=secrets"), 400},
            {getRequest("/api/state?x=1"), 400},
            {getRequest("/app.js?x=1"), 400},
            {getRequest("/nope"), 404},
            {getRequest("/api/state/"), 404},
            {getRequest("/../../etc/passwd"), 404},
            {getRequest("/%2e%2e/%2e%2e/etc/passwd"), 404},
            {getRequest("/app.js/../../../etc/passwd"), 404},
            {getRequest("/..%5c..%5cwindows%5cwin.ini"), 404},
            {getRequest("//etc/passwd"), 404},
            {getRequest("/web/index.html"), 404},
            {getRequest("/:/web/index.html"), 404},
            {getRequest("/api/state", {}, "POST"), 405},
            {getRequest("/api/state", "Content-Length: 3\r\n", "PUT") + "abc", 405},
            {getRequest("/api/log", {}, "DELETE"), 405},
            {getRequest("/", {}, "OPTIONS"), 405},
            {"GET /api/state HTTP/1.1\r\nHost: evil.example\r\n\r\n", 421},
            {"GET /api/state HTTP/1.1\r\nHost: evil.example:" + QByteArray::number(web.port) + "\r\n\r\n", 421},
            {"GET /api/state HTTP/1.1\r\nHost: localhost:" + QByteArray::number(web.port) + "\r\n\r\n", 200},
            {"GET /api/state HTTP/1.1\r\nhOsT: evil.example\r\n\r\n", 421}, // names of headers have no case
        };
        for (const auto& c : cases) {
            const HttpReply r = fetch(web.port, c.request);
            QVERIFY2(r.status == c.status,
                     QByteArray(c.request.left(60) + " -> " + QByteArray::number(r.status)).constData());
            QCOMPARE(r.header("x-content-type-options"), QByteArray("nosniff"));
            QVERIFY(r.header("content-security-policy").startsWith("default-src 'self'"));
            if (r.status >= 400) {
                QCOMPARE(r.header("cache-control"), QByteArray("no-store"));
                QVERIFY2(!json(r)["error"].toString().isEmpty(), r.body.constData());
            }
            if (c.status == 405) QCOMPARE(r.header("allow"), QByteArray("GET, HEAD"));
        }
    }

    void pageFilesAndHead() {
        WebRig web;
        qsizetype total = 0;
        for (const char* path : {"/", "/app.js", "/style.css", "/icon.svg", "/dygraph.min.js", "/dygraph.min.css"}) {
            const HttpReply get = fetch(web.port, getRequest(path, "Accept-Encoding: gzip, deflate\r\n"));
            QVERIFY2(get.status == 200, path);
            QCOMPARE(get.header("cache-control"), QByteArray("no-cache"));
            QVERIFY(!get.header("etag").isEmpty());
            total += get.body.size();
            // Unchanged files are not sent again.
            const HttpReply again = fetch(web.port, getRequest(path, "If-None-Match: " + get.header("etag") + "\r\n"));
            QCOMPARE(again.status, 304);
            const HttpReply head = fetch(web.port, getRequest(path, {}, "HEAD"), true);
            QCOMPARE(head.status, 200);
            QVERIFY(head.header("content-length").toLongLong() > 0);
        }
        // The whole page as a browser first loads it, deflated where it offers to.
        QVERIFY2(total < 200 * 1024, QByteArray::number(total).constData());
        const HttpReply page = fetch(web.port, getRequest("/"));
        QVERIFY(page.body.contains("<script src=\"app.js\""));
        QVERIFY2(!page.body.contains("<script>"), "no inline script");
        // A HEAD answer has the headers of a GET and no body: the next answer on the
        // connection starts right after them.
        HttpClient client(web.port);
        client.send(getRequest("/api/state", {}, "HEAD") + getRequest("/api/uploads"));
        QCOMPARE(client.next(5000, true).status, 200);
        const HttpReply next = client.next();
        QCOMPARE(next.status, 200);
        QVERIFY(json(next).contains("servers"));
    }

    void deflatedAnswersInflateToTheSame() {
        WebRig web;
        for (int i = 0; i < 200; ++i)
            web.rig.station.takeLiveFrame(housekeeping(static_cast<std::uint8_t>(i)));
        const HttpReply plain = fetch(web.port, getRequest("/api/history?slot=5"));
        const HttpReply coded = fetch(web.port, getRequest("/api/history?slot=5", "Accept-Encoding: deflate\r\n"));
        QCOMPARE(coded.header("content-encoding"), QByteArray("deflate"));
        QVERIFY(coded.body.size() < plain.body.size());
        QByteArray withLength("\x00\x10\x00\x00", 4); // qUncompress wants a size hint in front
        QCOMPARE(qUncompress(withLength + coded.body), plain.body);
        const HttpReply refused =
            fetch(web.port, getRequest("/api/history?slot=5", "Accept-Encoding: deflate;q=0\r\n"));
        QCOMPARE(refused.header("content-encoding"), QByteArray());
    }

    void noPasswordInAnyAnswer() {
        WebRig web;
        web.rig.station.takeLiveFrame(housekeeping(5));
        web.rig.station.log("invalid server address: http://op:secret@127.0.0.1:1/t");
        QVERIFY2(web.rig.station.statusLog().text().find("secret") != std::string::npos, "the test's own line");
        for (const char* path : {"/api/state", "/api/log?limit=2000", "/api/uploads", "/api/history?slot=0"}) {
            const HttpReply r = fetch(web.port, getRequest(path));
            QCOMPARE(r.status, 200);
            QVERIFY2(!r.body.contains("secret"), path);
        }
        const QJsonObject uploads = json(fetch(web.port, getRequest("/api/uploads")));
        QCOMPARE(uploads["servers"].toArray()[0].toObject()["url"].toString(),
                 QStringLiteral("http://op:***@127.0.0.1:1/t"));
    }

    void requestsChangeNothing() {
        WebRig web(quickLimits());
        Station& station = web.rig.station;
        QSignalSpy uploadEntries(&station.uploads(), &StoreAndForward::status);
        station.takeLiveFrame(housekeeping(5));
        station.uploads().flush();
        // The link's refusal and the upload's failure are logged as they come: wait them out.
        // The next attempt is half a minute away.
        QVERIFY(QTest::qWaitFor([&] { return station.link().isClosed() && !uploadEntries.isEmpty(); }, 10000));
        const auto rx = station.pipeline().rxCounter();
        const auto logId = station.statusLog().lastId();
        const std::string panel = station.pipeline().panel().slotText[5];
        for (const QByteArray method : {"POST", "PUT", "DELETE", "PATCH", "GET", "HEAD"})
            for (const char* path : {"/api/state", "/api/log", "/api/uploads", "/api/history?slot=5", "/"})
                fetch(web.port, getRequest(path, "Content-Length: 2\r\n", method) + "{}", method == QByteArray("HEAD"));
        QCOMPARE(station.pipeline().rxCounter(), rx);
        QCOMPARE(station.statusLog().lastId(), logId);
        QCOMPARE(station.pipeline().panel().slotText[5], panel);
        QCOMPARE(station.pipeline().history().size(), std::size_t{1});
    }

    void keepAliveAndClose() {
        WebRig web;
        HttpClient client(web.port);
        client.send(getRequest("/api/state"));
        QCOMPARE(client.next().status, 200);
        client.send(getRequest("/api/log"));
        QCOMPARE(client.next().status, 200);
        QVERIFY(!client.closed());
        client.send(getRequest("/api/state", "Connection: close\r\n"));
        const HttpReply last = client.next();
        QCOMPARE(last.header("connection"), QByteArray("close"));
        QVERIFY(client.waitClosed());
        HttpClient old(web.port);
        old.send("GET /api/state HTTP/1.0\r\n\r\n");
        QCOMPARE(old.next().status, 200);
        QVERIFY2(old.waitClosed(), "HTTP/1.0 without keep-alive is closed after its answer");
    }

    // What Qt's HTTP server leaves open, the guard in front of it closes.
    void limitsHoldAgainstHostileClients() {
        WebRig web(quickLimits());
        QVERIFY(web.server);
        const auto& guard = web.server->connections();

        // A head past the limit, whether at once or a little at a time.
        for (int chunk : {4096, 100}) {
            HttpClient big(web.port);
            const QByteArray request = "GET /api/state HTTP/1.1\r\nX-Big: " + QByteArray(4000, 'a') + "\r\n\r\n";
            for (qsizetype i = 0; i < request.size() && !big.closed(); i += chunk) {
                big.send(request.mid(i, chunk));
                QTest::qWait(1);
            }
            const HttpReply r = big.next();
            QCOMPARE(r.status, 431);
            QCOMPARE(r.header("connection"), QByteArray("close"));
            QVERIFY(big.waitClosed());
        }

        // A body past the limit.
        HttpClient body(web.port);
        body.send(getRequest("/api/state", "Content-Length: 100000\r\n", "POST"));
        QCOMPARE(body.next().status, 413);
        QVERIFY(body.waitClosed());

        // A request that never ends, a byte at a time (slowloris).
        HttpClient slow(web.port);
        QElapsedTimer t;
        t.start();
        for (char c : QByteArray("GET /api/state HTTP/1.1\r\nX-A: aaaaaaaaaaaaaaaaaaaaaaa")) {
            if (slow.closed()) break;
            slow.send(QByteArray(1, c));
            QTest::qWait(30);
        }
        const HttpReply timedOut = slow.next(3000);
        QCOMPARE(timedOut.status, 408);
        QVERIFY(slow.waitClosed(3000));
        QVERIFY(t.elapsed() < 3000);

        // An idle connection is closed.
        HttpClient idle(web.port);
        QVERIFY(idle.waitClosed(3000));
        QCOMPARE(idle.got, QByteArray());

        // More connections than the cap: the one too many is told so and closed.
        QVERIFY(QTest::qWaitFor([&] { return guard.openConnections() == 0; }, 3000));
        std::vector<std::unique_ptr<HttpClient>> clients;
        for (int i = 0; i < 4; ++i)
            clients.push_back(std::make_unique<HttpClient>(web.port));
        QVERIFY(QTest::qWaitFor([&] { return guard.openConnections() == 4; }, 3000));
        HttpClient extra(web.port);
        QCOMPARE(extra.next().status, 503);
        QVERIFY(extra.waitClosed());
        // The four still work.
        clients[0]->send(getRequest("/api/state"));
        QCOMPARE(clients[0]->next().status, 200);
        QVERIFY(guard.refused() >= 1);
        clients.clear();
        QVERIFY(QTest::qWaitFor([&] { return guard.openConnections() == 0; }, 3000));
        QCOMPARE(fetch(web.port, getRequest("/api/state")).status, 200);
    }

    void aClientThatNeverReadsIsCutOff() {
        WebRig web(quickLimits());
        const auto& guard = web.server->connections();
        QTcpSocket greedy;
        greedy.setReadBufferSize(1); // takes (almost) nothing of what comes
        greedy.connectToHost(QHostAddress::LocalHost, web.port);
        QVERIFY(greedy.waitForConnected(3000));
        QByteArray requests;
        for (int i = 0; i < 200; ++i)
            requests += getRequest("/dygraph.min.js");
        greedy.write(requests);
        greedy.flush();
        QVERIFY(QTest::qWaitFor([&] { return guard.openConnections() == 1; }, 3000));
        QVERIFY2(QTest::qWaitFor([&] { return guard.openConnections() == 0; }, 10000),
                 "a connection whose answers pile up is ended");
        QVERIFY(guard.cutOff() >= 1);
    }

    void garbageIsAnsweredNotCrashedOn() {
        WebRig web(quickLimits());
        const QByteArray garbage[] = {
            "\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03 TLS hello\r\n\r\n",
            "GET\r\n\r\n",
            "GET / HTTP/9.9\r\n\r\n",
            "GET / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
            "GET / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n",
            QByteArray("GET /\0 HTTP/1.1\r\n\r\n", 20),
            "GET /" + QByteArray(1500, '%') + " HTTP/1.1\r\n\r\n",
            "GET /api/history?slot=" + QByteArray(1500, '9') + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n",
        };
        for (const QByteArray& g : garbage) {
            HttpClient client(web.port);
            client.send(g);
            const HttpReply r = client.next(3000);
            QVERIFY2(r.status == 0 || r.status >= 400, g.left(30).toHex().constData());
            QVERIFY2(client.waitClosed(3000) || r.status == 400, g.left(30).toHex().constData());
        }
        QCOMPARE(fetch(web.port, getRequest("/api/state")).status, 200);
    }

    void startsAsTheConfigurationSays() {
        {
            StationRig none(QStringLiteral("PORT=127.0.0.1:1\r\n"));
            QVERIFY(!web::startWebView(none.station));
            QVERIFY(!none.logged(QStringLiteral("web view")));
        }
        WebRig first;
        QVERIFY(first.rig.logged(QStringLiteral("web view on http://127.0.0.1:") + QString::number(first.port) +
                                 QStringLiteral("/")));
        QVERIFY(!first.rig.logged(QStringLiteral("open to the network")));
        StationRig taken(QStringLiteral("PORT=127.0.0.1:1\r\nWEB=127.0.0.1:") + QString::number(first.port) +
                         QStringLiteral("\r\n"));
        QVERIFY(!web::startWebView(taken.station));
        QVERIFY(taken.logged(QStringLiteral("web view cannot listen on 127.0.0.1:") + QString::number(first.port)));
        StationRig open(QStringLiteral("PORT=127.0.0.1:1\r\nWEB=0.0.0.0:0\r\n"));
        const auto server = web::startWebView(open.station);
        QVERIFY(server);
        QVERIFY(open.logged(QStringLiteral("web view open to the network on http://0.0.0.0:")));
        // Any name reaches a station that is open to the network.
        QCOMPARE(fetch(server->port(), "GET /api/state HTTP/1.1\r\nHost: station.example\r\n\r\n").status, 200);
        StationRig bad(QStringLiteral("PORT=127.0.0.1:1\r\nWEB=127.0.0.1\r\n"));
        QVERIFY(bad.error);
        QCOMPARE(bad.error->number, 5);
    }
};

QTEST_GUILESS_MAIN(WebServerTest)
#include "web_server_test.moc"
