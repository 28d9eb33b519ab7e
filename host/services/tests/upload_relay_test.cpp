/*
 * Drives an UploadRelay over raw sockets, with a local HTTP server playing the storage that
 * receives the resulting form post. Each test starts a relay, opens tickets for a prepared form
 * and an announced size, sends hand-built request heads to it and checks both the relay's answer
 * and what the storage recorded. Raw sockets let a test send malformed heads, pause in the middle
 * of a body or drop the connection. Running transfers are also reached by id, through
 * cancel_transfer.
 */
#include "parlint/services/upload_relay.h"
#include "http_server.h"

#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <mutex>

using namespace parlint::services;
using parlint::test::HttpRequest;
using parlint::test::HttpResponse;
using parlint::test::HttpServer;
using parlint::test::waitFor;

namespace {

const QString kPage = QStringLiteral("app://parlint");

struct RawResponse {
  // Stays 0 when the connection closes without a complete response head, so such a case fails any
  // status check.
  int status = 0;
  QMap<QByteArray, QByteArray> headers;  // lower-case names
  QByteArray body;
};

// One request as the page's engine would send it, over a socket of its own; `body` is sent after
// the head (none when empty). Returns what came back once the relay closed the connection.
// `midway` runs after `sendFirst` bytes of the body, with the connection still open.
RawResponse exchange(const QUrl& relay, const QByteArray& head, const QByteArray& body = {}, qsizetype sendFirst = -1,
                     const std::function<void(QTcpSocket&)>& midway = {}) {
  QTcpSocket socket;
  socket.connectToHost(relay.host(), relay.port());
  EXPECT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
  socket.write(head);
  // A negative sendFirst means no pause: the whole body is queued at once.
  if (sendFirst < 0) {
    socket.write(body);
  } else {
    socket.write(body.left(sendFirst));
    // Once the write buffer is empty the first part has left this socket, so midway acts on an
    // upload that is really under way.
    EXPECT_TRUE(waitFor([&] { return socket.bytesToWrite() == 0; }));
    if (midway) midway(socket);
    // midway may have aborted the socket, and then the rest is not written.
    if (socket.state() == QAbstractSocket::ConnectedState) socket.write(body.mid(sendFirst));
  }
  // The end of the answer is the relay closing the connection, not a Content-Length, so a
  // connection left open fails this wait.
  EXPECT_TRUE(waitFor([&] { return socket.state() == QAbstractSocket::UnconnectedState; }, 30000));
  const QByteArray all = socket.readAll();
  RawResponse out;
  const qsizetype end = all.indexOf("\r\n\r\n");
  if (end < 0) return out;
  // Splitting at the line feed leaves a carriage return on the lines, which trimmed() removes from
  // header values. The status is the second word of the first line: "HTTP/1.1 204 No Content"
  // gives 204.
  const QList<QByteArray> lines = all.left(end).split('\n');
  out.status = lines.value(0).split(' ').value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0) out.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
  }
  out.body = all.mid(end + 4);
  return out;
}

// Builds a head up to and including the blank line. A negative length leaves out Content-Length
// and an empty origin leaves out Origin; the lines in extra come without their line ends.
QByteArray requestHead(const QByteArray& method, const QUrl& target, qint64 length, const QList<QByteArray>& extra = {},
                       const QByteArray& origin = kPage.toUtf8()) {
  QByteArray head = method + ' ' + target.path(QUrl::FullyEncoded).toUtf8() +
                    " HTTP/1.1\r\nHost: " + target.host().toUtf8() + ':' + QByteArray::number(target.port()) + "\r\n";
  if (!origin.isEmpty()) head += "Origin: " + origin + "\r\n";
  if (length >= 0) head += "Content-Length: " + QByteArray::number(length) + "\r\n";
  for (const QByteArray& line : extra) head += line + "\r\n";
  return head + "\r\n";
}

