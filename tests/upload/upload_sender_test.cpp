// One server's sender against servers of the test's own on 127.0.0.1 that answer
// as a script says: what is delivered, retried, given up, and what the log says.

#include "upload/upload_sender.h"

#include <QNetworkAccessManager>
#include <QtTest>

#include <algorithm>

#include "base/system_clock.h"
#include "support/scripted_http_server.h"
#include "upload/memory_backlog.h"

using namespace varne4;
using Server = test::ScriptedHttpServer;

namespace {

// A sender on a memory backlog, and everything it reports, in order.
struct Rig {
    explicit Rig(const QByteArray& url, RetryPolicy policy = quick()) : sender(UploadServer::Server, clock, &network) {
        sender.setUrl(QUrl(QString::fromLatin1(url)));
        sender.setTimeoutMs(1000);
        sender.setPolicy(policy);
        sender.setJitter([] { return 0.5; }); // no jitter: waits come out exact
        sender.setBacklogs({&backlog});
        QObject::connect(&sender, &UploadSender::status, [this](const QString& t) { entries << t; });
        QObject::connect(&sender, &UploadSender::statusRaw, [this](const QString& t) { entries << "raw: " + t; });
        QObject::connect(&sender, &UploadSender::postOk, [this] { ++postOk; });
    }
    // Back-off in tens of milliseconds, so that retries happen within a test.
    static RetryPolicy quick() {
        RetryPolicy p;
        p.firstBackoffMs = 40;
        p.lastBackoffMs = 160;
        return p;
    }
    static RetryPolicy once() {
        RetryPolicy p = quick();
        p.retry = false;
        return p;
    }
    void add(const std::string& body, std::int64_t frameId = 0) {
        backlog.add(body, frameId, unixMillis(clock.utcNow()));
        sender.wake();
    }
    // Until nothing waits any more (everything sent or given up).
    bool drained(int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (backlog.waiting() > 0 || sender.busy()) {
            if (t.elapsed() > timeoutMs) return false;
            QTest::qWait(10);
        }
        return true;
    }
    SystemClock clock;
    QNetworkAccessManager network;
    MemoryBacklog backlog;
    UploadSender sender;
    QStringList entries;
    int postOk = 0;
};

QList<QByteArray> bodiesOf(const Server& server) {
    QList<QByteArray> out;
    for (const auto& r : server.requests())
        out << r.body;
    return out;
}

} // namespace

class UploadSenderTest : public QObject {
    Q_OBJECT

private slots:
    void everyBodyGoesOutOnceInOrderUnchanged() {
        Server server;
        server.setFallback(Server::status(201, "Created"));
        Rig rig(server.url());
        // Bytes a form encoder would have escaped must arrive exactly as given.
        QList<QByteArray> sent{"noradID=99931&frame=A2 82&latitude=52,5", QByteArray("x=\xC3\xA9&y=%20\r\n\0z", 14)};
        for (int i = 0; i < 100; ++i)
            sent << "frame=" + QByteArray::number(i);
        for (const QByteArray& b : sent)
            rig.add(b.toStdString());
        QVERIFY(rig.drained(30000));
        QCOMPARE(bodiesOf(server), sent);
        QCOMPARE(rig.postOk, sent.size());
        for (const auto& r : server.requests()) {
            QCOMPARE(r.method, QByteArray("POST"));
            QCOMPARE(r.head.toLower().count("\ncontent-type:"), 1);
            QVERIFY(r.head.contains("\r\nContent-Type: application/x-www-form-urlencoded\r\n"));
        }
    }

    // One answer to one frame each, sent once: what it counts, what the log says.
    void everyOutcomeIsJudgedAndLogged_data() {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("postOk");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<bool>("warned");
        QTest::newRow("200 counts") << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok") << 1
                                    << "HTTP/1.1 200 OK Content-Length: 2 " << false;
        QTest::newRow("404 with 1200 bytes does not")
            << QByteArray("HTTP/1.1 404 Not Found\r\nContent-Length: 1200\r\n\r\n" + QByteArray(1200, 'x')) << 0
            << "HTTP/1.1 404 Not Found Content-Length: 1200 " << false;
        QTest::newRow("401 warns") << QByteArray("HTTP/1.1 401 Unauthorized\r\nContent-Length: 0\r\n\r\n") << 0
                                   << "HTTP/1.1 401 Unauthorized Content-Length: 0 " << true;
        // Qt files these under errors of the protocol and of a proxy; they are answers all the same.
        QTest::newRow("400 is an answer") << QByteArray("HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n") << 0
                                          << "HTTP/1.1 400 Bad Request Content-Length: 0 " << false;
        QTest::newRow("407 warns") << QByteArray(
                                          "HTTP/1.1 407 Proxy Authentication Required\r\nContent-Length: 0\r\n\r\n")
                                   << 0 << "HTTP/1.1 407 Proxy Authentication Required Content-Length: 0 " << true;
        QTest::newRow("answer cut off after its status")
            << QByteArray("HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n0123") << 0 << " 0: Connection closed" << false;
    }

