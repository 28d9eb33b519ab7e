#pragma once
#include <QAbstractHttpServer>

struct App;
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
  App& app_;
  Hub& hub_;
};