// The file name holds non-ASCII letters and double quotes, so the encoding of both shows up in the
// posted body.
UploadForm formFor(const HttpServer& storage, const QString& path = QStringLiteral("/bucket")) {
  const auto form =
      prepare_upload_form(storage.url(path).toString(), {{"key", "uploads/big.bin"}}, "büyük \"dosya\".bin");
  EXPECT_TRUE(form.ok());
  return form.value();
}

// Repeatable content in which a lost or moved block is noticed. i * 7 alone would repeat every 256
// bytes; i / 251 shifts the pattern. Byte 251, for example, is 1757 + 1 = 1758, which is 222
// modulo 256.
QByteArray fileOf(qsizetype size) {
  QByteArray bytes(size, '\0');
  for (qsizetype i = 0; i < size; ++i) bytes[i] = char(i * 7 + i / 251);
  return bytes;
}

TEST(UploadRelay, StreamsThePagesBytesIntoTheFormPostAndAnswersOnlyThePage) {
  // One server plays both storages: /full answers 413, any other path 204.
  HttpServer storage([](const HttpRequest& r) { return HttpResponse{r.path == "/full" ? 413 : 204, {}}; });
  UploadRelay relay(kPage);
  ASSERT_TRUE(relay.listen());
  const QUrl origin(relay.origin());
  EXPECT_EQ(origin.host(), QStringLiteral("127.0.0.1"));
  EXPECT_GT(origin.port(), 0);

  const QByteArray file = fileOf(5 << 20);
  // Guards progress, which the hook appends to and the test reads, so the checks do not depend on
  // the thread that reports.
  std::mutex lock;
  QList<QPair<qint64, qint64>> progress;
  const TransferHooks hooks{"relay-ok", [&](qint64 done, qint64 total) {
                              std::lock_guard guard(lock);
                              progress.append({done, total});
                            }};
  // The size announced here is the Content-Length the later post has to carry.
  const auto ticket = relay.open_ticket(formFor(storage), file.size(), hooks);
  ASSERT_TRUE(ticket.ok()) << ticket.error().toStdString();
  const QUrl address(ticket.value());
  EXPECT_EQ(address.adjusted(QUrl::RemovePath).toString(), relay.origin());

  // A preflight with the ticket is answered for the page's origin and leaves the ticket usable.
  const RawResponse preflight = exchange(
      address, requestHead("OPTIONS", address, -1,
                           {"Access-Control-Request-Method: POST", "Access-Control-Request-Private-Network: true"}));
  EXPECT_EQ(preflight.status, 204);
  EXPECT_EQ(preflight.headers.value("access-control-allow-origin"), kPage.toUtf8());
  EXPECT_EQ(preflight.headers.value("access-control-allow-private-network"), "true");

  // The body goes in two halves with a pause between them: the form post is already under way.
  const RawResponse sent = exchange(address, requestHead("POST", address, file.size()), file, file.size() / 2);
  EXPECT_EQ(sent.status, 204);
  EXPECT_EQ(sent.headers.value("access-control-allow-origin"), kPage.toUtf8());
  // One request only: the preflight was answered by the relay itself and did not reach the
  // storage.
  ASSERT_EQ(storage.requests.size(), 1);
  const HttpRequest& posted = storage.requests.front();
  const QByteArray type = posted.headers.value("content-type");
  ASSERT_TRUE(type.startsWith("multipart/form-data; boundary="));
  const QByteArray boundary = type.mid(type.indexOf('=') + 1);
  // Compares the whole body byte for byte: the form field comes before the file, quotes in the
  // file name become %22 and its other letters stay UTF-8.
  EXPECT_EQ(posted.body, "--" + boundary +
                             "\r\nContent-Disposition: form-data; name=\"key\"\r\n\r\nuploads/big.bin\r\n--" +
                             boundary + "\r\nContent-Disposition: form-data; name=\"file\"; filename=\"" +
                             QStringLiteral("büyük %22dosya%22.bin").toUtf8() + "\"\r\n\r\n" + file + "\r\n--" +
                             boundary + "--\r\n");
  {
    std::lock_guard guard(lock);
    ASSERT_FALSE(progress.isEmpty());
    // Progress counts the whole multipart body, with boundaries and fields, not just the file's
    // bytes.
    EXPECT_EQ(progress.back(), qMakePair(qint64(posted.body.size()), qint64(posted.body.size())));
    for (qsizetype i = 1; i < progress.size(); ++i) EXPECT_GT(progress[i].first, progress[i - 1].first);
  }

  // The storage's refusal reaches the page as the upload's message.
  const auto full = relay.open_ticket(formFor(storage, "/full"), 3);
  ASSERT_TRUE(full.ok());
  const RawResponse refused = exchange(QUrl(full.value()), requestHead("POST", QUrl(full.value()), 3), "abc");
  // The storage's 413 is not passed on as it is: the page gets 502 with a readable message as the
  // body.
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(QString::fromUtf8(refused.body), QStringLiteral("Dosya boyutu izin verilen sınırı aşıyor."));
}

