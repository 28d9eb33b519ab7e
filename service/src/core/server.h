#pragma once
#include <QAbstractHttpServer>
#include <QTimer>

struct Reply;

struct App;

// Origins whose pages may read the service's answers (CORS).
bool origin_allowed(const QByteArray& origin);
class Hub;

// Dispatches every request itself: CORS and preflights, body limit, JSON errors, hub upgrade, static files.
class ApiServer : public QAbstractHttpServer {
  Q_OBJECT
 public:
  ApiServer(App& app, Hub& hub);

 protected:
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

 private:
  // Adds the client's content security policy to one of its pages.
  void with_policy(Reply& page) const;

  App& app_;
  Hub& hub_;
  QString policy_;
  // A burst of connections leaves the allocator holding freed memory; once requests stop it goes back.
  static constexpr size_t kTrimStepBytes = size_t{1} << 20;
  QTimer quietTimer_;
  quint64 requests_ = 0;
  quint64 requestsAtLastRelease_ = 0;
  quint64 requestsAtLastTick_ = 0;
  size_t heldAfterTrim_ = 0;  // free bytes the allocator kept after the last hand-back
};
