// The upload queue against a small HTTP server of the test's own on 127.0.0.1.

#include "upload/upload_queue.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include "support/scripted_http_server.h"

using namespace varne4;

namespace {

// Answers by path; "/silent" never answers. "/cut" and "/stalled" send a good status, then
// the answer stops: the connection closes, or nothing more comes.
const QHash<QByteArray, QByteArray> kAnswers{
    {"/ok", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
    {"/created", "HTTP/1.1 201 Created\r\nContent-Length: 0\r\n\r\n"},
    {"/auth", "HTTP/1.1 401 Unauthorized\r\nWWW-Authenticate: Basic realm=\"s\"\r\nContent-Length: 0\r\n\r\n"},
    {"/missing", "HTTP/1.1 404 Not Found\r\nContent-Length: 1200\r\n\r\n" + QByteArray(1200, 'x')},
    {"/bad", "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n"},
    {"/proxy", "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic\r\nContent-Length: 0\r\n\r\n"},
    {"/cut", "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n0123456789"},
    {"/stalled", "HTTP/1.1 200 OK\r\nContent-Length: 64\r\n\r\n0123456789"}};

struct Request {
    QByteArray path, head, body; // head: request line and header lines, each ending in CR LF
};

// A queue, a small HTTP server of the test's own for it (keeping connections open as
// HTTP/1.1 clients expect), and everything the queue reports in the order it reported it.
struct Rig {
    Rig(const QString& server, const QString& backup) {
        QObject::connect(&http, &QTcpServer::newConnection, [this] {
            while (QTcpSocket* socket = http.nextPendingConnection())
                QObject::connect(socket, &QTcpSocket::readyRead, [this, socket] { take(socket); });
        });
        http.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&queue, &UploadQueue::status, [this](const QString& t) { events << t; });
        QObject::connect(&queue, &UploadQueue::statusRaw, [this](const QString& t) { events << "raw: " + t; });
        QObject::connect(&queue, &UploadQueue::postOk, [this] { ++postOk; });
        QObject::connect(&queue, &UploadQueue::idle, [this] { ++idle; });
        queue.setTimeoutMs(500);
        queue.setServers(url(server), url(backup));
    }
    QString url(const QString& path) const {
        return path.startsWith('/') ? QStringLiteral("http://127.0.0.1:%1%2").arg(http.serverPort()).arg(path) : path;
    }
    void take(QTcpSocket* socket) {
        static const QRegularExpression kLength("\ncontent-length: *(\\d+)", QRegularExpression::CaseInsensitiveOption);
        QByteArray& buffer = buffers[socket];
        buffer += socket->readAll();
        for (qsizetype headEnd; (headEnd = buffer.indexOf("\r\n\r\n")) >= 0;) {
            const QByteArray head = buffer.left(headEnd + 2);
            const qsizetype length = kLength.match(QString::fromLatin1(head)).captured(1).toLongLong();
            if (buffer.size() < headEnd + 4 + length) return;
            const QList<QByteArray> requestLine = head.left(head.indexOf('\r')).split(' ');
            QVERIFY(requestLine.value(0) == "POST");
            requests.append({requestLine.value(1), head, buffer.mid(headEnd + 4, length)});
            buffer.remove(0, headEnd + 4 + length);
            socket->write(kAnswers.value(requests.last().path));
            if (requests.last().path == "/cut") socket->disconnectFromHost();
        }
    }
    // A real event loop: QTRY_* sleeps between its passes, which would slow every transfer.
    bool runToIdle(int timeoutMs = 5000) {
        const int before = idle;
        return QSignalSpy(&queue, &UploadQueue::idle).wait(timeoutMs) && idle == before + 1;
    }
    QList<QByteArray> bodies() const {
        QList<QByteArray> out;
        for (const Request& r : requests)
            out << r.body;
        return out;
    }
    QTcpServer http;
    QHash<QTcpSocket*, QByteArray> buffers;
    QList<Request> requests;
    UploadQueue queue;
    QStringList events;
    int postOk = 0, idle = 0;
};

} // namespace