// Sends one request for each reason to refuse. The cases run in table order and share `live`, so
// their order matters: the refusals before "body larger than announced" must leave that ticket
// unspent, or that case would answer 403 instead of 413.
TEST(UploadRelay, RefusesAndClosesWhatLacksALiveTicketOrDoesNotMatchIt) {
  HttpServer storage([](const HttpRequest&) { return HttpResponse{204, {}}; });
  UploadRelay relay(kPage);
  ASSERT_TRUE(relay.listen());
  // With a lifetime of 0 ms, this relay's tickets are expired as soon as they are used.
  UploadRelay expiring(kPage, {}, std::chrono::milliseconds(0));
  ASSERT_TRUE(expiring.listen());
  // Each ticket announces 4 bytes; the size cases send a Content-Length of 5 or 3 against it.
  const auto ticketFor = [&](UploadRelay& r) { return QUrl(r.open_ticket(formFor(storage), 4).value()); };

  // A ticket used once, properly: the second use of it is refused.
  const QUrl used = ticketFor(relay);
  ASSERT_EQ(exchange(used, requestHead("POST", used, 4), "abcd").status, 204);
  ASSERT_EQ(storage.requests.size(), 1);
  // Drops the one proper post, so the count of 0 at the end speaks for the refused requests alone.
  storage.requests.clear();

  // Later cases assign a new ticket to this variable and the lambdas read it by reference. The
  // three variants below are copies of the first ticket's address and do not follow.
  QUrl live = ticketFor(relay);
  QUrl noTicket = live;
  noTicket.setPath(QStringLiteral("/upload/"));
  QUrl wrongTicket = live;
  QString wrongPath = live.path();
  // Changes just the last character, to one sure to differ: 'A' becomes 'B', anything else becomes
  // 'A'.
  wrongPath.back() = wrongPath.back() == u'A' ? u'B' : u'A';
  wrongTicket.setPath(wrongPath);
  QUrl elsewhere = live;
  elsewhere.setPath(QStringLiteral("/other") + live.path());

  struct Case {
    const char* name;
    std::function<QByteArray()> head;  // called once, in order: a case may open its own ticket
    int status;
  };
  const QList<Case> cases{
      {"no ticket", [&] { return requestHead("POST", noTicket, 4); }, 403},
      {"wrong ticket", [&] { return requestHead("POST", wrongTicket, 4); }, 403},
      {"reused ticket", [&] { return requestHead("POST", used, 4); }, 403},
      {"outside the upload path", [&] { return requestHead("POST", elsewhere, 4); }, 403},
      {"another origin", [&] { return requestHead("POST", live, 4, {}, "https://evil.example"); }, 403},
      {"no origin", [&] { return requestHead("POST", live, 4, {}, {}); }, 403},
      {"another host name (rebinding)",
       [&] {
         QByteArray head = requestHead("POST", live, 4);
         return head.replace("Host: 127.0.0.1", "Host: evil.example");
       },
       403},
      {"not a post", [&] { return requestHead("GET", live, -1); }, 405},
      // Both take the ticket with them: it is tried again below.
      {"body larger than announced", [&] { return requestHead("POST", live, 5); }, 413},
      {"the ticket a size refusal took", [&] { return requestHead("POST", live, 4); }, 403},
      {"body smaller than announced",
       [&] {
         // The earlier ticket is spent, and a spent one would stop at 403 before its length is
         // compared.
         live = ticketFor(relay);
         return requestHead("POST", live, 3);
       },
       400},
      {"chunked body",
       [&] {
         // Length -1 leaves out Content-Length, so the head gives no size to hold against the
         // ticket.
         live = ticketFor(relay);
         return requestHead("POST", live, -1, {"Transfer-Encoding: chunked"});
       },
       400},
      {"head without end", [&] { return QByteArray("POST /upload/x HTTP/1.1\r\nX-Fill: ") + QByteArray(20000, 'a'); },
       431},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // `used` supplies only the host and port to connect to; the path under test is in the head. No
    // body is sent, so each refusal is decided from the head alone.
    const RawResponse r = exchange(used, c.head());
    EXPECT_EQ(r.status, c.status);
    // Without this header a browser does not let the foreign page read the answer.
    if (QByteArray(c.name) == "another origin") { EXPECT_FALSE(r.headers.contains("access-control-allow-origin")); }
  }
  // A ticket past its lifetime.
  const QUrl expired = ticketFor(expiring);
  EXPECT_EQ(exchange(expired, requestHead("POST", expired, 4), "abcd").status, 403);
  EXPECT_EQ(storage.requests.size(), 0);  // nothing was forwarded
}