    void everyOutcomeIsJudgedAndLogged() {
        QFETCH(QByteArray, answer);
        QFETCH(int, postOk);
        QFETCH(QString, entry);
        QFETCH(bool, warned);
        Server server;
        const bool cut = entry.startsWith(QLatin1String(" 0"));
        server.script({cut ? Server::answerAndClose(answer) : Server::answer(answer)});
        Rig rig(server.url(), Rig::once());
        rig.add("noradID=99931");
        QVERIFY(rig.drained());
        QCOMPARE(rig.postOk, postOk);
        QVERIFY2(rig.entries.value(0).startsWith(entry), qPrintable(rig.entries.value(0)));
        QCOMPARE(rig.entries.size(), 1 + int(warned));
        QVERIFY(!warned || rig.entries.value(1) == "raw: Access is denied. Try adding a Username and Password");
    }

    // Servers that answer in ways meant to fool or hold the sender. Each row is one
    // server's answer to one frame sent once, and what must come of it.
    void hostileServersNeitherFoolNorHoldTheSender() {
        Server elsewhere; // where redirects point: it must never see the frame
        const QByteArray location = "Location: " + elsewhere.url("/stolen") + "\r\n";
        const struct {
            const char* behaviour;
            Server::Step answer;
            int postOk;
            QStringList shown;  // in the status entry
            QStringList hidden; // never in any entry, nor a raw control byte
        } cases[] = {
            {"301 is not followed",
             Server::status(301, "Moved Permanently", location),
             0,
             {" 0: redirect not followed, frame not delivered: HTTP/1.1 301", QString::fromLatin1(location.trimmed())}},
            {"302 is not followed", Server::status(302, "Found", location), 0, {"HTTP/1.1 302 Found", "Location: "}},
            {"303 is not followed", Server::status(303, "See Other", location), 0, {"HTTP/1.1 303"}},
            {"307 is not followed", Server::status(307, "Temporary Redirect", location), 0, {"HTTP/1.1 307"}},
            {"308 is not followed", Server::status(308, "Permanent Redirect", location), 0, {"HTTP/1.1 308"}},
            {"a trickled answer meets the deadline",
             Server::trickle("HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n", 100),
             0,
             {" 0: Transfer timed out after 1000 ms"}},
            {"an endless body is not waited for",
             Server::endlessBody(),
             1,
             {"HTTP/1.1 200 OK ", "Transfer-Encoding: chunked"}},
            {"control bytes are shown, not obeyed",
             Server::status(500, "Oops\x1b[2J",
                            "X-Note: a\x07"
                            "b\x7f\r\n"),
             0,
             {"HTTP/1.1 500 Oops\\x1b[2J X-Note: a\\x07b\\x7f "}},
            {"cookie values stay secret",
             Server::status(200, "OK", "Set-Cookie: session=SECRET; Path=/\r\nSet-Cookie: id=XYZ\r\n"),
             1,
             {"Set-Cookie: session=*** id=*** "},
             {"SECRET", "XYZ", "Path"}},
        };
        for (const auto& c : cases) {
            Server server;
            server.script({c.answer});
            Rig rig(server.url(), Rig::once());
            rig.add("noradID=99931&frame=A2");
            // Well within the test's patience: nothing holds a transfer past its deadline.
            QVERIFY2(rig.drained(6000), c.behaviour);
            QCOMPARE(rig.postOk, c.postOk);
            QCOMPARE(rig.entries.size(), 1);
            for (const QString& part : c.shown)
                QVERIFY2(rig.entries[0].contains(part), qPrintable(QLatin1String(c.behaviour) + ": " + rig.entries[0]));
            for (const QString& part : c.hidden)
                QVERIFY2(!rig.entries[0].contains(part), c.behaviour);
            QVERIFY2(std::none_of(rig.entries[0].begin(), rig.entries[0].end(),
                                  [](QChar ch) { return ch < u' ' || ch == u'\x7f'; }),
                     c.behaviour);
            QCOMPARE(server.requests().size(), 1);
            QVERIFY2(server.endlessBytesSent() < 4 * 1024 * 1024, c.behaviour);
        }
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void unusableAddressesAreSaidWithoutTheirPassword_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("entry");
        QTest::newRow("empty") << QString() << " 0: no server address";
        QTest::newRow("not http") << "ftp://alice:s3cret@example.org/t"
                                  << " 0: invalid server address: ftp://alice@example.org/t";
    }

    void unusableAddressesAreSaidWithoutTheirPassword() {
        QFETCH(QString, url);
        QFETCH(QString, entry);
        Rig rig(url.toLatin1());
        rig.add("x");
        QVERIFY(rig.drained());
        QCOMPARE(rig.entries, QStringList{entry}); // given up at once, not retried
    }

