#pragma once
#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

struct App;

// Who is in which voice room. Rooms live on the media server; this is the service's view of them,
// kept in memory because a restart ends every call anyway.
struct VoiceRooms {
  struct Seat {
    QString scope;  // "channel" or "conversation"
    QString roomId;
    QString serverId;  // channel rooms only
    qint64 order = 0;  // join order, so occupancy lists are stable
  };
  QHash<QString, Seat> seats;  // user id -> the one room the user is in
  qint64 nextOrder = 0;

  QStringList occupants(const QString& scope, const QString& roomId) const;
};

// What the media server needs to admit one participant.
struct MediaGrant {
  QString room;
  QString identity;
  QString name;
  bool canPublishMicrophone = false;
  bool canShareScreen = false;
};

// A LiveKit access token (HS256) carrying the room, identity and publish rights of the grant.
QString livekit_token(const QString& apiKey, const QByteArray& apiSecret, const MediaGrant& grant, qint64 nowSeconds,
                      qint64 ttlSeconds = 6 * 3600);

// Takes the user out of any voice room and tells the others (the user's last hub connection closed).
void voice_drop_user(App& app, const QString& userId);
