#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "core/hub.h"
#include "test_support.h"

namespace {

// A hub connection whose reader stalls, as a client on a stopped network does: it reads only when told to, and its
// small receive window fills at once, so what the service sends piles up on the service's side. WebSocket by hand,
// so that nothing reads for it meanwhile.
class StalledHubClient {
 public:
  StalledHubClient(quint16 port, const QString& token, const QString& connectionToken) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int small = 4096;
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);  // before connecting: it sets the window
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(::connect(fd_, reinterpret_cast<const sockaddr*>(&addr), sizeof addr), 0);
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
    write_all("GET /hubs/chat?id=" + connectionToken.toLatin1() + "&access_token=" + token.toLatin1() +
              " HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
              "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    EXPECT_TRUE(wait_until([this] { return read_some() && raw_.contains("\r\n\r\n"); }));
    EXPECT_TRUE(raw_.startsWith("HTTP/1.1 101"));
    raw_ = raw_.mid(raw_.indexOf("\r\n\r\n") + 4);
    send_record(R"({"protocol":"json","version":1})");
    EXPECT_TRUE(wait_until([this] { return read_some() && !records().isEmpty(); }));  // the handshake answer {}
    shrink_service_end();
  }
  ~StalledHubClient() {
    if (fd_ >= 0) ::close(fd_);
  }
  StalledHubClient(const StalledHubClient&) = delete;
  StalledHubClient& operator=(const StalledHubClient&) = delete;

  void send_record(const QByteArray& json) {
    const QByteArray payload = json + '\x1e';
    // A client's frames are masked; a zero key leaves the payload as it is.
    QByteArray frame("\x81", 1);
    if (payload.size() < 126) {
      frame += char(0x80 | payload.size());
    } else {
      frame += char(0x80 | 126);
      frame += char(payload.size() >> 8);
      frame += char(payload.size() & 0xff);
    }
    frame += QByteArray(4, '\0') + payload;
    write_all(frame);
  }
  // Joins the server's group; true once the call's completion came (the second record, after the handshake's).
  bool join_server(const QString& serverId) {
    send_record(QJsonDocument(QJsonObject{{"type", 1},
                                          {"invocationId", "1"},
                                          {"target", "JoinServer"},
                                          {"arguments", QJsonArray{serverId}}})
                    .toJson(QJsonDocument::Compact));
    return wait_until([this] { return read_some() && records().size() == 2; });
  }
  // Reads what has arrived; true so it can lead a condition.
  bool read_some() {
    char buf[65536];
    for (ssize_t n; (n = ::recv(fd_, buf, sizeof buf, 0)) > 0;) raw_.append(buf, n);
    return true;
  }
  // The hub records of the frames read so far, in order, and whether the closing frame came.
  QList<QJsonObject> records() const {
    QList<QJsonObject> out;
    QByteArray message;
    for (const Frame& f : frames()) {
      if (f.opcode != 1 && f.opcode != 0) continue;
      message += f.payload;
      if (!f.fin) continue;
      for (const QByteArray& r : message.split('\x1e'))
        if (!r.isEmpty()) out.append(QJsonDocument::fromJson(r).object());
      message.clear();
    }
    return out;
  }
  // Vanishes as a client whose machine died does: a reset instead of a close. Returns once the service's end has
  // taken the reset, so its next write fails.
  void reset() {
    const linger abrupt{1, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_LINGER, &abrupt, sizeof abrupt);
    ::close(fd_);
    fd_ = -1;
    pollfd p{serviceFd_, 0, 0};
    for (int i = 0; i < 5'000 && !(p.revents & (POLLERR | POLLHUP)); ++i) ::poll(&p, 1, 1);
    EXPECT_TRUE(p.revents & (POLLERR | POLLHUP));
  }
  bool closed() const {
    const QList<Frame> all = frames();
    return std::any_of(all.begin(), all.end(), [](const Frame& f) { return f.opcode == 8; });
  }

 private:
  // The kernel would let the service's end of a loopback connection take megabytes; a narrow path takes little.
  // The service runs in this process, so its end is the descriptor whose peer is ours.
  void shrink_service_end() {
    sockaddr_in ours{};
    socklen_t len = sizeof ours;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&ours), &len);
    for (int fd = 0; fd < 4096; ++fd) {
      sockaddr_in peer{};
      len = sizeof peer;
      if (fd == fd_ || ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) != 0) continue;
      if (peer.sin_family == AF_INET && peer.sin_port == ours.sin_port &&
          peer.sin_addr.s_addr == ours.sin_addr.s_addr) {
        const int small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        serviceFd_ = fd;
        return;
      }
    }
    ADD_FAILURE() << "the service's end of the hub connection was not found";
  }
  struct Frame {
    int opcode;
    bool fin;
    QByteArray payload;
  };
  // The whole frames read so far; the service's frames are not masked.
  QList<Frame> frames() const {
    QList<Frame> out;
    for (qsizetype at = 0; at + 2 <= raw_.size();) {
      qint64 len = raw_[at + 1] & 0x7f;
      qsizetype head = 2;
      if (len >= 126) {
        const int bytes = len == 126 ? 2 : 8;
        if (at + 2 + bytes > raw_.size()) break;
        len = 0;
        for (int i = 0; i < bytes; ++i) len = (len << 8) | quint8(raw_[at + 2 + i]);
        head += bytes;
      }
      if (at + head + len > raw_.size()) break;
      out.append({raw_[at] & 0x0f, (raw_[at] & 0x80) != 0, raw_.mid(at + head, len)});
      at += head + len;
    }
    return out;
  }
  void write_all(const QByteArray& data) {
    for (qsizetype at = 0; at < data.size();) {
      const ssize_t n = ::send(fd_, data.constData() + at, data.size() - at, MSG_NOSIGNAL);
      if (n > 0) at += n;
      if (n < 0 && errno != EAGAIN) break;
    }
  }
  int fd_ = -1;
  int serviceFd_ = -1;
  QByteArray raw_;
};

}  // namespace

