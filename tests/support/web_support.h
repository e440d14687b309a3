#pragma once
// What the web view's tests share: a station with its web view on a free loopback
// port, and a raw HTTP client that waits on the event loop the server runs on.

#include <QTcpSocket>
#include <QTest>

#include <map>
#include <memory>

#include "support/qt_support.h"
#include "web/web_view.h"

namespace varne4::test {

struct HttpReply {
    int status = 0;                           // 0: no whole answer came
    std::map<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
    QByteArray header(const QByteArray& name) const {
        const auto it = headers.find(name);
        return it == headers.end() ? QByteArray() : it->second;
    }
};

// The first whole answer at the start of `raw`, and how many bytes it took (0: none yet).
inline qsizetype takeReply(const QByteArray& raw, HttpReply& reply, bool head = false) {
    const qsizetype end = raw.indexOf("\r\n\r\n");
    if (end < 0) return 0;
    const QList<QByteArray> lines = raw.left(end).split('\n');
    HttpReply r;
    r.status = lines.front().split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const qsizetype colon = lines[i].indexOf(':');
        if (colon > 0) r.headers[lines[i].left(colon).trimmed().toLower()] = lines[i].mid(colon + 1).trimmed();
    }
    const qsizetype length = head || r.status == 304 ? 0 : r.header("content-length").toLongLong();
    if (raw.size() < end + 4 + length) return 0;
    r.body = raw.mid(end + 4, length);
    reply = r;
    return end + 4 + length;
}

// One client connection; waits by running the event loop, so a server in the same
// thread answers meanwhile.
struct HttpClient {
    explicit HttpClient(quint16 port) {
        QObject::connect(&socket, &QTcpSocket::readyRead, [this] { got += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
        socket.waitForConnected(3000);
    }
    void send(const QByteArray& bytes) {
        socket.write(bytes);
        socket.flush();
    }
    // The next whole answer, or status 0 after `ms`.
    HttpReply next(int ms = 5000, bool head = false) {
        HttpReply r;
        (void)QTest::qWaitFor([&] { return takeReply(got, r, head) > 0 || closed(); }, ms);
        if (const qsizetype used = takeReply(got, r, head); used > 0) got.remove(0, used);
        return r;
    }
    bool waitClosed(int ms = 5000) {
        return QTest::qWaitFor([&] { return closed(); }, ms);
    }
    bool closed() const { return socket.state() == QAbstractSocket::UnconnectedState; }
    QTcpSocket socket;
    QByteArray got;
};

inline QByteArray getRequest(const QByteArray& target, const QByteArray& extra = {}, const QByteArray& method = "GET") {
    return method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extra + "\r\n";
}

// One request on a new connection.
inline HttpReply fetch(quint16 port, const QByteArray& request, bool head = false) {
    HttpClient client(port);
    client.send(request);
    return client.next(5000, head);
}

// A station with known settings (a password in the server's address among them)
// and its web view.
struct WebRig {
    explicit WebRig(const web::WebLimits& limits = {}, const QString& extra = {})
        : rig(QStringLiteral("PORT=127.0.0.1:1\r\nMYCALL=OK1ABC\r\nSERVER=http://op:secret@127.0.0.1:1/t\r\n"
                             "WEB=127.0.0.1:0\r\n") +
              extra) {
        server = web::startWebView(rig.station, limits);
        if (server) port = server->port();
    }
    StationRig rig;
    std::unique_ptr<web::WebServer> server;
    quint16 port = 0;
};

} // namespace varne4::test