    // Store and forward: what a server does not take is tried again, oldest first,
    // until it is taken; what it refuses for itself is given up.
    void failedTransfersAreRetriedUntilDelivered() {
        Server server;
        server.script({Server::status(500, "Internal Server Error"), Server::status(503, "Unavailable"),
                       Server::status(429, "Too Many Requests"), Server::status(408, "Request Timeout"), Server::hang(),
                       Server::status(302, "Found", "Location: /x\r\n"), Server::status(404, "Not Found")});
        server.setFallback(Server::status(201, "Created"));
        Rig rig(server.url());
        for (const char* body : {"a", "b", "c"})
            rig.add(body);
        QVERIFY(rig.drained(20000));
        // The scripted failures took the first seven requests, the 404 the seventh: its
        // body is given up, the other two got through once each.
        const QList<QByteArray> bodies = bodiesOf(server);
        QCOMPARE(bodies.size(), 9);
        const QList<QByteArray> delivered = bodies.mid(7);
        QVERIFY(delivered[0] != delivered[1]);
        QVERIFY(!delivered.contains(bodies[6]));
        QCOMPARE(rig.postOk, 2);
        QCOMPARE(rig.entries.filter("given up: the server refused it (404)").size(), 1);
        // Three failures in a row let the server rest.
        QVERIFY(!rig.entries.filter("failed 3 times in a row: next attempt in").isEmpty());
    }

    void aDeadServerIsLeftAloneForGrowingRestsThenGetsEverything() {
        // Port 1: nothing listens there. A port freed by a server of our own could be taken by
        // another program's server meanwhile, and take the frames.
        Rig rig("http://127.0.0.1:1/t");
        for (int i = 0; i < 20; ++i)
            rig.add("frame=" + std::to_string(i));
        QTRY_VERIFY_WITH_TIMEOUT(rig.entries.filter("in a row").size() >= 3, 5000);
        // Not one refusal per frame: after the third in a row, each refusal brings a rest.
        const qsizetype rests = rig.entries.filter("in a row").size();
        QCOMPARE(rig.entries.filter(" 0: Connection refused").size(), rests + 2);
        // The server is back: everything goes, each once. (Not strictly oldest first: an upload
        // that failed more often waits longer before its next attempt.)
        Server server;
        server.setFallback(Server::status(200, "OK"));
        rig.sender.setUrl(QUrl(QString::fromLatin1(server.url())));
        QVERIFY(rig.drained(20000));
        QList<QByteArray> bodies = bodiesOf(server), expected;
        for (int i = 0; i < 20; ++i)
            expected << "frame=" + QByteArray::number(i);
        std::sort(bodies.begin(), bodies.end());
        std::sort(expected.begin(), expected.end());
        QCOMPARE(bodies, expected);
        QCOMPARE(rig.postOk, 20);
    }

    void uploadsOlderThanTheirMaximumAgeAreGivenUp() {
        Server server;
        RetryPolicy policy = Rig::quick();
        policy.maxAgeMs = 0;
        Rig rig(server.url(), policy);
        // A long backlog past its age (a station that was off for weeks): the event loop
        // gets its turns while it is given up, so the window and the intake go on.
        const int old = 5000;
        for (int i = 0; i < old; ++i)
            rig.backlog.add("old", 7 + i, unixMillis(rig.clock.utcNow()) - 1000);
        int turns = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { turns += rig.entries.size() < old; });
        tick.start(0);
        rig.sender.wake();
        QVERIFY(rig.drained());
        QVERIFY(server.requests().isEmpty());
        QCOMPARE(rig.entries.size(), old);
        QVERIFY2(turns > 10, qPrintable(QString::number(turns)));
        QVERIFY2(rig.entries[0].startsWith("upload of frame 7 to the server given up: waiting since "),
                 qPrintable(rig.entries[0]));
        QVERIFY(rig.entries[0].endsWith(" UTC, longer than UPLOAD_MAX_AGE"));
    }

    void aFullMemoryBacklogDropsItsOldest() {
        MemoryBacklog backlog(3);
        int dropped = 0;
        backlog.setDroppedListener([&dropped] { ++dropped; });
        for (const char* b : {"b1", "b2", "b3", "b4", "b5"})
            backlog.add(b, 0, 0);
        QStringList left;
        for (const auto& job : backlog.due(0, 0, 10))
            left << QString::fromStdString(job.body);
        QCOMPARE(left, (QStringList{"b3", "b4", "b5"}));
        QCOMPARE(dropped, 2);
    }

    void stopEndsTheTransferAndKeepsItsUploadWaiting() {
        Server server;
        server.script({Server::hang()});
        Rig rig(server.url());
        rig.sender.setTimeoutMs(60000);
        rig.add("stuck");
        rig.add("waiting");
        QTRY_COMPARE(server.requests().size(), 1);
        rig.sender.stop();
        QVERIFY(!rig.sender.busy());
        QCOMPARE(rig.backlog.waiting(), 2);
        // Woken again, it sends both, the interrupted one first.
        server.setFallback(Server::status(200, "OK"));
        rig.sender.wake();
        QVERIFY(rig.drained());
        QCOMPARE(bodiesOf(server).mid(1), (QList<QByteArray>{"stuck", "waiting"}));
    }
};

QTEST_GUILESS_MAIN(UploadSenderTest)
#include "upload_sender_test.moc"