class HubTest : public ServiceFixture {
 protected:
  // An owner and a member of a fresh server with its first channel.
  struct Server {
    User owner;
    User member;
    QString id;
    QString channelId;
  };
  Server serverWithMember() {
    Server s{registerUser("owner"), registerUser("member"), {}, {}};
    std::tie(s.id, s.channelId) = makeServer(s.owner);
    addMember(s.id, s.member);
    return s;
  }
};

TEST_F(HubTest, ChannelEventsFollowTheRecipientsCurrentViewRights) {
  const auto [owner, member, serverId, hidden] = serverWithMember();
  const QString open =
      call("POST", "/servers/" + serverId + "/channels", {{"name", "open"}, {"type", "text"}}, owner.token)
          .obj()
          .value("id")
          .toString();
  ASSERT_FALSE(open.isEmpty());
  auto ownerHub = connectHub(owner.token);
  auto memberHub = connectHub(member.token);
  for (const QString& channel : {hidden, open}) {
    EXPECT_FALSE(memberHub->invoke("JoinChannel", {channel}).contains("error"));
    EXPECT_FALSE(ownerHub->invoke("JoinChannel", {channel}).contains("error"));
  }

  // The member joined while allowed; then loses the right to view the channel.
  denyToEveryone(serverId, hidden, "ViewChannel");
  EXPECT_FALSE(ownerHub->invoke("StartTyping", {hidden}).contains("error"));
  EXPECT_FALSE(ownerHub->invoke("StartTyping", {open}).contains("error"));
  // Events reach one connection in order: once the open channel's arrived, the hidden one's would have too.
  ASSERT_TRUE(wait_until([&] { return !memberHub->events("TypingStarted").isEmpty(); }));
  const QList<QJsonObject> typing = memberHub->events("TypingStarted");
  ASSERT_EQ(typing.size(), 1);
  EXPECT_EQ(typing[0].value("arguments").toArray().at(0).toObject().value("channelId").toString(), open);
}