class UploadQueueTest : public QObject {
    Q_OBJECT

private slots:
    void everyBodyGoesToServerThenBackupInOrderUnchanged() {
        Rig rig("/ok", "/created");
        // Bytes a form encoder would have escaped must arrive exactly as given.
        QList<QByteArray> sent{
            "noradID=99931&frame=A2 82&latitude=52,5", QByteArray("x=\xC3\xA9&y=%20\r\n\0z", 14), {}};
        for (int i = 0; i < 100; ++i)
            sent << "frame=" + QByteArray::number(i);
        for (const QByteArray& b : sent)
            rig.queue.enqueue(b.toStdString());
        QVERIFY(rig.runToIdle(30000));

        QCOMPARE(rig.requests.size(), 2 * sent.size());
        for (int i = 0; i < rig.requests.size(); ++i) {
            const Request& r = rig.requests[i];
            QCOMPARE(r.path, QByteArray(i % 2 == 0 ? "/ok" : "/created"));
            QCOMPARE(r.body, sent[i / 2]);
            QCOMPARE(r.head.toLower().count("\ncontent-type:"), 1);
            QVERIFY(r.head.contains("\nContent-Type: application/x-www-form-urlencoded\r\n"));
        }
    }

    void everyOutcomeIsJudgedAndLogged_data() {
        QTest::addColumn<QString>("server");
        QTest::addColumn<int>("postOk");
        QTest::addColumn<QString>("entryStart");
        QTest::addColumn<bool>("warned");

        QTest::newRow("200 counts") << "/ok" << 1 << "HTTP/1.1 200 OK Content-Length: 2 " << false;
        QTest::newRow("201 counts") << "/created" << 1 << "HTTP/1.1 201 Created Content-Length: 0 " << false;
        QTest::newRow("404 with 1200 bytes does not")
            << "/missing" << 0 << "HTTP/1.1 404 Not Found Content-Length: 1200 " << false;
        QTest::newRow("401 warns") << "/auth" << 0 << "HTTP/1.1 401 Unauthorized WWW-Authenticate: " << true;
        // Qt files these under errors of the protocol and of a proxy; they are answers all the same.
        QTest::newRow("400 is an answer") << "/bad" << 0 << "HTTP/1.1 400 Bad Request Content-Length: 0 " << false;
        QTest::newRow("407 warns") << "/proxy" << 0
                                   << "HTTP/1.1 407 Proxy Authentication Required Proxy-Authenticate: " << true;
        // Without an answer the backup ("/ok") is still tried.
        QTcpServer probe; // a port with nothing listening
        probe.listen(QHostAddress::LocalHost, 0);
        QTest::newRow("refused") << QStringLiteral("http://127.0.0.1:%1/x").arg(probe.serverPort()) << 1
                                 << " 0: Connection refused" << false;
        QTest::newRow("no answer within the time-out")
            << "/silent" << 1 << " 0: Transfer timed out after 500 ms" << false;
        QTest::newRow("answer cut off after its status") << "/cut" << 1 << " 0: Connection closed" << false;
        QTest::newRow("answer stalled after its status")
            << "/stalled" << 1 << " 0: Transfer timed out after 500 ms" << false;
        QTest::newRow("empty server") << "" << 1 << " 0: no server address" << false;
        QTest::newRow("not http") << "file:///tmp/x" << 1 << " 0: invalid server address" << false;
    }

    void everyOutcomeIsJudgedAndLogged() {
        QFETCH(QString, server);
        QFETCH(int, postOk);
        QFETCH(QString, entryStart);
        QFETCH(bool, warned);

        const bool answered = entryStart.startsWith(QLatin1String("HTTP"));
        Rig rig(server, answered ? QString() : QStringLiteral("/ok"));
        rig.queue.enqueue("noradID=99931");
        QVERIFY(rig.runToIdle(10000));
        QCOMPARE(rig.postOk, postOk);
        // The first entry on one line; a credentials demand adds the raw warning; a failure, the backup's header.
        QVERIFY2(rig.events.value(0).startsWith(entryStart), qPrintable(rig.events.value(0)));
        QCOMPARE(rig.events.size(), 1 + int(warned || !answered));
        QVERIFY(!warned || rig.events.value(1) == "raw: Access is denied. Try adding a Username and Password");
        // A transfer with an answer runs through all states; a failure ends in one error, reached without a
        // response. A cut-off answer may have shown its status arriving; it still ends in one error.
        const QStringList done{"icConnecting",        "icRequesting",       "icRequestSent",
                               "icReceivingResponse", "icResponseReceived", "icResponseCompleted"};
        const QStringList states = rig.queue.states(), failed = states.mid(0, states.size() - done.size());
        QCOMPARE(states.mid(failed.size()), done);
        QVERIFY(answered ? failed.isEmpty() : failed.count("icError") == 1 && failed.last() == "icError");
    }

