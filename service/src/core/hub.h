#pragma once
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QTimer>
#include <deque>
#include <functional>
#include <memory>

class QHttpServerRequest;
class QWebSocket;
class QAbstractHttpServer;
struct App;

// Group names: one per server, channel, conversation and user.
QString server_group(const QString& id);
QString channel_group(const QString& id);
QString conversation_group(const QString& id);
QString user_group(const QString& id);

// Error of a hub method; the caller's invoke() rejects with this message.
struct HubError : std::runtime_error {
  explicit HubError(const QString& m) : std::runtime_error(m.toStdString()) {}
};

// The realtime hub: negotiation, WebSocket connections speaking the JSON hub protocol, groups and events.
class Hub : public QObject {
  Q_OBJECT
 public:
  explicit Hub(App& app);
  ~Hub() override;

  void attach(QAbstractHttpServer& server);
  QJsonObject negotiate(const QString& userId);
  bool accept_upgrade(const QHttpServerRequest& req);

  using UserFilter = std::function<bool(const QString& userId)>;
  void send_to_group(const QString& group, const QString& target, const QJsonArray& args, const UserFilter& filter = {},
                     const QString& exceptUserId = {});
  // Like send_to_group, with arguments made for each user (records holding the reader's own state).
  using PerUserArgs = std::function<QJsonArray(const QString& userId)>;
  void send_to_group_each(const QString& group, const QString& target, const PerUserArgs& args,
                          const UserFilter& filter = {});
  void send_to_user(const QString& userId, const QString& target, const QJsonArray& args);
  // Drops every connection of the user from a group (left or removed from a server).
  void remove_user_from_group(const QString& userId, const QString& group);

  bool is_online(const QString& userId) const { return onlineCount_.value(userId) > 0; }
  int connection_count() const { return static_cast<int>(conns_.size()); }
  // Tells every client to reconnect (or not) and closes the sockets.
  void close_all(bool allowReconnect);
  // Closes, for good, every connection opened with an access token of this refresh family (signed out or revoked).
  void close_session(const QString& family);

  // Called when a user's first connection opens or the last one closes.
  std::function<void(const QString& userId, bool online)> onPresenceEdge;

 private:
  struct Conn;
  void on_new_socket(QAbstractHttpServer& server);
  void on_text(Conn& c, const QString& text);
  void handle_record(Conn& c, const QByteArray& record);
  void send_raw(Conn& c, const QJsonObject& message);
  // Every frame to a handshaken connection goes through here, in order.
  static void deliver(Conn& c, const QString& text);
  // False once the socket has closed, before the connection leaves the tables.
  static bool open(const Conn& c);
  static void hand_over(Conn& c, qint64 budget);
  void drop(const QString& connectionId);
  void ping_all();
  void close_conn(const QString& id, const QJsonObject& closeMessage, const QString& reason);

  App& app_;
  QHash<QString, std::shared_ptr<Conn>> conns_;
  QHash<QString, QSet<QString>> groups_;  // group -> connection ids
  QHash<QString, int> onlineCount_;
  struct Pending {
    QString userId;
    qint64 expires;
  };
  QHash<QString, Pending> pending_;  // connection token -> negotiated user
  QTimer pingTimer_;
};

// Hub methods the clients invoke (JoinServer, JoinChannel, StartTyping, Ping, ...).
struct HubCall {
  App& app;
  Hub& hub;
  QString userId;
  std::function<void(const QString& group)> join;
  std::function<void(const QString& group)> leave;
};
QJsonValue invoke_hub_method(HubCall& call, const QString& method, const QJsonArray& args);