// Both ways of stopping must leave the storage without a recorded request; the single count at the
// end covers the two together.
TEST(UploadRelay, CancelOrAPageThatGoesAwayStopsTheFormPost) {
  HttpServer storage([](const HttpRequest&) { return HttpResponse{204, {}}; });
  UploadRelay relay(kPage);
  ASSERT_TRUE(relay.listen());
  const QByteArray file = fileOf(2 << 20);

  // The page's cancel arrives while the file is half way.
  const QUrl cancelled(relay.open_ticket(formFor(storage), file.size(), {"relay-cancel", {}}).value());
  // The id given to open_ticket is what cancel_transfer looks up. The page's connection is still
  // open at that moment, so the relay can answer it with 502 and a message.
  const RawResponse answer = exchange(cancelled, requestHead("POST", cancelled, file.size()), file, file.size() / 2,
                                      [](QTcpSocket&) { EXPECT_TRUE(cancel_transfer("relay-cancel")); });
  EXPECT_EQ(answer.status, 502);
  EXPECT_EQ(QString::fromUtf8(answer.body), QStringLiteral("Dosya depolama servisine güvenli bağlantı kurulamadı."));
  EXPECT_FALSE(cancel_transfer("relay-cancel"));  // finished transfers are forgotten

  // The page closes its connection half way: the storage never gets a whole form.
  const QUrl dropped(relay.open_ticket(formFor(storage), file.size(), {"relay-drop", {}}).value());
  // The result is ignored: after abort() there is no answer to read, and exchange skips the second
  // half of the file.
  exchange(dropped, requestHead("POST", dropped, file.size()), file, file.size() / 2,
           [](QTcpSocket& socket) { socket.abort(); });
  // The relay notices the drop some time later. A false from cancel_transfer means the id is no
  // longer known, so this waits for the transfer to have ended.
  EXPECT_TRUE(waitFor([] { return !cancel_transfer("relay-drop"); }));
  EXPECT_EQ(storage.requests.size(), 0);
}

}  // namespace
