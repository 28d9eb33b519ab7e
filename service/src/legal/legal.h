#pragma once
#include <QJsonArray>

// The agreement catalogue; documents marked required must be accepted at their current version.
QJsonArray legal_documents();