TEST_F(HubTest, SigningOutOrARevokedFamilyClosesTheSessionsConnections) {
  const User u = registerUser("leaver");
  // A second session of the same user stays connected throughout.
  const HttpResult other = call("POST", "/auth/login", {{"identifier", "leaver"}, {"password", "correct horse"}});
  ASSERT_EQ(other.status, 200);
  auto otherHub = connectHub(other.obj().value("accessToken").toString());
  auto hub = connectHub(u.token);
  ASSERT_FALSE(hub->closed());

  ASSERT_EQ(call("POST", "/auth/logout", {{"token", u.refresh}}, u.token).status, 204);
  ASSERT_TRUE(wait_until([&] { return hub->closed(); }));
  bool toldToStay = false;
  for (const QJsonObject& r : hub->records())
    if (r.value("type").toInt() == 7) toldToStay = !r.value("allowReconnect").toBool();
  EXPECT_TRUE(toldToStay);
  // The signed-out session's access token opens no new connection.
  QNetworkRequest negotiate(QUrl(base_ + "/hubs/chat/negotiate?negotiateVersion=1"));
  negotiate.setRawHeader("Authorization", "Bearer " + u.token.toLatin1());
  EXPECT_EQ(send(negotiate, "POST", {}).status, 401);
  EXPECT_FALSE(otherHub->closed());
  EXPECT_FALSE(otherHub->invoke("Ping", {}).contains("error"));

  // A reused refresh token revokes its family, and with it the family's connections.
  const QString firstRefresh = other.obj().value("refreshToken").toString();
  const HttpResult rotated = call("POST", "/auth/refresh", {{"token", firstRefresh}});
  ASSERT_EQ(rotated.status, 200);
  auto rotatedHub = connectHub(rotated.obj().value("accessToken").toString());
  ASSERT_FALSE(rotatedHub->closed());
  EXPECT_EQ(call("POST", "/auth/refresh", {{"token", firstRefresh}}).status, 401);
  EXPECT_TRUE(wait_until([&] { return rotatedHub->closed() && otherHub->closed(); }));
}

TEST_F(HubTest, ABurstOfEventsArrivesWholeAndInOrderBeforeTheClose) {
  const auto [owner, member, serverId, channelId] = serverWithMember();
  StalledHubClient memberHub(service_->port(), member.token, negotiate(member.token));
  ASSERT_TRUE(memberHub.join_server(serverId));

  // The member stops reading: far more than its window and the service's socket take waits on the service's side,
  // and the sign-out comes while it waits.
  const QString filler(3'900, QChar('x'));
  constexpr int kBurst = 40;
  for (int i = 0; i < kBurst; ++i)
    ASSERT_EQ(
        call("POST", "/channels/" + channelId + "/messages", {{"content", QString::number(i) + filler}}, owner.token)
            .status,
        201);
  ASSERT_EQ(call("POST", "/auth/logout", {{"token", member.refresh}}, member.token).status, 204);
  ASSERT_TRUE(wait_until([&] { return memberHub.read_some() && memberHub.closed(); }));

  QStringList contents;
  int lastType = 0;
  for (const QJsonObject& r : memberHub.records()) {
    lastType = r.value("type").toInt();
    if (r.value("target").toString() == "NewMessage")
      contents << r.value("arguments").toArray().at(0).toObject().value("content").toString();
  }
  QStringList expected;
  for (int i = 0; i < kBurst; ++i) expected << QString::number(i) + filler;
  EXPECT_EQ(contents, expected);
  EXPECT_EQ(lastType, 7);
}

TEST_F(HubTest, AClientThatVanishedMidFanOutIsDroppedAndTheServiceGoesOn) {
  const auto [owner, member, serverId, channelId] = serverWithMember();
  {
    StalledHubClient gone(service_->port(), member.token, negotiate(member.token));
    ASSERT_TRUE(gone.join_server(serverId));
    ASSERT_TRUE(service_->app().hub->is_online(member.id));

    // The reset reaches the service before its event loop has seen it: the fan-out's own write finds the socket
    // dead, with the vanished client the only one in the group being walked.
    gone.reset();
    service_->app().hub->send_to_group(server_group(serverId), "Probe", {});
    service_->app().hub->send_to_user(member.id, "Probe", {});
  }

  ASSERT_TRUE(wait_until([&, memberId = member.id] { return !service_->app().hub->is_online(memberId); }));
  auto ownerHub = connectHub(owner.token);
  EXPECT_FALSE(ownerHub->invoke("JoinServer", {serverId}).contains("error"));
  ASSERT_EQ(call("POST", "/channels/" + channelId + "/messages", {{"content", "still here"}}, owner.token).status, 201);
  EXPECT_TRUE(wait_until([&] { return !ownerHub->events("NewMessage").isEmpty(); }));
}