    void fullQueueDropsOldestWaitingBody() {
        Rig rig("/ok", {});
        rig.queue.setMaxQueued(3);
        for (const char* b : {"b1", "b2", "b3", "b4", "b5"})
            rig.queue.enqueue(b);
        QVERIFY(rig.runToIdle());
        QCOMPARE(rig.bodies(), (QList<QByteArray>{"b3", "b4", "b5"}));
        QCOMPARE(rig.events.filter("upload queue full").size(), 2);
    }

    void cancelAllAbortsAndForgets() {
        Rig rig("/silent", "/ok");
        rig.queue.setTimeoutMs(60000);
        rig.queue.enqueue("stuck");
        rig.queue.enqueue("waiting");
        QTRY_COMPARE(rig.requests.size(), 1);
        rig.queue.cancelAll();
        QVERIFY(!rig.queue.busy());
        QCOMPARE(rig.idle, 1);
        // What did not go out is said, once; an idle queue has nothing to say.
        QCOMPARE(rig.events, QStringList{"uploads cancelled: 2 frame(s) not sent to both servers"});
        rig.queue.cancelAll();
        QCOMPARE(rig.events.size(), 1);

        // Nothing of the cancelled work goes out later; new work still does.
        rig.queue.setServers(rig.url("/ok"), QString());
        rig.queue.enqueue("after");
        QVERIFY(rig.runToIdle());
        QCOMPARE(rig.bodies(), (QList<QByteArray>{"stuck", "after"}));
    }

    // Servers that answer in ways meant to fool or hold the queue. Each row is one
    // server's answer to one frame, and what must come of it.
    void hostileServersNeitherFoolNorHoldTheQueue() {
        using Server = test::ScriptedHttpServer;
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
            UploadQueue queue;
            QStringList entries;
            int postOk = 0;
            QObject::connect(&queue, &UploadQueue::status, [&](const QString& t) { entries << t; });
            QObject::connect(&queue, &UploadQueue::postOk, [&] { ++postOk; });
            queue.setTimeoutMs(1000);
            queue.setServers(QString::fromLatin1(server.url()), QString());
            queue.enqueue("noradID=99931&frame=A2");
            // Well within the test's patience: nothing holds a transfer past its deadline.
            QVERIFY2(QSignalSpy(&queue, &UploadQueue::idle).wait(3000), c.behaviour);
            QCOMPARE(postOk, c.postOk);
            QCOMPARE(entries.size(), 1);
            for (const QString& part : c.shown)
                QVERIFY2(entries[0].contains(part), qPrintable(QLatin1String(c.behaviour) + ": " + entries[0]));
            for (const QString& part : c.hidden)
                QVERIFY2(!entries[0].contains(part), c.behaviour);
            QVERIFY2(
                std::none_of(entries[0].begin(), entries[0].end(), [](QChar ch) { return ch < u' ' || ch == u'\x7f'; }),
                c.behaviour);
            QCOMPARE(server.requests().size(), 1);
            QCOMPARE(server.requests()[0].method, QByteArray("POST"));
            QVERIFY2(server.endlessBytesSent() < 4 * 1024 * 1024, c.behaviour);
        }
        QVERIFY(elsewhere.requests().isEmpty());
    }

    void anInvalidServerAddressIsLoggedWithoutItsPassword() {
        UploadQueue queue;
        QStringList entries;
        QObject::connect(&queue, &UploadQueue::status, [&](const QString& t) { entries << t; });
        queue.setServers(QStringLiteral("ftp://alice:s3cret@example.org/t"), QString());
        queue.enqueue("x");
        QVERIFY(QSignalSpy(&queue, &UploadQueue::idle).wait(2000));
        QCOMPARE(entries, QStringList{" 0: invalid server address: ftp://alice@example.org/t"});
    }
};

QTEST_GUILESS_MAIN(UploadQueueTest)
#include "upload_queue_test.moc"
